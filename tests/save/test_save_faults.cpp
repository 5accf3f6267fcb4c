// Fault injection for saving: every I/O call of a save made to fail in turn.
//
// This test target is linked with --wrap for open, write, fsync, close and rename
// (tests/CMakeLists.txt), so the engine's calls reach the __wrap_ functions below. They
// pass everything through, except that the one call armed by a test fails as a full
// disk or a failing device would make it fail. Only the save writer's own temporary
// file (a path ending in ".tmp") and its rename are ever failed; permission tricks
// cannot be used since the tests run as root.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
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

enum Op { OP_OPEN, OP_WRITE, OP_FSYNC, OP_CLOSE, OP_RENAME, OP_COUNT };
const char *const opNames[OP_COUNT] = {"open", "write", "fsync", "close", "rename"};
const int opErrors[OP_COUNT] = {ENOSPC, ENOSPC, EIO, EIO, EXDEV};

// The armed fault: fail call number `failAt` (1 is the first) of `failOp`; 0 fails none.
// `shortWrite` makes a failed write write part of its data first, as a disk that fills
// up midway does (the writer then tries the rest, which fails).
struct FaultState {
    Op failOp = OP_OPEN;
    int failAt = 0;
    bool shortWrite = false;
    bool failing = false;  // after a short write: the rest fails too
    int calls[OP_COUNT] = {};
    std::set<int> tmpFds;  // descriptors open on a ".tmp" path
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
int __real_open(const char *path, int flags, ...);
ssize_t __real_write(int fd, const void *data, size_t size);
int __real_fsync(int fd);
int __real_close(int fd);
int __real_rename(const char *from, const char *to);

int __wrap_open(const char *path, int flags, ...);
ssize_t __wrap_write(int fd, const void *data, size_t size);
int __wrap_fsync(int fd);
int __wrap_close(int fd);
int __wrap_rename(const char *from, const char *to);

int __wrap_open(const char *path, int flags, ...) {
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (!IsTmpPath(path)) return __real_open(path, flags, mode);
    if (Fails(OP_OPEN)) {
        errno = opErrors[OP_OPEN];
        return -1;
    }
    int fd = __real_open(path, flags, mode);
    if (fd >= 0) {
        faults.tmpFds.insert(fd);
        faults.opened++;
    }
    return fd;
}

ssize_t __wrap_write(int fd, const void *data, size_t size) {
    if (!faults.tmpFds.count(fd)) return __real_write(fd, data, size);
    if (faults.failing || Fails(OP_WRITE)) {
        if (faults.shortWrite && !faults.failing && size > 1) {
            faults.failing = true;
            return __real_write(fd, data, size / 2);
        }
        errno = opErrors[OP_WRITE];
        return -1;
    }
    return __real_write(fd, data, size);
}

int __wrap_fsync(int fd) {
    if (!faults.tmpFds.count(fd) || !Fails(OP_FSYNC)) return __real_fsync(fd);
    errno = opErrors[OP_FSYNC];
    return -1;
}

// A failing close still releases the descriptor, as the system's does.
int __wrap_close(int fd) {
    if (!faults.tmpFds.count(fd)) return __real_close(fd);
    faults.tmpFds.erase(fd);
    faults.closed++;
    bool fail = Fails(OP_CLOSE);
    int r = __real_close(fd);
    if (!fail) return r;
    errno = opErrors[OP_CLOSE];
    return -1;
}

int __wrap_rename(const char *from, const char *to) {
    if (!IsTmpPath(from) || !Fails(OP_RENAME)) return __real_rename(from, to);
    errno = opErrors[OP_RENAME];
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
    for (int op = 0; op < OP_COUNT; op++) ASSERT_GE(counts[op], 1) << opNames[op] << " is never called by a save";

    Save_Write(SAVE);
    const std::string old = Harness_ReadFile(SAVE);
    ASSERT_EQ((size_t)(SAVE_RECORD_SIZE + 4 + 3 * SAVE_LABEL_SIZE), old.size());
    gameState.vars[7] = 1234;  // the refused save would differ from the old one
    Label_Add("four", 2);

    int tried = 0;
    for (int op = 0; op < OP_COUNT; op++) {
        for (int at = 1; at <= counts[op]; at++) {
            for (bool shortWrite : {false, true}) {
                if (shortWrite && op != OP_WRITE) continue;
                SCOPED_TRACE(std::string(opNames[op]) + " call " + std::to_string(at) +
                             (shortWrite ? " (short write)" : ""));
                // The report gives the system's reason for the step that failed.
                EXPECT_EQ(std::string("can not save to ") + SAVE + ":" + strerror(opErrors[op]),
                          SaveWithFault((Op)op, at, shortWrite));
                EXPECT_EQ(old, Harness_ReadFile(SAVE));
                EXPECT_EQ(1, std::distance(fs::directory_iterator("qms/save"), fs::directory_iterator()))
                    << "a temporary file is left";
                EXPECT_EQ(faults.opened, faults.closed) << "temporary file left open";
                tried++;
            }
        }
    }
    EXPECT_GE(tried, 6);

    // With the faults gone the same save goes through and replaces the old file.
    EXPECT_EQ("", SaveWithFault(OP_OPEN, 0, false));
    std::string now = Harness_ReadFile(SAVE);
    EXPECT_EQ(old.size() + SAVE_LABEL_SIZE, now.size());
    EXPECT_NE(old, now);
}

// A first save into an empty slot that fails leaves the slot empty, not a cut file.
TEST_F(SaveFaultTest, FailedFirstSaveLeavesNoFile) {
    for (Op op : {OP_WRITE, OP_FSYNC, OP_CLOSE, OP_RENAME}) {
        SCOPED_TRACE(opNames[op]);
        EXPECT_NE("", SaveWithFault(op, 1, op == OP_WRITE));
        EXPECT_TRUE(fs::is_empty("qms/save"));
    }
}

// A save refused after the file was loaded leaves the game as it was: the state, the
// labels and the script position, so that the player can go on (or save elsewhere).
TEST_F(SaveFaultTest, FailedSaveChangesNothingInTheGame) {
    Script_Seek(4);
    const GameState before = gameState;
    const int32_t labels = labelList->count;
    char report[SAVE_REPORT_MAX];
    faults = FaultState();
    faults.failOp = OP_RENAME;
    faults.failAt = 1;
    EXPECT_FALSE(Save_TryWrite(SAVE, report, sizeof report));
    faults.failAt = 0;
    EXPECT_EQ(std::string("can not save to ") + SAVE + ":" + strerror(EXDEV), report);
    EXPECT_EQ(0, memcmp(&before, &gameState, sizeof before));
    EXPECT_EQ(labels, labelList->count);
    EXPECT_EQ(4, Script_Tell());
}

}  // namespace
