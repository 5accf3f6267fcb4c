// quillmere-check: small broken games, one per kind of finding, run through the built
// tool; the interpreter's seams it plays by; save files against an edited game; the demo.
#include <stdio.h>
#include <string.h>  // strcmp
#include <stdlib.h>
#include <sys/stat.h>  // mkfifo
#include <sys/wait.h>
#include <unistd.h>  // access

#include <string>
#include <vector>

#include "harness/every_command.h"
#include "harness/harness.h"
#include "engine/config.h"
#include "language.h"  // the engine's command table and settings keys, as the tools read them
#include "platform/settings.h"
#include "platform/sys.h"
#include "res/pkg.h"
#include "save/save.h"
#include "script/cmd.h"
#include "script/label.h"
#include "script/script.h"
#include "script/stage.h"
#include "sound/sound.h"  // soundMusic
#include "ui/msg.h"

namespace {

// GB2312 texts.
const char *const LINE = "\xb0\xa1\xb0\xa2";  /* 啊阿 */
const char *const LINE2 = "\xb0\xa3\xb0\xa4"; /* 埃挨 */
const char *const LINE3 = "\xb0\xa5\xb0\xa6"; /* 哎唉 */
const char *const JIA = "\xbc\xd7";           /* 甲 */
const char *const YI = "\xd2\xd2";            /* 乙 */
// The game settings of every fixture: four 14-pixel text rows fit the 60-pixel window.
const char *const GAME_CONFIG = "textY 182\n!";

std::string S(const char *s) { return s; }

// The dialogue lines a walk of `text` by the table reads, in order, up to its end.
std::vector<std::string> WalkedLines(const std::string &text) {
    static LangRead command;
    std::vector<std::string> found;
    for (int32_t cursor = 0; Lang_ReadCommand(text.c_str(), &cursor, &command);) {
        if (!command.command || command.command->flow == FLOW_ENDS) break;
        if (command.command->match == MATCH_TEXT) found.push_back(command.tokens[0].text);
    }
    return found;
}

// The settings files with every key of the engine's tables, each with the value it has
// after `gameConfig` is read: the game plays as with `gameConfig` alone.
void WriteEverySetting(const std::string &gameConfig) {
    debug = 1;
    Harness_WriteFile("qms/media/config.qms", gameConfig);
    Config_LoadGame();
    std::string game, engine;
    for (size_t i = 0; i < configGameKeyCount; i++) {
        const ConfigKey &k = configGameKeys[i];
        game += std::string(k.key) + " " +
                (k.value == CONFIG_NAME ? (k.name[0] ? std::string(k.name) : "~") : std::to_string(*k.number)) + "\n";
    }
    for (size_t i = 0; i < configEngineKeyCount; i++) {
        const ConfigKey &k = configEngineKeys[i];
        engine += std::string(k.key) + (k.value == CONFIG_FLAG ? "" : " " + std::to_string(*k.number)) + "\n";
    }
    Harness_WriteFile("qms/media/config.qms", game + "!");
    Harness_WriteFile("qms/config.qms", engine + "!");
}

#ifdef QM_CHECK_TOOL

struct ToolRun {
    int status;       // exit status, or -1 when the tool did not exit normally
    std::string out;  // stdout
    std::string err;  // stderr
};

class CheckTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Harness_WriteDebugGame(GAME_CONFIG);
    }
    // Only the pictures a game uses are written: any other file is noted as unused.
    static void Background(void) { Harness_WriteBmp("qms/media/bg.bmp", 320, 240, 40, 40, 40); }
    static void Characters(void) {
        Harness_WriteBmp("qms/media/a.bmp", 40, 100, 200, 0, 0);
        Harness_WriteBmp("qms/media/b.bmp", 50, 100, 0, 200, 0);
    }
    void Script(const std::string &text, const std::string &name = "main.qms") {
        Harness_WriteFile("qms/media/" + name, text);
    }
    ToolRun Check(const std::string &options = "", const std::string &gameDir = ".") {
        const std::string command = std::string(QM_CHECK_TOOL) + " " + options + " " + gameDir + " 2>check.err";
        ToolRun run = {-1, "", ""};
        run.out = Harness_Run(command, &run.status);
        run.err = Harness_ReadFile("check.err");
        return run;
    }
};

bool Has(const std::string &out, const std::string &block) { return out.find(block) != std::string::npos; }

