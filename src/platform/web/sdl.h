// The browser build's SDL 1.2 video subset: the declarations the engine expects with
// SDL 1.2's own signatures where Emscripten's headers (SDL 1.3 based) differ. Forced
// into every web translation unit by the web build; the desktop never sees it.
#pragma once

#include <SDL/SDL.h>  // SDL_RWops, SDL_Surface
#include <stdio.h>    // FILE

#ifdef __cplusplus
// The rest of a stream from where it stands, malloc'd with its length in *size; none when
// it cannot be read. Shared by the picture and sound decoders.
Uint8 *Web_ReadRest(SDL_RWops *src, int *size);

// Sleeps `ms`, or less when a key, a mouse button or a touch goes down or up on the page:
// a wait loop's nap.
// SDL_Delay always sleeps the whole time, as a frame's wait must.
void Web_IdleNap(Uint32 ms);

// SDL 1.2 takes an int flag here; Emscripten's header an SDL_bool, which C++ will
// not make from 0.
SDL_RWops *SDL_RWFromFP(FILE *fp, int autoclose);
#endif
