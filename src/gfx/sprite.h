// Positioned images, drawn plainly or through SDL_gfx's rotozoom.
#pragma once

#include <SDL/SDL.h>  // SDL_Surface
#include <stdint.h>

struct Sprite {
    int32_t x;             // screen column of the top-left corner
    int32_t y;             // screen row of that corner
    double zoomX;          // horizontal zoom, 1.0 plain
    double zoomY;          // vertical zoom, 1.0 plain
    int32_t angle;         // rotation in whole degrees
    int32_t visible;       // 0: not drawn
    SDL_Surface *surface;  // the image, or none
};

Sprite *Sprite_Create(void);                // at (0,0), zoom 1, angle 0, visible, no image
Sprite *Sprite_Load(const char *name);      // Sprite_Create with Res_LoadImage(name)
void Sprite_Free(Sprite *sprite, int freeSurface);  // none: nothing
void Sprite_Draw(const Sprite *sprite);     // onto screen; none, hidden or imageless: nothing
