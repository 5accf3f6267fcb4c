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
// changed, was added or went away, the check when anything did. Outputs go through
// temporaries and renames (files.cpp), so an interrupted build is finished by the next;
// in debug mode, what the author put or changed in GAME/qms/media/ is never replaced.
#include <errno.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
    "game). Every output is written whole or not at all, so a build interrupted by\n"
    "Ctrl-C is finished by the next; two builds into one GAME are refused.\n",
    {{"--debug", nullptr, "write the loose files to GAME/qms/media/ and set debug in\n"
                          "qms/config.qms instead of making the package: the engine then\n"
                          "reads the files as they are, and a new game re-reads them;\n"
                          "files you put or changed there are kept, and named"}},
    "0 built and checked without errors, 1 an error (conversion, a tool,\nor the check), 2 a wrong command line.",
    2,
    2,
};

constexpr const char *STATE_DIR = ".quillmere-build";  // inside GAME
const char *const fontSources[] = {"font.pcf", "font.pcf.gz", "font.bdf", "font.ttf", "font.otf", "font.ttc"};

struct Build {
    fs::path src, game, stage, state;
    fs::path srcReal;  // SRC with every link resolved: what lies inside the source tree
    bool debug;
    int errors = 0, warnings = 0;
    // Debug mode: what the build wrote into GAME/qms/media/, each file as it left it
    // (Files_Describe). Anything else there is the author's and is never removed.
    std::map<std::string, std::string> written;
};

[[noreturn]] void Fail(const std::string &message) {
    fprintf(stderr, "quillmere-build: error: %s\n", message.c_str());
    exit(1);
}

std::string ReadFile(const fs::path &path) { return Files_ReadFile(path); }

bool NewerThan(const fs::path &input, const fs::path &output) {
    std::error_code ec;
    const auto out = fs::last_write_time(output, ec);
    if (ec) return true;
    return fs::last_write_time(input, ec) > out;
}

// `inner` is `outer` or lies inside it; both without links or dots.
bool Inside(const fs::path &inner, const fs::path &outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (o->empty()) continue;  // a trailing separator
        else if (i == inner.end() || *i != *o) return false;
    return true;
}

fs::path Real(const fs::path &p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? fs::absolute(p, ec).lexically_normal() : r;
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

// A link in the source: packed as the file it leads to, but said when that lies outside
// SRC (the game then carries a file from elsewhere); a link to a folder or to nothing is
// left out, and said. Returns true when `path` can be read as a file.
bool UsableFile(Build &b, const fs::path &path, const std::string &shown) {
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(path, ec);
    if (!fs::is_symlink(own)) {
        if (fs::is_regular_file(own)) return true;
        if (!fs::is_directory(own)) {
            fprintf(stderr, "%s: warning: not a regular file, left out\n", shown.c_str());
            b.warnings++;
        }
        return false;
    }
    const fs::path target = fs::canonical(path, ec);
    if (ec) {
        fprintf(stderr, "%s: warning: a link to %s, which does not exist: left out\n", shown.c_str(),
                fs::read_symlink(path, ec).c_str());
    } else if (fs::is_directory(target, ec)) {
        fprintf(stderr, "%s: warning: a link to the folder %s is not followed: what it holds is left out\n",
                shown.c_str(), target.c_str());
    } else if (!fs::is_regular_file(target, ec)) {
        fprintf(stderr, "%s: warning: a link to %s, not a regular file: left out\n", shown.c_str(), target.c_str());
    } else {
        if (Inside(target, b.srcReal)) return true;
        fprintf(stderr, "%s: warning: a link out of the source folder, to %s: packed as a copy of that file\n",
                shown.c_str(), target.c_str());
        b.warnings++;
        return true;
    }
    b.warnings++;
    return false;
}

// ---- GAME/qms/media/ in debug mode --------------------------------------------------------
// The engine reads these files as they are, and the guide invites editing them there; the
// build keeps the record of what it wrote, so that it overwrites or removes only those.

fs::path WrittenRecord(const Build &b) { return b.state / "debug-files"; }

void LoadWritten(Build &b) {
    std::error_code ec;
    if (!fs::is_regular_file(WrittenRecord(b), ec)) return;
    const std::string text = ReadFile(WrittenRecord(b));
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) b.written[line.substr(0, tab)] = line.substr(tab + 1);
        at = end + 1;
    }
}

