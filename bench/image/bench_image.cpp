// bench_image: what one picture costs the loader. For each case it writes the picture,
// then loads it in a fresh process with Res_LoadImageFile (decode and conversion to the
// 16-bit display format) and prints the time and the peak memory the load added, or the
// loader's refusal. Prints figures; asserts nothing. Runs on SDL's dummy driver.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "jpeg_fixture.h"
#include "platform/sys.h"    // sysFatalHook
#include "platform/video.h"  // Video_Init
#include "res/image.h"  // Image_Inspect: the figures the limits are held against
#include "res/res.h"

namespace {

struct Refused : std::runtime_error {
    explicit Refused(const char *m) : std::runtime_error(m) {}
};

[[noreturn]] void ThrowFatal(const char *message) { throw Refused(message); }

// A field of /proc/self/status in KiB ("VmHWM:", "VmRSS:").
long StatusKib(const char *field) {
    FILE *f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long value = -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, field, strlen(field)) == 0) value = atol(line + strlen(field));
    fclose(f);
    return value;
}

// The child's part: one load in a process that has done nothing else, so that the peak
// resident size it adds is the load's own. Prints "ms KiB outcome".
int LoadOne(const char *path) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    sysFatalHook = ThrowFatal;
    Video_Init();
    long before = StatusKib("VmRSS:");
    auto start = std::chrono::steady_clock::now();
    std::string outcome;
    try {
        SDL_FreeSurface(Res_LoadImageFile(path));
        outcome = "loaded";
    } catch (const Refused &e) {
        outcome = std::string("refused: ") + e.what();
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    printf("%8.1f ms  %6.1f MiB peak  %s\n", ms, (StatusKib("VmHWM:") - before) / 1024.0, outcome.c_str());
    Video_Quit();
    return 0;
}

struct Case {
    const char *what;
    JpegSpec shape;
    int repeats;  // extra copies of the last scan
};

bool Run(const Case &c, const std::string &self, const std::string &path) {
    std::string bytes = Jpeg_Encode(c.shape);
    if (c.repeats > 0) bytes = Jpeg_RepeatLastScan(bytes, c.repeats);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) return false;
    ImageCost cost{0, 0, 0, 0, 0};
    SDL_RWops *stream = SDL_RWFromConstMem(bytes.data(), (int)bytes.size());
    Image_Inspect(stream, 2, &cost);
    SDL_FreeRW(stream);
    printf("%-46s %6zu KiB %3d scans %8ld blocks %4ld MiB est. ", c.what, bytes.size() / 1024, cost.scans,
           cost.blocks, cost.memory >> 20);
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stderr)) _exit(127);  // the refusal's report line: printed below
        execl(self.c_str(), self.c_str(), "--load", path.c_str(), (char *)NULL);
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[1], "--load") == 0) return LoadOne(argv[2]);

    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    char dir[] = "/tmp/bench_image.XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    const std::string path = "picture.jpg";  // a short name in the refusals printed

    const Case cases[] = {
        {"320x240 colour, baseline", Jpeg_Spec(320, 240, 3, false, false, false), 0},
        {"320x240 colour, progressive", Jpeg_Spec(320, 240, 3, true, false, false), 0},
        {"320x240 flat colour, progressive, +2000 scans", Jpeg_Spec(320, 240, 3, true, false, true), 2000},
        {"2048x2048 colour, baseline", Jpeg_Spec(2048, 2048, 3, false, false, false), 0},
        {"2048x2048 colour, progressive", Jpeg_Spec(2048, 2048, 3, true, false, false), 0},
        {"2048x2048 colour 4:4:4, progressive", Jpeg_Spec(2048, 2048, 3, true, true, false), 0},
        {"2048x2048 grey, progressive", Jpeg_Spec(2048, 2048, 1, true, false, false), 0},
        {"2048x2048 CMYK, baseline", Jpeg_Spec(2048, 2048, 4, false, false, false), 0},
        {"2048x2048 CMYK, progressive", Jpeg_Spec(2048, 2048, 4, true, false, false), 0},
        {"2048x2048 flat colour, progressive, +54 scans", Jpeg_Spec(2048, 2048, 3, true, false, true), 54},
        {"2048x2048 flat colour, progressive, +1000 scans", Jpeg_Spec(2048, 2048, 3, true, false, true), 1000},
        // A camera's photo, and the largest pictures of each kind: all made the usual way.
        {"4000x3000 colour, baseline", Jpeg_Spec(4000, 3000, 3, false, false, false), 0},
        {"4000x3000 colour, progressive", Jpeg_Spec(4000, 3000, 3, true, false, false), 0},
        {"4096x4096 colour, baseline", Jpeg_Spec(4096, 4096, 3, false, false, false), 0},
        {"4096x4096 colour, progressive", Jpeg_Spec(4096, 4096, 3, true, false, false), 0},
        {"4096x4096 colour 4:4:4, progressive", Jpeg_Spec(4096, 4096, 3, true, true, false), 0},
        {"4096x4096 CMYK, progressive", Jpeg_Spec(4096, 4096, 4, true, false, false), 0},
        // The costliest scans within the limits: 32 scans of a whole component each.
        {"4096x4096 grey, progressive, +26 scans", Jpeg_Spec(4096, 4096, 1, true, false, false), 26},
        {"4096x4096 flat grey, progressive, +26 scans", Jpeg_Spec(4096, 4096, 1, true, false, true), 26},
        {"2048x2048 colour, progressive, +4 scans", Jpeg_Spec(2048, 2048, 3, true, false, false), 4},
        {"1024x1024 colour, progressive, +22 scans", Jpeg_Spec(1024, 1024, 3, true, false, false), 22},
        // Beyond them.
        {"4096x4096 colour 4:4:4, progressive, +22 scans", Jpeg_Spec(4096, 4096, 3, true, true, false), 22},
        {"4096x4096 flat colour, progressive, +1000 scans", Jpeg_Spec(4096, 4096, 3, true, false, true), 1000},
    };
    bool ok = true;
    for (const Case &c : cases) ok = Run(c, self, path) && ok;
    remove(path.c_str());
    if (chdir("/") != 0) return 1;
    rmdir(dir);
    return ok ? 0 : 1;
}
