// Persistent flags: $20 .. $29 in qms/save/flags.qmf, read at start-up, written whole
// when one changes, left alone by a new game and a load.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "harness/harness.h"
#include "save/save.h"
#include "script/cmd.h"
#include "script/flags.h"
#include "script/stage.h"
#include "ui/msg.h"

namespace {

const char *const LINE = "\xb0\xa1"; /* 啊 */

std::string Le32(int32_t v) {
    std::string s;
    for (int i = 0; i < 4; i++) s += (char)((uint32_t)v >> (8 * i) & 0xFF);
    return s;
}

// The file as the engine writes it, values for $20 .. $29.
std::string FlagsFile(const int32_t (&values)[FLAG_COUNT]) {
    std::string s = std::string("QMFL") + Le32(1) + Le32(FLAG_COUNT);
    for (int32_t v : values) s += Le32(v);
    return s;
}

class FlagsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Harness_WriteDebugGame();
        flagsPath = FLAGS_PATH;
    }
    void TearDown() override {
        cmdLineHook = nullptr;
        EngineTest::TearDown();
    }
    void Install(const std::string &script) { Harness_Install(script); }
    void Play(const std::string &script) { Harness_Play(script); }
    std::string Fatal(void (*fn)(void)) {
        try {
            fn();
        } catch (const FatalError &e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(FlagsTest, SetWritesTheFileAndStartUpReadsItBack) {
    Play("set $20 1 add $29 -5 add $29 $20 set $25 99999999999 !");
    const int32_t want[FLAG_COUNT] = {1, 0, 0, 0, 0, INT32_MAX, 0, 0, 0, -4};
    EXPECT_EQ(FlagsFile(want), Harness_ReadFile(FLAGS_PATH));
    for (int i = 0; i < VAR_COUNT; i++) EXPECT_EQ(0, gameState.vars[i]) << "$" << i;

    Flags_Reset();
    Flags_Load();  // as a new start of the program
    for (int i = 0; i < FLAG_COUNT; i++) EXPECT_EQ(want[i], Flags_Get(FLAG_FIRST + i)) << "$" << FLAG_FIRST + i;
    Play("if $29 eq -4 yes n no :yes !");
    EXPECT_STREQ("", gameState.speakerName);
}

// A value that does not change writes nothing: a loop that sets an ending's flag again
// each pass costs no disk write.
TEST_F(FlagsTest, AnUnchangedValueWritesNothing) {
    Play("set $20 0 add $21 0 !");
    struct stat st;
    EXPECT_NE(0, stat(FLAGS_PATH, &st)) << "no file for values that stayed 0";
}

TEST_F(FlagsTest, NewGameAndLoadLeaveTheFlags) {
    cmdLineHook = [] { Save_Write("qms/save/1.qmd"); };
    Play(std::string("set $21 5 set $3 5 ") + LINE + " !");
    cmdLineHook = nullptr;
    Save_NewGame();
    EXPECT_EQ(5, Flags_Get(21));
    EXPECT_EQ(0, gameState.vars[3]);
    Flags_Set(21, 7);  // a later play changed it
    Save_Load("qms/save/1.qmd");
    EXPECT_EQ(7, Flags_Get(21)) << "the save's time does not bring the flag back";
    EXPECT_EQ(5, gameState.vars[3]);
    Flags_Reset();
    Flags_Load();
    EXPECT_EQ(7, Flags_Get(21));
}

TEST_F(FlagsTest, AMissingFileIsAllZeros) {
    Play("set $22 3 !");
    Flags_Reset();
    remove(FLAGS_PATH);
    Flags_Load();
    EXPECT_EQ(0, Flags_Get(22));
}

TEST_F(FlagsTest, ADamagedFileIsRefused) {
    const int32_t zeros[FLAG_COUNT] = {};
    const std::string good = FlagsFile(zeros);
    struct Case {
        std::string bytes, message;
    } cases[] = {
        {"", "damaged flags file:qms/save/flags.qmf (0 bytes, want 52)"},
        {good.substr(0, 51), "damaged flags file:qms/save/flags.qmf (51 bytes, want 52)"},
        {good + "x", "damaged flags file:qms/save/flags.qmf (53 bytes or more, want 52)"},
        {"QMFX" + good.substr(4), "damaged flags file:qms/save/flags.qmf (no QMFL marker)"},
        {"QMFL" + Le32(2) + good.substr(8), "damaged flags file:qms/save/flags.qmf (version 2 with 10 flags, want version 1 with 10)"},
        {"QMFL" + Le32(1) + Le32(9) + good.substr(12),
         "damaged flags file:qms/save/flags.qmf (version 1 with 9 flags, want version 1 with 10)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Harness_WriteFile(FLAGS_PATH, c.bytes);
        EXPECT_EQ(c.message, Fatal(Flags_Load));
    }
}

// A write that cannot be made is a fatal report, and the old file stays.
TEST_F(FlagsTest, AFailedWriteIsFatal) {
    flagsPath = "qms/save/none/flags.qmf";
    Harness_WriteFile("qms/save/none", "a file where the folder would be");
    Install("set $20 1 !");
    EXPECT_EQ("can not write flags file:qms/save/none/flags.qmf:Not a directory", Fatal(Cmd_Run));
}

// Killed at random moments while it writes the flags again and again, the program
// leaves the old file or the new one, never a part of one.
TEST_F(FlagsTest, AKillDuringTheWriteLeavesAWholeFile) {
    srand(18);
    int32_t last = 0;
    for (int round = 0; round < 25; round++) {
        Install(":a add $20 1 go a");
        Flags_Load();
        fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Cmd_Run();  // never ends on its own
            _exit(0);
        }
        usleep(1000 + rand() % 20000);
        kill(child, SIGKILL);
        int status;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string bytes = Harness_ReadFile(FLAGS_PATH);
        if (bytes.empty() && last == 0) continue;  // killed before the first write
        ASSERT_EQ((size_t)FLAGS_FILE_SIZE, bytes.size()) << "round " << round;
        ASSERT_EQ("QMFL", bytes.substr(0, 4));
        Flags_Load();
        EXPECT_GE(Flags_Get(FLAG_FIRST), last) << "round " << round;
        last = Flags_Get(FLAG_FIRST);
    }
    EXPECT_GT(last, 0) << "no round wrote at all";
}

}  // namespace
