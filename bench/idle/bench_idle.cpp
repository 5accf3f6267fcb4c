// Measures how much processor a dialogue line's wait and the escape screen take while
// nothing happens: runs them in-process on the real clock under SDL's dummy driver and
// prints process CPU time over wall time. The goal is below 1% of one core; the figure
// is printed, never checked. Then the same wait with music playing: the mixing thread's
// share is in the process's CPU time too. The music goes to SDL's disk driver writing
// to /dev/null at the pace of a sound card (unless SDL_AUDIODRIVER says otherwise).
//
// Usage: bench_idle [seconds per phase, default 3] [music file, default the demo's]
#include <SDL/SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>  // getrusage
#include <sys/time.h>
#include <unistd.h>        // chdir, mkdtemp

#include <filesystem>
#include <string>

#include "engine/config.h"   // debug, textX, textY, lineMax, nameX, bgmVolume
#include "gfx/font.h"        // Font_Open, Font_Close
#include "platform/input.h"  // inputPollHook
#include "platform/video.h"  // Video_Init, Video_Quit, screen
#include "save/save.h"       // gameState
#include "script/stage.h"    // Stage_Restore, Stage_FreeAll
#include "sound/sound.h"     // Sound_Init, Sound_Music, Sound_Quit
#include "ui/msg.h"          // Msg_Wait, msgText

namespace {

// What the poll hook does next; the wait runs on the program's one thread, so the
// hook is the only place to watch the time and end a phase.
enum Phase { PHASE_REVEAL, PHASE_WAIT, PHASE_ESCAPE_OPENING, PHASE_ESCAPE, PHASE_LEAVING, PHASE_DONE };

struct Sample {
    double wall;  // seconds
    double cpu;   // seconds, user + system
};

struct Bench {
    double seconds;     // length of each measured phase
    bool withEscape;    // the second line opens the escape screen first
    Phase phase;
    Sample start;
    long polls;         // Input_Poll calls during the measured phase
    Sample result;      // wall and CPU of the measured phase
    long resultPolls;
};

Bench bench;

double Seconds(const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; }

Sample Now(void) {
    timeval wall;
    gettimeofday(&wall, nullptr);
    rusage use;
    getrusage(RUSAGE_SELF, &use);
    return {Seconds(wall), Seconds(use.ru_utime) + Seconds(use.ru_stime)};
}

// Only the press: a key-down and its key-up handled in one poll are never seen.
void PushKeyDown(SDLKey key) {
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = SDL_KEYDOWN;
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.sym = key;
    SDL_PushEvent(&ev);
}

void StartMeasure(void) {
    bench.start = Now();
    bench.polls = 0;
}

void EndMeasure(void) {
    Sample end = Now();
    bench.result = {end.wall - bench.start.wall, end.cpu - bench.start.cpu};
    bench.resultPolls = bench.polls;
}

// Runs at the start of every Input_Poll. The reveal is over once `revealing` drops;
// the first poll after that is the first pass of the wait.
void OnPoll(void) {
    bench.polls++;
    switch (bench.phase) {
    case PHASE_REVEAL:
        if (revealing) return;
        if (bench.withEscape) {
            PushKeyDown(SDLK_TAB);
            bench.phase = PHASE_ESCAPE_OPENING;
        } else {
            bench.phase = PHASE_WAIT;
            StartMeasure();
        }
        return;
    case PHASE_ESCAPE_OPENING:
        // This poll delivers the Tab press; the escape screen's own polls follow.
        bench.phase = PHASE_ESCAPE;
        StartMeasure();
        return;
    case PHASE_WAIT:
    case PHASE_ESCAPE:
        if (Now().wall - bench.start.wall < bench.seconds) return;
        EndMeasure();
        PushKeyDown(SDLK_z);
        bench.phase = bench.phase == PHASE_ESCAPE ? PHASE_LEAVING : PHASE_DONE;
        return;
    case PHASE_LEAVING:
        // The escape screen took the first Z; the wait needs one more to end the line.
        if (buttonState[BTN_OK] == 0) {
            PushKeyDown(SDLK_z);
            bench.phase = PHASE_DONE;
        }
        return;
    case PHASE_DONE:
        return;
    }
}

void WriteFile(const char *path, const std::string &bytes) {
    FILE *f = fopen(path, "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        fprintf(stderr, "bench_idle: can not write %s\n", path);
        exit(1);
    }
    fclose(f);
}

void WriteBmp(const char *path, int w, int h, Uint8 r, Uint8 g, Uint8 b) {
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    if (!s) {
        fprintf(stderr, "bench_idle: %s\n", SDL_GetError());
        exit(1);
    }
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
    if (SDL_SaveBMP(s, path) != 0) {
        fprintf(stderr, "bench_idle: can not write %s\n", path);
        exit(1);
    }
    SDL_FreeSurface(s);
}

// A debug-mode game of the fewest files a dialogue line needs.
void WriteGame(void) {
    std::filesystem::create_directories("qms/media");
    std::string font;
    for (int i = 0; i < 94 * 94; i++) {
        for (int row = 0; row < GLYPH_SIZE; row++) font += std::string("\xff\xf0", 2);
    }
    WriteFile(FONT_PATH, font);
    WriteBmp("qms/media/message.bmp", 300, 60, 40, 40, 120);
    WriteBmp("qms/media/message_name.bmp", 60, 20, 120, 40, 40);
    WriteBmp("qms/escape.jpg", 320, 240, 20, 90, 20);  // BMP content: images are known by content
}

void Report(const char *what) {
    double share = bench.result.wall > 0 ? 100.0 * bench.result.cpu / bench.result.wall : 0;
    printf("%-16s wall %.3f s  cpu %.4f s  %.3f%% of one core  %ld polls (%.0f/s)\n", what,
           bench.result.wall, bench.result.cpu, share, bench.resultPolls,
           bench.result.wall > 0 ? bench.resultPolls / bench.result.wall : 0);
}

void RunLine(bool withEscape) {
    bench.withEscape = withEscape;
    bench.phase = PHASE_REVEAL;
    // Three characters: a short reveal, then the measured wait.
    static const char line[] = "\xb2\xe2\xca\xd4\xd0\xd0"; /* 测试行 */
    msgText = line;
    Msg_Wait();
    msgText = nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    bench.seconds = argc > 1 ? atof(argv[1]) : 3.0;
    if (bench.seconds <= 0) bench.seconds = 3.0;

    char tmpl[] = "/tmp/bench_idle.XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) {
        perror("bench_idle: temporary directory");
        return 1;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);

