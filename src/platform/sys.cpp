// Fatal report, normal exit and the bounded string helpers.
#include "platform/sys.h"

#include <errno.h>
#include <fcntl.h>   // open, fcntl: the standard descriptors
#include <iconv.h>   // GB2312 to UTF-8 for the report's display
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>  // alarm, close

#include "platform/dialog.h"

SysFatalHook sysFatalHook;
SysQuitHook sysQuitHook;
SysFatalWhere sysFatalWhere;
volatile sig_atomic_t sysSignal;

static char fatalMessage[FATAL_MAX];
static char fatalNote[FATAL_MAX];  // one report's note, emptied when it is shown

void Sys_FatalNote(const char *note) { snprintf(fatalNote, sizeof fatalNote, "%s", note); }

// The lines under the message, each after a line break, GB2312 like the message: the
// place first, so that a reader (or a script) finds it on the second line whether or not
// a note follows, then the note.
static void FatalDetails(char *dst, size_t size) {
    char where[FATAL_MAX] = "";
    if (sysFatalWhere) sysFatalWhere(where, sizeof where);
    snprintf(dst, size, "%s%s%s%s", where[0] ? "\n" : "", where, fatalNote[0] ? "\n" : "", fatalNote);
    fatalNote[0] = 0;
}

void Sys_ToUtf8(const char *gb, char *dst, size_t size) {
    if (size == 0) return;
    size_t out = 0;
    iconv_t cd = iconv_open("UTF-8", "GBK");
    const char *p = gb;
    size_t left = strlen(gb);
    while (left > 0 && out + 1 < size) {
        if (cd != (iconv_t)-1) {
            char *in = const_cast<char *>(p);
            char *o = dst + out;
            size_t room = size - 1 - out;
            size_t r = iconv(cd, &in, &left, &o, &room);
            out = (size_t)(o - dst);
            p = in;
            if (r != (size_t)-1 || left == 0) break;
            if (errno == E2BIG) break;
        }
        if (cd == (iconv_t)-1 && (unsigned char)*p < 0x80) {
            dst[out++] = *p++;  // ASCII reads the same in both encodings
            left--;
            continue;
        }
        // A byte that does not convert (or no converter): show it as \xNN.
        if (out + 5 > size) break;
        snprintf(dst + out, 5, "\\x%02X", (unsigned char)*p);
        out += 4;
        p++;
        left--;
        if (cd != (iconv_t)-1) iconv(cd, NULL, NULL, NULL, NULL);
    }
    dst[out] = 0;
    if (cd != (iconv_t)-1) iconv_close(cd);
}

static const int END_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// Async-signal-safe: only flags, signal, raise and alarm. The first signal asks the
// program to end at its next input poll (the ERROR! dialog watches the flag too); the
// end must not wait on anything a handler could interrupt half-way, such as SDL or stdio.
static void OnEndSignal(int sig) {
    if (sysSignal) {  // asked twice: the player or launcher wants it gone now
        signal(sig, SIG_DFL);
        raise(sig);  // delivered with the default action as soon as this handler returns
        return;
    }
    sysSignal = sig;
    alarm(SIGNAL_GRACE_S);
}

// The report of a step that ran past its deadline, prepared when the deadline is set so
// that the handler only writes it.
static struct {
    volatile sig_atomic_t armed;
    char report[FATAL_MAX * 4 + 16];
    size_t length;
} deadline;

// The orderly end took too long (blocked in a call, or a hang in the exit handlers), or
// a guarded step did.
static void OnGraceOver(int sig) {
    (void)sig;
    if (!sysSignal) {
        if (!deadline.armed) return;
        if (write(2, deadline.report, deadline.length) < 0) _exit(1);
        _exit(1);
    }
    signal(sysSignal, SIG_DFL);
    raise(sysSignal);
}

void Sys_Deadline(unsigned seconds, const char *message) {
    deadline.length = 0;
    if (message[0]) {
        char shown[FATAL_MAX * 4];
        Sys_ToUtf8(message, shown, sizeof shown);
        const int n = snprintf(deadline.report, sizeof deadline.report, "ERROR!: %s\n", shown);
        deadline.length = n < 0 ? 0 : (size_t)n < sizeof deadline.report ? (size_t)n : sizeof deadline.report - 1;
    }
    deadline.armed = 1;
    if (!sysSignal) alarm(seconds);  // else the signal's grace is running: it ends the program
}

