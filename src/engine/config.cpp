// The engine settings (plain file) and the game settings (resource), read once.
#include "engine/config.h"

#include <stdlib.h>
#include <string.h>

#include "platform/sys.h"  // Str_Copy
#include "res/res.h"
#include "script/script.h"

void Config_LoadEngine(void) {
    Script_SetBuffer(Res_LoadFile("qms/config.qms"));
    debug = 0;
    fps = 0;
    for (;;) {
        Script_NextToken();
        if (strcmp(token, "!") == 0) break;
        if (strcmp(token, "debug") == 0) {
            debug = 1;  // a bare word: there is no way to switch it off again
        } else if (strcmp(token, "fps") == 0) {
            Script_NextToken();
            fps = (int32_t)atol(token);
        }
    }
    Script_SetBuffer(NULL);
}

// The game keys in the order they are tested.
static const struct {
    const char *key;
    int32_t *value;
} gameKeys[] = {
    {"textX", &textX}, {"textY", &textY}, {"nameX", &nameX}, {"lineMax", &lineMax},
    {"ttx", &ttx},     {"tty", &tty},     {"ttw", &ttw},     {"tth", &tth},
    // The sound keys, held to 0..100 once read.
    {"bgmVolume", &bgmVolume}, {"seVolume", &seVolume}, {"voiceVolume", &voiceVolume},
};

static bool IsVolume(const int32_t *value) {
    return value == &bgmVolume || value == &seVolume || value == &voiceVolume;
}

static int32_t ClampVolume(long value) {
    return value < 0 ? 0 : value > SOUND_VOLUME_MAX ? SOUND_VOLUME_MAX : (int32_t)value;
}

// nameX is not among them: it keeps its program-start 0 as its default.
static void SetGameDefaults(void) {
    textX = 0;
    textY = 0;
    lineMax = 20;
    ttx = 225;
    tty = 136;
    ttw = 5;
    tth = 14;
    bgmVolume = SOUND_VOLUME_MAX;
    seVolume = SOUND_VOLUME_MAX;
    voiceVolume = SOUND_VOLUME_MAX;
    titleBgm[0] = '\0';
}

void Config_Reset(void) {
    debug = 0;
    fps = 0;
    nameX = 0;
    SetGameDefaults();
}

void Config_LoadGame(void) {
    Script_SetBuffer(Res_LoadText("config.qms"));
    SetGameDefaults();
    for (;;) {
        Script_NextToken();
        if (strcmp(token, "!") == 0) break;
        if (strcmp(token, "titleBgm") == 0) {
            Script_NextToken();  // a resource name; "" or "~" for none
            Str_Copy(titleBgm, sizeof titleBgm, strcmp(token, "~") == 0 ? "" : token, "titleBgm name");
            continue;
        }
        for (const auto &k : gameKeys) {
            if (strcmp(token, k.key) == 0) {
                Script_NextToken();  // the value, whatever it is: never itself a key
                *k.value = IsVolume(k.value) ? ClampVolume(atol(token)) : (int32_t)atol(token);
                break;
            }
        }
    }
    Script_SetBuffer(NULL);
}
