// The HZK12 font from a FreeType face: each GB2312 cell's glyph, placed on one baseline.
#include "hzk.h"

#include <iconv.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A failure anywhere in the build of the table, caught by Hzk_FromFace.
struct HzkFailure {
    std::string why;
};

}  // namespace

[[noreturn]] static void Fail(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void Fail(const char *format, ...)
{
    char why[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(why, sizeof why, format, ap);  // NOLINT(clang-analyzer-valist.Uninitialized): va_start is just above
    va_end(ap);
    throw HzkFailure{why};
}

constexpr int TABLE_FIRST = 0xA1;  // first row and column byte
constexpr int TABLE_SIDE = 94;     // rows 0xA1..0xFE, columns 0xA1..0xFE

// One defined GB2312 character and the ink of its glyph, in pixels from the pen on the
// baseline (x rightward, y downward, negative above the baseline).
struct CellGlyph {
    int cell;        // 0 .. 94*94-1, the file's cell order
    FT_ULong ucs;    // iconv's code point
    FT_UInt index;   // glyph index in the font, 0 when the font lacks it
    std::vector<std::pair<int, int>> ink;
};

// Code points that GB2312 tables disagree on; tried when the font lacks iconv's choice
// (glibc gives U+2015 for the dash, many fonts only draw U+2014).
struct Alternate {
    FT_ULong ucs;
    FT_ULong alternate;
};
static const Alternate alternates[] = {
    {0x2015, 0x2014},  // A1AA dash
    {0x30FB, 0x00B7},  // A1A4 middle dot
    {0x2016, 0x2225},  // A1AC double vertical line
    {0xFF5E, 0x301C},  // A1AB wave dash
};

// Picks the 12-pixel strike of a bitmap font, or sets 12 pixels on an outline font.
static void SelectTwelvePixels(FT_Face face)
{
    if (FT_IS_SCALABLE(face)) {
        if (FT_Set_Pixel_Sizes(face, 0, HZK_CELL_SIZE)) {
            Fail("can not set a %d-pixel size", HZK_CELL_SIZE);
        }
        return;
    }
    for (int i = 0; i < face->num_fixed_sizes; i++) {
        if (face->available_sizes[i].y_ppem == HZK_CELL_SIZE * 64) {
            if (FT_Select_Size(face, i)) {
                Fail("can not select its %d-pixel strike", HZK_CELL_SIZE);
            }
            return;
        }
    }
    Fail("no %d-pixel strike among its %d bitmap sizes", HZK_CELL_SIZE, face->num_fixed_sizes);
}

// The Unicode scalar of GB2312 cell (hi, lo), or 0 when the cell holds no character.
static FT_ULong CellToUnicode(iconv_t cd, unsigned char hi, unsigned char lo)
{
    char in[2] = {(char)hi, (char)lo};
    unsigned char out[4] = {0, 0, 0, 0};
    char *inp = in;
    char *outp = (char *)out;
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == (size_t)-1 || inLeft != 0 || outLeft != 0) {
        return 0;
    }
    return (FT_ULong)out[0] | (FT_ULong)out[1] << 8 | (FT_ULong)out[2] << 16 | (FT_ULong)out[3] << 24;
}

static FT_UInt GlyphIndex(FT_Face face, FT_ULong ucs)
{
    FT_UInt index = FT_Get_Char_Index(face, ucs);
    for (const Alternate &a : alternates) {
        if (index == 0 && a.ucs == ucs) {
            index = FT_Get_Char_Index(face, a.alternate);
        }
    }
    return index;
}

static bool BitmapInk(const FT_Bitmap &bm, unsigned row, unsigned col)
{
    const int pitch = bm.pitch;
    const unsigned char *line = pitch >= 0 ? bm.buffer + (size_t)row * pitch
                                           : bm.buffer + (size_t)(bm.rows - 1 - row) * -pitch;
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        return (line[col / 8] >> (7 - col % 8)) & 1;
    }
    return line[col] >= 128;  // FT_PIXEL_MODE_GRAY
}

// Every defined cell with its glyph's ink. Glyphs are rendered in glyph-index order:
// a gzipped font is a stream that FreeType rewinds and decompresses again on every
// backward seek, and GB2312 order jumps back and forth through the font.
// Each cell's code point (0: no character), found with iconv once for every face.
static const std::vector<FT_ULong> &CellCodes(void)
{
    static std::vector<FT_ULong> codes;
    if (!codes.empty()) {
        return codes;
    }
    iconv_t cd = iconv_open("UTF-32LE", "GB2312");
    if (cd == (iconv_t)-1) {
        Fail("iconv has no GB2312 to UTF-32LE conversion");
    }
    for (int cell = 0; cell < TABLE_SIDE * TABLE_SIDE; cell++) {
        codes.push_back(CellToUnicode(cd, (unsigned char)(TABLE_FIRST + cell / TABLE_SIDE),
                                      (unsigned char)(TABLE_FIRST + cell % TABLE_SIDE)));
    }
    iconv_close(cd);
    return codes;
}

