// The headless harness behind EngineTest.
#include "harness/harness.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>  // WIFEXITED, for Harness_Run
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "engine/game.h"  // Game_Reset, Game_Shutdown
#include "gfx/font.h"
#include "platform/input.h"
#include "platform/settings.h"  // debug
#include "platform/sys.h"
#include "platform/video.h"
#include "save/save.h"      // Save_NewGame: Harness_Install
#include "script/cmd.h"     // Cmd_Run: Harness_Play
#include "script/label.h"
#include "script/stage.h"   // Stage_FreeAll
#include "ui/transition.h"

namespace fs = std::filesystem;

// A loop that polls this often with nothing left to deliver will never end.
static const int STUCK_POLLS = 200000;
static const int STUCK_POLLS_REAL = 1000;  // on the real clock every idle poll sleeps 10 ms

// An entry is delivered once videoFrames has reached `frame` and `afterMs` has passed since the
// previous delivery. PollHook looks at the front entry alone, so one queued with a smaller frame
// than the entry before it still waits behind that entry.
struct QueuedKey {
    int frame;
    int key;
    bool down;
    Uint32 afterMs;  // since the previous delivery
    int mouseButton = 0;  // a mouse button's event at (x, y) instead of the key's
    int x = 0, y = 0;
};

static std::deque<QueuedKey> keyQueue;
static std::set<int> captureFrames;
static std::map<int, SDL_Surface *> shots;
static Uint32 fakeNow;
static Uint32 lastDelivery;  // fake time of the last key delivered
static bool realTime;
static int idlePolls;
static int lastPollFrame;
static std::string oldCwd;

// The exception unwinds out of the engine in the middle of its work, so what a play had put on the
// stage stays there until Harness_Install or TearDown frees it.
static void FatalHook(const char *message) { throw FatalError(message); }
static void QuitHook(void) { throw QuitCalled(); }
static Uint32 FakeTicks(void) { return fakeNow; }
static void FakeDelay(Uint32 ms) {
    fakeNow += ms;
    if (realTime) SDL_Delay(ms);
}

// The copy is a surface of its own, so later drawing on the screen leaves the shot alone. If a
// frame number comes round twice, the earlier copy is freed and a pointer Harness_Shot gave out
// for it is no longer valid.
static void FrameHook(int frame) {
    if (!captureFrames.count(frame)) return;
    SDL_Surface *copy = SDL_ConvertSurface(screen, screen->format, SDL_SWSURFACE);
    if (shots.count(frame)) SDL_FreeSurface(shots[frame]);
    shots[frame] = copy;
}

static void PollHook(void) {
    bool delivered = false;
    // One poll goes on delivering until the front entry is not yet due, and lastDelivery moves
    // with each delivery. After one at 1000, Harness_TapAfter with 500 ms gives its press once the
    // clock reads 1500; its release then needs 1501, so the two cannot fall into the same poll and
    // a screen can see the button down.
    while (!keyQueue.empty() && keyQueue.front().frame <= videoFrames &&
           fakeNow - lastDelivery >= keyQueue.front().afterMs) {
        QueuedKey k = keyQueue.front();
        keyQueue.pop_front();
        lastDelivery = fakeNow;
        SDL_Event ev;
        memset(&ev, 0, sizeof ev);
        if (k.mouseButton) {
            ev.type = k.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            ev.button.state = k.down ? SDL_PRESSED : SDL_RELEASED;
            ev.button.button = (Uint8)k.mouseButton;
            ev.button.x = (Uint16)k.x;  // a point left of or above the window wraps, as SDL's does
            ev.button.y = (Uint16)k.y;
        } else {
            ev.type = k.down ? SDL_KEYDOWN : SDL_KEYUP;
            ev.key.type = ev.type;
            ev.key.state = k.down ? SDL_PRESSED : SDL_RELEASED;
            ev.key.keysym.sym = (SDLKey)k.key;
        }
        SDL_PushEvent(&ev);
        delivered = true;
    }
    // A delivery or a new flip counts as progress; only polls with neither add to the idle count.
    if (delivered || videoFrames != lastPollFrame) {
        idlePolls = 0;
        lastPollFrame = videoFrames;
        return;
    }
    if (++idlePolls > (realTime ? STUCK_POLLS_REAL : STUCK_POLLS)) {
        idlePolls = 0;
        throw HarnessStuck("screen loop still polling at frame " + std::to_string(videoFrames) +
                           (keyQueue.empty() ? " with no key left to deliver"
                                             : " waiting for a frame that never comes"));
    }
}

