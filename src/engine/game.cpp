// Start-up in its fixed order, the main loop between the title and play, and the exit handler.
#include "engine/game.h"

#include <stdlib.h>

#include "engine/config.h"
#include "gfx/font.h"
#include "platform/dialog.h"
#include "platform/sys.h"
#include "platform/video.h"
#include "res/pkg.h"
#include "save/save.h"
#include "script/cmd.h"
#include "script/flags.h"
#include "sound/sound.h"
#include "ui/savemenu.h"
#include "ui/title.h"

enum { TITLE_NEW_GAME = 0, TITLE_LOAD = 1 };

void Game_Shutdown(void) {
    Pkg_Close();
    Font_Close();
    Sound_Quit();  // before SDL goes
    Video_Quit();
}

int Game_Main(int argc, char **argv) {
    (void)argc;
    (void)argv;

    Sys_Init();  // before anything opens a file
    dialogGlyph = Font_ReadGlyph;  // reports show Chinese in the game's own font
    // Each step ends the program through its own fatal report if it fails.
    Config_LoadEngine();  // first: debug decides the caption and where resources come from
    Video_Init();
    Pkg_Open("qms/game.qmp");
    Config_LoadGame();  // a resource, so after the package
    Font_Open();
    Sound_Init();  // never fatal: without a device the game plays silently
    Flags_Load();  // the flags earlier plays left
    atexit(Game_Shutdown);

    int titleChoice = TITLE_NEW_GAME;
    for (;;) {
        titleChoice = Title_Run(titleChoice);
        if (titleChoice == TITLE_NEW_GAME) {
            Save_NewGame();
            Cmd_Run();
        } else if (titleChoice == TITLE_LOAD) {
            const char *path = SaveMenu_Run(1);  // loads the file picked
            if (path[0] == 0) continue;
            Cmd_Run();
        } else {
            return 0;
        }
    }
}
