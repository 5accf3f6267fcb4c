// The choice menu: the pending choice texts as centred rows over the current background.
#include "ui/choice.h"

#include <assert.h>
#include <stdlib.h>  // free

#include "gfx/font.h"        // Font_DrawText, Font_TextWidth, GLYPH_SIZE
#include "platform/input.h"  // Input_Poll, Input_Take, Input_Clicked, Input_TakeRightClick, BTN_*
#include "platform/video.h"  // Pace_*, Video_Clear, Video_Flip, screen, colours
#include "save/save.h"       // gameState: choiceCount, choiceSlots, bgName, vars

constexpr int CHOICE_ROW_GAP = 4;  // pixels between two row boxes

int32_t choiceCursor;
Sprite *choiceRowBox;
Sprite *choiceBackdrop;

void Choice_Run(int cancellable)
{
    assert(gameState.choiceCount >= 0 && gameState.choiceCount <= CHOICE_SLOTS);
    choiceCursor = 0;
    choiceRowBox = Sprite_Load("select.bmp");
    // With no background set the cleared screen is the backdrop, rather than a fatal
    // load of the empty name.
    choiceBackdrop = gameState.bgName[0] ? Sprite_Load(gameState.bgName) : nullptr;

    for (;;) {
        Choice_Draw();
        Input_Poll();
        if (Input_Take(BTN_OK)) {
            int x, y;
            if (!Input_Clicked(&x, &y)) break;
            const int row = Choice_RowAt(x, y);  // a click off every row does nothing
            if (row >= 0) {
                choiceCursor = row;
                break;
            }
        }
        // Not cancellable: the button is left alone for whoever looks next.
        if (cancellable && (Input_Take(BTN_CANCEL) || Input_TakeRightClick())) {
            choiceCursor = -1;
            break;
        }
        if (Input_Take(BTN_UP)) {
            choiceCursor -= 1;
            if (choiceCursor < 0) {
                choiceCursor = gameState.choiceCount - 1;  // -1 for an empty list
            }
        }
        if (Input_Take(BTN_DOWN)) {
            choiceCursor += 1;
            if (choiceCursor >= gameState.choiceCount) {
                choiceCursor = 0;
            }
        }
    }

    for (int i = 0; i < gameState.choiceCount; i++) {
        free(gameState.choiceSlots[i]);
        gameState.choiceSlots[i] = nullptr;  // no dangling text left behind
    }
    gameState.vars[0] = choiceCursor;
    gameState.choiceCount = 0;
    Sprite_Free(choiceRowBox, 1);
    Sprite_Free(choiceBackdrop, 1);
    choiceRowBox = nullptr;
    choiceBackdrop = nullptr;
}

// The rows stand centred on the screen, one box under the other.
static int RowLeft(void) { return (SCREEN_W - choiceRowBox->surface->w) / 2; }
static int RowStep(void) { return choiceRowBox->surface->h + CHOICE_ROW_GAP; }
static int FirstRowTop(void) { return (SCREEN_H - gameState.choiceCount * RowStep()) / 2; }

void Choice_Draw(void)
{
    assert(choiceRowBox && choiceRowBox->surface);
    Pace_Begin();
    Video_Clear();
    const int w = choiceRowBox->surface->w;
    const int h = choiceRowBox->surface->h;
    const int step = RowStep();
    choiceRowBox->x = RowLeft();
    choiceRowBox->y = FirstRowTop();
    Sprite_Draw(choiceBackdrop);
    for (int i = 0; i < gameState.choiceCount; i++) {
        const char *text = gameState.choiceSlots[i];
        Sprite_Draw(choiceRowBox);
        Font_DrawText(screen, choiceRowBox->x + (w - Font_TextWidth(text)) / 2,
                      choiceRowBox->y + (h - GLYPH_SIZE) / 2, text,
                      i == choiceCursor ? colWhite : colBlack);
        choiceRowBox->y += step;
    }
    Video_Flip();
    Pace_End();
}

int Choice_RowAt(int x, int y)
{
    assert(choiceRowBox && choiceRowBox->surface);
    if (x < RowLeft() || x >= RowLeft() + choiceRowBox->surface->w || y < FirstRowTop()) {
        return -1;
    }
    const int row = (y - FirstRowTop()) / RowStep();
    const bool inBox = (y - FirstRowTop()) % RowStep() < choiceRowBox->surface->h;  // not the gap
    return row < gameState.choiceCount && inBox ? row : -1;
}
