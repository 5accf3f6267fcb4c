// The display surface, the fixed colours, frame pacing and the pixel writer.
#include "platform/video.h"

#ifndef __EMSCRIPTEN__
#include <X11/Xlib.h>  // the handler for a display that goes away
#include <dlfcn.h>     // dlsym, dlopen: SDL2 under sdl12-compat, for whole-factor scaling
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>    // _exit

#include "platform/settings.h"
#include "platform/sys.h"

#ifdef __EMSCRIPTEN__
// A page's nap ends at once on a key (the web SDL_Delay), so it can be long: each
// wake-up costs a browser far more than a process.
static const int IDLE_MS = 250;
#else
static const int IDLE_MS = 10;  // a wait loop's nap: far below what a player notices
#endif

SDL_Surface *screen;
Uint32 colBlack;
Uint32 colKey;
Uint32 colWhite;

static Uint32 DefaultTicks(void) { return SDL_GetTicks(); }
static void DefaultDelay(Uint32 ms) { SDL_Delay(ms); }

Uint32 (*paceTicks)(void) = DefaultTicks;
void (*paceDelay)(Uint32 ms) = DefaultDelay;
void (*videoFrameHook)(int frame);
int videoFrames;

static Uint32 frameStart;

#ifndef __EMSCRIPTEN__
// Xlib ends the process once this returns, and the exit handler's SDL_Quit would then
// wait forever on the dead connection: leave at once, without the exit handlers.
static int XConnectionLost(Display *display) {
    (void)display;
    static const char message[] = "ERROR!: lost the connection to the X display\n";
    if (write(2, message, sizeof message - 1) < 0) _exit(1);
    _exit(1);
}
#else
static void XSetIOErrorHandler(int (*handler)(void *)) { (void)handler; }  // a page has no X display
static int XConnectionLost(void *display) { (void)display; return 0; }
#endif

// With no display to reach, SDL falls back to drivers that draw nowhere and report
// success: the game would run with no window, where no key can reach it. They serve
// only when asked for by name (the tests and the tools ask for dummy).
static const char *const HEADLESS_DRIVERS[] = {"offscreen", "dummy"};

// "can not start SDL video:no display reachable (DISPLAY=:0)", with `more` in the brackets.
static void NoDisplayMessage(char *dst, size_t size, const char *more) {
    const char *display = getenv("DISPLAY");
    if (!display || !display[0])
        snprintf(dst, size, "can not start SDL video:no display reachable (DISPLAY is not set%s)", more);
    else
        snprintf(dst, size, "can not start SDL video:no display reachable (DISPLAY=%s%s)", display, more);
}

static void RefuseHeadlessDriver(void) {
    const char *asked = getenv("SDL_VIDEODRIVER");
    if (asked && asked[0]) return;
    char name[32] = "";
    if (!SDL_VideoDriverName(name, sizeof name)) return;
    for (const char *headless : HEADLESS_DRIVERS) {
        if (strcmp(name, headless) != 0) continue;
        SDL_Quit();
        char message[FATAL_MAX];
        NoDisplayMessage(message, sizeof message, "");
        Sys_Fatal("%s", message);
    }
}

// SDL's start opens the X connection, and Xlib waits without end for the server's first
// answer: a server that takes connections and never answers must not hold the game.
static int StartSdlVideo(void) {
    char message[FATAL_MAX];
    char more[32];
    snprintf(more, sizeof more, ", no answer in %u s", DISPLAY_ANSWER_S);
    NoDisplayMessage(message, sizeof message, more);
    Sys_Deadline(DISPLAY_ANSWER_S, message);
    const int started = SDL_Init(SDL_INIT_VIDEO);
    Sys_DeadlineOver();
    return started;
}

void Video_Init(void) {
    // Under sdl12-compat these keep a whole GL stack from loading for our software
    // surface; the user's own settings win. Classic SDL 1.2 ignores them.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    // A scaled picture (fullscreen, SDL12COMPAT_WINDOW_SCALING) keeps its pixels sharp.
    setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);

    XSetIOErrorHandler(XConnectionLost);  // covers the start-up too, should the server go then
    if (StartSdlVideo() < 0) Sys_Fatal("can not start SDL video:%s", SDL_GetError());
    RefuseHeadlessDriver();
    SDL_WM_SetCaption(debug ? "Quillmere [debug]" : "Quillmere [release]", NULL);
    SDL_ShowCursor(SDL_DISABLE);
    screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, 16, 0);
    if (!screen) Sys_Fatal("can not open the 320x240 window:%s", SDL_GetError());
    XSetIOErrorHandler(XConnectionLost);  // again after SDL's video start, in case SDL set its own
    colBlack = SDL_MapRGB(screen->format, 0, 0, 0);
    colKey = SDL_MapRGB(screen->format, 255, 0, 255);
    colWhite = SDL_MapRGB(screen->format, 255, 255, 255);
}