void Harness_Key(int frame, int sdlKey, bool down) { keyQueue.push_back({frame, sdlKey, down, 0}); }

void Harness_TapAfter(int frame, Uint32 ms, int sdlKey) {
    keyQueue.push_back({frame, sdlKey, true, ms});
    keyQueue.push_back({frame, sdlKey, false, 1});
}

void Harness_RealTime(bool on) { realTime = on; }

void Harness_Tap(int frame, int sdlKey) {
    Harness_Key(frame, sdlKey, true);
    Harness_Key(frame + 1, sdlKey, false);
}

void Harness_Click(int frame, int button, int x, int y) {
    keyQueue.push_back({frame, 0, true, 0, button, x, y});
    keyQueue.push_back({frame + 1, 0, false, 0, button, x, y});
}

void Harness_Capture(int frame) { captureFrames.insert(frame); }

// find adds no entry for a frame that was not copied, as shots[frame] would. The surface lives
// until TearDown or a second copy of the same frame.
SDL_Surface *Harness_Shot(int frame) {
    auto it = shots.find(frame);
    return it == shots.end() ? nullptr : it->second;
}

int Harness_Frames(void) { return videoFrames; }

// The pitch is the row length in bytes, padding included, so it is not multiplied by the pixel
// size. The point must lie inside the surface. Three-byte pixels are put together low byte first:
// D4 C3 B2 reads as 0xB2C3D4.
Uint32 Harness_Pixel(SDL_Surface *s, int x, int y) {
    int bpp = s->format->BytesPerPixel;
    const Uint8 *p = (const Uint8 *)s->pixels + y * s->pitch + x * bpp;
    switch (bpp) {
    case 1: return *p;
    case 2: return *(const Uint16 *)p;
    case 3: return p[0] | (p[1] << 8) | (p[2] << 16);
    default: return *(const Uint32 *)p;
    }
}

Uint32 Harness_Rgb(int r, int g, int b) { return SDL_MapRGB(screen->format, r, g, b); }

LabelRecords Harness_Labels(void) {
    LabelRecords out;
    for (const ListNode *n = labelList ? labelList->head : nullptr; n; n = n->next) {
        const Label *l = static_cast<const Label *>(n->item);
        out.emplace_back(l->name, l->offset);
    }
    return out;
}

void Harness_WriteFile(const std::string &path, const std::string &bytes) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string Harness_ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Harness_Run(const std::string &command, int *status) {
    std::string out;
    *status = -1;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    // pclose waits for the shell to end. If a signal ended it, or the wait failed, WIFEXITED is
    // false and *status keeps the -1 set at the top.
    const int result = pclose(pipe);
    if (WIFEXITED(result)) *status = WEXITSTATUS(result);
    return out;
}

void Harness_WriteBmp(const std::string &path, int w, int h, int r, int g, int b) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    SDL_FillRect(s, NULL, SDL_MapRGB(s->format, r, g, b));
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
}