void SaveWritten(const Build &b) {
    std::string text;
    for (const auto &w : b.written)
        if (w.first.find_first_of("\t\n") == std::string::npos) text += w.first + "\t" + w.second + "\n";
    Files_WriteIfChanged(WrittenRecord(b), text);
}

std::string Relative(const Build &b, const fs::path &inDebugFolder) {
    return inDebugFolder.lexically_relative(b.game / "qms/media").generic_string();
}

// The file is the build's to replace or remove: it is not in the debug folder, or it is
// missing, or it is as the build left it.
bool Ours(const Build &b, const fs::path &out) {
    if (!b.debug || !Inside(out, b.game / "qms/media")) return true;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(out, ec))) return true;
    const auto w = b.written.find(Relative(b, out));
    return w != b.written.end() && w->second == Files_Describe(out);
}

// What makes a file in the debug folder the author's, for the warning or the error.
std::string Whose(const Build &b, const fs::path &out) {
    const std::string relative = Relative(b, out);
    const fs::path source = b.src / "media" / relative;
    std::error_code ec;
    const bool hasSource = fs::exists(source, ec);
    std::string why = b.written.count(relative) ? "was changed there after the build wrote it"
                      : hasSource               ? "differs from what its source gives and was not written by the build"
                                                : "is not from " + (b.src / "media").string() + "/";
    if (hasSource && fs::last_write_time(out, ec) > fs::last_write_time(source, ec))
        why += ", and is newer than its source media/" + relative;
    return why;
}

void Record(Build &b, const fs::path &out) {
    if (b.debug && Inside(out, b.stage)) b.written[Relative(b, out)] = Files_Describe(out);
}

// Puts `data` at `out`, but never over a file the author changed in the debug folder.
void Emit(Build &b, const fs::path &out, const std::string &data, const std::string &shown, const char *done,
          bool touch = true) {
    std::error_code ec;
    if (!Ours(b, out) && !(fs::is_regular_file(out, ec) && ReadFile(out) == data)) {
        fprintf(stderr,
                "quillmere-build: warning: %s %s: kept, not overwritten; copy the change into %s (a release "
                "build packs only the sources), or remove the file to have the build write it again\n",
                (b.game / "qms/media" / Relative(b, out)).c_str(), Whose(b, out).c_str(),
                (b.src / "media" / Relative(b, out)).c_str());
        b.warnings++;
        return;
    }
    const bool changed = Files_WriteIfChanged(out, data, touch);
    Record(b, out);
    if (changed) printf("quillmere-build: %s %s\n", shown.c_str(), done);
}

// One text: converted into `out` when its source is newer or it is missing.
void ConvertFile(Build &b, const fs::path &in, const fs::path &out, const std::string &shown, bool script,
                 const std::string &append = "", bool always = false) {
    if (!always && !NewerThan(in, out) && Ours(b, out)) return;
    std::string text = ReadFile(in);
    int nameErrors = 0;
    if (script) text = Vars_Number(text, shown, &nameErrors);
    ConvertResult r = Convert_Text(text, shown, script);
    r.ok = r.ok && nameErrors == 0;
    b.warnings += r.warnings;
    if (!r.ok) {
        b.errors++;
        std::error_code ec;
        if (Ours(b, out)) fs::remove(out, ec);  // a failed conversion must be redone next time
        return;
    }
    Emit(b, out, r.out + append, shown, "converted to GB2312", !always);
}

void CopyFile(Build &b, const fs::path &in, const fs::path &out, const std::string &shown) {
    if (!NewerThan(in, out) && Ours(b, out)) return;
    Emit(b, out, ReadFile(in), shown, "copied");
}

