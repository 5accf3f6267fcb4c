// The loaders in both modes: images by content, the colour key, texts, plain files and
// every fatal report of a missing or undecodable resource.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "engine/config.h"
#include "harness/harness.h"
#include "platform/video.h"
#include "res/pkg.h"
#include "res/res.h"

namespace {

int Shell(const std::string &cmd) {
    int rc = system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// ImageMagick writes the pictures SDL_image 1.2 cannot save; the harness writes BMPs.
void WriteWithConvert(const std::string &path, int w, int h, const std::string &colour,
                      const std::string &format) {
    std::string dir = path.substr(0, path.rfind('/'));
    ASSERT_EQ(0, Shell("mkdir -p " + dir + " && convert -size " + std::to_string(w) + "x" +
                       std::to_string(h) + " xc:'" + colour + "' -quality 100 " + format + ":" + path));
}

std::string FatalOf(const std::function<void()> &load) {
    try {
        load();
    } catch (const FatalError &e) {
        return e.what();
    }
    return "(no fatal report)";
}

class ResTest : public EngineTest {
protected:
    // Packs the named files of qms/media into qms/game.qmp with GNU tar and opens it.
    void PackMedia(const std::string &names) {
        ASSERT_EQ(0, Shell("tar --format=ustar -C qms/media -cf qms/game.qmp " + names));
        debug = 0;
        Pkg_Open("qms/game.qmp");
        ASSERT_NE(nullptr, pkgFile);
    }
    void TearDown() override {
        debug = 0;  // so that the harness closes an open package
        EngineTest::TearDown();
    }
};

void ExpectDisplayImage(SDL_Surface *s, int w, int h) {
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(w, s->w);
    EXPECT_EQ(h, s->h);
    EXPECT_EQ(screen->format->BitsPerPixel, s->format->BitsPerPixel);
    EXPECT_EQ(screen->format->Rmask, s->format->Rmask);
    EXPECT_EQ((Uint32)SDL_SRCCOLORKEY, s->flags & (SDL_SRCCOLORKEY | SDL_RLEACCEL));
    EXPECT_EQ(colKey, s->format->colorkey);
}

void ExpectColourNear(SDL_Surface *s, int x, int y, int r, int g, int b) {
    Uint8 sr, sg, sb;
    SDL_GetRGB(Harness_Pixel(s, x, y), s->format, &sr, &sg, &sb);
    EXPECT_NEAR(r, sr, 16);
    EXPECT_NEAR(g, sg, 16);
    EXPECT_NEAR(b, sb, 16);
}

}  // namespace

// The decoder is chosen by content: a JPEG named .bmp, a BMP named .jpg.
TEST_F(ResTest, ImagesAreDecodedByContent) {
    WriteWithConvert("qms/media/photo.bmp", 16, 8, "rgb(0,0,255)", "jpg");
    Harness_WriteBmp("qms/media/plain.jpg", 10, 6, 255, 0, 0);
    Harness_WriteBmp("qms/media/plain.bmp", 4, 3, 0, 255, 0);
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode ? "debug" : "package");
        if (mode == 0) PackMedia("photo.bmp plain.jpg plain.bmp");
        debug = mode;
        const struct {
            const char *name;
            int w, h, r, g, b;
        } cases[] = {
            {"photo.bmp", 16, 8, 0, 0, 255},
            {"plain.jpg", 10, 6, 255, 0, 0},
            {"plain.bmp", 4, 3, 0, 255, 0},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            SDL_Surface *s = Res_LoadImage(c.name);
            ExpectDisplayImage(s, c.w, c.h);
            if (s) ExpectColourNear(s, c.w / 2, c.h / 2, c.r, c.g, c.b);
            SDL_FreeSurface(s);
        }
    }
    SDL_Surface *s = Res_LoadImageFile("qms/media/photo.bmp");  // the plain path, in package mode
    ExpectDisplayImage(s, 16, 8);
    SDL_FreeSurface(s);
}

