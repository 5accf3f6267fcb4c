// Save_Load over arbitrary bytes as a save file, with a small valid script installed as
// qms/media/main.qms (debug mode).
//
// The raw bytes are tried first. Most mutations change the length, which the loader
// refuses at once for not matching labelCount; so a refused input of at least the
// head's length is tried again with labelCount set to the records that fit and the
// bytes after the last whole record dropped, to reach the checks of the contents.
//
// A file that loads must survive a write and a second load unchanged (the second
// file is byte for byte the first rewritten), and then play from where it stands: the
// stage is rebuilt from the loaded names, the music it names plays (the game has one
// track, "m.wav") and Cmd_Run resumes at the saved offset, with the player pressing OK,
// for at most 200 polls and 5,000 tokens. A save the load check takes must never end
// the game at that restore for a file it names that is not there: the check is there
// to refuse such a save on the slot screen.
#include <stdlib.h>
#include <string.h>

#include "harness/fuzz_engine.h"
#include "save/save.h"
#include "script/cmd.h"
#include "script/label.h"
#include "sound/sound.h"

// Labels, a choice, a jump back, a line with escapes and a name, a switch at the end.
static const char *const MAIN_SCRIPT =
    ":top bg bg.bmp cr 0 ch.bmp mr 0 0.5 n [\xc3\xfb]\n"  // n [名]
    "\xb0\xa1\\n\xb0\xa2\\c2\xb0\xa3\n"                 // 啊\n阿\c2埃
    ":mid si \xca\xc7 si \xb7\xf1 sl\n"                   // si 是 si 否
    "if $0 eq 1 top\n"
    "cr 1 ch.bmp my 1 10 \xb0\xa4\n"                       // 挨
    "dar n ~ switch b.qms !\n";

static void LoadAndCheck(void) {
    Save_Load("qms/save/0.qmd");
    Save_Write("qms/save/1.qmd");
    Save_Load("qms/save/1.qmd");
    Save_Write("qms/save/2.qmd");
    size_t n1 = 0, n2 = 0;
    uint8_t *first = FuzzEngine_ReadFile("qms/save/1.qmd", &n1);
    uint8_t *second = FuzzEngine_ReadFile("qms/save/2.qmd", &n2);
    if (!first || !second) FuzzEngine_Fail("a save just written can not be read");
    if (n1 != n2 || memcmp(first, second, n1) != 0)
        FuzzEngine_Fail("a loaded save writes back differently (%zu and %zu bytes)", n1, n2);
    int32_t labels = labelList ? labelList->count : 0;
    const long long block = soundMusic[0] ? SAVE_BLOCK_HEAD + SAVE_BLOCK_BODY_V1 : 0;
    if ((long long)n1 != SAVE_RECORD_SIZE + 4 + (long long)SAVE_LABEL_SIZE * labels + block)
        FuzzEngine_Fail("%zu-byte save for %d labels and music \"%s\"", n1, labels, soundMusic);
    free(first);
    free(second);
}

static bool restored;  // the play got past rebuilding the stage and the music
static void MarkRestored(int32_t) { restored = true; }

static void Play(void) {
    restored = false;
    cmdStepHook = MarkRestored;
    Cmd_Run();
}

static void PlayChecked(void) {
    char message[512];
    if (FuzzEngine_Run(Play, message, sizeof message) == FUZZ_FATAL && !restored &&
        strncmp(message, "can not open", 12) == 0)
        FuzzEngine_Fail("a save that loads ends the game at its restore: %s", message);
    cmdStepHook = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    FuzzEngine_Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool installed;
    if (!installed) {
        FuzzEngine_WriteFile("qms/media/main.qms", MAIN_SCRIPT, strlen(MAIN_SCRIPT));
        FuzzEngine_WriteSilence("qms/media/m.wav");
        Sound_Init();
        installed = true;
    }
    FuzzEngine_WriteFile("qms/save/0.qmd", data, size);
    FuzzEngine_SetBudget(200, 5000);
    FuzzEnd end = FuzzEngine_Run(LoadAndCheck, nullptr, 0);
    if (end == FUZZ_FINISHED) PlayChecked();
    FuzzEngine_Reset();

    constexpr size_t HEAD = SAVE_RECORD_SIZE + 4;
    if (end != FUZZ_FATAL || size < HEAD) return 0;
    size_t labels = (size - HEAD) / SAVE_LABEL_SIZE;
    size_t fitted = HEAD + labels * SAVE_LABEL_SIZE;
    uint8_t *copy = static_cast<uint8_t *>(malloc(fitted));
    memcpy(copy, data, fitted);
    for (int i = 0; i < 4; i++) copy[SAVE_RECORD_SIZE + i] = (uint8_t)(labels >> (8 * i));
    bool changed = memcmp(copy, data, fitted) != 0 || fitted != size;
    if (changed) {
        FuzzEngine_WriteFile("qms/save/0.qmd", copy, fitted);
        FuzzEngine_SetBudget(200, 5000);
        if (FuzzEngine_Run(LoadAndCheck, nullptr, 0) == FUZZ_FINISHED) PlayChecked();
        FuzzEngine_Reset();
    }
    free(copy);
    return 0;
}