// The package's members into the stage folder; what went away from the source goes
// away from the stage, unless the author put it there (debug mode).
void StageMedia(Build &b) {
    const fs::path media = b.src / "media";
    std::error_code ec;
    if (!fs::is_directory(media, ec)) Fail(media.string() + " is not a folder: a source folder holds media/ and qms/");
    if (!fs::exists(media / "main.qms", ec)) Fail("there is no " + (media / "main.qms").string() + ": every game starts there");
    if (fs::is_symlink(fs::symlink_status(media, ec)) && !Inside(Real(media), b.srcReal))
        fprintf(stderr, "media: warning: a link out of the source folder, to %s: what it holds is packed\n",
                Real(media).c_str());
    std::set<fs::path> wanted;
    std::vector<fs::path> files;  // sorted, so every build says the same in the same order
    for (fs::recursive_directory_iterator it(media, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry;
        if (!it->is_directory(entry) || it->is_symlink(entry)) files.push_back(it->path());
    }
    if (ec) Fail("can not read " + media.string() + ": " + ec.message());
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files) {
        const fs::path relative = file.lexically_relative(media);
        if (Ignored(relative)) continue;
        const std::string shown = ("media" / relative).generic_string();
        if (!UsableFile(b, file, shown)) continue;
        wanted.insert(relative);
        if (relative.extension() == ".png")
            fprintf(stderr, "%s: warning: PNG is not supported: save it as JPEG or BMP\n", shown.c_str());
        if (IsText(relative))
            ConvertFile(b, file, b.stage / relative, shown, relative != "config.qms");
        else
            CopyFile(b, file, b.stage / relative, shown);
    }
    std::vector<fs::path> stale;
    for (fs::recursive_directory_iterator it(b.stage, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry;
        if ((!it->is_directory(entry) || it->is_symlink(entry)) && !wanted.count(it->path().lexically_relative(b.stage)))
            stale.push_back(it->path());
    }
    for (const fs::path &p : stale) {
        const std::string shown = p.lexically_relative(b.game).generic_string();
        if (!Ours(b, p)) {
            if (!Ignored(p.lexically_relative(b.stage)))  // an editor's files beside the author's
                fprintf(stderr,
                        "quillmere-build: warning: %s %s: kept (the engine reads it in debug mode; a release "
                        "build has no such member)\n",
                        p.c_str(), Whose(b, p).c_str());
            continue;
        }
        fs::remove(p, ec);
        b.written.erase(Relative(b, p));
        printf("quillmere-build: %s removed\n", shown.c_str());
    }
    if (b.debug) {
        for (auto w = b.written.begin(); w != b.written.end();)  // gone since, by the author's hand
            w = fs::exists(fs::symlink_status(b.stage / w->first, ec)) ? std::next(w) : b.written.erase(w);
        SaveWritten(b);
    }
}

// A release build plays the package: the debug folder would be shipped by mistake, so it
// goes, but only when all it holds is what a debug build wrote and nobody changed since.
void RemoveDebugFolder(Build &b) {
    const fs::path media = b.game / "qms/media";
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(media, ec))) return;
    LoadWritten(b);
    int inTheWay = 0;
    for (fs::recursive_directory_iterator it(media, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry;
        if (it->is_directory(entry) && !it->is_symlink(entry)) continue;
        const std::string relative = it->path().lexically_relative(media).generic_string();
        const auto w = b.written.find(relative);
        if (w != b.written.end() && w->second == Files_Describe(it->path())) continue;
        // Written by the build before it kept a record, or by one cut short: the same bytes.
        const fs::path staged = b.stage / relative;
        if (fs::is_regular_file(fs::symlink_status(it->path(), ec)) && fs::is_regular_file(staged, ec) &&
            ReadFile(staged) == ReadFile(it->path()))
            continue;
        const bool hasSource = fs::exists(b.src / "media" / relative, ec);
        fprintf(stderr, "quillmere-build: error: %s %s: a release build would lose it; %s %s, or remove it\n",
                it->path().c_str(), Whose(b, it->path()).c_str(), hasSource ? "copy the change into" : "move it into",
                (hasSource ? b.src / "media" / relative : b.src / "media/").c_str());
        inTheWay++;
    }
    if (ec) Fail("can not read " + media.string() + ": " + ec.message());
    if (inTheWay)
        Fail(media.string() + "/, which a release build removes, holds " + std::to_string(inTheWay) +
             (inTheWay == 1 ? " file" : " files") + " the build did not write: nothing was removed or built");
    fs::remove_all(media, ec);
    if (ec) Fail("can not remove " + media.string() + ": " + ec.message());
    Files_Forget(WrittenRecord(b));
    printf("quillmere-build: qms/media removed (the debug build's files; a release build plays qms/game.qmp)\n");
}

