// Keyboard events to the nine virtual buttons.
#include "platform/input.h"

#include <SDL/SDL.h>

#include "platform/sys.h"

const KeyBinding keyTable[KEY_TABLE_ROWS] = {
    {SDLK_w, BTN_UP},        {SDLK_s, BTN_DOWN},     {SDLK_a, BTN_LEFT},         {SDLK_d, BTN_RIGHT},
    {SDLK_z, BTN_OK},        {SDLK_x, BTN_CANCEL},   {SDLK_q, BTN_HIDE},         {SDLK_e, BTN_MENU},
    {SDLK_UP, BTN_UP},       {SDLK_DOWN, BTN_DOWN},  {SDLK_LEFT, BTN_LEFT},      {SDLK_RIGHT, BTN_RIGHT},
    {SDLK_PLUS, BTN_OK},     {SDLK_MINUS, BTN_CANCEL}, {SDLK_ASTERISK, BTN_HIDE}, {SDLK_SLASH, BTN_MENU},
    {SDLK_TAB, BTN_ESCAPE},  {SDLK_BACKSPACE, BTN_ESCAPE},
};

int32_t buttonState[BTN_COUNT];
void (*inputPollHook)(void);

static void SetButtons(int32_t key, int32_t value) {
    // Every row is visited: the table is data, not a map, and a key may bind once only.
    for (int i = 0; i < KEY_TABLE_ROWS; i++)
        if (keyTable[i].key == key) buttonState[keyTable[i].button] = value;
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
            SetButtons(event.key.keysym.sym, 1);
            break;
        case SDL_KEYUP:
            SetButtons(event.key.keysym.sym, 0);
            break;
        default:
            break;
        }
    }
    Sys_CheckSignal();  // after the queue: no button acts once an end was asked for
}

int Input_Take(int button) {
    if (!buttonState[button]) return 0;
    buttonState[button] = 0;
    return 1;
}

int Input_Held(int button) { return buttonState[button] ? 1 : 0; }
