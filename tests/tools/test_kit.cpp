// The author's kit on broken sources: a game from quillmere-new with one mistake each,
// built by quillmere-build, and every mistake spoken about with its exact diagnostic and
// position, by the build or by the checker it runs. Then the checker's progress on a
// terminal, and the demo's story graph.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "harness/every_command.h"  // Harness_EveryCommandGame
#include "harness/harness.h"        // Harness_Run, Harness_ReadFile
#include <SDL/SDL.h>        // SDL_LoadBMP: the pictures as the engine's loader reads them
#include <SDL/SDL_image.h>  // IMG_Load: the JPEG screens
#include <set>

namespace {

const std::string BIN = QM_BINARY_DIR "/tools";
const std::string NEW = BIN + "/new/quillmere-new";
const std::string BUILD = BIN + "/build/quillmere-build";
const std::string CHECK = BIN + "/check/quillmere-check";

struct ToolRun {
    int status;
    std::string out;  // stdout and stderr together, in the order written
};

ToolRun Shell(const std::string &command) {
    ToolRun r{-1, ""};
    r.out = Harness_Run(command + " 2>&1", &r.status);
    return r;
}

std::string Read(const std::string &path) { return Harness_ReadFile(path); }

void Write(const std::string &path, const std::string &text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// Replaces the one `from` in a source file; a fixture that no longer holds it fails.
void Edit(const std::string &path, const std::string &from, const std::string &to) {
    std::string text = Read(path);
    const size_t at = text.find(from);
    ASSERT_NE(std::string::npos, at) << from << " not in " << path;
    Write(path, text.replace(at, from.size(), to));
}

class KitTest : public ::testing::Test {
protected:
    // One new game, its font made once and kept in the source so each case is quick.
    static void SetUpTestSuite() {
        char dir[] = "/tmp/qmkit.XXXXXX";
        root = mkdtemp(dir);
        Shell(NEW + " " + root + "/template");
        Shell(BUILD + " " + root + "/template " + root + "/first");
        Shell("cp " + root + "/first/qms/hzk12.hzk " + root + "/template/qms/");
    }
    static void TearDownTestSuite() { Shell("rm -rf " + root); }
    void SetUp() override {
        src = root + "/src";
        game = root + "/game";
        Shell("rm -rf " + src + " " + game + " && cp -r " + root + "/template " + src);
    }
    static std::string root;
    std::string src, game;
};
std::string KitTest::root;

// Each line in order, each whole.
void ExpectLines(const std::string &out, const std::vector<std::string> &lines) {
    size_t from = 0;
    for (const std::string &line : lines) {
        const size_t at = ("\n" + out).find("\n" + line + "\n", from);
        EXPECT_NE(std::string::npos, at) << "missing, or out of order: " << line << "\nin:\n" << out;
        if (at != std::string::npos) from = at + line.size();
    }
}

TEST_F(KitTest, EveryMistakeSpeaks) {
    struct Case {
        const char *what;
        std::function<void(const std::string &src)> mistake;
        int status;                      // of quillmere-build
        std::vector<std::string> lines;  // in this order
        std::string absent;              // a text that must not be said
    } cases[] = {
        {"ASCII punctuation inside a dialogue line, written full-width",
         [](const std::string &s) { Edit(s + "/media/main.qms", "我们去哪里？", "我们去哪里!真的吗?...好!"); }, 0,
         {"media/main.qms: note: 4 ASCII punctuation marks in dialogue written full-width (\"...\" as \"……\")",
          "quillmere-check: 50 states explored, 8 of 8 dialogue lines reached, 0 errors, 0 warnings, 0 notes"},
         "ends the script"},
        {"an ASCII ! in a comment",
         [](const std::string &s) { Edit(s + "/media/main.qms", "# The row picked,", "# The row picked!"); }, 0,
         {"main.qms:17:17: warning: the end marker '!' ends main.qms here; the rest of the script is never read (3 "
          "dialogue lines, from main.qms:17:19: counted)",
          "  an ASCII '!' in a comment ends the comment and the script: leave it out"},
         ""},
        {"a script left in UTF-8 in a game folder",
         [](const std::string &) {}, 0, {}, ""},  // built below, then its script swapped
        {"a misspelt game setting",
         [](const std::string &s) { Edit(s + "/media/config.qms", "textY 188", "texty 188"); }, 0,
         {"config.qms:3:1: warning: unknown setting texty is passed over: did you mean textY?"}, ""},
        {"a misspelt engine setting",
         [](const std::string &s) { Edit(s + "/qms/config.qms", "fps 15", "fsp 15"); }, 0,
         {"qms/config.qms:4:1: warning: unknown setting fsp is passed over: did you mean fps?"}, ""},
        {"an unknown command, errors before warnings",
         [](const std::string &s) {
             Edit(s + "/media/main.qms", "mr 0 0.5", "mz 0 0.5");
             Edit(s + "/media/config.qms", "textY 188", "texty 188");
         },
         1,
         {"main.qms:9:1: error: unknow command:mz", "  did you mean mr?", "  reached from a new game without a choice",
          "config.qms:3:1: warning: unknown setting texty is passed over: did you mean textY?",
          "quillmere-build: the check found 1 error: " + std::string("GAME") + " is built but not ready to play"},
         ""},
        {"a PNG picture",
         [](const std::string &s) {
             Shell("convert " + s + "/media/room.jpg " + s + "/media/room.png && rm " + s + "/media/room.jpg");
             Edit(s + "/media/main.qms", "bg room.jpg", "bg room.png");
         },
         1,
         {"media/room.png: warning: PNG is not supported: save it as JPEG or BMP",
          "main.qms:5:1: error: can not load image:room.png", "  PNG is not supported: save it as JPEG or BMP"},
         ""},
        {"a character GB2312 lacks, with the one to use",
         [](const std::string &s) { Edit(s + "/media/main.qms", "这是你的新游戏。", "这是你的新游戏—"); }, 1,
         {"media/main.qms:7:8: error: '—' (U+2014) is not in GB2312: use '―' (U+2015)",
          "quillmere-build: 1 file could not be converted; nothing else was done"},
         "quillmere-check"},
        {"a character GB2312 lacks",
         [](const std::string &s) { Edit(s + "/media/chapter2.qms", "第二章", "第二章😀"); }, 1,
         {"media/chapter2.qms:5:4: error: '😀' (U+1F600) is not in GB2312"}, ""},
        {"an ASCII letter in a line, escapes left alone",
         [](const std::string &s) { Edit(s + "/media/main.qms", "你好！我是", "你好！按Z我是"); }, 0,
         {"media/main.qms:11:5: warning: ASCII 'Z' in a dialogue line is not drawn: use the full-width 'Ｚ' (U+FF3A)"},
         "ASCII 'c'"},
        {"an escape in capitals",
         [](const std::string &s) { Edit(s + "/media/main.qms", "我们去哪里？", "我们\\C2去哪里？"); }, 0,
         {"media/main.qms:13:3: warning: '\\C' is no escape: write '\\c' (escapes are lower case)"},
         "full-width"},
        {"a source already in GB2312",
         [](const std::string &s) { Shell("cd " + s + "/media && iconv -f UTF-8 -t GB2312 main.qms >m && mv m main.qms"); }, 1,
         {"media/main.qms:4:38: error: the file is not UTF-8 (byte 0xA3): save it as UTF-8; quillmere-build converts it "
          "to GB2312 itself"},
         ""},
        {"notes summed up in one line",
         [](const std::string &s) { Shell("cp " + s + "/media/hero.bmp " + s + "/media/spare.bmp"); }, 0,
         {"quillmere-check: 1 note (lines no play reaches, files nothing uses): --notes lists them"},
         "never used"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.mistake(src);
        ToolRun r = Shell(BUILD + " " + src + " " + game);
        EXPECT_EQ(c.status, r.status) << r.out;
        std::vector<std::string> lines = c.lines;
        for (std::string &l : lines)
            if (l.find("GAME") != std::string::npos) l.replace(l.find("GAME"), 4, game);
        ExpectLines(r.out, lines);
        if (!c.absent.empty()) {
            EXPECT_EQ(std::string::npos, r.out.find(c.absent)) << r.out;
        }
    }
}

// quillmere-build reads every command of the language's table as the engine does: the
// line after each one is a line, and its ASCII letter is warned about there.
TEST_F(KitTest, TheBuildReadsEveryCommandOfTheTable) {
    const EveryCommand every = Harness_EveryCommandGame("a");
    Write(src + "/media/main.gb", every.main);
    Write(src + "/media/next.gb", every.next);
    for (const char *name : {"main", "next"})
        Shell("cd " + src + "/media && iconv -f GB2312 -t UTF-8 " + name + ".gb >" + name + ".qms && rm " + name +
              ".gb");
    ToolRun r = Shell(BUILD + " " + src + " " + game);
    EXPECT_EQ(0, r.status) << r.out;
    size_t warned = 0;
    for (size_t at = 0; (at = r.out.find("warning: ASCII 'a' in a dialogue line", at)) != std::string::npos; at++)
        warned++;
    EXPECT_EQ(every.lines.size(), warned) << r.out;
    for (size_t line = 1; line < every.lines.size(); line++)
        EXPECT_NE(std::string::npos, r.out.find("media/main.qms:" + std::to_string(line) + ":")) << line << r.out;
    EXPECT_NE(std::string::npos, r.out.find("media/next.qms:1:")) << r.out;
}

// The checker on game folders an author made by hand: a UTF-8 script, and saves that an
// edited script broke, checked without --saves.
TEST_F(KitTest, GameFoldersMadeByHand) {
    ASSERT_EQ(0, Shell(BUILD + " --debug " + src + " " + game).status);
    Shell("cp " + src + "/media/main.qms " + game + "/qms/media/main.qms");
    ToolRun utf8 = Shell(CHECK + " " + game);
    EXPECT_EQ(1, utf8.status);
    ExpectLines(utf8.out, {"main.qms: error: main.qms is UTF-8, not GB2312, the only encoding the engine reads: "
                           "every Chinese character shows wrongly. Build the game with quillmere-build, which converts "
                           "it, or convert it with iconv -f UTF-8 -t GB2312"});
    EXPECT_EQ(std::string::npos, utf8.out.find("not a GB2312 character")) << "one error, not one a byte:\n" << utf8.out;

    Shell("rm " + game + "/qms/media/main.qms");  // the author's: a release build would not remove it
    ASSERT_EQ(0, Shell(BUILD + " " + src + " " + game).status);
    Write(game + "/qms/save/0.qmd", "short");
    ToolRun saves = Shell(CHECK + " " + game);
    EXPECT_EQ(1, saves.status) << saves.out;
    EXPECT_EQ(0u, saves.out.find("qms/save/0.qmd: error: ")) << saves.out;
    EXPECT_NE(std::string::npos, saves.out.find(" 1 save file checked,")) << saves.out;

    // A rebuild after an edit says so too, but a save the engine refuses fails no build.
    Edit(src + "/media/chapter2.qms", "明天见", "后天见");
    ToolRun rebuild = Shell(BUILD + " " + src + " " + game);
    EXPECT_EQ(0, rebuild.status) << rebuild.out;
    ExpectLines(rebuild.out, {"quillmere-build: 1 error in the save files of " + game +
                              "/qms/save/: a player who loads them is refused"});
}

// An empty folder name (an unset variable in a script) names no folder: it must not be
// taken for the working folder, whose files quillmere-new would overwrite.
TEST_F(KitTest, AnEmptyFolderNameWritesNothing) {
    const std::string work = root + "/work";
    struct Case {
        const char *what;
        std::string command;  // run in `work`
    } cases[] = {
        {"quillmere-new \"\"", NEW + " \"\""},
        {"quillmere-new without a name", NEW},
        {"quillmere-build into \"\"", BUILD + " " + src + " \"\""},
        {"quillmere-build from \"\"", BUILD + " \"\" " + game},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Shell("rm -rf " + work + " && mkdir -p " + work + "/media");
        Write(work + "/media/main.qms", "mine");
        ToolRun r = Shell("cd " + work + " && " + c.command);
        EXPECT_EQ(2, r.status) << r.out;
        EXPECT_EQ("mine", Read(work + "/media/main.qms"));
        EXPECT_EQ("media\n", Shell("ls -A " + work).out) << "nothing written beside it";
    }
    EXPECT_NE(std::string::npos, Shell("cd " + work + " && " + NEW + " ''").out.find(
                                     "quillmere-new: the folder name is empty (an unset variable?): nothing written"));
}

// In debug mode the engine reads GAME/qms/media/ as it is, and the guide invites editing
// there: the build replaces or removes only what it wrote itself, says what it keeps,
// and a release build stops rather than lose it.
TEST_F(KitTest, TheDebugFolderKeepsTheAuthorsFiles) {
    const std::string loose = game + "/qms/media/";
    Shell("cp " + src + "/media/hero.bmp " + src + "/media/spare.bmp");
    ASSERT_EQ(0, Shell(BUILD + " --debug " + src + " " + game).status);
    const std::string converted = Read(loose + "chapter2.qms");
    Shell("sleep 0.01");  // a time apart from the build's, on any clock
    Write(loose + "chapter2.qms", converted + "\xB6\xFE\n");  // 二: an edit where the engine reads it
    Write(loose + "notes.txt", "mine");
    Shell("rm " + src + "/media/spare.bmp");
    Edit(src + "/media/main.qms", "书店里很安静。", "书店里很热闹。");

    ToolRun debug = Shell(BUILD + " --debug " + src + " " + game);
    EXPECT_EQ(0, debug.status) << debug.out;
    ExpectLines(debug.out, {"quillmere-build: media/main.qms converted to GB2312",
                            "quillmere-build: qms/media/spare.bmp removed"});
    EXPECT_NE(std::string::npos, debug.out.find("quillmere-build: warning: " + loose +
                                                "chapter2.qms was changed there after the build wrote it, and is "
                                                "newer than its source media/chapter2.qms: kept, not overwritten"))
        << debug.out;
    EXPECT_NE(std::string::npos,
              debug.out.find("quillmere-build: warning: " + loose + "notes.txt is not from " + src + "/media/: kept"))
        << debug.out;
    EXPECT_EQ(converted + "\xB6\xFE\n", Read(loose + "chapter2.qms"));
    EXPECT_EQ("mine", Read(loose + "notes.txt"));

    // A build cut short before it kept its record: its own files are known by their bytes.
    Shell("rm " + game + "/.quillmere-build/debug-files");
    ToolRun again = Shell(BUILD + " --debug " + src + " " + game);
    EXPECT_EQ(0, again.status) << again.out;
    EXPECT_EQ(std::string::npos, again.out.find("main.qms")) << again.out;

    const std::string settings = Read(game + "/qms/config.qms");
    ToolRun release = Shell(BUILD + " " + src + " " + game);
    EXPECT_EQ(1, release.status) << release.out;
    ExpectLines(release.out,
                {"quillmere-build: error: " + loose + "chapter2.qms differs from what its source gives and was not "
                 "written by the build, and is newer than its source media/chapter2.qms: a release build would lose "
                 "it; copy the change into " + src + "/media/chapter2.qms, or remove it",
                 "quillmere-build: error: " + loose + "notes.txt is not from " + src +
                     "/media/: a release build would lose it; move it into " + src + "/media/, or remove it",
                 "quillmere-build: error: " + game + "/qms/media/, which a release build removes, holds 2 files the "
                 "build did not write: nothing was removed or built"});
    EXPECT_EQ("mine", Read(loose + "notes.txt"));
    EXPECT_EQ(settings, Read(game + "/qms/config.qms")) << "the debug game is left as it was";

    Shell("rm " + loose + "chapter2.qms " + loose + "notes.txt");
    ToolRun clean = Shell(BUILD + " " + src + " " + game);
    EXPECT_EQ(0, clean.status) << clean.out;
    EXPECT_NE(0, Shell("test -e " + game + "/qms/media").status) << clean.out;
}

// Ctrl-C while a tool writes its output: the tool has written part of it when the build
// and the tool end. The next build must not take the part for the whole.
TEST_F(KitTest, AnInterruptedBuildIsFinishedByTheNext) {
    // The build runs its tools from its own folder: a copy of it with one tool replaced
    // by one that writes its output, cuts it short and interrupts the build.
    const std::string bin = root + "/bin";
    Shell("rm -rf " + bin + " && mkdir " + bin + " && cp " + BUILD + " " + bin + " && ln -s " + CHECK + " " + bin);
    struct Case {
        const char *what;
        const char *tool;  // the one interrupted
        std::function<void(const std::string &src, const std::string &game)> before;
    } cases[] = {
        {"Ctrl-C while packing", "pack", [](const std::string &, const std::string &) {}},
        {"Ctrl-C while making the font", "font",
         [](const std::string &s, const std::string &) { Shell("rm " + s + "/qms/hzk12.hzk"); }},
        {"a partial package left by an earlier build", nullptr,
         [](const std::string &s, const std::string &g) {
             Shell(BUILD + " " + s + " " + g);
             Shell("truncate -s 3000 " + g + "/qms/game.qmp");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.before(src, game);
        if (c.tool) {
            for (const char *t : {"pack", "font"}) {
                const std::string real = BIN + "/" + t + "/quillmere-" + t, fake = bin + "/quillmere-" + t;
                Shell("rm -f " + fake);
                if (strcmp(t, c.tool) != 0) {
                    Shell("ln -s " + real + " " + fake);
                    continue;
                }
                Write(fake, "#!/bin/sh\n"
                            "for out; do :; done\n"  // the last operand is the output
                            "\"" + real + "\" \"$@\" >/dev/null\n"
                            "truncate -s 3000 \"$out\"\n"
                            "kill -INT $PPID\n"
                            "kill -INT $$\n");
                Shell("chmod +x " + fake);
            }
            ToolRun cut = Shell(bin + "/quillmere-build " + src + " " + game);
            EXPECT_EQ(128 + SIGINT, cut.status) << cut.out;
        }
        ToolRun next = Shell(BUILD + " " + src + " " + game);
        EXPECT_EQ(0, next.status) << next.out;
        EXPECT_NE(std::string::npos, next.out.find(" 0 errors, 0 warnings")) << next.out;
        EXPECT_TRUE(Read(root + "/first/qms/hzk12.hzk") == Read(game + "/qms/hzk12.hzk")) << "the font is whole";
        ToolRun list = Shell(BIN + "/pack/quillmere-pack --list " + game + "/qms/game.qmp");
        EXPECT_EQ(0, list.status) << list.out;
        EXPECT_NE(std::string::npos, list.out.find("title.jpg")) << list.out;
        EXPECT_EQ("", Shell("ls -A " + game + "/.quillmere-build/tmp").out) << "no temporary left";
        ToolRun last = Shell(BUILD + " " + src + " " + game);
        EXPECT_EQ("quillmere-build: " + game + " is up to date and was checked\n", last.out);
    }
}

// What would make a build take in more than the sources: a game folder inside the media
// it packs, a second build into the same folder, links that lead out of the sources.
TEST_F(KitTest, ABuildTakesInOnlyItsSources) {
    Shell("ln -sfn " + src + " " + root + "/link");
    struct Case {
        std::string game;
        std::string said;
    } inside[] = {
        {src + "/media/game", "the game folder must not be inside " + src + "/media: it would be packed into itself"},
        {src + "/media/sub/game", "the game folder must not be inside " + src + "/media"},
        {root + "/link/media/game", "the game folder must not be inside " + src + "/media: it would"},
        {src, "the game folder must be another folder than the sources"},
    };
    for (const Case &c : inside) {
        SCOPED_TRACE(c.game);
        ToolRun r = Shell(BUILD + " " + src + " " + c.game);
        EXPECT_EQ(1, r.status) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("quillmere-build: error: " + c.said)) << r.out;
        EXPECT_NE(0, Shell("test -e " + src + "/media/game").status) << "nothing made";
    }
    Shell("mkdir -p " + game + "/qms && cp -r " + src + " " + game + "/qms/src");
    ToolRun nested = Shell(BUILD + " --debug " + game + "/qms/src " + game);
    EXPECT_EQ(1, nested.status) << nested.out;
    EXPECT_NE(std::string::npos, nested.out.find("error: the sources must not be inside " + game + "/qms")) << nested.out;
    Shell("rm -rf " + game);

    // The lock held as a running build holds it.
    Shell("mkdir -p " + game + "/.quillmere-build");
    ToolRun second = Shell("flock " + game + "/.quillmere-build/lock " + BUILD + " " + src + " " + game);
    EXPECT_EQ(1, second.status) << second.out;
    EXPECT_EQ("quillmere-build: error: another build is running into " + game + ": wait for it to end\n", second.out);
    EXPECT_NE(0, Shell("test -e " + game + "/qms").status) << "nothing written";

    Shell("mkdir -p " + root + "/elsewhere && cp " + src + "/media/hero.bmp " + root + "/elsewhere/far.bmp");
    Shell("cd " + src + "/media && ln -s " + root + "/elsewhere/far.bmp far.bmp && ln -s hero.bmp near.bmp && ln -s " +
          root + "/elsewhere folder && ln -s " + root + "/missing.jpg gone.jpg");
    ToolRun links = Shell(BUILD + " " + src + " " + game);
    EXPECT_EQ(0, links.status) << links.out;
    ExpectLines(links.out,
                {"media/far.bmp: warning: a link out of the source folder, to " + root +
                     "/elsewhere/far.bmp: packed as a copy of that file",
                 "media/folder: warning: a link to the folder " + root +
                     "/elsewhere is not followed: what it holds is left out",
                 "media/gone.jpg: warning: a link to " + root + "/missing.jpg, which does not exist: left out"});
    EXPECT_EQ(std::string::npos, links.out.find("near.bmp: warning")) << "a link inside the sources is no news";
    const std::string members = Shell(BIN + "/pack/quillmere-pack --list " + game + "/qms/game.qmp").out;
    EXPECT_NE(std::string::npos, members.find("far.bmp")) << members;
    EXPECT_NE(std::string::npos, members.find("near.bmp")) << members;
}

// The pictures quillmere-new draws: on a keyed picture every pixel that touches the key
// has a colour also found away from it (no edge blended towards magenta, which would show
// as a pink fringe), and no picture has a colour the 16-bit screen would take for the key.
TEST_F(KitTest, NewPicturesAreCrisp) {
    auto rgb = [](SDL_Surface *s, int x, int y) {
        Uint8 r, g, b;
        const Uint8 *p = static_cast<const Uint8 *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
        Uint32 v = 0;
        memcpy(&v, p, s->format->BytesPerPixel);
        SDL_GetRGB(v, s->format, &r, &g, &b);
        return (Uint32)r << 16 | (Uint32)g << 8 | b;
    };
    auto nearKey = [](Uint32 c) { return (c >> 16) >= 248 && ((c >> 8) & 0xFF) < 4 && (c & 0xFF) >= 248; };
    for (const char *name : {"message.bmp", "message_name.bmp", "select.bmp", "hero.bmp"}) {
        SCOPED_TRACE(name);
        SDL_Surface *s = SDL_LoadBMP((src + "/media/" + name).c_str());
        ASSERT_NE(nullptr, s);
        std::set<Uint32> inner;
        std::vector<std::pair<int, int>> edge;
        int keyed = 0;
        for (int y = 0; y < s->h; y++)
            for (int x = 0; x < s->w; x++) {
                const Uint32 c = rgb(s, x, y);
                if (c == 0xFF00FF) {
                    keyed++;
                    continue;
                }
                EXPECT_FALSE(nearKey(c)) << x << "," << y;
                bool touches = false;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < s->w && ny < s->h && rgb(s, nx, ny) == 0xFF00FF) touches = true;
                    }
                if (touches)
                    edge.push_back({x, y});
                else
                    inner.insert(c);
            }
        EXPECT_GT(keyed, 0) << "the corners or the surroundings are keyed";
        for (const auto &e : edge)
            EXPECT_TRUE(inner.count(rgb(s, e.first, e.second))) << "a blended edge pixel at " << e.first << "," << e.second;
        SDL_FreeSurface(s);
    }
    for (const char *path : {"media/title.jpg", "media/back_save.jpg", "media/back_load.jpg", "media/room.jpg", "qms/escape.jpg"}) {
        SCOPED_TRACE(path);
        SDL_Surface *s = IMG_Load((src + "/" + path).c_str());
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(320, s->w);
        EXPECT_EQ(240, s->h);
        int near = 0;
        for (int y = 0; y < s->h; y++)
            for (int x = 0; x < s->w; x++) near += nearKey(rgb(s, x, y));
        EXPECT_EQ(0, near) << "pixels the key would make transparent";
        SDL_FreeSurface(s);
    }
}

// A long run tells how far it is, on a terminal only.
TEST_F(KitTest, ProgressOnATerminal) {
    std::string script;
    for (int i = 0; i < 1000; i++)
        script += "si 甲 si 乙 si 丙 sl\nif $0 eq 1 b" + std::to_string(i) + "\n“一。”\n:b" + std::to_string(i) + "\n";
    Write(src + "/media/main.qms", script);
    ASSERT_EQ(0, Shell(BUILD + " " + src + " " + game).status);
    ToolRun terminal = Shell("script -qec '" + CHECK + " " + game + "' /dev/null");
    EXPECT_NE(std::string::npos, terminal.out.find("\r\033[Kquillmere-check: ")) << terminal.out.substr(0, 400);
    EXPECT_NE(std::string::npos, terminal.out.find(" states explored, ")) << terminal.out.substr(0, 400);
    ToolRun pipe = Shell(CHECK + " " + game);
    EXPECT_EQ(std::string::npos, pipe.out.find('\r')) << "no progress into a pipe";
}

// Named variables get numbers from $19 down, kept in the game's build state: a rebuild
// that removes one name and adds another moves no variable.
TEST_F(KitTest, NamedVariablesKeepTheirNumbers) {
    const std::string script = src + "/media/main.qms";
    const std::string staged = game + "/.quillmere-build/media/main.qms";
    Write(script, "n ~\nset $遇见渡翁 1\nset $met 2\nadd $met $遇见渡翁\nif $met eq 3 yes\n一。\n:yes\n二。\n");
    ToolRun first = Shell(BUILD + " " + src + " " + game);
    ASSERT_EQ(0, first.status) << first.out;
    EXPECT_NE(std::string::npos, Read(staged).find("set $19   1\nset $18  2\nadd $18  $19  \nif $18  eq 3"))
        << Read(staged);
    EXPECT_EQ("met 18\n遇见渡翁 19\n", Read(game + "/.quillmere-build/vars"));

    Write(script, "n ~\nset $new 1\nset $met 2\nadd $met $new\nif $met eq 3 yes\n一。\n:yes\n二。\n");
    ToolRun second = Shell(BUILD + " " + src + " " + game);
    ASSERT_EQ(0, second.status) << second.out;
    EXPECT_NE(std::string::npos, Read(staged).find("set $17  1\nset $18  2\nadd $18  $17"))
        << "met stays $18; the removed name keeps $19\n" << Read(staged);

    // A number a name holds, written as a number; a name no number is left for.
    std::string many = "n ~\nset $18 1\n";
    for (int i = 0; i < 17; i++) many += "set $v" + std::to_string(i) + " 1\n";
    Write(script, many + "一。\n");
    ToolRun full = Shell(BUILD + " " + src + " " + game);
    EXPECT_EQ(1, full.status) << full.out;
    ExpectLines(full.out, {"media/main.qms:2:5: error: $18 is the number of the named variable $met: name it, or rename it "
                           "to free the number",
                           "media/main.qms:19:5: error: no variable is left for $v16: $1 to $19 all have names"});
}

// The demo's story: its scripts, labels, the menu with its rows, and the ways between.
TEST_F(KitTest, TheDemosStoryGraph) {
    const std::string demo = QM_BINARY_DIR "/demo";
    ToolRun dot = Shell(CHECK + " --graph " + root + "/story.dot " + demo);
    ASSERT_EQ(0, dot.status) << dot.out;
    const std::string g = Read(root + "/story.dot");
    for (const char *text :
         {"subgraph \"cluster_main.qms\"", "subgraph \"cluster_night.qms\"",
          "b1 [label=\"choice\\l0: 请小灯带着信飞过湖去\\l1: 等天亮，搭第一班渡船\\l2: 把信折成纸船放进湖里\\l\"",
          "b2 [label=\":fly\\n", "b3 [label=\":ferry\\n", "b4 [label=\":boat\\n", "b5 [label=\":meet\\n",
          "title -> b0 [label=\"new game\"];", "b0 -> b1;", "b1 -> b2 [label=\"请小灯带着信飞过湖去\"];",
          "b1 -> b3 [label=\"$0 le 1\"];", "b1 -> b4;", "b2 -> b5;", "b3 -> b5;", "b4 -> b5;",
          "b5 -> b6 [label=\"switch\", style=bold];",
          // The ferry's answer is remembered and chooses the ending.
          "3 lines\\nset $1 1\"", "b7 [label=\":own_hands\\n", "b6 -> b7 [label=\"$1 eq 1\"];", "b6 -> b8;",
          "b7 -> b8;", "b8 -> title [style=dotted];"})
        EXPECT_NE(std::string::npos, g.find(text)) << text << "\nin:\n" << g;
    EXPECT_EQ(std::string::npos, g.find("unreached")) << "every line of the demo is reached";

    ToolRun svg = Shell(CHECK + " --graph " + root + "/story.svg " + demo);
    ASSERT_EQ(0, svg.status) << svg.out;
    const std::string picture = Read(root + "/story.svg");
    EXPECT_NE(std::string::npos, picture.find("<svg")) << picture.substr(0, 200);
    EXPECT_NE(std::string::npos, picture.find(":meet")) << "the labels are drawn";
    EXPECT_NE(std::string::npos, picture.find(">0: 请小灯带着信飞过湖去<")) << "the rows' texts, as UTF-8";

    // Unreached lines and an error are marked.
    Edit(src + "/media/main.qms", "go meet", "go meet\n那一天没有人来。\n  go nowhere");
    Edit(src + "/media/main.qms", ":park", ":park\ngo missing");
    Shell(BUILD + " " + src + " " + game);
    Shell(CHECK + " --graph " + root + "/broken.dot " + game);
    const std::string broken = Read(root + "/broken.dot");
    EXPECT_NE(std::string::npos, broken.find("1 line, 1 unreached")) << broken;
    EXPECT_NE(std::string::npos, broken.find("\\nerror: undefined label:missing\", ")) << broken;
    EXPECT_NE(std::string::npos, broken.find("[label=\"undefined label nowhere\", shape=octagon")) << broken;
}

}  // namespace
