// Staging: "wait", "fadeout", "fadein" and "dissolve", played headless on the fake clock.
#include <string>

#include "harness/harness.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "platform/video.h"
#include "save/save.h"
#include "script/cmd.h"
#include "script/stage.h"
#include "ui/transition.h"

namespace {

// The window surface is RGB565 on every driver the engine runs on; the expected pixels
// below are written in it.
Uint32 Rgb565(int r5, int g6, int b5) { return (Uint32)(r5 << 11 | g6 << 5 | b5); }

class TransitionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Harness_WriteDebugGame();
        Harness_WriteBmp("qms/media/grey.bmp", 320, 240, 80, 80, 80);   // 565: 10, 20, 10
        Harness_WriteBmp("qms/media/white.bmp", 320, 240, 255, 255, 255);
        ASSERT_EQ(0x07E0u, screen->format->Gmask);
    }
    // Plays `script` from a new game and returns the fake clock's time it took.
    Uint32 Play(const std::string &script) {
        Stage_FreeAll();
        Harness_WriteFile("qms/media/main.qms", script);
        Save_NewGame();
        const Uint32 start = paceTicks();
        Cmd_Run();
        return paceTicks() - start;
    }
    std::string PlayFatal(const std::string &script) {
        try {
            Play(script);
        } catch (const FatalError &e) {
            return e.what();
        }
        ADD_FAILURE() << "the play ended without a fatal report";
        return "";
    }
    // A pixel of the stage's background, clear of the dialogue window, after `frame`.
    Uint32 Sky(int frame) { return Harness_Pixel(Harness_Shot(frame), 5, 5); }
    // A pixel under the dialogue window (message.bmp, dark blue, along the bottom).
    Uint32 Window(int frame) { return Harness_Pixel(Harness_Shot(frame), 160, 220); }
    void CaptureAll(int frames) {
        for (int f = 1; f <= frames; f++) Harness_Capture(f);
    }
};

const Uint32 PERIOD = 1000 / 15;  // a frame at the default fps

TEST_F(TransitionTest, FramesFollowTheDurationAndTheFps) {
    struct Case {
        int32_t ms, fps, frames;
    } cases[] = {
        {500, 15, 8},  {500, 0, 8},     {1000, 15, 15}, {1, 15, 1}, {0, 15, 1},
        {1000, 60, 60}, {1001, 60, 61}, {2147483647, 60, 128849019},
    };
    for (const Case &c : cases) {
        fps = c.fps;
        EXPECT_EQ(c.frames, Transition_Frames(c.ms)) << c.ms << " ms at fps " << c.fps;
    }
}

// The wait shows the stage once and then idles out its time: no frame is drawn meanwhile.
TEST_F(TransitionTest, WaitShowsTheStageForItsTime) {
    const Uint32 took = Play("bg grey.bmp wait 500 !");
    EXPECT_GE(took, 500u);
    EXPECT_LE(took, 500u + PERIOD + 10);
    EXPECT_EQ(1, Harness_Frames());
    EXPECT_LE(Play("wait 0 !"), PERIOD);
}

TEST_F(TransitionTest, OkEndsAWaitAndIsTaken) {
    Harness_TapAfter(0, 200, SDLK_z);
    const Uint32 took = Play("wait 60000 !");
    EXPECT_LT(took, 300u);
    EXPECT_EQ(0, buttonState[BTN_OK]);
}

// The held skip passes through a wait and stays held for the lines after it.
TEST_F(TransitionTest, HeldSkipPassesThroughAWait) {
    Harness_Key(0, SDLK_x, true);
    EXPECT_LE(Play("wait 60000 !"), PERIOD);
    EXPECT_EQ(1, buttonState[BTN_CANCEL]);
}

TEST_F(TransitionTest, HideKeyTogglesTheWindowDuringAWait) {
    CaptureAll(3);
    Harness_TapAfter(1, 100, SDLK_q);
    Harness_TapAfter(1, 100, SDLK_q);
    Play("bg grey.bmp wait 1000 !");
    EXPECT_EQ(3, Harness_Frames());
    EXPECT_EQ(Rgb565(0, 0, 16), Window(1));    // the window, empty
    EXPECT_EQ(Rgb565(10, 20, 10), Window(2));  // hidden: the background under it
    EXPECT_EQ(Rgb565(0, 0, 16), Window(3));
}

// The cover screen can be called up during a wait; its time is not counted.
TEST_F(TransitionTest, CoverScreenDuringAWaitStopsItsClock) {
    Harness_Capture(2);
    Harness_TapAfter(0, 100, SDLK_TAB);
    Harness_TapAfter(0, 5000, SDLK_z);  // leaves the cover
    const Uint32 took = Play("bg grey.bmp wait 500 !");
    EXPECT_EQ(Rgb565(4, 8, 4), Sky(2));  // escape.jpg: (32, 32, 32)
    EXPECT_GE(took, 5000u + 500u);
    EXPECT_LE(took, 5000u + 500u + 3 * PERIOD + 20);
}

