// web-shots: plays a game in the desktop build, headless, pressing the given keys one at
// a time, and writes the screen as a PPM each time it has settled, before each key and
// once after the last one. The browser tests press the same keys at the same settled
// moments and compare their canvas with these pictures.
//
//   web-shots GAME_DIR OUT_PREFIX KEY...      (KEY: a letter, tab, esc, up, down, left, right)
//
// With QM_SHOTS_FROM_KEY=K in the environment, the screen is also written after every
// flip that follows the K-th key press (1 for the first), as OUT_PREFIX-fNNN.ppm, NNN
// counting the flips since that press: the frames of a transition, which never settle.
//
// Pictures are OUT_PREFIX-00.ppm, -01.ppm, ...; the 16-bit screen is widened to 8 bits a
// channel by bit replication, as the page does. "Settled" is SETTLE_POLLS input polls in a
// row without a change on screen; the clock is a fake one that moves only when the
// engine waits, so the run takes no real time.
#include <SDL/SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>  // chdir, getcwd

#include <string>
#include <vector>

#include "engine/game.h"
#include "platform/input.h"
#include "platform/sys.h"
#include "platform/video.h"

static const int SETTLE_POLLS = 40;

struct Named {
    const char *name;
    int sym;
};
static const Named KEY_NAMES[] = {
    {"tab", SDLK_TAB}, {"esc", SDLK_ESCAPE}, {"up", SDLK_UP}, {"down", SDLK_DOWN},
    {"left", SDLK_LEFT}, {"right", SDLK_RIGHT}, {"backspace", SDLK_BACKSPACE},
};

static std::vector<int> keys;
static size_t nextKey;
static bool releasePending;
static int quietPolls;
static int shotCount;
static std::string prefix;
static std::vector<Uint16> lastScreen;
static Uint32 fakeNow;
static size_t fromKey;       // QM_SHOTS_FROM_KEY, 0 for none
static int fromKeyFrame = -1;  // videoFrames when that key was pressed

static int KeySym(const char *name) {
    if (strlen(name) == 1 && name[0] >= 'a' && name[0] <= 'z') return SDLK_a + (name[0] - 'a');
    for (const Named &k : KEY_NAMES)
        if (strcmp(k.name, name) == 0) return k.sym;
    fprintf(stderr, "web-shots: unknown key %s\n", name);
    exit(2);
}

static Uint8 Widen(unsigned v, int bits) {
    unsigned x = v << (8 - bits);
    return (Uint8)(x | x >> bits);
}

static void WritePpm(const char *path) {
    FILE *f = fopen(path, "wb");
    if (!f) {
        perror(path);
        exit(2);
    }
    fprintf(f, "P6\n%d %d\n255\n", screen->w, screen->h);
    for (int y = 0; y < screen->h; y++)
        for (int x = 0; x < screen->w; x++) {
            Uint16 v = ((Uint16 *)((Uint8 *)screen->pixels + y * screen->pitch))[x];
            Uint8 rgb[3] = {Widen(v >> 11, 5), Widen(v >> 5 & 63, 6), Widen(v & 31, 5)};
            fwrite(rgb, 1, 3, f);
        }
    fclose(f);
}

static void WriteShot(void) {
    char path[512];
    snprintf(path, sizeof path, "%s-%02d.ppm", prefix.c_str(), shotCount++);
    WritePpm(path);
}

static void Push(int sym, bool down) {
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.sym = (SDLKey)sym;
    SDL_PushEvent(&ev);
}

static void OnFrame(int frame) {
    if (fromKeyFrame >= 0) {
        char path[512];
        snprintf(path, sizeof path, "%s-f%03d.ppm", prefix.c_str(), frame - fromKeyFrame);
        WritePpm(path);
    }
    std::vector<Uint16> now((size_t)screen->w * screen->h);
    for (int y = 0; y < screen->h; y++)
        memcpy(&now[(size_t)y * screen->w], (Uint8 *)screen->pixels + y * screen->pitch, screen->w * 2);
    if (now != lastScreen) {
        lastScreen.swap(now);
        quietPolls = 0;
    }
}

static void OnPoll(void) {
    if (releasePending) {
        Push(keys[nextKey - 1], false);
        releasePending = false;
        quietPolls = 0;
        return;
    }
    if (++quietPolls < SETTLE_POLLS) return;
    quietPolls = 0;
    WriteShot();
    if (nextKey == keys.size()) exit(0);  // the last picture is taken: the run is over
    Push(keys[nextKey++], true);
    if (nextKey == fromKey) fromKeyFrame = videoFrames;
    releasePending = true;
}

static Uint32 FakeTicks(void) { return fakeNow; }
static void FakeDelay(Uint32 ms) { fakeNow += ms; }

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: web-shots GAME_DIR OUT_PREFIX KEY...\n");
        return 2;
    }
    prefix = argv[2];
    fromKey = getenv("QM_SHOTS_FROM_KEY") ? (size_t)atoi(getenv("QM_SHOTS_FROM_KEY")) : 0;
    if (prefix[0] != '/') prefix = std::string(getcwd(nullptr, 0)) + "/" + prefix;
    for (int i = 3; i < argc; i++) keys.push_back(KeySym(argv[i]));
    if (chdir(argv[1]) != 0) {
        perror(argv[1]);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // sound decodes and mixes, silently
    paceTicks = FakeTicks;
    paceDelay = FakeDelay;
    videoFrameHook = OnFrame;
    inputPollHook = OnPoll;
    return Game_Main(argc, argv);
}
