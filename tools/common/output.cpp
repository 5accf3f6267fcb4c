// A tool's output through a temporary file and a rename; see output.h.
#include "output.h"

#include <errno.h>
#include <fcntl.h>   // open
#include <limits.h>  // PATH_MAX
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>  // getpid, write, fsync, unlink

constexpr int TEMP_TRIES = 100;  // temporary names tried before giving up
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// What the signal handler removes: a copy of the open temporary file's name, since a
// handler may touch nothing that could be half changed.
static char pendingTemp[PATH_MAX];
static volatile sig_atomic_t pendingArmed;
static struct sigaction before[sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]];

static void RemoveAndEnd(int sig) {
    if (pendingArmed) unlink(pendingTemp);
    signal(sig, SIG_DFL);
    raise(sig);
}

static void Arm(const std::string &temp) {
    memcpy(pendingTemp, temp.c_str(), temp.size() + 1);  // the caller checked the length
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = RemoveAndEnd;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]; i++) {
        sigaction(ENDING_SIGNALS[i], nullptr, &before[i]);
        if (before[i].sa_handler != SIG_IGN) sigaction(ENDING_SIGNALS[i], &sa, nullptr);  // ignored stays ignored
    }
    pendingArmed = 1;
}

static void Disarm(void) {
    if (!pendingArmed) return;
    pendingArmed = 0;
    for (size_t i = 0; i < sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]; i++)
        sigaction(ENDING_SIGNALS[i], &before[i], nullptr);
}

static std::string Reason(const std::string &path, int err) { return "can not write " + path + ": " + strerror(err); }

static sigset_t EndingSignals(void) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ENDING_SIGNALS) sigaddset(&set, sig);
    return set;
}

bool Output_Open(Output *out, const char *path, std::string *why) {
    static unsigned serial;  // two outputs of one run beside one another still differ
    out->path = path;
    out->fd = -1;
    // The ending signals wait while the file is made and the handler that removes it is
    // set, so that neither a file of ours is left nor another's name removed.
    const sigset_t ending = EndingSignals();
    sigset_t mask;
    int err = EEXIST;
    for (int i = 0; i < TEMP_TRIES && err == EEXIST; i++) {
        out->temp = out->path + "." + std::to_string((long)getpid()) + "." + std::to_string(serial++) + ".tmp";
        if (out->temp.size() >= sizeof pendingTemp) {
            err = ENAMETOOLONG;
            break;
        }
        sigprocmask(SIG_BLOCK, &ending, &mask);
        out->fd = open(out->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        err = out->fd >= 0 ? 0 : errno;
        if (out->fd >= 0) Arm(out->temp);
        sigprocmask(SIG_SETMASK, &mask, nullptr);
    }
    if (err == 0) return true;
    *why = Reason(out->path, err);
    return false;
}

// Best effort: makes the rename itself durable. Not every file system can sync a folder.
static void SyncParent(const std::string &path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(dir.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool Output_Commit(Output *out, std::string *why) {
    int err = 0;
    if (fsync(out->fd) != 0) err = errno;
    if (close(out->fd) != 0 && err == 0) err = errno;
    out->fd = -1;
    // Held from the rename to the disarming: the handler must not remove a name that is
    // no longer ours.
    const sigset_t ending = EndingSignals();
    sigset_t mask;
    sigprocmask(SIG_BLOCK, &ending, &mask);
    if (err == 0 && rename(out->temp.c_str(), out->path.c_str()) != 0) err = errno;  // replaces a link, never its target
    if (err != 0) unlink(out->temp.c_str());
    Disarm();
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    if (err != 0) {
        *why = Reason(out->path, err);
        return false;
    }
    SyncParent(out->path);
    return true;
}

void Output_Abandon(Output *out) {
    if (out->fd >= 0) close(out->fd);
    out->fd = -1;
    unlink(out->temp.c_str());
    Disarm();
}

bool Output_WriteFile(const char *path, const void *data, size_t size, std::string *why) {
    Output out;
    if (!Output_Open(&out, path, why)) return false;
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = write(out.fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *why = Reason(out.temp, n == 0 ? EIO : errno);
            Output_Abandon(&out);
            return false;
        }
        p += n;
        size -= (size_t)n;
    }
    return Output_Commit(&out, why);
}
