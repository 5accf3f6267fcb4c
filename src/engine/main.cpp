// Program entry: the command line (--help, --version, or the game folder to run), then
// the engine. No SDLmain shim here, so main hands over to the engine directly.
#include <errno.h>
#include <string.h>
#include <unistd.h>  // chdir

#include "engine/cli.h"  // Cli_Parse: the command line every Quillmere program shares
#include "engine/game.h"
#include "platform/sys.h"  // Sys_Fatal

static const CliSpec engineCli = {
    "quillmere",
    "quillmere [GAME_DIR]",
    "Plays the Quillmere game in GAME_DIR, the folder that holds qms/ (by default the\n"
    "working directory). The game reads qms/config.qms, then qms/game.qmp (or the loose\n"
    "files in qms/media/ when config.qms says debug), the font qms/hzk12.hzk and the\n"
    "cover picture qms/escape.jpg, and keeps its saves in qms/save/.\n"
    "\n"
    "Keys: arrows or WASD move, Z or + confirms, X or - cancels (held: skip), Q or *\n"
    "hides the message window, E or / opens the system menu, Tab or Backspace covers\n"
    "the screen, Esc ends the program.\n",
    {},
    "0 at a normal end (the title's exit item, Esc, the window closed),\n"
    "1 after a fatal error, reported as ERROR!: <message> on stderr and in a dialog,\n"
    "with its place in the script on a second line when a script command caused it;\n"
    "2 for a wrong command line.",
    0,
    1,
};

int main(int argc, char **argv) {
    const CliArgs cli = Cli_Parse(engineCli, argc, argv);
    if (!cli.args.empty() && chdir(cli.args[0].c_str()) != 0)
        Sys_Fatal("can not enter the game folder %s: %s", cli.args[0].c_str(), strerror(errno));
    return Game_Main(argc, argv);
}
