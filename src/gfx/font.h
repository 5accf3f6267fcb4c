// The 12x12 HZK12 bitmap font: glyphs read from the open file on every draw.
#pragma once

#include <SDL/SDL.h>  // SDL_Surface, Uint32
#include <stdio.h>

constexpr int GLYPH_SIZE = 12;   // glyph width and height in pixels
constexpr int GLYPH_BYTES = 24;  // 12 rows of 2 bytes
constexpr const char *FONT_PATH = "qms/hzk12.hzk";

extern FILE *fontFile;  // the open font, or none

void Font_Open(void);   // fatal "can not open font:%s"
void Font_Close(void);  // closes it if open

// Reads the bitmap of cell (hi, lo) into `bits`: from the open font, or while none is open
// (a report before start-up opened it) from FONT_PATH for this one read. False when the
// pair lies before the table or the file cannot give the cell whole. The ERROR! dialog's
// glyph source.
bool Font_ReadGlyph(unsigned char hi, unsigned char lo, unsigned char bits[GLYPH_BYTES]);
// Draws cell (hi, lo) with its 12x12 box at (x, y); a glyph that cannot be read whole
// draws nothing.
void Font_DrawGlyph(SDL_Surface *target, int x, int y, unsigned char hi, unsigned char lo, Uint32 colour);
// One line from (x, y): advances 13 per two-byte and 12 per one-byte character; ASCII
// is drawn with row 0xA3. A lone lead byte before the terminator is not drawn.
void Font_DrawText(SDL_Surface *target, int x, int y, const char *text, Uint32 colour);
int Font_TextWidth(const char *text);
// Plots a 1-bit bitmap one column right of x, clipped to 320x240 and to the target.
void Font_BlitBits(SDL_Surface *target, int x, int y, int width, int height,
                   const unsigned char *bits, Uint32 colour);
