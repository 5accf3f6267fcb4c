// quillmere-build: turns a source folder (UTF-8 scripts and settings, pictures) into a
// playable game folder, then plays every branch of it with quillmere-check.
//
//   SRC/media/...        the package's members; *.qms are converted to GB2312
//   SRC/qms/config.qms   engine settings (converted; --debug adds "debug")
//   SRC/qms/escape.jpg   the cover picture, copied beside the package
//   SRC/qms/hzk12.hzk    a ready font, copied; or SRC/qms/font.* made into one by
//                        quillmere-font; without either, the default font
//
// Every step is redone only when what it reads changed since the last build into the
// same GAME: a converted file when its source is newer, the package when a member
// changed, was added or went away, the check when anything did.
#include <errno.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "build.h"
#include "cli.h"  // Cli_Parse: the command line every Quillmere program shares
#include "vars.h"  // Vars_*: the numbers of the named variables, kept in the build state

namespace fs = std::filesystem;

extern char **environ;

namespace {

const CliSpec buildCli = {
    "quillmere-build",
    "quillmere-build [--debug] SRC GAME",
    "Builds the game folder GAME (the folder that holds qms/) from the source folder SRC:\n"
    "  SRC/media/          scripts, config.qms and pictures: the package's members\n"
    "  SRC/qms/config.qms  the engine settings\n"
    "  SRC/qms/escape.jpg  the cover picture of the escape key\n"
    "  SRC/qms/hzk12.hzk   a ready font, or SRC/qms/font.pcf (.bdf, .ttf, ...) to make\n"
    "                      one from; without either, Debian's xfonts-wqy font\n"
    "Scripts and settings (*.qms) are converted from UTF-8 to GB2312: a character GB2312\n"
    "lacks is an error with its file:line:column and code point, and an ASCII character\n"
    "in a dialogue line, which the engine leaves out, is a warning naming the full-width\n"
    "one to use. Then the package qms/game.qmp, the font, the cover picture and\n"
    "qms/save/ are made, and quillmere-check plays every branch; the build fails when\n"
    "it reports an error (errors in GAME's own save files are told, and do not fail\n"
    "it: the engine refuses such a save). Only what changed since the last build is\n"
    "redone; the intermediate files stay in GAME/.quillmere-build/ (not part of the\n"
    "game).\n",
    {{"--debug", nullptr, "write the loose files to GAME/qms/media/ and set debug in\n"
                          "qms/config.qms instead of making the package: the engine then\n"
                          "reads the files as they are, and a new game re-reads them"}},
    "0 built and checked without errors, 1 an error (conversion, a tool,\nor the check), 2 a wrong command line.",
    2,
    2,
};

constexpr const char *STATE_DIR = ".quillmere-build";  // inside GAME
const char *const fontSources[] = {"font.pcf", "font.pcf.gz", "font.bdf", "font.ttf", "font.otf", "font.ttc"};

struct Build {
    fs::path src, game, stage;
    bool debug;
    bool changed = false;  // anything redone: the check runs again
    int errors = 0, warnings = 0;
};

[[noreturn]] void Fail(const std::string &message) {
    fprintf(stderr, "quillmere-build: error: %s\n", message.c_str());
    exit(1);
}

std::string ReadFile(const fs::path &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) Fail("can not read " + path.string() + ": " + strerror(errno));
    std::string data;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    const bool bad = ferror(f);
    fclose(f);
    if (bad) Fail("can not read " + path.string());
    return data;
}

// Writes only when the bytes differ, so that what reads the output need not be redone;
// the same bytes are only marked as up to date. Returns true when the bytes changed.
bool WriteIfChanged(const fs::path &path, const std::string &data) {
    std::error_code ec;
    if (fs::exists(path, ec) && fs::file_size(path, ec) == data.size() && ReadFile(path) == data) {
        fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
        return false;
    }
    fs::create_directories(path.parent_path(), ec);
    const fs::path temporary = path.string() + ".part";
    FILE *f = fopen(temporary.c_str(), "wb");
    if (!f) Fail("can not write " + temporary.string() + ": " + strerror(errno));
    const bool written = fwrite(data.data(), 1, data.size(), f) == data.size();
    if (fclose(f) != 0 || !written) Fail("can not write " + temporary.string());
    fs::rename(temporary, path, ec);
    if (ec) Fail("can not write " + path.string() + ": " + ec.message());
    return true;
}

bool NewerThan(const fs::path &input, const fs::path &output) {
    std::error_code ec;
    const auto out = fs::last_write_time(output, ec);
    if (ec) return true;
    return fs::last_write_time(input, ec) > out;
}

// The sibling tool: beside this program when installed, or in its own folder of the
// build tree (tools/pack/quillmere-pack beside tools/build/quillmere-build).
std::string Tool(const char *shortName) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const std::string name = std::string("quillmere-") + shortName;
    for (const fs::path &p : {self.parent_path() / name, self.parent_path().parent_path() / shortName / name})
        if (!ec && access(p.c_str(), X_OK) == 0) return p.string();
    return name;  // from PATH
}

