// quillmere-check: command line of the author tool.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>  // getcwd

#include <string>

#include "check.h"
#include "cli.h"  // Cli_Parse: the command line every Quillmere program shares

namespace {

// Counts returns to a command already met, not all states, so a long script without loops or
// variables does not use it up. The help text below repeats this number in words and has to change
// with it.
constexpr int64_t DEFAULT_BOUND = 100000;  // states that revisit a command; a game past it is called unfinished

enum { EXIT_CLEAN = 0, EXIT_FINDINGS = 1, EXIT_CANNOT_RUN = 2 };

// Parse looks options up by these exact spellings, so renaming one here means renaming it there
// too.
const CliSpec checkCli = {
    "quillmere-check",
    "quillmere-check [--json] [--json-file FILE] [--bound N] [--notes] [--graph FILE.svg] GAME_DIR\n"
    "quillmere-check --saves [--json] [--bound N] GAME_DIR",
    "Plays the game in GAME_DIR (the folder that holds qms/) through every branch of\n"
    "every choice and reports each fatal error a player can reach, with the choices\n"
    "that reach it, and the faults that need no run: text that does not fit or cannot\n"
    "be drawn, pictures that do not load, misspelt settings, text lost after an end\n"
    "marker. Errors come first; notes (lines never reached, files never used) are\n"
    "summed up in one line unless --notes is given. Save files found in qms/save/ are\n"
    "checked against the game as well. On a terminal, a long run shows its progress\n"
    "(states explored, lines reached) on stderr.\n",
    {{"--saves", nullptr, "only load every save file in qms/save/ against the current\ngame and explore from each"},
     {"--bound", "N", "stop after N states that come back to a command already met\nin another state: choices and variables make them, a long\nstraight script none (default 100000)"},
     {"--notes", nullptr, "list every note instead of counting them"},
     {"--graph", "FILE.svg", "also draw the story (scripts, labels, choices, jumps,\nunreached lines and errors) "
                             "with Graphviz's dot;\nFILE.dot writes the graph's text"},
     {"--json", nullptr, "write the findings as JSON, for editors and CI"},
     {"--json-file", "FILE", "also write the findings as JSON to FILE, the text\nstill on the standard output (what quillmere-build reads)"}},
    "0 clean, 1 findings, 2 the game could not start or a wrong command line.",
    1,
    1,
};

// The command line once checked: Parse fills it and Run only reads it. Output paths are held as
// strings because FromWorkingFolder builds new ones.
struct Options {
    bool json = false;
    bool saves = false;
    bool notes = false;
    int64_t bound = DEFAULT_BOUND;
    std::string graph;     // "" for none; as the user's working folder names it
    std::string jsonFile;  // likewise
    // Borrowed from the CliArgs that Parse was given, so that object has to outlive every use of
    // these options; main keeps it until Run has returned.
    const char *gameDir = nullptr;
};

// Leaves *bound untouched on failure, so the default survives a refused value. A number too large
// for strtoll is clamped to the largest long long and accepted.
bool ParseBound(const char *s, int64_t *bound) {
    char *end = nullptr;
    long long v = strtoll(s, &end, 10);
    // *s catches an empty argument, *end anything after the digits: "12x" stops at x and is
    // refused, and so are "0" and "-5".
    if (!*s || *end || v <= 0) return false;
    *bound = v;
    return true;
}

// Makes a path independent of later changes of folder: "out.json" given in /home/a becomes
// "/home/a/out.json". Null, an option not given, becomes "", which Run takes as no output wanted.
std::string FromWorkingFolder(const char *path) {
    if (!path) return "";
    if (path[0] == '/') return path;
    char cwd[4096];
    // getcwd fails when the folder's name does not fit the buffer; the path then stays relative,
    // as typed.
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// Has to run before Host_Start, while the working folder is still the user's, or relative output
// paths would be resolved against the wrong place.
Options Parse(const CliArgs &cli) {
    Options o;
    o.json = cli.Has("--json");
    o.saves = cli.Has("--saves");
    o.notes = cli.Has("--notes");
    // The checker works in the game folder: a relative output path is the user's.
    o.graph = FromWorkingFolder(cli.Value("--graph"));
    o.jsonFile = FromWorkingFolder(cli.Value("--json-file"));
    if (cli.Has("--bound") && !ParseBound(cli.Value("--bound"), &o.bound))
        Cli_UsageError(checkCli, std::string("--bound needs a positive number, not ") + cli.Value("--bound"));
    if (o.saves && !o.graph.empty()) Cli_UsageError(checkCli, "--graph draws a whole game, not --saves");
    o.gameDir = cli.args[0].c_str();
    return o;
}

// Explores, fills the summary from the exploration's statistics, then reports. Findings do not
// pass through here: they collect in the report's own list, which the printing and counting calls
// below read.
int Run(const Options &o) {
    std::string why;
    if (!Host_Start(o.gameDir, &why)) {
        Host_PrintError("quillmere-check: error: the game does not start: " + Report_Utf8(why));
        return EXIT_CANNOT_RUN;
    }
    Summary summary{};
    summary.saves = o.saves;
    summary.notes = o.notes;
    summary.bound = o.bound;
    if (o.saves) {
        summary.saveFiles = Saves_Run(o.bound);
    } else {
        // A game that can not begin still gets a full report: the reason becomes an error on
        // main.qms. Offset -1 means no position, so it prints without line and column.
        if (!Explore_Run(nullptr, o.bound, &why)) {
            Finding f{SEV_ERROR, "main.qms", -1, false, why, false, "", {}, {"every new game starts here"}};
            Report_Add(f);
        }
        // Needs the finished exploration, since its statistics tell the lint what was reached.
        summary.linesTotal = Lint_Run(Explore_Stats());
        for (const ScriptSyntax &script : Syntax_Scan(Explore_Stats().scriptsReached))
            for (const ScriptToken &t : script.tokens) summary.counters |= t.role == ROLE_VAR_SET;
        // Taken before Saves_Run, so lines reached only from a player's save do not count. The
        // later assignment is limited to --saves mode to keep this figure.
        summary.linesReached = Explore_Stats().linesReached.size();  // from a new game
        if (!o.graph.empty()) Graph_Write(o.graph.c_str());
        // The players' saves are checked too: an edited script may have broken them.
        if (!Explore_Stats().boundReached) summary.saveFiles = Saves_Run(o.bound);
    }
    Host_Progress("");
    const ExploreStats &stats = Explore_Stats();
    summary.states = stats.states;
    summary.boundReached = stats.boundReached;
    if (o.saves) summary.linesReached = stats.linesReached.size();
    summary.seconds = stats.seconds;
    // The file comes before the standard output: if it can not be written, the run ends with 2 and
    // prints no report.
    if (!o.jsonFile.empty()) {
        FILE *out = fopen(o.jsonFile.c_str(), "w");
        if (!out) {
            Host_PrintError("quillmere-check: error: can not write " + o.jsonFile + ": " + strerror(errno));
            return EXIT_CANNOT_RUN;
        }
        Report_PrintJson(summary, o.gameDir, out);
        // Buffered output may reach the disk only at this point, so a full disk can first show up
        // as a failing fclose.
        if (fclose(out) != 0) {
            Host_PrintError("quillmere-check: error: can not write " + o.jsonFile + ": " + strerror(errno));
            return EXIT_CANNOT_RUN;
        }
    }
    if (o.json)
        Report_PrintJson(summary, o.gameDir, stdout);
    else
        Report_PrintText(summary);
    fflush(stdout);
    // Notes alone leave the game clean. Reaching the bound counts as a finding even with no error,
    // because part of the game was not explored and 0 would promise too much.
    const bool findings = Report_Count(SEV_ERROR) + Report_Count(SEV_WARNING) > 0 || summary.boundReached;
    return findings ? EXIT_FINDINGS : EXIT_CLEAN;
}

}  // namespace

// An exception escaping Run is a failure of the tool, not a finding about the game, so it ends
// with 2 as a game that does not start does.
int main(int argc, char **argv) {
    const CliArgs cli = Cli_Parse(checkCli, argc, argv);
    const Options o = Parse(cli);
    try {
        return Run(o);
    } catch (const CheckInternal &e) {
        Host_PrintError("quillmere-check: internal error: " + e.message);
    } catch (const CheckFatal &e) {
        Host_PrintError("quillmere-check: internal error: an unexpected engine report: " + Report_Utf8(e.message));
    }
    return EXIT_CANNOT_RUN;
}
