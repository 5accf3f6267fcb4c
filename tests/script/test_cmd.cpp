// The command interpreter: scripts run headless through Cmd_Run in a debug-mode game.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/config.h"
#include "gfx/font.h"
#include "harness/harness.h"
#include "platform/input.h"
#include "platform/sys.h"
#include "platform/video.h"
#include "save/save.h"
#include "script/cmd.h"
#include "script/label.h"
#include "script/script.h"
#include "script/stage.h"
#include "ui/msg.h"

namespace {

const char *const LINE = "\xb0\xa1\xb0\xa2" /* 啊阿 */;

class CmdTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Harness_WriteDebugGame();
        Harness_WriteBmp("qms/media/tall.bmp", 40, 100, 200, 0, 0);
        Harness_WriteBmp("qms/media/short.bmp", 50, 60, 0, 200, 0);
        Harness_WriteBmp("qms/media/odd.bmp", 101, 30, 0, 0, 200);
        Harness_WriteBmp("qms/media/bg.bmp", 320, 240, 50, 50, 50);
    }
    void Install(const std::string &script) { Harness_Install(script); }
    void Play(const std::string &script) { Harness_Play(script); }
    // Runs the installed script and returns the fatal report it must end with.
    std::string RunFatal() {
        try {
            Cmd_Run();
        } catch (const FatalError &e) {
            return e.what();
        }
        ADD_FAILURE() << "the play ended without a fatal report";
        return "";
    }
    std::string PlayFatal(const std::string &script) {
        Install(script);
        return RunFatal();
    }
};

// "if" jumps when the comparison holds; either way its label token is consumed, so a
// failed test goes on with "n no" rather than reading the label as a command. (A
// label after the end marker could not be found: the forward scan stops there.)
TEST_F(CmdTest, IfComparesSignedIntegersAndVariables) {
    struct Case {
        const char *left, *op, *right;
        bool jumps;
    } cases[] = {
        {"3", "lt", "5", true},    {"3", "le", "5", true},    {"3", "eq", "5", false},
        {"5", "eq", "5", true},    {"5", "le", "5", true},    {"5", "lt", "5", false},
        {"5", "le", "3", false},   {"-5", "lt", "-3", true},  {"-3", "le", "-5", false},
        {"-1", "lt", "0", true},   {"$0", "eq", "0", true},   {"$19", "eq", "42", true},
        {"$3", "lt", "$0", true},  {"$3", "eq", "-7", true},  {"0", "le", "$3", false},
        {"+4", "eq", "4", true},   {"4x", "eq", "4", true},   {"abc", "eq", "0", true},
        {"$", "eq", "0", true},    // atol of nothing: $0
        {"99999999999", "eq", "2147483647", true},  // held to the int32 range
    };
    for (const Case &c : cases) {
        std::string script = std::string("if ") + c.left + " " + c.op + " " + c.right +
                             " yes n no go end :yes n yes :end !";
        SCOPED_TRACE(script);
        Install(script);
        gameState.vars[3] = -7;
        gameState.vars[19] = 42;
        Cmd_Run();
        EXPECT_STREQ(c.jumps ? "yes" : "no", gameState.speakerName);
    }
}

TEST_F(CmdTest, FatalReportsNameTheFault) {
    std::string longName(SPEAKER_MAX, 's');
    std::string longScript(RES_NAME_MAX, 'q');
    std::string longTarget(LABEL_NAME_MAX, 't');
    struct Case {
        std::string script, message;
    } cases[] = {
        {"hello !", "unknow command:hello"},
        {"N x !", "unknow command:N"},                // words are case-sensitive
        {"Zhang\xb0\xa1 !", "unknow command:Zhang\xb0\xa1"},  // a line must begin with GB2312
        {"if 1 ne 1 x !", "unkown operator in [if] command:ne"},
        {"if 1 gt", "unkown operator in [if] command:gt"},
        {"if $30 eq 0 x !", "variable out of range in [if] command:$30 (only $0 to $29)"},
        {"if 0 eq $-1 x !", "variable out of range in [if] command:$-1 (only $0 to $29)"},
        {"go nowhere !", "undefined label:nowhere"},
        {"go :a :a !", "undefined label::a"},
        {"n " + longName + " !", "speaker name too long: 32 bytes, limit 31"},
        {"switch " + longScript + " !", "script name too long: 128 bytes, limit 127"},
        {"go " + longTarget + " !", "jump target too long: 32 bytes, limit 31"},
        {"switch missing.qms !", "can not open text file:missing.qms"},
        {"cr 0 missing.bmp !", "can not open image:(path):qms/media/missing.bmp"},
        {"bg", "can not open image:(path):qms/media/!"},  // the end marker as operand
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(c.message, PlayFatal(c.script));
    }
}