// Each kind of fatal error a play can reach: the engine's own message at the command's
// line and column, and the choices that lead there from a new game.
TEST_F(CheckTest, ReachableFatalErrorsWithPositionAndWitness) {
    std::string twentyOne;
    for (int i = 0; i < 21; i++) twentyOne += "si x\n";
    Harness_WriteFile("qms/media/notes.txt", "not a picture");
    Harness_WriteFile("qms/media/long.wav", Harness_Wav(0, 0, 200, 1000));  // 400 kB of silence
    ASSERT_EQ(0, system("sox -n -r 8000 -c 1 -b 32 qms/media/deep.wav synth 0.1 sine 440"));  // sox's own WAV
    Harness_WriteFile("qms/media/song.mp3", std::string("ID3\x04\x00\x00\x00\x00\x00\x00", 10) + std::string(200, '\0'));
    Background();
    struct Case {
        const char *what;
        std::string main, other;  // other: act2.qms when set
        std::string expected;     // the finding's lines, as printed
    } cases[] = {
        {"undefined label behind a choice",
         "bg bg.bmp\nsi A si B sl\nif $0 eq 1 yes\n" + S(LINE) + "\ngo end\n:yes\n  go nowhere\n:end\n!", "",
         "main.qms:7:3: error: undefined label:nowhere\n"
         "  reached from a new game by choosing:\n"
         "    main.qms:2:11: row 1: B\n"},
        {"unknown command", S(LINE) + "\nmusic a.bmp\n", "",
         "main.qms:2:1: error: unknow command:music\n  reached from a new game without a choice\n"},
        {"missing sound effect behind a choice", "si A si B sl\nif $0 eq 1 b\ngo end\n:b\n  se none.wav\n:end\n!", "",
         "main.qms:5:3: error: can not open sound:(path):qms/media/none.wav\n"
         "  reached from a new game by choosing:\n"
         "    main.qms:1:11: row 1: B\n"},
        {"music that does not decode", S(LINE) + "\nbgm notes.txt\n", "",
         "main.qms:2:1: error: can not load sound:(path):qms/media/notes.txt\n"},
        {"an effect too long to decode whole (200 s)", S(LINE) + "\nse long.wav\n", "",
         "main.qms:2:1: error: sound too large:(path):qms/media/long.wav (200 s decodes to 35280000 bytes, limit 33554432)\n"},
        {"a 32-bit WAV effect", S(LINE) + "\nse deep.wav\n", "",
         "main.qms:2:1: error: can not load sound:(path):qms/media/deep.wav\n"
         "  a 32-bit WAV is not supported (sox writes those by default): write 16-bit samples (sox IN -b 16 OUT.wav)\n"},
        {"an MP3 as music", S(LINE) + "\nbgm song.mp3\n", "",
         "main.qms:2:1: error: can not load sound:(path):qms/media/song.mp3\n"
         "  MP3 is not supported: convert it to Ogg Vorbis (sox IN -C 5 OUT.ogg) or a 16-bit WAV (sox IN -b 16 OUT.wav)\n"},
        {"unknown operator", "\t if 1 ne 2 x\n", "",
         "main.qms:1:3: error: unkown operator in [if] command:ne\n"},
        {"missing character image", "cr 0 nobody.bmp\n", "",
         "main.qms:1:1: error: can not open image:(path):qms/media/nobody.bmp\n"},
        {"background that does not decode, two choices deep",
         "si [" + S(JIA) + "] si [" + S(YI) + "] sl\nif $0 eq 0 on\nsi A si B sl\n:on\nsi C si D sl\nif $0 eq 1 bad\ngo end\n"
         ":bad bg notes.txt\n:end\n!",
         "",
         "main.qms:8:6: error: can not load image:(path):qms/media/notes.txt\n"
         "  reached from a new game by choosing:\n"
         "    main.qms:1:15: row 0: " "\xe7\x94\xb2" /* 甲 */ "\n"
         "    main.qms:5:11: row 1: D\n"},
        {"switch to a missing script", S(LINE) + "\nswitch act3.qms\n", "",
         "main.qms:2:1: error: can not open text file:act3.qms\n"},
        {"a label misspelt", S(LINE) + "\ngo edn\n:end\n!", "",
         "main.qms:2:1: error: undefined label:edn\n  did you mean end?\n"},
        {"a picture misspelt", "bg bg.bpm\n", "",
         "main.qms:1:1: error: can not open image:(path):qms/media/bg.bpm\n  did you mean bg.bmp?\n"},
        {"a 21st choice", twentyOne, "",
         "main.qms:21:1: error: too many choices in [si] command:x (at most 20 before [sl])\n"},
        {"variable out of range after a switch",
         "si A si B sl\nif $0 eq 0 stay\nswitch act2.qms\n:stay\n!", S(LINE) + "\nif $30 eq 0 x\n!",
         "act2.qms:2:1: error: variable out of range in [if] command:$30 (only $0 to $29)\n"
         "  reached from a new game by choosing:\n"
         "    main.qms:1:11: row 1: B\n"},
        {"speaker name too long", "n " + std::string(32, 'a') + "\n", "",
         "main.qms:1:1: error: speaker name too long: 32 bytes, limit 31\n"},
        {"empty menu left upward", "sl\nif $0 lt 0 up\ngo end\n:up\nwho\n:end\n!", "",
         "main.qms:5:1: error: unknow command:who\n"
         "  reached from a new game by choosing:\n"
         "    main.qms:1:1: row -1 of an empty menu\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Script(c.main);
        if (!c.other.empty()) Script(c.other, "act2.qms");
        ToolRun run = Check();
        EXPECT_EQ(1, run.status) << run.out;
        EXPECT_TRUE(Has(run.out, c.expected)) << "expected:\n" << c.expected << "got:\n" << run.out;
        EXPECT_TRUE(Has(run.out, ", 1 error, ")) << run.out;
        EXPECT_FALSE(Has(run.err, "ERROR!")) << "the engine's own report lines must not reach the user:\n" << run.err;
    }
}

// The same error on several branches is reported once, with the first witness found.
TEST_F(CheckTest, AnErrorOnManyBranchesIsReportedOnce) {
    Script("si A si B si C sl\n" + S(LINE) + "\ngo missing\n");
    ToolRun run = Check();
    EXPECT_EQ(1, run.status);
    EXPECT_TRUE(Has(run.out, "main.qms:3:1: error: undefined label:missing\n"
                             "  reached from a new game by choosing:\n"
                             "    main.qms:1:16: row 0: A\n"))
        << run.out;
    EXPECT_TRUE(Has(run.out, "1 of 1 dialogue line reached, 1 error, 0 warnings, 0 notes")) << run.out;
}

// A menu that cannot open fails before a row is picked: the witness ends before it, and
// the same picture missing for the system menu is not reported a second time.
TEST_F(CheckTest, AMenuThatCannotOpen) {
    remove("qms/media/select.bmp");
    Script("si A si B sl\nif $0 eq 1 b\n!\n:b\n");
    ToolRun run = Check();
    EXPECT_EQ(1, run.status);
    EXPECT_TRUE(Has(run.out, "main.qms:1:11: error: can not open image:(path):qms/media/select.bmp\n"
                             "  reached from a new game without a choice\n"))
        << run.out;
    EXPECT_FALSE(Has(run.out, "by choosing")) << run.out;
}

// Loops over a choice end by state de-duplication, also when the loop records its label
// again on every turn or goes back and forth between two points of the script; a loop
// with no line and no choice in it is an error, since the game hangs there.
TEST_F(CheckTest, LoopsEndByStateDeduplication) {
    struct Case {
        const char *what;
        std::string script;
        int status;
        std::string expected;
    } cases[] = {
        {"a choice that can repeat forever", ":top\n" + S(LINE) + "\nsi again si leave sl\nif $0 eq 0 top\n!", 0,
         "1 of 1 dialogue line reached, 0 errors, 0 warnings, 0 notes"},
        {"back and forth between chained choices",
         ":c0\n" + S(LINE) + "\nsi on si back sl\nif $0 eq 1 c0\n:c1\n" + S(LINE2) +
             "\nsi on si back sl\nif $0 eq 1 c0\nif $0 eq 2 c1\n:c2\n" + S(LINE3) + "\nsi end si back sl\nif $0 eq 1 c1\n!",
         0, "3 of 3 dialogue lines reached, 0 errors, 0 warnings, 0 notes"},
        {"a jump to itself", S(LINE) + "\n:spin\n  go spin\n", 1,
         "main.qms:3:3: error: endless loop: the script comes back here without a dialogue line or a choice, "
         "and the game stops responding\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Script(c.script);
        ToolRun run = Check();
        EXPECT_EQ(c.status, run.status) << run.out;
        EXPECT_TRUE(Has(run.out, c.expected)) << run.out;
    }
}

// Row 0 runs the "si" whose text is ":x" (which records nothing), then the definition
// ":x", and comes back to the line; row 1 comes to the same line with no record of x.
// There, "go x" goes to the definition on the first road, while on the second the scan
// meets the choice text first and lands after it, where an empty menu can lead to an
// error. Same line, variables and stage: the two must stay apart as states, or the
// second road is cut and its error never seen.
TEST_F(CheckTest, LabelsThatChangeAJumpKeepStatesApart) {
    Script("si A si B sl\nif $0 eq 0 first\n:p\nsi only sl\n" + S(LINE) +
           "\ngo x\nbad\n:first\nsi [:x] sl\nif $0 lt 0 boom\n:x\ngo p\n:boom\noops\n!");
    ToolRun run = Check();
    EXPECT_EQ(1, run.status);
    EXPECT_TRUE(Has(run.out, "main.qms:14:1: error: unknow command:oops\n"
                             "  reached from a new game by choosing:\n"
                             "    main.qms:1:11: row 1: B\n"
                             "    main.qms:4:9: row 0: only\n"
                             "    main.qms:9:9: row -1 of an empty menu\n"))
        << run.out;
}

// Ten choices that each put a different picture on the stage make 2^10 stages; a bound
// below that ends the run with "bound reached" and no claim about what was not explored.
TEST_F(CheckTest, BoundIsReportedWhenHit) {
    std::string script = "bg bg.bmp\n";
    for (int i = 0; i < 9; i++) {
        const std::string n = std::to_string(i);
        script += S(LINE) + "\nsi A si B sl\nif $0 eq 1 b" + n + "\ncr " + n + " a.bmp\ngo j" + n + "\n:b" + n +
                  "\ncr " + n + " b.bmp\n:j" + n + "\n";
    }
    script += "go unreachable_in_time\n" + S(LINE2) + "\n!";
    Script(script);
    Background();
    Characters();

    ToolRun bounded = Check("--bound 60");
    EXPECT_EQ(1, bounded.status) << bounded.out;
    EXPECT_TRUE(Has(bounded.out, "quillmere-check: warning: bound reached after 60 states that came back to a "
                                 "command already met in another state (--bound 60; "))
        << bounded.out;
    EXPECT_TRUE(Has(bounded.out, " states in all): the rest of the game was not explored\n")) << bounded.out;
    // The bound's warning is counted with the others.
    EXPECT_TRUE(Has(bounded.out, "dialogue lines reached, 1 error, 1 warning, 0 notes\n")) << bounded.out;
    EXPECT_FALSE(Has(bounded.out, "never reached")) << "past the bound nothing is called unreached";

    ToolRun whole = Check("--json");
    EXPECT_EQ(1, whole.status);
    EXPECT_TRUE(Has(whole.out, "\"complete\":true,\"boundReached\":false")) << whole.out;
    EXPECT_TRUE(Has(whole.out, "\"message\":\"undefined label:unreachable_in_time\"")) << whole.out;
}

// A long straight script is no reason to stop: every command on it is met once, so its
// states, however many, are not what the bound counts.
TEST_F(CheckTest, AStraightScriptIsNotBounded) {
    std::string script;
    for (int i = 0; i < 500; i++) script += ":l" + std::to_string(i) + "\n";
    Script(script + S(LINE) + "\n!");
    ToolRun run = Check("--bound 50");
    EXPECT_EQ(0, run.status) << run.out;
    EXPECT_FALSE(Has(run.out, "bound reached")) << run.out;
    EXPECT_TRUE(Has(run.out, "quillmere-check: 502 states explored, 1 of 1 dialogue line reached, 0 errors, "
                             "0 warnings, 0 notes\n"))
        << run.out;
}

TEST_F(CheckTest, CleanGameExitsZero) {
    Script("bg bg.bmp\ncr 0 a.bmp\nmr 0 0.5\nn " + S(JIA) + "\n" + S(LINE) + "\nsi [" + S(JIA) + "] si [" + S(YI) +
           "] sl\nif $0 eq 1 two\n" + S(LINE2) + "\ngo end\n:two\nn ~\n" + S(LINE3) + "\n:end\n!");
    Background();
    Harness_WriteBmp("qms/media/a.bmp", 40, 100, 200, 0, 0);
    ToolRun run = Check();
    EXPECT_EQ(0, run.status) << run.out;
    EXPECT_EQ("quillmere-check: 17 states explored, 3 of 3 dialogue lines reached, 0 errors, 0 warnings, 0 notes\n",
              run.out);
    EXPECT_FALSE(Has(run.err, "ERROR!")) << run.err;
}

// The checks that need no run, one small game each.
TEST_F(CheckTest, FindingsThatNeedNoRun) {
    struct Case {
        const char *what;
        std::string script;
        void (*setup)(void);
        int status;
        std::string expected;
    } cases[] = {
        {"a line taller than the window", S(LINE) + "\\n" + LINE + "\\n" + LINE + "\\n" + LINE + "\\n" + LINE2 + "\n!",
         nullptr, 1,
         "main.qms:1:1: warning: dialogue line needs 5 text lines; the message window holds 4 (textY 182, "
         "lineMax 20)\n"},
        {"a line that wraps onto a fifth row",
         "[\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1" /* 啊 x10 */
         "\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1" /* 啊 x10 */
         "\\n\\n\\n" + S(LINE2) + "]\n!",
         nullptr, 1, "main.qms:1:1: warning: dialogue line needs 5 text lines"},
        {"a choice wider than select.bmp",
         "bg bg.bmp\nsi [\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1" /* 啊 x8 */
         "\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1" /* 啊 x8 */ "] sl\n!",
         Background, 1, "main.qms:2:4: warning: choice text is 208 pixels wide; select.bmp is 200\n"},
        {"a speaker name wider than the name box", "n [" + S(JIA) + S(JIA) + S(JIA) + S(JIA) + S(JIA) + "]\n!",
         nullptr, 1, "main.qms:1:3: warning: speaker name is 65 pixels wide; the name box message_name.bmp is 60\n"},
        {"a picture far larger than the screen", "bg huge.bmp\n" + S(LINE) + "\n!",
         [] { Harness_WriteBmp("qms/media/huge.bmp", 1280, 960, 10, 20, 30); }, 1,
         "main.qms:1:4: warning: huge.bmp is 1280x960, 16 screens of pixels: each time it is shown the engine "
         "decodes it whole (about 5 MB) to draw 320x240 of it; scale it down to the size it shows at\n"},
        {"colour codes that pick no colour", S(LINE) + "\\c9" + S(LINE2) + "\\cg" + S(LINE) + "\\c8" + S(LINE2) + "\n!",
         nullptr, 1,
         "main.qms:1:3: warning: \\c9 picks no colour (the codes are \\c0 to \\c8): the colour stays and the 9 is not drawn\n"
         "main.qms:1:8: warning: \\cg picks no colour (the codes are \\c0 to \\c8): the colour stays and the g is not drawn\n"},
        {"a character outside GB2312", S(LINE) + "\x81\x40" /* 丂, GBK only */ "\n!", nullptr, 1,
         "main.qms:1:3: warning: bytes 0x81 0x40 are not a GB2312 character; the font has no glyph for them\n"},
        {"a character whose glyph is blank", "si [A" + S(LINE) + "]\n!",
         [] {
             static const unsigned char none[24] = {0};
             Harness_WriteFontCell("qms/hzk12.hzk", 0xB0, 0xA2, none);
         },
         1, "main.qms:1:7: warning: character " "\xe9\x98\xbf" /* 阿 */ " (0xB0 0xA2) has a blank glyph in qms/hzk12.hzk\n"},
        {"an image no branch reaches that does not decode", "go end\nbg notes.txt\n:end\n!",
         [] { Harness_WriteFile("qms/media/notes.txt", "not a picture"); }, 1,
         "main.qms:2:4: warning: can not load image:(path):qms/media/notes.txt\n"},
        {"a file that differs from a used name only in case", "go end\ncr 1 A.bmp\n:end\n!", Characters, 1,
         "main.qms:2:6: warning: file qms/media/a.bmp differs from the name used, A.bmp, only in case\n"},
        {"a label defined twice", ":here\n" + S(LINE) + "\n  :here\n!", nullptr, 1,
         "main.qms:3:3: warning: label here is defined twice; a jump goes to whichever definition was recorded "
         "first\n  first definition: main.qms:1:1\n"},
        {"a fixed screen's picture that is missing", S(LINE) + "\n!",
         [] { remove("qms/media/back_save.jpg"); }, 1,
         "back_save.jpg: error: can not open image:(path):qms/media/back_save.jpg\n"
         "  the save screen (system menu, first item) shows it\n"},
        {"a line no branch reaches", "go end\n" + S(LINE) + "\n:end\n!", nullptr, 0,
         "main.qms:2:1: note: dialogue line is never reached from a new game\n"},
        {"a file nothing uses", "!", [] { Harness_WriteBmp("qms/media/spare.bmp", 8, 8, 0, 0, 0); }, 0,
         "qms/media/spare.bmp: note: file is never used\n"},
        {"a voice no branch reaches that does not decode", "go end\nvoice notes.txt\n:end\n!",
         [] { Harness_WriteFile("qms/media/notes.txt", "not a sound"); }, 1,
         "main.qms:2:7: warning: can not load sound:(path):qms/media/notes.txt\n"},
        {"title music that does not decode", S(LINE) + "\n!",
         [] {
             Harness_WriteFile("qms/media/config.qms", "titleBgm notes.txt " + S(GAME_CONFIG));
             Harness_WriteFile("qms/media/notes.txt", "not a sound");
         },
         1,
         "config.qms: error: can not load sound:(path):qms/media/notes.txt\n"
         "  the title screen plays it (titleBgm) when the game starts\n"},
        {"sounds: a used one is no note, an unused one is", "bgm m.wav se s.wav voice v.wav\n" + S(LINE) + "\n!",
         [] {
             for (const char *name : {"m.wav", "s.wav", "v.wav", "spare.wav"})
                 Harness_WriteFile(std::string("qms/media/") + name, Harness_Wav(0, 0, 0.1));
         },
         0,
         "qms/media/spare.wav: note: file is never used\n"
         "quillmere-check: 5 states explored, 1 of 1 dialogue line reached, 0 errors, 0 warnings, 1 note\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Script(c.script);
        if (c.setup) c.setup();
        ToolRun run = Check("--notes");
        EXPECT_EQ(c.status, run.status) << run.out;
        EXPECT_TRUE(Has(run.out, c.expected)) << "expected:\n" << c.expected << "got:\n" << run.out;
    }
}

// A frame rate the pacing has no period for is named with the rate the game gets.
TEST_F(CheckTest, FrameRateOutOfRange) {
    const struct {
        const char *settings;  // qms/config.qms
        std::string expected;  // the finding, or "" for none
    } cases[] = {
        {"debug fps 0", ""},  // the documented default: 15 frames a second
        {"debug fps -5", "qms/config.qms:1:7: warning: fps -5 is outside 1 to 1000: the game runs at 1000 frames a second\n"},
        {"debug\nfps 5000", "qms/config.qms:2:1: warning: fps 5000 is outside 1 to 1000: the game runs at 1000 frames a second\n"},
        {"debug fps 5000 fps 30", ""},  // the last rate given is the one used
        {"debug fps 30\nfps -1", "qms/config.qms:2:1: warning: fps -1 is outside 1 to 1000: the game runs at 1000 frames a second\n"},
        {"debug fps 1", ""},
        {"debug fps 1000", ""},
        {"debug", ""},  // no rate given: the default, nothing to say
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.settings);
        TearDown();
        SetUp();
        Script(S(LINE) + "\n!");
        Harness_WriteFile("qms/config.qms", c.settings);
        ToolRun run = Check();
        if (c.expected.empty()) {
            EXPECT_FALSE(Has(run.out, "fps")) << run.out;
            EXPECT_EQ(0, run.status) << run.out;
        } else {
            EXPECT_TRUE(Has(run.out, c.expected)) << "expected:\n" << c.expected << "got:\n" << run.out;
            EXPECT_EQ(1, run.status) << run.out;
        }
    }
}

// A release game: the same checks read the package, and its members are what counts.
TEST_F(CheckTest, PackageMembers) {
    auto member = [](const std::string &name, const std::string &data) {
        std::string h(PKG_BLOCK, '\0');
        h.replace(0, name.size(), name);
        char size[13];
        snprintf(size, sizeof size, "%011zo", data.size());
        h.replace(124, 12, std::string(size, 12));
        std::string d = data;
        d.resize((data.size() + PKG_BLOCK - 1) / PKG_BLOCK * PKG_BLOCK, '\0');
        return h + d;
    };
    std::string package;
    package += member("config.qms", GAME_CONFIG);
    package += member("main.qms", S(LINE) + "\nbg missing.jpg\n!");
    for (const char *name : {"message.bmp", "message_name.bmp", "select.bmp", "back_save.jpg", "back_load.jpg"})
        package += member(name, Harness_ReadFile(std::string("qms/media/") + name));
    package += member("Title.jpg", Harness_ReadFile("qms/media/title.jpg"));
    package += member("readme.txt", "left over");
    package += std::string(2 * PKG_BLOCK, '\0');
    Harness_WriteFile("qms/game.qmp", package);
    Harness_WriteFile("qms/config.qms", "!");

    ToolRun run = Check("--notes");
    EXPECT_EQ(1, run.status);
    EXPECT_TRUE(Has(run.out, "main.qms:2:1: error: can not open image in package:missing.jpg\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "title.jpg: error: can not open image in package:title.jpg\n"
                             "  the title screen shows it when the game starts\n"))
        << run.out;
    EXPECT_TRUE(Has(run.out, "title.jpg: warning: package member Title.jpg differs from the name used, title.jpg, "
                             "only in case\n"))
        << run.out;
    // Headers without a checksum, as a writer that fills in only name and size leaves
    // them: read all the same, and said once.
    EXPECT_TRUE(Has(run.out, "quillmere-check: warning: qms/game.qmp: 9 member headers have a checksum that does "
                             "not match, the first config.qms: the engine reads them all the same, but the file "
                             "may be damaged\n"))
        << run.out;
    EXPECT_TRUE(Has(run.out, "readme.txt: note: package member is never used\n")) << run.out;
    EXPECT_FALSE(Has(run.out, "Title.jpg: note")) << "a member that differs only in case is reported once";
}

// --json: the findings as editors and CI read them.
TEST_F(CheckTest, JsonOutput) {
    Script("si [" + S(JIA) + "] si \"B\" sl\nif $0 eq 1 b\ngo end\n:b\n" + S(LINE) + "\n  go away\n:end\n!");
    ToolRun run = Check("--json");
    EXPECT_EQ(1, run.status);
    EXPECT_TRUE(Has(run.out, "{\"game\":\".\",\"mode\":\"game\",\"complete\":true,\"boundReached\":false,"
                             "\"bound\":100000,\"states\":"))
        << run.out;
    EXPECT_TRUE(Has(run.out, "\"linesReached\":1,\"linesTotal\":1,\"errors\":1,\"warnings\":0,\"notes\":0,")) << run.out;
    EXPECT_TRUE(Has(run.out, "{\"severity\":\"error\",\"file\":\"main.qms\",\"line\":6,\"column\":3,\"offset\":"))
        << run.out;
    EXPECT_TRUE(Has(run.out, "\"message\":\"undefined label:away\",\"origin\":\"new game\",\"witness\":[{\"row\":1,"
                             "\"text\":\"\\\"B\\\"\",\"file\":\"main.qms\",\"line\":1,\"column\":"))
        << run.out;
}

TEST_F(CheckTest, GamesThatCannotRun) {
    ToolRun twoFolders = Check("no-such-dir");
    EXPECT_EQ(2, twoFolders.status);
    EXPECT_TRUE(Has(twoFolders.err, "usage: quillmere-check")) << twoFolders.err;

    ToolRun noFolder = Check("", "no-such-dir");
    EXPECT_EQ(2, noFolder.status);
    EXPECT_EQ("quillmere-check: error: the game does not start: can not enter the game folder no-such-dir: No such "
              "file or directory\n",
              noFolder.err);

    remove("qms/config.qms");
    Script("!");
    ToolRun noSettings = Check();
    EXPECT_EQ(2, noSettings.status);
    EXPECT_EQ("quillmere-check: error: the game does not start: can not open script:qms/config.qms\n", noSettings.err);
    EXPECT_EQ("", noSettings.out);
}

// --saves: saves written by the engine for one version of the script, checked against the
// script as it is now.
TEST_F(CheckTest, SavesAgainstAnEditedScript) {
    const std::string before = S(LINE) + "\n:mid\n" + S(LINE2) + "\n" + S(LINE3) + "\n!";
    Script(before);
    // A save is made while a line is shown: scriptOffset is that line's command start.
    auto save = [&](const char *path, const std::string &line, bool withLabel) {
        Save_NewGame();
        gameState.scriptOffset = (int32_t)before.find(line) - 1;
        if (withLabel) Label_Add("mid", (int32_t)before.find(":mid") + 4);
        Save_Write(path);
    };
    save("qms/save/0.qmd", LINE2, true);
    save("qms/save/1.qmd", LINE3, false);
    Script_SetBuffer(nullptr);

    ToolRun unchanged = Check("--saves");
    EXPECT_EQ(0, unchanged.status) << unchanged.out;
    EXPECT_TRUE(Has(unchanged.out, "quillmere-check: 2 save files checked,")) << unchanged.out;

    // Two empty lines put in front: both saves now point into the middle of a token.
    Script("\n\n" + before);
    Harness_WriteFile("qms/save/4.qmd", "short");
    ToolRun edited = Check("--saves");
    EXPECT_EQ(1, edited.status);
    EXPECT_TRUE(Has(edited.out, "qms/save/0.qmd: error: resumes at main.qms:4:3, which is not the start of a "
                                "dialogue line: the script changed after the save was written\n"
                                "  there it reads: id\n"
                                "qms/save/0.qmd: error: label mid points to main.qms:4:3, where it is no longer "
                                "defined: a jump to it would land elsewhere\n"))
        << edited.out;
    EXPECT_TRUE(Has(edited.out, "qms/save/1.qmd: error: resumes at main.qms:5:2, which is not the start of a dialogue "
                                "line: the script changed after the save was written\n"
                                "  there it reads: " "\xe6\x8c\xa8" /* 挨 */ "\n"))
        << edited.out;
    EXPECT_TRUE(Has(edited.out, "qms/save/4.qmd: error: damaged save file:qms/save/4.qmd (5 bytes, shorter than the "
                                "1684-byte head)\n  the engine refuses to load this save\n"))
        << edited.out;
    EXPECT_TRUE(Has(edited.out, "quillmere-check: 3 save files checked,")) << edited.out;
}

// The tool and the engine judge save files with one check, so they agree on every file:
// the tool reports exactly the files a player could not load, and only those.
TEST_F(CheckTest, SavesAreJudgedAsTheEngineJudgesThem) {
    debug = 1;
    const std::string script = S(LINE) + "\n:mid\n" + S(LINE2) + "\nsi A si B sl\nif $0 eq 0 mid\n" + S(LINE3) + "\n!";
    Script(script);
    const int32_t line2 = (int32_t)script.find(LINE2), mid = (int32_t)script.find(":mid") + 4;
    struct Case {
        const char *what;
        int32_t offset;
        LabelRecords labels;
        const char *scriptName;
        const char *bytes;      // instead of a written save
        const char *bg = "";    // the stage's background
        const char *music = "";
    };
    const std::vector<Case> cases = {
        {"at the first line", 0, {}, "main.qms", nullptr},
        {"at a line after a label, with it", line2 - 1, {{"mid", mid}}, "main.qms", nullptr},
        {"in the whitespace before a line", line2 - 1, {{"mid", mid}, {"mid", mid}}, "main.qms", nullptr},
        {"inside a line", line2 + 1, {}, "main.qms", nullptr},
        {"before a command", mid, {}, "main.qms", nullptr},
        {"a label moved", 0, {{"mid", mid + 1}}, "main.qms", nullptr},
        {"a label gone", 0, {{"gone", mid}}, "main.qms", nullptr},
        {"more records than allowed", 0, LabelRecords(SAVE_LABELS_MAX + 1, {"mid", mid}), "main.qms", nullptr},
        {"a script the game has not", 0, {}, "act9.qms", nullptr},
        {"too short", 0, {}, "", "short"},
        {"no zero byte in a name", 0, {}, "", "\x01"},
        {"a background the game has", 0, {}, "main.qms", nullptr, "bg.bmp"},
        {"a background the game has not", 0, {}, "main.qms", nullptr, "renamed.bmp"},
        {"music the game has not: played without", 0, {}, "main.qms", nullptr, "", "renamed.ogg"},
        {"music out of the media folder, a FIFO there", 0, {}, "main.qms", nullptr, "", "../fifo.ogg"},
    };
    Background();
    ASSERT_EQ(0, mkfifo("qms/fifo.ogg", 0600));  // never opened: a blocking open would hang the tool
    for (size_t i = 0; i < cases.size(); i++) {
        const Case &c = cases[i];
        const std::string path = "qms/save/" + std::to_string(i) + ".qmd";
        if (c.bytes) {
            std::string f = c.bytes;
            if (f == "\x01") f = std::string(1684, 'n');
            Harness_WriteFile(path, f);
            continue;
        }
        Script_SetBuffer(Str_Dup(script.c_str()));
        Str_Copy(gameState.scriptName, RES_NAME_MAX, c.scriptName, "test");
        Str_Copy(gameState.bgName, RES_NAME_MAX, c.bg, "test");
        Str_Copy(soundMusic, sizeof soundMusic, c.music, "test");
        gameState.scriptOffset = c.offset;
        for (const auto &l : c.labels) Label_Add(l.first.c_str(), l.second);
        // Written as the engine writes, but without its compaction of a long list.
        Save_Write(path.c_str());
        if (c.labels.size() > (size_t)SAVE_LABELS_MAX) {
            std::string f = Harness_ReadFile(path).substr(0, 1680);
            const uint32_t n = (uint32_t)c.labels.size();
            f += std::string({(char)(n & 0xFF), (char)(n >> 8 & 0xFF), (char)(n >> 16 & 0xFF), (char)(n >> 24)});
            std::string rec = "mid" + std::string(29, '\0');
            rec += std::string({(char)(mid & 0xFF), (char)(mid >> 8 & 0xFF), 0, 0});
            for (uint32_t k = 0; k < n; k++) f += rec;
            Harness_WriteFile(path, f);
        }
    }
    Script_SetBuffer(nullptr);
    soundMusic[0] = '\0';
    const ToolRun run = Check("--saves");
    EXPECT_TRUE(Has(run.out, "quillmere-check: " + std::to_string(cases.size()) + " save files checked,")) << run.out;
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(cases[i].what);
        const std::string path = "qms/save/" + std::to_string(i) + ".qmd";
        SaveCheck check;
        Save_Check(path.c_str(), &check);
        EXPECT_EQ(check.verdict != SAVE_FITS, Has(run.out, path + ": error:")) << check.report << "\n" << run.out;
    }
    // Both ways round, the table holds files that load and files that do not.
    EXPECT_TRUE(Has(run.out, "qms/save/3.qmd: error:"));
    EXPECT_FALSE(Has(run.out, "qms/save/1.qmd: error:"));
    EXPECT_TRUE(Has(run.out, "qms/save/12.qmd: error: save file does not fit the game's script:qms/save/12.qmd (the "
                             "game has no picture renamed.bmp)\n"))
        << run.out;
    EXPECT_TRUE(Has(run.out, "qms/save/13.qmd: warning: music renamed.ogg is no longer in the game\n"
                             "  a player who loads this save hears no music until the script's next bgm\n"))
        << run.out;
    EXPECT_TRUE(Has(run.out, "qms/save/14.qmd: error: damaged save file:qms/save/14.qmd (QMEX block music "
                             "../fifo.ogg leads out of the media folder)\n"))
        << run.out;
}

// What no play reads is no part of a save's check: a token over the limit after the end
// marker leaves every save loadable, in the engine and in the tool alike.
TEST_F(CheckTest, SavesIgnoreTextNoPlayReads) {
    const std::string script = S(LINE) + "\n:mid\n" + S(LINE2) + "\n!\n[" + std::string(MAX_TOKEN, 'x') + "]\n";
    Script(script);
    Save_NewGame();
    gameState.scriptOffset = (int32_t)script.find(LINE2) - 1;
    Label_Add("mid", (int32_t)script.find(":mid") + 4);
    Save_Write("qms/save/0.qmd");
    Script_SetBuffer(nullptr);
    SaveCheck check;
    Save_Check("qms/save/0.qmd", &check);
    EXPECT_EQ(SAVE_FITS, check.verdict) << check.report;
    const ToolRun run = Check("--saves");
    EXPECT_FALSE(Has(run.out, "qms/save/0.qmd:")) << run.out;
    EXPECT_TRUE(Has(run.out, "quillmere-check: 1 save file checked,")) << run.out;
}

// A save that resumes well is played on from where it stands: errors ahead of it count.
TEST_F(CheckTest, SavesArePlayedOnFromWhereTheyStand) {
    const std::string script = S(LINE) + "\n" + S(LINE2) + "\nsi A si B sl\nif $0 eq 1 b\ngo end\n:b\nbroken\n:end\n!";
    Script(script);
    Save_NewGame();
    gameState.scriptOffset = (int32_t)script.find(LINE2) - 1;
    Save_Write("qms/save/2.qmd");
    Script_SetBuffer(nullptr);
    ToolRun run = Check("--saves");
    EXPECT_EQ(1, run.status);
    EXPECT_TRUE(Has(run.out, "main.qms:7:1: error: unknow command:broken\n"
                             "  reached from qms/save/2.qmd by choosing:\n"
                             "    main.qms:3:11: row 1: B\n"))
        << run.out;
}

// The story and staging commands: their operands where no play goes, the variables only
// read or only written, and staging that the exploration passes without a player.
TEST_F(CheckTest, StoryVariablesAndStaging) {
    struct Case {
        const char *what;
        std::string script;
        int status;
        std::vector<std::string> expected, absent;
    } cases[] = {
        {"a variable read but never set", "if $3 eq 1 x\n" + S(LINE) + "\n:x\n!", 1,
         {"main.qms:1:4: warning: variable $3 is read but never set (it is always 0)\n"}, {"never read"}},
        {"a variable set but never read", "set $4 1\nadd $4 $0\n" + S(LINE) + "\n!", 1,
         {"main.qms:1:5: warning: variable $4 is set but never read\n"}, {"$0"}},
        {"operands no play reaches", "go end\nset $1 x\nadd $30 1\nwait -5\nfadein 1s\n:end\n" + S(LINE) + "\n!", 1,
         {"main.qms:2:8: warning: not a number in [set] command:x\n",
          "main.qms:3:5: warning: variable out of range in [add] command:$30 (only $0 to $29)\n",
          "main.qms:4:6: warning: not a duration in [wait] command:-5 (a whole number of milliseconds, 0 or more)\n",
          "main.qms:5:8: warning: not a duration in [fadein] command:1s (a whole number of milliseconds, 0 or more)\n"},
         {": error:"}},
        {"an operand a play reaches: the engine's error, once", "set n 1\n!", 1,
         {"main.qms:1:1: error: not a variable in [set] command:n\n"}, {"warning: not a variable"}},
        {"a capped counter and staging check clean",
         "bg bg.bmp\nfadein 300\n:loop\nadd $1 1\n" + S(LINE) + "\nif $1 lt 3 again\ndissolve 200\n" + S(LINE2) +
             "\nwait 100\nfadeout 300\ngo end\n:again\nsi A si B sl\nif $0 eq 0 loop\nset $2 $1\nif $2 eq 9 loop\n" +
             S(LINE3) + "\n:end\n!",
         0, {"3 of 3 dialogue lines reached, 0 errors, 0 warnings"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Background();
        Script(c.script);
        ToolRun run = Check("--notes");
        EXPECT_EQ(c.status, run.status) << run.out;
        for (const std::string &e : c.expected) EXPECT_TRUE(Has(run.out, e)) << "expected:\n" << e << "got:\n" << run.out;
        for (const std::string &a : c.absent) EXPECT_FALSE(Has(run.out, a)) << a << " in:\n" << run.out;
    }
}

// A counter that grows on every pass of a loop makes each pass a new state: the bound
// ends the exploration with its warning instead of running for ever.
TEST_F(CheckTest, ACounterWithoutCapMeetsTheBound) {
    Script(":loop\nadd $1 1\n" + S(LINE) + "\nsi A si B sl\nif $0 eq 0 loop\nif $1 eq 0 never\n!\n:never\n!");
    ToolRun run = Check("--bound 500");
    EXPECT_EQ(1, run.status) << run.out;
    EXPECT_TRUE(Has(run.out, "quillmere-check: warning: bound reached after 500 states")) << run.out;
    EXPECT_TRUE(Has(run.out, "quillmere-check: note: the game counts with set or add")) << run.out;
}

// The persistent flags are explored like the variables, from none set (a first play),
// and the players' flags file is neither read nor written.
TEST_F(CheckTest, FlagsAreExploredAndTheirFileLeftAlone) {
    Harness_WriteFile("qms/save/flags.qmf", "not a flags file: the checker never reads it");
    Script("si A si B sl\nif $0 eq 1 b\nset $20 1\n:b\nif $20 eq 1 seen\n" + S(LINE) + "\n:seen\n" + S(LINE2) + "\n!");
    ToolRun run = Check();
    EXPECT_EQ(0, run.status) << run.out;
    EXPECT_TRUE(Has(run.out, "2 of 2 dialogue lines reached, 0 errors, 0 warnings")) << run.out;
    EXPECT_EQ("not a flags file: the checker never reads it", Harness_ReadFile("qms/save/flags.qmf"));
}

// The story graph shows what each block remembers.
TEST_F(CheckTest, GraphShowsTheSets) {
    Script("si A si B sl\nif $0 eq 1 b\nset $1 1\ngo end\n:b\nadd $1 $0\n:end\nif $1 eq 1 one\n" + S(LINE) +
           "\n:one\n" + S(LINE2) + "\n!");
    Check("--graph story.dot");
    const std::string dot = Harness_ReadFile("story.dot");
    EXPECT_TRUE(Has(dot, "\\nset $1 1")) << dot;
    EXPECT_TRUE(Has(dot, ":b\\n\\nadd $1 $0")) << dot;
    EXPECT_TRUE(Has(dot, "label=\"$1 eq 1\"")) << dot;
}

// Every command and every settings key of the engine's tables, through the checker (its
// syntax walk, the exploration and the story graph) and the demo's own lint: each line
// is read as a line and reached, no key is unknown.
TEST_F(CheckTest, EveryCommandAndKeyIsKnownToEveryTool) {
    const EveryCommand game = Harness_EveryCommandGame();
    Script(game.main);
    Script(game.next, "next.qms");
    WriteEverySetting("textX 20 textY 186\n!");  // inside the window for demo-lint too
    const std::string lines = std::to_string(game.lines.size());
    ToolRun run = Check("--graph every.dot");
    EXPECT_EQ(0, run.status) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, lines + " of " + lines + " dialogue lines reached, 0 errors, 0 warnings, 0 notes"))
        << run.out;
    const std::string dot = Harness_ReadFile("every.dot");
    EXPECT_FALSE(Has(dot, "unreached")) << dot;
    EXPECT_FALSE(Has(dot, "undefined label")) << dot;

    const std::string lint = std::string(QM_BINARY_DIR) + "/demo/bin/demo-lint";
    if (access(lint.c_str(), X_OK) != 0) GTEST_SKIP() << "demo-lint is not built";
    int status = -1;
    const std::string out = Harness_Run(lint + " qms/media main.qms next.qms 2>&1", &status);
    EXPECT_EQ(0, status) << out;
}

// The demo game checks clean when it has been built.
TEST(CheckDemo, DemoChecksClean) {
    const std::string demo = std::string(QM_BINARY_DIR) + "/demo";
    if (access((demo + "/qms/game.qmp").c_str(), R_OK) != 0) GTEST_SKIP() << "the demo game is not built";
    const std::string command = std::string(QM_CHECK_TOOL) + " " + demo + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
}

#endif  // QM_CHECK_TOOL

// The interpreter's seams, in process: the step hook sees every command start, the line
// hook replaces the dialogue wait and the choice hook the menu, so nothing is drawn.
class CmdHooksTest : public EngineTest {
protected:
    void TearDown() override {
        cmdStepHook = nullptr;
        cmdLineHook = nullptr;
        cmdChoiceHook = nullptr;
        EngineTest::TearDown();
    }
};

std::vector<int32_t> steps;
std::vector<std::string> lines;

TEST_F(CmdHooksTest, HooksReplaceTheScreens) {
    Harness_WriteDebugGame(GAME_CONFIG);
    const std::string script = "n x\n" + S(LINE) + "\nsi A si B sl\nif $0 eq 1 two\ngo end\n:two " + LINE2 + "\n:end !";
    Harness_WriteFile("qms/media/main.qms", script);
    steps.clear();
    lines.clear();
    cmdStepHook = [](int32_t offset) { steps.push_back(offset); };
    cmdLineHook = [] { lines.push_back(msgText); };
    cmdChoiceHook = [] {
        EXPECT_EQ(1, msgHidden);
        EXPECT_EQ(2, gameState.choiceCount);
        for (int i = 0; i < gameState.choiceCount; i++) free(gameState.choiceSlots[i]);
        gameState.choiceCount = 0;
        gameState.vars[0] = 1;
    };
    Save_NewGame();
    Cmd_Run();

    // n, line, si, si, sl, if (which jumps past the label), line, :end, end marker.
    const std::vector<int32_t> expected = {
        0,
        (int32_t)script.find(LINE) - 1,
        (int32_t)script.find("si A") - 1,
        (int32_t)script.find(" si B"),
        (int32_t)script.find(" sl"),
        (int32_t)script.find("if") - 1,
        (int32_t)script.find(":two") + 4,
        (int32_t)script.find(LINE2) + 4,
        (int32_t)script.find(":end") + 4,
    };
    EXPECT_EQ(expected, steps);
    EXPECT_EQ((std::vector<std::string>{LINE, LINE2}), lines);
    EXPECT_EQ(0, Harness_Frames()) << "no line waited and no menu was drawn";
}

// A hook that throws ends the play through the exception; the next play starts clean.
TEST_F(CmdHooksTest, AHookMayEndThePlay) {
    Harness_WriteDebugGame(GAME_CONFIG);
    Harness_WriteFile("qms/media/main.qms", S(LINE) + "\n" + LINE2 + "\n!");
    struct Stop {};
    cmdLineHook = [] { throw Stop{}; };
    Save_NewGame();
    EXPECT_THROW(Cmd_Run(), Stop);
    EXPECT_EQ(0, gameState.scriptOffset) << "stopped in the first command";
    Stage_FreeAll();
    cmdLineHook = nullptr;
    lines.clear();
    cmdLineHook = [] { lines.push_back(msgText); };
    Save_NewGame();
    Cmd_Run();
    EXPECT_EQ((std::vector<std::string>{LINE, LINE2}), lines);
}

}  // namespace

