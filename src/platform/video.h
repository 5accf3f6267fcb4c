// Display surface, the three fixed colours, frame pacing and the frame/clock seams.
#pragma once

#include <SDL/SDL.h>  // SDL_Surface, Uint32
#include <stdint.h>

constexpr int SCREEN_W = 320;  // fixed window size, used by placement and clipping
constexpr int SCREEN_H = 240;

extern SDL_Surface *screen;  // the 320x240x16 window surface, owned by SDL
extern Uint32 colBlack;      // (0,0,0) mapped for screen: clear colour and menu text
extern Uint32 colKey;        // (255,0,255) mapped for screen: transparent key of every image
extern Uint32 colWhite;      // (255,255,255) mapped for screen: highlighted and dialogue text

// Seams for tests: the clock Pace_* and the idle waits use, and a hook run after every
// Video_Flip with the number of flips so far (1 for the first). Defaults: SDL_GetTicks,
// SDL_Delay, no hook.
extern Uint32 (*paceTicks)(void);
extern void (*paceDelay)(Uint32 ms);
extern void (*videoFrameHook)(int frame);
extern int videoFrames;  // flips since start

// Opens the window ("Quillmere [debug]" or "Quillmere [release]" by the debug setting)
// and maps the colours; SDL failures are fatal reports carrying SDL's error text. SDL's
// offscreen and dummy drivers, which show nothing, are refused ("can not start SDL
// video:no display reachable (...)") unless SDL_VIDEODRIVER names a driver.
void Video_Init(void);
void Video_Quit(void);
// Between the window and fullscreen, where the picture is drawn centred at the largest
// whole factor that fits, pixels kept square and sharp; the picture on screen stays. The
// page's own button and the browser own fullscreen on the web, where this does nothing.
void Video_ToggleFullscreen(void);
bool Video_IsFullscreen(void);
void Video_ShowPointer(void);  // the mouse pointer over the window, hidden until then
void Video_Clear(void);
void Video_Flip(void);
void Video_Blit(int x, int y, SDL_Surface *src, SDL_Surface *dst);

// Writes one pixel of 1 to 4 bytes; the caller has clipped (x, y) to the surface.
void Video_PutPixel(SDL_Surface *surface, int x, int y, Uint32 pixel);

// Bracket every redraw; Pace_End sleeps the rest of the 1000/fps period (fps 0 means
// FPS_DEFAULT; below FPS_MIN or above FPS_MAX, the period of FPS_MAX).
void Pace_Begin(void);
void Pace_End(void);

// Gives the processor away between polls of a wait loop that does not redraw.
void Pace_Idle(void);
void Pace_IdleFor(Uint32 ms);  // the same nap, cut to `ms` when that is shorter: a timed wait
