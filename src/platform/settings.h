// The values of both settings files, kept on the lowest floor so that every module can
// read them; engine/config reads the files and fills them in.
#pragma once

#include <stdint.h>

extern int32_t debug;    // 1: loose files under qms/media/, debug caption; 0: the package
extern int32_t fps;      // redraws per second as read; 0 means FPS_DEFAULT, see FPS_MAX

// The rates the frame pacing keeps. From 1 to FPS_MAX each rate has a period of whole
// milliseconds; a negative rate or one above FPS_MAX has none and would never wait (a
// core spent on redraws), so the pacing holds both to FPS_MAX, the nearest rate that waits.
constexpr int32_t FPS_DEFAULT = 15;
constexpr int32_t FPS_MIN = 1;
constexpr int32_t FPS_MAX = 1000;
extern int32_t textX;    // screen x of every dialogue line start
extern int32_t textY;    // screen y of the first dialogue line
extern int32_t nameX;    // screen x of the name box
extern int32_t lineMax;  // two-byte characters per dialogue line before a wrap
extern int32_t ttx;      // screen x of the first title item
extern int32_t tty;      // screen y of the first title item
extern int32_t ttw;      // x step between title items
extern int32_t tth;      // y step between title items

// Sound settings (game settings keys the language's first readers passed over).
constexpr int SOUND_VOLUME_MAX = 100;  // the volume keys go from 0 (silent) to this
constexpr int TITLE_BGM_MAX = 128;     // a resource name, terminator included
extern int32_t bgmVolume;              // music, 0 to 100; default 100
extern int32_t seVolume;               // sound effects, 0 to 100; default 100
extern int32_t voiceVolume;            // voice clips, 0 to 100; default 100
extern char titleBgm[TITLE_BGM_MAX];   // music of the title screen; "" for none
