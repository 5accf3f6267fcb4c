// quillmere-font: the built HZK12 file against FreeType's own bitmaps of the source font,
// its size and blank cells, its report and failures, and the engine drawing from it.
#include <stdio.h>
#include <stdlib.h>  // system
#include <sys/stat.h>  // lstat
#include <sys/wait.h>
#include <unistd.h>  // access, symlink

#include <string>
#include <vector>

#include "harness/harness.h"

#ifdef QM_FONT_TOOL

#include <ft2build.h>
#include FT_FREETYPE_H

#include "gfx/font.h"
#include "platform/video.h"

namespace {

const char *const SOURCE_FONT = "/usr/share/fonts/X11/misc/wenquanyi_9pt.pcf";
constexpr long TABLE_BYTES = 94L * 94 * 24;

struct ToolRun {
    int status;  // exit status, or -1 when the tool did not exit normally
    std::string output;
};

ToolRun RunTool(const std::string &args)
{
    const std::string command = std::string(QM_FONT_TOOL) + " " + args + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ToolRun run = {-1, ""};
    if (!pipe) {
        return run;
    }
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) {
        run.output.append(buf, n);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool CellBit(const std::string &font, int hi, int lo, int r, int c)
{
    const size_t at = (size_t)(((hi - 0xA1) * 94 + (lo - 0xA1)) * 24 + r * 2 + c / 8);
    return (font[at] >> (7 - c % 8)) & 1;
}

// FreeType's 12-pixel bitmap of one character: ink positions relative to the pen on the
// baseline (x right, y down from the baseline).
struct Ink {
    std::vector<std::pair<int, int>> points;
};

class FontToolTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (access(SOURCE_FONT, R_OK) != 0) {
            GTEST_SKIP() << SOURCE_FONT << " is not installed (Debian's xfonts-wqy)";
        }
        ASSERT_EQ(0, FT_Init_FreeType(&library));
        ASSERT_EQ(0, FT_New_Face(library, SOURCE_FONT, 0, &face));
        ASSERT_EQ(0, FT_Set_Pixel_Sizes(face, 0, 12));
    }
    void TearDown() override
    {
        if (face) {
            FT_Done_Face(face);
        }
        if (library) {
            FT_Done_FreeType(library);
        }
        EngineTest::TearDown();
    }
    Ink Render(unsigned long ucs)
    {
        Ink ink;
        EXPECT_EQ(0, FT_Load_Char(face, ucs, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) << "U+" << std::hex << ucs;
        const FT_GlyphSlot g = face->glyph;
        EXPECT_EQ(FT_PIXEL_MODE_MONO, g->bitmap.pixel_mode);
        for (unsigned r = 0; r < g->bitmap.rows; r++) {
            for (unsigned c = 0; c < g->bitmap.width; c++) {
                if ((g->bitmap.buffer[r * g->bitmap.pitch + c / 8] >> (7 - c % 8)) & 1) {
                    ink.points.push_back({g->bitmap_left + (int)c, (int)r - g->bitmap_top});
                }
            }
        }
        return ink;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Sample cells: ideographs, full-width Latin with and without a descender, punctuation
// low in the cell, a kana, box drawing.
const struct {
    int hi, lo;
    unsigned long ucs;
} samples[] = {
    {0xD6, 0xD0, 0x4E2D},  // 中
    {0xB0, 0xA1, 0x554A},  // 啊
    {0xD2, 0xBB, 0x4E00},  // 一
    {0xA3, 0xC1, 0xFF21},  // Ａ
    {0xA3, 0xE7, 0xFF47},  // ｇ
    {0xA1, 0xA2, 0x3001},  // 、
    {0xA1, 0xBE, 0x3010},  // 【
    {0xA4, 0xA2, 0x3042},  // あ
    {0xA9, 0xA4, 0x2500},  // ─
    {0xA1, 0xAA, 0x2014},  // the dash: iconv says U+2015, which the font draws as U+2014
};

}  // namespace

TEST_F(FontToolTest, CellsAreFreeTypeBitmapsOnOneBaseline)
{
    const ToolRun run = RunTool("hzk12.hzk");
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("7445 GB2312 characters, 0 without a glyph")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("1391 undefined cells")) << run.output;
    const std::string font = Harness_ReadFile("hzk12.hzk");
    ASSERT_EQ(TABLE_BYTES, (long)font.size());

    // The file holds FreeType's ink moved by one baseline row shared by every sample,
    // with the pen at column 0, and nothing else.
    int baseline = -1;
    for (const auto &s : samples) {
        SCOPED_TRACE("cell " + std::to_string(s.hi) + "," + std::to_string(s.lo));
        const Ink ink = Render(s.ucs);
        ASSERT_FALSE(ink.points.empty());
        if (baseline < 0) {
            // The first sample's top row of ink gives the baseline.
            int top = 12;
            for (int r = 11; r >= 0; r--) {
                for (int c = 0; c < 12; c++) {
                    top = CellBit(font, s.hi, s.lo, r, c) ? r : top;
                }
            }
            int inkTop = 99;
            for (const auto &p : ink.points) {
                inkTop = p.second < inkTop ? p.second : inkTop;
            }
            baseline = top - inkTop;
            ASSERT_GE(baseline, 0);
            ASSERT_LE(baseline, 12);
        }
        std::vector<std::vector<bool>> want(12, std::vector<bool>(16, false));
        for (const auto &p : ink.points) {
            const int row = baseline + p.second;
            ASSERT_TRUE(row >= 0 && row < 12 && p.first >= 0 && p.first < 12)
                << "sample glyph cut off at row " << row << ", column " << p.first;
            want[row][p.first] = true;
        }
        for (int r = 0; r < 12; r++) {
            for (int c = 0; c < 16; c++) {
                EXPECT_EQ(want[r][c], CellBit(font, s.hi, s.lo, r, c)) << "row " << r << ", column " << c;
            }
        }
    }
    // Padding bits are clear everywhere; undefined cells are blank.
    for (size_t i = 1; i < font.size(); i += 2) {
        ASSERT_EQ(0, font[i] & 0x0F) << "padding bits set at byte " << i;
    }
    for (const auto &cell : std::vector<std::pair<int, int>>{{0xAA, 0xA1}, {0xAF, 0xFE}, {0xA2, 0xA1}, {0xFE, 0xFE}, {0xD7, 0xFA}}) {
        const size_t at = (size_t)((cell.first - 0xA1) * 94 + (cell.second - 0xA1)) * 24;
        EXPECT_EQ(std::string(24, '\0'), font.substr(at, 24)) << "undefined cell " << cell.first << "," << cell.second;
    }
}

TEST_F(FontToolTest, ExplicitAndGzippedSourceFontsGiveTheSameFile)
{
    ASSERT_EQ(0, RunTool("hzk12.hzk").status);
    const ToolRun run = RunTool(std::string(SOURCE_FONT) + " other.hzk");
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(Harness_ReadFile("hzk12.hzk"), Harness_ReadFile("other.hzk"));
    // Some systems ship the font gzipped.
    ASSERT_EQ(0, system(("gzip -c " + std::string(SOURCE_FONT) + " > wqy.pcf.gz").c_str()));
    const ToolRun gz = RunTool("wqy.pcf.gz gz.hzk");
    ASSERT_EQ(0, gz.status) << gz.output;
    EXPECT_EQ(Harness_ReadFile("hzk12.hzk"), Harness_ReadFile("gz.hzk"));
}

TEST_F(FontToolTest, CharactersTheFontLacksAreCountedAndLeftBlank)
{
    // A 12-pixel Latin font (xfonts-base): Greek is there, ideographs are not.
    const char *const latin = "/usr/share/fonts/X11/misc/6x12.pcf.gz";
    if (access(latin, R_OK) != 0) {
        GTEST_SKIP() << latin << " is not installed (Debian's xfonts-base)";
    }
    const ToolRun run = RunTool(std::string(latin) + " latin.hzk");
    ASSERT_EQ(0, run.status) << run.output;
    int defined = 0, missing = 0, undefinedCells = 0;
    const size_t at = run.output.find("GB2312 characters");
    ASSERT_NE(std::string::npos, at) << run.output;
    const size_t line = run.output.rfind('\n', at);
    ASSERT_EQ(3, sscanf(run.output.c_str() + line + 1, "%d GB2312 characters, %d without a glyph, %*d clipped to 12x12; %d undefined",
                        &defined, &missing, &undefinedCells)) << run.output;
    EXPECT_EQ(7445, defined);
    EXPECT_EQ(1391, undefinedCells);
    EXPECT_GT(missing, 6763 - 100) << "nearly every ideograph is missing";
    EXPECT_LT(missing, 7445 - 100) << "Greek, Cyrillic and the like are there";
    const std::string font = Harness_ReadFile("latin.hzk");
    ASSERT_EQ(TABLE_BYTES, (long)font.size());
    const auto blank = [&](int hi, int lo) {
        const size_t cell = (size_t)((hi - 0xA1) * 94 + (lo - 0xA1)) * 24;
        return font.substr(cell, 24) == std::string(24, '\0');
    };
    EXPECT_TRUE(blank(0xD6, 0xD0)) << "中";
    EXPECT_FALSE(blank(0xA6, 0xC1)) << "α";
}

TEST_F(FontToolTest, EngineDrawsTheBuiltGlyphs)
{
    Harness_WriteFile("qms/placeholder", "");  // makes the folder
    ASSERT_EQ(0, RunTool("qms/hzk12.hzk").status);
    const std::string font = Harness_ReadFile("qms/hzk12.hzk");
    Font_Open();
    Video_Clear();
    Font_DrawText(screen, 20, 30, "\xd6\xd0" "A", colWhite);  // 中A
    int wrong = 0;
    for (int y = 25; y < 50; y++) {
        for (int x = 15; x < 60; x++) {
            bool set = false;
            const int r = y - 30;
            if (r >= 0 && r < 12) {
                const int c0 = x - 21;       // 中 from x 20, one column right
                const int c1 = x - 20 - 13 - 1;  // Ａ after an advance of 13
                set = (c0 >= 0 && c0 < 16 && CellBit(font, 0xD6, 0xD0, r, c0)) ||
                      (c1 >= 0 && c1 < 16 && CellBit(font, 0xA3, 0xC1, r, c1));
            }
            wrong += Harness_Pixel(screen, x, y) != (set ? colWhite : colBlack);
        }
    }
    EXPECT_EQ(0, wrong) << "pixels that differ from the file's glyphs";
}

// The font goes to a temporary file of its own, then a rename: a link at the output is
// replaced, not written through.
TEST_F(FontToolTest, OutputIsReplacedNeverWrittenThrough)
{
    Harness_WriteFile("victim.txt", "the author's own file");
    ASSERT_EQ(0, symlink("victim.txt", "hzk12.hzk"));
    const ToolRun run = RunTool("hzk12.hzk");
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ("the author's own file", Harness_ReadFile("victim.txt")) << "written through the link";
    struct stat st;
    ASSERT_EQ(0, lstat("hzk12.hzk", &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(TABLE_BYTES, (long)st.st_size);
}

TEST_F(FontToolTest, BadArgumentsAndFontsFail)
{
    const ToolRun none = RunTool("");
    EXPECT_EQ(2, none.status);
    EXPECT_NE(std::string::npos, none.output.find("usage: quillmere-font")) << none.output;
    const ToolRun many = RunTool("a b c");
    EXPECT_EQ(2, many.status);

    const ToolRun missing = RunTool("no-such.pcf out.hzk");
    EXPECT_EQ(1, missing.status);
    EXPECT_NE(std::string::npos, missing.output.find("can not open font no-such.pcf")) << missing.output;
    EXPECT_EQ("", Harness_ReadFile("out.hzk")) << "no output file on failure";

    Harness_WriteFile("junk.pcf", "not a font at all");
    EXPECT_EQ(1, RunTool("junk.pcf out.hzk").status);

    // A bitmap font without a 12-pixel strike.
    const char *const large = "/usr/share/fonts/X11/misc/wenquanyi_12pt.pcf";
    if (access(large, R_OK) == 0) {
        const ToolRun noStrike = RunTool(std::string(large) + " out.hzk");
        EXPECT_EQ(1, noStrike.status);
        EXPECT_NE(std::string::npos, noStrike.output.find("no 12-pixel strike")) << noStrike.output;
    }

    const ToolRun unwritable = RunTool("no-such-dir/out.hzk");
    EXPECT_EQ(1, unwritable.status);
    EXPECT_NE(std::string::npos, unwritable.output.find("can not write no-such-dir/out.hzk")) << unwritable.output;
}

// A glyph that a damaged BDF gives a box but no bitmap (found by fuzzing): FreeType hands
// it over without pixels, and the tool read them from nowhere.
TEST_F(FontToolTest, AGlyphWithoutPixelsIsBlank)
{
    Harness_WriteFile("nobitmap.bdf",
                      "STARTFONT 2.1\nFONT -misc-seed-medium-r-normal--12-120-75-75-c-120-iso10646-1\n"
                      "SIZE 12 75 75\nFONTBOUNDINGBOX 12 12 0 -2\n"
                      "STARTPROPERTIES 3\nPIXEL_SIZE 12\nFONT_ASCENT 10\nFONT_DESCENT 2\nENDPROPERTIES\n"
                      "CHARS 1\nSTARTCHAR uni554A\nENCODING 21834\nSWIDTH 1000 0\nDWIDTH 12 0\n"
                      "BBX 12 12 0 -2\nENDCHAR\nENDFONT\n");
    const ToolRun run = RunTool("nobitmap.bdf out.hzk");
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ(std::string((size_t)TABLE_BYTES, '\0'), Harness_ReadFile("out.hzk"));
}

#else

TEST(FontToolTest, NeedsTheTool)
{
    GTEST_SKIP() << "quillmere-font is not built (QM_TOOLS off)";
}

#endif
