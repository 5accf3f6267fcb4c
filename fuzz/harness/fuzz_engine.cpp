// The fuzz targets' shared engine: private game folder, scripted player, budget, hooks.
#include "harness/fuzz_engine.h"

#include <SDL/SDL.h>
#include <dirent.h>  // opendir: clearing qms/save/ after each input
#include <ftw.h>     // nftw: removing the game folder at exit
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>  // mkdir
#include <unistd.h>    // chdir

#include "engine/game.h"  // Game_Reset
#include "gfx/font.h"
#include "platform/input.h"
#include "platform/settings.h"  // debug
#include "platform/sys.h"
#include "platform/video.h"
#include "save/save.h"      // SAVE_PATH_MAX
#include "script/flags.h"   // flagsPath

// Thrown through the engine by the hooks; never seen outside this file.
namespace {
struct FatalThrown {};
struct QuitThrown {};
struct BudgetThrown {};
}  // namespace

// A key byte of the scripted player, modulo 16: 0 to 8 press that button, 15 presses
// Esc, the rest press nothing for one poll.
constexpr int KEY_KINDS = 16;
constexpr int KEY_ESC = 15;

static char gameDir[64];
static char fatalText[FATAL_MAX];
static Uint32 fakeNow;
static const uint8_t *playerKeys;
static size_t playerCount;
static size_t playerNext;
static int playerIdleKey;
static int lastKeyDown;  // SDL key symbol held since the previous poll, or 0
static int polls;
static int pollBudget = 1000;
static int tokens;
static int tokenBudget = 100000;

// The linker routes every call of Script_NextToken made from the engine's objects here
// (--wrap on its mangled name), so that a script that loops without ever showing a
// frame still ends its input.
extern "C" void __real__Z16Script_NextTokenv(void);
extern "C" void __wrap__Z16Script_NextTokenv(void);
extern "C" void __wrap__Z16Script_NextTokenv(void) {
    if (++tokens > tokenBudget) throw BudgetThrown();
    __real__Z16Script_NextTokenv();
}

static void FatalHook(const char *message) {
    snprintf(fatalText, sizeof fatalText, "%s", message);
    throw FatalThrown();
}
static void QuitHook(void) { throw QuitThrown(); }
static Uint32 FakeTicks(void) { return fakeNow; }
static void FakeDelay(Uint32 ms) { fakeNow += ms; }

static int ButtonKey(int button) {
    for (const KeyBinding &k : keyTable)
        if (k.button == button) return k.key;
    return 0;
}

static void PushKey(int key, bool down) {
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.type = ev.type;
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.sym = (SDLKey)key;
    SDL_PushEvent(&ev);
}

// One press per poll: the previous key is let go, then the next one goes down.
static void PollHook(void) {
    if (++polls > pollBudget) throw BudgetThrown();
    if (lastKeyDown) PushKey(lastKeyDown, false);
    lastKeyDown = 0;
    int key = 0;
    if (playerNext < playerCount) {
        int kind = playerKeys[playerNext++] % KEY_KINDS;
        if (kind < BTN_COUNT) key = ButtonKey(kind);
        else if (kind == KEY_ESC) key = SDLK_ESCAPE;
    } else if (playerIdleKey) {
        key = ButtonKey(BTN_OK);
    }
    if (key) {
        PushKey(key, true);
        lastKeyDown = key;
    }
}

void FuzzEngine_Fail(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    fprintf(stderr, "FUZZ INVARIANT: ");
    vfprintf(stderr, format, ap);
    fprintf(stderr, "\n");
    va_end(ap);
    abort();
}

void FuzzEngine_WriteFile(const char *path, const void *data, size_t size) {
    FILE *f = fopen(path, "wb");
    if (!f) FuzzEngine_Fail("can not write %s", path);
    if (size && fwrite(data, 1, size, f) != size) FuzzEngine_Fail("short write to %s", path);
    if (fclose(f) != 0) FuzzEngine_Fail("can not close %s", path);
}

void FuzzEngine_WriteSilence(const char *path) {
    constexpr int RATE = 8000, FRAMES = 80;
    uint8_t wav[44 + 2 * FRAMES] = {0};
    auto put32 = [&](int at, uint32_t v) { for (int i = 0; i < 4; i++) wav[at + i] = (uint8_t)(v >> (8 * i)); };
    auto put16 = [&](int at, uint16_t v) { wav[at] = (uint8_t)v; wav[at + 1] = (uint8_t)(v >> 8); };
    memcpy(wav, "RIFF", 4);
    put32(4, sizeof wav - 8);
    memcpy(wav + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);  // PCM
    put16(22, 1);  // mono
    put32(24, RATE);
    put32(28, RATE * 2);
    put16(32, 2);
    put16(34, 16);
    memcpy(wav + 36, "data", 4);
    put32(40, 2 * FRAMES);
    FuzzEngine_WriteFile(path, wav, sizeof wav);
}

