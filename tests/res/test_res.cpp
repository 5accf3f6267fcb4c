// The loaders in both modes: images by content, the colour key, texts, plain files and
// every fatal report of a missing or undecodable resource.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "engine/config.h"
#include "harness/harness.h"
#include "harness/jpeg_fixture.h"
#include "platform/video.h"
#include "res/image.h"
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
// A loose file is opened only once it is known to be a regular file: a folder or a FIFO
// in its place is a file that cannot be opened, and a FIFO is never waited on (no
// writer ever comes here: a blocking open would hang the test).
TEST_F(ResTest, OnlyRegularFilesAreOpened) {
    ASSERT_EQ(0, mkdir("qms", 0755));
    ASSERT_EQ(0, mkdir("qms/media", 0755));
    ASSERT_EQ(0, mkdir("qms/media/folder", 0755));
    ASSERT_EQ(0, mkfifo("qms/media/fifo", 0600));
    debug = 1;
    for (const std::string name : {"folder", "fifo"}) {
        SCOPED_TRACE(name);
        const std::string path = "qms/media/" + name;
        const char *n = name.c_str();
        int32_t size = 0;
        EXPECT_EQ("can not open text file:" + name, FatalOf([&] { Res_LoadText(n); }));
        EXPECT_EQ("can not open script:" + path, FatalOf([&] { Res_LoadFile(path.c_str()); }));
        EXPECT_EQ("can not open image:(path):" + path, FatalOf([&] { Res_LoadImage(n); }));
        EXPECT_EQ("can not open sound:(path):" + path, FatalOf([&] { Res_LoadSound(n, &size); }));
        EXPECT_EQ(nullptr, Res_LoadTextIfThere(n));
        EXPECT_FALSE(Res_Exists(n));
    }
}

