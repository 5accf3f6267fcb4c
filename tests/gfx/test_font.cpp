// The bitmap font: plotter offset and clipping, pixel writes per depth, glyph lookup,
// text advances and unreadable glyphs, on the dummy driver with synthetic fonts.
#include <string.h>

#include <string>
#include <vector>

#include "gfx/font.h"
#include "harness/harness.h"
#include "platform/video.h"

namespace {

// An asymmetric 16x12 pattern: every row and column differs, so a shifted, mirrored or
// clipped glyph cannot pass for the right one. `padding` keeps bits 3..0 of the second
// byte, which a font file never sets but the plotter must draw.
std::vector<unsigned char> Pattern(bool padding)
{
    std::vector<unsigned char> bits(GLYPH_BYTES, 0);
    for (int r = 0; r < 12; r++) {
        for (int c = 0; c < 16; c++) {
            if ((c >= 12 && !padding) || (r * 5 + c * 3) % 7 >= 3) {
                continue;
            }
            bits[r * 2 + c / 8] |= (unsigned char)(0x80 >> (c % 8));
        }
    }
    return bits;
}

bool Bit(const std::vector<unsigned char> &bits, int r, int c)
{
    return (bits[r * 2 + c / 8] >> (7 - c % 8)) & 1;
}

struct Placed {
    std::vector<unsigned char> bits;
    int x, y;
};

// Compares a whole surface with what the glyphs should leave: ink one column right of
// their x, nothing outside the surface or the 320x240 screen, `paper` everywhere else.
void ExpectSurface(SDL_Surface *s, const std::vector<Placed> &glyphs, Uint32 ink, Uint32 paper)
{
    int wrong = 0;
    std::string first;
    for (int y = 0; y < s->h; y++) {
        for (int x = 0; x < s->w; x++) {
            bool set = false;
            for (const Placed &g : glyphs) {
                const int r = y - g.y;
                const int c = x - g.x - 1;
                set = set || (x < 320 && y < 240 && r >= 0 && r < 12 && c >= 0 && c < 16 && Bit(g.bits, r, c));
            }
            const Uint32 want = set ? ink : paper;
            const Uint32 got = Harness_Pixel(s, x, y);
            if (got != want && wrong++ == 0) {
                first = "(" + std::to_string(x) + "," + std::to_string(y) + ") expected " +
                        std::to_string(want) + " got " + std::to_string(got);
            }
        }
    }
    EXPECT_EQ(0, wrong) << "first wrong pixel " << first;
}

class FontTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Harness_WriteFont();
    }
    void Open() { Font_Open(); }
    void Cell(unsigned char hi, unsigned char lo, const std::vector<unsigned char> &bits)
    {
        Harness_WriteFontCell(FONT_PATH, hi, lo, bits.data());
    }
};

std::vector<unsigned char> solid(const unsigned char *row = (const unsigned char *)"\xFF\xF0")
{
    std::vector<unsigned char> bits;
    for (int r = 0; r < 12; r++) {
        bits.push_back(row[0]);
        bits.push_back(row[1]);
    }
    return bits;
}

}  // namespace

TEST_F(FontTest, GlyphIsClippedAtEachScreenEdgeBitByBit)
{
    const std::vector<unsigned char> pattern = Pattern(false);
    Cell(0xB0, 0xA1, pattern);
    Open();
    // y=230: rows 0-9 on 230-239; y=-5: rows 5-11 on 0-6; x=310: columns 0-8 on 311-319;
    // x=-4: columns 3-11 on 0-8; (0,0): leftmost column on screen column 1.
    const struct {
        int x, y;
    } cases[] = {{100, 230}, {100, -5}, {310, 100}, {-4, 100}, {0, 0}, {310, 230}, {-4, -5}, {-20, 50}, {50, 240}};
    for (const auto &c : cases) {
        SCOPED_TRACE("glyph at (" + std::to_string(c.x) + "," + std::to_string(c.y) + ")");
        Video_Clear();
        Font_DrawGlyph(screen, c.x, c.y, 0xB0, 0xA1, colWhite);
        ExpectSurface(screen, {{pattern, c.x, c.y}}, colWhite, colBlack);
    }
}

