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
    const char *help;   // what it does, for --help; "\n" continues on the next line
};

// The exit status of a tool that makes something, in --help's words.
#define CLI_EXIT_STATUS "0 done, 1 a failure (reported on stderr), 2 a wrong command line."

// A program's command line, and its --help: the synopsis, the description, the options
// (with --help and --version, which every program has) and the exit status, in the
// layout help2man makes a manual page of.
struct CliSpec {
    const char *program;      // "quillmere-pack"
    const char *synopsis;     // the usage lines, each starting with the program's name
    const char *description;  // what it does, lines of at most 80 characters
    std::vector<CliOption> options;  // besides --help, -h and --version
    const char *exitStatus;          // after "Exit status: "
    size_t minArgs, maxArgs;         // how many operands (file names) it takes
};

struct CliArgs {
    std::vector<std::string> args;                            // operands, in order
    std::vector<std::pair<std::string, std::string>> given;  // options as given, value or ""
    bool Has(const char *name) const;
    const char *Value(const char *name) const;  // the last value given, or none
};

// Reads argv against the table. Answers --help/-h and --version itself (exit 0) and ends
// with the usage on stderr and status 2 for an unknown option, a missing value or a
// wrong number of operands. "--" ends the options; "-" alone is an operand.
CliArgs Cli_Parse(const CliSpec &table, int argc, char **argv);

// The usage error of a combination the table cannot express: "<program>: <why>", then
// the usage lines, on stderr; exit status 2.
[[noreturn]] void Cli_UsageError(const CliSpec &table, const std::string &why);

const char *Cli_Version(void);  // the version of the whole kit, "1.0.0"
