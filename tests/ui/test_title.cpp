// The title screen: item placement and highlight, cursor wrap, the frames it shows.
#include <string>
#include <vector>

#include "engine/config.h"
#include "harness/harness.h"
#include "platform/input.h"
#include "platform/video.h"
#include "ui/title.h"

namespace {

class TitleTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Harness_WriteDebugGame();
    }
};

// The first poll comes after two frames (the entry draw and the first pass); then one
// key every other frame, so each press is seen by exactly one pass.
void TapKeys(const std::vector<int> &keys)
{
    const int base = Harness_Frames() + 2;
    for (size_t i = 0; i < keys.size(); i++) {
        Harness_Tap(base + 2 * (int)i, keys[i]);
    }
}

}  // namespace

TEST_F(TitleTest, CursorWrapsAndOkReturnsTheItem)
{
    const struct {
        int initial;
        std::vector<int> keys;  // ended by BTN_OK
        int result;
    } cases[] = {
        {0, {}, 0},
        {1, {}, 1},  // returns 1 on BTN_OK alone
        {2, {}, 2},
        {0, {SDLK_UP}, 2},
        {2, {SDLK_DOWN}, 0},
        {0, {SDLK_DOWN, SDLK_DOWN}, 2},
        {1, {SDLK_w, SDLK_w}, 2},
        {0, {SDLK_x, SDLK_MINUS, SDLK_DOWN}, 1},  // no cancel on this screen
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.initial) + " with " + std::to_string(c.keys.size()) + " keys");
        const int start = Harness_Frames();
        std::vector<int> keys = c.keys;
        keys.push_back(SDLK_z);
        TapKeys(keys);
        EXPECT_EQ(c.result, Title_Run(c.initial));
        EXPECT_EQ(c.result, titleCursor);
        EXPECT_EQ(nullptr, titleBackground);
        // The entry frame, then one per pass: OK alone is seen after two frames.
        EXPECT_EQ(2 * (int)keys.size(), Harness_Frames() - start);
    }
}

TEST_F(TitleTest, HeldButtonMovesOnce)
{
    Harness_Key(2, SDLK_DOWN, true);
    Harness_Tap(5, SDLK_z);
    EXPECT_EQ(1, Title_Run(0));
}

TEST_F(TitleTest, ItemsStandOnTheirSlantedColumn)
{
    // (225,136), (230,150), (235,164); each item is four two-byte characters, inked from
    // one column right of its x for 4 x 13 - 1 = 51 columns, 12 rows.
    Harness_Capture(1);
    Harness_Capture(2);
    Harness_Capture(4);
    TapKeys({SDLK_UP, SDLK_z});
    EXPECT_EQ(0, Title_Run(1));
    const Uint32 red = Harness_Rgb(64, 0, 0);  // title.jpg
    const int xs[TITLE_ITEMS] = {225, 230, 235};
    const int ys[TITLE_ITEMS] = {136, 150, 164};
    const struct {
        int frame;
        int lit;
    } frames[] = {{1, 1}, {2, 1}, {4, 0}};
    for (const auto &f : frames) {
        SDL_Surface *shot = Harness_Shot(f.frame);
        ASSERT_NE(nullptr, shot) << "frame " << f.frame;
        EXPECT_EQ(red, Harness_Pixel(shot, 0, 0));
        for (int i = 0; i < TITLE_ITEMS; i++) {
            SCOPED_TRACE("frame " + std::to_string(f.frame) + " item " + std::to_string(i));
            const Uint32 ink = i == f.lit ? colWhite : colBlack;
            EXPECT_EQ(red, Harness_Pixel(shot, xs[i], ys[i]));
            EXPECT_EQ(ink, Harness_Pixel(shot, xs[i] + 1, ys[i]));
            EXPECT_EQ(ink, Harness_Pixel(shot, xs[i] + 51, ys[i] + 11));
            EXPECT_EQ(red, Harness_Pixel(shot, xs[i] + 13, ys[i]));  // the gap after a glyph
            EXPECT_EQ(red, Harness_Pixel(shot, xs[i] + 52, ys[i]));
            EXPECT_EQ(red, Harness_Pixel(shot, xs[i] + 1, ys[i] - 1));
        }
    }
}

