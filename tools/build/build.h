// quillmere-build: a game folder from a source folder. Modules: convert (UTF-8 text to
// GB2312, with the author's diagnostics), files (writing into GAME: temporaries and
// renames, stamps, the lock), main (the steps, each redone only when what it reads
// changed, and the tools it runs).
#pragma once

#include <filesystem>
#include <string>

// Counts of what a conversion said, for the summary.
struct ConvertResult {
    bool ok;       // no error: `out` holds the GB2312 text
    int warnings;
    std::string out;
};

// Converts one UTF-8 text to GB2312. `shown` names the file in the diagnostics, which go
// to stderr as "file:line:column: error|warning: ..." (columns count characters, as an
// editor shows them). `script` also checks the dialogue lines for ASCII characters the
// engine leaves out, and for an ASCII '!' that ends the script inside a line.
ConvertResult Convert_Text(const std::string &utf8, const std::string &shown, bool script);

// ---- files: what the build writes into GAME --------------------------------------------

// Takes GAME's lock (GAME/.quillmere-build/lock, held until the program ends; a second
// build into GAME fails with "another build is running") and empties the folder of
// temporaries that an interrupted build left. Ends the program on failure.
void Files_Begin(const std::filesystem::path &game, const std::filesystem::path &state);
// A new path among the temporaries, ending with `final`'s file name, for a tool to write.
std::filesystem::path Files_Temporary(const std::filesystem::path &final);
// Renames a finished temporary to `final`; when `final` already holds the same bytes it
// is left untouched (so nothing that reads it is redone) and the temporary removed.
// Returns true when `final` changed.
bool Files_Install(const std::filesystem::path &temporary, const std::filesystem::path &final);
// Writes `data` through a temporary and a rename, only when the bytes differ; the same
// bytes are left alone, or with `touch` marked as up to date (their time set to now, so
// that a source touched but not changed stops looking newer). True when they changed.
bool Files_WriteIfChanged(const std::filesystem::path &path, const std::string &data, bool touch = false);
std::string Files_ReadFile(const std::filesystem::path &path);  // the whole file; a read error ends the program

// A file's size, time and inode as one line ("none" when it is missing), and every file
// under a folder so described, sorted: what a stamp compares.
std::string Files_Describe(const std::filesystem::path &file);
std::string Files_DescribeTree(const std::filesystem::path &root);
// A stamp holds what an output was made from (and the output itself, described): the
// output is up to date only while the stamp holds, which a half-made one never does.
bool Files_StampHolds(const std::filesystem::path &stamp, const std::string &now);
void Files_SetStamp(const std::filesystem::path &stamp, const std::string &now);
void Files_Forget(const std::filesystem::path &stamp);
