// quillmere-pack: command line of the author tool.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pack.h"
#include "platform/sys.h"  // sysFatalHook: the engine's reader reports through Sys_Fatal

static void Usage(FILE *out) {
    fprintf(out,
            "usage: quillmere-pack MEDIA_DIR OUT.qmp    build a package from a media folder\n"
            "       quillmere-pack --list PACKAGE       list the members as the engine finds them\n");
}

// Sys_Fatal has already printed the message; a command-line tool shows no dialog.
static void FatalExit(const char *message) {
    (void)message;
    exit(1);
}

int main(int argc, char **argv) {
    sysFatalHook = FatalExit;
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "--list") == 0) return Pack_List(argv[2]);
    if (argc == 3 && argv[1][0] != '-' && argv[2][0] != '-') return Pack_Build(argv[1], argv[2]);
    Usage(stderr);
    return 2;
}
