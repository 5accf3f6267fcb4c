// The engine brought up without a player: dummy display, fake clock, fatal reports as
// exceptions, and the engine's own "ERROR!:" lines kept off the user's terminal.
#include <errno.h>
#include <fcntl.h>   // open
#include <signal.h>  // forwarding the engine's stderr when the tool itself crashes
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>    // clock_gettime
#include <unistd.h>  // chdir, dup, dup2, read, write

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <unordered_set>

#include "check.h"
#include "engine/config.h"    // Config_LoadEngine, Config_LoadGame, debug
#include "engine/game.h"      // Game_Shutdown
#include "gfx/font.h"         // Font_Open
#include "platform/input.h"   // inputPollHook
#include "platform/sys.h"     // sysFatalHook, sysQuitHook
#include "platform/video.h"   // Video_Init, paceTicks, paceDelay
#include "script/flags.h"     // flagsPath
#include "ui/transition.h"    // transitionSkip
#include "res/pkg.h"          // Pkg_Open, Pkg_Walk, Pkg_Findable
#include "res/res.h"          // Res_LoadText, Res_LoadImage
#include "sound/sound.h"      // Sound_Init, Sound_Decode

namespace fs = std::filesystem;

constexpr const char *PACKAGE_PATH = "qms/game.qmp";
constexpr const char *MEDIA_DIR = "qms/media";

static struct {
    int realStderr;   // the user's stderr, kept aside
    int captureFd;    // where fd 2 goes while the engine runs: an unlinked temporary file
    Uint32 now;       // the fake clock, ms
    std::map<std::string, std::unique_ptr<std::string>> texts;  // script name -> text or none
    std::vector<std::string> members;
    bool membersListed;
} host = {-1, -1, 0, {}, {}, false};

static void FatalHook(const char *message) { throw CheckFatal{message}; }
static void QuitHook(void) { throw CheckInternal{"the engine asked to quit"}; }
static Uint32 FakeTicks(void) { return host.now; }
static void FakeDelay(Uint32 ms) { host.now += ms; }  // nothing sleeps
static void NoPlayer(void) { throw CheckInternal{"a screen waited for the player"}; }

// Copies the captured bytes to the real stderr, dropping the engine's "ERROR!:" lines
// (every fatal report the exploration catches prints one). Uses only read and write, so
// the crash handler can call it too.
static void Drain(void) {
    if (host.captureFd < 0) return;
    static char buf[8192];
    static char line[4096];  // longer than any report (FATAL_MAX bytes shown as UTF-8)
    static size_t lineLen;
    static bool midLine;   // the bytes held continue a line already partly passed on
    static bool dropLine;  // the line being passed on is an "ERROR!:" report
    if (lseek(host.captureFd, 0, SEEK_SET) < 0) return;
    ssize_t n;
    while ((n = read(host.captureFd, buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; i++) {
            line[lineLen++] = buf[i];
            if (buf[i] != '\n' && lineLen < sizeof line) continue;
            // A report's further lines (the note, "at script:line:column") go with it.
            if (!midLine)
                dropLine = (lineLen >= 8 && memcmp(line, "ERROR!: ", 8) == 0) ||
                           (dropLine && ((lineLen >= 3 && memcmp(line, "at ", 3) == 0) ||
                                         (lineLen >= 11 && memcmp(line, "looked for ", 11) == 0)));
            if (!dropLine) {
                ssize_t w = write(host.realStderr, line, lineLen);
                (void)w;
            }
            midLine = buf[i] != '\n';
            lineLen = 0;
        }
    }
    if (ftruncate(host.captureFd, 0) != 0) return;
}

void Host_DrainStderr(void) { Drain(); }

void Host_PrintError(const std::string &utf8) {
    Drain();
    const std::string line = utf8 + "\n";
    ssize_t w = write(host.realStderr >= 0 ? host.realStderr : 2, line.data(), line.size());
    (void)w;
}

// At exit fd 2 goes back to the user, so that whatever reports after the exit handlers
// (a sanitizer's leak check) is seen.
static void RestoreStderr(void) {
    Drain();
    if (host.realStderr >= 0) dup2(host.realStderr, 2);
    host.captureFd = -1;
}

static void CrashHandler(int sig) {
    Drain();
    signal(sig, SIG_DFL);
    raise(sig);
}

// fd 2 goes to a temporary file opened for appending, so that Sys_Fatal's line lands
// there and the drain can read it back.
static void QuietStderr(void) {
    char path[] = "/tmp/quillmere-check.XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return;  // no capture: the engine's lines stay visible, nothing worse
    unlink(path);
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_APPEND);
    fflush(stderr);
    host.realStderr = dup(2);
    if (host.realStderr < 0 || dup2(fd, 2) < 0) {
        close(fd);
        return;
    }
    host.captureFd = fd;
    signal(SIGABRT, CrashHandler);
    signal(SIGSEGV, CrashHandler);
    atexit(RestoreStderr);
}