    debug = 1;
    textX = 16;
    textY = 190;
    lineMax = 20;
    nameX = 8;
    Video_Init();
    WriteGame();
    Font_Open();
    Stage_Restore();
    nameOffsetY = (nameBox->surface->h - GLYPH_SIZE) / 2;
    inputPollHook = OnPoll;

    printf("bench_idle: %.1f s per phase, real clock, dummy video driver\n", bench.seconds);
    RunLine(false);
    Report("dialogue wait");
    RunLine(true);
    Report("escape screen");

    const char *music = argc > 2 ? argv[2] : QM_BENCH_MUSIC;
    FILE *in = fopen(music, "rb");
    if (in) {
        std::string bytes;
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
        fclose(in);
        WriteFile("qms/media/music", bytes);
        setenv("SDL_AUDIODRIVER", "disk", 0);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
        setenv("SDL_DISKAUDIODELAY", std::to_string(SOUND_BUFFER * 1000 / SOUND_RATE).c_str(), 0);
        bgmVolume = SOUND_VOLUME_MAX;
        Sound_Init();
        Sound_Music("music");
        printf("music: %s, %d Hz, driver %s\n", music, SOUND_RATE, getenv("SDL_AUDIODRIVER"));
        RunLine(false);
        Report("wait with music");
        Sound_Quit();
    } else {
        printf("no music to play (%s): build the demo or name a file\n", music);
    }

    inputPollHook = nullptr;
    Stage_FreeAll();
    Font_Close();
    Video_Quit();
    if (chdir("/") == 0) std::filesystem::remove_all(tmpl);
    return 0;
}
