// The script reader and interpreter: arbitrary bytes as qms/media/main.qms, played
// headless by Cmd_Run after a new game.
//
// Input: the script, then optionally a zero byte and the scripted player's keys (one
// byte per poll; see FuzzEngine_SetPlayer). A zero byte ends a script text anyway, so
// every script seed is a valid input as it is; without keys the player presses OK on
// every poll. The run ends at the script's end, at a fatal report, at Esc, or after
// 200 polls or 20,000 tokens, so that a script loop ends its input too.
#include <string.h>

#include "harness/fuzz_engine.h"
#include "save/save.h"
#include "script/cmd.h"
#include "script/script.h"
#include "ui/msg.h"

static void Play(void) {
    Save_NewGame();
    Cmd_Run();
    // The play ended normally: it must have let go of its script.
    if (scriptText) FuzzEngine_Fail("Cmd_Run returned with a script installed");
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    FuzzEngine_Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint8_t *zero = static_cast<const uint8_t *>(memchr(data, 0, size));
    size_t scriptSize = zero ? (size_t)(zero - data) : size;
    FuzzEngine_WriteFile("qms/media/main.qms", data, scriptSize);
    if (zero) FuzzEngine_SetPlayer(zero + 1, size - scriptSize - 1, 1);
    FuzzEngine_SetBudget(200, 20000);
    FuzzEngine_Run(Play, nullptr, 0);
    FuzzEngine_Reset();
    return 0;
}
