// Fatal report, normal exit and bounded string helpers: the engine's single way out.
#pragma once

#include <signal.h>  // sig_atomic_t
#include <stddef.h>  // size_t

constexpr int FATAL_MAX = 512;  // one formatted fatal message, terminator included

// Test, fuzz and tool builds set these to catch an ending instead of leaving the
// process. A hook must not return (throw or longjmp); if it does, the process ends anyway.
typedef void (*SysFatalHook)(const char *message);
typedef void (*SysQuitHook)(void);
extern SysFatalHook sysFatalHook;  // called with the formatted message instead of the dialog and exit(1)
extern SysQuitHook sysQuitHook;    // called instead of exit(0) on Esc, the window's close request or a signal
extern volatile sig_atomic_t sysSignal;  // SIGTERM, SIGINT or SIGHUP that asked the program to end; 0 if none

// The first step of the program, before anything opens a file: descriptors 0 to 2 that
// are closed are opened on /dev/null (so no later file or X connection takes their
// numbers and a report meant for stderr never goes into it), and SIGTERM, SIGINT and
// SIGHUP are caught so that they end the program through its exit handlers (those the
// launcher set to be ignored, as nohup does, stay ignored).
void Sys_Init(void);

// Ends the program if a signal asked for it: the exit handlers run, then the process dies
// of that signal (its default action), so a launcher sees how it ended. Every input poll
// calls it. A second signal, or a first one not answered within SIGNAL_GRACE_S seconds,
// ends the process at once.
void Sys_CheckSignal(void);
constexpr unsigned SIGNAL_GRACE_S = 2;

// Guards a step that can wait for ever on something outside the program, such as an X
// server that takes the connection and never answers. Unless Sys_DeadlineOver comes
// within `seconds`, the process writes "ERROR!: <message>" on stderr (nothing for "")
// and ends with status 1 at once, without the exit handlers: the step holds Xlib or SDL
// half-way, and nothing they would close is open yet. A caught signal meanwhile ends the
// program as any signal does. Needs Sys_Init's SIGALRM handler; one deadline at a time.
void Sys_Deadline(unsigned seconds, const char *message);
void Sys_DeadlineOver(void);
// An X server that has not answered a new connection in this time is taken as none: a
// server answers in milliseconds, even over a slow network, and one that is stopped or
// wedged would otherwise hold the program until a signal.
constexpr unsigned DISPLAY_ANSWER_S = 5;

// Where the next fatal report comes from, as further lines under the message: the place
// in the script, "at main.qms:12:5", always the second line when there is one, which the
// interpreter writes through sysFatalWhere while a command runs (none otherwise; it
// writes "" when it has no place to give), then a note (Sys_FatalNote, e.g. the path a
// missing file was looked for at).
typedef void (*SysFatalWhere)(char *dst, size_t size);
extern SysFatalWhere sysFatalWhere;
void Sys_FatalNote(const char *note);  // for the next report only; cut to fit

// Formats the message (cut at FATAL_MAX - 1 bytes), prints "ERROR!: <text>" on stderr
// with the GB2312 text shown as UTF-8, shows the ERROR! dialog when an X display is
// reachable, and ends the program with status 1. The note and the place follow the first
// line, each on a line of its own, on stderr and in the dialog. Never returns.
[[noreturn]] void Sys_Fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The normal end from any screen (Esc, window closed): exit(0), so the exit handler runs.
[[noreturn]] void Sys_Quit(void);

// GB2312 bytes to UTF-8 for display; bytes that do not convert come out as \xNN. Without
// a GBK converter, bytes below 0x80 are copied and only the others become \xNN.
// Always zero-terminates dst (size > 0).
void Sys_ToUtf8(const char *gb, char *dst, size_t size);

// Bounded writes into fixed buffers. On overflow they end the program with a fatal
// report naming `what` and the limit (size - 1 bytes); they never cut silently.
void Str_Copy(char *dst, size_t size, const char *src, const char *what);
void Str_Format(char *dst, size_t size, const char *what, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
