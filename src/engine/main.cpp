// Program entry: no SDLmain shim here, so main hands over to the engine directly.
#include "engine/game.h"

int main(int argc, char **argv) { return Game_Main(argc, argv); }
