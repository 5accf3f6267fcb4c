// The values of both settings files, kept on the lowest floor so that every module can
// read them; engine/config reads the files and fills them in.
#pragma once

#include <stdint.h>

extern int32_t debug;    // 1: loose files under qms/media/, debug caption; 0: the package
extern int32_t fps;      // redraws per second; 0 means 15
extern int32_t textX;    // screen x of every dialogue line start
extern int32_t textY;    // screen y of the first dialogue line
extern int32_t nameX;    // screen x of the name box
extern int32_t lineMax;  // two-byte characters per dialogue line before a wrap
extern int32_t ttx;      // screen x of the first title item
extern int32_t tty;      // screen y of the first title item
extern int32_t ttw;      // x step between title items
extern int32_t tth;      // y step between title items
