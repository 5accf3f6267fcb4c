// The settings' storage; the readers live in engine/config.
#include "platform/settings.h"

int32_t debug;
int32_t fps;
int32_t textX;
int32_t textY;
int32_t nameX;
int32_t lineMax;
int32_t ttx;
int32_t tty;
int32_t ttw;
int32_t tth;
int32_t bgmVolume;
int32_t seVolume;
int32_t voiceVolume;
char titleBgm[TITLE_BGM_MAX];
