// quillmere-pack: packages that the engine reads back, fixed bytes for a folder, the
// refusals and warnings, and the listing as the engine's reader sees a package.
#include <dirent.h>  // opendir: no temporary file left behind
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>  // fork, execl, symlink, truncate
#include <utime.h>

#include <string>
#include <vector>

#include "engine/config.h"
#include "harness/harness.h"
#include "res/pkg.h"
#include "res/res.h"

namespace {

const std::string TOOL = QM_BINARY_DIR "/tools/pack/quillmere-pack";

int Shell(const std::string &cmd) {
    int rc = system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

struct ToolRun {
    int rc;
    std::string out;
    std::string err;
};

ToolRun Tool(const std::string &args) {
    ToolRun r;
    r.rc = Shell(TOOL + " " + args + " >tool.out 2>tool.err");
    r.out = Harness_ReadFile("tool.out");
    r.err = Harness_ReadFile("tool.err");
    return r;
}

std::string Field(const std::string &header, size_t offset, size_t length) {
    std::string f = header.substr(offset, length);
    return f.substr(0, f.find('\0'));
}

std::string Read(FILE *f, const std::string &name, int32_t *err) {
    int32_t size = 0;
    char *data = Pkg_Read(f, name.c_str(), &size, err);
    std::string s = data ? std::string(data, (size_t)size) : "";
    free(data);
    return s;
}

// Files in the working folder whose names end in ".tmp": what a pack left behind.
std::vector<std::string> Temporaries(void) {
    std::vector<std::string> found;
    DIR *d = opendir(".");
    while (struct dirent *e = d ? readdir(d) : nullptr) {
        const std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) found.push_back(n);
    }
    if (d) closedir(d);
    return found;
}

class PackTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        struct stat st;
        ASSERT_EQ(0, stat(TOOL.c_str(), &st)) << "build quillmere-pack first: " << TOOL;
    }
};

}  // namespace

TEST_F(PackTest, PackageHoldsTheFolderAsTheEngineReadsIt) {
    const std::string gbName = "\xb1\xb3\xbe\xb0.bmp"; /* 背景.bmp */
    Harness_WriteFile("qms/media/main.qms", std::string("bg \xb1\xb3\xbe\xb0.bmp\n\0tail", 17));
    Harness_WriteFile("qms/media/config.qms", "textX 10\n");
    Harness_WriteFile("qms/media/block513.bin", std::string(513, 'q'));
    Harness_WriteBmp("qms/media/sub/deep/pic.bmp", 3, 2, 0, 0, 255);
    Harness_WriteBmp("qms/media/" + gbName, 5, 4, 255, 0, 0);
    ASSERT_EQ(0, Shell("convert -size 6x6 xc:green jpg:qms/media/photo.bmp"));

    ToolRun r = Tool("qms/media qms/game.qmp");
    ASSERT_EQ(0, r.rc) << r.err;
    EXPECT_EQ("", r.err);

    // Every file comes back byte for byte under its relative name.
    Pkg_Open("qms/game.qmp");
    ASSERT_NE(nullptr, pkgFile);
    for (const std::string name : {"main.qms", "config.qms", "block513.bin", "sub/deep/pic.bmp", "photo.bmp"}) {
        int32_t err = -1;
        EXPECT_EQ(Harness_ReadFile("qms/media/" + name), Read(pkgFile, name, &err)) << name;
        EXPECT_EQ(0, err) << name;
    }
    SDL_Surface *s = Res_LoadImage("photo.bmp");
    EXPECT_EQ(6, s->w);
    SDL_FreeSurface(s);
    s = Res_LoadImage(gbName.c_str());
    EXPECT_EQ(5, s->w);
    SDL_FreeSurface(s);

    // Headers: sorted byte-wise, no "./" and no folder entries, fixed metadata.
    std::string bytes = Harness_ReadFile("qms/game.qmp");
    std::vector<std::string> names;
    for (size_t at = 0; at + PKG_BLOCK <= bytes.size() && bytes[at] != 0;) {
        std::string h = bytes.substr(at, PKG_BLOCK);
        SCOPED_TRACE(Field(h, 0, 100));
        names.push_back(Field(h, 0, 100));
        EXPECT_EQ("000644 ", Field(h, 100, 8));
        EXPECT_EQ("000000 ", Field(h, 108, 8));
        EXPECT_EQ("000000 ", Field(h, 116, 8));
        EXPECT_EQ("00000000000 ", Field(h, 136, 12));
        EXPECT_EQ("0", Field(h, 156, 1));
        EXPECT_EQ("ustar", Field(h, 257, 6));
        EXPECT_EQ("", Field(h, 265, 32));
        EXPECT_EQ("", Field(h, 297, 32));
        at += PKG_BLOCK + ((size_t)Pkg_ParseSize(h.c_str() + 124) + PKG_BLOCK - 1) / PKG_BLOCK * PKG_BLOCK;
    }
    std::vector<std::string> expected = {"block513.bin", "config.qms", "main.qms", "photo.bmp",
                                         "sub/deep/pic.bmp", gbName};
    EXPECT_EQ(expected, names);

    // And it is an ordinary tar archive.
    ASSERT_EQ(0, Shell("mkdir out && tar -xf qms/game.qmp -C out"));
    EXPECT_EQ(Harness_ReadFile("qms/media/main.qms"), Harness_ReadFile("out/main.qms"));
    EXPECT_EQ(Harness_ReadFile("qms/media/sub/deep/pic.bmp"), Harness_ReadFile("out/sub/deep/pic.bmp"));
}