// A comment between "bg" and its operand becomes the operand: the background goes and
// the image name is then read as a command word.
TEST_F(CmdTest, CommentAsOperand) {
    EXPECT_EQ("unknow command:bg.bmp", PlayFatal("bg bg.bmp bg # gone\n bg.bmp !"));
    EXPECT_STREQ("", gameState.bgName);
    EXPECT_EQ(nullptr, bgSprite);
}

TEST_F(CmdTest, EndMarkerAsOperandIsTakenAndReadingGoesOn) {
    Play("n");
    EXPECT_STREQ("!", gameState.speakerName);
    Play("n! n after !");
    EXPECT_STREQ("after", gameState.speakerName);
}

TEST_F(CmdTest, CommentsAndEmptyBracketsAreSkippedAsCommands) {
    Play("# first\n[] n a # second\n[]# third\n !");
    EXPECT_STREQ("a", gameState.speakerName);
}

TEST_F(CmdTest, JumpsForwardAndBack) {
    Play("go f :b cr 1 tall.bmp go e :f cr 2 tall.bmp go b cr 3 tall.bmp :e cr 4 short.bmp !");
    EXPECT_STREQ("", gameState.slotImage[0]);
    EXPECT_STREQ("tall.bmp", gameState.slotImage[1]);
    EXPECT_STREQ("tall.bmp", gameState.slotImage[2]);
    EXPECT_STREQ("", gameState.slotImage[3]);
    EXPECT_STREQ("short.bmp", gameState.slotImage[4]);
}

TEST_F(CmdTest, DuplicateLabelJumpsToTheFirstRecorded) {
    Play("go x :d n first go e :d n second go e :x go d :e !");
    EXPECT_STREQ("first", gameState.speakerName);
}

// A loop back over a definition keeps the one record it made the first time (a loop
// with no line would otherwise fill the memory); the 21st "si" before a "sl" ends the
// loop, since the list has 20 places.
TEST_F(CmdTest, LoopRecordsItsLabelOnceUntilTheChoiceListIsFull) {
    EXPECT_EQ("too many choices in [si] command:x (at most 20 before [sl])",
              PlayFatal(":top :a si x go top"));
    EXPECT_EQ(CHOICE_SLOTS, gameState.choiceCount);
    for (int i = 0; i < CHOICE_SLOTS; i++) EXPECT_STREQ("x", gameState.choiceSlots[i]) << i;
    ASSERT_EQ(2, labelList->count);
    EXPECT_STREQ("top", static_cast<const Label *>(labelList->head->item)->name);
    const Label *a = static_cast<const Label *>(labelList->tail->item);
    EXPECT_STREQ("a", a->name);
    EXPECT_EQ(7, a->offset);
}

TEST_F(CmdTest, SwitchKeepsTheStateAndEmptiesTheLabels) {
    // A kept list would send "go a" to main.qms's offset 2 of "a": " a :x ..." in two.qms.
    Harness_WriteFile("qms/media/two.qms", "go a :x n skipped :a n right !");
    Install(":a switch two.qms");
    strcpy(gameState.bgName, "bg.bmp");
    gameState.vars[7] = 70;
    Cmd_Run();
    EXPECT_STREQ("right", gameState.speakerName);
    EXPECT_STREQ("two.qms", gameState.scriptName);
    EXPECT_STREQ("bg.bmp", gameState.bgName);
    EXPECT_EQ(70, gameState.vars[7]);
}

