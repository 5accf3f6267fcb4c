// The choice menu: cursor wrap, cancel rules, the emptied list, placement and backdrop.
#include <string>
#include <vector>

#include "harness/harness.h"
#include "platform/input.h"
#include "platform/sys.h"
#include "platform/video.h"
#include "save/save.h"
#include "script/script.h"
#include "ui/choice.h"

namespace {

class ChoiceTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Harness_WriteDebugGame();
        Harness_WriteBmp("qms/media/bg.bmp", 320, 240, 0, 0, 255);
        SetBackground("bg.bmp");
    }
    static void SetBackground(const char *name)
    {
        Str_Copy(gameState.bgName, sizeof gameState.bgName, name, "bgName");
    }
    static void Fill(const std::vector<const char *> &texts)
    {
        gameState.choiceCount = (int32_t)texts.size();
        for (size_t i = 0; i < texts.size(); i++) {
            gameState.choiceSlots[i] = Str_Dup(texts[i]);
        }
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

void ExpectPixel(SDL_Surface *shot, int x, int y, Uint32 want, const char *what)
{
    ASSERT_NE(nullptr, shot);
    EXPECT_EQ(want, Harness_Pixel(shot, x, y)) << what << " at (" << x << "," << y << ")";
}

}  // namespace

TEST_F(ChoiceTest, CursorWrapsAndThePickGoesToVarZero)
{
    const struct {
        int count;
        int cancellable;
        std::vector<int> keys;  // the last one ends the menu
        int picked;
    } cases[] = {
        {1, 0, {SDLK_UP, SDLK_z}, 0},
        {1, 0, {SDLK_DOWN, SDLK_z}, 0},
        {3, 0, {SDLK_UP, SDLK_z}, 2},
        {3, 0, {SDLK_DOWN, SDLK_DOWN, SDLK_z}, 2},
        {3, 0, {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_z}, 0},
        {3, 0, {SDLK_z}, 0},
        {3, 1, {SDLK_DOWN, SDLK_x}, -1},
        {4, 1, {SDLK_UP, SDLK_UP, SDLK_PLUS}, 2},
        {0, 0, {SDLK_z}, 0},
        {0, 0, {SDLK_UP, SDLK_z}, -1},  // the cursor stands at count - 1
        {0, 0, {SDLK_UP, SDLK_DOWN, SDLK_z}, 0},
        {20, 0, {SDLK_UP, SDLK_z}, 19},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + ", " + std::to_string(c.keys.size()) +
                     " keys, expected " + std::to_string(c.picked));
        Fill(std::vector<const char *>(c.count, "A"));
        gameState.vars[0] = 99;
        const int start = Harness_Frames();
        TapKeys(c.keys);
        Choice_Run(c.cancellable);
        EXPECT_EQ(c.picked, gameState.vars[0]);
        EXPECT_EQ(c.picked, choiceCursor);
        EXPECT_EQ(0, gameState.choiceCount);
        EXPECT_EQ((int)c.keys.size() * 2 - 1, Harness_Frames() - start) << "one frame per pass";
        EXPECT_EQ(nullptr, choiceRowBox);
        EXPECT_EQ(nullptr, choiceBackdrop);
    }
}

TEST_F(ChoiceTest, CancelIsLeftAloneUnlessCancellable)
{
    for (const int cancellable : {0, 1}) {
        SCOPED_TRACE("cancellable " + std::to_string(cancellable));
        Fill({"A", "B"});
        const int start = Harness_Frames();
        Harness_Key(start + 1, SDLK_x, true);  // held down, never released
        Harness_Tap(start + 3, SDLK_z);
        Choice_Run(cancellable);
        EXPECT_EQ(cancellable ? -1 : 0, gameState.vars[0]);
        EXPECT_EQ(cancellable ? 1 : 3, Harness_Frames() - start);
        EXPECT_EQ(cancellable ? 0 : 1, Input_Held(BTN_CANCEL)) << "BTN_CANCEL consumed only when tested";
        Harness_Key(Harness_Frames(), SDLK_x, false);
        Input_Poll();
    }
}

