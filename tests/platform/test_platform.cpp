// Frame pacing arithmetic, the button states, the window and the pixel writer.
#include <errno.h>
#include <iconv.h>
#include <stdint.h>  // INT32_MAX, INT32_MIN
#include <string.h>

#include <vector>

#include "engine/config.h"
#include "harness/harness.h"
#include "platform/input.h"
#include "platform/sys.h"
#include "platform/video.h"

// A clock that returns the given readings in turn and records every wait.
static std::vector<Uint32> readings;
static size_t nextReading;
static std::vector<Uint32> waits;
// at() throws when the pacing code takes more readings than the case lists; taking fewer is caught
// by the check on nextReading.
static Uint32 ScriptedTicks(void) { return readings.at(nextReading++); }
static void RecordDelay(Uint32 ms) { waits.push_back(ms); }

class PaceTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The base SetUp installs the harness's fake clock, so these have to replace it
        // afterwards.
        paceTicks = ScriptedTicks;
        paceDelay = RecordDelay;
    }
};

// Pace_End waits for the period less the time since Pace_Begin. At the default rate a frame of 10
// ms leaves 66 - 10 = 56. A first reading that shows the period used up ends the call; otherwise a
// second one decides, so 50 ms and then 70 ms gives no wait. Unsigned subtraction carries over the
// wrap: 0x10 - 0xFFFFFFF0 is 32, leaving 34.
TEST_F(PaceTest, WaitsTable) {
    const struct {
        const char *name;
        int fps;
        std::vector<Uint32> clock;  // Pace_Begin, then Pace_End's one or two readings
        std::vector<Uint32> waits;
    } cases[] = {
        {"default rate: 66 ms period", 0, {100, 110, 110}, {56}},
        {"frame used its time", 0, {100, 166}, {}},
        {"frame overran", 0, {100, 400}, {}},
        {"fps 1, 0 ms taken: remainder 1000 is not waited", 1, {0, 0, 0}, {}},
        {"fps 1, 1 ms taken", 1, {0, 1, 1}, {999}},
        {"fps 30", 30, {0, 3, 3}, {30}},
        {"fps 1000: period 1", 1000, {5, 5, 5}, {1}},
        // Rates with no period of their own wait as 1000 does, never not at all.
        {"fps above 1000", 2000, {5, 5, 5}, {1}},
        {"fps at the int32 top", INT32_MAX, {5, 5, 5}, {1}},
        {"negative fps", -1, {5, 5, 5}, {1}},
        {"fps at the int32 bottom", INT32_MIN, {5, 5, 5}, {1}},
        {"fps above 1000, the frame used its millisecond", 2000, {5, 6}, {}},
        {"period passed between the two readings", 0, {100, 150, 170}, {}},
        {"remainder exactly 0", 0, {100, 150, 166}, {}},
        {"clock wrapped", 0, {0xFFFFFFF0u, 0x00000010u, 0x00000010u}, {34}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fps = c.fps;
        readings = c.clock;
        nextReading = 0;
        waits.clear();
        Pace_Begin();
        Pace_End();
        // Two readings or three tells which way Pace_End went, even when neither way waits.
        EXPECT_EQ(c.clock.size(), nextReading) << "clock readings taken";
        EXPECT_EQ(c.waits, waits);
    }
}

class InputTest : public EngineTest {
protected:
    // Clearing the event leaves it without modifiers. ASSERT returns from this helper alone, so a
    // failed push is reported but the test runs on.
    static void Key(int sym, bool down) {
        SDL_Event ev;
        memset(&ev, 0, sizeof ev);
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.keysym.sym = (SDLKey)sym;
        ASSERT_EQ(0, SDL_PushEvent(&ev));
    }
    void SetUp() override {
        EngineTest::SetUp();
        inputPollHook = nullptr;  // these tests push events themselves
    }
};

TEST_F(InputTest, EveryKeyOfTheTableSetsItsButton) {
    const struct {
        int key, button;
    } keys[] = {
        {SDLK_w, BTN_UP},     {SDLK_UP, BTN_UP},         {SDLK_s, BTN_DOWN},      {SDLK_DOWN, BTN_DOWN},
        {SDLK_a, BTN_LEFT},   {SDLK_LEFT, BTN_LEFT},     {SDLK_d, BTN_RIGHT},     {SDLK_RIGHT, BTN_RIGHT},
        {SDLK_z, BTN_OK},     {SDLK_PLUS, BTN_OK},       {SDLK_x, BTN_CANCEL},    {SDLK_MINUS, BTN_CANCEL},
        {SDLK_q, BTN_HIDE},   {SDLK_ASTERISK, BTN_HIDE}, {SDLK_e, BTN_MENU},      {SDLK_SLASH, BTN_MENU},
        {SDLK_TAB, BTN_ESCAPE}, {SDLK_BACKSPACE, BTN_ESCAPE},
    };
    // All buttons are compared, so a key that set a second one would fail. The release puts the
    // state back before the next row.
    for (const auto &k : keys) {
        SCOPED_TRACE(SDL_GetKeyName((SDLKey)k.key));
        Key(k.key, true);
        Input_Poll();
        for (int b = 0; b < BTN_COUNT; b++) EXPECT_EQ(b == k.button ? 1 : 0, buttonState[b]) << "button " << b;
        Key(k.key, false);
        Input_Poll();
        EXPECT_EQ(0, buttonState[k.button]);
    }
}

// Input_Held can be asked repeatedly; Input_Take clears the press. No release is pushed, so the
// poll at the end shows that a key still down does not bring a taken press back.
TEST_F(InputTest, TakeConsumesHeldDoesNot) {
    Key(SDLK_z, true);
    Input_Poll();
    EXPECT_EQ(1, Input_Held(BTN_OK));
    EXPECT_EQ(1, Input_Held(BTN_OK));
    EXPECT_EQ(1, Input_Take(BTN_OK));
    EXPECT_EQ(0, Input_Take(BTN_OK));  // still down, but one press is one take
    Input_Poll();
    EXPECT_EQ(0, Input_Held(BTN_OK));
}

// Both events are applied in order within the one poll, which leaves the button up. This is why
// Harness_Tap puts the release a frame after the press.
TEST_F(InputTest, PressAndReleaseInOnePollIsNotSeen) {
    Key(SDLK_x, true);
    Key(SDLK_x, false);
    Input_Poll();
    EXPECT_EQ(0, Input_Held(BTN_CANCEL));
}

// The button holds a single state and no count of keys: the up arrow is still down here, yet
// releasing W clears it.
TEST_F(InputTest, ReleasingOneOfTwoKeysReleasesTheButton) {
    Key(SDLK_w, true);
    Key(SDLK_UP, true);
    Input_Poll();
    Key(SDLK_w, false);
    Input_Poll();
    EXPECT_EQ(0, Input_Held(BTN_UP));
}

// Enter, keypad Enter and Space, which no game binds, are OK as Z is; the keypad's
// operators and other keys stay unbound.
TEST_F(InputTest, EnterAndSpacePressOk) {
    for (int sym : {SDLK_RETURN, SDLK_KP_ENTER, SDLK_SPACE}) {
        SCOPED_TRACE(SDL_GetKeyName((SDLKey)sym));
        Key(sym, true);
        Input_Poll();
        for (int b = 0; b < BTN_COUNT; b++) EXPECT_EQ(b == BTN_OK ? 1 : 0, buttonState[b]) << "button " << b;
        int x = -1, y = -1;
        EXPECT_FALSE(Input_Clicked(&x, &y)) << "a key's press has no point";
        Key(sym, false);
        Input_Poll();
        EXPECT_EQ(0, buttonState[BTN_OK]);
    }
}

TEST_F(InputTest, UnboundKeysChangeNothing) {
    for (int sym : {SDLK_KP_PLUS, SDLK_KP_MINUS, SDLK_KP_MULTIPLY, SDLK_KP_DIVIDE, SDLK_F1, SDLK_m}) {
        Key(sym, true);
        Input_Poll();
    }
    for (int b = 0; b < BTN_COUNT; b++) EXPECT_EQ(0, buttonState[b]) << "button " << b;
}

// The fullscreen keys press nothing, and toggle twice back to the window.
TEST_F(InputTest, FullscreenKeysPressNoButton) {
    const struct {
        const char *what;
        int sym, mod;
    } cases[] = {
        {"F11", SDLK_F11, 0},
        {"left Alt+Enter", SDLK_RETURN, KMOD_LALT},
        {"right Alt+Enter", SDLK_RETURN, KMOD_RALT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The first press goes fullscreen and the second returns. Buttons are checked after both,
        // since Return without Alt would press OK.
        for (int i = 0; i < 2; i++) {
            SDL_Event ev;
            memset(&ev, 0, sizeof ev);
            ev.type = SDL_KEYDOWN;
            ev.key.keysym.sym = (SDLKey)c.sym;
            ev.key.keysym.mod = (SDLMod)c.mod;
            ASSERT_EQ(0, SDL_PushEvent(&ev));
            Input_Poll();
            for (int b = 0; b < BTN_COUNT; b++) EXPECT_EQ(0, buttonState[b]) << "button " << b;
        }
        EXPECT_FALSE(Video_IsFullscreen()) << "twice is the window again";
        EXPECT_EQ(SCREEN_W, screen->w);
        EXPECT_EQ(SCREEN_H, screen->h);
    }
}

// The left button is OK and the right the system menu's, held as keys are; the wheel and
// the middle button press nothing. A click's point is kept for the menus.
TEST_F(InputTest, MouseButtonsPressOkAndMenu) {
    // SDL's coordinates are unsigned 16-bit, so a point left of the picture arrives wrapped: 65483
    // - 65536 = -53, which is what Input_Clicked has to give back.
    const struct {
        const char *what;
        Uint8 button;
        Uint16 x, y;       // as SDL gives them
        int pressed;       // the button set, or -1
        bool clicked;      // Input_Clicked's answer
        int atX, atY;      // its point
    } cases[] = {
        {"left", SDL_BUTTON_LEFT, 100, 200, BTN_OK, true, 100, 200},
        {"left on fullscreen's border, left of the picture", SDL_BUTTON_LEFT, 65483, 0, BTN_OK, true, -53, 0},
        {"right", SDL_BUTTON_RIGHT, 5, 5, BTN_MENU, false, 0, 0},
        {"middle", SDL_BUTTON_MIDDLE, 5, 5, -1, false, 0, 0},
        {"wheel up", SDL_BUTTON_WHEELUP, 5, 5, -1, false, 0, 0},
        {"wheel down", SDL_BUTTON_WHEELDOWN, 5, 5, -1, false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Key(SDLK_z, true);  // a key's press first: the click's point replaces none of it
        Key(SDLK_z, false);
        Input_Poll();
        SDL_Event ev;
        memset(&ev, 0, sizeof ev);
        ev.type = SDL_MOUSEBUTTONDOWN;
        ev.button.button = c.button;
        ev.button.state = SDL_PRESSED;
        ev.button.x = c.x;
        ev.button.y = c.y;
        ASSERT_EQ(0, SDL_PushEvent(&ev));
        Input_Poll();
        for (int b = 0; b < BTN_COUNT; b++) EXPECT_EQ(b == c.pressed ? 1 : 0, buttonState[b]) << "button " << b;
        int x = 0, y = 0;
        EXPECT_EQ(c.clicked, Input_Clicked(&x, &y));
        EXPECT_EQ(c.atX, x);
        EXPECT_EQ(c.atY, y);
        ev.type = SDL_MOUSEBUTTONUP;
        ev.button.state = SDL_RELEASED;
        ASSERT_EQ(0, SDL_PushEvent(&ev));
        Input_Poll();
        for (int b = 0; b < BTN_COUNT; b++) EXPECT_EQ(0, buttonState[b]) << "released, button " << b;
    }
}

// Only the right button's menu press is taken as a right click; E's is left alone.
TEST_F(InputTest, RightClickIsTheRightButtonsMenuPress) {
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = SDL_BUTTON_RIGHT;
    ASSERT_EQ(0, SDL_PushEvent(&ev));
    Input_Poll();
    EXPECT_TRUE(Input_TakeRightClick());
    EXPECT_EQ(0, buttonState[BTN_MENU]) << "taken";
    EXPECT_FALSE(Input_TakeRightClick()) << "one press, one take";
    ASSERT_EQ(0, SDL_PushEvent(&ev));  // down again, then E while it is held
    Input_Poll();
    Key(SDLK_e, true);
    Input_Poll();
    // E is now the latest menu press, so it is not taken as a right click although the mouse
    // button was never released, and the next line still finds the press there.
    EXPECT_FALSE(Input_TakeRightClick());
    EXPECT_EQ(1, Input_Take(BTN_MENU));
}

// A key's OK after a click is the key's: a menu must not choose by the old point.
TEST_F(InputTest, KeyAfterClickHasNoPoint) {
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.x = 10;
    ev.button.y = 10;
    ASSERT_EQ(0, SDL_PushEvent(&ev));
    Input_Poll();
    // Taking the click's OK first means the next one can come only from Return.
    EXPECT_EQ(1, Input_Take(BTN_OK));
    Key(SDLK_RETURN, true);
    Input_Poll();
    EXPECT_EQ(1, Input_Take(BTN_OK));
    int x, y;
    EXPECT_FALSE(Input_Clicked(&x, &y));
}

// Shift changes the modifiers and not keysym.sym, so the lookup by key must find W all the same.
TEST_F(InputTest, ShiftedKeyStillCounts) {
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = SDLK_w;
    ev.key.keysym.mod = KMOD_LSHIFT;
    SDL_PushEvent(&ev);
    Input_Poll();
    EXPECT_EQ(1, Input_Held(BTN_UP));
}

// The quit hook throws out of the middle of Input_Poll; the second half shows that a later poll
// still handles a close request.
TEST_F(InputTest, EscapeAndCloseEndTheProgram) {
    Key(SDLK_ESCAPE, true);
    EXPECT_THROW(Input_Poll(), QuitCalled);
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = SDL_QUIT;
    SDL_PushEvent(&ev);
    EXPECT_THROW(Input_Poll(), QuitCalled);
}

// What a script's commands see between two polls: only an end acts, at most
// INPUT_WATCH_MS late; every other event waits, in order, for the next poll.
TEST_F(InputTest, WatchActsOnlyOnAnEndAndLeavesTheQueueAlone) {
    const struct {
        const char *what;
        std::vector<int> keysDown;  // pushed in this order; 0 is the close request
        bool ends;
    } cases[] = {
        {"button keys and an unbound key", {SDLK_z, SDLK_x, SDLK_RETURN, SDLK_TAB}, false},
        {"Esc after a button key", {SDLK_z, SDLK_ESCAPE}, true},
        {"the close request", {0}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (int key : c.keysDown) {
            if (key) {
                Key(key, true);
                continue;
            }
            SDL_Event ev;
            memset(&ev, 0, sizeof ev);
            ev.type = SDL_QUIT;
            ASSERT_EQ(0, SDL_PushEvent(&ev));
        }
        // Long enough for several looks (bench_loop prints how soon one comes).
        bool ended = false;
        // SDL's real clock, because the harness's fake one moves only when something waits through
        // it and would not end this loop.
        const Uint32 start = SDL_GetTicks();
        try {
            while (SDL_GetTicks() - start < 10 * INPUT_WATCH_MS) Input_Watch();
        } catch (const QuitCalled &) {
            ended = true;
        }
        EXPECT_EQ(c.ends, ended);
        for (int b = 0; b < BTN_COUNT; b++) EXPECT_EQ(0, buttonState[b]) << "button " << b;
        // Reading the queue back proves that Input_Watch looked without removing: each event comes
        // out in the order it was pushed, the one that ended the loop included, and nothing is
        // left over.
        for (int key : c.keysDown) {
            SDL_Event ev;
            ASSERT_EQ(1, SDL_PollEvent(&ev)) << "the event is still queued";
            EXPECT_EQ(key ? SDL_KEYDOWN : SDL_QUIT, ev.type);
            if (key) {
                EXPECT_EQ(key, ev.key.keysym.sym);
            }
        }
        SDL_Event none;
        EXPECT_EQ(0, SDL_PollEvent(&none));
    }
}

TEST_F(InputTest, WatchEndsOnACaughtSignal) {
    // Set by hand in place of a signal handler. One call has to end the program, without the
    // INPUT_WATCH_MS delay that events may have.
    sysSignal = SIGTERM;
    EXPECT_THROW(Input_Watch(), QuitCalled);
    // Cleared so that the next test in this process does not quit at its first look.
    sysSignal = 0;
}

class VideoTest : public EngineTest {};

TEST_F(VideoTest, WindowAndColours) {
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(320, screen->w);
    EXPECT_EQ(240, screen->h);
    EXPECT_EQ(16, screen->format->BitsPerPixel);
    EXPECT_EQ(SDL_MapRGB(screen->format, 0, 0, 0), colBlack);
    EXPECT_EQ(SDL_MapRGB(screen->format, 255, 0, 255), colKey);
    EXPECT_EQ(SDL_MapRGB(screen->format, 255, 255, 255), colWhite);
    char *caption = nullptr;
    SDL_WM_GetCaption(&caption, nullptr);
    EXPECT_STREQ("Quillmere [release]", caption);

    // The caption is made in Video_Init from `debug`, so the change shows only after the window is
    // opened again.
    Video_Quit();
    debug = 1;
    Video_Init();
    SDL_WM_GetCaption(&caption, nullptr);
    EXPECT_STREQ("Quillmere [debug]", caption);
}

TEST_F(VideoTest, BlitAtNegativePositionShowsTheInnerPart) {
    SDL_Surface *img = SDL_CreateRGBSurface(SDL_SWSURFACE, 20, 20, 16, screen->format->Rmask,
                                            screen->format->Gmask, screen->format->Bmask, 0);
    // Each pixel holds its own index, at most 399, and the image shares the screen's masks, so the
    // blit carries the raw values over unchanged.
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) Video_PutPixel(img, x, y, (Uint32)(y * 20 + x));
    Video_Clear();
    // Shifted by -10, image pixel (10, 10), value 210, lands on (0, 0) and (19, 19), value 399, on
    // (9, 9); screen (10, 10) lies past the image and stays black.
    Video_Blit(-10, -10, img, screen);
    EXPECT_EQ(10u * 20 + 10, Harness_Pixel(screen, 0, 0));
    EXPECT_EQ(19u * 20 + 19, Harness_Pixel(screen, 9, 9));
    EXPECT_EQ(colBlack, Harness_Pixel(screen, 10, 10));
    SDL_FreeSurface(img);
}

TEST_F(VideoTest, PutPixelByDepth) {
    for (int bpp : {8, 16, 24, 32}) {
        SCOPED_TRACE(bpp);
        // Four pixels wide, so that (1, 1) has a neighbour to its right for the 24-bit check. Zero
        // masks let SDL choose the usual ones for the depth.
        SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 2, bpp, 0, 0, 0, 0);
        memset(s->pixels, 0, s->pitch * s->h);
        Video_PutPixel(s, 1, 1, 0xA1B2C3D4u);
        // Second row, second pixel. The value is cut to the depth from its low end, so 16 bits
        // keep 0xC3D4; the 24-bit case expects the low byte first.
        const Uint8 *p = (const Uint8 *)s->pixels + s->pitch + s->format->BytesPerPixel;
        switch (bpp) {
        case 8: EXPECT_EQ(0xD4, p[0]); break;
        case 16: EXPECT_EQ(0xC3D4, *(const Uint16 *)p); break;
        case 24:
            EXPECT_EQ(0xD4, p[0]);
            EXPECT_EQ(0xC3, p[1]);
            EXPECT_EQ(0xB2, p[2]);
            EXPECT_EQ(0, p[3]);  // the next pixel is untouched
            break;
        case 32: EXPECT_EQ(0xA1B2C3D4u, *(const Uint32 *)p); break;
        }
        SDL_FreeSurface(s);
    }
}

// No fixture here, so the test installs the throwing hook itself. Eight bytes hold seven
// characters and the terminator: "1234567" fits, while "12345678" and "qms/abcd" are 8 long and
// are refused.
TEST(Bounded, CopyAndFormatRefuseOverflow) {
    char buf[8];
    Str_Copy(buf, sizeof buf, "1234567", "name");
    EXPECT_STREQ("1234567", buf);
    sysFatalHook = [](const char *m) { throw FatalError(m); };
    try {
        Str_Copy(buf, sizeof buf, "12345678", "speaker name");
        FAIL();
    } catch (const FatalError &e) {
        EXPECT_STREQ("speaker name too long: 8 bytes, limit 7", e.what());
    }
    try {
        Str_Format(buf, sizeof buf, "media path", "qms/%s", "abcd");
        FAIL();
    } catch (const FatalError &e) {
        EXPECT_STREQ("media path too long: 8 bytes, limit 7", e.what());
    }
    // The hook is shared by the whole process, so it is taken out again.
    sysFatalHook = nullptr;
}

// iconv_open is wrapped for this file (tests/CMakeLists.txt), to stand for a C library
// that has no GBK converter.
static bool noConverter;
extern "C" {
iconv_t __real_iconv_open(const char *to, const char *from);
iconv_t __wrap_iconv_open(const char *to, const char *from);
// The linker sends calls to iconv_open here, and __real_iconv_open reaches the library's own. C
// linkage keeps both names as the linker expects them.
iconv_t __wrap_iconv_open(const char *to, const char *from) {
    if (!noConverter) return __real_iconv_open(to, from);
    errno = EINVAL;
    return (iconv_t)-1;
}
}

// ASCII passes through and each high byte becomes four characters, such as \xC4. The size counts
// the terminator: 4 leaves room for abc, and ab with an escape needs 2 + 4 + 1 = 7, over the 6
// given.
TEST(Utf8, WithoutAConverterOnlyHighBytesAreEscaped) {
    noConverter = true;
    const struct {
        const char *gb, *shown;
        size_t size;
    } cases[] = {
        {"undefined label:\xc4\xe3", "undefined label:\\xC4\\xE3", 64},  // 你
        {"can not open font:qms/hzk12.hzk", "can not open font:qms/hzk12.hzk", 64},
        {"a\xff" "b", "a\\xFFb", 64},
        {"abcdef", "abc", 4},
        {"ab\xc4", "ab", 6},  // no room for the whole \xC4: it is left out, not cut
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gb);
        char out[64];
        Sys_ToUtf8(c.gb, out, c.size);
        EXPECT_STREQ(c.shown, out);
    }
    // Back to the real converter for the tests that follow.
    noConverter = false;
}

TEST(Utf8, ConvertsGb2312AndEscapesTheRest) {
    char out[64];
    // The two GB2312 bytes are one character and come out as three bytes of UTF-8.
    Sys_ToUtf8("undefined label:\xc4\xe3", out, sizeof out);  // 你
    EXPECT_STREQ("undefined label:\xe4\xbd\xa0", out);
    // The literal is split because b is a hex digit and would be read as part of \xff. 0xFF starts
    // no character, so it is escaped even with a converter.
    Sys_ToUtf8("a\xff" "b", out, sizeof out);
    EXPECT_STREQ("a\\xFFb", out);
    Sys_ToUtf8("abcdef", out, 4);
    EXPECT_STREQ("abc", out);
}
