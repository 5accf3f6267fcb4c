// The shared command line: one table per program, one reading of it.
#include "engine/cli.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#ifndef QM_VERSION
// Used when the build defines no QM_VERSION; a build that does must give a string literal, since
// Cli_Version returns it as a const char pointer.
#define QM_VERSION "0"
#endif

static void PrintUsage(const CliSpec &table, FILE *out) {
    // Every synopsis line after the first stands under the first one's program name.
    const char *line = table.synopsis;
    bool first = true;
    // n leaves out the newline and the step skips it, so a synopsis ending in a newline prints no
    // empty last line.
    while (*line) {
        const char *end = strchr(line, '\n');
        const size_t n = end ? (size_t)(end - line) : strlen(line);
        fprintf(out, "%s%.*s\n", first ? "usage: " : "       ", (int)n, line);
        first = false;
        line += n + (end ? 1 : 0);
    }
}

// The options under one another, the texts in one column after the widest name.
static void PrintHelp(const CliSpec &table) {
    PrintUsage(table, stdout);
    printf("\n%s\nOptions:\n", table.description);
    // A copy, since the table is const; Cli_Parse answers the two added entries itself, before it
    // consults the table.
    std::vector<CliOption> options = table.options;
    options.push_back({"-h, --help", nullptr, "show this help and exit"});
    options.push_back({"--version", nullptr, "show the version and exit"});
    // The widest head counts the space before the placeholder: "--bound" with "N" takes 7 + 1 + 1
    // = 9.
    size_t width = 0;
    for (const CliOption &o : options)
        width = std::max(width, strlen(o.name) + (o.value ? 1 + strlen(o.value) : 0));
    for (const CliOption &o : options) {
        const std::string head = std::string(o.name) + (o.value ? std::string(" ") + o.value : "");
        printf("  %-*s  ", (int)width, head.c_str());
        for (const char *p = o.help; *p; p++) {
            putchar(*p);
            // An empty head padded to the same width puts the continued text back under its
            // column.
            if (*p == '\n') printf("  %-*s  ", (int)width, "");
        }
        putchar('\n');
    }
    printf("\nExit status: %s\n", table.exitStatus);
}

static const CliOption *FindOption(const CliSpec &table, const std::string &name) {
    for (const CliOption &o : table.options)
        if (name == o.name) return &o;
    return nullptr;
}

// Cli_Parse relies on this never returning: it uses the option found right after the null check.
void Cli_UsageError(const CliSpec &table, const std::string &why) {
    fprintf(stderr, "%s: %s\n", table.program, why.c_str());
    PrintUsage(table, stderr);
    fprintf(stderr, "Try '%s --help' for more.\n", table.program);
    exit(CLI_EXIT_USAGE);
}

const char *Cli_Version(void) { return QM_VERSION; }

// Arguments are handled in order, so --help answers even when operands are missing, but an unknown
// option before it ends the program first.
CliArgs Cli_Parse(const CliSpec &table, int argc, char **argv) {
    CliArgs parsed;
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
            parsed.args.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help" || a == "-h") {
            PrintHelp(table);
            exit(0);
        } else if (a == "--version") {
            printf("%s %s\n", table.program, Cli_Version());
            exit(0);
        } else {
            // "--name=value" is the same as "--name value".
            const size_t eq = a.find('=');
            // Without "=", eq is npos and substr takes the whole argument. Only the first "="
            // splits: "--a=b=c" gives "--a" and "b=c".
            const std::string name = a.substr(0, eq);
            const CliOption *o = FindOption(table, name);
            if (!o) Cli_UsageError(table, "unknown option " + name);
            if (!o->value) {
                if (eq != std::string::npos) Cli_UsageError(table, "option " + name + " takes no value");
                parsed.given.push_back({name, ""});
            } else if (eq != std::string::npos) {
                // "--name=" is accepted and stores an empty value.
                parsed.given.push_back({name, a.substr(eq + 1)});
            } else {
                if (i + 1 >= argc) Cli_UsageError(table, "option " + name + " needs a value " + o->value);
                // The next argument is the value whatever it looks like, even "--" or "--help";
                // the increment keeps it from being read again.
                parsed.given.push_back({name, argv[++i]});
            }
        }
    }
    if (parsed.args.size() < table.minArgs) Cli_UsageError(table, "too few arguments");
    if (parsed.args.size() > table.maxArgs) Cli_UsageError(table, "too many arguments");
    return parsed;
}

bool CliArgs::Has(const char *name) const {
    for (const auto &g : given)
        if (g.first == name) return true;
    return false;
}

// The pointer belongs to an entry of given, so it lasts only while this object lives and given is
// unchanged. An option without a value yields "", not null.
const char *CliArgs::Value(const char *name) const {
    const char *value = nullptr;
    for (const auto &g : given)
        if (g.first == name) value = g.second.c_str();
    return value;
}
