// Measures what a 500 ms dissolve and a 500 ms fade cost: plays them through the
// interpreter on the real clock under SDL's dummy driver, at the game's fps, and prints
// wall and CPU time of the whole transition, the CPU per frame and the longest gap
// between two frames; "play start" is what each play costs before its command (the
// pictures loaded), to be taken off the others. The figures are printed, never checked.
//
// Usage: bench_transition [fps, default 15 as a game without the setting] [runs, default 5]
#include <SDL/SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>  // getrusage
#include <sys/time.h>
#include <unistd.h>        // chdir, mkdtemp

#include <filesystem>
#include <string>

#include "engine/config.h"      // debug, fps and the layout settings
#include "gfx/font.h"           // Font_Open, FONT_PATH, GLYPH_SIZE
#include "platform/video.h"     // Video_Init, videoFrameHook
#include "save/save.h"          // Save_NewGame
#include "script/cmd.h"         // Cmd_Run
#include "ui/transition.h"      // Transition_Frames

namespace {

double Seconds(const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; }
double Wall(void) {
    timeval t;
    gettimeofday(&t, nullptr);
    return Seconds(t);
}
double Cpu(void) {
    rusage use;
    getrusage(RUSAGE_SELF, &use);
    return Seconds(use.ru_utime) + Seconds(use.ru_stime);
}

double lastFlip;
double longestGap;
int flips;

void OnFlip(int frame) {
    (void)frame;
    const double now = Wall();
    if (flips > 0 && now - lastFlip > longestGap) longestGap = now - lastFlip;
    lastFlip = now;
    flips++;
}

void WriteFile(const char *path, const std::string &bytes) {
    FILE *f = fopen(path, "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        fprintf(stderr, "bench_transition: can not write %s\n", path);
        exit(1);
    }
    fclose(f);
}

// A 320x240 picture of fine noise, so that no blend step meets a flat run.
void WriteNoise(const char *path, unsigned seed) {
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    if (!s) {
        fprintf(stderr, "bench_transition: %s\n", SDL_GetError());
        exit(1);
    }
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            seed = seed * 1103515245u + 12345u;
            Uint8 *p = (Uint8 *)s->pixels + y * s->pitch + 3 * x;
            p[0] = (Uint8)(seed >> 8);
            p[1] = (Uint8)(seed >> 16);
            p[2] = (Uint8)(seed >> 24);
        }
    if (SDL_SaveBMP(s, path) != 0) {
        fprintf(stderr, "bench_transition: can not write %s\n", path);
        exit(1);
    }
    SDL_FreeSurface(s);
}

void WriteGame(void) {
    std::filesystem::create_directories("qms/media");
    std::string font;
    for (int i = 0; i < 94 * 94; i++)
        for (int row = 0; row < GLYPH_SIZE; row++) font += std::string("\xff\xf0", 2);
    WriteFile(FONT_PATH, font);
    WriteNoise("qms/media/message.bmp", 1);
    WriteNoise("qms/media/message_name.bmp", 2);
    WriteNoise("qms/media/a.bmp", 3);
    WriteNoise("qms/media/b.bmp", 4);
}

// Plays `script` and prints the figures of what follows its "wait 0".
void Measure(const char *what, const char *script, int runs) {
    WriteFile("qms/media/main.qms", script);
    double wall = 0, cpu = 0, gap = 0;
    int frames = 0;
    for (int r = 0; r < runs; r++) {
        Save_NewGame();
        flips = 0;
        longestGap = 0;
        const double wall0 = Wall(), cpu0 = Cpu();
        Cmd_Run();
        wall += Wall() - wall0;
        cpu += Cpu() - cpu0;
        frames += flips;
        if (longestGap > gap) gap = longestGap;
    }
    printf("%-14s %d frames/run  wall %.1f ms  cpu %.2f ms (%.1f%% of one core)  cpu/frame %.3f ms  "
           "longest frame %.1f ms\n",
           what, frames / runs, 1000 * wall / runs, 1000 * cpu / runs, 100 * cpu / wall,
           frames ? 1000 * cpu / frames : 0.0, 1000 * gap);
}

}  // namespace

int main(int argc, char **argv) {
    const int rate = argc > 1 ? atoi(argv[1]) : 15;
    const int runs = argc > 2 && atoi(argv[2]) > 0 ? atoi(argv[2]) : 5;

    char tmpl[] = "/tmp/bench_transition.XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) {
        perror("bench_transition: temporary directory");
        return 1;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    Config_Reset();
    debug = 1;
    fps = rate;
    Video_Init();
    WriteGame();
    Font_Open();
    videoFrameHook = OnFlip;

    printf("bench_transition: fps %d (%d frames for 500 ms), %d runs, real clock, dummy video driver\n",
           rate ? rate : 15, Transition_Frames(500), runs);
    // What every play below costs besides its command: the stage loaded, no frame drawn.
    Measure("play start", "bg a.bmp !", runs);
    // Each play draws one frame before it (wait 0) and counts it: one more than the blend.
    Measure("dissolve 500", "bg a.bmp wait 0 bg b.bmp dissolve 500 !", runs);
    Measure("fadeout 500", "bg a.bmp wait 0 fadeout 500 !", runs);
    Measure("fadein 500", "bg a.bmp fadein 500 !", runs);
    Measure("wait 500", "bg a.bmp wait 500 !", runs);
    std::filesystem::remove_all(tmpl);
    return 0;
}
