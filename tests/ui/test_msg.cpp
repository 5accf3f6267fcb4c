// Dialogue window: text layout, the reveal, the wait with its escape screen and hide,
// and every branch of the system menu. Pixel checks rely on the synthetic font, whose
// every glyph is a solid 12x12 block drawn one column right of its x.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/config.h"
#include "gfx/font.h"
#include "harness/harness.h"
#include "platform/input.h"
#include "platform/video.h"
#include "res/res.h"
#include "save/save.h"
#include "script/script.h"
#include "script/stage.h"
#include "ui/msg.h"

namespace {

// Two-byte characters; the synthetic font draws each as the same block.
#define CH1 "\xb0\xa1" /* 啊 */
#define CH2 "\xb0\xa2" /* 阿 */
#define CH3 "\xb0\xa3" /* 埃 */

const char *const kThree = CH1 CH2 CH3;
const char *const kOne = CH1;
// A one-character line: two reveal frames and the full frame, so the wait starts after flip 3.
constexpr int kOneWaitFrame = 3;

// Where the wait tests put the text: inside the 300x60 window at (10, 180).
constexpr int kTextX = 16;
constexpr int kTextY = 186;

// Number of pixels of the block a glyph at (x, y) covers that are not `pixel`.
int BlockMisses(SDL_Surface *s, int x, int y, Uint32 pixel) {
    int misses = 0;
    for (int row = y; row < y + GLYPH_SIZE; row++)
        for (int col = x + 1; col <= x + GLYPH_SIZE; col++)
            if (col >= 0 && col < SCREEN_W && row >= 0 && row < SCREEN_H &&
                Harness_Pixel(s, col, row) != pixel)
                misses++;
    return misses;
}

// The first `shown` of `total` characters of the wait tests' line are drawn in white;
// the places of the others show the message window.
void ExpectRevealed(SDL_Surface *shot, int shown, int total) {
    ASSERT_NE(shot, nullptr);
    for (int i = 0; i < total; i++) {
        const int x = kTextX + 14 * i;
        if (i < shown)
            EXPECT_EQ(BlockMisses(shot, x, kTextY, colWhite), 0) << "character " << i << " drawn";
        else
            EXPECT_EQ(BlockMisses(shot, x, kTextY, Harness_Rgb(0, 0, 128)), 0)
                << "character " << i << " not drawn yet";
    }
}

// Every pixel of the shot is the escape picture (a plain 32,32,32 fill).
int EscapeMisses(SDL_Surface *shot) {
    int misses = 0;
    const Uint32 cover = Harness_Rgb(32, 32, 32);
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++)
            if (Harness_Pixel(shot, x, y) != cover) misses++;
    return misses;
}

class MsgTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Harness_WriteDebugGame();
        Harness_WriteFile("qms/media/main.qms", "n Bob " CH1 CH2 " " CH3 " !");
        Harness_WriteBmp("qms/media/bg.bmp", 320, 240, 80, 0, 0);
        Harness_WriteBmp("qms/media/a.bmp", 40, 100, 0, 80, 0);
        Harness_WriteBmp("qms/media/b.bmp", 40, 100, 0, 80, 80);
        Save_NewGame();
        textX = kTextX;
        textY = kTextY;
        lineMax = 20;
        nameX = 8;
        msgText = nullptr;
        msgHidden = 0;
        leaveToTitle = 0;
        Stage_Restore();
        nameOffsetY = (nameBox->surface->h - GLYPH_SIZE) / 2;
    }
    void TearDown() override {
        msgText = nullptr;
        EngineTest::TearDown();
    }
    void Say(const char *text) {
        msgText = text;
        Msg_Wait();
    }
};

// --- Layout ---------------------------------------------------------------------

struct Glyph {
    int x, y;
    TextColour rgb;
};

struct LayoutCase {
    const char *what;
    std::string text;  // may hold bytes after its terminator, which must never be read
    int lineMax;
    std::vector<Glyph> glyphs;
};

constexpr TextColour W{255, 255, 255};
constexpr TextColour G{128, 255, 128};  // "\c3"
constexpr TextColour R{255, 128, 128};  // "\c2"
constexpr TextColour K{0, 0, 0};        // "\c8"
constexpr TextColour kGround{90, 90, 90};  // filled behind the text so black ink shows

