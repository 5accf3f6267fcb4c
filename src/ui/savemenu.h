// The save-slot screen: fifteen slots on three pages of five rows.
#pragma once

#include <stdint.h>

#include "gfx/sprite.h"

constexpr int SAVE_SLOTS = 15;
constexpr int SAVE_ROWS = 5;
constexpr int SAVE_PAGES = 3;
constexpr int SAVE_PATH_MAX = 128;
constexpr int SAVE_CAPTION_MAX = 64;

extern int32_t saveRow;
extern int32_t savePage;
extern char savePath[SAVE_PATH_MAX];  // the result of the last SaveMenu_Run
extern int32_t slotExists[SAVE_ROWS];
extern char slotCaptions[SAVE_ROWS][SAVE_CAPTION_MAX];
extern Sprite *saveRowBox;
extern Sprite *saveBackground;

// mode 0 save, 1 load (only existing files). Returns savePath: "qms/save/<n>.qmd", or "".
const char *SaveMenu_Run(int mode);
void SaveMenu_Scan(void);
void SaveMenu_Draw(void);
