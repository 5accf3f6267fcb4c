// Keyboard and mouse events to the nine virtual buttons.
#include "platform/input.h"

#include <SDL/SDL.h>

#include "platform/sys.h"
#include "platform/video.h"  // Video_ToggleFullscreen, Video_ShowPointer

const KeyBinding keyTable[KEY_TABLE_ROWS] = {
    {SDLK_w, BTN_UP},        {SDLK_s, BTN_DOWN},     {SDLK_a, BTN_LEFT},         {SDLK_d, BTN_RIGHT},
    {SDLK_z, BTN_OK},        {SDLK_x, BTN_CANCEL},   {SDLK_q, BTN_HIDE},         {SDLK_e, BTN_MENU},
    {SDLK_UP, BTN_UP},       {SDLK_DOWN, BTN_DOWN},  {SDLK_LEFT, BTN_LEFT},      {SDLK_RIGHT, BTN_RIGHT},
    {SDLK_PLUS, BTN_OK},     {SDLK_MINUS, BTN_CANCEL}, {SDLK_ASTERISK, BTN_HIDE}, {SDLK_SLASH, BTN_MENU},
    {SDLK_TAB, BTN_ESCAPE},  {SDLK_BACKSPACE, BTN_ESCAPE},
};

const KeyBinding extraKeys[EXTRA_KEY_ROWS] = {
    {SDLK_RETURN, BTN_OK}, {SDLK_KP_ENTER, BTN_OK}, {SDLK_SPACE, BTN_OK},
};

int32_t buttonState[BTN_COUNT];
void (*inputPollHook)(void);

static struct {
    bool okClicked;    // the OK press now set came from the left button
    int x, y;          // where, on the picture
    bool menuClicked;  // the menu press now set came from the right button
} click;

static void SetButton(int32_t button, int32_t value) {
    buttonState[button] = value;
    if (button == BTN_OK && value) click.okClicked = false;  // a key's press has no point
    if (button == BTN_MENU && value) click.menuClicked = false;
}

static void SetButtons(int32_t key, int32_t value) {
    // Every row is visited: the table is data, not a map, and a key may bind once only.
    for (int i = 0; i < KEY_TABLE_ROWS; i++)
        if (keyTable[i].key == key) SetButton(keyTable[i].button, value);
    for (int i = 0; i < EXTRA_KEY_ROWS; i++)
        if (extraKeys[i].key == key) SetButton(extraKeys[i].button, value);
}

static bool IsFullscreenKey(const SDL_keysym &key) {
    return key.sym == SDLK_F11 || (key.sym == SDLK_RETURN && (key.mod & KMOD_ALT));
}

// Only the left and right buttons count; the wheel and the others press nothing.
static void MouseButton(const SDL_MouseButtonEvent &event, int32_t value) {
    if (event.button == SDL_BUTTON_LEFT) {
        buttonState[BTN_OK] = value;
        if (!value) return;
        // The window's scaling is undone by SDL: the point is on the 320x240 picture, and
        // one on fullscreen's border has come round from below zero.
        click.okClicked = true;
        click.x = (Sint16)event.x;
        click.y = (Sint16)event.y;
    } else if (event.button == SDL_BUTTON_RIGHT) {
        buttonState[BTN_MENU] = value;
        if (value) click.menuClicked = true;
    }
}

void Input_Poll(void) {
    if (inputPollHook) inputPollHook();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            Sys_Quit();
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_ESCAPE) Sys_Quit();
            if (IsFullscreenKey(event.key.keysym)) {
                Video_ToggleFullscreen();
                break;
            }
            SetButtons(event.key.keysym.sym, 1);
            break;
        case SDL_KEYUP:
            SetButtons(event.key.keysym.sym, 0);
            break;
        case SDL_MOUSEBUTTONDOWN:
            MouseButton(event.button, 1);
            break;
        case SDL_MOUSEBUTTONUP:
            MouseButton(event.button, 0);
            break;
        case SDL_MOUSEMOTION:
            // The window's own motion when it opens under the pointer moves nothing.
            if (event.motion.xrel || event.motion.yrel) Video_ShowPointer();
            break;
        default:
            break;
        }
    }
    Sys_CheckSignal();  // after the queue: no button acts once an end was asked for
}

// Reading the clock on every call would cost a quick command (a jump takes under 100 ns)
// a good part again, so it is read once every WATCH_STRIDE calls while they come
// quickly; calls that come slowly (commands that load pictures) are timed each, so a run
// of them cannot pass the limit unseen (bench_loop prints both costs).
static const int WATCH_STRIDE = 64;
static const Uint32 WATCH_QUICK_MS = 1;  // a stride of calls within this is quick
// SDL 1.2's queue holds 128 events; a look copies at most this many. The close request
// and a key are queued in the order they came, so Esc is among them unless more than
// this many key presses came first, which the next screen's poll then reads.
static const int WATCH_PEEK = 128;

static struct {
    int calls;        // since the clock was last read
    int stride;       // calls between two readings: 1 or WATCH_STRIDE
    Uint32 read;      // when the clock was last read
    Uint32 looked;    // when the queue was last looked at
} watch = {0, 1, 0, 0};

// The events only: Input_Poll reads them off the queue later, in their order.
static void LookForEnd(void) {
#ifndef __EMSCRIPTEN__
    SDL_PumpEvents();
    static SDL_Event seen[WATCH_PEEK];
    const int n = SDL_PeepEvents(seen, WATCH_PEEK, SDL_PEEKEVENT, SDL_QUITMASK | SDL_KEYDOWNMASK);
    for (int i = 0; i < n; i++) {
        if (seen[i].type == SDL_QUIT) Sys_Quit();
        if (seen[i].type == SDL_KEYDOWN && seen[i].key.keysym.sym == SDLK_ESCAPE) Sys_Quit();
    }
#endif
}

void Input_Watch(void) {
    if (sysSignal) Sys_CheckSignal();
    if (++watch.calls < watch.stride) return;
    watch.calls = 0;
    const Uint32 now = SDL_GetTicks();
    watch.stride = now - watch.read <= WATCH_QUICK_MS ? WATCH_STRIDE : 1;
    watch.read = now;
    if (now - watch.looked < INPUT_WATCH_MS) return;
    watch.looked = now;
    LookForEnd();
}

int Input_Take(int button) {
    if (!buttonState[button]) return 0;
    buttonState[button] = 0;
    return 1;
}

int Input_Held(int button) { return buttonState[button] ? 1 : 0; }

bool Input_TakeRightClick(void) {
    if (!buttonState[BTN_MENU] || !click.menuClicked) return false;
    buttonState[BTN_MENU] = 0;
    return true;
}

bool Input_Clicked(int *x, int *y) {
    if (!click.okClicked) return false;
    *x = click.x;
    *y = click.y;
    return true;
}