// Lines start at (10, 10) in these cases.
const LayoutCase kLayoutCases[] = {
    {"plain line, 14-pixel advance", CH1 CH2 CH3, 20, {{10, 10, W}, {24, 10, W}, {38, 10, W}}},
    {"wrap after lineMax characters", CH1 CH1 CH1 CH1, 3,
     {{10, 10, W}, {24, 10, W}, {38, 10, W}, {10, 24, W}}},
    {"\\n right after a wrap leaves an empty line", CH1 CH1 CH1 "\\n" CH1, 3,
     {{10, 10, W}, {24, 10, W}, {38, 10, W}, {10, 38, W}}},
    {"\\n starts a new line", CH1 "\\n" CH1 CH1, 20, {{10, 10, W}, {10, 24, W}, {24, 24, W}}},
    {"lineMax 0: every step ends with a line change", CH1 "a" CH1 "\\n" CH1, 0,
     {{10, 10, W}, {10, 38, W}, {10, 80, W}}},
    {"lineMax below 0 behaves as 0", CH1 CH1, -1, {{10, 10, W}, {10, 24, W}}},
    {"escapes and single bytes do not count toward lineMax", CH1 "\\c3ab" CH1 CH1, 2,
     {{10, 10, W}, {24, 10, G}, {10, 24, G}}},
    {"\\c3 makes the rest light green, across \\n", CH1 "\\c3" CH1 "\\n" CH1, 20,
     {{10, 10, W}, {24, 10, G}, {10, 24, G}}},
    {"\\c8 is black", "\\c8" CH1, 20, {{10, 10, K}}},
    {"\\c9 changes nothing and its digit is not drawn", "\\c3" CH1 "\\c9" CH1, 20,
     {{10, 10, G}, {24, 10, G}}},
    {"\\c before a letter changes nothing", "\\c2" CH1 "\\cx" CH1, 20, {{10, 10, R}, {24, 10, R}}},
    {"\\c before a two-byte character draws it", "\\c" CH1 CH1, 20, {{10, 10, W}, {24, 10, W}}},
    {"backslash before another byte is dropped, the byte skipped", "\\q" CH1 "\\3" CH1, 20,
     {{10, 10, W}, {24, 10, W}}},
    {"backslash before a two-byte character", "\\" CH1, 20, {{10, 10, W}}},
    {"a second backslash starts the escape", CH1 "\\\\n" CH1, 20, {{10, 10, W}, {10, 24, W}}},
    {"single bytes are skipped", "ab" CH1 "cd" CH1 "e", 20, {{10, 10, W}, {24, 10, W}}},
    {"escapes at the very end", std::string(CH1 "\\c\0" CH1, 7), 20, {{10, 10, W}}},
    {"lone lead byte before the terminator is not drawn",
     std::string(CH1 "\xb0\0" CH1 CH1, 8), 20, {{10, 10, W}}},
    {"lone lead byte alone", std::string("\xb0\0" CH1, 4), 20, {}},
    {"the nine colours",
     "\\c0" CH1 "\\c1" CH1 "\\c2" CH1 "\\c3" CH1 "\\c4" CH1 "\\c5" CH1 "\\c6" CH1 "\\c7" CH1
     "\\c8" CH1,
     20,
     {{10, 10, {255, 255, 255}}, {24, 10, {128, 128, 255}}, {38, 10, {255, 128, 128}},
      {52, 10, {128, 255, 128}}, {66, 10, {128, 255, 255}}, {80, 10, {255, 128, 255}},
      {94, 10, {255, 255, 128}}, {108, 10, {192, 192, 192}}, {122, 10, {0, 0, 0}}}},
};

TEST_F(MsgTest, LayoutTable) {
    textX = 10;
    textY = 10;
    SDL_Surface *expected = SDL_ConvertSurface(screen, screen->format, SDL_SWSURFACE);
    ASSERT_NE(expected, nullptr);
    for (const LayoutCase &c : kLayoutCases) {
        SCOPED_TRACE(c.what);
        lineMax = c.lineMax;
        // Exactly the case's bytes plus one terminator, so nothing else lies behind it.
        std::vector<char> bytes(c.text.begin(), c.text.end());
        bytes.push_back('\0');
        msgText = bytes.data();
        SDL_FillRect(screen, nullptr, Harness_Rgb(kGround.r, kGround.g, kGround.b));
        Msg_DrawText();

        SDL_FillRect(expected, nullptr, Harness_Rgb(kGround.r, kGround.g, kGround.b));
        for (const Glyph &g : c.glyphs) {
            SDL_Rect block{(Sint16)(g.x + 1), (Sint16)g.y, GLYPH_SIZE, GLYPH_SIZE};
            SDL_FillRect(expected, &block, Harness_Rgb(g.rgb.r, g.rgb.g, g.rgb.b));
        }
        int misses = 0;
        std::string first;
        for (int y = 0; y < SCREEN_H; y++)
            for (int x = 0; x < SCREEN_W; x++)
                if (Harness_Pixel(screen, x, y) != Harness_Pixel(expected, x, y) && misses++ == 0)
                    first = "first at (" + std::to_string(x) + ", " + std::to_string(y) +
                            "): expected " + std::to_string(Harness_Pixel(expected, x, y)) +
                            ", drawn " + std::to_string(Harness_Pixel(screen, x, y));
        EXPECT_EQ(misses, 0) << first;
    }
    msgText = nullptr;
    SDL_FreeSurface(expected);
}

