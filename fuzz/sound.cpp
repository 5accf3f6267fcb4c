// Sound decoding from memory: arbitrary bytes as a sound of the game, opened as the
// music ("bgm") and decoded whole as a clip ("se", "voice"), on SDL's silent device.
// Either refuses a file with the fatal report or takes it; a file taken as a clip
// is taken again the same way (decoding keeps no state between sounds).
#include <stdlib.h>
#include <string.h>

#include "harness/fuzz_engine.h"
#include "sound/sound.h"

static void Decode(void) {
    Sound_Decode("s.snd", true);
}

static void DecodeClip(void) {
    Sound_Decode("s.snd", false);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    FuzzEngine_Init(argc, argv);
    Sound_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzEngine_WriteFile("qms/media/s.snd", data, size);
    FuzzEngine_SetBudget(1, 1);
    FuzzEngine_Run(Decode, nullptr, 0);
    const FuzzEnd clip = FuzzEngine_Run(DecodeClip, nullptr, 0);
    if (clip == FUZZ_FINISHED && FuzzEngine_Run(DecodeClip, nullptr, 0) != FUZZ_FINISHED)
        FuzzEngine_Fail("a clip decoded once is refused the second time");
    FuzzEngine_Reset();
    return 0;
}
