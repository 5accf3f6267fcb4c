// The save-slot screen: pages and rows, captions, load-mode refusal, placement, and the
// save or load it makes: a failed save's notice, a refused load's caption.
#include <sys/stat.h>  // mkfifo
#include <unistd.h>    // symlink

#include <filesystem>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "harness/harness.h"
#include "platform/input.h"
#include "platform/video.h"
#include "save/save.h"
#include "save/without_override.h"
#include "script/script.h"
#include "ui/savemenu.h"

namespace {

// GB2312 captions as the screen writes them.
std::string Saved(const char *number)
{
    return std::string("\xa1\xbe") + number + "\xa1\xbf\xd2\xd1\xb4\xe6\xb5\xb5";  // 【n】已存档
}
std::string Empty(const char *number)
{
    return std::string("\xa1\xbe") + number + "\xa1\xbf\xce\xde\xca\xfd\xbe\xdd";  // 【n】无数据
}

// The caption of a refused slot: 其他版本的存档 (another version's save), 存档已损坏
// (damaged), 无法读取 (can not be read).
std::string Misfit(const char *number)
{
    return std::string("\xa1\xbe") + number + "\xa1\xbf\xc6\xe4\xcb\xfb\xb0\xe6\xb1\xbe\xb5\xc4\xb4\xe6\xb5\xb5";
}
std::string Damaged(const char *number)
{
    return std::string("\xa1\xbe") + number + "\xa1\xbf\xb4\xe6\xb5\xb5\xd2\xd1\xcb\xf0\xbb\xb5";
}

// A game in progress at the first line of "啊 !": the saves of these tests fit it.
const char MAIN[] = "\xb0\xa1 !";

class SaveMenuTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Harness_WriteDebugGame();
        Harness_WriteFile("qms/media/main.qms", MAIN);
        Save_NewGame();
    }
    // A save of the game in progress, as the screen would write it.
    static void WriteSave(const std::string &path)
    {
        Save_Write(path.c_str());
    }
};

// One key every other frame from the next one: each press is seen by exactly one pass.
void TapKeys(const std::vector<int> &keys)
{
    const int base = Harness_Frames();
    for (size_t i = 0; i < keys.size(); i++) {
        Harness_Tap(base + 1 + 2 * (int)i, keys[i]);
    }
}

}  // namespace