// Creation order, times and permissions of the files do not reach the package.
TEST_F(PackTest, SameFolderGivesTheSameBytes) {
    Harness_WriteFile("a/one.qms", "1");
    Harness_WriteFile("a/two/three.qms", "333");
    Harness_WriteFile("a/zz.bin", std::string(1000, 'z'));
    Harness_WriteFile("b/zz.bin", std::string(1000, 'z'));
    Harness_WriteFile("b/two/three.qms", "333");
    Harness_WriteFile("b/one.qms", "1");
    struct utimbuf t = {12345, 67890};
    ASSERT_EQ(0, utime("b/one.qms", &t));
    ASSERT_EQ(0, chmod("b/zz.bin", 0600));

    ASSERT_EQ(0, Tool("a a.qmp").rc);
    ASSERT_EQ(0, Tool("b/ b.qmp").rc);
    std::string first = Harness_ReadFile("a.qmp");
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(first == Harness_ReadFile("b.qmp")) << "packages of the same folder differ";

    // Written into its own folder, a package does not pack itself.
    ASSERT_EQ(0, Tool("a a/self.qmp").rc);
    ASSERT_EQ(0, Tool("a a/self.qmp").rc);
    EXPECT_TRUE(first == Harness_ReadFile("a/self.qmp")) << "the package took itself in";
}

// The engine reads 99-byte names at most; a longer one is refused and nothing is written.
TEST_F(PackTest, NamesOverTheLimitAreRefused) {
    const std::string fits = "dir/" + std::string(95, 'f');   // 99 bytes
    const std::string over = "dir/" + std::string(96, 'o');   // 100 bytes
    Harness_WriteFile("ok/" + fits, "fits");
    ToolRun r = Tool("ok ok.qmp");
    ASSERT_EQ(0, r.rc) << r.err;
    FILE *f = fopen("ok.qmp", "rb");
    ASSERT_NE(nullptr, f);
    int32_t err = -1;
    EXPECT_EQ("fits", Read(f, fits, &err));
    EXPECT_EQ(0, err);
    fclose(f);

    Harness_WriteFile("long/" + fits, "fits");
    Harness_WriteFile("long/" + over, "over");
    r = Tool("long long.qmp");
    EXPECT_NE(0, r.rc);
    EXPECT_NE(std::string::npos, r.err.find(over + ": name is 100 bytes, limit 99")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find(fits + ":")) << r.err;
    struct stat st;
    EXPECT_NE(0, stat("long.qmp", &st)) << "a refused package was written";
}