TEST_F(FontTest, PlotterDrawsAllSixteenBitsOneColumnRight)
{
    // Padding bits set: a 12-wide bitmap covers columns x+1 to x+16.
    const std::vector<unsigned char> pattern = Pattern(true);
    Video_Clear();
    Font_BlitBits(screen, 40, 20, 12, 12, pattern.data(), colWhite);
    ExpectSurface(screen, {{pattern, 40, 20}}, colWhite, colBlack);
    const unsigned char full[2] = {0xFF, 0xFF};
    Video_Clear();
    Font_BlitBits(screen, 0, 0, 12, 1, full, colWhite);
    EXPECT_EQ(colBlack, Harness_Pixel(screen, 0, 0)) << "column x itself stays untouched";
    EXPECT_EQ(colWhite, Harness_Pixel(screen, 1, 0));
    EXPECT_EQ(colWhite, Harness_Pixel(screen, 16, 0));
    EXPECT_EQ(colBlack, Harness_Pixel(screen, 17, 0));
    // A width of 9 still makes two bytes per row; a width of 8 one.
    const unsigned char rows[4] = {0x80, 0x80, 0x01, 0x00};
    Video_Clear();
    Font_BlitBits(screen, 0, 0, 9, 2, rows, colWhite);
    EXPECT_EQ(colWhite, Harness_Pixel(screen, 1, 0));
    EXPECT_EQ(colWhite, Harness_Pixel(screen, 9, 0));
    EXPECT_EQ(colWhite, Harness_Pixel(screen, 8, 1));
    Video_Clear();
    Font_BlitBits(screen, 0, 0, 8, 2, rows, colWhite);
    EXPECT_EQ(colWhite, Harness_Pixel(screen, 1, 1)) << "row 1 starts at byte 1 when width is 8";
}

TEST_F(FontTest, SmallTargetIsClippedToItsOwnSize)
{
    // A 10x6 16-bit surface over a buffer with guard bytes behind it, pitch exactly one
    // row: a column past the width would show in the next row, a row past the height in
    // the guard.
    const int w = 10, h = 6, pitch = w * 2;
    std::vector<unsigned char> memory(pitch * h + 64, 0xAB);
    SDL_Surface *s = SDL_CreateRGBSurfaceFrom(memory.data(), w, h, 16, pitch, 0xF800, 0x07E0, 0x001F, 0);
    ASSERT_NE(nullptr, s);
    const std::vector<unsigned char> pattern = Pattern(true);
    const Uint32 ink = 0x1234;
    for (const int at : {-3, 2, 5}) {
        SCOPED_TRACE("at (" + std::to_string(at) + "," + std::to_string(at) + ")");
        memset(memory.data(), 0, pitch * h);
        Font_BlitBits(s, at, at, 12, 12, pattern.data(), ink);
        ExpectSurface(s, {{pattern, at, at}}, ink, 0);
        for (size_t i = pitch * h; i < memory.size(); i++) {
            ASSERT_EQ(0xAB, memory[i]) << "guard byte " << i - pitch * h << " written";
        }
    }
    SDL_FreeSurface(s);
}

