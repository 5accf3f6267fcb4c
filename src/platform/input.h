// Keyboard and mouse input as nine virtual buttons, level-triggered.
#pragma once

#include <stdint.h>

enum {
    BTN_UP = 0,
    BTN_DOWN = 1,
    BTN_LEFT = 2,
    BTN_RIGHT = 3,
    BTN_OK = 4,
    BTN_CANCEL = 5,
    BTN_HIDE = 6,
    BTN_MENU = 7,
    BTN_ESCAPE = 8,
    BTN_COUNT = 9
};

struct KeyBinding {
    int32_t key;     // SDL 1.2 key symbol
    int32_t button;  // BTN_*
};

constexpr int KEY_TABLE_ROWS = 18;
extern const KeyBinding keyTable[KEY_TABLE_ROWS];  // two keys per button, fixed at build time
extern int32_t buttonState[BTN_COUNT];             // 1 pressed and not yet taken, else 0

// Keys beyond the table, which a game never binds: each presses OK as Z does.
constexpr int EXTRA_KEY_ROWS = 3;
extern const KeyBinding extraKeys[EXTRA_KEY_ROWS];  // Enter, keypad Enter, Space

// The mouse presses buttons as keys do: the left button is OK while it is held, the right
// button the system menu's (and leaves a menu that can be left). F11 and Alt+Enter switch between the window and fullscreen
// (Video_ToggleFullscreen) and press nothing. The pointer stays hidden, as the window has
// it, until the mouse first moves over the window.

extern void (*inputPollHook)(void);  // test seam: run at the start of every Input_Poll

// Drains SDL's queue without waiting; Esc and the close request end the program (Sys_Quit),
// and so does a caught SIGTERM, SIGINT or SIGHUP (Sys_CheckSignal).
void Input_Poll(void);
// For work that runs without polling, such as a script's commands between two dialogue
// lines: a caught signal, Esc and the close request end the program as Input_Poll would,
// at most INPUT_WATCH_MS after they came. Any other event stays queued for the next
// Input_Poll, and no button changes. Cheap enough to call for every command.
void Input_Watch(void);
constexpr unsigned INPUT_WATCH_MS = 20;  // between two looks at the queue; well under what a player notices

int Input_Take(int button);  // 1 if set, and clears it
int Input_Held(int button);  // 1 if set; leaves it set
// After Input_Take(BTN_OK): true when that press was a left click, with its point on the
// 320x240 picture in (x, y), which lies outside it for a click on fullscreen's black
// border; false when it came from a key. A menu chooses the row at the point, if any.
bool Input_Clicked(int *x, int *y);
// Takes a system-menu press that came from the right button, and says so; a press of E or
// / is left alone. A menu that can be left leaves on it, as on cancel.
bool Input_TakeRightClick(void);