TEST_F(TitleTest, PlacementFollowsTheSettings)
{
    ttx = 10;
    tty = 20;
    ttw = 0;
    tth = 30;
    Harness_Capture(1);
    TapKeys({});
    Harness_Tap(2, SDLK_z);
    Title_Run(0);
    SDL_Surface *shot = Harness_Shot(1);
    ASSERT_NE(nullptr, shot);
    EXPECT_EQ(colWhite, Harness_Pixel(shot, 11, 20));
    EXPECT_EQ(colBlack, Harness_Pixel(shot, 11, 50));
    EXPECT_EQ(colBlack, Harness_Pixel(shot, 11, 80));
}

TEST_F(TitleTest, ItemTextsAreGb2312)
{
    EXPECT_STREQ("\xbf\xaa\xca\xbc\xd3\xce\xcf\xb7", titleTexts[0]);  // 开始游戏
    EXPECT_STREQ("\xb6\xc1\xc8\xa1\xb4\xe6\xb5\xb5", titleTexts[1]);  // 读取存档
    EXPECT_STREQ("\xcd\xcb\xb3\xf6\xd3\xce\xcf\xb7", titleTexts[2]);  // 退出游戏
}

TEST_F(TitleTest, MissingPictureIsFatal)
{
    remove("qms/media/title.jpg");
    EXPECT_THROW(Title_Run(0), FatalError);
}

// A left click chooses the item whose text is under it; a click off every item, or the
// right button, does nothing, and a key's OK afterwards takes the cursor's item.
TEST_F(TitleTest, ClickChoosesTheItemUnderIt)
{
    // Items at (225,136), (230,150), (235,164), each 52 x 12 (four characters of 13).
    const struct {
        const char *what;
        std::vector<std::vector<int>> clicks;  // {button, x, y}; then Z
        int result;
    } cases[] = {
        {"the first item's top-left pixel", {{SDL_BUTTON_LEFT, 225, 136}}, 0},
        {"the second item's bottom-right pixel", {{SDL_BUTTON_LEFT, 281, 161}}, 1},
        {"the third item", {{SDL_BUTTON_LEFT, 260, 170}}, 2},
        {"right of the first item", {{SDL_BUTTON_LEFT, 277, 140}}, 1},
        {"between two items", {{SDL_BUTTON_LEFT, 240, 148}}, 1},
        {"fullscreen's border", {{SDL_BUTTON_LEFT, -53, 140}}, 1},
        {"the right button on an item", {{SDL_BUTTON_RIGHT, 226, 137}}, 1},
        {"a miss, then a hit", {{SDL_BUTTON_LEFT, 0, 0}, {SDL_BUTTON_LEFT, 226, 137}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int base = Harness_Frames() + 2;
        int at = base;
        for (const auto &k : c.clicks) {
            Harness_Click(at, k[0], k[1], k[2]);
            at += 2;
        }
        const std::vector<int> &last = c.clicks.back();
        if (last[0] != SDL_BUTTON_LEFT || Title_RowAt(last[1], last[2]) < 0) {
            Harness_Tap(at, SDLK_z);  // a missed click leaves the screen to the key
        }
        EXPECT_EQ(c.result, Title_Run(1));
        Input_Take(BTN_MENU);
    }
}

TEST_F(TitleTest, RowAtFollowsTheSettings)
{
    ttx = 10;
    tty = 20;
    ttw = 0;
    tth = 100;
    EXPECT_EQ(0, Title_RowAt(10, 20));
    EXPECT_EQ(1, Title_RowAt(61, 131));
    EXPECT_EQ(-1, Title_RowAt(62, 131));
    EXPECT_EQ(2, Title_RowAt(10, 220));
    tth = INT32_MAX;  // the later items beyond the int range: never hit
    EXPECT_EQ(0, Title_RowAt(10, 20));
    EXPECT_EQ(-1, Title_RowAt(10, 131));
}