TEST_F(SaveMenuTest, PagesAndRowsPickTheirSlot)
{
    const struct {
        std::vector<int> keys;  // ended by BTN_OK in save mode
        const char *path;
    } cases[] = {
        {{}, "qms/save/0.qmd"},
        {{SDLK_RIGHT, SDLK_DOWN, SDLK_DOWN}, "qms/save/7.qmd"},  // row 2 of page 1
        {{SDLK_LEFT}, "qms/save/10.qmd"},                        // page 0 wraps to page 2
        {{SDLK_LEFT, SDLK_UP}, "qms/save/14.qmd"},
        {{SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT}, "qms/save/0.qmd"},  // page 2 wraps to page 0
        {{SDLK_UP}, "qms/save/4.qmd"},                            // row 0 wraps to row 4
        {{SDLK_UP, SDLK_DOWN}, "qms/save/0.qmd"},                 // row 4 wraps to row 0
        {{SDLK_DOWN, SDLK_RIGHT}, "qms/save/6.qmd"},              // the row stays across pages
        {{SDLK_d, SDLK_s, SDLK_s, SDLK_s, SDLK_a}, "qms/save/3.qmd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("expected ") + c.path);
        std::vector<int> keys = c.keys;
        keys.push_back(SDLK_z);
        TapKeys(keys);
        EXPECT_STREQ(c.path, SaveMenu_Run(0));
        EXPECT_EQ(nullptr, saveRowBox);
        EXPECT_EQ(nullptr, saveBackground);
    }
}

TEST_F(SaveMenuTest, CaptionsNumberTheSlotsOfThePageShown)
{
    Harness_WriteFile("qms/save/7.qmd", "x");
    Harness_WriteFile("qms/save/12.qmd", "");  // presence is all that counts
    savePage = 1;
    SaveMenu_Scan();
    const std::vector<std::string> page1 = {Empty("006"), Empty("007"), Saved("008"), Empty("009"), Empty("010")};
    for (int i = 0; i < SAVE_ROWS; i++) {
        EXPECT_EQ(page1[i], slotCaptions[i]) << "row " << i;
        EXPECT_EQ(i == 2 ? 1 : 0, slotExists[i]) << "row " << i;
    }
    // BTN_LEFT on page 0 shows page 2, scanned at the change.
    TapKeys({SDLK_LEFT, SDLK_x});
    EXPECT_STREQ("", SaveMenu_Run(1));
    EXPECT_EQ(2, savePage);
    const std::vector<std::string> page2 = {Empty("011"), Empty("012"), Saved("013"), Empty("014"), Empty("015")};
    for (int i = 0; i < SAVE_ROWS; i++) {
        EXPECT_EQ(page2[i], slotCaptions[i]) << "row " << i;
    }
}

TEST_F(SaveMenuTest, LoadModeRefusesEmptySlots)
{
    WriteSave("qms/save/1.qmd");
    // OK on the empty slot 0 is used up and does nothing; then slot 1 is picked.
    TapKeys({SDLK_z, SDLK_s, SDLK_z});
    EXPECT_STREQ("qms/save/1.qmd", SaveMenu_Run(1));
    EXPECT_EQ(5, Harness_Frames());
    EXPECT_EQ(0, Input_Held(BTN_OK));
}

TEST_F(SaveMenuTest, WithNoFilesOnlyCancelLeavesLoadMode)
{
    TapKeys({SDLK_z, SDLK_s, SDLK_z, SDLK_RIGHT, SDLK_z, SDLK_RIGHT, SDLK_UP, SDLK_z, SDLK_x});
    EXPECT_STREQ("", SaveMenu_Run(1));
    EXPECT_EQ(17, Harness_Frames()) << "every OK was refused";
    // Save mode picks the same empty slot at once.
    TapKeys({SDLK_z});
    EXPECT_STREQ("qms/save/0.qmd", SaveMenu_Run(0));
}

TEST_F(SaveMenuTest, CancelReturnsEmptyInSaveModeToo)
{
    TapKeys({SDLK_DOWN, SDLK_MINUS});
    EXPECT_STREQ("", SaveMenu_Run(0));
    EXPECT_STREQ("", savePath);
}

TEST_F(SaveMenuTest, SavedFileShowsOnTheNextVisit)
{
    TapKeys({SDLK_RIGHT, SDLK_z});
    const std::string path = SaveMenu_Run(0);
    ASSERT_EQ("qms/save/5.qmd", path);
    EXPECT_EQ(Empty("006"), slotCaptions[0]);
    EXPECT_TRUE(Save_IsFile(path.c_str())) << "the screen saved the game there";
    TapKeys({SDLK_RIGHT, SDLK_z});
    EXPECT_STREQ("qms/save/5.qmd", SaveMenu_Run(1));
    EXPECT_EQ(Saved("006"), slotCaptions[0]);
}

TEST_F(SaveMenuTest, RowsAreCentredWithTheCursorRowWhite)
{
    // select.bmp 200x20: boxes at x 60, y 60 + 24 i. A caption "【001】无数据" is
    // 13 + 36 + 13 + 39 = 101 wide: it starts at 60 + 49 = 109 and inks 110 to 209 (the last advance
    // holds one empty column).
    Harness_Capture(1);
    Harness_Capture(2);
    TapKeys({SDLK_DOWN, SDLK_z});
    EXPECT_STREQ("qms/save/1.qmd", SaveMenu_Run(0));
    const Uint32 green = Harness_Rgb(0, 64, 0);  // back_save.jpg
    const Uint32 grey = Harness_Rgb(128, 128, 128);
    SDL_Surface *first = Harness_Shot(1);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(green, Harness_Pixel(first, 0, 0));
    for (int i = 0; i < SAVE_ROWS; i++) {
        const int top = 60 + 24 * i;
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(grey, Harness_Pixel(first, 60, top));
        EXPECT_EQ(grey, Harness_Pixel(first, 259, top + 19));
        EXPECT_EQ(green, Harness_Pixel(first, 59, top));
        EXPECT_EQ(green, Harness_Pixel(first, 60, top + 20));
        EXPECT_EQ(grey, Harness_Pixel(first, 109, top + 4));
        EXPECT_EQ(i == 0 ? colWhite : colBlack, Harness_Pixel(first, 110, top + 4));
        EXPECT_EQ(i == 0 ? colWhite : colBlack, Harness_Pixel(first, 209, top + 15));
        EXPECT_EQ(grey, Harness_Pixel(first, 210, top + 4));
        EXPECT_EQ(grey, Harness_Pixel(first, 110, top + 16));
    }
    SDL_Surface *second = Harness_Shot(2);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(colBlack, Harness_Pixel(second, 110, 64));
    EXPECT_EQ(colWhite, Harness_Pixel(second, 110, 88));
}

TEST_F(SaveMenuTest, LoadModeShowsItsOwnBackground)
{
    Harness_Capture(1);
    TapKeys({SDLK_x});
    SaveMenu_Run(1);
    ASSERT_NE(nullptr, Harness_Shot(1));
    EXPECT_EQ(Harness_Rgb(0, 0, 64), Harness_Pixel(Harness_Shot(1), 0, 0));  // back_load.jpg
}

TEST_F(SaveMenuTest, MissingPicturesAreFatal)
{
    for (const char *name : {"qms/media/select.bmp", "qms/media/back_load.jpg"}) {
        SCOPED_TRACE(name);
        Harness_WriteDebugGame();
        remove(name);
        TapKeys({SDLK_x});
        EXPECT_THROW(SaveMenu_Run(1), FatalError);
        Sprite_Free(saveRowBox, 1);  // what the ended program would have left
        saveRowBox = nullptr;
    }
}

// Presence is a file that opens for reading, found without reading it: what is not a
// regular file, or a link to one, is an empty slot, and a FIFO never blocks the screen.
TEST_F(SaveMenuTest, OnlyRegularFilesAreSaves)
{
    WriteSave("qms/save/0.qmd");
    std::filesystem::create_directories("qms/save/1.qmd");
    ASSERT_EQ(0, mkfifo("qms/save/2.qmd", 0600));
    ASSERT_EQ(0, symlink("2.qmd", "qms/save/3.qmd"));  // a link to the FIFO
    ASSERT_EQ(0, symlink("0.qmd", "qms/save/4.qmd"));  // a link to a save
    savePage = 0;
    SaveMenu_Scan();
    const std::vector<int32_t> present = {1, 0, 0, 0, 1};
    for (int i = 0; i < SAVE_ROWS; i++) EXPECT_EQ(present[i], slotExists[i]) << "row " << i;
    // OK on the folder and the FIFOs is refused as on any empty slot.
    TapKeys({SDLK_s, SDLK_z, SDLK_s, SDLK_z, SDLK_s, SDLK_z, SDLK_x});
    EXPECT_STREQ("", SaveMenu_Run(1));
}

// A save the player may not read is no save: 无数据, and load mode does not take it. One
// the player made read-only is kept: saving there fails with the notice, and the screen
// stays for another slot.
TEST_F(SaveMenuTest, SlotsThePlayerMayNotReadOrWrite)
{
    WriteSave("qms/save/0.qmd");
    WriteSave("qms/save/1.qmd");
    ASSERT_EQ(0, chmod("qms/save/0.qmd", 0000));
    ASSERT_EQ(0, chmod("qms/save/1.qmd", 0444));
    const std::string kept = Harness_ReadFile("qms/save/1.qmd");
    WithoutFileOverride player;
    ASSERT_TRUE(player.Dropped());
    savePage = 0;
    SaveMenu_Scan();
    EXPECT_EQ(Empty("001"), slotCaptions[0]);
    EXPECT_EQ(Saved("002"), slotCaptions[1]);
    TapKeys({SDLK_z, SDLK_x});
    EXPECT_STREQ("", SaveMenu_Run(1)) << "OK on the unreadable slot does nothing";

    gameState.vars[2] = 9;
    const int base = Harness_Frames();
    Harness_Capture(base + 4);
    Harness_Tap(base + 1, SDLK_s);
    Harness_Tap(base + 3, SDLK_z);  // slot 1: the notice is the next frame, and waits
    Harness_Tap(base + 4, SDLK_z);  // closes it
    Harness_Tap(base + 6, SDLK_s);
    Harness_Tap(base + 8, SDLK_z);  // slot 2
    EXPECT_STREQ("qms/save/2.qmd", SaveMenu_Run(0));
    EXPECT_EQ(kept, Harness_ReadFile("qms/save/1.qmd"));
    ASSERT_NE(nullptr, Harness_Shot(base + 4));
    EXPECT_EQ(colWhite, Harness_Pixel(Harness_Shot(base + 4), 19, 88)) << "the notice's title";
}

// A refused load keeps the screen open and says why on the slot's row; the file stays
// as it was and the game in progress is not touched. Another slot still loads.
TEST_F(SaveMenuTest, RefusedLoadStaysWithTheReasonInTheCaption)
{
    gameState.scriptOffset = 1;  // inside the line: a save for another version of the script
    WriteSave("qms/save/0.qmd");
    gameState.scriptOffset = 0;
    Harness_WriteFile("qms/save/1.qmd", "short");
    gameState.vars[3] = 33;
    WriteSave("qms/save/2.qmd");
    gameState.vars[3] = 0;
    const std::string misfit = Harness_ReadFile("qms/save/0.qmd");

    Harness_Capture(3);
    TapKeys({SDLK_z, SDLK_s, SDLK_z, SDLK_s, SDLK_z});
    EXPECT_STREQ("qms/save/2.qmd", SaveMenu_Run(1));
    EXPECT_EQ(Misfit("001"), slotCaptions[0]);
    EXPECT_EQ(Damaged("002"), slotCaptions[1]);
    EXPECT_EQ(misfit, Harness_ReadFile("qms/save/0.qmd"));
    EXPECT_EQ("short", Harness_ReadFile("qms/save/1.qmd"));
    EXPECT_EQ(33, gameState.vars[3]) << "slot 2 loaded";
    ASSERT_NE(nullptr, Harness_Shot(3));
    // The refused caption is drawn (as the row under the cursor, white) from frame 3 on.
    EXPECT_EQ(colWhite, Harness_Pixel(Harness_Shot(3), 60 + (200 - Font_TextWidth(Misfit("001").c_str())) / 2 + 1, 64));
}

// A failed save shows the system's reason over the screen until a key, and the screen
// stays for another slot; the game is not ended.
TEST_F(SaveMenuTest, FailedSaveShowsItsReasonAndStays)
{
    std::filesystem::create_directories("qms/save/0.qmd");  // a folder in the way
    Harness_Capture(2);
    Harness_Tap(1, SDLK_z);  // slot 0: the notice is frame 2, and waits
    Harness_Tap(2, SDLK_z);  // closes it
    Harness_Tap(4, SDLK_s);
    Harness_Tap(6, SDLK_z);  // slot 1
    EXPECT_STREQ("qms/save/1.qmd", SaveMenu_Run(0));
    EXPECT_TRUE(Save_IsFile("qms/save/1.qmd"));
    EXPECT_TRUE(std::filesystem::is_directory("qms/save/0.qmd"));
    SDL_Surface *notice = Harness_Shot(2);
    ASSERT_NE(nullptr, notice);
    // "can not save to qms/save/0.qmd:Is a directory" in three lines under the title:
    // a white-framed black box of 2 * 6 + 16 * 4 = 76 pixels from y 82, text from x 18.
    EXPECT_EQ(colWhite, Harness_Pixel(notice, 12, 82));
    EXPECT_EQ(colWhite, Harness_Pixel(notice, 307, 157));
    EXPECT_EQ(colBlack, Harness_Pixel(notice, 13, 83));
    EXPECT_EQ(Harness_Rgb(0, 64, 0), Harness_Pixel(notice, 12, 81));  // back_save.jpg around it
    EXPECT_EQ(colWhite, Harness_Pixel(notice, 19, 88)) << "the title's first glyph";
    for (int line = 1; line <= 3; line++)
        EXPECT_EQ(colWhite, Harness_Pixel(notice, 19, 88 + 16 * line)) << "report line " << line;
    EXPECT_EQ(colBlack, Harness_Pixel(notice, 19, 88 + 16 * 4));
}

// A left click saves or loads at the slot whose row is under it, on the page shown; a
// click off every row, or on an empty slot in load mode, does nothing.
TEST_F(SaveMenuTest, ClickPicksTheSlotUnderIt)
{
    // Five 200x20 boxes 4 apart: x 60 to 259, y 60 + 24 i to 79 + 24 i.
    WriteSave("qms/save/6.qmd");
    const struct {
        const char *what;
        int mode;
        std::vector<int> keys;  // before the click
        int x, y;
        const char *path;       // "" for a click that does nothing, after which X cancels
    } cases[] = {
        {"row 3 in save mode", 0, {}, 100, 140, "qms/save/3.qmd"},
        {"the last row's bottom-right pixel", 0, {}, 259, 175, "qms/save/4.qmd"},
        {"row 0 of the second page", 0, {SDLK_RIGHT}, 60, 60, "qms/save/5.qmd"},
        {"an existing slot in load mode", 1, {SDLK_RIGHT}, 100, 90, "qms/save/6.qmd"},
        {"an empty slot in load mode", 1, {}, 100, 90, ""},
        {"the gap between two rows", 0, {}, 100, 81, ""},
        {"beside the rows", 0, {}, 300, 70, ""},
        {"fullscreen's border", 0, {}, -5, 70, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TapKeys(c.keys);
        const int at = Harness_Frames() + 1 + 2 * (int)c.keys.size();
        Harness_Click(at, SDL_BUTTON_LEFT, c.x, c.y);
        if (!c.path[0]) {
            Harness_Tap(at + 2, SDLK_x);
        }
        EXPECT_STREQ(c.path, SaveMenu_Run(c.mode));
    }
}

TEST_F(SaveMenuTest, RightClickLeavesAsCancelDoes)
{
    for (const int mode : {0, 1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        Harness_Click(Harness_Frames() + 1, SDL_BUTTON_RIGHT, 100, 70);
        EXPECT_STREQ("", SaveMenu_Run(mode));
    }
}
