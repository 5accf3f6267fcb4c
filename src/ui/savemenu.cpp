// The save-slot screen: picks one of fifteen slot files and saves or loads there. A
// refused load or a failed save keeps the screen open, so the player can pick again.
#include "ui/savemenu.h"

#include <assert.h>
#include <string.h>  // strlen

#include "gfx/font.h"        // Font_DrawText, Font_TextWidth, GLYPH_SIZE
#include "platform/input.h"  // Input_Poll, Input_Take, Input_Clicked, Input_TakeRightClick, BTN_*
#include "platform/sys.h"    // Str_Copy, Str_Format
#include "platform/video.h"  // Pace_*, Video_Clear, Video_Flip, screen, colours
#include "save/save.h"       // Save_TryWrite, Save_TryLoad, Save_IsFile

static_assert(SAVE_ROWS * SAVE_PAGES == SAVE_SLOTS, "pages of rows cover every slot");

constexpr int SAVE_ROW_GAP = 4;  // pixels between two row boxes

// The notice of a failed save: a framed box over the slot screen, its title and the
// report wrapped at the width of the box (the font draws ASCII at 12 pixels a byte).
constexpr int NOTICE_MARGIN = 12;                        // screen edge to the box
constexpr int NOTICE_PAD = 6;                            // frame to the text
constexpr int NOTICE_COLUMNS = (SCREEN_W - 2 * (NOTICE_MARGIN + NOTICE_PAD)) / GLYPH_SIZE;
constexpr int NOTICE_LINES = 8;                          // report lines shown at most
constexpr int NOTICE_LINE_STEP = GLYPH_SIZE + 4;
static const char NOTICE_TITLE[] = "\xb4\xe6\xb5\xb5\xca\xa7\xb0\xdc";  // 存档失败

int32_t saveRow;
int32_t savePage;
char savePath[SAVE_PATH_MAX];
int32_t slotExists[SAVE_ROWS];
char slotCaptions[SAVE_ROWS][SAVE_CAPTION_MAX];
Sprite *saveRowBox;
Sprite *saveBackground;

// The file of slot n, 0 to 14.
// One line of the report from `text`: at most NOTICE_COLUMNS bytes, cut after a space
// or ':' where one falls inside. Returns the bytes taken.
static size_t NoticeLine(const char *text, char *line) {
    size_t n = strlen(text);
    if (n > NOTICE_COLUMNS) {
        n = NOTICE_COLUMNS;
        for (size_t i = NOTICE_COLUMNS; i > NOTICE_COLUMNS / 2; i--)
            if (text[i - 1] == ' ' || text[i - 1] == ':') {
                n = i;
                break;
            }
    }
    memcpy(line, text, n);
    line[n] = 0;
    return n;
}

// Shows `report` over the slot screen until OK, cancel or escape; the game goes on.
static void SaveMenu_Notice(const char *report) {
    Pace_Begin();
    SaveMenu_Paint();
    int lines = 0;
    char line[NOTICE_COLUMNS + 1];
    for (const char *p = report; *p && lines < NOTICE_LINES; lines++) p += NoticeLine(p, line);
    const int h = 2 * NOTICE_PAD + NOTICE_LINE_STEP * (lines + 1);
    SDL_Rect frame = {NOTICE_MARGIN, static_cast<Sint16>((SCREEN_H - h) / 2), SCREEN_W - 2 * NOTICE_MARGIN,
                      static_cast<Uint16>(h)};
    SDL_FillRect(screen, &frame, colWhite);
    SDL_Rect inside = {static_cast<Sint16>(frame.x + 1), static_cast<Sint16>(frame.y + 1),
                       static_cast<Uint16>(frame.w - 2), static_cast<Uint16>(frame.h - 2)};
    SDL_FillRect(screen, &inside, colBlack);
    const int x = NOTICE_MARGIN + NOTICE_PAD;
    int y = frame.y + NOTICE_PAD;
    Font_DrawText(screen, x, y, NOTICE_TITLE, colWhite);
    const char *p = report;
    for (int i = 0; i < lines; i++) {
        y += NOTICE_LINE_STEP;
        p += NoticeLine(p, line);
        Font_DrawText(screen, x, y, line, colWhite);
    }
    Video_Flip();
    Pace_End();
    for (;;) {
        Input_Poll();
        if (Input_Take(BTN_OK) || Input_Take(BTN_CANCEL) || Input_Take(BTN_ESCAPE)) break;
        Pace_Idle();
    }
}

