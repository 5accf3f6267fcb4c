// The story state: "set" and "add" on the variables, read back by "if" and kept by saves.
#include <string>

#include "harness/harness.h"
#include "save/save.h"
#include "script/cmd.h"
#include "script/stage.h"
#include "ui/msg.h"

namespace {

class StoryTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Harness_WriteDebugGame();
    }
    void TearDown() override {
        cmdLineHook = nullptr;
        EngineTest::TearDown();
    }
    void Install(const std::string &script) { Harness_Install(script); }
    void Play(const std::string &script) { Harness_Play(script); }
    std::string PlayFatal(const std::string &script) {
        Install(script);
        try {
            Cmd_Run();
        } catch (const FatalError &e) {
            return e.what();
        }
        ADD_FAILURE() << "the play ended without a fatal report";
        return "";
    }
};

TEST_F(StoryTest, SetAndAddWriteWhatIfReads) {
    struct Case {
        const char *commands;
        int var;
        int32_t expected;
    } cases[] = {
        {"set $1 5", 1, 5},
        {"set $19 -3", 19, -3},
        {"set $2 +7", 2, 7},
        {"set $1 4 set $2 $1", 2, 4},
        {"set $1 4 add $1 3", 1, 7},
        {"set $1 4 add $1 -10", 1, -6},
        {"set $1 4 add $1 $1 add $1 $1", 1, 16},
        {"add $3 1 add $3 1", 3, 2},                  // a new game starts at 0
        {"set $0 9", 0, 9},                           // $0 too, until the next "sl"
        {"set $1 99999999999", 1, INT32_MAX},         // held to the int32 range
        {"set $1 -99999999999", 1, INT32_MIN},
        {"set $1 2147483647 add $1 1", 1, INT32_MAX},  // sums too
        {"set $1 -2147483648 add $1 -1", 1, INT32_MIN},
        {"set $1 -2147483648 add $1 $1", 1, INT32_MIN},
        {"set $1 2147483647 add $1 -2147483648", 1, -1},
        {"set $01 6", 1, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.commands);
        Play(std::string(c.commands) + " !");
        EXPECT_EQ(c.expected, gameState.vars[c.var]);
    }
}

// The point of the commands: a choice remembered early changes a later branch.
TEST_F(StoryTest, IfBranchesOnAVariableSet) {
    Play("set $4 1 add $4 2 n x if $4 eq 3 yes n no :yes !");
    EXPECT_STREQ("x", gameState.speakerName);
    Play("set $4 1 n x if $4 eq 3 yes n no :yes !");
    EXPECT_STREQ("no", gameState.speakerName);
}

TEST_F(StoryTest, BadOperandsAreFatal) {
    struct Case {
        const char *script, *message;
    } cases[] = {
        {"set 1 2 !", "not a variable in [set] command:1"},
        {"set $a 2 !", "not a variable in [set] command:$a"},
        {"set $ 2 !", "not a variable in [set] command:$"},
        {"add $1x 2 !", "not a variable in [add] command:$1x"},
        {"set $30 2 !", "variable out of range in [set] command:$30 (only $0 to $29)"},
        {"add $-1 2 !", "variable out of range in [add] command:$-1 (only $0 to $29)"},
        {"set $99999999999 2 !", "variable out of range in [set] command:$99999999999 (only $0 to $29)"},
        {"set $1 $30 !", "variable out of range in [set] command:$30 (only $0 to $29)"},
        {"set $1 two !", "not a number in [set] command:two"},
        {"add $1 4x !", "not a number in [add] command:4x"},
        {"add $1 - !", "not a number in [add] command:-"},
        {"set $1 !", "not a number in [set] command:!"},
        {"set $1 # note\n 2 !", "not a number in [set] command:"},  // a comment is an operand
        {"add $1 $b !", "not a variable in [add] command:$b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(c.message, PlayFatal(c.script));
    }
}

// A failed "add" leaves its target as it was.
TEST_F(StoryTest, AFailedOperandWritesNothing) {
    PlayFatal("set $1 5 add $1 x !");
    EXPECT_EQ(5, gameState.vars[1]);
}

// The variables are in the save record already: what "set" wrote comes back on a load
// (saved at the line, as the system menu saves).
TEST_F(StoryTest, SaveKeepsTheVariables) {
    cmdLineHook = [] { Save_Write("qms/save/1.sav"); };
    Play("set $7 42 add $7 -50 set $19 3 \xb0\xa1" /* 啊 */ " !");
    Save_NewGame();
    ASSERT_EQ(0, gameState.vars[7]);
    Save_Load("qms/save/1.sav");
    EXPECT_EQ(-8, gameState.vars[7]);
    EXPECT_EQ(3, gameState.vars[19]);
}

}  // namespace