bool Host_Start(const char *gameDir, std::string *why) {
    if (chdir(gameDir) != 0) {
        *why = std::string("can not enter the game folder ") + gameDir + ": " + strerror(errno);
        return false;
    }
    sysFatalHook = FatalHook;
    sysQuitHook = QuitHook;
    paceTicks = FakeTicks;
    paceDelay = FakeDelay;
    inputPollHook = NoPlayer;
    transitionSkip = true;  // no player to see the stage move
    flagsPath = nullptr;    // the players' flags file is neither read nor written
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // sounds are decoded, never heard
    QuietStderr();

    // The engine's own start-up order; each step's failure is its own fatal report.
    *why = Host_Guard([] {
        Config_LoadEngine();
        Video_Init();
        atexit(Game_Shutdown);
        Pkg_Open(PACKAGE_PATH);
        Config_LoadGame();
        Font_Open();
        Sound_Init();
    });
    Drain();
    return why->empty();
}

const std::string *Host_ScriptText(const std::string &name) {
    auto it = host.texts.find(name);
    if (it != host.texts.end()) return it->second.get();
    char *text = nullptr;
    Host_Guard([&] { text = Res_LoadText(name.c_str()); });
    // The engine's reader stops at the first zero byte, and so do offsets.
    std::unique_ptr<std::string> copy(text ? new std::string(text) : nullptr);
    free(text);
    const std::string *result = copy.get();
    host.texts[name] = std::move(copy);
    return result;
}

// The package's members as Pkg_Read finds them, through its own walk. Headers whose
// checksum does not match are read all the same; one warning names the first of them.
static void ListPackage(void) {
    FILE *f = fopen(PACKAGE_PATH, "rb");
    if (!f) return;
    struct Listing {
        std::unordered_set<std::string> seen;
        int badSums;
        std::string firstBad;
    } listing{{}, 0, ""};
    Pkg_Walk(f, [](const PkgHeader *h, void *context) {
        Listing *l = static_cast<Listing *>(context);
        if (!h->sumMatches && l->badSums++ == 0) l->firstBad = h->name;
        if (Pkg_Findable(h) && l->seen.insert(h->name).second) host.members.push_back(h->name);
        return false;
    }, &listing);
    fclose(f);
    if (listing.badSums == 0) return;
    Finding w;
    w.severity = SEV_WARNING;
    w.offset = -1;
    w.skipSpace = false;
    w.hasWitness = false;
    w.message = std::string(PACKAGE_PATH) + ": " + std::to_string(listing.badSums) +
                (listing.badSums == 1 ? " member header has" : " member headers have") +
                " a checksum that does not match, the first " + listing.firstBad +
                ": the engine reads them all the same, but the file may be damaged";
    w.context = {"quillmere-pack --list shows them; quillmere-pack writes the package afresh"};
    Report_Add(w);
}

static void ListMedia(void) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(MEDIA_DIR, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) host.members.push_back(it->path().lexically_relative(MEDIA_DIR).generic_string());
    }
    std::sort(host.members.begin(), host.members.end());
}

const std::vector<std::string> &Host_Members(void) {
    if (!host.membersListed) {
        host.membersListed = true;
        if (debug)
            ListMedia();
        else
            ListPackage();
    }
    return host.members;
}

bool Host_ImageSize(const std::string &name, int *w, int *h, std::string *why) {
    SDL_Surface *image = nullptr;
    *why = Host_Guard([&] { image = Res_LoadImage(name.c_str()); });
    if (!image) return false;
    *w = image->w;
    *h = image->h;
    SDL_FreeSurface(image);
    return true;
}

double Host_Seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

std::string Host_Head(const std::string &name, bool plainPath, size_t n) {
    if (!plainPath && !debug) {
        int32_t size = 0, err = 0;
        char *data = nullptr;
        Host_Guard([&] { data = Pkg_Read(pkgFile, name.c_str(), &size, &err); });
        std::string head = data && err == 0 ? std::string(data, std::min((size_t)size, n)) : "";
        free(data);
        return head;
    }
    const std::string path = plainPath ? name : std::string(MEDIA_DIR) + "/" + name;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return "";
    std::string head(n, '\0');
    head.resize(fread(&head[0], 1, n, f));
    fclose(f);
    return head;
}

const std::string *Host_PlainText(const std::string &path) {
    auto it = host.texts.find(path);
    if (it != host.texts.end()) return it->second.get();
    FILE *f = fopen(path.c_str(), "rb");
    std::unique_ptr<std::string> text;
    if (f) {
        text.reset(new std::string);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
        fclose(f);
        text->resize(strlen(text->c_str()));  // the engine's reader stops at a zero byte too
    }
    const std::string *result = text.get();
    host.texts[path] = std::move(text);
    return result;
}

void Host_Progress(const std::string &line) {
    static bool shown;
    const int fd = host.realStderr >= 0 ? host.realStderr : 2;
    if (!isatty(fd) || (line.empty() && !shown)) return;
    const std::string out = "\r\033[K" + line;  // back to the line's start, and clear it
    ssize_t w = write(fd, out.data(), out.size());
    (void)w;
    shown = !line.empty();
}

bool Host_SoundDecodes(const std::string &name, bool music, std::string *why) {
    *why = Host_Guard([&] { Sound_Decode(name.c_str(), music); });
    return why->empty();
}