// Runs a tool and returns its exit status; `out`, when given, receives its stdout.
int Run(const std::vector<std::string> &args, std::string *out = nullptr) {
    fflush(stdout);  // what this program said comes before what the tool says
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) {
        if (pipe(pipeFds) != 0) Fail(std::string("can not make a pipe: ") + strerror(errno));
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    }
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        close(pipeFds[1]);
        char buf[4096];
        ssize_t n;
        while (spawned == 0 && (n = read(pipeFds[0], buf, sizeof buf)) > 0) out->append(buf, (size_t)n);
        close(pipeFds[0]);
    }
    if (spawned != 0) Fail("can not run " + args[0] + ": " + strerror(spawned));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool IsText(const fs::path &p) { return p.extension() == ".qms"; }

// A file of the source that is not the author's: hidden files and editor backups.
bool Ignored(const fs::path &relative) {
    for (const fs::path &part : relative)
        if (!part.empty() && part.string()[0] == '.') return true;
    const std::string name = relative.filename().string();
    return name.back() == '~' || (name.size() > 4 && name.compare(name.size() - 4, 4, ".swp") == 0);
}

// One text: converted into `out` when its source is newer or it is missing.
void ConvertFile(Build &b, const fs::path &in, const fs::path &out, const std::string &shown, bool script,
                 const std::string &append = "", bool always = false) {
    if (!always && !NewerThan(in, out)) return;
    std::string text = ReadFile(in);
    int nameErrors = 0;
    if (script) text = Vars_Number(text, shown, &nameErrors);
    ConvertResult r = Convert_Text(text, shown, script);
    r.ok = r.ok && nameErrors == 0;
    b.warnings += r.warnings;
    if (!r.ok) {
        b.errors++;
        std::error_code ec;
        fs::remove(out, ec);  // a failed conversion must be redone next time
        return;
    }
    if (!WriteIfChanged(out, r.out + append)) return;
    b.changed = true;
    printf("quillmere-build: %s converted to GB2312\n", shown.c_str());
}

void CopyFile(Build &b, const fs::path &in, const fs::path &out, const std::string &shown) {
    if (!NewerThan(in, out)) return;
    if (!WriteIfChanged(out, ReadFile(in))) return;
    b.changed = true;
    printf("quillmere-build: %s copied\n", shown.c_str());
}

