// Start-up, the main loop between title and play, and the exit handler.
#pragma once

int Game_Main(int argc, char **argv);  // returns 0 when the player exits at the title
void Game_Shutdown(void);              // atexit handler: package, font, sound, SDL in that order