TEST_F(MsgTest, LayoutDrawsTheCellOfEachPair) {
    // Cell (B0, A2) becomes a single dot in its top-left corner.
    unsigned char dot[GLYPH_BYTES] = {0x80};
    Harness_WriteFontCell(FONT_PATH, 0xB0, 0xA2, dot);
    Font_Close();
    Font_Open();
    textX = 10;
    textY = 10;
    msgText = CH1 CH2;
    Video_Clear();
    Msg_DrawText();
    EXPECT_EQ(BlockMisses(screen, 10, 10, colWhite), 0) << "solid cell B0A1";
    EXPECT_EQ(Harness_Pixel(screen, 25, 10), colWhite) << "the dot of cell B0A2";
    EXPECT_EQ(BlockMisses(screen, 24, 10, colBlack), 1) << "only the dot of cell B0A2";
}

TEST_F(MsgTest, EveryCallStartsWhite) {
    msgText = "\\c3" CH1;
    Msg_DrawText();
    EXPECT_EQ(BlockMisses(screen, kTextX, kTextY, Harness_Rgb(128, 255, 128)), 0);
    msgText = CH1;
    Msg_DrawText();
    EXPECT_EQ(BlockMisses(screen, kTextX, kTextY, colWhite), 0) << "the next line begins white";
}

// --- Scene redraw ---------------------------------------------------------------

TEST_F(MsgTest, RedrawPaintsSceneInOrder) {
    Stage_SetBackground("bg.bmp", 1);
    Stage_SetSlot(0, "a.bmp", 1);  // x 0..39, y 140..239
    Stage_SetSlot(1, "b.bmp", 1);
    Stage_SetX(1, 20, 1);  // x 20..59
    strcpy(gameState.speakerName, CH1);
    nameShown = 1;
    nameOffsetX = (60 - 13) / 2;  // name box at (8, 160), 60x20: the name at (31, 164)
    textX = 100;
    textY = 200;
    msgText = CH1 "\\n\\c3" CH1;  // second character at (100, 214), green
    Harness_Capture(1);
    Harness_Capture(2);
    Msg_Redraw();
    msgHidden = 1;
    Msg_Redraw();
    msgHidden = 0;
    msgText = nullptr;

    SDL_Surface *shown = Harness_Shot(1);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Harness_Pixel(shown, 200, 20), Harness_Rgb(80, 0, 0)) << "background";
    EXPECT_EQ(Harness_Pixel(shown, 10, 150), Harness_Rgb(0, 80, 0)) << "slot 0";
    EXPECT_EQ(Harness_Pixel(shown, 30, 150), Harness_Rgb(0, 80, 80)) << "slot 1 over slot 0";
    EXPECT_EQ(Harness_Pixel(shown, 15, 230), Harness_Rgb(0, 0, 128)) << "window over the slots";
    EXPECT_EQ(BlockMisses(shown, 100, 200, colWhite), 0) << "text";
    EXPECT_EQ(BlockMisses(shown, 100, 214, Harness_Rgb(128, 255, 128)), 0) << "coloured text";
    EXPECT_EQ(Harness_Pixel(shown, 10, 162), Harness_Rgb(0, 128, 0)) << "name box over the slot";
    EXPECT_EQ(BlockMisses(shown, 31, 164, colWhite), 0) << "speaker name";

    SDL_Surface *hidden = Harness_Shot(2);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(Harness_Pixel(hidden, 10, 150), Harness_Rgb(0, 80, 0)) << "slot 0";
    EXPECT_EQ(Harness_Pixel(hidden, 15, 230), Harness_Rgb(0, 80, 0)) << "no window";
    EXPECT_EQ(Harness_Pixel(hidden, 105, 205), Harness_Rgb(80, 0, 0)) << "no text";
    EXPECT_EQ(BlockMisses(hidden, 31, 164, Harness_Rgb(0, 80, 80)), 0) << "no name box or name";
}