void MakeFont(Build &b) {
    const fs::path out = b.game / "qms/hzk12.hzk";
    const fs::path qms = b.src / "qms";
    std::error_code ec;
    if (fs::exists(fs::symlink_status(qms / "hzk12.hzk", ec)) && UsableFile(b, qms / "hzk12.hzk", "qms/hzk12.hzk"))
        return CopyFile(b, qms / "hzk12.hzk", out, "qms/hzk12.hzk");
    fs::path source;
    for (const char *name : fontSources)
        if (fs::exists(fs::symlink_status(qms / name, ec)) && UsableFile(b, qms / name, std::string("qms/") + name)) {
            source = qms / name;
            break;
        }
    // Made from the source (or the default font) into a temporary: a font cut short by an
    // interrupt never stands at qms/hzk12.hzk, and one found there unstamped is made again.
    const fs::path stamp = b.state / "font";
    const std::string from = source.empty() ? std::string("default\n") : source.string() + "\t" + Files_Describe(source) + "\n";
    if (Files_StampHolds(stamp, from + Files_Describe(out))) return;
    const fs::path temporary = Files_Temporary(out);
    std::vector<std::string> args = {Tool("font")};
    if (!source.empty()) args.push_back(source.string());
    args.push_back(temporary.string());
    std::string said;
    const int status = Run(args, &said);
    // What the tool says of the temporary is said of the font it becomes.
    for (size_t at = 0; (at = said.find(temporary.string(), at)) != std::string::npos; at += out.string().size())
        said.replace(at, temporary.string().size(), out.string());
    fputs(said.c_str(), stdout);
    if (status != 0) Fail(source.empty() ? "quillmere-font could not make the default font" : "quillmere-font could not make the font");
    Files_Install(temporary, out);
    Files_SetStamp(stamp, from + Files_Describe(out));
}

// The check's verdict, from its JSON report: the errors it found, and of them those in
// the save files of GAME/qms/save/ (saves the author made while testing, that an edited
// script no longer fits): told, but no reason to refuse the build, since the engine
// refuses such a save on the slot screen and the game plays on. -1 errors: no report.
struct CheckVerdict {
    int errors = -1;
    int saveErrors = 0;
};

CheckVerdict ReadVerdict(const fs::path &json) {
    CheckVerdict v;
    std::ifstream in(json, std::ios::binary);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string errorsKey = "\"errors\":";
    const size_t at = report.find(errorsKey);
    if (at == std::string::npos) return v;
    v.errors = atoi(report.c_str() + at + errorsKey.size());
    // Each finding begins with its severity and then its file.
    const std::string saveError = "{\"severity\":\"error\",\"file\":\"qms/save/";
    for (size_t p = 0; (p = report.find(saveError, p)) != std::string::npos; p += saveError.size()) v.saveErrors++;
    return v;
}

}  // namespace