// Members the engine can never use are packed, with a warning naming them.
TEST_F(PackTest, WarnsAboutMembersTheEngineCannotUse) {
    ASSERT_EQ(0, Shell("mkdir -p m && convert -size 2x2 xc:red png:m/shot.jpg && convert -size 2x2 xc:red jpg:m/photo.bmp"));
    Harness_WriteBmp("m/title.jpg", 2, 2, 1, 2, 3);
    Harness_WriteFile("m/empty.qms", "");
    Harness_WriteFile("m/notes.JPEG", "just text");
    Harness_WriteFile("m/script.qms", "not a picture, not named like one");
    const struct {
        const char *name;
        const char *warning;  // none: no warning at all for this file
    } cases[] = {
        {"shot.jpg", "shot.jpg is named like a picture but is neither JPEG nor BMP"},
        {"notes.JPEG", "notes.JPEG is named like a picture but is neither JPEG nor BMP"},
        {"empty.qms", "empty.qms is empty: the engine never finds an empty member"},
        {"photo.bmp", nullptr},
        {"title.jpg", nullptr},
        {"script.qms", nullptr},
    };
    ToolRun r = Tool("m m.qmp");
    EXPECT_EQ(0, r.rc) << r.err;
    for (const auto &c : cases) {
        if (c.warning) {
            EXPECT_NE(std::string::npos, r.err.find(std::string("warning: ") + c.warning)) << r.err;
        } else {
            EXPECT_EQ(std::string::npos, r.err.find(c.name)) << r.err;
        }
    }
    EXPECT_NE(std::string::npos, Tool("--list m.qmp").out.find("empty.qms  (empty: never found)"));
}

TEST_F(PackTest, ListShowsWhatTheEngineFinds) {
    Harness_WriteFile("one/a.qms", "alpha");
    Harness_WriteFile("one/empty.qms", "");
    Harness_WriteFile("one/sub/b.qms", "bee");
    Harness_WriteFile("two/a.qms", "second");
    ASSERT_EQ(0, Shell("tar --format=ustar -cf p.tar -C one a.qms empty.qms sub -C ../two a.qms"));
    ToolRun r = Tool("--list p.tar");
    EXPECT_EQ(0, r.rc) << r.err;
    EXPECT_EQ("         5  a.qms\n"
              "         0  empty.qms  (empty: never found)\n"
              "         0  sub/  (empty: never found)\n"
              "         3  sub/b.qms\n"
              "         6  a.qms  (hidden by an earlier member of this name)\n"
              "5 members, 2 found by the engine; the scan ends at end-of-archive block\n",
              r.out);

    // Cut inside the last member's data: that member is never found.
    std::string bytes = Harness_ReadFile("p.tar");
    Harness_WriteFile("cut.tar", bytes.substr(0, 7 * PKG_BLOCK + 3));
    r = Tool("--list cut.tar");
    EXPECT_EQ(0, r.rc) << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find("6  a.qms  (cut short by the end of the file: never found, the scan stops here)\n"
                         "5 members, 2 found by the engine; the scan ends at a member cut short\n"))
        << r.out;

    // A damaged size field ends the scan; the header's checksum no longer matches.
    bytes.replace(PKG_BLOCK * 2 + 124, 12, std::string("99999999999\0", 12));  // empty.qms's header
    Harness_WriteFile("bad.tar", bytes);
    r = Tool("--list bad.tar");
    EXPECT_EQ(0, r.rc) << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find("?  empty.qms  (size field unreadable: the scan stops here)  (header checksum does not "
                         "match)\n"
                         "2 members, 1 found by the engine; the scan ends at an unreadable size field\n"
                         "1 header has a checksum that does not match (damaged, or written by a tool that leaves "
                         "it out); the engine reads them all the same\n"))
        << r.out;
}