// The play stops at "stop" with the stage still up, so the sprites can be inspected.
TEST_F(CmdTest, StageCommandsChangeTheStageAndRecordIt) {
    EXPECT_EQ("unknow command:stop",
              PlayFatal("bg bg.bmp cr 2 tall.bmp mx 2 15 my 2 33 cr 1 odd.bmp mr 1 0.3333 "
                        "cr 9 tall.bmp cr -1 tall.bmp mx 9 5 my -1 5 mr 9 0.5 mx 5 5 stop"));
    EXPECT_STREQ("bg.bmp", gameState.bgName);
    ASSERT_NE(nullptr, bgSprite);
    ASSERT_NE(nullptr, slotSprites[2]);
    EXPECT_EQ(15, slotSprites[2]->x);
    EXPECT_EQ(33, slotSprites[2]->y);
    EXPECT_STREQ("tall.bmp", gameState.slotImage[2]);
    EXPECT_EQ(15, gameState.slotPos[2].x);
    EXPECT_EQ(33, gameState.slotPos[2].y);
    ASSERT_NE(nullptr, slotSprites[1]);
    EXPECT_EQ(56, slotSprites[1]->x);
    EXPECT_EQ(210, slotSprites[1]->y);  // bottom-aligned
    EXPECT_EQ(56, gameState.slotPos[1].x);
    EXPECT_EQ(210, gameState.slotPos[1].y);
    for (int i : {0, 3, 4, 5, 6, 7, 8}) {
        EXPECT_EQ(nullptr, slotSprites[i]) << "slot " << i;
        EXPECT_STREQ("", gameState.slotImage[i]) << "slot " << i;
        EXPECT_EQ(0, gameState.slotPos[i].x) << "slot " << i;
    }
}

TEST_F(CmdTest, DarEmptiesEverySlotAndKeepsThePositions) {
    Play("cr 0 tall.bmp cr 8 short.bmp mx 8 50 dar !");
    for (int i = 0; i < SLOT_COUNT; i++) EXPECT_STREQ("", gameState.slotImage[i]) << "slot " << i;
    EXPECT_EQ(140, gameState.slotPos[0].y);
    EXPECT_EQ(50, gameState.slotPos[8].x);
    EXPECT_EQ(180, gameState.slotPos[8].y);
}

TEST_F(CmdTest, NameShowsAndHidesTheNameBox) {
    EXPECT_EQ("unknow command:stop", PlayFatal("n AB stop"));
    EXPECT_STREQ("AB", gameState.speakerName);
    EXPECT_EQ(1, nameShown);
    EXPECT_EQ((60 - Font_TextWidth("AB")) / 2, nameOffsetX);
    EXPECT_EQ("unknow command:stop", PlayFatal("n AB n ~ stop"));
    EXPECT_STREQ("", gameState.speakerName);
    EXPECT_EQ(0, nameShown);
}

// A play begun from the title hides the name box even with a loaded speaker name.
TEST_F(CmdTest, StartResetsTheDialogueWindow) {
    nameX = 8;
    Install("stop");
    strcpy(gameState.speakerName, "AB");
    leaveToTitle = 1;
    nameShown = 1;
    msgHidden = 1;
    revealing = 1;
    EXPECT_EQ("unknow command:stop", RunFatal());
    EXPECT_EQ(0, leaveToTitle);
    EXPECT_EQ(0, nameShown);
    EXPECT_EQ(0, msgHidden);
    EXPECT_EQ(0, revealing);
    EXPECT_EQ((20 - 12) / 2, nameOffsetY);
    ASSERT_NE(nullptr, msgWindow);
    EXPECT_EQ(10, msgWindow->x);
    EXPECT_EQ(180, msgWindow->y);
    ASSERT_NE(nullptr, nameBox);
    EXPECT_EQ(8, nameBox->x);
    EXPECT_EQ(160, nameBox->y);
}

// The offset is taken before the command word is read: just past "a", at the spaces.
TEST_F(CmdTest, ScriptOffsetIsTakenBeforeEachCommand) {
    EXPECT_EQ("unknow command:zz", PlayFatal("n a   zz !"));
    EXPECT_EQ(3, gameState.scriptOffset);
    Play("n a   !");
    EXPECT_EQ(3, gameState.scriptOffset);
}

TEST_F(CmdTest, EndOfPlayFreesTheScriptAndEveryPicture) {
    for (const char *script : {"!", "bg bg.bmp cr 0 tall.bmp :l !", ""}) {
        SCOPED_TRACE(script);
        Play(script);
        EXPECT_EQ(nullptr, scriptText);
        EXPECT_EQ(0, labelList->count);
        EXPECT_EQ(nullptr, bgSprite);
        for (int i = 0; i < SLOT_COUNT; i++) EXPECT_EQ(nullptr, slotSprites[i]) << "slot " << i;
        EXPECT_EQ(nullptr, msgWindow);
        EXPECT_EQ(nullptr, nameBox);
    }
}