// --- Reveal ---------------------------------------------------------------------

TEST_F(MsgTest, RevealShowsOneMoreCharacterPerFrame) {
    for (int f = 1; f <= 5; f++) Harness_Capture(f);
    Harness_Tap(5, SDLK_z);
    Say(kThree);
    EXPECT_EQ(Harness_Frames(), 5) << "4 reveal frames and 1 full frame";
    for (int f = 1; f <= 4; f++) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ExpectRevealed(Harness_Shot(f), f - 1, 3);
    }
    ExpectRevealed(Harness_Shot(5), 3, 3);
    EXPECT_EQ(revealing, 0);
    EXPECT_EQ(revealPos, nullptr);
}

struct RevealCase {
    const char *what;
    std::string text;
    int revealFrames;
};

TEST_F(MsgTest, RevealFrameCounts) {
    const RevealCase cases[] = {
        {"three characters", kThree, 4},
        {"escapes take no frame", "\\c3" CH1 "\\n" CH2, 3},
        {"single bytes take no frame", "ab" CH1 "c", 2},
        {"empty line", "", 1},
        {"lone lead byte ends the reveal", std::string(CH1 "\xb0\0" CH1 CH1, 8), 2},
        {"trailing backslash", CH1 "\\", 2},
    };
    for (const RevealCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> bytes(c.text.begin(), c.text.end());
        bytes.push_back('\0');
        const int base = Harness_Frames();
        Harness_Tap(base + c.revealFrames + 1, SDLK_z);
        EXPECT_NO_THROW(Say(bytes.data()));
        EXPECT_EQ(Harness_Frames() - base, c.revealFrames + 1);
    }
}

TEST_F(MsgTest, OkDuringRevealShowsAllAndNeedsSecondOk) {
    Harness_Capture(2);
    Harness_Tap(1, SDLK_z);
    EXPECT_THROW(Say(kThree), HarnessStuck) << "one press only ends the reveal";
    EXPECT_EQ(Harness_Frames(), 2);
    ExpectRevealed(Harness_Shot(2), 3, 3);

    const int base = Harness_Frames();
    Harness_Tap(base + 1, SDLK_z);
    Harness_Tap(base + 2, SDLK_z);
    Say(kThree);
    EXPECT_EQ(Harness_Frames() - base, 2);
}

TEST_F(MsgTest, HeldCancelSkipsAtTwoFramesPerLine) {
    for (int f = 1; f <= 4; f++) Harness_Capture(f);
    Harness_Key(0, SDLK_x, true);
    Say(kThree);
    EXPECT_EQ(Harness_Frames(), 2);
    Say(kThree);
    EXPECT_EQ(Harness_Frames(), 4);
    ExpectRevealed(Harness_Shot(1), 0, 3);
    ExpectRevealed(Harness_Shot(2), 3, 3);
    ExpectRevealed(Harness_Shot(3), 0, 3);
    ExpectRevealed(Harness_Shot(4), 3, 3);
    EXPECT_EQ(buttonState[BTN_CANCEL], 1) << "held, never taken";
}

TEST_F(MsgTest, EscapeHeldDuringRevealOpensEscapeScreenInFirstPass) {
    Harness_Capture(2);
    Harness_Capture(3);
    Harness_Capture(4);
    Harness_Key(1, SDLK_TAB, true);
    Harness_Key(3, SDLK_TAB, false);
    Harness_Tap(3, SDLK_z);  // leaves the escape screen
    Harness_Tap(4, SDLK_z);  // goes on to the next line
    Say(kThree);
    EXPECT_EQ(Harness_Frames(), 4);
    ExpectRevealed(Harness_Shot(2), 3, 3);
    EXPECT_EQ(EscapeMisses(Harness_Shot(3)), 0) << "escape picture right after the full frame";
    ExpectRevealed(Harness_Shot(4), 3, 3);
}

// Escape is a level: let go before the wait's first poll, it opens nothing.
TEST_F(MsgTest, EscapeReleasedBeforeTheWaitOpensNoEscapeScreen) {
    Harness_Capture(3);
    Harness_Key(1, SDLK_TAB, true);   // cuts the reveal short
    Harness_Key(2, SDLK_TAB, false);  // up again before the wait polls
    Harness_Tap(2, SDLK_z);
    Say(kThree);
    EXPECT_EQ(Harness_Frames(), 2) << "reveal frame, full frame, and no escape picture";
    EXPECT_EQ(Harness_Shot(3), nullptr);
}

