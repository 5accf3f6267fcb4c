// Saves against a hostile save folder: copies of the game saving into one slot at once,
// links planted at the slot or where a temporary file would go, and ending signals in
// the middle of a save. Each copy of the game is a real process.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "platform/settings.h"
#include "platform/sys.h"  // Str_Copy
#include "save/save.h"
#include "script/label.h"
#include "script/script.h"

namespace fs = std::filesystem;

namespace {

const char *const SLOT = "qms/save/0.qmd";
const char MAIN[] = "\xb0\xa1 :a !";  // a save stands before the line; ":a" ends at 5

int32_t Get32(const std::string &f, size_t at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; i++) u |= static_cast<uint32_t>(static_cast<unsigned char>(f[at + i])) << (8 * i);
    return static_cast<int32_t>(u);
}

// The names in qms/save, the slot's included.
std::vector<std::string> SaveFolder() {
    std::vector<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator("qms/save")) names.push_back(e.path().filename());
    return names;
}

class SaveRaceTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Harness_WriteDebugGame();
        debug = 1;
        Harness_WriteFile("qms/media/main.qms", MAIN);
        Save_NewGame();
    }
    // The game of copy `id`: every variable and the number of label records is id, so a
    // file mixed from two copies' saves shows. The records repeat one definition, as the
    // list of an engine that records a definition each time it passes it would.
    static void GameOfCopy(int id) {
        for (int32_t &v : gameState.vars) v = id;
        Label_Clear();
        for (int i = 0; i < id; i++) {
            Label *a = static_cast<Label *>(calloc(1, sizeof *a));
            Str_Copy(a->name, sizeof a->name, "a", "label name");
            a->offset = 5;
            DList_PushBack(labelList, a);
        }
    }
    // A whole save of one copy, or a description of what is wrong with it.
    static std::string Whole(const std::string &f) {
        if (f.size() < 1684) return "cut at " + std::to_string(f.size()) + " bytes";
        const int32_t id = Get32(f, 1680);
        if (f.size() != 1684u + 36u * id) return "sized for another label count";
        for (int i = 0; i < VAR_COUNT; i++)
            if (Get32(f, 4 * i) != id) return "variables of two saves";
        return "";
    }
    // Forks a copy of the game that runs `body` and ends with its result.
    template <typename Fn> static pid_t Copy(Fn body) {
        pid_t pid = fork();
        if (pid == 0) _exit(body() ? 0 : 1);
        return pid;
    }
};

// Four copies save into one slot over and over while a reader watches it: every save
// succeeds, the slot always holds one whole save, and no temporary file is left.
TEST_F(SaveRaceTest, CopiesSavingIntoOneSlotLeaveOneWholeSave) {
    constexpr int COPIES = 4, SAVES = 150;
    std::vector<pid_t> copies;
    for (int id = 1; id <= COPIES; id++)
        copies.push_back(Copy([id] {
            GameOfCopy(id * 50);
            char report[SAVE_REPORT_MAX];
            for (int i = 0; i < SAVES; i++)
                if (!Save_TryWrite(SLOT, report, sizeof report)) return false;
            return true;
        }));
    int reads = 0, left = COPIES;
    std::vector<std::string> faults;
    while (left > 0) {
        std::error_code ec;
        if (fs::exists(SLOT, ec)) {
            const std::string why = Whole(Harness_ReadFile(SLOT));
            if (!why.empty()) faults.push_back(why);
            reads++;
        }
        int status;
        for (pid_t &pid : copies)
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a copy's save failed";
                pid = 0;
                left--;
            }
    }
    EXPECT_EQ(std::vector<std::string>{}, faults) << "in " << reads << " reads";
    EXPECT_EQ(std::vector<std::string>{"0.qmd"}, SaveFolder());
    EXPECT_EQ("", Whole(Harness_ReadFile(SLOT)));
    SaveCheck check;
    Save_Check(SLOT, &check);
    EXPECT_EQ(SAVE_FITS, check.verdict) << check.report;
}

// Links planted in qms/save (from an unpacked archive, say) at the slot, at the old
// fixed temporary name and at names a temporary file of this process could take: the
// save replaces the link at the slot with a file of its own and writes through none.
TEST_F(SaveRaceTest, ASaveNeverWritesThroughALink) {
    Harness_WriteFile("outside.txt", "keep");
    const std::string target = fs::absolute("outside.txt");
    std::vector<std::string> planted = {std::string(SLOT) + ".tmp"};
    for (int n = 0; n < 50; n++)
        planted.push_back(std::string(SLOT) + "." + std::to_string(getpid()) + "." + std::to_string(n) + ".tmp");
    for (const std::string &link : planted) ASSERT_EQ(0, symlink(target.c_str(), link.c_str())) << link;
    ASSERT_EQ(0, symlink(target.c_str(), SLOT));

    GameOfCopy(3);
    char report[SAVE_REPORT_MAX];
    ASSERT_TRUE(Save_TryWrite(SLOT, report, sizeof report)) << report;
    EXPECT_EQ("keep", Harness_ReadFile("outside.txt"));
    EXPECT_FALSE(fs::is_symlink(SLOT));
    EXPECT_EQ("", Whole(Harness_ReadFile(SLOT)));
    for (const std::string &link : planted) EXPECT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(planted.size() + 1, SaveFolder().size()) << "a temporary file is left";
}

// A copy saving over and over is ended by SIGTERM, SIGINT or SIGHUP at any moment: the
// slot holds one whole save (or none yet) and no temporary file is ever left.
TEST_F(SaveRaceTest, AnEndingSignalLeavesTheOldSaveOrTheNewOne) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        for (int round = 0; round < 8; round++) {
            SCOPED_TRACE(std::string(strsignal(sig)) + " round " + std::to_string(round));
            // The copy says when its default actions are back: SDL's own handlers, inherited
            // from this process, would otherwise swallow a signal sent before that.
            int ready[2];
            ASSERT_EQ(0, pipe(ready));
            pid_t pid = Copy([round, &ready] {
                signal(SIGTERM, SIG_DFL);
                signal(SIGINT, SIG_DFL);
                signal(SIGHUP, SIG_DFL);
                if (write(ready[1], "r", 1) != 1) return false;
                char report[SAVE_REPORT_MAX];
                for (int id = 2000 + round;; id = id % 9000 + 1) {  // large files: a save takes a while
                    GameOfCopy(id);
                    if (!Save_TryWrite(SLOT, report, sizeof report)) return false;
                }
            });
            close(ready[1]);
            char byte;
            ASSERT_EQ(1, read(ready[0], &byte, 1)) << "the copy did not start";
            close(ready[0]);
            const timespec pause = {0, (1 + 3 * round) * 1000000L};
            nanosleep(&pause, nullptr);
            ASSERT_EQ(0, kill(pid, sig));
            int status;
            ASSERT_EQ(pid, waitpid(pid, &status, 0));
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
            const std::vector<std::string> folder = SaveFolder();
            std::string names;
            for (const std::string &n : folder) names += n + " ";
            EXPECT_LE(folder.size(), 1u) << "a temporary file is left: " << names;
            if (fs::exists(SLOT)) {
                EXPECT_EQ("", Whole(Harness_ReadFile(SLOT)));
            }
            fs::remove(SLOT);
        }
    }
}

}  // namespace
