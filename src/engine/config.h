// The two settings files: engine settings (plain file) and game settings (resource).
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

void Config_LoadEngine(void);  // "qms/config.qms": debug, fps
void Config_LoadGame(void);    // resource "config.qms": text, name and title placement
void Config_Reset(void);       // every setting to its program-start value (tests, fuzzers, tools)