// Every command of the table, run by the interpreter: each handler reads as many operands
// as its row names, so the line after each command is shown, in the order the walk by
// the table reads them.
TEST_F(CmdHooksTest, EveryCommandReadsTheOperandsOfItsRow) {
    Harness_WriteDebugGame(GAME_CONFIG);
    const EveryCommand game = Harness_EveryCommandGame();
    Harness_WriteFile("qms/media/main.qms", game.main);
    Harness_WriteFile("qms/media/next.qms", game.next);
    lines.clear();
    cmdLineHook = [] { lines.push_back(msgText); };
    cmdChoiceHook = [] {
        for (int i = 0; i < gameState.choiceCount; i++) free(gameState.choiceSlots[i]);
        gameState.choiceCount = 0;
        gameState.vars[0] = 0;
    };
    Save_NewGame();
    Cmd_Run();
    EXPECT_EQ(game.lines, lines);
    std::vector<std::string> walked = WalkedLines(game.main);
    for (const std::string &line : WalkedLines(game.next)) walked.push_back(line);
    EXPECT_EQ(game.lines, walked);
}

// Every key of the engine's settings tables is read by the engine's readers into its
// setting, and a word that is no key is passed over with its value.
TEST_F(CmdHooksTest, EverySettingsKeyIsRead) {
    Harness_WriteDebugGame(GAME_CONFIG);
    for (size_t i = 0; i < configGameKeyCount; i++) {
        const ConfigKey &k = configGameKeys[i];
        SCOPED_TRACE(k.key);
        Harness_WriteFile("qms/media/config.qms", std::string("nokey 9 ") + k.key + " 7 !");
        Config_LoadGame();
        if (k.value == CONFIG_NAME)
            EXPECT_STREQ("7", k.name);
        else
            EXPECT_EQ(7, *k.number);
    }
    for (size_t i = 0; i < configEngineKeyCount; i++) {
        const ConfigKey &k = configEngineKeys[i];
        SCOPED_TRACE(k.key);
        Harness_WriteFile("qms/config.qms", std::string("nokey 9 ") + k.key + " 7 !");
        Config_LoadEngine();
        EXPECT_EQ(k.value == CONFIG_FLAG ? 1 : 7, *k.number);
    }
}