TEST_F(FontTest, PixelsAreWrittenInEachDepth)
{
    const unsigned char one[2] = {0x80, 0x00};  // a single pixel at column x + 1
    const struct {
        int depth;
        Uint32 colour;
        std::vector<unsigned char> bytes;  // at the pixel's address, lowest first
    } cases[] = {
        {8, 0xABCDEF12, {0x12}},
        {16, 0xABCD1234, {0x34, 0x12}},  // the upper 16 bits ignored (little-endian host)
        {24, 0xAB123456, {0x56, 0x34, 0x12}},
        {32, 0x89ABCDEF, {0xEF, 0xCD, 0xAB, 0x89}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + "-bit surface");
        SDL_Surface *s = c.depth == 8 ? SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 4, 8, 0, 0, 0, 0)
                       : c.depth == 16 ? SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 4, 16, 0xF800, 0x07E0, 0x001F, 0)
                                       : SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 4, c.depth, 0xFF0000, 0xFF00, 0xFF, 0);
        ASSERT_NE(nullptr, s);
        ASSERT_EQ(c.depth / 8, s->format->BytesPerPixel);
        memset(s->pixels, 0, s->pitch * s->h);
        Font_BlitBits(s, 2, 1, 8, 1, one, c.colour);
        const unsigned char *p = (const unsigned char *)s->pixels + 1 * s->pitch + 3 * c.bytes.size();
        for (size_t i = 0; i < c.bytes.size(); i++) {
            EXPECT_EQ(c.bytes[i], p[i]) << "byte " << i;
        }
        EXPECT_EQ(0u, p[c.bytes.size()]) << "the next pixel is untouched";
        EXPECT_EQ(0u, *(p - 1)) << "the pixel before is untouched";
        SDL_FreeSurface(s);
    }
}

TEST_F(FontTest, OneByteCharactersUseTheFullWidthRow)
{
    const std::vector<unsigned char> pattern = Pattern(false);
    const struct {
        const char *text;
        unsigned char hi, lo;
    } cases[] = {
        {"!", 0xA3, 0xA1},
        {"~", 0xA3, 0xFE},
        {"A", 0xA3, 0xC1},
        {" ", 0xA2, 0xFE},   // column 0xA0 falls back to the last cell of the row before
        {"\n", 0xA2, 0xE8},    // no control meaning: column 0x8A is 23 cells back
        {"\x7f", 0xA4, 0xA1},  // column 0xFF is one past the row's end
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("text byte ") + std::to_string((unsigned char)c.text[0]));
        Harness_WriteFont();
        Cell(c.hi, c.lo, pattern);
        Open();
        Video_Clear();
        Font_DrawText(screen, 30, 40, c.text, colWhite);
        ExpectSurface(screen, {{pattern, 30, 40}}, colWhite, colBlack);
        Font_Close();
    }
}

TEST_F(FontTest, TextAdvancesThirteenForPairsAndTwelveForBytes)
{
    const std::vector<unsigned char> a = Pattern(false);
    const std::vector<unsigned char> b = solid((const unsigned char *)"\x90\x10");
    const std::vector<unsigned char> z = solid((const unsigned char *)"\x0F\x00");
    Cell(0xD6, 0xD0, a);  // 中
    Cell(0xA3, 0xC1, b);  // A
    Cell(0xA3, 0xDA, z);  // Z
    Open();
    Video_Clear();
    Font_DrawText(screen, 5, 7, "\xd6\xd0" "A" "Z" "\xd6\xd0", colWhite);  // 中AZ中
    ExpectSurface(screen, {{a, 5, 7}, {b, 18, 7}, {z, 30, 7}, {a, 42, 7}}, colWhite, colBlack);
}

TEST_F(FontTest, TextWidthWalksLikeDrawing)
{
    const struct {
        const char *text;
        int width;
    } cases[] = {
        {"", 0},
        {"AB", 24},
        {"\xd6\xd0" "A", 25},  // 中A
        {"\xd6\xd0\xce\xc4", 26},  // 中文
        {"\\n", 24},  // no escapes here
        {"A\xd6", 12},  // a lone lead byte is neither drawn nor measured
        {"\xd6", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.width, Font_TextWidth(c.text)) << "text \"" << c.text << "\"";
    }
}

