// startup-watch: starts a program and measures, on the X display, how long it takes to
// map its window and to put a first non-black picture into it.
//
//   startup-watch [--mapped-only] TITLE TIMEOUT_MS PROGRAM [ARG...]
//
// Prints "pid=N mapped_ms=T drawn_ms=T" (drawn_ms is "-" with --mapped-only or when no
// picture came in time) as soon as it knows, then waits for the program to end, so the
// caller can go on measuring it by its pid, end it, and have it reaped. Times count from
// just before the program is started.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

static double NowMs(void) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Windows come and go while the program starts; a request about a window that has just
// vanished is no error for us.
static int IgnoreErrors(Display *, XErrorEvent *) { return 0; }

// The viewable window with this title. sdl12-compat may make and drop a window or two
// on the way to the final one, so only a viewable window counts.
static Window FindWindow(Display *d, Window w, const char *title, int depth) {
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        bool match = strcmp(name, title) == 0;
        XFree(name);
        XWindowAttributes a;
        if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
    if (depth == 0) return 0;
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; i++) found = FindWindow(d, kids[i], title, depth - 1);
    if (kids) XFree(kids);
    return found;
}

static bool HasPicture(Display *d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    XImage *im = XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (!im) return false;
    bool lit = false;
    for (int y = 0; y < a.height && !lit; y += 2)
        for (int x = 0; x < a.width && !lit; x += 2) lit = (XGetPixel(im, x, y) & 0xFFFFFF) != 0;
    XDestroyImage(im);
    return lit;
}

int main(int argc, char **argv) {
    int arg = 1;
    bool mappedOnly = argc > 1 && strcmp(argv[1], "--mapped-only") == 0;
    if (mappedOnly) arg++;
    if (argc - arg < 3) {
        fprintf(stderr, "usage: startup-watch [--mapped-only] TITLE TIMEOUT_MS PROGRAM [ARG...]\n");
        return 2;
    }
    const char *title = argv[arg];
    double timeout = atof(argv[arg + 1]);
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        fprintf(stderr, "startup-watch: no display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);

    double t0 = NowMs();
    pid_t pid = fork();
    if (pid == 0) {
        // Not our stdout: the caller reads it to its end, which must come when we exit.
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
        execvp(argv[arg + 2], argv + arg + 2);
        perror("startup-watch: exec");
        _exit(127);
    }
    double mapped = -1, drawn = -1;
    while (NowMs() - t0 < timeout) {
        Window w = FindWindow(d, DefaultRootWindow(d), title, 3);
        if (w && mapped < 0) mapped = NowMs() - t0;
        if (w && (mappedOnly || HasPicture(d, w))) {
            if (!mappedOnly) drawn = NowMs() - t0;
            break;
        }
        usleep(1000);
    }
    XCloseDisplay(d);
    printf("pid=%d mapped_ms=", (int)pid);
    if (mapped >= 0) printf("%.1f", mapped); else printf("-");
    printf(" drawn_ms=");
    if (drawn >= 0) printf("%.1f", drawn); else printf("-");
    printf("\n");
    fflush(stdout);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return mapped >= 0 ? 0 : 1;
}
