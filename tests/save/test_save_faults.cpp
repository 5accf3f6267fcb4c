// Fault injection for saving: every I/O call of a save made to fail in turn.
//
// This test target is linked with --wrap for fopen, fwrite, fflush, fsync, fclose and
// rename (tests/CMakeLists.txt), so the engine's calls reach the __wrap_ functions
// below. They pass everything through, except that the one call armed by a test fails
// as a full disk or a failing device would make it fail. Only the save writer's own
// temporary file (a path ending in ".tmp") and its rename are ever failed; permission
// tricks cannot be used since the tests run as root.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "harness/harness.h"
#include "save/save.h"
#include "script/label.h"
#include "script/script.h"

namespace fs = std::filesystem;

namespace {

enum Op { OP_FOPEN, OP_FWRITE, OP_FFLUSH, OP_FSYNC, OP_FCLOSE, OP_RENAME, OP_COUNT };
const char *const opNames[OP_COUNT] = {"fopen", "fwrite", "fflush", "fsync", "fclose", "rename"};

// The armed fault: fail call number `failAt` (1 is the first) of `failOp`; 0 fails none.
// `shortWrite` makes a failed fwrite write part of its data first, as a disk that
// fills up midway does.
struct FaultState {
    Op failOp = OP_FOPEN;
    int failAt = 0;
    bool shortWrite = false;
    int calls[OP_COUNT] = {};
    std::set<FILE *> tmpStreams;  // streams open on a ".tmp" path
    std::set<int> tmpFds;
    int opened = 0, closed = 0;
};
FaultState faults;

bool IsTmpPath(const char *path) {
    size_t n = strlen(path);
    return n >= 4 && strcmp(path + n - 4, ".tmp") == 0;
}

// Counts a call of `op` on the temporary file; true when it is the one to fail.
bool Fails(Op op) {
    int n = ++faults.calls[op];
    return faults.failAt != 0 && faults.failOp == op && faults.failAt == n;
}

}  // namespace

extern "C" {
FILE *__real_fopen(const char *path, const char *mode);
size_t __real_fwrite(const void *data, size_t size, size_t count, FILE *f);
int __real_fflush(FILE *f);
int __real_fsync(int fd);
int __real_fclose(FILE *f);
int __real_rename(const char *from, const char *to);

FILE *__wrap_fopen(const char *path, const char *mode);
size_t __wrap_fwrite(const void *data, size_t size, size_t count, FILE *f);
int __wrap_fflush(FILE *f);
int __wrap_fsync(int fd);
int __wrap_fclose(FILE *f);
int __wrap_rename(const char *from, const char *to);

FILE *__wrap_fopen(const char *path, const char *mode) {
    if (!IsTmpPath(path)) return __real_fopen(path, mode);
    if (Fails(OP_FOPEN)) {
        errno = ENOSPC;
        return nullptr;
    }
    FILE *f = __real_fopen(path, mode);
    if (f) {
        faults.tmpStreams.insert(f);
        faults.tmpFds.insert(fileno(f));
        faults.opened++;
    }
    return f;
}

size_t __wrap_fwrite(const void *data, size_t size, size_t count, FILE *f) {
    if (!faults.tmpStreams.count(f) || !Fails(OP_FWRITE)) return __real_fwrite(data, size, count, f);
    size_t done = 0;
    if (faults.shortWrite && count > 1) done = __real_fwrite(data, size, count / 2, f);
    errno = ENOSPC;
    return done;
}

int __wrap_fflush(FILE *f) {
    if (!faults.tmpStreams.count(f) || !Fails(OP_FFLUSH)) return __real_fflush(f);
    errno = EIO;
    return EOF;
}

int __wrap_fsync(int fd) {
    if (!faults.tmpFds.count(fd) || !Fails(OP_FSYNC)) return __real_fsync(fd);
    errno = EIO;
    return -1;
}

// A failing close still releases the stream, as the C library's does.
int __wrap_fclose(FILE *f) {
    if (!faults.tmpStreams.count(f)) return __real_fclose(f);
    faults.tmpStreams.erase(f);
    faults.tmpFds.erase(fileno(f));
    faults.closed++;
    bool fail = Fails(OP_FCLOSE);
    int r = __real_fclose(f);
    if (!fail) return r;
    errno = EIO;
    return EOF;
}

int __wrap_rename(const char *from, const char *to) {
    if (!IsTmpPath(from) || !Fails(OP_RENAME)) return __real_rename(from, to);
    errno = EXDEV;
    return -1;
}
}  // extern "C"