// Whether the game has a resource, in both modes: a regular file, a member with data.
TEST_F(ResTest, ExistsAsTheLoadersFindIt) {
    Harness_WriteFile("qms/media/there.ogg", "data");
    Harness_WriteFile("qms/media/empty.ogg", "");
    Harness_WriteFile("qms/media/sub/deep.jpg", "data");
    debug = 1;
    EXPECT_TRUE(Res_Exists("there.ogg"));
    EXPECT_TRUE(Res_Exists("empty.ogg"));  // a file: the loader decides what it holds
    EXPECT_TRUE(Res_Exists("sub/deep.jpg"));
    EXPECT_FALSE(Res_Exists("gone.ogg"));
    EXPECT_FALSE(Res_Exists("sub"));
    PackMedia("there.ogg empty.ogg sub/deep.jpg");
    EXPECT_TRUE(Res_Exists("there.ogg"));
    EXPECT_FALSE(Res_Exists("empty.ogg"));  // no data: the package's loaders refuse it too
    EXPECT_TRUE(Res_Exists("sub/deep.jpg"));
    EXPECT_FALSE(Res_Exists("gone.ogg"));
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

namespace {

// A BMP header (and no pixels) of the given size and bits a pixel.
std::string BmpHeader(int w, int h, int bits) {
    std::string b(54, '\0');
    auto le = [&b](size_t at, long v, int n) {
        for (int i = 0; i < n; i++) b[at + i] = (char)(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    le(2, 54, 4);
    le(10, 54, 4);
    le(14, 40, 4);
    le(18, w, 4);
    le(22, h, 4);
    le(26, 1, 2);
    le(28, bits, 2);
    return b;
}

}  // namespace

// What a picture will cost, from its headers: sizes, scans, the blocks the scans decode
// (each scan counts the 8x8 blocks of its components, padded to whole MCUs) and the
// memory of the decoder's surface, the 2-byte display copy and, for more than one scan,
// the whole picture's coefficients (128 bytes a block).
TEST(ImageInspect, CostsFromHeaders) {
    const std::string colour = Jpeg_Encode(Jpeg_Spec(64, 64, 3, true));
    const struct {
        const char *what;
        std::string bytes;
        long w, h, memory;
        int scans;
        long blocks;
    } cases[] = {
        // 4:2:0: 64 luma blocks and 16 of each chroma.
        {"colour baseline", Jpeg_Encode(Jpeg_Spec(64, 64, 3, false)), 64, 64, 4096 * 5, 1, 96},
        {"colour progressive", colour, 64, 64, 4096 * 5 + 96 * 128, 10, 2 * 96 + 4 * 64 + 4 * 16},
        {"colour progressive, last scan 5 more times", Jpeg_RepeatLastScan(colour, 5), 64, 64,
         4096 * 5 + 96 * 128, 15, 2 * 96 + 9 * 64 + 4 * 16},
        {"colour 4:4:4 progressive", Jpeg_Encode(Jpeg_Spec(64, 64, 3, true, true)), 64, 64, 4096 * 5 + 192 * 128, 10,
         2 * 192 + 8 * 64},
        {"grey progressive", Jpeg_Encode(Jpeg_Spec(64, 64, 1, true)), 64, 64, 4096 * 5 + 64 * 128, 6, 6 * 64},
        {"CMYK baseline", Jpeg_Encode(Jpeg_Spec(64, 64, 4, false)), 64, 64, 4096 * 6, 1, 4 * 64},
        {"CMYK progressive", Jpeg_Encode(Jpeg_Spec(64, 64, 4, true)), 64, 64, 4096 * 6 + 256 * 128, 18, 6 * 256},
        // 7x5 MCUs of 16x16: 14x10 luma blocks, 7x5 of each chroma.
        {"odd size", Jpeg_Encode(Jpeg_Spec(100, 75, 3, false)), 100, 75, 7500 * 5, 1, 140 + 2 * 35},
        {"claimed size", Jpeg_SetSize(colour, 2048, 2048), 2048, 2048, (2048L * 2048 * 5 + 98304L * 128), 10,
         2 * 98304L + 4 * 65536L + 4 * 16384L},
        {"BMP, 24 bits", BmpHeader(10, 6, 24), 10, 6, 60 * 5, 0, 0},
        {"BMP, 8 bits, top-down", BmpHeader(10, -6, 8), 10, 6, 60 * 3, 0, 0},
        {"BMP, 1 bit", BmpHeader(10, 6, 1), 10, 6, 60 * 3, 0, 0},
        {"BMP, 32 bits", BmpHeader(10, 6, 32), 10, 6, 60 * 6, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SDL_RWops *stream = SDL_RWFromConstMem(c.bytes.data(), (int)c.bytes.size());
        ASSERT_NE(nullptr, stream);
        ImageCost cost;
        ASSERT_TRUE(Image_Inspect(stream, 2, &cost));
        EXPECT_EQ(0, SDL_RWtell(stream)) << "the stream must be put back";
        SDL_FreeRW(stream);
        EXPECT_EQ(c.w, cost.w);
        EXPECT_EQ(c.h, cost.h);
        EXPECT_EQ(c.scans, cost.scans);
        EXPECT_EQ(c.blocks, cost.blocks);
        EXPECT_EQ(c.memory, cost.memory);
    }
    for (const std::string &none : {std::string("GIF89a"), std::string("\xFF\xD8\xFF\xD9", 4), std::string()}) {
        SDL_RWops *stream = SDL_RWFromConstMem(none.data(), (int)none.size());
        ImageCost cost;
        EXPECT_FALSE(Image_Inspect(stream, 2, &cost)) << "no size in \"" << none << "\"";
        SDL_FreeRW(stream);
    }
}

// Pictures within the size limits whose scans would cost too much to decode are refused
// before decoding, each with the reason; every picture made the usual way loads, however
// much memory its size takes (a camera's photo, a big CMYK one), as it did before the limits.
TEST_F(ResTest, CostlyPicturesAreRefused) {
    const std::string colour = Jpeg_Encode(Jpeg_Spec(64, 64, 3, true));
    // 6,291,456 blocks in 18 scans, the last of one whole component (262,144 blocks).
    const std::string cmyk = Jpeg_SetSize(Jpeg_Encode(Jpeg_Spec(64, 64, 4, true)), 4096, 4096);
    const struct {
        const char *name;
        std::string bytes;
        const char *why;  // none: it loads at w x h
        int w, h;
    } cases[] = {
        {"scans.jpg", Jpeg_RepeatLastScan(colour, 23), "33 scans, limit 32", 0, 0},
        {"scans32.jpg", Jpeg_RepeatLastScan(colour, 22), nullptr, 64, 64},
        {"blocks.jpg", Jpeg_RepeatLastScan(cmyk, 9), "4096x4096 in 27 scans decodes 8650752 blocks, limit 8388608", 0, 0},
        {"busy.jpg", Jpeg_RepeatLastScan(Jpeg_SetSize(colour, 4096, 4096), 22), nullptr, 4096, 4096},  // 7,864,320
        {"photo.jpg", Jpeg_Encode(Jpeg_Spec(4000, 3000, 3, false)), nullptr, 4000, 3000},
        {"cmyk.jpg", cmyk, nullptr, 4096, 4096},
        {"wide.jpg", Jpeg_SetSize(Jpeg_Encode(Jpeg_Spec(64, 64, 3, false)), 4096, 2600), nullptr, 4096, 2600},
    };
    std::string names;
    for (const auto &c : cases) {
        Harness_WriteFile(std::string("qms/media/") + c.name, c.bytes);
        names += std::string(" ") + c.name;
    }
    PackMedia(names);
    for (int mode : {0, 1}) {
        debug = mode;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode ? " (debug)" : " (package)"));
            const std::string shown = mode ? std::string("(path):qms/media/") + c.name : c.name;
            SDL_Surface *image = nullptr;
            std::string report = FatalOf([&] { image = Res_LoadImage(c.name); });
            if (c.why) {
                EXPECT_EQ("image too large:" + shown + " (" + c.why + ")", report);
            } else {
                EXPECT_EQ("(no fatal report)", report);
                ExpectDisplayImage(image, c.w, c.h);
            }
            SDL_FreeSurface(image);
        }
    }
}