// A save taken at a command resumes there: the stage comes back at its recorded rows
// and the labels passed before the save are known again.
TEST_F(CmdTest, LoadedGameResumesWithItsStage) {
    // Saved while the line waits, as the system menu saves; the hook ends each play there.
    cmdLineHook = [] {
        Save_Write("qms/save/1.qmd");
        Sys_Fatal("saved at the line");
    };
    EXPECT_EQ("saved at the line",
              PlayFatal("bg bg.bmp cr 0 tall.bmp my 0 17 n AB :here \xb0\xa1 stop go here"));
    Stage_FreeAll();
    Save_NewGame();
    Save_Load("qms/save/1.qmd");
    cmdLineHook = [] { Sys_Fatal("at the line again"); };
    EXPECT_EQ("at the line again", RunFatal());
    cmdLineHook = nullptr;
    ASSERT_NE(nullptr, bgSprite);
    ASSERT_NE(nullptr, slotSprites[0]);
    EXPECT_EQ(0, slotSprites[0]->x);
    EXPECT_EQ(17, slotSprites[0]->y);
    EXPECT_STREQ("AB", gameState.speakerName);
    EXPECT_EQ(0, nameShown);
    ASSERT_EQ(1, labelList->count);
    EXPECT_STREQ("here", static_cast<const Label *>(labelList->head->item)->name);
}

// What the frame hook sees while the dialogue line waits (flip 4 for two characters:
// three reveal frames, then the whole text).
struct LineSeen {
    int frame;
    int32_t scriptOffset;
    std::string text;
    int32_t hidden;
};
LineSeen lineSeen;
void (*harnessFrameHook)(int);

void WatchLine(int frame) {
    if (frame == 4) lineSeen = {frame, gameState.scriptOffset, msgText ? msgText : "", msgHidden};
    harnessFrameHook(frame);
}

TEST_F(CmdTest, DialogueLineIsShownAndWaitsForOk) {
    textX = 20;
    textY = 190;
    harnessFrameHook = videoFrameHook;
    videoFrameHook = WatchLine;
    lineSeen = {};
    Harness_Capture(4);
    Harness_Key(4, SDLK_z, true);
    Play(std::string("n A ") + LINE + " n B !");
    EXPECT_EQ(4, Harness_Frames());
    EXPECT_STREQ("B", gameState.speakerName);
    EXPECT_EQ(4, lineSeen.frame);
    EXPECT_EQ(3, lineSeen.scriptOffset) << "the save position is the line's";
    EXPECT_EQ(LINE, lineSeen.text);
    EXPECT_EQ(0, lineSeen.hidden);
    SDL_Surface *shot = Harness_Shot(4);
    ASSERT_NE(nullptr, shot);
    EXPECT_EQ(Harness_Rgb(255, 255, 255), Harness_Pixel(shot, 20 + 6, 190 + 6)) << "first glyph";
    EXPECT_EQ(Harness_Rgb(0, 0, 128), Harness_Pixel(shot, 15, 230)) << "message window";
    EXPECT_EQ(Harness_Rgb(0, 128, 0), Harness_Pixel(shot, 2, 162)) << "name box";
}

// "sl" hides the window, shows the choices and leaves the picked row in $0.
TEST_F(CmdTest, ChoiceResultDrivesIf) {
    Harness_Key(2, SDLK_s, true);  // first menu frame: down to the second row
    Harness_Key(3, SDLK_z, true);
    Play("bg bg.bmp si a si b si c sl if $0 eq 1 yes n no go end :yes n yes :end !");
    EXPECT_EQ(1, gameState.vars[0]);
    EXPECT_STREQ("yes", gameState.speakerName);
    EXPECT_EQ(0, gameState.choiceCount);
    EXPECT_EQ(1, msgHidden);
}

