// The settings readers: arbitrary bytes as both qms/config.qms and the game settings
// resource config.qms; then one frame of each screen that places things by a setting
// (frame pacing, the dialogue window with its text and name, the title), so that no
// value of a setting can make the engine misbehave.
#include <string.h>

#include "engine/config.h"
#include "harness/fuzz_engine.h"
#include "platform/sys.h"
#include "platform/video.h"
#include "save/save.h"
#include "script/script.h"
#include "script/stage.h"
#include "ui/msg.h"
#include "ui/title.h"

// A line with every kind of layout step: characters, a line change, colours, a
// skipped single byte (啊阿吧\n八\c3巴x).
static const char *const LINE = "\xb0\xa1\xb0\xa2\xb0\xc9\\n\xb0\xcb\\c3\xb0\xcdx";

static void ReadSettings(void) {
    Config_LoadEngine();
    if (debug != 0 && debug != 1) FuzzEngine_Fail("debug is %d", debug);
    if (scriptText) FuzzEngine_Fail("engine settings left their text installed");
    debug = 1;  // the game settings come from qms/media/ whatever the file said
    Config_LoadGame();
    if (scriptText) FuzzEngine_Fail("game settings left their text installed");
}

static void DrawScreens(void) {
    Stage_Restore();  // the name box is placed by nameX
    Str_Copy(gameState.speakerName, sizeof gameState.speakerName, "\xc3\xfb" /* 名 */, "name");
    nameShown = 1;
    msgText = LINE;
    Msg_Redraw();
    Title_Draw();
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    FuzzEngine_Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzEngine_WriteFile("qms/config.qms", data, size);
    FuzzEngine_WriteFile("qms/media/config.qms", data, size);
    if (FuzzEngine_Run(ReadSettings, nullptr, 0) == FUZZ_FINISHED) FuzzEngine_Run(DrawScreens, nullptr, 0);
    FuzzEngine_Reset();
    return 0;
}
