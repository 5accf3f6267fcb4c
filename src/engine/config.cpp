// The engine settings (plain file) and the game settings (resource), read once.
#include "engine/config.h"

#include <stdio.h>  // snprintf
#include <stdlib.h>
#include <string.h>

#include "platform/sys.h"  // Str_Copy
#include "res/res.h"
#include "script/script.h"

const ConfigKey configEngineKeys[] = {
    {"debug", CONFIG_FLAG, &debug, nullptr, 0},  // there is no way to switch it off again
    {"fps", CONFIG_NUMBER, &fps, nullptr, 0},
};
const size_t configEngineKeyCount = sizeof configEngineKeys / sizeof configEngineKeys[0];

const ConfigKey configGameKeys[] = {
    {"textX", CONFIG_NUMBER, &textX, nullptr, 0},
    {"textY", CONFIG_NUMBER, &textY, nullptr, 0},
    {"nameX", CONFIG_NUMBER, &nameX, nullptr, 0},
    {"lineMax", CONFIG_NUMBER, &lineMax, nullptr, 0},
    {"ttx", CONFIG_NUMBER, &ttx, nullptr, 0},
    {"tty", CONFIG_NUMBER, &tty, nullptr, 0},
    {"ttw", CONFIG_NUMBER, &ttw, nullptr, 0},
    {"tth", CONFIG_NUMBER, &tth, nullptr, 0},
    // The sound extension's keys.
    {"bgmVolume", CONFIG_VOLUME, &bgmVolume, nullptr, 0},
    {"seVolume", CONFIG_VOLUME, &seVolume, nullptr, 0},
    {"voiceVolume", CONFIG_VOLUME, &voiceVolume, nullptr, 0},
    {"titleBgm", CONFIG_NAME, nullptr, titleBgm, sizeof titleBgm},
};
const size_t configGameKeyCount = sizeof configGameKeys / sizeof configGameKeys[0];

static int32_t ClampVolume(long value) {
    return value < 0 ? 0 : value > SOUND_VOLUME_MAX ? SOUND_VOLUME_MAX : (int32_t)value;
}

// Reads the installed text as settings: a key, then its value token, which is never
// itself taken as a key; any other word is passed over. Frees the text.
static void ReadKeys(const ConfigKey *keys, size_t count) {
    for (;;) {
        Script_NextToken();
        if (strcmp(token, "!") == 0) break;
        for (size_t i = 0; i < count; i++) {
            const ConfigKey &k = keys[i];
            if (strcmp(token, k.key) != 0) continue;
            if (k.value == CONFIG_FLAG) {
                *k.number = 1;
                break;
            }
            Script_NextToken();
            if (k.value == CONFIG_NAME) {
                char what[64];
                snprintf(what, sizeof what, "%s name", k.key);
                Str_Copy(k.name, k.nameSize, strcmp(token, "~") == 0 ? "" : token, what);
            } else {
                *k.number = k.value == CONFIG_VOLUME ? ClampVolume(atol(token)) : (int32_t)atol(token);
            }
            break;
        }
    }
    Script_SetBuffer(NULL);
}

void Config_LoadEngine(void) {
    Script_SetBuffer(Res_LoadFile("qms/config.qms"));
    debug = 0;
    fps = 0;
    ReadKeys(configEngineKeys, configEngineKeyCount);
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

void Config_ReadGame(char *text) {
    Script_SetBuffer(text);
    SetGameDefaults();
    ReadKeys(configGameKeys, configGameKeyCount);
}

void Config_LoadGame(void) { Config_ReadGame(Res_LoadText("config.qms")); }
