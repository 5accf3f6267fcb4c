// The stage: background and nine bottom-aligned character slots, mirrored into GameState.
#include "script/stage.h"

#include <stdint.h>  // int32_t, INT32_MIN, INT32_MAX
#include <string.h>  // strcmp

#include "platform/settings.h"   // nameX
#include "gfx/font.h"        // Font_TextWidth
#include "platform/sys.h"    // Str_Copy
#include "platform/video.h"  // SCREEN_W, SCREEN_H
#include "res/res.h"         // Res_LoadImage
#include "ui/msg.h"          // msgWindow, nameBox, nameShown, nameOffsetX, revealing

Sprite *bgSprite;
Sprite *slotSprites[SLOT_COUNT];

// None, "" and "~" all mean "no image" in the stage commands.
static bool Stage_IsNoImage(const char *name) {
    return !name || name[0] == '\0' || strcmp(name, "~") == 0;
}

static bool Stage_ValidIndex(int index) {
    return index >= 0 && index < SLOT_COUNT;
}

// Frees a stage sprite with its image and clears the variable that held it.
static void Stage_Drop(Sprite **sprite) {
    Sprite_Free(*sprite, 1);
    *sprite = nullptr;
}

void Stage_SetSlot(int index, const char *name, int record) {
    if (!Stage_ValidIndex(index))
        return;
    if (Stage_IsNoImage(name)) {
        Stage_Drop(&slotSprites[index]);
        if (record)
            gameState.slotImage[index][0] = '\0';  // slotPos stays: it belongs to the slot
        return;
    }
    // Refuse an unrecordable name before anything changes.
    if (record)
        Str_Copy(gameState.slotImage[index], sizeof gameState.slotImage[index], name,
                 "slot image name");
    Sprite *sprite = slotSprites[index];
    if (sprite) {
        // Reuse the record so the slot keeps its column. The new image is loaded first so
        // that a failed load leaves no dangling surface behind.
        SDL_Surface *image = Res_LoadImage(name);
        if (sprite->surface)
            SDL_FreeSurface(sprite->surface);
        sprite->surface = image;
    } else {
        sprite = Sprite_Load(name);
        slotSprites[index] = sprite;
    }
    Stage_SetY(index, SCREEN_H - sprite->surface->h, record);  // bottom edge on the last row
}

void Stage_SetX(int index, int32_t x, int record) {
    if (!Stage_ValidIndex(index) || !slotSprites[index])
        return;
    slotSprites[index]->x = x;
    if (record)
        gameState.slotPos[index].x = x;
}

void Stage_SetY(int index, int32_t y, int record) {
    if (!Stage_ValidIndex(index) || !slotSprites[index])
        return;
    slotSprites[index]->y = y;
    if (record)
        gameState.slotPos[index].y = y;
}

void Stage_SetRatioX(int index, double fraction, int record) {
    if (!Stage_ValidIndex(index) || !slotSprites[index])
        return;
    // Truncate toward zero; a fraction far outside the screen is clamped to the int32
    // range first, since converting an out-of-range double is undefined.
    double column = (double)SCREEN_W * fraction;
    int64_t x;
    if (!(column > (double)INT32_MIN))  // also catches NaN
        x = INT32_MIN;
    else if (column >= (double)INT32_MAX)
        x = INT32_MAX;
    else
        x = (int64_t)column;
    x -= slotSprites[index]->surface->w / 2;
    if (x < INT32_MIN)
        x = INT32_MIN;
    Stage_SetX(index, (int32_t)x, record);
}

void Stage_SetBackground(const char *name, int record) {
    const bool none = Stage_IsNoImage(name);
    if (record && !none)
        Str_Copy(gameState.bgName, sizeof gameState.bgName, name, "background image name");
    // Unlike a slot the background never reuses its record.
    Stage_Drop(&bgSprite);
    if (none) {
        if (record)
            gameState.bgName[0] = '\0';
        return;
    }
    bgSprite = Sprite_Load(name);
}

void Stage_FreeAll(void) {
    Stage_Drop(&bgSprite);
    for (int i = 0; i < SLOT_COUNT; i++)
        Stage_Drop(&slotSprites[i]);
    Stage_Drop(&msgWindow);
    Stage_Drop(&nameBox);
}

void Stage_Restore(void) {
    msgWindow = Sprite_Load("message.bmp");
    nameBox = Sprite_Load("message_name.bmp");
    msgWindow->x = (SCREEN_W - msgWindow->surface->w) / 2;
    msgWindow->y = SCREEN_H - msgWindow->surface->h;
    nameBox->x = nameX;
    nameBox->y = msgWindow->y - nameBox->surface->h;

    Stage_SetBackground(gameState.bgName, 0);
    for (int i = 0; i < SLOT_COUNT; i++) {
        Stage_SetSlot(i, gameState.slotImage[i], 0);
        // The recorded row replaces the bottom alignment; both moves skip an empty slot.
        Stage_SetX(i, gameState.slotPos[i].x, 0);
        Stage_SetY(i, gameState.slotPos[i].y, 0);
    }

    nameShown = gameState.speakerName[0] != '\0';
    nameOffsetX = (nameBox->surface->w - Font_TextWidth(gameState.speakerName)) / 2;
    revealing = 0;
}