// --- Escape screen --------------------------------------------------------------

TEST_F(MsgTest, EscapeScreenLeftByOkCancelOrEscape) {
    const int keys[] = {SDLK_z, SDLK_x, SDLK_TAB, SDLK_BACKSPACE};
    for (int key : keys) {
        SCOPED_TRACE("leaving key " + std::to_string(key));
        const int base = Harness_Frames();
        Harness_Capture(base + 4);
        Harness_Capture(base + 5);
        Harness_Tap(base + kOneWaitFrame, SDLK_TAB);
        Harness_Tap(base + 4, key);
        Harness_Tap(base + 5, SDLK_z);
        Say(kOne);
        EXPECT_EQ(Harness_Frames() - base, 5) << "escape frame, then one redraw";
        EXPECT_EQ(EscapeMisses(Harness_Shot(base + 4)), 0);
        ExpectRevealed(Harness_Shot(base + 5), 1, 1);
    }
}

TEST_F(MsgTest, EscapeScreenIgnoresOtherButtons) {
    Harness_Tap(kOneWaitFrame, SDLK_TAB);
    Harness_Tap(4, SDLK_w);
    Harness_Tap(4, SDLK_d);
    EXPECT_THROW(Say(kOne), HarnessStuck);
    EXPECT_EQ(Harness_Frames(), 4) << "still on the escape screen";
}

TEST_F(MsgTest, EscapeScreenTakesOnlyTheFirstButton) {
    // OK and CANCEL together: the screen takes OK, and CANCEL, still held, ends the
    // line in the same pass, before the next poll would see it released.
    Harness_Tap(kOneWaitFrame, SDLK_TAB);
    Harness_Key(4, SDLK_z, true);
    Harness_Key(4, SDLK_x, true);
    Harness_Key(5, SDLK_x, false);
    Say(kOne);
    EXPECT_EQ(Harness_Frames(), 5);
    EXPECT_EQ(buttonState[BTN_OK], 0) << "taken by the escape screen";
    EXPECT_EQ(buttonState[BTN_CANCEL], 1) << "left alone by the escape screen";
}

void (*harnessFrameHook)(int);
int rewriteAfterFrame;
void RewriteEscapeAfter(int frame) {
    harnessFrameHook(frame);
    if (frame == rewriteAfterFrame) Harness_WriteBmp("qms/escape.jpg", 320, 240, 200, 0, 0);
}

TEST_F(MsgTest, EscapePictureIsLoadedAnewEachTime) {
    harnessFrameHook = videoFrameHook;
    rewriteAfterFrame = 4;
    videoFrameHook = RewriteEscapeAfter;
    Harness_Capture(4);
    Harness_Capture(6);
    Harness_Tap(kOneWaitFrame, SDLK_TAB);
    Harness_Tap(4, SDLK_z);    // leave; redraw 5
    Harness_Tap(5, SDLK_TAB);  // the second escape screen is flip 6
    Harness_Tap(6, SDLK_z);    // leave; redraw 7
    Harness_Tap(7, SDLK_z);
    Say(kOne);
    videoFrameHook = harnessFrameHook;
    EXPECT_EQ(Harness_Frames(), 7);
    EXPECT_EQ(EscapeMisses(Harness_Shot(4)), 0);
    ASSERT_NE(Harness_Shot(6), nullptr);
    EXPECT_EQ(Harness_Pixel(Harness_Shot(6), 160, 120), Harness_Rgb(200, 0, 0))
        << "the rewritten picture";
}

TEST_F(MsgTest, MissingEscapePictureIsFatal) {
    remove("qms/escape.jpg");
    Harness_Tap(kOneWaitFrame, SDLK_TAB);
    try {
        Say(kOne);
        FAIL() << "no fatal report";
    } catch (const FatalError &e) {
        EXPECT_NE(std::string(e.what()).find("qms/escape.jpg"), std::string::npos) << e.what();
    }
}

// --- Waiting --------------------------------------------------------------------

int idleNaps;
void (*harnessDelay)(Uint32);
void CountingDelay(Uint32 ms) {
    if (!revealing) idleNaps++;
    harnessDelay(ms);
}

