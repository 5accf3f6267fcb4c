// Positioned images: a plain blit, or a rotozoomed copy centred on the plain image.
#include "gfx/sprite.h"

#include <SDL/SDL_rotozoom.h>  // rotozoomSurfaceSizeXY, rotozoomSurfaceXY
#include <stdlib.h>            // malloc, free

#include "platform/sys.h"    // Sys_Fatal
#include "platform/video.h"  // screen, Video_Blit
#include "res/res.h"         // Res_LoadImage

Sprite *Sprite_Create(void) {
    Sprite *sprite = static_cast<Sprite *>(malloc(sizeof *sprite));
    if (!sprite)
        Sys_Fatal("Sprite_Create:out of memory (%u bytes)", (unsigned)sizeof *sprite);
    sprite->x = 0;
    sprite->y = 0;
    sprite->zoomX = 1.0;
    sprite->zoomY = 1.0;
    sprite->angle = 0;
    sprite->visible = 1;
    sprite->surface = nullptr;
    return sprite;
}

Sprite *Sprite_Load(const char *name) {
    // The image first: a failed load then leaves no record behind.
    SDL_Surface *image = Res_LoadImage(name);
    Sprite *sprite = Sprite_Create();
    sprite->surface = image;
    return sprite;
}

void Sprite_Free(Sprite *sprite, int freeSurface) {
    if (!sprite)
        return;
    if (freeSurface && sprite->surface)
        SDL_FreeSurface(sprite->surface);
    free(sprite);
}

// The rotozoomed copy is made and dropped on every call: nothing is cached, so a
// transformed record costs a full rotozoom per draw but leaves no surface behind.
static void Sprite_DrawTransformed(const Sprite *sprite) {
    SDL_Surface *surface = sprite->surface;
    const double angle = (double)sprite->angle;
    int w = surface->w;
    int h = surface->h;
    int reportedW = 0;
    int reportedH = 0;
    rotozoomSurfaceSizeXY(w, h, angle, sprite->zoomX, sprite->zoomY, &reportedW, &reportedH);

    SDL_Surface *turned = rotozoomSurfaceXY(surface, angle, sprite->zoomX, sprite->zoomY, 1);
    if (!turned)
        return;
    // Centred on the plain image by the reported size, not the returned one; C++
    // division truncates toward zero as the placement rules require.
    int left = sprite->x - (reportedW - w) / 2;
    int top = sprite->y - (reportedH - h) / 2;
    Video_Blit(left, top, turned, screen);
    SDL_FreeSurface(turned);
}

void Sprite_Draw(const Sprite *sprite) {
    if (!sprite || !sprite->visible || !sprite->surface)
        return;
    // Exact comparisons on purpose: any zoom other than exactly 1.0 is transformed.
    if ((double)sprite->angle != 0.0 || sprite->zoomX != 1.0 || sprite->zoomY != 1.0)
        Sprite_DrawTransformed(sprite);
    else
        Video_Blit(sprite->x, sprite->y, sprite->surface, screen);
}
