// quillmere-check: command line of the author tool.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"

namespace {

constexpr int64_t DEFAULT_BOUND = 100000;  // distinct states; a game past it is called unfinished

enum { EXIT_CLEAN = 0, EXIT_FINDINGS = 1, EXIT_CANNOT_RUN = 2 };

void Usage(FILE *out) {
    fprintf(out,
            "usage: quillmere-check [--json] [--bound N] GAME_DIR\n"
            "       quillmere-check --saves [--json] [--bound N] GAME_DIR\n"
            "\n"
            "Plays the game in GAME_DIR (the folder that holds qms/) through every branch of\n"
            "every choice and reports each fatal error a player can reach, with the choices\n"
            "that reach it, and the faults that need no run. --saves loads every save file\n"
            "in qms/save/ against the current game instead. --bound N stops after N distinct\n"
            "states (default %lld). Exit status: 0 clean, 1 findings, 2 could not run.\n",
            (long long)DEFAULT_BOUND);
}

struct Options {
    bool json = false;
    bool saves = false;
    int64_t bound = DEFAULT_BOUND;
    const char *gameDir = nullptr;
};

bool ParseBound(const char *s, int64_t *bound) {
    char *end = nullptr;
    long long v = strtoll(s, &end, 10);
    if (!*s || *end || v <= 0) return false;
    *bound = v;
    return true;
}

// Returns -1 to go on, else the exit status.
int Parse(int argc, char **argv, Options *o) {
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            Usage(stdout);
            return EXIT_CLEAN;
        } else if (strcmp(a, "--json") == 0) {
            o->json = true;
        } else if (strcmp(a, "--saves") == 0) {
            o->saves = true;
        } else if (strcmp(a, "--bound") == 0 && i + 1 < argc && ParseBound(argv[i + 1], &o->bound)) {
            i++;
        } else if (a[0] != '-' && !o->gameDir) {
            o->gameDir = a;
        } else {
            Usage(stderr);
            return EXIT_CANNOT_RUN;
        }
    }
    if (!o->gameDir) {
        Usage(stderr);
        return EXIT_CANNOT_RUN;
    }
    return -1;
}

int Run(const Options &o) {
    std::string why;
    if (!Host_Start(o.gameDir, &why)) {
        Host_PrintError("quillmere-check: error: the game does not start: " + Report_Utf8(why));
        return EXIT_CANNOT_RUN;
    }
    Summary summary{};
    summary.saves = o.saves;
    summary.bound = o.bound;
    if (o.saves) {
        summary.saveFiles = Saves_Run(o.bound);
    } else {
        if (!Explore_Run(nullptr, o.bound, &why)) {
            Finding f{SEV_ERROR, "main.qms", -1, false, why, false, "", {}, {"every new game starts here"}};
            Report_Add(f);
        }
        summary.linesTotal = Lint_Run(Explore_Stats());
    }
    const ExploreStats &stats = Explore_Stats();
    summary.states = stats.states;
    summary.boundReached = stats.boundReached;
    summary.linesReached = stats.linesReached.size();
    summary.seconds = stats.seconds;
    if (o.json)
        Report_PrintJson(summary, o.gameDir);
    else
        Report_PrintText(summary);
    fflush(stdout);
    const bool findings = Report_Count(SEV_ERROR) + Report_Count(SEV_WARNING) > 0 || summary.boundReached;
    return findings ? EXIT_FINDINGS : EXIT_CLEAN;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    const int status = Parse(argc, argv, &o);
    if (status >= 0) return status;
    try {
        return Run(o);
    } catch (const CheckInternal &e) {
        Host_PrintError("quillmere-check: internal error: " + e.message);
    } catch (const CheckFatal &e) {
        Host_PrintError("quillmere-check: internal error: an unexpected engine report: " + Report_Utf8(e.message));
    }
    return EXIT_CANNOT_RUN;
}