TEST_F(MsgTest, WaitAndEscapeScreenNapBetweenPolls) {
    harnessDelay = paceDelay;
    paceDelay = CountingDelay;
    idleNaps = 0;
    EXPECT_THROW(Say(kOne), HarnessStuck);
    EXPECT_GT(idleNaps, 1000) << "the wait gives the processor away";
    EXPECT_EQ(Harness_Frames(), kOneWaitFrame) << "and draws nothing meanwhile";

    const int base = Harness_Frames();
    idleNaps = 0;
    Harness_Tap(base + kOneWaitFrame, SDLK_TAB);
    EXPECT_THROW(Say(kOne), HarnessStuck);
    paceDelay = harnessDelay;
    EXPECT_EQ(Harness_Frames() - base, 4) << "on the escape screen";
    EXPECT_GT(idleNaps, 1000) << "the escape screen gives the processor away";
}

TEST_F(MsgTest, HideTwiceShowsTheWholeTextAgain) {
    for (int f = 5; f <= 7; f++) Harness_Capture(f);
    Harness_Tap(5, SDLK_q);
    Harness_Tap(6, SDLK_q);
    Harness_Tap(7, SDLK_z);
    Say(kThree);
    EXPECT_EQ(Harness_Frames(), 7) << "each hide is one redraw, no new reveal";
    SDL_Surface *hidden = Harness_Shot(6);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(BlockMisses(hidden, kTextX, kTextY, colBlack), 0) << "no window, no text";
    EXPECT_EQ(Harness_Pixel(hidden, 15, 230), colBlack);
    ExpectRevealed(Harness_Shot(7), 3, 3);

    // Left hidden, the next line shows the window again.
    const int base = Harness_Frames();
    Harness_Tap(base + 3, SDLK_q);
    Harness_Tap(base + 4, SDLK_z);
    Say(kOne);
    EXPECT_EQ(msgHidden, 1);
    Harness_Capture(base + 5);
    Harness_Tap(base + 5 + kOneWaitFrame - 1, SDLK_z);
    Say(kOne);
    EXPECT_EQ(msgHidden, 0);
    EXPECT_EQ(Harness_Pixel(Harness_Shot(base + 5), 15, 230), Harness_Rgb(0, 0, 128));
}

// The escape screen and the system menu redraw the scene when they are left; a window
// the player hid stays hidden through both, until the player shows it again.
TEST_F(MsgTest, HiddenWindowStaysHiddenAcrossEscapeScreenAndMenu) {
    const Uint32 window = Harness_Rgb(0, 0, 128);
    Harness_Tap(kOneWaitFrame, SDLK_q);  // frame 4: hidden
    Harness_Tap(4, SDLK_TAB);            // frame 5: the cover picture
    Harness_Tap(5, SDLK_z);              // frame 6: back at the line
    Harness_Tap(6, SDLK_e);              // frame 7: the menu
    Harness_Tap(7, SDLK_x);              // frame 8: cancelled, back at the line
    Harness_Tap(8, SDLK_q);              // frame 9: shown again
    Harness_Tap(9, SDLK_z);
    for (int f = 4; f <= 9; f++) Harness_Capture(f);
    Say(kOne);
    ASSERT_EQ(Harness_Frames(), 9);
    EXPECT_EQ(EscapeMisses(Harness_Shot(5)), 0) << "escape picture";
    for (int f : {4, 6, 8}) {
        SDL_Surface *shot = Harness_Shot(f);
        ASSERT_NE(shot, nullptr) << "frame " << f;
        EXPECT_EQ(Harness_Pixel(shot, 15, 230), colBlack) << "frame " << f << ": no window";
        EXPECT_EQ(BlockMisses(shot, kTextX, kTextY, colBlack), 0) << "frame " << f << ": no text";
    }
    EXPECT_EQ(Harness_Pixel(Harness_Shot(9), 15, 230), window) << "shown by the player";
    ExpectRevealed(Harness_Shot(9), 1, 1);
}

// --- System menu ----------------------------------------------------------------
// The menu opens after flip 3 of a one-character line; its first frame is flip 4,
// rows "save", "load", "exit game", "cancel".

