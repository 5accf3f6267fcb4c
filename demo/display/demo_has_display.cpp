// demo-has-display: exits 0 when an X display can be opened (DISPLAY set and reachable),
// 1 otherwise, so scripts/run-demo.sh can say so in one sentence instead of letting the
// engine fail inside SDL.
#include <X11/Xlib.h>

int main() {
    Display *d = XOpenDisplay(nullptr);
    if (!d) return 1;
    XCloseDisplay(d);
    return 0;
}
