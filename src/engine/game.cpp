// Start-up in its fixed order, the main loop between the title and play, the exit
// handler, and the reset between plays of one process.
#include "engine/game.h"

#include <stdlib.h>
#include <string.h>  // memset

#include "engine/config.h"
#include "gfx/font.h"
#include "platform/dialog.h"
#include "platform/input.h"  // buttonState
#include "platform/sys.h"
#include "platform/video.h"
#include "res/pkg.h"
#include "save/save.h"
#include "script/cmd.h"
#include "script/flags.h"
#include "script/script.h"  // Script_SetBuffer, token
#include "script/stage.h"   // Stage_FreeAll
#include "sound/sound.h"
#include "ui/choice.h"
#include "ui/msg.h"
#include "ui/savemenu.h"
#include "ui/title.h"

enum { TITLE_NEW_GAME = 0, TITLE_LOAD = 1 };

void Game_Shutdown(void) {
    Pkg_Close();
    Font_Close();
    Sound_Quit();  // before SDL goes
    Video_Quit();
}

// Frees a menu's picture, held only while its screen runs, and clears the variable.
static void DropPicture(Sprite **sprite) {
    Sprite_Free(*sprite, 1);
    *sprite = nullptr;
}

void Game_EndPlay(void) {
    Script_SetBuffer(nullptr);  // the labels go with it
    token[0] = '\0';
    Stage_FreeAll();
    DropPicture(&choiceRowBox);
    DropPicture(&choiceBackdrop);
    DropPicture(&saveRowBox);
    DropPicture(&saveBackground);
    DropPicture(&titleBackground);
    for (int i = 0; i < gameState.choiceCount && i < CHOICE_SLOTS; i++) free(gameState.choiceSlots[i]);
    memset(&gameState, 0, sizeof gameState);
    Sound_StopVoice();
    Sound_Effect("~");
    Sound_Music("");  // soundMusic emptied too
    msgText = nullptr;
    msgHidden = 0;
    nameShown = 0;
    nameOffsetX = 0;
    nameOffsetY = 0;
    revealing = 0;
    revealPos = nullptr;
    leaveToTitle = 0;
    memset(buttonState, 0, sizeof buttonState);
}

void Game_Reset(void) {
    Game_EndPlay();
    Flags_Reset();
    Config_Reset();  // debug 0 from here, so that Pkg_Close closes whatever package is open
    Pkg_Close();
    choiceCursor = 0;
    titleCursor = 0;
    saveRow = 0;
    savePage = 0;
    savePath[0] = '\0';
    memset(slotExists, 0, sizeof slotExists);
    memset(slotCaptions, 0, sizeof slotCaptions);
    videoFrames = 0;
    sysFatalWhere = nullptr;  // Cmd_Run's, which names no place outside a play anyway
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