TEST_F(MsgTest, MenuCancelItemLeavesThreeAndDropsPendingChoices) {
    gameState.choiceSlots[0] = Str_Dup("left");
    gameState.choiceSlots[1] = Str_Dup("right");
    gameState.choiceCount = 2;
    Harness_Capture(6);
    Harness_Tap(kOneWaitFrame, SDLK_e);
    Harness_Tap(4, SDLK_w);  // row 0 up wraps to the last of four rows
    Harness_Tap(5, SDLK_z);
    Harness_Tap(6, SDLK_z);
    Say(kOne);
    EXPECT_EQ(gameState.vars[0], 3);
    EXPECT_EQ(gameState.choiceCount, 0);
    EXPECT_EQ(leaveToTitle, 0);
    EXPECT_EQ(Harness_Frames(), 6) << "two menu frames, one redraw of the line";
    ExpectRevealed(Harness_Shot(6), 1, 1);
}

TEST_F(MsgTest, MenuCancelButtonLeavesMinusOne) {
    Harness_Tap(kOneWaitFrame, SDLK_e);
    Harness_Tap(4, SDLK_x);
    Harness_Tap(5, SDLK_z);
    Say(kOne);
    EXPECT_EQ(gameState.vars[0], -1);
    EXPECT_EQ(Harness_Frames(), 5);
    EXPECT_EQ(leaveToTitle, 0);
}

TEST_F(MsgTest, MenuWithoutBackgroundShowsBlackAndTheFourItems) {
    Harness_Capture(4);
    Harness_Tap(kOneWaitFrame, SDLK_e);
    Harness_Tap(4, SDLK_x);
    Harness_Tap(5, SDLK_z);
    Say(kOne);
    SDL_Surface *menu = Harness_Shot(4);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Harness_Pixel(menu, 0, 0), colBlack);
    EXPECT_EQ(Harness_Pixel(menu, 319, 239), colBlack);
    // Four 200x20 rows at x 60, y 72 + 24 i; texts centred, 13 pixels a character.
    const int widths[4] = {4, 4, 4, 2};
    const Uint32 grey = Harness_Rgb(128, 128, 128);
    for (int row = 0; row < 4; row++) {
        SCOPED_TRACE("row " + std::to_string(row));
        const int textW = 13 * widths[row];
        const int x = 60 + (200 - textW) / 2;
        const int y = 72 + 24 * row + 4;
        const Uint32 ink = row == 0 ? colWhite : colBlack;
        for (int i = 0; i < widths[row]; i++)
            EXPECT_EQ(BlockMisses(menu, x + 13 * i, y, ink), 0) << "character " << i;
        EXPECT_EQ(Harness_Pixel(menu, x - 2, y + 5), grey) << "nothing before the text";
        EXPECT_EQ(Harness_Pixel(menu, x + textW + 2, y + 5), grey) << "nothing after the text";
    }
}

TEST_F(MsgTest, MenuSaveWritesTheSlotAndLeavesZero) {
    gameState.scriptOffset = 6;
    Harness_Capture(6);
    Harness_Tap(kOneWaitFrame, SDLK_e);
    Harness_Tap(4, SDLK_z);  // save
    Harness_Tap(5, SDLK_z);  // slot 0
    Harness_Tap(6, SDLK_z);
    Say(kOne);
    EXPECT_EQ(Harness_Frames(), 6);
    EXPECT_EQ(gameState.vars[0], 0);
    const std::string file = Harness_ReadFile("qms/save/0.qmd");
    ASSERT_EQ(file.size(), 1684u);
    EXPECT_EQ(memcmp(file.data(), "\0\0\0\0", 4), 0) << "vars[0] 0 in the file";
    EXPECT_EQ(file.substr(SAVE_OFF_SCRIPT_NAME, 9), std::string("main.qms\0", 9));
    EXPECT_EQ(file.substr(SAVE_OFF_SCRIPT_OFFSET, 4), std::string("\x06\0\0\0", 4));
    ExpectRevealed(Harness_Shot(6), 1, 1);
}

TEST_F(MsgTest, MenuSaveCancelledWritesNothing) {
    Harness_Tap(kOneWaitFrame, SDLK_e);
    Harness_Tap(4, SDLK_z);
    Harness_Tap(5, SDLK_x);
    Harness_Tap(6, SDLK_z);
    Say(kOne);
    EXPECT_EQ(Harness_Frames(), 6);
    FILE *f = fopen("qms/save/0.qmd", "rb");
    EXPECT_EQ(f, nullptr);
    if (f) fclose(f);
}