#ifndef __EMSCRIPTEN__
// sdl12-compat draws through an SDL2 renderer that fills the screen by any factor, which
// gives uneven pixels (4.5 on a 1080-line screen); SDL2 is asked for whole factors
// directly. Classic SDL 1.2 has no such renderer and changes the display mode instead.
static void WholeFactors(bool on) {
    using GetWindow = void *(*)(void);
    using GetRenderer = void *(*)(void *);
    using SetIntegerScale = int (*)(void *, int);
    const auto getWindow = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow"));
    void *sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);  // only if loaded already
    if (!getWindow || !sdl2) return;
    const auto getRenderer = reinterpret_cast<GetRenderer>(dlsym(sdl2, "SDL_GetRenderer"));
    const auto setIntegerScale = reinterpret_cast<SetIntegerScale>(dlsym(sdl2, "SDL_RenderSetIntegerScale"));
    void *window = getWindow();
    void *renderer = getRenderer && window ? getRenderer(window) : NULL;
    if (renderer && setIntegerScale) setIntegerScale(renderer, on ? 1 : 0);
    dlclose(sdl2);
}

void Video_ToggleFullscreen(void) {
    const bool going = !Video_IsFullscreen();
    if (going) WholeFactors(true);
    if (!SDL_WM_ToggleFullScreen(screen)) {
        if (going) WholeFactors(false);
        return;  // a driver that cannot: the window stays as it was
    }
    if (!going) WholeFactors(false);  // the window keeps any factor SDL12COMPAT_WINDOW_SCALING asks
    SDL_Flip(screen);  // the same picture again, in its new place; not a frame of the game
}

bool Video_IsFullscreen(void) { return screen && (screen->flags & SDL_FULLSCREEN); }

void Video_ShowPointer(void) {
    static bool shown;
    if (shown) return;
    shown = true;
    SDL_ShowCursor(SDL_ENABLE);
}
#else
void Video_ToggleFullscreen(void) {}
bool Video_IsFullscreen(void) { return false; }
void Video_ShowPointer(void) {}  // the page's pointer is never hidden
#endif

void Video_Quit(void) {
    SDL_Quit();
    screen = NULL;
}

void Video_Clear(void) { SDL_FillRect(screen, NULL, colBlack); }

void Video_Flip(void) {
    SDL_Flip(screen);
    videoFrames++;
    if (videoFrameHook) videoFrameHook(videoFrames);
}

void Video_Blit(int x, int y, SDL_Surface *src, SDL_Surface *dst) {
    // SDL 1.2 rectangles are 16-bit: an image wholly outside the target is skipped
    // here, since its position cut to 16 bits could land on the screen.
    if ((long long)x >= dst->w || (long long)y >= dst->h || (long long)x + src->w <= 0 ||
        (long long)y + src->h <= 0)
        return;
    SDL_Rect at;
    at.x = (Sint16)x;
    at.y = (Sint16)y;
    at.w = 0;
    at.h = 0;
    SDL_BlitSurface(src, NULL, dst, &at);
}

void Video_PutPixel(SDL_Surface *surface, int x, int y, Uint32 pixel) {
    int bpp = surface->format->BytesPerPixel;
    Uint8 *p = (Uint8 *)surface->pixels + y * surface->pitch + x * bpp;
    switch (bpp) {
    case 1: *p = (Uint8)pixel; break;
    case 2: *(Uint16 *)p = (Uint16)pixel; break;
    case 3:
        p[0] = (Uint8)pixel;
        p[1] = (Uint8)(pixel >> 8);
        p[2] = (Uint8)(pixel >> 16);
        break;
    case 4: *(Uint32 *)p = pixel; break;
    default: break;
    }
}

void Pace_Begin(void) { frameStart = paceTicks(); }

static int32_t PaceRate(void) {
    if (fps == 0) return FPS_DEFAULT;
    if (fps < FPS_MIN || fps > FPS_MAX) return FPS_MAX;
    return fps;
}

void Pace_End(void) {
    int32_t period = 1000 / PaceRate();
    Uint32 elapsed = paceTicks() - frameStart;
    if (elapsed >= (Uint32)period) return;
    // Read the clock again: a remainder that wrapped below zero is huge and not waited.
    Uint32 remainder = (Uint32)period - (paceTicks() - frameStart);
    if (remainder == 0 || remainder >= 1000) return;
    paceDelay(remainder);
}

#ifdef __EMSCRIPTEN__
void Pace_Idle(void) { Web_IdleNap(IDLE_MS); }  // a frame's wait (SDL_Delay) never ends early
#else
void Pace_Idle(void) { paceDelay(IDLE_MS); }
#endif

// A timed wait's nap: Pace_Idle's, never past the time left.
void Pace_IdleFor(Uint32 ms) {
    const Uint32 nap = ms < (Uint32)IDLE_MS ? ms : (Uint32)IDLE_MS;
#ifdef __EMSCRIPTEN__
    Web_IdleNap(nap);
#else
    paceDelay(nap);
#endif
}
