// The title screen: start, load, exit.
#pragma once

#include <stdint.h>

#include "gfx/sprite.h"

constexpr int TITLE_ITEMS = 3;
extern int32_t titleCursor;
extern Sprite *titleBackground;         // "title.jpg" while Title_Run runs
extern const char titleTexts[TITLE_ITEMS][16];  // GB2312 item texts

int Title_Run(int initial);  // 0 new game, 1 load, 2 exit
void Title_Draw(void);
int Title_RowAt(int x, int y);  // the item whose text covers (x, y), or -1