// $0 after a line during which the system menu was opened and left holds that
// menu's result, not the script's last choice.
TEST_F(CmdTest, SystemMenuResultIsLeftInVarZero) {
    struct Case {
        int key;  // pressed in the menu's first frame
        int32_t result;
    } cases[] = {{SDLK_w, 3}, {SDLK_x, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "expecting " << c.result);
        videoFrames = 0;
        Harness_Key(3, SDLK_e, true);  // the wait's first pass: the system menu
        Harness_Key(4, c.key, true);
        if (c.key == SDLK_w) Harness_Key(5, SDLK_z, true);  // pick the cancel row
        Harness_Key(c.key == SDLK_w ? 6 : 5, SDLK_z, true);  // go on after the line
        Play(std::string("bg bg.bmp n A ") + "\xb0\xa1" + " if $0 eq " +
             std::to_string(c.result) + " yes n no go end :yes n yes :end !");
        EXPECT_EQ(c.result, gameState.vars[0]);
        EXPECT_STREQ("yes", gameState.speakerName);
    }
}

}  // namespace

// A held skip is only looked at by a menu that cannot be cancelled, so it goes on
// skipping the lines after the choice: two frames each, with no key but the pick.
TEST_F(CmdTest, HeldCancelGoesOnSkippingAfterAnSlMenu) {
    Harness_Key(0, SDLK_x, true);  // held through the whole play
    Harness_Key(4, SDLK_s, true);  // the menu's first pass: down to the second row
    Harness_Key(5, SDLK_z, true);
    Play(std::string(LINE) + " si a si b sl " + LINE + " " + LINE + " !");
    EXPECT_EQ(1, gameState.vars[0]) << "the pick";
    EXPECT_EQ(1, buttonState[BTN_CANCEL]) << "held, never taken by the menu";
    EXPECT_EQ(2 + 3 + 2 + 2, Harness_Frames()) << "line, three menu frames, two lines";
}

// --- Loading from the system menu in the middle of a play ---

namespace {

enum LineAction { GO_ON, SAVE_SLOT0, LOAD_SLOT0 };
struct LineSeenInPlay {
    std::string text;
    std::string script;
    LabelRecords labels;
};
std::vector<LineAction> lineActions;
size_t lineIndex;
std::vector<LineSeenInPlay> playLines;
std::vector<int32_t> picks;  // the rows the "sl" menus take, in turn
size_t pickIndex;

// Each dialogue line is waited for by the real window, with the keys a player presses:
// OK, or the system menu's save or load row and slot 0. A one-character line's wait
// starts after its third flip.
void PlayerAtLine() {
    playLines.push_back({msgText, gameState.scriptName, Harness_Labels()});
    const LineAction action = lineIndex < lineActions.size() ? lineActions[lineIndex] : GO_ON;
    lineIndex++;
    const int b = Harness_Frames();
    if (action == SAVE_SLOT0) {
        Harness_Tap(b + 3, SDLK_e);  // the system menu
        Harness_Tap(b + 4, SDLK_z);  // its save row
        Harness_Tap(b + 5, SDLK_z);  // slot 0; back at the line, redrawn
        Harness_Tap(b + 6, SDLK_z);  // and on
    } else if (action == LOAD_SLOT0) {
        Harness_Tap(b + 3, SDLK_e);
        Harness_Tap(b + 4, SDLK_s);  // down to the load row
        Harness_Tap(b + 5, SDLK_z);
        Harness_Tap(b + 6, SDLK_z);  // slot 0: the wait ends, the loaded play goes on
    } else {
        Harness_Tap(b + 3, SDLK_z);
    }
    Msg_Wait();
}

// The "sl" menus pick from a list, freeing the texts as the menu would.
void PickRow() {
    for (int i = 0; i < gameState.choiceCount; i++) {
        free(gameState.choiceSlots[i]);
        gameState.choiceSlots[i] = nullptr;
    }
    gameState.choiceCount = 0;
    gameState.vars[0] = pickIndex < picks.size() ? picks[pickIndex] : 1;
    pickIndex++;
}

class CmdLoadTest : public CmdTest {
protected:
    void TearDown() override {
        cmdLineHook = nullptr;
        cmdChoiceHook = nullptr;
        CmdTest::TearDown();
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const LineSeenInPlay &l : playLines) texts.push_back(l.text);
        return texts;
    }
};

}  // namespace