// "Did you mean": the word an author most likely meant, or none.
TEST(NearestWordTest, TypoTable) {
    const struct {
        const char *typed, *expected;  // "" for no suggestion
    } cases[] = {
        {"bmg", "bgm"},    // two neighbours swapped is one edit, and beats "bg" (a deletion) by its length
        {"fsp", "fps"},    // a swap in a settings key
        {"sawp", ""},      // not near any command
        {"mz", "mr"},      // ties of one length: the table's first
        {"BG", "bg"},      // case alone
        {"texty", "textY"},  // a change of case is half a step
        {"n", ""},         // the word itself is no suggestion
        {"go", ""},
        {"swtich", "switch"},
    };
    for (const auto &c : cases) {
        const char *meant = Lang_NearestCommand(c.typed);
        if (strcmp(c.typed, "fsp") == 0 || strcmp(c.typed, "texty") == 0) {
            std::vector<const char *> keys;
            for (size_t i = 0; i < configEngineKeyCount; i++) keys.push_back(configEngineKeys[i].key);
            for (size_t i = 0; i < configGameKeyCount; i++) keys.push_back(configGameKeys[i].key);
            meant = Lang_Nearest(c.typed, keys.data(), keys.size());
        }
        EXPECT_STREQ(c.expected, meant ? meant : "") << c.typed;
    }
}

