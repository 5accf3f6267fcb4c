// The browser's program entry. Under Asyncify, main's first nap already hands control
// back to the page, so a later `return` from main reaches no one: the end is an
// explicit exit, which runs the exit handler and tells the page (Module.onExit).
#include <stdlib.h>  // exit

#include "engine/game.h"

int main(int argc, char **argv) { exit(Game_Main(argc, argv)); }