// Saved at a line of a second script reached by "switch", loaded from the system menu
// at the first line of a new play: the play goes on in the second script at that line,
// shown again, with its labels, so that a jump back to a label passed before the save
// lands where it did (a jump back cannot scan for it).
TEST_F(CmdLoadTest, MenuLoadInAPlayResumesInTheSwitchedScript) {
    const std::string M = "\xb0\xa1", A = "\xb0\xa2", B = "\xb0\xa3";
    const std::string second = ":loop " + A + " " + B + " si one si two sl if $0 eq 0 loop !";
    Harness_WriteFile("qms/media/b.qms", second);
    const int32_t loopEnd = (int32_t)second.find(' ');
    cmdLineHook = PlayerAtLine;
    cmdChoiceHook = PickRow;

    // First play: saved at B, then the last row leaves.
    lineActions = {GO_ON, GO_ON, SAVE_SLOT0};
    lineIndex = 0;
    playLines.clear();
    picks = {1};
    pickIndex = 0;
    Play(M + " switch b.qms");
    EXPECT_EQ((std::vector<std::string>{M, A, B}), Texts());
    ASSERT_TRUE(Save_IsFile("qms/save/0.qmd"));

    // Second play: loaded at its first line.
    lineActions = {LOAD_SLOT0};
    lineIndex = 0;
    playLines.clear();
    picks = {0, 1};  // back to the loop once, then out
    pickIndex = 0;
    Play(M + " switch b.qms");
    EXPECT_EQ((std::vector<std::string>{M, B, A, B}), Texts());
    ASSERT_EQ(4u, playLines.size());
    EXPECT_EQ("main.qms", playLines[0].script);
    EXPECT_EQ("b.qms", playLines[1].script);
    EXPECT_EQ((LabelRecords{{"loop", loopEnd}}), playLines[1].labels) << "the saved labels, restored";
    EXPECT_EQ((LabelRecords{{"loop", loopEnd}}), playLines[2].labels) << "the jump back found its record";
    EXPECT_EQ(2u, pickIndex);
}

namespace {

// A loop with no dialogue line runs on as the language says, and Esc, the close request
// or a signal still end it soon after they come (bench_loop prints how soon); a button
// pressed meanwhile is left for the next screen. The hook gives up on a loop that does
// not end within seconds, so that the test fails rather than hangs.
struct LoopWatch {
    long steps;
    long endAt;     // the step at which the end is made
    void (*end)(void);
    Uint32 endTime; // SDL_GetTicks when it was made
};
LoopWatch loopWatch;

void PushKeyDown(int sym) {
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = (SDLKey)sym;
    SDL_PushEvent(&ev);
}

void LoopStep(int32_t) {
    loopWatch.steps++;
    if (loopWatch.steps == loopWatch.endAt / 2) PushKeyDown(SDLK_z);
    if (loopWatch.steps == loopWatch.endAt) {
        loopWatch.endTime = SDL_GetTicks();
        loopWatch.end();
    }
    if (loopWatch.endTime && SDL_GetTicks() - loopWatch.endTime > 2000) throw std::runtime_error("the loop did not end");
}

}  // namespace

TEST_F(CmdTest, LoopWithoutALineEndsOnEscCloseOrSignal) {
    const struct {
        const char *what;
        void (*end)(void);
    } cases[] = {
        {"Esc", [] { PushKeyDown(SDLK_ESCAPE); }},
        {"the close request",
         [] {
             SDL_Event ev;
             memset(&ev, 0, sizeof ev);
             ev.type = SDL_QUIT;
             SDL_PushEvent(&ev);
         }},
        {"SIGTERM", [] { sysSignal = SIGTERM; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SDL_Event left;
        while (SDL_PollEvent(&left)) {}
        loopWatch = {0, 100000, c.end, 0};
        cmdStepHook = LoopStep;
        Install(":a go a\n" + std::string(LINE) + "\n!");
        EXPECT_THROW(Cmd_Run(), QuitCalled);
        cmdStepHook = nullptr;
        sysSignal = 0;
        EXPECT_GE(loopWatch.steps, loopWatch.endAt);
        EXPECT_EQ(0, buttonState[BTN_OK]) << "the loop took no press";
        SDL_Event ev;
        ASSERT_EQ(1, SDL_PollEvent(&ev));
        EXPECT_EQ(SDL_KEYDOWN, ev.type) << "Z is still queued for the next screen";
        EXPECT_EQ(SDLK_z, ev.key.keysym.sym);
    }
}
