// The display surface, the fixed colours, frame pacing and the pixel writer.
#include "platform/video.h"

#include <stdlib.h>

#include "engine/config.h"
#include "platform/sys.h"

static const int IDLE_MS = 10;  // a wait loop's nap: far below what a player notices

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

void Video_Init(void) {
    // Under sdl12-compat these keep a whole GL stack from loading for our software
    // surface; the user's own settings win. Classic SDL 1.2 ignores them.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);

    if (SDL_Init(SDL_INIT_VIDEO) < 0) Sys_Fatal("can not start SDL video:%s", SDL_GetError());
    SDL_WM_SetCaption(debug ? "Quillmere [debug]" : "Quillmere [release]", NULL);
    SDL_ShowCursor(SDL_DISABLE);
    screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, 16, 0);
    if (!screen) Sys_Fatal("can not open the 320x240 window:%s", SDL_GetError());
    colBlack = SDL_MapRGB(screen->format, 0, 0, 0);
    colKey = SDL_MapRGB(screen->format, 255, 0, 255);
    colWhite = SDL_MapRGB(screen->format, 255, 255, 255);
}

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

void Pace_End(void) {
    int32_t rate = fps ? fps : 15;
    int32_t period = 1000 / rate;
    Uint32 elapsed = paceTicks() - frameStart;
    if (elapsed >= (Uint32)period) return;
    // Read the clock again: a remainder that wrapped below zero is huge and not waited.
    Uint32 remainder = (Uint32)period - (paceTicks() - frameStart);
    if (remainder == 0 || remainder >= 1000) return;
    paceDelay(remainder);
}

void Pace_Idle(void) { paceDelay(IDLE_MS); }