uint8_t *FuzzEngine_ReadFile(const char *path, size_t *size) {
    FILE *f = fopen(path, "rb");
    if (!f) return nullptr;
    size_t cap = 4096, n = 0;
    uint8_t *data = static_cast<uint8_t *>(malloc(cap));
    for (;;) {
        if (!data) FuzzEngine_Fail("out of memory reading %s", path);
        n += fread(data + n, 1, cap - n, f);
        if (n < cap) break;
        cap *= 2;
        data = static_cast<uint8_t *>(realloc(data, cap));
    }
    fclose(f);
    *size = n;
    return data;
}

static void WriteBmp(const char *path, int w, int h, int r, int g, int b) {
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    if (!s) FuzzEngine_Fail("can not make a %dx%d surface", w, h);
    SDL_FillRect(s, NULL, SDL_MapRGB(s->format, r, g, b));
    // A magenta band, so that the colour key has something to hide.
    SDL_Rect band = {0, 0, (Uint16)w, (Uint16)(h / 4)};
    SDL_FillRect(s, &band, SDL_MapRGB(s->format, 255, 0, 255));
    if (SDL_SaveBMP(s, path) != 0) FuzzEngine_Fail("can not write %s", path);
    SDL_FreeSurface(s);
}

// Every cell a different pattern, from its own number, so that glyphs differ; the file
// stops short of the table's last row so that the end of the font is met too.
static void WriteFont(void) {
    const int cells = 94 * 93;
    static uint8_t bytes[94 * 93 * GLYPH_BYTES];
    for (int c = 0; c < cells; c++)
        for (int i = 0; i < GLYPH_BYTES; i++)
            bytes[c * GLYPH_BYTES + i] = (uint8_t)((c * 31 + i * 7) & (i % 2 ? 0xF0 : 0xFF));
    FuzzEngine_WriteFile(FONT_PATH, bytes, sizeof bytes);
}

static void WriteText(const char *path, const char *text) {
    FuzzEngine_WriteFile(path, text, strlen(text));
}

static int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) {
    return remove(path);
}

static void RemoveGameDir(void) {
    Font_Close();
    if (gameDir[0]) nftw(gameDir, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// libFuzzer opens its inputs, corpus folders and artifacts after this initialisation,
// which moves into the game folder: relative paths among the arguments are made
// absolute first, and crash files go to the folder the fuzzer was started in.
static void AbsoluteArguments(int *argc, char ***argv) {
    static char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) FuzzEngine_Fail("no working directory");
    // (-seed_inputs= is left alone: fork mode passes it an absolute "@file" list.)
    static const char *const pathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=",
                                            "-dict=", "-features_dir="};
    char **args = static_cast<char **>(calloc((size_t)*argc + 2, sizeof *args));
    int n = 0;
    bool prefixed = false;
    for (int i = 0; i < *argc; i++) {
        const char *a = (*argv)[i];
        const char *value = nullptr;
        size_t flagLength = 0;
        if (i > 0 && a[0] != '-') {
            value = a;
        } else {
            for (const char *flag : pathFlags) {
                size_t fl = strlen(flag);
                if (strncmp(a, flag, fl) == 0) {
                    value = a + fl;
                    flagLength = fl;
                    if (strcmp(flag, "-artifact_prefix=") == 0) prefixed = true;
                }
            }
        }
        if (!value || value[0] == '/' || i == 0) {
            args[n++] = (*argv)[i];
            continue;
        }
        size_t size = flagLength + strlen(cwd) + 1 + strlen(value) + 1;
        char *abs = static_cast<char *>(malloc(size));
        snprintf(abs, size, "%.*s%s/%s", (int)flagLength, a, cwd, value);
        args[n++] = abs;
    }
    if (!prefixed) {
        size_t size = strlen("-artifact_prefix=") + strlen(cwd) + 2;
        char *flag = static_cast<char *>(malloc(size));
        snprintf(flag, size, "-artifact_prefix=%s/", cwd);
        args[n++] = flag;
    }
    *argc = n;
    *argv = args;
}

