// The browser build's SDL 1.2 video subset: the declarations the engine expects with
// SDL 1.2's own signatures where Emscripten's headers (SDL 1.3 based) differ. Forced
// into every web translation unit by the web build; the desktop never sees it.
#pragma once

#include <SDL/SDL.h>  // SDL_RWops, SDL_Surface
#include <stdio.h>    // FILE

#ifdef __cplusplus
// SDL 1.2 takes an int flag here; Emscripten's header an SDL_bool, which C++ will
// not make from 0.
SDL_RWops *SDL_RWFromFP(FILE *fp, int autoclose);
#endif
