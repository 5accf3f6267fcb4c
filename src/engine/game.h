// Start-up, the main loop between title and play, the exit handler, and the reset that
// lets one process play many times (tests, fuzzers, quillmere-check).
#pragma once

int Game_Main(int argc, char **argv);  // returns 0 when the player exits at the title
void Game_Shutdown(void);              // atexit handler: package, font, sound, SDL in that order

// What a play leaves, however it ended (a fatal report or a quit thrown through a host's
// hook included), freed and cleared: the script and its labels, the stage and the
// dialogue window's pictures, the menus' pictures, the pending choices, the game in
// progress, the dialogue window's state, what plays (music, effects, voice) and the
// buttons. The settings and the flags stay: the state a new game or a load starts from.
void Game_EndPlay(void);
// Game_EndPlay, then every other engine global to its program-start value: the flags (in
// memory, no file written), the settings (Config_Reset), the package closed, the
// screens' cursors, the frame count and the fatal report's place. What a host installs
// (hooks, the clock, flagsPath, transitionSkip) and what it opened (display, font, sound
// device) are the host's; Game_Shutdown closes those. tests/engine/test_reset.cpp holds
// every global to one side or the other.
void Game_Reset(void);