// The package goes to a temporary file of its own, then a rename: a link at the output
// is replaced, not written through, and a pack that fails leaves the old package.
TEST_F(PackTest, OutputIsReplacedNeverWrittenThrough) {
    Harness_WriteFile("m/a.qms", "alpha");
    Harness_WriteFile("victim.txt", "the author's own file");
    ASSERT_EQ(0, symlink("victim.txt", "out.qmp"));
    ToolRun r = Tool("m out.qmp");
    ASSERT_EQ(0, r.rc) << r.err;
    EXPECT_EQ("the author's own file", Harness_ReadFile("victim.txt")) << "written through the link";
    struct stat st;
    ASSERT_EQ(0, lstat("out.qmp", &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    FILE *f = fopen("out.qmp", "rb");
    ASSERT_NE(nullptr, f);
    int32_t err = -1;
    EXPECT_EQ("alpha", Read(f, "a.qms", &err));
    fclose(f);

    // A file that reads longer than it stats (as /proc's do) fails the pack part way.
    const std::string before = Harness_ReadFile("out.qmp");
    ASSERT_EQ(0, symlink("/proc/self/status", "m/z.txt"));
    r = Tool("m out.qmp");
    EXPECT_EQ(1, r.rc);
    EXPECT_NE(std::string::npos, r.err.find("changed or could not be read while packing")) << r.err;
    EXPECT_TRUE(before == Harness_ReadFile("out.qmp")) << "the old package is gone or changed";
    EXPECT_EQ(std::vector<std::string>(), Temporaries());
}

// Ctrl-C while packing: the old package stays whole and the temporary file goes. The
// signal is sent once the temporary file is seen; an attempt where the pack was done by
// then is tried again.
TEST_F(PackTest, InterruptedPackLeavesTheOldPackage) {
    Harness_WriteFile("m/a.qms", "alpha");
    ASSERT_EQ(0, Tool("m out.qmp").rc);
    const std::string before = Harness_ReadFile("out.qmp");
    Harness_WriteFile("m/big.bin", "");
    ASSERT_EQ(0, truncate("m/big.bin", 64L << 20));  // a hole: slow enough to write, no disk to read
    bool interrupted = false;
    for (int attempt = 0; attempt < 5 && !interrupted; attempt++) {
        pid_t pid = fork();
        ASSERT_LE(0, pid);
        if (pid == 0) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execl(TOOL.c_str(), TOOL.c_str(), "m", "out.qmp", (char *)nullptr);
            _exit(127);
        }
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (!Temporaries().empty()) {
                kill(pid, SIGINT);
                waitpid(pid, &status, 0);
                break;
            }
            usleep(200);
        }
        interrupted = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
        if (!interrupted) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
            ASSERT_EQ(0, Tool("--list out.qmp").rc);
            Harness_WriteFile("out.qmp", before);  // done before the signal: again from the old package
        }
    }
    ASSERT_TRUE(interrupted) << "the pack never showed a temporary file, or always ended first";
    EXPECT_TRUE(before == Harness_ReadFile("out.qmp")) << "an interrupted pack replaced the package";
    EXPECT_EQ(std::vector<std::string>(), Temporaries());
}

TEST_F(PackTest, CommandLine) {
    for (const char *args : {"", "onlyone", "a b c", "--list", "--bogus out.qmp", "--list a b"}) {
        SCOPED_TRACE(args);
        ToolRun r = Tool(args);
        EXPECT_EQ(2, r.rc);
        EXPECT_NE(std::string::npos, r.err.find("usage: quillmere-pack MEDIA_DIR OUT.qmp")) << r.err;
    }
    ToolRun r = Tool("--help");
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ(0u, r.out.find("usage: quillmere-pack")) << r.out;

    r = Tool("no-such-folder out.qmp");
    EXPECT_EQ(1, r.rc);
    EXPECT_NE(std::string::npos, r.err.find("no-such-folder is not a folder")) << r.err;
    r = Tool("--list no-such.qmp");
    EXPECT_EQ(1, r.rc);
    EXPECT_NE(std::string::npos, r.err.find("can not open no-such.qmp")) << r.err;
}