static std::vector<CellGlyph> ReadGlyphs(FT_Face face, int *undefined)
{
    std::vector<CellGlyph> glyphs;
    *undefined = 0;
    const std::vector<FT_ULong> &codes = CellCodes();
    for (int cell = 0; cell < TABLE_SIDE * TABLE_SIDE; cell++) {
        const FT_ULong ucs = codes[(size_t)cell];
        if (ucs == 0) {
            (*undefined)++;
            continue;
        }
        glyphs.push_back({cell, ucs, GlyphIndex(face, ucs), {}});
    }
    std::vector<CellGlyph *> order;
    for (CellGlyph &g : glyphs) {
        order.push_back(&g);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const CellGlyph *a, const CellGlyph *b) { return a->index < b->index; });
    for (CellGlyph *g : order) {
        if (g->index == 0) {
            continue;
        }
        if (FT_Load_Glyph(face, g->index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) {
            Fail("can not render U+%04lX", (unsigned long)g->ucs);
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap &bm = slot->bitmap;
        if (bm.rows && bm.width && bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
            Fail("U+%04lX: unsupported bitmap pixel mode %d", (unsigned long)g->ucs, bm.pixel_mode);
        }
        if (!bm.buffer) {
            continue;  // a glyph of a damaged font that FreeType gives no pixels: no ink
        }
        for (unsigned r = 0; r < bm.rows; r++) {
            for (unsigned c = 0; c < bm.width; c++) {
                if (BitmapInk(bm, r, c)) {
                    g->ink.push_back({slot->bitmap_left + (int)c, (int)r - slot->bitmap_top});
                }
            }
        }
    }
    return glyphs;
}

// The font's ascent in whole pixels, clamped to the cell.
static int AscentRow(FT_Face face)
{
    const long ascent = (face->size->metrics.ascender + 32) >> 6;
    return ascent < 0 ? 0 : ascent > HZK_CELL_SIZE ? HZK_CELL_SIZE : (int)ascent;
}

// A font's ascent and descent often add up to more than 12 (WenQuanYi's 12-pixel strike
// is 12 + 3), and seating the baseline on the ascent would cut the bottom row off every
// ideograph. So the baseline is the row that leaves the most glyphs uncut, the one
// nearest the font's ascent among equals.
static int ChooseBaseline(const std::vector<CellGlyph> &glyphs, int ascent)
{
    int cut[HZK_CELL_SIZE + 1] = {0};
    for (const CellGlyph &g : glyphs) {
        if (g.ink.empty()) {
            continue;
        }
        int top = g.ink.front().second;
        int bottom = top;
        for (const auto &p : g.ink) {
            top = std::min(top, p.second);
            bottom = std::max(bottom, p.second);
        }
        for (int b = 0; b <= HZK_CELL_SIZE; b++) {
            cut[b] += b + top < 0 || b + bottom >= HZK_CELL_SIZE;
        }
    }
    int best = ascent;
    for (int b = 0; b <= HZK_CELL_SIZE; b++) {
        if (cut[b] < cut[best] || (cut[b] == cut[best] && abs(b - ascent) < abs(best - ascent))) {
            best = b;
        }
    }
    return best;
}

// Writes the glyph's ink into its 24 cell bytes; returns true when some was cut off.
static bool PlaceGlyph(const CellGlyph &g, int baseline, unsigned char *cell)
{
    bool clipped = false;
    for (const auto &p : g.ink) {
        const int x = p.first;
        const int y = baseline + p.second;
        if (x < 0 || x >= HZK_CELL_SIZE || y < 0 || y >= HZK_CELL_SIZE) {
            clipped = true;
            continue;
        }
        cell[y * 2 + x / 8] |= (unsigned char)(0x80 >> (x % 8));
    }
    return clipped;
}

bool Hzk_FromFace(FT_Face face, std::vector<unsigned char> *out, HzkSummary *summary, std::string *why)
{
    try {
        SelectTwelvePixels(face);
        HzkSummary s{};
        const std::vector<CellGlyph> glyphs = ReadGlyphs(face, &s.undefined);
        s.characters = (int)glyphs.size();
        s.ascent = AscentRow(face);
        s.baseline = ChooseBaseline(glyphs, s.ascent);
        out->assign((size_t)HZK_FILE_SIZE, 0);
        for (const CellGlyph &g : glyphs) {
            if (g.index == 0) {
                s.missing++;
            } else if (PlaceGlyph(g, s.baseline, &(*out)[(size_t)g.cell * HZK_CELL_BYTES])) {
                s.clipped++;
            }
        }
        *summary = s;
        return true;
    } catch (const HzkFailure &f) {
        *why = f.why;
        return false;
    }
}
