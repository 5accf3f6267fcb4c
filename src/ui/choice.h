// The choice menu over the current background; the pick goes to vars[0].
#pragma once

#include <stdint.h>

#include "gfx/sprite.h"

extern int32_t choiceCursor;    // highlighted row; -1 after a cancel
extern Sprite *choiceRowBox;    // "select.bmp" while the menu runs
extern Sprite *choiceBackdrop;  // the bgName image (black when none) while the menu runs

void Choice_Run(int cancellable);  // until BTN_OK (or BTN_CANCEL or a right click when cancellable); empties the list
void Choice_Draw(void);
int Choice_RowAt(int x, int y);  // the row whose box covers (x, y), or -1; while the menu runs