// The package's members into the stage folder; what went away from the source goes
// away from the stage. Returns true when the stage changed.
bool StageMedia(Build &b) {
    const fs::path media = b.src / "media";
    std::error_code ec;
    if (!fs::is_directory(media, ec)) Fail(media.string() + " is not a folder: a source folder holds media/ and qms/");
    if (!fs::exists(media / "main.qms", ec)) Fail("there is no " + (media / "main.qms").string() + ": every game starts there");
    std::set<fs::path> wanted;
    const bool before = b.changed;
    std::vector<fs::path> files;  // sorted, so every build says the same in the same order
    for (fs::recursive_directory_iterator it(media, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    if (ec) Fail("can not read " + media.string() + ": " + ec.message());
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files) {
        const fs::path relative = file.lexically_relative(media);
        if (Ignored(relative)) continue;
        wanted.insert(relative);
        const std::string shown = ("media" / relative).generic_string();
        if (relative.extension() == ".png")
            fprintf(stderr, "%s: warning: PNG is not supported: save it as JPEG or BMP\n", shown.c_str());
        if (IsText(relative))
            ConvertFile(b, file, b.stage / relative, shown, relative != "config.qms");
        else
            CopyFile(b, file, b.stage / relative, shown);
    }
    std::vector<fs::path> stale;
    for (fs::recursive_directory_iterator it(b.stage, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && !wanted.count(it->path().lexically_relative(b.stage))) stale.push_back(it->path());
    for (const fs::path &p : stale) {
        fs::remove(p, ec);
        b.changed = true;
        printf("quillmere-build: %s removed\n", p.lexically_relative(b.game).generic_string().c_str());
    }
    return b.changed != before;
}

void MakeFont(Build &b) {
    const fs::path out = b.game / "qms/hzk12.hzk";
    const fs::path qms = b.src / "qms";
    std::error_code ec;
    if (fs::exists(qms / "hzk12.hzk", ec)) return CopyFile(b, qms / "hzk12.hzk", out, "qms/hzk12.hzk");
    for (const char *name : fontSources) {
        if (!fs::exists(qms / name, ec)) continue;
        if (!NewerThan(qms / name, out)) return;
        if (Run({Tool("font"), (qms / name).string(), out.string()}) != 0) Fail("quillmere-font could not make the font");
        b.changed = true;
        return;
    }
    if (fs::exists(out, ec)) return;
    if (Run({Tool("font"), out.string()}) != 0) Fail("quillmere-font could not make the default font");
    b.changed = true;
}

// The check's summary line ends "N errors, N warnings, N notes".
int CheckErrors(const std::string &report) {
    const size_t at = report.rfind("quillmere-check: ");
    if (at == std::string::npos) return -1;
    const size_t comma = report.find(" error", at);
    if (comma == std::string::npos) return -1;
    size_t start = comma;
    while (start > at && report[start - 1] >= '0' && report[start - 1] <= '9') start--;
    return atoi(report.c_str() + start);
}

// Errors in the save files of GAME/qms/save/ (saves the author made while testing, that
// an edited script no longer fits): told, but no reason to refuse the build, since the
// engine refuses such a save on the slot screen and the game plays on.
int SaveErrors(const std::string &report) {
    int n = 0;
    for (size_t at = 0; (at = report.find("qms/save/", at)) != std::string::npos; at++) {
        const size_t lineEnd = report.find('\n', at);
        if ((at == 0 || report[at - 1] == '\n') && report.substr(at, lineEnd - at).find(": error: ") != std::string::npos) n++;
    }
    return n;
}

}  // namespace

int main(int argc, char **argv) {
    const CliArgs cli = Cli_Parse(buildCli, argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0);  // its lines and the diagnostics on stderr stay in order
    Build b;
    b.src = cli.args[0];
    b.game = cli.args[1];
    b.debug = cli.Has("--debug");
    std::error_code ec;
    if (!fs::is_directory(b.src, ec)) Fail(b.src.string() + " is not a folder");
    if (fs::equivalent(b.src, b.game, ec)) Fail("the game folder must be another folder than the sources");
    fs::create_directories(b.game / STATE_DIR, ec);
    if (ec) Fail("can not make " + (b.game / STATE_DIR).string() + ": " + ec.message());
    const fs::path state = b.game / STATE_DIR;
    const fs::path checked = state / (b.debug ? "checked-debug" : "checked");
    b.stage = b.debug ? b.game / "qms/media" : state / "media";

    // The other mode's outputs would be read instead of these, or shipped by mistake.
    const fs::path other = b.debug ? b.game / "qms/game.qmp" : b.game / "qms/media";
    if (fs::exists(other, ec)) {
        fs::remove_all(other, ec);
        fs::remove(state / (b.debug ? "checked" : "checked-debug"), ec);
        b.changed = true;
    }

    // The named variables' numbers outlive every build: a renumbering would make the
    // players' saves read one variable as another.
    const std::string varsFile = (state / "vars").string();
    std::string why;
    if (!Vars_Load(varsFile, &why)) Fail(why);
    const bool staged = StageMedia(b);
    if (!Vars_Save(varsFile, &why)) Fail(why);
    const fs::path engineSettings = b.src / "qms/config.qms";
    const fs::path settingsOut = b.game / "qms/config.qms";
    const std::string debugLine = b.debug ? "\ndebug  # written by quillmere-build --debug\n" : "";
    if (fs::exists(engineSettings, ec)) {
        // A few bytes, read every time: the debug line depends on the mode as well.
        ConvertFile(b, engineSettings, settingsOut, "qms/config.qms", false, debugLine, true);
    } else if (WriteIfChanged(settingsOut, b.debug ? "debug\n" : "# engine settings: none\n")) {
        b.changed = true;
    }
    if (fs::exists(b.src / "qms/escape.jpg", ec)) CopyFile(b, b.src / "qms/escape.jpg", b.game / "qms/escape.jpg", "qms/escape.jpg");
    if (b.errors) {
        fprintf(stderr, "quillmere-build: %d file%s could not be converted; nothing else was done\n", b.errors,
                b.errors == 1 ? "" : "s");
        return 1;
    }
    MakeFont(b);

    const fs::path package = b.game / "qms/game.qmp";
    if (!b.debug && (staged || !fs::exists(package, ec))) {
        fs::remove(package, ec);  // a pack that fails must be redone by the next build
        std::string listing;
        if (Run({Tool("pack"), b.stage.string(), package.string()}, &listing) != 0)
            Fail("quillmere-pack could not make the package");
        printf("quillmere-build: qms/game.qmp packed\n");
        b.changed = true;
    }
    fs::create_directories(b.game / "qms/save", ec);

    if (!b.changed && fs::exists(checked, ec)) {
        printf("quillmere-build: %s is up to date and was checked\n", b.game.c_str());
        return 0;
    }
    fs::remove(checked, ec);
    std::string report;
    const int status = Run({Tool("check"), b.game.string()}, &report);
    fputs(report.c_str(), stdout);
    fflush(stdout);
    const int saveErrors = SaveErrors(report);
    const int errors = CheckErrors(report) - saveErrors;
    if (saveErrors)
        printf("quillmere-build: %d error%s in the save files of %s/qms/save/: a player who loads them is refused\n",
               saveErrors, saveErrors == 1 ? "" : "s", b.game.c_str());
    if (status == 2 || errors != 0) {
        fprintf(stderr, "quillmere-build: the check found %s: %s is built but not ready to play\n",
                errors > 0 ? (std::to_string(errors) + (errors == 1 ? " error" : " errors")).c_str() : "that the game does not start",
                b.game.c_str());
        return 1;
    }
    WriteIfChanged(checked, "");
    printf("quillmere-build: %s built (%s); play it with: quillmere %s\n", b.game.c_str(),
           b.debug ? "debug mode, loose files in qms/media/" : "release, qms/game.qmp", b.game.c_str());
    return 0;
}
