// The package reader: arbitrary bytes as qms/game.qmp, a member name taken from the input.
//
// Input: one byte n, then n bytes of member name (fewer if the input ends), then the
// package. The member is looked up with Pkg_Read, in pkgFile's index and by the scan of
// a plain stream, which must agree, then loaded as a text and as an image through the
// package loaders.
#include <SDL/SDL.h>
#include <stdlib.h>
#include <string.h>

#include "engine/config.h"
#include "harness/fuzz_engine.h"
#include "res/pkg.h"
#include "res/res.h"

static char memberName[256];
static size_t packageSize;

static void LookUp(void) {
    debug = 0;
    Pkg_Open("qms/game.qmp");
    int32_t size = -7, err = -7;
    char *data = Pkg_Read(pkgFile, memberName, &size, &err);
    if (err == 0) {
        if (!data) FuzzEngine_Fail("member found without data");
        // The data comes from the file, so it can never be longer than the file.
        if (size <= 0 || (size_t)size + 512 > packageSize)
            FuzzEngine_Fail("member of %d bytes in a %zu-byte package", size, packageSize);
        if (data[size] != 0) FuzzEngine_Fail("member data not zero-terminated");
    } else {
        if (data || err != 2) FuzzEngine_Fail("lookup failed with err %d", err);
        if (size != -7) FuzzEngine_Fail("outSize written on a failed lookup");
    }
    // The scan a plain stream gets finds exactly what the index finds.
    FILE *plain = fopen("qms/game.qmp", "rb");
    if (!plain) FuzzEngine_Fail("can not reopen the package");
    int32_t scanSize = -7, scanErr = -7;
    char *scanned = Pkg_Read(plain, memberName, &scanSize, &scanErr);
    fclose(plain);
    if (scanErr != err || scanSize != size || (data && memcmp(scanned, data, (size_t)size + 1) != 0))
        FuzzEngine_Fail("the scan gave err %d, %d bytes; the index err %d, %d bytes", scanErr, scanSize, err, size);
    free(scanned);
    free(data);
    // A second lookup finds the same thing.
    int32_t err2 = -7;
    char *again = Pkg_Read(pkgFile, memberName, nullptr, &err2);
    if (err2 != err) FuzzEngine_Fail("second lookup gave err %d after %d", err2, err);
    free(again);
}

static void LoadText(void) {
    debug = 0;
    Pkg_Open("qms/game.qmp");
    free(Res_LoadText(memberName));
}

static void LoadImage(void) {
    debug = 0;
    Pkg_Open("qms/game.qmp");
    SDL_FreeSurface(Res_LoadImage(memberName));
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    FuzzEngine_Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    size_t n = data[0];
    if (n > size - 1) n = size - 1;
    memcpy(memberName, data + 1, n);
    memberName[n] = 0;  // a zero inside the name simply shortens it
    packageSize = size - 1 - n;
    FuzzEngine_WriteFile("qms/game.qmp", data + 1 + n, packageSize);

    FuzzEngine_Run(LookUp, nullptr, 0);
    FuzzEngine_Reset();
    FuzzEngine_Run(LoadText, nullptr, 0);
    FuzzEngine_Reset();
    FuzzEngine_Run(LoadImage, nullptr, 0);
    FuzzEngine_Reset();
    return 0;
}