// The caption of a slot whose file the load refused, by the reason.
static void RefusedCaption(char *dst, size_t size, int slot, SaveVerdict verdict) {
    if (verdict == SAVE_MISFIT)
        Str_Format(dst, size, "slot caption", "\xa1\xbe%03d\xa1\xbf\xc6\xe4\xcb\xfb\xb0\xe6\xb1\xbe\xb5\xc4\xb4\xe6\xb5\xb5",
                   slot + 1);  // 【%03d】其他版本的存档: a save of another version
    else if (verdict == SAVE_DAMAGED)
        Str_Format(dst, size, "slot caption", "\xa1\xbe%03d\xa1\xbf\xb4\xe6\xb5\xb5\xd2\xd1\xcb\xf0\xbb\xb5",
                   slot + 1);  // 【%03d】存档已损坏: damaged
    else
        Str_Format(dst, size, "slot caption", "\xa1\xbe%03d\xa1\xbf\xce\xde\xb7\xa8\xb6\xc1\xc8\xa1",
                   slot + 1);  // 【%03d】无法读取: can not be read
}

// Saves or loads at the cursor's slot. False when it did not happen: the screen stays.
static bool SaveMenu_Act(int mode) {
    const int slot = savePage * SAVE_ROWS + saveRow;
    char path[SAVE_PATH_MAX];
    Save_SlotPath(path, sizeof path, slot);
    if (mode == 0) {
        char report[SAVE_REPORT_MAX];
        if (Save_TryWrite(path, report, sizeof report)) return true;
        SaveMenu_Notice(report);
        SaveMenu_Scan();  // what the failure left in the slots
        return false;
    }
    SaveCheck check;
    if (Save_TryLoad(path, &check)) return true;
    RefusedCaption(slotCaptions[saveRow], sizeof slotCaptions[saveRow], slot, check.verdict);
    return false;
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
            // A click picks the row under it first; a click off every row does nothing.
            int x, y;
            const int row = Input_Clicked(&x, &y) ? SaveMenu_RowAt(x, y) : saveRow;
            if (row >= 0) {
                saveRow = row;
            }
            // Load mode refuses an empty slot; the press is used up either way.
            if (row >= 0 && (mode == 0 || slotExists[saveRow]) && SaveMenu_Act(mode)) {
                Save_SlotPath(savePath, sizeof savePath, savePage * SAVE_ROWS + saveRow);
                break;
            }
        }
        if (Input_Take(BTN_CANCEL) || Input_TakeRightClick()) {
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
        Save_SlotPath(path, sizeof path, slot);
        // Presence is all that counts: a file that opens for reading. Nothing of it is
        // read; a FIFO or a folder in the slot is an empty slot, and never blocks the screen.
        slotExists[i] = Save_IsFile(path);
        if (slotExists[i]) {
            Str_Format(slotCaptions[i], sizeof slotCaptions[i], "slot caption",
                       "\xa1\xbe%03d\xa1\xbf\xd2\xd1\xb4\xe6\xb5\xb5", slot + 1);  // 【%03d】已存档
        } else {
            Str_Format(slotCaptions[i], sizeof slotCaptions[i], "slot caption",
                       "\xa1\xbe%03d\xa1\xbf\xce\xde\xca\xfd\xbe\xdd", slot + 1);  // 【%03d】无数据
        }
    }
}

// The five rows stand centred on the screen, one box under the other.
static int RowLeft(void) { return (SCREEN_W - saveRowBox->surface->w) / 2; }
static int RowStep(void) { return saveRowBox->surface->h + SAVE_ROW_GAP; }
static int FirstRowTop(void) { return (SCREEN_H - SAVE_ROWS * RowStep()) / 2; }

int SaveMenu_RowAt(int x, int y)
{
    assert(saveRowBox && saveRowBox->surface);
    if (x < RowLeft() || x >= RowLeft() + saveRowBox->surface->w || y < FirstRowTop()) {
        return -1;
    }
    const int row = (y - FirstRowTop()) / RowStep();
    const bool inBox = (y - FirstRowTop()) % RowStep() < saveRowBox->surface->h;  // not the gap
    return row < SAVE_ROWS && inBox ? row : -1;
}

void SaveMenu_Paint(void)
{
    assert(saveRowBox && saveRowBox->surface);
    Video_Clear();
    const int w = saveRowBox->surface->w;
    const int h = saveRowBox->surface->h;
    const int step = RowStep();
    const int x = RowLeft();
    Sprite_Draw(saveBackground);
    saveRowBox->x = x;
    saveRowBox->y = FirstRowTop();
    for (int i = 0; i < SAVE_ROWS; i++) {
        Sprite_Draw(saveRowBox);
        Font_DrawText(screen, x + (w - Font_TextWidth(slotCaptions[i])) / 2,
                      saveRowBox->y + (h - GLYPH_SIZE) / 2, slotCaptions[i],
                      i == saveRow ? colWhite : colBlack);
        saveRowBox->y += step;
    }
}

void SaveMenu_Draw(void)
{
    Pace_Begin();
    SaveMenu_Paint();
    Video_Flip();
    Pace_End();
}
