// The title screen: three items over "title.jpg"; returns the one confirmed.
#include "ui/title.h"

#include <assert.h>

#include "platform/settings.h"   // ttx, tty, ttw, tth
#include "gfx/font.h"        // Font_DrawText, Font_TextWidth, GLYPH_SIZE
#include "platform/input.h"  // Input_Poll, Input_Take, Input_Clicked, BTN_*
#include "platform/video.h"  // Pace_*, Video_Clear, Video_Flip, screen, colours
#include "sound/sound.h"     // Sound_Title

int32_t titleCursor;
Sprite *titleBackground;
const char titleTexts[TITLE_ITEMS][16] = {
    "\xbf\xaa\xca\xbc\xd3\xce\xcf\xb7",  // 开始游戏
    "\xb6\xc1\xc8\xa1\xb4\xe6\xb5\xb5",  // 读取存档
    "\xcd\xcb\xb3\xf6\xd3\xce\xcf\xb7",  // 退出游戏
};

int Title_Run(int initial)
{
    assert(initial >= 0 && initial < TITLE_ITEMS);
    titleCursor = initial;
    titleBackground = Sprite_Load("title.jpg");
    Sound_Title();  // its own music, or silence; kept through the load screen
    // Drawn once before the loop as well, so the first picture is shown twice.
    Title_Draw();
    for (;;) {
        Title_Draw();
        Input_Poll();
        if (Input_Take(BTN_OK)) {
            int x, y;
            if (!Input_Clicked(&x, &y)) break;
            const int row = Title_RowAt(x, y);  // a click off every item does nothing
            if (row >= 0) {
                titleCursor = row;
                break;
            }
        }
        if (Input_Take(BTN_UP)) {
            titleCursor -= 1;
            if (titleCursor < 0) {
                titleCursor = TITLE_ITEMS - 1;
            }
        }
        if (Input_Take(BTN_DOWN)) {
            titleCursor += 1;
            if (titleCursor >= TITLE_ITEMS) {
                titleCursor = 0;
            }
        }
    }
    Sprite_Free(titleBackground, 1);
    titleBackground = nullptr;
    return titleCursor;
}

// Where item i's text begins; false when that lies beyond the int range.
static bool ItemPlace(int i, long long *x, long long *y)
{
    // Wide arithmetic: the settings may be anywhere in the int range, and an item
    // placed beyond it is off the screen, not wrapped round onto it.
    *x = (long long)ttx + (long long)i * ttw;
    *y = (long long)tty + (long long)i * tth;
    return *x >= INT32_MIN && *x <= INT32_MAX && *y >= INT32_MIN && *y <= INT32_MAX;
}

void Title_Draw(void)
{
    Pace_Begin();
    Video_Clear();
    Sprite_Draw(titleBackground);
    for (int i = 0; i < TITLE_ITEMS; i++) {
        long long x, y;
        if (!ItemPlace(i, &x, &y)) {
            continue;
        }
        Font_DrawText(screen, (int)x, (int)y, titleTexts[i], i == titleCursor ? colWhite : colBlack);
    }
    Video_Flip();
    Pace_End();
}

int Title_RowAt(int x, int y)
{
    // The last drawn wins where items overlap, as it does on the screen.
    for (int i = TITLE_ITEMS - 1; i >= 0; i--) {
        long long left, top;
        if (ItemPlace(i, &left, &top) && x >= left && x < left + Font_TextWidth(titleTexts[i]) && y >= top &&
            y < top + GLYPH_SIZE) {
            return i;
        }
    }
    return -1;
}
