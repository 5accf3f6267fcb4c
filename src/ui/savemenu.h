// The save-slot screen: fifteen slots on three pages of five rows.
#pragma once

#include <stdint.h>

#include "gfx/sprite.h"
#include "save/save.h"  // SAVE_SLOTS, SAVE_PATH_MAX, Save_SlotPath

constexpr int SAVE_ROWS = 5;
constexpr int SAVE_PAGES = 3;
static_assert(SAVE_ROWS * SAVE_PAGES == SAVE_SLOTS, "every slot has its row on a page");
constexpr int SAVE_CAPTION_MAX = 64;

extern int32_t saveRow;
extern int32_t savePage;
extern char savePath[SAVE_PATH_MAX];  // the result of the last SaveMenu_Run
extern int32_t slotExists[SAVE_ROWS];
extern char slotCaptions[SAVE_ROWS][SAVE_CAPTION_MAX];
extern Sprite *saveRowBox;
extern Sprite *saveBackground;

// mode 0 saves the game in progress to the slot picked, 1 loads it (only existing
// files). A failed save shows its report over the screen, a refused load changes the
// slot's caption, and the screen stays. Returns savePath: "qms/save/<n>.qmd" once the
// save or load is done, or "" when the player cancelled.
const char *SaveMenu_Run(int mode);
void SaveMenu_Scan(void);
void SaveMenu_Paint(void);  // the screen's picture, without pacing or flip
void SaveMenu_Draw(void);   // one paced frame of it
int SaveMenu_RowAt(int x, int y);  // the row whose box covers (x, y), or -1; while the screen runs
