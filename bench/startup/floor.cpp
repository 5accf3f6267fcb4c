// The floor of the start-up benchmark: the least an SDL 1.2 program can do to show a
// window like the engine's. It opens a 320x240x16 software window and sleeps in
// SDL_WaitEvent until the window is closed or Escape is pressed.
#include <SDL/SDL.h>

int main(int argc, char **argv) {
    (void)argc;
    (void)argv;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_WM_SetCaption("startup floor", nullptr);
    if (!SDL_SetVideoMode(320, 240, 16, 0)) return 1;
    SDL_Event ev;
    while (SDL_WaitEvent(&ev)) {
        if (ev.type == SDL_QUIT) break;
        if (ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_ESCAPE) break;
    }
    SDL_Quit();
    return 0;
}