TEST_F(TransitionTest, EscQuitsDuringAWait) {
    Harness_TapAfter(0, 100, SDLK_ESCAPE);
    EXPECT_THROW(Play("wait 60000 !"), QuitCalled);
}

// fadeout 500 at 15 fps: eight frames, the last one black, each darker than the one
// before, the fourth halfway (each 565 field times 128/256, rounded down).
TEST_F(TransitionTest, FadeOutGoesToBlackInItsFrames) {
    CaptureAll(12);
    Play("bg grey.bmp wait 0 fadeout 500 !");
    ASSERT_EQ(1 + 8, Harness_Frames());
    EXPECT_EQ(Rgb565(10, 20, 10), Sky(1));
    EXPECT_EQ(Rgb565(5, 10, 5), Sky(1 + 4));
    EXPECT_EQ(Rgb565(0, 0, 0), Sky(1 + 8));
    EXPECT_EQ(Rgb565(0, 0, 0), Window(1 + 8));
    for (int f = 2; f <= 9; f++) EXPECT_LT(Sky(f), Sky(f - 1)) << f;
}

// fadein: black to the stage without the dialogue window.
TEST_F(TransitionTest, FadeInComesFromBlackToTheStage) {
    CaptureAll(8);
    Play("bg white.bmp fadein 400 !");  // 6 frames
    ASSERT_EQ(6, Harness_Frames());
    EXPECT_EQ(Rgb565(5, 10, 5), Sky(1));    // 31 * 256/6 / 256 = 5 (42/256 of the way)
    EXPECT_EQ(Rgb565(15, 31, 15), Sky(3));  // halfway
    EXPECT_EQ(Rgb565(31, 63, 31), Sky(6));
    EXPECT_EQ(Rgb565(31, 63, 31), Window(6));
}

// dissolve: from the picture last shown (window included) to the changed stage.
TEST_F(TransitionTest, DissolveBlendsThePictureShownIntoTheNewStage) {
    CaptureAll(8);
    Play("bg grey.bmp wait 0 bg white.bmp dissolve 200 !");  // 3 frames
    ASSERT_EQ(1 + 3, Harness_Frames());
    EXPECT_EQ(Rgb565(10, 20, 10), Sky(1));
    EXPECT_EQ(Rgb565(0, 0, 16), Window(1));
    // 10 + (31 - 10) * 85/256 = 16.97: 16, and so on for each field.
    EXPECT_EQ(Rgb565(16, 34, 16), Sky(2));
    EXPECT_EQ(Rgb565(10, 20, 20), Window(2));
    EXPECT_EQ(Rgb565(31, 63, 31), Sky(4));
    EXPECT_EQ(Rgb565(31, 63, 31), Window(4));
}

// OK ends a transition on its last picture, and is taken; the held skip does too and
// stays held.
TEST_F(TransitionTest, OkOrTheHeldSkipEndsATransitionOnItsLastPicture) {
    struct Case {
        const char *command;
        bool hold;
        Uint32 last;
    } cases[] = {
        {"fadeout 5000", false, Rgb565(0, 0, 0)},   {"fadeout 5000", true, Rgb565(0, 0, 0)},
        {"fadein 5000", false, Rgb565(31, 63, 31)}, {"dissolve 5000", true, Rgb565(31, 63, 31)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        Stage_FreeAll();
        videoFrames = 0;
        memset(buttonState, 0, sizeof buttonState);
        CaptureAll(6);
        if (c.hold)
            Harness_Key(0, SDLK_x, true);
        else
            Harness_Tap(2, SDLK_z);
        Play(std::string("bg white.bmp ") + c.command + " !");
        EXPECT_LE(Harness_Frames(), 4);
        EXPECT_EQ(c.last, Sky(Harness_Frames()));
        EXPECT_EQ(c.hold ? 1 : 0, buttonState[c.hold ? BTN_CANCEL : BTN_OK]);
        if (c.hold) Harness_Key(0, SDLK_x, false);
        Play("!");  // the release is delivered
    }
}

TEST_F(TransitionTest, BadDurationsAreFatal) {
    const char *const words[] = {"wait", "fadeout", "fadein", "dissolve"};
    const char *const operands[] = {"-1", "1.5", "ms", "$1", "!"};
    for (const char *word : words)
        for (const char *operand : operands) {
            const std::string script = std::string(word) + " " + operand + " !";
            SCOPED_TRACE(script);
            EXPECT_EQ(std::string("not a duration in [") + word + "] command:" + operand +
                          " (a whole number of milliseconds, 0 or more)",
                      PlayFatal(script));
        }
}

// Quillmere-check's plays have no player: every wait and transition is passed at once.
TEST_F(TransitionTest, SkippedWhenTheToolsPlay) {
    transitionSkip = true;
    const Uint32 took = Play("bg grey.bmp wait 60000 fadeout 60000 fadein 60000 dissolve 60000 !");
    transitionSkip = false;
    EXPECT_EQ(0u, took);
    EXPECT_EQ(0, Harness_Frames());
}

}  // namespace
