// The command interpreter: one play from the installed script's cursor to its end. The
// commands it knows are script/language.h's table.
#pragma once

#include <stdint.h>

void Cmd_Run(void);

// Seams for tools that play a game without a player (quillmere-check). Each is none by
// default, and then the interpreter behaves exactly as without them. A hook may throw
// to end the play; Cmd_Run is then left through the exception, with the script still
// installed and the stage loaded for the caller to free.
extern void (*cmdStepHook)(int32_t offset);  // before each command is read; offset = scriptOffset
extern void (*cmdLineHook)(void);            // instead of Msg_Wait for a dialogue line; msgText is set
extern void (*cmdChoiceHook)(void);          // instead of Msg_Redraw + Choice_Run(0) for "sl"; msgHidden is 1