TEST_F(ChoiceTest, OkEndsThePassAndPressesAreTakenOnce)
{
    Fill({"A", "B", "C"});
    // DOWN held from frame 1 moves the cursor once; OK and UP down together at frame 3:
    // OK is tested first and UP is left pending.
    Harness_Key(1, SDLK_s, true);
    Harness_Key(3, SDLK_w, true);
    Harness_Key(3, SDLK_z, true);
    Choice_Run(0);
    EXPECT_EQ(1, gameState.vars[0]);
    EXPECT_EQ(3, Harness_Frames());
    EXPECT_EQ(1, Input_Held(BTN_UP));
}

TEST_F(ChoiceTest, RowsAreCentredAndTheCursorRowIsWhite)
{
    // 200x20 row box, three rows: x 60, y 84, 108, 132; texts of width 24 start at
    // 60 + 88 = 148, their ink one column right, 4 pixels below the box top.
    Fill({"AB", "CD", "EF"});
    Harness_Capture(1);
    Harness_Capture(2);
    Harness_Tap(1, SDLK_DOWN);
    Harness_Tap(2, SDLK_z);
    Choice_Run(0);
    EXPECT_EQ(1, gameState.vars[0]);

    const Uint32 blue = Harness_Rgb(0, 0, 255);
    const Uint32 grey = Harness_Rgb(128, 128, 128);
    SDL_Surface *first = Harness_Shot(1);
    ExpectPixel(first, 0, 0, blue, "backdrop");
    ExpectPixel(first, 319, 239, blue, "backdrop");
    for (const int top : {84, 108, 132}) {
        ExpectPixel(first, 60, top, grey, "box top left");
        ExpectPixel(first, 259, top + 19, grey, "box bottom right");
        ExpectPixel(first, 59, top, blue, "left of the box");
        ExpectPixel(first, 260, top, blue, "right of the box");
        ExpectPixel(first, 60, top - 1, blue, "above the box");
        ExpectPixel(first, 60, top + 20, blue, "below the box");
        ExpectPixel(first, 148, top + 4, grey, "column x of the text");
        ExpectPixel(first, 149, top + 3, grey, "above the text");
        ExpectPixel(first, 173, top + 4, grey, "right of the text");
        ExpectPixel(first, 149, top + 16, grey, "below the text");
        ExpectPixel(first, 172, top + 15, top == 84 ? colWhite : colBlack, "text bottom right");
        ExpectPixel(first, 149, top + 4, top == 84 ? colWhite : colBlack, "text top left");
    }
    SDL_Surface *second = Harness_Shot(2);
    ExpectPixel(second, 149, 88, colBlack, "row 0 after DOWN");
    ExpectPixel(second, 149, 112, colWhite, "row 1 after DOWN");
    ExpectPixel(second, 149, 136, colBlack, "row 2 after DOWN");
}

TEST_F(ChoiceTest, TextIsCentredByItsWidth)
{
    // 中A is 25 wide: (200 - 25) / 2 = 87, so the text starts at 147 and inks 148-172.
    Fill({"\xd6\xd0" "A"});  // 中A
    Harness_Capture(1);
    Harness_Tap(1, SDLK_z);
    Choice_Run(0);
    const Uint32 grey = Harness_Rgb(128, 128, 128);
    ExpectPixel(Harness_Shot(1), 147, 112, grey, "column x of the text");
    ExpectPixel(Harness_Shot(1), 148, 112, colWhite, "first ink");
    ExpectPixel(Harness_Shot(1), 159, 112, colWhite, "end of the first glyph");
    ExpectPixel(Harness_Shot(1), 160, 112, grey, "gap after the two-byte character");
    ExpectPixel(Harness_Shot(1), 161, 112, colWhite, "second glyph");
    ExpectPixel(Harness_Shot(1), 173, 112, grey, "after the text");
}