// Neither JPEG nor BMP, whatever the name: each loader's decoding message.
TEST_F(ResTest, UndecodableImages) {
    WriteWithConvert("qms/media/pic.png", 4, 4, "rgb(10,20,30)", "png");
    WriteWithConvert("qms/media/pic.jpg", 4, 4, "rgb(10,20,30)", "png");
    Harness_WriteFile("qms/media/text.bmp", "BMnot really a bitmap");
    PackMedia("pic.png pic.jpg text.bmp");

    EXPECT_EQ("can not load image:pic.png", FatalOf([] { Res_LoadImage("pic.png"); }));
    EXPECT_EQ("can not load image:pic.jpg", FatalOf([] { Res_LoadImage("pic.jpg"); }));
    EXPECT_EQ("can not load image:text.bmp", FatalOf([] { Res_LoadImage("text.bmp"); }));
    EXPECT_EQ("can not load image:(path):qms/media/pic.png",
              FatalOf([] { Res_LoadImageFile("qms/media/pic.png"); }));
    debug = 1;
    EXPECT_EQ("can not load image:(path):qms/media/pic.jpg", FatalOf([] { Res_LoadImage("pic.jpg"); }));
    EXPECT_EQ("can not load image:(path):qms/media/text.bmp", FatalOf([] { Res_LoadImage("text.bmp"); }));
}

// Magenta is keyed by its display-format value: a colour that maps to the same 16-bit
// value is transparent too.
TEST_F(ResTest, MagentaIsNotDrawn) {
    ASSERT_EQ(16, screen->format->BitsPerPixel);
    const struct {
        const char *name;
        int r, g, b;
        bool drawn;
    } cases[] = {
        {"magenta.bmp", 255, 0, 255, false},
        {"near.bmp", 250, 2, 250, false},  // same RGB565 value as magenta
        {"red.bmp", 255, 0, 0, true},
        {"purple.bmp", 200, 0, 255, true},
    };
    std::string names;
    for (const auto &c : cases) {
        Harness_WriteBmp(std::string("qms/media/") + c.name, 8, 8, c.r, c.g, c.b);
        names += std::string(" ") + c.name;
    }
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode ? "debug" : "package");
        if (mode == 0) PackMedia(names);
        debug = mode;
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            SDL_Surface *s = Res_LoadImage(c.name);
            ASSERT_NE(nullptr, s);
            SDL_FillRect(screen, NULL, colWhite);
            Video_Blit(10, 10, s, screen);
            Uint32 expected = c.drawn ? SDL_MapRGB(screen->format, c.r, c.g, c.b) : colWhite;
            EXPECT_EQ(expected, Harness_Pixel(screen, 13, 13));
            EXPECT_EQ(colWhite, Harness_Pixel(screen, 9, 9));
            SDL_FreeSurface(s);
        }
    }
}

// Every message of a missing resource, in both modes.
TEST_F(ResTest, MissingResources) {
    Harness_WriteFile("qms/media/other.qms", "x");
    const struct {
        int mode;  // 1 debug, 0 package open, -1 package mode without a package
        std::function<void()> load;
        const char *expected;
    } cases[] = {
        {1, [] { Res_LoadImage("none.bmp"); }, "can not open image:(path):qms/media/none.bmp"},
        {1, [] { Res_LoadText("none.qms"); }, "can not open text file:none.qms"},
        {1, [] { Res_LoadImageFile("qms/none.jpg"); }, "can not open image:(path):qms/none.jpg"},
        {1, [] { Res_LoadFile("qms/config.qms"); }, "can not open script:qms/config.qms"},
        {0, [] { Res_LoadImage("none.bmp"); }, "can not open image in package:none.bmp"},
        {0, [] { Res_LoadText("none.qms"); }, "can not open text file in package:none.qms"},
        {0, [] { Res_LoadImageFile("qms/none.jpg"); }, "can not open image:(path):qms/none.jpg"},
        {0, [] { Res_LoadFile("qms/config.qms"); }, "can not open script:qms/config.qms"},
        {-1, [] { Res_LoadImage("none.bmp"); }, "media package NULL"},
        {-1, [] { Res_LoadText("none.qms"); }, "media package NULL"},
    };
    PackMedia("other.qms");
    FILE *package = pkgFile;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        debug = c.mode == 1;
        pkgFile = c.mode == -1 ? nullptr : package;
        EXPECT_EQ(c.expected, FatalOf(c.load));
    }
    pkgFile = package;
}

