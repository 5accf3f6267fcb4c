// A tool's output file, written the way the engine writes a save: into a temporary file
// of its own beside the output, made only where nothing (no file, no link) has its name,
// then renamed over the output. A link at the output is replaced, never written through;
// an output cut short (a failure, Ctrl-C) never takes the old one's place.
#pragma once

#include <stddef.h>

#include <string>

struct Output {
    std::string path;  // the output
    std::string temp;  // the temporary file beside it, while one is open
    int fd;            // its descriptor, or -1
};

// Opens the temporary file for `path`. While it is open, an ending signal (SIGINT,
// SIGTERM, SIGHUP) removes it before the program ends. One output is open at a time.
// Returns false with the reason in `why`.
bool Output_Open(Output *out, const char *path, std::string *why);
// Syncs and closes the temporary file and renames it over the output. Returns false with
// the reason in `why`, the temporary file removed and the output as it was.
bool Output_Commit(Output *out, std::string *why);
void Output_Abandon(Output *out);  // closes and removes the temporary file; the output is untouched

// Output_Open, the bytes, Output_Commit.
bool Output_WriteFile(const char *path, const void *data, size_t size, std::string *why);