TEST_F(ChoiceTest, NoBackgroundGivesABlackBackdrop)
{
    SetBackground("");
    Fill({"A"});
    Harness_Capture(1);
    Harness_Tap(1, SDLK_z);
    Choice_Run(0);
    EXPECT_EQ(0, gameState.vars[0]);
    ExpectPixel(Harness_Shot(1), 0, 0, colBlack, "backdrop");
    ExpectPixel(Harness_Shot(1), 60, 108, Harness_Rgb(128, 128, 128), "the single row box");
}

TEST_F(ChoiceTest, MissingBackgroundIsFatal)
{
    SetBackground("gone.bmp");
    Fill({"A"});
    Harness_Tap(1, SDLK_z);
    EXPECT_THROW(Choice_Run(0), FatalError);
    Sprite_Free(choiceRowBox, 1);  // what the ended program would have left
    choiceRowBox = nullptr;
}

// A left click chooses the row whose box is under it; a click off every row, in the gap
// between two, or with the right button does nothing, and a key's OK then takes the
// cursor's row. The system menu is this menu too.
TEST_F(ChoiceTest, ClickChoosesTheRowUnderIt)
{
    // Three 200x20 boxes 4 apart: x 60 to 259, y 84 to 103, 108 to 127, 132 to 151.
    const struct {
        const char *what;
        int button, x, y;
        int picked;  // the row under a hit; else the cursor's row, 1, by the key after it
    } cases[] = {
        {"the first box's top-left pixel", SDL_BUTTON_LEFT, 60, 84, 0},
        {"the last box's bottom-right pixel", SDL_BUTTON_LEFT, 259, 151, 2},
        {"left of the boxes", SDL_BUTTON_LEFT, 59, 90, -1},
        {"right of the boxes", SDL_BUTTON_LEFT, 260, 90, -1},
        {"above the first", SDL_BUTTON_LEFT, 100, 83, -1},
        {"in the gap", SDL_BUTTON_LEFT, 100, 105, -1},
        {"below the last", SDL_BUTTON_LEFT, 100, 152, -1},
        {"fullscreen's border", SDL_BUTTON_LEFT, 100, -20, -1},
        {"the right button", SDL_BUTTON_RIGHT, 100, 86, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fill({"A", "B", "C"});
        const int base = Harness_Frames();
        Harness_Tap(base + 1, SDLK_DOWN);
        Harness_Click(base + 3, c.button, c.x, c.y);
        const bool hit = c.picked >= 0;
        if (!hit) {
            Harness_Tap(base + 5, SDLK_z);  // the click chose nothing: the key's OK ends the menu
        }
        Choice_Run(0);
        EXPECT_EQ(hit ? c.picked : 1, gameState.vars[0]);
        EXPECT_EQ(hit ? 3 : 5, Harness_Frames() - base) << "the pass that took the last press ended it";
        Input_Take(BTN_MENU);
    }
}

// The right button leaves a menu that can be left, as cancel does (the system menu it
// opened closes on it); the menu keys E and / never do.
TEST_F(ChoiceTest, RightClickLeavesOnlyAMenuThatCanBeLeft)
{
    const struct {
        const char *what;
        int cancellable;
        int key;  // 0: the right button
        int picked;
    } cases[] = {
        {"right button, cancellable", 1, 0, -1},
        {"right button, not cancellable", 0, 0, 0},
        {"E, cancellable", 1, SDLK_e, 0},
        {"/, cancellable", 1, SDLK_SLASH, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fill({"A", "B"});
        const int base = Harness_Frames();
        if (c.key) {
            Harness_Tap(base + 1, c.key);
        } else {
            Harness_Click(base + 1, SDL_BUTTON_RIGHT, 100, 100);
        }
        if (c.picked >= 0) {
            Harness_Tap(base + 3, SDLK_z);
        }
        Choice_Run(c.cancellable);
        EXPECT_EQ(c.picked, gameState.vars[0]);
        Input_Take(BTN_MENU);
    }
}
