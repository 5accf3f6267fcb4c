// quillmere-pack: the two commands of the author tool.
#pragma once

// Writes OUT as a ustar package of every file under MEDIA_DIR, named by its path
// relative to that folder, sorted by name, with fixed metadata so that the same folder
// always gives the same bytes. Refuses names the engine cannot hold; warns about
// members the engine can never use. Returns the exit status (0 on success).
int Pack_Build(const char *mediaDir, const char *outPath);

// Prints every member the way the engine's reader sees it: size, name, and why a
// member can never be found. Returns the exit status (0 when the package could be read).
int Pack_List(const char *packagePath);
