// Staging commands: the timed wait and the blends between two pictures of the screen.
#include "ui/transition.h"

#include <assert.h>
#include <string.h>  // memcpy, memset

#include "platform/input.h"     // Input_Poll, Input_Take, Input_Held, BTN_*
#include "platform/settings.h"  // fps
#include "platform/sys.h"       // Sys_Fatal
#include "platform/video.h"     // screen, SCREEN_W, SCREEN_H, Pace_*, Video_Flip, paceTicks
#include "script/script.h"      // Script_NextToken, token
#include "script/story.h"       // Story_ParseInteger
#include "ui/msg.h"             // Msg_Compose, Msg_Redraw, Msg_EscapeScreen, Msg_SystemMenu, msgHidden

bool transitionSkip;

typedef uint16_t Picture[SCREEN_W * SCREEN_H];  // one 16-bit screen, rows packed

// The two ends of a blend: module-owned, so a transition allocates nothing.
static Picture fromPicture;
static Picture toPicture;

static int32_t ReadDuration(const char *command) {
    Script_NextToken();
    int32_t ms;
    if (!Story_ParseInteger(token, &ms) || ms < 0)
        Sys_Fatal("not a duration in [%s] command:%s (a whole number of milliseconds, 0 or more)",
                  command, token);
    return ms;
}

int32_t Transition_Frames(int32_t ms) {
    const int64_t rate = fps ? fps : 15;  // as Pace_End reads it
    const int64_t frames = ((int64_t)ms * rate + 999) / 1000;
    return frames < 1 ? 1 : frames > INT32_MAX ? INT32_MAX : (int32_t)frames;
}

// A wait that needs the player's hand: OK taken, or the cancel skip held (left held so
// that the lines after it are skipped too).
static bool SkipAsked(void) { return Input_Take(BTN_OK) || Input_Held(BTN_CANCEL); }

// The screen's pixels, copied in or out of a picture row by row (the pitch may pad).
static void ScreenToPicture(Picture picture) {
    assert(screen->format->BytesPerPixel == 2 && "the window is 16-bit");
    if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
    for (int y = 0; y < SCREEN_H; y++)
        memcpy(picture + y * SCREEN_W, (const uint8_t *)screen->pixels + y * screen->pitch,
               SCREEN_W * sizeof(uint16_t));
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
}

// Writes from + (to - from) * alpha / 256 to the screen, each colour field apart, in
// integers: the same pixels on every machine. A field times 256 fits 32 bits.
static void BlendToScreen(const Picture from, const Picture to, uint32_t alpha) {
    const SDL_PixelFormat *f = screen->format;
    const uint32_t masks[3] = {f->Rmask, f->Gmask, f->Bmask};
    const uint32_t beta = 256 - alpha;
    if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
    for (int y = 0; y < SCREEN_H; y++) {
        uint16_t *row = (uint16_t *)((uint8_t *)screen->pixels + y * screen->pitch);
        const uint16_t *a = from + y * SCREEN_W;
        const uint16_t *b = to + y * SCREEN_W;
        for (int x = 0; x < SCREEN_W; x++) {
            uint32_t pixel = 0;
            for (uint32_t m : masks)
                pixel |= (((a[x] & m) * beta + (b[x] & m) * alpha) >> 8) & m;
            row[x] = (uint16_t)pixel;
        }
    }
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
}

// Plays the blend in Transition_Frames(ms) paced frames, the last one `to` itself.
static void Blend(const Picture from, const Picture to, int32_t ms) {
    msgText = "";  // the line before is done with: nothing shows it again
    const int32_t frames = Transition_Frames(ms);
    for (int32_t k = 1; k <= frames; k++) {
        Pace_Begin();
        const uint32_t alpha = k == frames ? 256 : (uint32_t)((int64_t)256 * k / frames);
        BlendToScreen(from, to, alpha);
        Video_Flip();
        Pace_End();
        if (k == frames) return;
        Input_Poll();
        if (SkipAsked()) break;
    }
    // Skipped: straight to the last picture.
    Pace_Begin();
    BlendToScreen(from, to, 256);
    Video_Flip();
    Pace_End();
}

// The stage as the script has made it, without the dialogue window, in `picture`.
static void ComposeStage(Picture picture) {
    msgHidden = 1;
    Msg_Compose();
    ScreenToPicture(picture);
}

void Transition_FadeOut(void) {
    const int32_t ms = ReadDuration("fadeout");
    if (transitionSkip) return;
    ScreenToPicture(fromPicture);
    memset(toPicture, 0, sizeof toPicture);  // black in any RGB layout
    Blend(fromPicture, toPicture, ms);
}

void Transition_FadeIn(void) {
    const int32_t ms = ReadDuration("fadein");
    if (transitionSkip) return;
    memset(fromPicture, 0, sizeof fromPicture);
    ComposeStage(toPicture);
    Blend(fromPicture, toPicture, ms);
}

void Transition_Dissolve(void) {
    const int32_t ms = ReadDuration("dissolve");
    if (transitionSkip) return;
    ScreenToPicture(fromPicture);  // the picture last shown: nothing draws between flips
    ComposeStage(toPicture);
    Blend(fromPicture, toPicture, ms);
}

void Transition_Wait(void) {
    const int32_t ms = ReadDuration("wait");
    if (transitionSkip) return;
    // The clock of the wait stops under the cover and the menu: `start` moves on by
    // the time they took. The frame that shows the stage is part of the wait.
    Uint32 start = paceTicks();
    msgText = "";  // the line before is done with; the window stays as it was
    Msg_Redraw();
    for (;;) {
        Input_Poll();
        if (Input_Take(BTN_ESCAPE)) {
            const Uint32 before = paceTicks();
            Msg_EscapeScreen();
            start += paceTicks() - before;
        }
        if (SkipAsked()) return;
        if (Input_Take(BTN_HIDE)) {
            msgHidden = 1 - msgHidden;
            Msg_Redraw();
        }
        if (Input_Take(BTN_MENU)) {
            const Uint32 before = paceTicks();
            if (Msg_SystemMenu()) return;
            start += paceTicks() - before;
        }
        const Uint32 waited = paceTicks() - start;
        if (waited >= (Uint32)ms) return;
        Pace_IdleFor((Uint32)ms - waited);
    }
}
