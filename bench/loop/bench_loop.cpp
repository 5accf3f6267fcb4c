// A script that loops without a dialogue line runs its commands as fast as it can, and
// only Input_Watch sees Esc meanwhile. Prints what one watch costs, how many commands a
// second a jump loop and a loop that loads a picture run, and how long after an Esc each
// loop ends. Runs in-process under SDL's dummy driver on the real clock; the figures are
// printed, never checked.
//
// Usage: bench_loop [seconds per loop, default 1]
#include <SDL/SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>  // chdir, mkdtemp

#include <filesystem>
#include <string>

#include "engine/config.h"   // debug, the settings
#include "gfx/font.h"        // Font_Open, Font_Close, FONT_PATH
#include "platform/input.h"  // Input_Watch
#include "platform/sys.h"    // sysQuitHook
#include "platform/video.h"  // Video_Init, Video_Quit
#include "res/res.h"         // Res_LoadText
#include "save/save.h"       // Save_NewGame
#include "script/cmd.h"      // Cmd_Run, cmdStepHook
#include "script/script.h"   // Script_SetBuffer

namespace {

struct QuitSeen {};

struct {
    double seconds;   // how long each loop runs before the Esc
    double start;     // wall clock at the loop's first command
    double escAt;     // when the Esc was queued; 0 before
    long commands;
} bench;

double Now(void) {
    timeval t;
    gettimeofday(&t, nullptr);
    return t.tv_sec + t.tv_usec / 1e6;
}

void PushEscape(void) {
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = SDL_KEYDOWN;
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&ev);
}

void OnStep(int32_t) {
    if (bench.commands++ == 0) bench.start = Now();
    if (bench.escAt == 0 && (bench.commands & 1023) == 0 && Now() - bench.start >= bench.seconds) {
        bench.escAt = Now();
        PushEscape();
    }
}

void OnQuit(void) { throw QuitSeen{}; }

void WriteFile(const char *path, const std::string &bytes) {
    FILE *f = fopen(path, "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        fprintf(stderr, "bench_loop: can not write %s\n", path);
        exit(1);
    }
    fclose(f);
}

void WriteBmp(const char *path, int w, int h) {
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    if (!s || SDL_SaveBMP(s, path) != 0) {
        fprintf(stderr, "bench_loop: can not write %s\n", path);
        exit(1);
    }
    SDL_FreeSurface(s);
}

void RunLoop(const char *what, const char *script) {
    WriteFile("qms/media/main.qms", script);
    bench.commands = 0;
    bench.escAt = 0;
    Save_NewGame();
    double ended = 0;
    try {
        Cmd_Run();
    } catch (const QuitSeen &) {
        ended = Now();
    }
    Script_SetBuffer(nullptr);
    SDL_Event left;
    while (SDL_PollEvent(&left)) {}  // the watch leaves the Esc queued
    printf("%-22s %12.0f commands/s   Esc seen after %.2f ms\n", what, bench.commands / (ended - bench.start),
           (ended - bench.escAt) * 1000);
}

}  // namespace

int main(int argc, char **argv) {
    bench.seconds = argc > 1 ? atof(argv[1]) : 1.0;
    if (bench.seconds <= 0) bench.seconds = 1.0;
    char tmpl[] = "/tmp/bench_loop.XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) {
        perror("bench_loop: temporary directory");
        return 1;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::filesystem::create_directories("qms/media");
    std::string font;
    for (int i = 0; i < 94 * 94 * GLYPH_SIZE; i++) font += std::string("\xff\xf0", 2);
    WriteFile(FONT_PATH, font);
    WriteBmp("qms/media/message.bmp", 300, 60);
    WriteBmp("qms/media/message_name.bmp", 60, 20);
    WriteBmp("qms/media/bg.bmp", 320, 240);
    debug = 1;
    Video_Init();
    Font_Open();
    sysQuitHook = OnQuit;

    const long calls = 50000000;
    const double t0 = Now();
    for (long i = 0; i < calls; i++) Input_Watch();
    printf("bench_loop: Input_Watch %.1f ns a call (%ld calls)\n", (Now() - t0) * 1e9 / calls, calls);

    cmdStepHook = OnStep;
    RunLoop(":a go a", ":a go a\n");
    RunLoop(":a bg bg.bmp go a", ":a bg bg.bmp go a\n");
    cmdStepHook = nullptr;

    sysQuitHook = nullptr;
    Font_Close();
    Video_Quit();
    if (chdir("/") == 0) std::filesystem::remove_all(tmpl);
    return 0;
}
