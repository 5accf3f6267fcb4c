// The engine settings (plain file) and the game settings (resource), read once.
#include "engine/config.h"

#include <stdlib.h>
#include <string.h>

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
};

// nameX is not among them: it keeps its program-start 0 as its default.
static void SetGameDefaults(void) {
    textX = 0;
    textY = 0;
    lineMax = 20;
    ttx = 225;
    tty = 136;
    ttw = 5;
    tth = 14;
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
        for (const auto &k : gameKeys) {
            if (strcmp(token, k.key) == 0) {
                Script_NextToken();  // the value, whatever it is: never itself a key
                *k.value = (int32_t)atol(token);
                break;
            }
        }
    }
    Script_SetBuffer(NULL);
}
