// quillmere-pack: command line of the author tool.
#include <stdlib.h>

#include "engine/cli.h"  // Cli_Parse: the command line every Quillmere program shares
#include "pack.h"
#include "platform/sys.h"  // sysFatalHook: the engine's reader reports through Sys_Fatal

static const CliSpec packCli = {
    "quillmere-pack",
    "quillmere-pack MEDIA_DIR OUT.qmp\n"
    "quillmere-pack --list PACKAGE",
    "Builds the game's package, qms/game.qmp, from a media folder: one member for every\n"
    "file under MEDIA_DIR, named by its path inside it, sorted by name, the same bytes for\n"
    "the same folder. Names the engine cannot hold are refused; members it can never use\n"
    "(empty files) are warned about.\n",
    {{"--list", nullptr, "list the members of PACKAGE the way the engine finds them: size,\n"
                         "name, and why a member can never be found"}},
    CLI_EXIT_STATUS,
    1,
    2,
};

// Sys_Fatal has already printed the message; a command-line tool shows no dialog.
static void FatalExit(const char *message) {
    (void)message;
    exit(1);
}

int main(int argc, char **argv) {
    sysFatalHook = FatalExit;
    const CliArgs cli = Cli_Parse(packCli, argc, argv);
    if (cli.Has("--list")) {
        if (cli.args.size() != 1) Cli_UsageError(packCli, "--list takes one package");
        return Pack_List(cli.args[0].c_str());
    }
    if (cli.args.size() != 2) Cli_UsageError(packCli, "a media folder and the package to write are needed");
    return Pack_Build(cli.args[0].c_str(), cli.args[1].c_str());
}
