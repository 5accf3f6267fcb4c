// quillmere-build: a game folder from a source folder. Modules: convert (UTF-8 text to
// GB2312, with the author's diagnostics), main (the steps, each redone only when what
// it reads changed, and the tools it runs).
#pragma once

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