namespace {

const char *const SAVE = "qms/save/3.qmd";

class SaveFaultTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        faults = FaultState();
        Harness_WriteDebugGame();
        Harness_WriteFile("qms/media/main.qms", "a :one b :two \xb0\xa1 :three !");
        Save_NewGame();
        Label_Goto("three");  // three labels, so the file has a body after its head
    }
    void TearDown() override {
        faults.failAt = 0;
        EngineTest::TearDown();
    }
    // Calls of each operation on the temporary file in one successful save.
    void CountCalls(int counts[OP_COUNT]) {
        faults = FaultState();
        Save_Write("qms/save/14.qmd");
        for (int op = 0; op < OP_COUNT; op++) counts[op] = faults.calls[op];
        fs::remove("qms/save/14.qmd");
        faults = FaultState();
    }
    // Saves with the fault armed and returns the fatal report ("" when there was none).
    std::string SaveWithFault(Op op, int at, bool shortWrite) {
        faults = FaultState();
        faults.failOp = op;
        faults.failAt = at;
        faults.shortWrite = shortWrite;
        std::string report;
        try {
            Save_Write(SAVE);
        } catch (const FatalError &e) {
            report = e.what();
        }
        faults.failAt = 0;
        return report;
    }
};

// Every call of every operation, failed in turn: the save is refused with the one
// report, the old file is untouched, no temporary file is left and no stream stays open.
TEST_F(SaveFaultTest, EachFailingCallKeepsTheOldSave) {
    int counts[OP_COUNT];
    CountCalls(counts);
    // The writer must go through every step it is checked for.
    for (Op op : {OP_FOPEN, OP_FWRITE, OP_FFLUSH, OP_FCLOSE, OP_RENAME})
        ASSERT_GE(counts[op], 1) << opNames[op] << " is never called by a save";

    Save_Write(SAVE);
    const std::string old = Harness_ReadFile(SAVE);
    ASSERT_EQ((size_t)(SAVE_RECORD_SIZE + 4 + 3 * SAVE_LABEL_SIZE), old.size());
    gameState.vars[7] = 1234;  // the refused save would differ from the old one
    Label_Add("four", 2);

    int tried = 0;
    for (int op = 0; op < OP_COUNT; op++) {
        for (int at = 1; at <= counts[op]; at++) {
            for (bool shortWrite : {false, true}) {
                if (shortWrite && op != OP_FWRITE) continue;
                SCOPED_TRACE(std::string(opNames[op]) + " call " + std::to_string(at) +
                             (shortWrite ? " (short write)" : ""));
                EXPECT_EQ(std::string("can not save to ") + SAVE, SaveWithFault((Op)op, at, shortWrite));
                EXPECT_EQ(old, Harness_ReadFile(SAVE));
                EXPECT_FALSE(fs::exists(std::string(SAVE) + ".tmp"));
                EXPECT_EQ(faults.opened, faults.closed) << "temporary stream left open";
                tried++;
            }
        }
    }
    EXPECT_GE(tried, 5);

    // With the faults gone the same save goes through and replaces the old file.
    EXPECT_EQ("", SaveWithFault(OP_FOPEN, 0, false));
    std::string now = Harness_ReadFile(SAVE);
    EXPECT_EQ(old.size() + SAVE_LABEL_SIZE, now.size());
    EXPECT_NE(old, now);
}

// A first save into an empty slot that fails leaves the slot empty, not a cut file.
TEST_F(SaveFaultTest, FailedFirstSaveLeavesNoFile) {
    for (Op op : {OP_FWRITE, OP_FFLUSH, OP_FCLOSE, OP_RENAME}) {
        SCOPED_TRACE(opNames[op]);
        EXPECT_EQ(std::string("can not save to ") + SAVE, SaveWithFault(op, 1, op == OP_FWRITE));
        EXPECT_FALSE(fs::exists(SAVE));
        EXPECT_FALSE(fs::exists(std::string(SAVE) + ".tmp"));
    }
}

// A save refused after the file was loaded leaves the game as it was: the state, the
// labels and the script position, so that the player can go on (or save elsewhere).
TEST_F(SaveFaultTest, FailedSaveChangesNothingInTheGame) {
    Script_Seek(4);
    const GameState before = gameState;
    const int32_t labels = labelList->count;
    EXPECT_EQ(std::string("can not save to ") + SAVE, SaveWithFault(OP_RENAME, 1, false));
    EXPECT_EQ(0, memcmp(&before, &gameState, sizeof before));
    EXPECT_EQ(labels, labelList->count);
    EXPECT_EQ(4, Script_Tell());
}

}  // namespace