// The same warning at many places is one finding, printed with its other places and
// counted once.
TEST_F(CheckTest, AWarningSaidAlikeIsPrintedOnce) {
    const std::string wide = "n [" + S(JIA) + S(JIA) + S(JIA) + S(JIA) + S(JIA) + "]\n";
    Script(wide + S(LINE) + "\n" + wide + S(LINE2) + "\n" + wide + S(LINE) + "\n!");
    ToolRun run = Check();
    EXPECT_TRUE(Has(run.out, "main.qms:1:3: warning: speaker name is 65 pixels wide; the name box message_name.bmp is 60\n"
                             "  and 2 more like it: main.qms:3:3, main.qms:5:3\n"))
        << run.out;
    EXPECT_TRUE(Has(run.out, ", 0 errors, 1 warning, ")) << run.out;
}

// Output files named on the command line are the user's: a relative path is taken from
// the working folder, not from the game folder the checker plays in.
TEST_F(CheckTest, OutputPathsAreTheWorkingFoldersOwn) {
    Script(S(LINE) + "\n!");
    ASSERT_EQ(0, mkdir("elsewhere", 0777));
    int status = -1;
    Harness_Run(std::string("cd elsewhere && ") + QM_CHECK_TOOL + " --graph story.dot --json-file found.json .. 2>&1",
                &status);
    EXPECT_EQ(0, status);
    EXPECT_TRUE(Has(Harness_ReadFile("elsewhere/story.dot"), "digraph"));
    EXPECT_TRUE(Has(Harness_ReadFile("elsewhere/found.json"), "\"errors\":0,"));
    EXPECT_EQ("", Harness_ReadFile("story.dot")) << "written into the game folder";
}