void FuzzEngine_Init(int *argc, char ***argv) {
    if (argc && argv) AbsoluteArguments(argc, argv);
    // In memory where the machine has it: the game's files are written for every input,
    // and a disk file system makes each truncating write a flush.
    struct stat shm;
    const bool inMemory = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0;
    snprintf(gameDir, sizeof gameDir, "%s/qmfuzz.XXXXXX", inMemory ? "/dev/shm" : "/tmp");
    if (!mkdtemp(gameDir)) FuzzEngine_Fail("can not make a game folder");
    if (chdir(gameDir) != 0) FuzzEngine_Fail("can not enter %s", gameDir);
    atexit(RemoveGameDir);

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // a target that plays sound plays it to no one
    sysFatalHook = FatalHook;
    sysQuitHook = QuitHook;
    paceTicks = FakeTicks;
    paceDelay = FakeDelay;
    inputPollHook = PollHook;
    flagsPath = nullptr;  // no file, and no fsync for every flag a run sets
    debug = 1;
    Video_Init();
    // Frames are drawn into a surface of the window's format that is never presented:
    // showing them is SDL's work, and it cost most of each input's time.
    static SDL_Surface *const window = screen;
    screen = SDL_CreateRGBSurface(SDL_SWSURFACE, window->w, window->h, window->format->BitsPerPixel,
                                  window->format->Rmask, window->format->Gmask, window->format->Bmask, 0);
    if (!screen) FuzzEngine_Fail("can not make the frame surface");

    mkdir("qms", 0777);
    mkdir("qms/media", 0777);
    mkdir("qms/save", 0777);
    WriteText("qms/config.qms", "debug\n");
    WriteText("qms/media/config.qms", "!");
    WriteBmp("qms/media/message.bmp", 300, 60, 0, 0, 128);
    WriteBmp("qms/media/message_name.bmp", 60, 20, 0, 128, 0);
    WriteBmp("qms/media/select.bmp", 200, 20, 128, 128, 128);
    WriteBmp("qms/media/title.jpg", 320, 240, 64, 0, 0);
    WriteBmp("qms/media/back_save.jpg", 320, 240, 0, 64, 0);
    WriteBmp("qms/media/back_load.jpg", 320, 240, 0, 0, 64);
    WriteBmp("qms/media/bg.bmp", 320, 240, 50, 50, 50);
    WriteBmp("qms/media/ch.bmp", 81, 121, 200, 0, 0);
    WriteBmp("qms/escape.jpg", 320, 240, 32, 32, 32);
    // A second script for "switch": a line (啊阿), a name, scenery and a forward jump.
    WriteText("qms/media/b.qms", ":b \xb0\xa1\xb0\xa2 n [B] bg bg.bmp cr 4 ch.bmp go b2 :b2 !");
    WriteFont();
    Font_Open();
    FuzzEngine_Reset();
}

void FuzzEngine_Reset(void) {
    Game_Reset();
    debug = 1;  // this harness's game is loose files
    // The scripted player's presses the run did not read.
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
    }
    lastKeyDown = 0;
    // Whatever the run left in qms/save/ goes; a folder read costs far less than an
    // unlink for every slot that is most often not there.
    if (DIR *saves = opendir("qms/save")) {
        while (const struct dirent *entry = readdir(saves)) {
            if (entry->d_name[0] == '.') continue;
            char path[SAVE_PATH_MAX + 64];
            snprintf(path, sizeof path, "qms/save/%s", entry->d_name);
            remove(path);
        }
        closedir(saves);
    }
    FuzzEngine_SetPlayer(nullptr, 0, 1);
}

void FuzzEngine_SetPlayer(const uint8_t *keys, size_t count, int idleKey) {
    playerKeys = keys;
    playerCount = count;
    playerNext = 0;
    playerIdleKey = idleKey;
}

void FuzzEngine_SetBudget(int pollLimit, int tokenLimit) {
    pollBudget = pollLimit;
    tokenBudget = tokenLimit;
}

FuzzEnd FuzzEngine_Run(void (*body)(void), char *message, size_t size) {
    polls = 0;
    tokens = 0;
    fatalText[0] = 0;
    FuzzEnd end = FUZZ_FINISHED;
    try {
        body();
    } catch (const FatalThrown &) {
        end = FUZZ_FATAL;
    } catch (const QuitThrown &) {
        end = FUZZ_QUIT;
    } catch (const BudgetThrown &) {
        end = FUZZ_BUDGET;
    }
    if (message && size) snprintf(message, size, "%s", fatalText);
    // Replaying one input by hand: QM_FUZZ_VERBOSE=1 tells how each run ended.
    static const bool verbose = getenv("QM_FUZZ_VERBOSE") != nullptr;
    if (verbose) {
        static const char *const names[] = {"finished", "fatal", "quit", "budget"};
        fprintf(stderr, "run %s after %d polls, %d tokens%s%s\n", names[end], polls, tokens,
                end == FUZZ_FATAL ? ": " : "", end == FUZZ_FATAL ? fatalText : "");
    }
    return end;
}