void Sys_DeadlineOver(void) {
    deadline.armed = 0;
    if (!sysSignal) alarm(0);
}

// Registered before every other exit handler, so it runs after all of them: with the
// package, the font and SDL closed, the process dies of the signal that ended it. A
// shell then reports 128 + the signal number and a launcher sees "killed by SIGTERM",
// not a normal end nor a failure of the game.
static void DieOfPendingSignal(void) {
    const int sig = sysSignal;
    if (!sig) return;
    fflush(NULL);
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, NULL);
    raise(sig);
}

void Sys_Init(void) {
    // open() returns the lowest free number, so each closed one of 0 to 2 is filled in turn.
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", O_RDWR);
        if (opened != fd) {
            if (opened >= 0) close(opened);
            _exit(1);  // no /dev/null: nowhere safe to report, and nothing is open yet
        }
    }

    static bool registered;  // tests start the engine many times in one process
    if (!registered) atexit(DieOfPendingSignal);
    registered = true;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    for (int sig : END_SIGNALS) sigaddset(&action.sa_mask, sig);
    sigaddset(&action.sa_mask, SIGALRM);
    // Interrupted reads and writes carry on: a signal must not turn into a false report
    // such as "can not load image". Waits that must wake up (the dialog) use select().
    action.sa_flags = SA_RESTART;
    action.sa_handler = OnEndSignal;
    // A signal the launcher set to be ignored stays ignored (nohup, a shell's background
    // job). SDL installs its own handlers only where none is set, so ours stay in place.
    for (int sig : END_SIGNALS) {
        struct sigaction old;
        if (sigaction(sig, NULL, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, NULL);
    }
    action.sa_handler = OnGraceOver;
    sigaction(SIGALRM, &action, NULL);
}

void Sys_CheckSignal(void) {
    if (!sysSignal) return;
    if (sysQuitHook) sysQuitHook();
    exit(128 + sysSignal);  // the status if dying of the signal should fail
}

void Sys_Fatal(const char *format, ...) {
    static int reporting;
    if (reporting) exit(1);  // a failure while reporting must not loop
    reporting = 1;

    va_list ap;
    va_start(ap, format);
    // clang-analyzer 14 misses the va_start just above.
    vsnprintf(fatalMessage, sizeof fatalMessage, format, ap);  // NOLINT(clang-analyzer-valist.Uninitialized)
    va_end(ap);

    static char shown[FATAL_MAX * 4];
    static char details[FATAL_MAX * 2 + 2];
    static char detailsShown[sizeof details * 4];
    Sys_ToUtf8(fatalMessage, shown, sizeof shown);
    FatalDetails(details, sizeof details);
    Sys_ToUtf8(details, detailsShown, sizeof detailsShown);
    fprintf(stderr, "ERROR!: %s%s\n", shown, detailsShown);
    fflush(stderr);

    if (sysFatalHook) {
        reporting = 0;  // the hook unwinds; the next report is a new one
        sysFatalHook(fatalMessage);
        exit(1);
    }
    static char dialog[sizeof fatalMessage + sizeof details];
    snprintf(dialog, sizeof dialog, "%s%s", fatalMessage, details);
    if (!sysSignal) Dialog_ShowError(dialog);
    exit(1);  // a failure must not look like success to launchers and scripts
}

void Sys_Quit(void) {
    if (sysQuitHook) sysQuitHook();
    exit(0);
}

void Str_Copy(char *dst, size_t size, const char *src, const char *what) {
    size_t n = strlen(src);
    if (n >= size) Sys_Fatal("%s too long: %zu bytes, limit %zu", what, n, size - 1);
    memcpy(dst, src, n + 1);
}

void Str_Format(char *dst, size_t size, const char *what, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(dst, size, format, ap);  // NOLINT(clang-analyzer-valist.Uninitialized)
    va_end(ap);
    if (n < 0 || (size_t)n >= size) Sys_Fatal("%s too long: %d bytes, limit %zu", what, n, size - 1);
}
