// The command interpreter: one play from the installed script's cursor to its end.
#pragma once

#include <stdint.h>

void Cmd_Run(void);

// How the script goes on after a command, for readers that follow a script without
// running it (the save checks).
enum CmdFlow {
    FLOW_NEXT,   // the next command follows (an "if" that does not jump included)
    FLOW_JUMPS,  // "go": the play goes on at a label, never at the next command
    FLOW_ENDS,   // the end marker, or "switch": nothing more of this text is run
};
// The command that `word` starts in command position: its operand count, its flow and
// whether it is a dialogue line. False for a word that is no command ("unknow command").
bool Cmd_Shape(const char *word, int *operands, CmdFlow *flow, bool *isLine);

// Seams for tools that play a game without a player (quillmere-check). Each is none by
// default, and then the interpreter behaves exactly as without them. A hook may throw
// to end the play; Cmd_Run is then left through the exception, with the script still
// installed and the stage loaded for the caller to free.
extern void (*cmdStepHook)(int32_t offset);  // before each command is read; offset = scriptOffset
extern void (*cmdLineHook)(void);            // instead of Msg_Wait for a dialogue line; msgText is set
extern void (*cmdChoiceHook)(void);          // instead of Msg_Redraw + Choice_Run(0) for "sl"; msgHidden is 1
