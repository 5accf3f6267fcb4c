// The blocking ERROR! dialog of the fatal report, drawn with Xlib.
#pragma once

constexpr int DIALOG_GLYPH_SIZE = 12;   // two-byte characters are 12x12 bitmaps...
constexpr int DIALOG_GLYPH_BYTES = 24;  // ...of 12 rows of 2 bytes, bit 7 of each byte leftmost

// Where the dialog takes the bitmap of a GB2312 character (hi, lo), both bytes 0xA1 to
// 0xFE: fills `bits` and returns true, or false when it has none. The engine points it at
// the game's own font; while it is unset, or for a character it lacks, the dialog shows
// the two bytes as \xNN text.
extern bool (*dialogGlyph)(unsigned char hi, unsigned char lo, unsigned char bits[DIALOG_GLYPH_BYTES]);

// Shows a top-level window titled "ERROR!" with the GB2312 text `gbText` and an OK
// button: bytes below 0x80 in X's "fixed" font, two-byte characters from dialogGlyph, so
// the text reads the same in every locale. Returns when OK, Return, Escape or the window's
// close button dismisses it, or when a signal asks the program to end (sysSignal). Returns
// at once without showing anything when no X display can be opened.
void Dialog_ShowError(const char *gbText);