// In debug mode the package is not consulted, even when it holds the resource.
TEST_F(ResTest, DebugModeIgnoresThePackage) {
    Harness_WriteFile("qms/media/main.qms", "go");
    Harness_WriteBmp("qms/media/pic.bmp", 2, 2, 0, 0, 0);
    PackMedia("main.qms pic.bmp");
    ASSERT_EQ(0, remove("qms/media/main.qms"));
    ASSERT_EQ(0, remove("qms/media/pic.bmp"));
    debug = 1;
    EXPECT_EQ("can not open text file:main.qms", FatalOf([] { Res_LoadText("main.qms"); }));
    EXPECT_EQ("can not open image:(path):qms/media/pic.bmp", FatalOf([] { Res_LoadImage("pic.bmp"); }));
}

// Bytes unchanged, a zero byte after them, zero bytes inside kept; the same from the
// package, the media folder and a plain file.
TEST_F(ResTest, TextsKeepTheirBytesAndEndWithZero) {
    const std::string data = std::string("a\r\n\0\xb0\xa1!", 7);
    Harness_WriteFile("qms/media/t.qms", data);
    Harness_WriteFile("qms/plain.qms", data);
    PackMedia("t.qms");
    for (int which = 0; which < 3; which++) {
        SCOPED_TRACE(which);
        debug = which == 1;
        char *text = which == 2 ? Res_LoadFile("qms/plain.qms") : Res_LoadText("t.qms");
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(data, std::string(text, data.size()));
        EXPECT_EQ(0, text[data.size()]);
        free(text);
    }
}

TEST_F(ResTest, EmptyTextFile) {
    Harness_WriteFile("qms/media/empty.qms", "");
    PackMedia("empty.qms");
    debug = 1;
    char *text = Res_LoadText("empty.qms");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(0, text[0]);
    free(text);
    debug = 0;
    EXPECT_EQ("can not open text file in package:empty.qms", FatalOf([] { Res_LoadText("empty.qms"); }));
}

// Res_LoadFile uses its path unchanged, whatever the mode, and never needs the package.
TEST_F(ResTest, PlainFilesIgnoreModeAndPackage) {
    Harness_WriteFile("qms/config.qms", "fps 30\n");
    for (int mode : {0, 1}) {
        debug = mode;
        char *text = Res_LoadFile("qms/config.qms");
        ASSERT_NE(nullptr, text);
        EXPECT_STREQ("fps 30\n", text);
        free(text);
    }
}

// A folder opened as a file cannot be read whole: a fatal report, not an empty text.
TEST_F(ResTest, UnreadableFileIsFatal) {
    ASSERT_EQ(0, mkdir("qms", 0755));
    ASSERT_EQ(0, mkdir("qms/media", 0755));
    ASSERT_EQ(0, mkdir("qms/media/folder.qms", 0755));
    debug = 1;
    EXPECT_EQ("can not read text file:folder.qms", FatalOf([] { Res_LoadText("folder.qms"); }));
    EXPECT_EQ("can not read script:qms/media/folder.qms", FatalOf([] { Res_LoadFile("qms/media/folder.qms"); }));
}

// Names up to 501 bytes make a media path; a longer one is refused, naming the limit and
// the name's first 40 bytes, never cut inside a two-byte character.
TEST_F(ResTest, MediaPathLimit) {
    debug = 1;
    const std::string fits(501, 'a');
    std::string message = FatalOf([&] { Res_LoadText(fits.c_str()); });
    EXPECT_EQ(0u, message.find("can not open text file:aaaa")) << message;
    message = FatalOf([&] { Res_LoadImage(fits.c_str()); });
    EXPECT_EQ(0u, message.find("can not open image:(path):qms/media/aaaa")) << message;

    std::string chinese;  // "啊" (B0 A1) over and over
    for (int i = 0; i < 300; i++) chinese += "\xB0\xA1";
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {std::string(502, 'a'), "media path too long: 512 bytes, limit 511, name:" + std::string(40, 'a') + "..."},
        {"bg/" + std::string(600, 'b'), "media path too long: 613 bytes, limit 511, name:bg/" + std::string(37, 'b') + "..."},
        {chinese, "media path too long: 610 bytes, limit 511, name:" + chinese.substr(0, 40) + "..."},
        {"x" + chinese, "media path too long: 611 bytes, limit 511, name:x" + chinese.substr(0, 38) + "..."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.expected, FatalOf([&] { Res_LoadText(c.name.c_str()); }));
        EXPECT_EQ(c.expected, FatalOf([&] { Res_LoadImage(c.name.c_str()); }));
    }
}
