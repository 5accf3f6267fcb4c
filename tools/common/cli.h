// The command line every Quillmere program shares: --help and --version on stdout with
// status 0, an unknown option refused with the usage on stderr and status 2, and an
// argument that looks like an option never taken for a file name.
#pragma once

#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

constexpr int CLI_EXIT_USAGE = 2;  // wrong usage, as every program here reports it

struct CliOption {
    const char *name;   // "--bound"
    const char *value;  // the value's placeholder ("N") when it takes one, else none
};

struct CliSpec {
    const char *program;   // "quillmere-pack"
    const char *synopsis;  // the usage lines, each starting with the program's name
    const char *help;      // the rest of --help: what it does, the options, exit status
    std::vector<CliOption> options;  // besides --help, -h and --version
    size_t minArgs, maxArgs;         // how many operands (file names) it takes
};

struct CliArgs {
    std::vector<std::string> args;                            // operands, in order
    std::vector<std::pair<std::string, std::string>> given;  // options as given, value or ""
    bool Has(const char *name) const;
    const char *Value(const char *name) const;  // the last value given, or none
};

// Reads argv against the spec. Answers --help/-h and --version itself (exit 0) and ends
// with the usage on stderr and status 2 for an unknown option, a missing value or a
// wrong number of operands. "--" ends the options; "-" alone is an operand.
CliArgs Cli_Parse(const CliSpec &spec, int argc, char **argv);

// The usage error of a combination the table cannot express: "<program>: <why>", then
// the usage lines, on stderr; exit status 2.
[[noreturn]] void Cli_UsageError(const CliSpec &spec, const std::string &why);

const char *Cli_Version(void);  // the version of the whole kit, "1.0.0"
