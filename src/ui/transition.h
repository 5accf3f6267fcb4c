// Staging: timed waits, fades through black and dissolves, on the 16-bit screen.
#pragma once

#include <stdint.h>

// Quillmere-check plays without a player or a clock: with this set, every wait and
// transition ends at once and draws nothing. False by default.
extern bool transitionSkip;

// The command handlers, each reading one operand MS: a whole number of milliseconds, 0
// or more (held to the int32 range); anything else is "not a duration in [wait]
// command:%s (a whole number of milliseconds, 0 or more)", and likewise for the others.
//   wait MS      the stage as it stands for MS ms. OK or the held cancel skip ends it;
//                the hide key, the cover screen and the system menu work meanwhile,
//                and the time under the cover or the menu is not counted.
//   fadeout MS   the picture on screen to black in MS ms; the screen stays black until
//                something is drawn again.
//   fadein MS    black to the stage in MS ms.
//   dissolve MS  the picture on screen to the stage, as the script has changed it since,
//                in MS ms.
// A transition shows the stage without the dialogue window (the next line shows it
// again); OK or the held cancel skip ends it on its last picture. Its frames are paced
// at the game's fps, and their number is fixed by MS and fps alone, so a slow machine
// plays the same pictures more slowly rather than other ones.
void Transition_Wait(void);
void Transition_FadeOut(void);
void Transition_FadeIn(void);
void Transition_Dissolve(void);

// The frames a transition of `ms` shows at the game's fps, its last picture included:
// ceil(ms * fps / 1000), and 1 for ms 0.
int32_t Transition_Frames(int32_t ms);
