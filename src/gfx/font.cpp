// The HZK12 font: every drawn character is read from the open file and plotted bit by bit.
#include "gfx/font.h"

#include <assert.h>

#include "platform/dialog.h" // DIALOG_GLYPH_*: the dialog reads these cells too
#include "platform/sys.h"    // Sys_Fatal
#include "platform/video.h"  // Video_PutPixel, SCREEN_W, SCREEN_H

// The file holds the 94x94 GB2312 table row by row from cell (0xA1, 0xA1).
constexpr int FONT_FIRST_BYTE = 0xA1;
constexpr int FONT_ROW_CELLS = 94;
// One-byte characters are drawn with the full-width forms of this row.
constexpr unsigned char FONT_ASCII_ROW = 0xA3;
constexpr int ADVANCE_WIDE = 13;    // two-byte character
constexpr int ADVANCE_NARROW = 12;  // one-byte character

static_assert(GLYPH_SIZE == DIALOG_GLYPH_SIZE && GLYPH_BYTES == DIALOG_GLYPH_BYTES,
              "the ERROR! dialog draws cells of this font");

FILE *fontFile;

void Font_Open(void)
{
    if (fontFile) {
        fclose(fontFile);
    }
    fontFile = fopen(FONT_PATH, "rb");
    if (!fontFile) {
        Sys_Fatal("can not open font:%s", FONT_PATH);
    }
}

void Font_Close(void)
{
    if (fontFile) {
        fclose(fontFile);
        fontFile = nullptr;
    }
}

void Font_BlitBits(SDL_Surface *target, int x, int y, int width, int height,
                   const unsigned char *bits, Uint32 colour)
{
    assert(target && bits);
    // The screen bounds always clip; a smaller target clips further so that no pixel
    // is ever written outside its memory.
    const int maxX = target->w < SCREEN_W ? target->w : SCREEN_W;
    const int maxY = target->h < SCREEN_H ? target->h : SCREEN_H;
    const int rowBytes = (width + 7) / 8;
    for (int i = 0; i < height; i++) {
        const int row = y + i;
        if (row >= maxY) {
            break;
        }
        if (row < 0) {
            continue;
        }
        const unsigned char *rowBits = bits + i * rowBytes;
        for (int j = 0; j < rowBytes; j++) {
            for (int bit = 0; bit < 8; bit++) {
                // Bit 7 lands one column right of x: the font's own offset, kept as is.
                // Wide arithmetic: x may be anywhere in the int range (a setting).
                const long long col = (long long)x + 8 * j + 8 - bit;
                if (((rowBits[j] >> bit) & 1) && col >= 0 && col < maxX) {
                    Video_PutPixel(target, (int)col, row, colour);
                }
            }
        }
    }
}

// Pairs outside the table give a negative position or one past the end; those, like any
// failed seek or short read, give nothing rather than stale bytes.
static bool ReadCell(FILE *file, unsigned char hi, unsigned char lo, unsigned char bits[GLYPH_BYTES])
{
    const long cell = (long)(hi - FONT_FIRST_BYTE) * FONT_ROW_CELLS + (lo - FONT_FIRST_BYTE);
    if (cell < 0) {
        return false;
    }
    if (fseek(file, cell * GLYPH_BYTES, SEEK_SET) != 0) {
        return false;
    }
    return fread(bits, 1, GLYPH_BYTES, file) == GLYPH_BYTES;
}

bool Font_ReadGlyph(unsigned char hi, unsigned char lo, unsigned char bits[GLYPH_BYTES])
{
    if (fontFile) {
        return ReadCell(fontFile, hi, lo, bits);
    }
    FILE *file = fopen(FONT_PATH, "rb");
    if (!file) {
        return false;
    }
    const bool read = ReadCell(file, hi, lo, bits);
    fclose(file);
    return read;
}

void Font_DrawGlyph(SDL_Surface *target, int x, int y, unsigned char hi, unsigned char lo, Uint32 colour)
{
    assert(fontFile && "Font_DrawGlyph before Font_Open");
    unsigned char glyph[GLYPH_BYTES];
    if (ReadCell(fontFile, hi, lo, glyph)) {
        Font_BlitBits(target, x, y, GLYPH_SIZE, GLYPH_SIZE, glyph, colour);
    }
}

void Font_DrawText(SDL_Surface *target, int x, int y, const char *text, Uint32 colour)
{
    assert(text);
    const unsigned char *p = (const unsigned char *)text;
    while (*p) {
        if (x >= SCREEN_W) {
            break;  // x only grows: nothing more can show, and x + 13 could overflow
        }
        if (*p >= 0x80) {
            if (!p[1]) {
                break;  // a lone lead byte: never read past the terminator
            }
            Font_DrawGlyph(target, x, y, p[0], p[1], colour);
            x += ADVANCE_WIDE;
            p += 2;
        } else {
            // 0x20 gives column 0xA0, which the position formula turns into (0xA2, 0xFE).
            Font_DrawGlyph(target, x, y, FONT_ASCII_ROW, (unsigned char)(*p + 0x80), colour);
            x += ADVANCE_NARROW;
            p += 1;
        }
    }
}

int Font_TextWidth(const char *text)
{
    assert(text);
    int width = 0;
    const unsigned char *p = (const unsigned char *)text;
    while (*p) {
        if (*p >= 0x80) {
            if (!p[1]) {
                break;  // not drawn, so not measured
            }
            width += ADVANCE_WIDE;
            p += 2;
        } else {
            width += ADVANCE_NARROW;
            p += 1;
        }
    }
    return width;
}
