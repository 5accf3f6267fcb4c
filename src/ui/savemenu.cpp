// The save-slot screen: picks one of fifteen slot files; the caller saves or loads.
#include "ui/savemenu.h"

#include <assert.h>
#include <stdio.h>  // fopen, fclose

#include "gfx/font.h"        // Font_DrawText, Font_TextWidth, GLYPH_SIZE
#include "platform/input.h"  // Input_Poll, Input_Take, BTN_*
#include "platform/sys.h"    // Str_Copy, Str_Format
#include "platform/video.h"  // Pace_*, Video_Clear, Video_Flip, screen, colours

static_assert(SAVE_ROWS * SAVE_PAGES == SAVE_SLOTS, "pages of rows cover every slot");

constexpr int SAVE_ROW_GAP = 4;  // pixels between two row boxes

int32_t saveRow;
int32_t savePage;
char savePath[SAVE_PATH_MAX];
int32_t slotExists[SAVE_ROWS];
char slotCaptions[SAVE_ROWS][SAVE_CAPTION_MAX];
Sprite *saveRowBox;
Sprite *saveBackground;

// The file of slot n, 0 to 14.
static void SlotPath(char *dst, size_t size, int slot)
{
    Str_Format(dst, size, "save slot path", "qms/save/%d.qmd", slot);
}

const char *SaveMenu_Run(int mode)
{
    assert(mode == 0 || mode == 1);
    saveRowBox = Sprite_Load("select.bmp");
    saveBackground = Sprite_Load(mode == 0 ? "back_save.jpg" : "back_load.jpg");
    saveRow = 0;
    savePage = 0;
    SaveMenu_Scan();
    Str_Copy(savePath, sizeof savePath, "", "savePath");

    for (;;) {
        SaveMenu_Draw();
        Input_Poll();
        if (Input_Take(BTN_OK)) {
            // Load mode refuses an empty slot; the press is used up either way.
            if (mode == 0 || slotExists[saveRow]) {
                SlotPath(savePath, sizeof savePath, savePage * SAVE_ROWS + saveRow);
                break;
            }
        }
        if (Input_Take(BTN_CANCEL)) {
            break;
        }
        if (Input_Take(BTN_LEFT)) {
            savePage -= 1;
            if (savePage < 0) {
                savePage = SAVE_PAGES - 1;
            }
            SaveMenu_Scan();
        }
        if (Input_Take(BTN_RIGHT)) {
            savePage += 1;
            if (savePage >= SAVE_PAGES) {
                savePage = 0;
            }
            SaveMenu_Scan();
        }
        if (Input_Take(BTN_UP)) {
            saveRow -= 1;
            if (saveRow < 0) {
                saveRow = SAVE_ROWS - 1;
            }
        }
        if (Input_Take(BTN_DOWN)) {
            saveRow += 1;
            if (saveRow >= SAVE_ROWS) {
                saveRow = 0;
            }
        }
    }

    Sprite_Free(saveBackground, 1);
    Sprite_Free(saveRowBox, 1);
    saveBackground = nullptr;
    saveRowBox = nullptr;
    return savePath;
}

void SaveMenu_Scan(void)
{
    for (int i = 0; i < SAVE_ROWS; i++) {
        const int slot = savePage * SAVE_ROWS + i;
        char path[SAVE_PATH_MAX];
        SlotPath(path, sizeof path, slot);
        // Presence is all that counts: a file that cannot be opened is an empty slot.
        FILE *f = fopen(path, "rb");
        slotExists[i] = f != nullptr;
        if (f) {
            fclose(f);
        }
        if (slotExists[i]) {
            Str_Format(slotCaptions[i], sizeof slotCaptions[i], "slot caption",
                       "\xa1\xbe%03d\xa1\xbf\xd2\xd1\xb4\xe6\xb5\xb5", slot + 1);  // 【%03d】已存档
        } else {
            Str_Format(slotCaptions[i], sizeof slotCaptions[i], "slot caption",
                       "\xa1\xbe%03d\xa1\xbf\xce\xde\xca\xfd\xbe\xdd", slot + 1);  // 【%03d】无数据
        }
    }
}

void SaveMenu_Draw(void)
{
    assert(saveRowBox && saveRowBox->surface);
    Pace_Begin();
    Video_Clear();
    const int w = saveRowBox->surface->w;
    const int h = saveRowBox->surface->h;
    const int step = h + SAVE_ROW_GAP;
    const int x = (SCREEN_W - w) / 2;
    Sprite_Draw(saveBackground);
    saveRowBox->x = x;
    saveRowBox->y = (SCREEN_H - SAVE_ROWS * step) / 2;
    for (int i = 0; i < SAVE_ROWS; i++) {
        Sprite_Draw(saveRowBox);
        Font_DrawText(screen, x + (w - Font_TextWidth(slotCaptions[i])) / 2,
                      saveRowBox->y + (h - GLYPH_SIZE) / 2, slotCaptions[i],
                      i == saveRow ? colWhite : colBlack);
        saveRowBox->y += step;
    }
    Video_Flip();
    Pace_End();
}
