// The stage: background and nine character slots, mirrored into GameState.
#pragma once

#include "gfx/sprite.h"
#include "save/save.h"  // SLOT_COUNT, gameState

extern Sprite *bgSprite;                 // the background, or none
extern Sprite *slotSprites[SLOT_COUNT];  // character slots 0..8, each or none

// Indices outside 0..8 do nothing. A name that is none, "" or "~" means no image.
// With record set, names and positions are written into GameState too.
void Stage_SetSlot(int index, const char *name, int record);
void Stage_SetX(int index, int32_t x, int record);
void Stage_SetY(int index, int32_t y, int record);
void Stage_SetRatioX(int index, double fraction, int record);
void Stage_SetBackground(const char *name, int record);
void Stage_FreeAll(void);   // stage images, then message window and name box
void Stage_Restore(void);   // rebuilds all of them from GameState