// Least significant byte first on any host: 44100 in 4 bytes is 44 AC 00 00.
static void PutLe(std::string &s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string Harness_Wav(double tone, double toneSeconds, double seconds, int rate, double amplitude) {
    const int frames = static_cast<int>(seconds * rate);
    std::string pcm;
    for (int i = 0; i < frames; i++) {
        const double t = static_cast<double>(i) / rate;
        const double v = tone > 0 && t < toneSeconds ? amplitude * sin(2 * M_PI * tone * t) : 0;
        // The rounded sample has to fit 16 bits, so amplitude may be 32767 at most. The sign
        // survives the casts in two's complement: -2 becomes 0xFFFFFFFE, and its low two bytes are
        // written as FE FF.
        PutLe(pcm, static_cast<uint32_t>(static_cast<int16_t>(lround(v))), 2);
    }
    std::string wav = "RIFF";
    // The RIFF size counts all that follows it: 4 bytes of WAVE, 24 of the fmt chunk, 8 of the
    // data header, then the samples. Half a second at 44100 is 22050 samples, 44100 bytes, so
    // 44136 here.
    PutLe(wav, 36 + static_cast<uint32_t>(pcm.size()), 4);
    wav += "WAVEfmt ";
    PutLe(wav, 16, 4);
    PutLe(wav, 1, 2);  // PCM
    PutLe(wav, 1, 2);  // mono
    PutLe(wav, static_cast<uint32_t>(rate), 4);
    PutLe(wav, static_cast<uint32_t>(rate) * 2, 4);
    PutLe(wav, 2, 2);
    PutLe(wav, 16, 2);
    wav += "data";
    PutLe(wav, static_cast<uint32_t>(pcm.size()), 4);
    return wav + pcm;
}

void Harness_WriteFont(const std::string &path) {
    std::string bytes;
    // The loop writes 24 bytes a cell, while Harness_WriteFontCell seeks in steps of GLYPH_BYTES,
    // so the two have to agree.
    bytes.reserve(94 * 94 * GLYPH_BYTES);
    for (int cell = 0; cell < 94 * 94; cell++)
        for (int row = 0; row < 12; row++) bytes += "\xFF\xF0";
    Harness_WriteFile(path, bytes);
}

void Harness_WriteFontCell(const std::string &path, unsigned char hi, unsigned char lo,
                           const unsigned char bits[24]) {
    // Opened for both reading and writing, the file keeps its other cells but must already exist.
    // Codes count from 0xA1: hi 0xB0, lo 0xA1 is row 15, cell 15 * 94 = 1410.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(((hi - 0xA1) * 94 + (lo - 0xA1)) * GLYPH_BYTES);
    f.write((const char *)bits, 24);
}

void Harness_WriteDebugGame(const std::string &gameConfig) {
    Harness_WriteFile("qms/config.qms", "debug\n");
    Harness_WriteFile("qms/media/config.qms", gameConfig);
    Harness_WriteBmp("qms/media/message.bmp", 300, 60, 0, 0, 128);
    Harness_WriteBmp("qms/media/message_name.bmp", 60, 20, 0, 128, 0);
    Harness_WriteBmp("qms/media/select.bmp", 200, 20, 128, 128, 128);
    Harness_WriteBmp("qms/media/title.jpg", 320, 240, 64, 0, 0);
    Harness_WriteBmp("qms/media/back_save.jpg", 320, 240, 0, 64, 0);
    Harness_WriteBmp("qms/media/back_load.jpg", 320, 240, 0, 0, 64);
    Harness_WriteBmp("qms/escape.jpg", 320, 240, 32, 32, 32);
    Harness_WriteFont();
    fs::create_directories("qms/save");
    debug = 1;
    Font_Open();
}

void Harness_Install(const std::string &script) {
    // The stage is cleared first, and the script is on disk before the new game starts from it.
    Stage_FreeAll();
    Harness_WriteFile("qms/media/main.qms", script);
    Save_NewGame();
}

void Harness_Play(const std::string &script) {
    Harness_Install(script);
    Cmd_Run();
}

void EngineTest::SetUp() {
    char cwd[4096];
    oldCwd = getcwd(cwd, sizeof cwd) ? cwd : "/tmp";
    char tmpl[] = "/tmp/qmtest.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(chdir(dir.c_str()), 0);

    // SDL picks its drivers from the environment when it starts, so these come before Video_Init.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // a test that listens chooses the disk driver
    Game_Reset();  // also after tests that touch the engine without this fixture
    transitionSkip = false;
    keyQueue.clear();
    captureFrames.clear();
    fakeNow = 1000;
    // Equal to the clock at the start, so the first entry's afterMs counts from the beginning of
    // the test.
    lastDelivery = fakeNow;
    realTime = false;
    idlePolls = 0;
    lastPollFrame = 0;
    sysFatalHook = FatalHook;
    sysQuitHook = QuitHook;
    paceTicks = FakeTicks;
    paceDelay = FakeDelay;
    videoFrameHook = FrameHook;
    inputPollHook = PollHook;
    Video_Init();
}

void EngineTest::TearDown() {
    // These two hooks go first, so cleaning up can neither deliver queued events nor take shots.
    // The shots are freed while SDL is still up, and the directory is left before it is removed.
    inputPollHook = nullptr;
    videoFrameHook = nullptr;
    Game_Reset();
    for (auto &s : shots) SDL_FreeSurface(s.second);
    shots.clear();
    Game_Shutdown();
    sysFatalHook = nullptr;
    sysQuitHook = nullptr;
    if (chdir(oldCwd.c_str()) != 0) perror("chdir");
    std::error_code ec;
    fs::remove_all(dir, ec);
}