TEST_F(FontTest, EmptyTextAndLoneLeadByteDrawNothingMore)
{
    Open();
    Video_Clear();
    Font_DrawText(screen, 10, 10, "", colWhite);
    ExpectSurface(screen, {}, colWhite, colBlack);
    // The text ends exactly at the allocation: a read past the terminator would be caught
    // by the sanitizer build, and a drawn half pair would show here.
    char *text = new char[3]{'A', (char)0xD6, 0};
    Video_Clear();
    Font_DrawText(screen, 10, 10, text, colWhite);
    ExpectSurface(screen, {{solid(), 10, 10}}, colWhite, colBlack);
    delete[] text;
}

TEST_F(FontTest, GlyphThatCannotBeReadWholeDrawsNothing)
{
    // A font cut off in the middle of cell 11: cells 0-10 whole, then 5 bytes.
    std::string bytes;
    for (int i = 0; i < 11 * 12; i++) {
        bytes += "\xFF\xF0";
    }
    bytes += std::string(5, '\xFF');
    Harness_WriteFile(FONT_PATH, bytes);
    Open();
    const struct {
        unsigned char hi, lo;
        bool drawn;
    } cases[] = {
        {0xA1, 0xAB, true},   // cell 10, the last whole one
        {0xA1, 0xAC, false},  // cell 11, short read
        {0xA1, 0xAD, false},  // past the end
        {0xFE, 0xFE, false},
        {0x81, 0x40, false},  // a GBK lead byte: negative position
        {0xA1, 0x40, false},  // column byte below 0xA1 in the first row: negative
        {0xA2, 0x4B, true},   // column byte below 0xA1: lands on cell 8 of the row before
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("cell (" + std::to_string(c.hi) + "," + std::to_string(c.lo) + ")");
        Video_Clear();
        Font_DrawGlyph(screen, 100, 100, c.hi, c.lo, colWhite);
        std::vector<Placed> want;
        if (c.drawn) {
            want.push_back({solid(), 100, 100});
        }
        ExpectSurface(screen, want, colWhite, colBlack);
    }
}

// The ERROR! dialog's source: the cell's bytes as they are, from the open font or, when a
// report comes before the font is opened, from the file itself; nothing for what the
// file cannot give.
TEST_F(FontTest, ReadGlyphGivesTheCellWithOrWithoutTheOpenFont)
{
    const std::vector<unsigned char> pattern = Pattern(false);
    Cell(0xB2, 0xBB, pattern);  // 不
    unsigned char bits[GLYPH_BYTES];
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "font open" : "font not open yet");
        if (open) {
            Open();
        }
        memset(bits, 0, sizeof bits);
        ASSERT_TRUE(Font_ReadGlyph(0xB2, 0xBB, bits));
        EXPECT_EQ(0, memcmp(bits, pattern.data(), GLYPH_BYTES));
        EXPECT_FALSE(Font_ReadGlyph(0x81, 0x40, bits)) << "before the table";
    }
    EXPECT_NE(nullptr, fontFile) << "the open font stays open";
    Font_Close();
    Harness_WriteFile(FONT_PATH, std::string(GLYPH_BYTES * 3, '\xFF'));
    EXPECT_TRUE(Font_ReadGlyph(0xA1, 0xA3, bits));
    EXPECT_FALSE(Font_ReadGlyph(0xA1, 0xA4, bits)) << "past the end of a short file";
    remove(FONT_PATH);
    EXPECT_FALSE(Font_ReadGlyph(0xA1, 0xA1, bits)) << "no file";
    EXPECT_EQ(nullptr, fontFile);
}

TEST_F(FontTest, OpenReportsTheMissingFileAndCloseIsIdempotent)
{
    remove(FONT_PATH);
    try {
        Font_Open();
        FAIL() << "Font_Open returned without the font file";
    } catch (const FatalError &e) {
        EXPECT_STREQ("can not open font:qms/hzk12.hzk", e.what());
    }
    EXPECT_EQ(nullptr, fontFile);
    Font_Close();
    Harness_WriteFont();
    Font_Open();
    EXPECT_NE(nullptr, fontFile);
    Font_Close();
    EXPECT_EQ(nullptr, fontFile);
    Font_Close();
}
