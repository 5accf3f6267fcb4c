// The two settings readers: keys, values, defaults and the odd token cases.
#include <string>

#include "engine/config.h"
#include "harness/harness.h"

class ConfigTest : public EngineTest {};

TEST_F(ConfigTest, EngineSettingsTable) {
    const struct {
        const char *text;
        int debug, fps;
    } cases[] = {
        {"", 0, 0},
        {"!", 0, 0},
        {"debug", 1, 0},
        {"fps 30", 0, 30},
        {"fps 30 fps 10", 0, 10},            // the last value wins
        {"debug 0", 1, 0},                   // no value form: the 0 is passed over
        {"fps=30", 0, 0},                    // key and value in one token
        {"fps !", 0, 0},                     // the '!' is the value
        {"fps ! fps 20", 0, 20},             // and reading goes on after it
        {"fps #c\n 25", 0, 0},               // a comment becomes the value
        {"Debug FPS 9", 0, 0},               // case-sensitive
        {"[debug] fps [12]", 1, 12},         // brackets are tokens like any other
        {"fps -5", 0, -5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        debug = 7;
        fps = 7;
        Harness_WriteFile("qms/config.qms", c.text);
        Config_LoadEngine();
        EXPECT_EQ(c.debug, debug);
        EXPECT_EQ(c.fps, fps);
    }
}

TEST_F(ConfigTest, MissingEngineSettingsIsFatal) {
    try {
        Config_LoadEngine();
        FAIL();
    } catch (const FatalError &e) {
        EXPECT_STREQ("can not open script:qms/config.qms", e.what());
    }
}

TEST_F(ConfigTest, GameSettingsDefaultsAndKeys) {
    debug = 1;
    Harness_WriteFile("qms/media/config.qms", "# layout\nunknown 5 textX 12 textY 170 lineMax 18 tth #x\n 9 ttx textY !");
    nameX = 0;
    Config_LoadGame();
    EXPECT_EQ(12, textX);
    EXPECT_EQ(170, textY);
    EXPECT_EQ(0, nameX);
    EXPECT_EQ(18, lineMax);
    EXPECT_EQ(0, ttx);    // its value token was "textY", read as a value, not a key
    EXPECT_EQ(136, tty);  // defaults
    EXPECT_EQ(5, ttw);
    EXPECT_EQ(0, tth);    // the comment was its value

    Harness_WriteFile("qms/media/config.qms", "!");
    Config_LoadGame();
    EXPECT_EQ(0, textX);
    EXPECT_EQ(0, textY);
    EXPECT_EQ(20, lineMax);
    EXPECT_EQ(225, ttx);
    EXPECT_EQ(14, tth);
}

TEST_F(ConfigTest, MissingGameSettingsIsFatalInBothModes) {
    debug = 1;
    try {
        Config_LoadGame();
        FAIL();
    } catch (const FatalError &e) {
        EXPECT_STREQ("can not open text file:config.qms", e.what());
    }
}

TEST_F(ConfigTest, SoundSettingsTable) {
    debug = 1;
    const struct {
        const char *text;
        int bgm, se, voice;
        const char *title;
    } cases[] = {
        {"!", 100, 100, 100, ""},  // the defaults
        {"bgmVolume 40 seVolume 0 voiceVolume 75 titleBgm t.ogg", 40, 0, 75, "t.ogg"},
        {"bgmVolume 150 seVolume -3", 100, 0, 100, ""},  // held to 0..100
        {"titleBgm a.ogg titleBgm ~", 100, 100, 100, ""},  // "~": none, the last wins
        {"titleBgm bgmVolume 10", 100, 100, 100, "bgmVolume"},  // a value is never a key
        {"voiceVolume x", 100, 100, 0, ""},
        {"BGMVOLUME 5 textX 3", 100, 100, 100, ""},  // case-sensitive
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Harness_WriteFile("qms/media/config.qms", c.text);
        Config_LoadGame();
        EXPECT_EQ(c.bgm, bgmVolume);
        EXPECT_EQ(c.se, seVolume);
        EXPECT_EQ(c.voice, voiceVolume);
        EXPECT_STREQ(c.title, titleBgm);
    }
    Harness_WriteFile("qms/media/config.qms", "titleBgm " + std::string(TITLE_BGM_MAX, 't'));
    try {
        Config_LoadGame();
        FAIL();
    } catch (const FatalError &e) {
        EXPECT_STREQ("titleBgm name too long: 128 bytes, limit 127", e.what());
    }
}
