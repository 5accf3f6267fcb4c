// The HZK12 font file from a 12-pixel font FreeType reads: one 24-byte glyph for every
// cell of the 94x94 GB2312 table, row by row from (0xA1, 0xA1): 12 rows of 2 bytes, bit 7
// of the first byte the leftmost pixel, bits 3..0 of the second byte always clear.
#pragma once

#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

constexpr int HZK_CELL_SIZE = 12;   // glyph width and height in pixels
constexpr int HZK_CELL_BYTES = 24;  // 12 rows of 2 bytes
constexpr long HZK_FILE_SIZE = 94L * 94 * HZK_CELL_BYTES;  // 212,064

// What the table holds, for the tool's summary.
struct HzkSummary {
    int characters;  // GB2312 characters in the table
    int missing;     // of them, without a glyph in the font (left blank)
    int clipped;     // drawn with ink cut off at the cell's edge
    int undefined;   // cells that are no character
    int baseline;    // the row the glyphs stand on
    int ascent;      // the font's ascent in pixels, clamped to the cell
};

// Selects the 12-pixel size of `face` (a bitmap strike, or an outline set to 12 pixels)
// and fills `out` with the whole table. False, with `why`, when the face has no such
// size or a glyph cannot be rendered; `out` is then left as it was.
bool Hzk_FromFace(FT_Face face, std::vector<unsigned char> *out, HzkSummary *summary, std::string *why);