int main(int argc, char **argv) {
    const CliArgs cli = Cli_Parse(buildCli, argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0);  // its lines and the diagnostics on stderr stay in order
    // "" would be the working folder (an unset variable in a script).
    if (cli.args[0].empty() || cli.args[1].empty()) Cli_UsageError(buildCli, "a folder name is empty (an unset variable?)");
    Build b;
    b.src = cli.args[0];
    b.game = cli.args[1];
    b.debug = cli.Has("--debug");
    std::error_code ec;
    if (!fs::is_directory(b.src, ec)) Fail(b.src.string() + " is not a folder");
    b.srcReal = Real(b.src);
    const fs::path gameReal = Real(b.game);
    if (Inside(gameReal, b.srcReal) && Inside(b.srcReal, gameReal)) Fail("the game folder must be another folder than the sources");
    // Inside its own members the game would be packed into itself, growing every build.
    if (Inside(gameReal, Real(b.src / "media")))
        Fail("the game folder must not be inside " + (b.src / "media").string() + ": it would be packed into itself");
    if (Inside(b.srcReal, gameReal / "qms") || Inside(b.srcReal, gameReal / STATE_DIR))
        Fail("the sources must not be inside " + b.game.string() + "/qms or " + b.game.string() + "/" + STATE_DIR +
             ", which the build writes");
    b.state = b.game / STATE_DIR;
    fs::create_directories(b.state, ec);
    if (ec) Fail("can not make " + b.state.string() + ": " + ec.message());
    Files_Begin(b.game, b.state);
    b.stage = b.debug ? b.game / "qms/media" : b.state / "media";
    if (b.debug) LoadWritten(b);

    // A package beside the loose files would be shipped by mistake.
    const fs::path package = b.game / "qms/game.qmp";
    if (b.debug && fs::exists(package, ec)) fs::remove(package, ec);

    // The named variables' numbers outlive every build: a renumbering would make the
    // players' saves read one variable as another.
    const std::string varsFile = (b.state / "vars").string();
    std::string why;
    if (!Vars_Load(varsFile, &why)) Fail(why);
    StageMedia(b);
    if (!Vars_Save(varsFile, &why)) Fail(why);
    // Before anything in GAME/qms changes: a build stopped by the author's files leaves the
    // debug game as it was.
    if (!b.debug && !b.errors) RemoveDebugFolder(b);
    const fs::path engineSettings = b.src / "qms/config.qms";
    const fs::path settingsOut = b.game / "qms/config.qms";
    const std::string debugLine = b.debug ? "\ndebug  # written by quillmere-build --debug\n" : "";
    if (fs::exists(fs::symlink_status(engineSettings, ec)) && UsableFile(b, engineSettings, "qms/config.qms")) {
        // A few bytes, read every time: the debug line depends on the mode as well.
        ConvertFile(b, engineSettings, settingsOut, "qms/config.qms", false, debugLine, true);
    } else {
        Files_WriteIfChanged(settingsOut, b.debug ? "debug\n" : "# engine settings: none\n");
    }
    const fs::path escape = b.src / "qms/escape.jpg";
    if (fs::exists(fs::symlink_status(escape, ec)) && UsableFile(b, escape, "qms/escape.jpg"))
        CopyFile(b, escape, b.game / "qms/escape.jpg", "qms/escape.jpg");
    if (b.errors) {
        fprintf(stderr, "quillmere-build: %d file%s could not be converted; nothing else was done\n", b.errors,
                b.errors == 1 ? "" : "s");
        return 1;
    }
    MakeFont(b);

    // The package is made into a temporary and renamed: an interrupted pack leaves no half
    // package, and the stamp (the stage as packed, and the package) says when it is current.
    const fs::path packageStamp = b.state / "package";
    if (!b.debug) {
        const std::string stage = Files_DescribeTree(b.stage);
        if (!Files_StampHolds(packageStamp, stage + Files_Describe(package))) {
            Files_Forget(packageStamp);
            const fs::path temporary = Files_Temporary(package);
            std::string listing;
            if (Run({Tool("pack"), b.stage.string(), temporary.string()}, &listing) != 0)
                Fail("quillmere-pack could not make the package");
            if (Files_Install(temporary, package)) printf("quillmere-build: qms/game.qmp packed\n");
            Files_SetStamp(packageStamp, stage + Files_Describe(package));
        }
    } else {
        Files_Forget(packageStamp);
    }
    fs::create_directories(b.game / "qms/save", ec);

    // Checked is a stamp of every file the engine reads but the saves, as they were checked.
    const fs::path checked = b.state / "checked";
    std::string game;
    for (const char *name : {"qms/config.qms", "qms/game.qmp", "qms/hzk12.hzk", "qms/escape.jpg"})
        game += std::string(name) + "\t" + Files_Describe(b.game / name) + "\n";
    if (b.debug) game += Files_DescribeTree(b.stage);
    if (Files_StampHolds(checked, game)) {
        printf("quillmere-build: %s is up to date and was checked\n", b.game.c_str());
        return 0;
    }
    Files_Forget(checked);
    std::string report;
    const fs::path verdictFile = fs::absolute(b.state / "check.json");  // the check works in the game folder
    fs::remove(verdictFile, ec);
    const int status = Run({Tool("check"), "--json-file", verdictFile.string(), b.game.string()}, &report);
    fputs(report.c_str(), stdout);
    fflush(stdout);
    const CheckVerdict verdict = ReadVerdict(verdictFile);
    const int saveErrors = verdict.saveErrors;
    const int errors = verdict.errors < 0 ? -1 : verdict.errors - saveErrors;
    if (saveErrors)
        printf("quillmere-build: %d error%s in the save files of %s/qms/save/: a player who loads them is refused\n",
               saveErrors, saveErrors == 1 ? "" : "s", b.game.c_str());
    if (status == 2 || errors != 0) {
        fprintf(stderr, "quillmere-build: the check found %s: %s is built but not ready to play\n",
                errors > 0 ? (std::to_string(errors) + (errors == 1 ? " error" : " errors")).c_str() : "that the game does not start",
                b.game.c_str());
        return 1;
    }
    Files_SetStamp(checked, game);
    printf("quillmere-build: %s built (%s); play it with: quillmere %s\n", b.game.c_str(),
           b.debug ? "debug mode, loose files in qms/media/" : "release, qms/game.qmp", b.game.c_str());
    return 0;
}