// A save that fails shows its reason over the slot screen and the game goes on: the
// player closes the notice, may pick another slot or cancel, and is back at the line.
TEST_F(MsgTest, MenuSaveThatFailsReturnsToTheLine) {
    std::filesystem::create_directories("qms/save/0.qmd");  // a folder in the way
    Harness_Tap(kOneWaitFrame, SDLK_e);
    Harness_Tap(4, SDLK_z);  // save
    Harness_Tap(5, SDLK_z);  // slot 0: the notice, frame 6
    Harness_Tap(6, SDLK_z);  // closes it: the slot screen again, frame 7
    Harness_Tap(7, SDLK_x);  // back to the line, frame 8
    Harness_Tap(8, SDLK_z);
    Harness_Capture(8);
    Say(kOne);
    EXPECT_EQ(Harness_Frames(), 8);
    EXPECT_EQ(leaveToTitle, 0);
    ExpectRevealed(Harness_Shot(8), 1, 1);
}

// A refused load leaves the player on the slot screen, and cancel goes back to the line
// of the game in progress, untouched.
TEST_F(MsgTest, MenuLoadRefusedStaysThenGoesOnWaiting) {
    Harness_WriteFile("qms/save/0.qmd", std::string(1684, '\0'));  // names no script
    gameState.vars[5] = 5;
    Harness_Tap(kOneWaitFrame, SDLK_e);
    Harness_Tap(4, SDLK_s);
    Harness_Tap(5, SDLK_z);  // load
    Harness_Tap(6, SDLK_z);  // slot 0: refused, frame 7 shows the screen again
    Harness_Tap(7, SDLK_x);
    Harness_Tap(8, SDLK_z);
    Say(kOne);
    EXPECT_EQ(Harness_Frames(), 8);
    EXPECT_EQ(gameState.vars[5], 5);
    EXPECT_STREQ(gameState.scriptName, "main.qms");
    EXPECT_EQ(leaveToTitle, 0);
}

TEST_F(MsgTest, MenuLoadReplacesStateRebuildsStageAndReturns) {
    // The file to load: another stage, speaker, variables and script position.
    gameState.vars[0] = 7;
    gameState.vars[5] = 42;
    strcpy(gameState.bgName, "bg.bmp");
    strcpy(gameState.slotImage[0], "a.bmp");
    gameState.slotPos[0] = {30, 100};
    strcpy(gameState.speakerName, "Bob");
    gameState.scriptOffset = 6;
    Save_Write("qms/save/0.qmd");
    Save_NewGame();
    ASSERT_EQ(bgSprite, nullptr);

    Harness_Tap(kOneWaitFrame, SDLK_e);
    Harness_Tap(4, SDLK_s);  // load
    Harness_Tap(5, SDLK_z);
    Harness_Tap(6, SDLK_z);  // slot 0
    Say(kOne);
    EXPECT_EQ(Harness_Frames(), 6) << "returns at once, without another redraw";
    EXPECT_EQ(gameState.vars[0], 7) << "the file's value replaces the menu's";
    EXPECT_EQ(gameState.vars[5], 42);
    EXPECT_EQ(Script_Tell(), 6);
    EXPECT_EQ(leaveToTitle, 0);
    ASSERT_NE(bgSprite, nullptr);
    ASSERT_NE(slotSprites[0], nullptr);
    EXPECT_EQ(slotSprites[0]->x, 30);
    EXPECT_EQ(slotSprites[0]->y, 100);
    ASSERT_NE(msgWindow, nullptr);
    ASSERT_NE(nameBox, nullptr);
    EXPECT_EQ(nameShown, 1);
    EXPECT_EQ(nameOffsetX, (60 - 36) / 2);
}

TEST_F(MsgTest, MenuLoadCancelledGoesOnWaiting) {
    Harness_Tap(kOneWaitFrame, SDLK_e);
    Harness_Tap(4, SDLK_s);
    Harness_Tap(5, SDLK_z);
    Harness_Tap(6, SDLK_x);  // no slot
    Harness_Tap(7, SDLK_z);
    Say(kOne);
    EXPECT_EQ(Harness_Frames(), 7);
    EXPECT_EQ(gameState.vars[0], 1);
    EXPECT_EQ(bgSprite, nullptr);
}

TEST_F(MsgTest, MenuExitGameLeavesToTitle) {
    Harness_Tap(kOneWaitFrame, SDLK_e);
    Harness_Tap(4, SDLK_s);
    Harness_Tap(5, SDLK_s);
    Harness_Tap(6, SDLK_z);
    Say(kOne);
    EXPECT_EQ(leaveToTitle, 1);
    EXPECT_EQ(gameState.vars[0], 2);
    EXPECT_EQ(Harness_Frames(), 6) << "returns at once";
}

}  // namespace
