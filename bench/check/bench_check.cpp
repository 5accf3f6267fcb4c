// bench_check: how fast quillmere-check explores. Prints states per second and the total
// time for a generated game of 1,000 choice points and, once it is built, the demo game.
//
// The generated game is a chain of choice points, each with a speaker, a line, three rows
// (left, right, back to the previous point), a character picture per side and a line per
// side: every row is a branch, the back row a loop, and the sides meet again, so the run
// ends by state de-duplication rather than by the bound.
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <SDL/SDL.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int CHOICE_POINTS = 1000;

void WriteFile(const fs::path &path, const std::string &bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

void WriteBmp(const fs::path &path, int w, int h, Uint8 r, Uint8 g, Uint8 b) {
    fs::create_directories(path.parent_path());
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
}

// GB2312 texts of the generated script.
const char *const SPEAKER = "\xb6\xc9\xce\xcc";  /* 渡翁 */
const char *const ASK = "\xd7\xdf\xc4\xc4\xcc\xf5\xc2\xb7\xa3\xbf";  /* 走哪条路？ */
const char *const LEFT = "\xd7\xf3";   /* 左 */
const char *const RIGHT = "\xd3\xd2";  /* 右 */
const char *const BACK = "\xbb\xd8";   /* 回 */
const char *const END = "\xbd\xe1\xca\xf8";  /* 结束 */

void Generate(const fs::path &dir) {
    fs::remove_all(dir);
    const fs::path media = dir / "qms" / "media";
    WriteFile(dir / "qms" / "config.qms", "debug\n");
    WriteFile(media / "config.qms", "textX 20 textY 182 nameX 16 !");
    WriteBmp(media / "message.bmp", 300, 64, 0, 0, 128);
    WriteBmp(media / "message_name.bmp", 72, 20, 0, 128, 0);
    WriteBmp(media / "select.bmp", 200, 20, 128, 128, 128);
    for (const char *name : {"title.jpg", "back_save.jpg", "back_load.jpg", "bg.bmp"})
        WriteBmp(media / name, 320, 240, 60, 60, 60);
    WriteBmp(dir / "qms" / "escape.jpg", 320, 240, 20, 20, 20);
    WriteBmp(media / "left.bmp", 80, 160, 200, 0, 0);
    WriteBmp(media / "right.bmp", 90, 160, 0, 200, 0);
    std::string font;
    for (int cell = 0; cell < 94 * 94; cell++)
        for (int row = 0; row < 12; row++) font += "\xFF\xF0";
    WriteFile(dir / "qms" / "hzk12.hzk", font);

    std::string s = "bg bg.bmp\n";
    for (int i = 0; i < CHOICE_POINTS; i++) {
        const std::string n = std::to_string(i);
        const std::string back = std::to_string(i > 0 ? i - 1 : 0);
        s += ":c" + n + "\nn " + SPEAKER + "\n[" + ASK + n + "]\n";
        s += std::string("si ") + LEFT + " si " + RIGHT + " si " + BACK + " sl\n";
        s += "if $0 eq 1 r" + n + "\nif $0 eq 2 c" + back + "\n";
        s += "cr 0 left.bmp\nmr 0 0.3\n[" + std::string(LEFT) + n + "]\ngo j" + n + "\n";
        s += ":r" + n + "\ncr 0 right.bmp\nmr 0 0.7\n[" + std::string(RIGHT) + n + "]\n:j" + n + "\n";
    }
    s += std::string(END) + "\n!";
    WriteFile(media / "main.qms", s);
}

double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// A number field of the tool's JSON summary.
double Field(const std::string &json, const std::string &key) {
    const size_t at = json.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : atof(json.c_str() + at + key.size() + 3);
}

bool Measure(const char *what, const std::string &gameDir) {
    const std::string command = std::string(QM_CHECK_TOOL) + " --json " + gameDir;
    const double start = Now();
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string json;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) json.append(buf, n);
    const int status = pclose(pipe);
    const double total = Now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        printf("%s: the check could not run (status %d)\n", what, status);
        return false;
    }
    const double states = Field(json, "states");
    const double seconds = Field(json, "seconds");
    printf("%s: %.0f states in %.2f s total (exploration %.2f s): %.0f states/s; %.0f errors, %.0f warnings%s\n",
           what, states, total, seconds, seconds > 0 ? states / seconds : 0.0, Field(json, "errors"),
           Field(json, "warnings"), json.find("\"boundReached\":true") != std::string::npos ? ", bound reached" : "");
    return true;
}

}  // namespace

int main(void) {
#ifndef QM_CHECK_TOOL
    fprintf(stderr, "bench_check: built without quillmere-check\n");
    return 1;
#else
    const fs::path dir = fs::temp_directory_path() / "quillmere-bench-check";
    Generate(dir);
    bool ok = Measure("generated game, 1000 choice points", dir.string());
    fs::remove_all(dir);
    const std::string demo = std::string(QM_BINARY_DIR) + "/demo";
    if (access((demo + "/qms/game.qmp").c_str(), R_OK) == 0)
        ok = Measure("demo game", demo) && ok;
    else
        printf("demo game: not built (target demo_game)\n");
    return ok ? 0 : 1;
#endif
}
