// demo-art: draws every picture of the demo game at build time, so the repository holds
// no binary art. Backgrounds and the fixed screens are JPEG (libjpeg); the message
// window, name box, menu row and the characters are 24-bit BMP (SDL 1.2), with magenta
// (255, 0, 255) wherever the engine should let the scene show through.
//
//   demo-art MEDIA_DIR ESCAPE_JPG FONT_HZK
//
// MEDIA_DIR receives the package members, ESCAPE_JPG the escape screen's cover picture
// (a plain file beside the package), and FONT_HZK is the game's HZK12 font, used to
// letter the title and the save screens with the same glyphs the engine draws.
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "art.h"  // the raster, shapes, lettering and writers

// The drawing code below also writes the edges as plain numbers (319, 239, 320.0), so changing
// these two constants alone does not resize the pictures.
constexpr int SCREEN_W = 320;  // the engine's fixed screen
constexpr int SCREEN_H = 240;
constexpr int GLYPH = 12;        // HZK12 cell size in pixels
constexpr int GLYPH_BYTES = 24;  // 12 rows of 2 bytes

// The attributes sit on a separate declaration because GCC does not accept one after the parameter
// list of a definition. With format(printf, 1, 2) the compiler checks each call's arguments
// against its format string.
[[noreturn]] static void Fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

static void Fail(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    fputs("demo-art: ", stderr);
    vfprintf(stderr, format, ap);
    fputc('\n', stderr);
    va_end(ap);
    exit(1);
}

// Deterministic noise, so every build draws the same pictures.
static unsigned rngState = 1;
// The state is shared by every drawing function, so each one seeds before it draws and its picture
// does not depend on what was drawn earlier. Seed 0 is turned into 1, so both give the same
// sequence.
static void Rng_Seed(unsigned s) { rngState = s ? s : 1; }
// Returns a value from 0 up to but not including 1: the state wraps modulo 2^32, and bits 8 to 23
// are divided by 65536, so the largest result is 65535/65536. Callers rely on this, as
// (int)(Rng_Next() * n) then stays within 0 to n - 1. The lowest bits are left out because they
// repeat quickly in this kind of generator.
static double Rng_Next(void) {
    rngState = rngState * 1103515245u + 12345u;
    return ((rngState >> 8) & 0xFFFF) / 65536.0;
}

// A mountain ridge: the silhouette height at each column is a sum of slow waves.
static void Ridge(Image &im, double baseY, double amp, double phase, Rgb c, int toY) {
    for (int x = 0; x < im.w; x++) {
        // One full turn (two pi) spans 320 columns. The weights 0.55, 0.3 and 0.15 add up to 1, so
        // h stays within amp either way.
        double t = x / 320.0 * 6.2832;
        double h = amp * (0.55 * sin(t * 1.3 + phase) + 0.3 * sin(t * 3.1 + phase * 2.0) +
                          0.15 * sin(t * 7.7 + phase * 3.0));
        // fabs folds the troughs up into further peaks, so the ridge never dips below baseY. With
        // baseY 132 and amp 22 the top lies between rows 110 and 132, and the column is filled
        // from there down to toY.
        int top = (int)(baseY - fabs(h));
        for (int y = top; y <= toY; y++) Art_Set(im, x, y, c);
    }
}

// Scatters count stars over rows 0 to yMax - 1. Each star takes four numbers in a fixed order
// (column, row, opacity, chance of a halo), so an extra draw in the loop would move all the stars
// after it. About one in eight gets the halo.
static void Stars(Image &im, int count, int yMax, unsigned seed) {
    Rng_Seed(seed);
    for (int i = 0; i < count; i++) {
        int x = (int)(Rng_Next() * im.w), y = (int)(Rng_Next() * yMax);
        double a = 0.35 + Rng_Next() * 0.65;
        Art_Blend(im, x, y, {255, 255, 235}, a);
        if (Rng_Next() < 0.12) Art_Glow(im, x + 0.5, y + 0.5, 3, {200, 210, 255}, 0.5);
    }
}

// Horizontal shimmering streaks on water below a light at column cx.
static void Reflection(Image &im, double cx, int y0, int y1, double halfWidth, Rgb c, double a, unsigned seed) {
    Rng_Seed(seed);
    for (int y = y0; y <= y1; y += 2) {
        // t runs from 0 at the top to just under 1 at the bottom; the + 1 also keeps the division
        // valid when y0 equals y1.
        double t = (double)(y - y0) / (y1 - y0 + 1);
        // Streaks widen with distance from the light and vary at random by a factor of 0.6 to 1.4.
        // With halfWidth 16 the first row gets a half width between about 3.8 and 9. The opacity
        // meanwhile falls to roughly 30% of a at the last row.
        double w = halfWidth * (0.4 + t) * (0.6 + Rng_Next() * 0.8);
        double off = (Rng_Next() - 0.5) * 6;
        for (int x = (int)(cx + off - w); x <= (int)(cx + off + w); x++) Art_Blend(im, x, y, c, a * (1 - t * 0.7));
    }
}

// Reeds: thin dark stems with a seed head, along the bottom edge of a picture.
static void Reeds(Image &im, int x0, int x1, int baseY, int minH, int maxH, Rgb c, unsigned seed) {
    Rng_Seed(seed);
    // Stems stand 3 to 6 pixels apart. The step is drawn after the stem's own numbers, so the
    // order within the loop body is part of the picture.
    for (int x = x0; x <= x1; x += 3 + (int)(Rng_Next() * 4)) {
        // Heights run from minH to maxH - 1, and the tip leans up to 5 pixels to either side of
        // the foot.
        int h = minH + (int)(Rng_Next() * (maxH - minH));
        double lean = (Rng_Next() - 0.5) * 10;
        Art_FillLine(im, {(double)x, (double)baseY}, {x + lean, (double)(baseY - h)}, 1.2, c);
        if (Rng_Next() < 0.6) Art_FillEllipse(im, x + lean, baseY - h - 4, 1.6, 5, c, true);
    }
}

// GB2312 lettering with the game's own font, each glyph pixel drawn as a scale x scale
// block, with a soft one-pixel shadow for legibility over the pictures.
static FILE *hzkFont;

// Draws the two-byte characters of gb from left to right with (x, y) as the top left corner of the
// first cell. hzkFont must be open. The loop ends at a zero in either byte of a pair, so a single
// byte left at the end is not drawn.
static void Hzk_Draw(Image &im, int x, int y, const char *gb, int scale, Rgb c, Rgb shadow) {
    for (const unsigned char *p = (const unsigned char *)gb; p[0] && p[1]; p += 2, x += (GLYPH + 1) * scale) {
        unsigned char bits[GLYPH_BYTES];
        // The font is a table of 94 cells per lead byte, both bytes counted from 0xA1, so they
        // must lie in 0xA1 to 0xFE. For BA FE this gives (25 * 94 + 93) * 24 = 58632. A negative
        // or too large offset makes the seek or the read fail and ends the program.
        long pos = ((long)(p[0] - 0xA1) * 94 + (p[1] - 0xA1)) * GLYPH_BYTES;
        if (fseek(hzkFont, pos, SEEK_SET) != 0 || fread(bits, 1, sizeof bits, hzkFont) != sizeof bits)
            Fail("font: can not read the glyph of %02X%02X", p[0], p[1]);
        // The whole shadow is laid down first and the face second; in a single pass the shadow of
        // one pixel would darken face pixels already drawn beside it.
        for (int pass = 0; pass < 2; pass++) {
            // The shadow moves right and down by 1 pixel at scale 1, and by 2 at scales 2 and 3.
            int off = pass == 0 ? (scale > 1 ? scale / 2 + 1 : 1) : 0;
            for (int row = 0; row < GLYPH; row++) {
                // The leftmost pixel is the top bit of the first byte. Only the upper 12 of the 16
                // bits are looked at.
                unsigned bitsRow = (bits[row * 2] << 8) | bits[row * 2 + 1];
                for (int col = 0; col < GLYPH; col++) {
                    if (!(bitsRow & (0x8000 >> col))) continue;
                    int px = x + col * scale + off, py = y + row * scale + off;
                    if (pass == 0)
                        Art_BlendRect(im, px, py, px + scale - 1, py + scale - 1, shadow, 0.7);
                    else
                        Art_FillRect(im, px, py, px + scale - 1, py + scale - 1, c);
                }
            }
        }
    }
}

// The gap after the last glyph is taken off again, so that centring works on the inked cells. Four
// characters at scale 2 give 4 * 13 * 2 - 2 = 102 pixels. An empty string gives -scale.
static int Hzk_Width(const char *gb, int scale) { return (int)(strlen(gb) / 2) * (GLYPH + 1) * scale - scale; }

// ---- Writers ---------------------------------------------------------------------------

static std::string outDir;

static std::string Path(const char *name) { return outDir + "/" + name; }

// Every picture is saved through this check, so the first failed write ends the run with status 1;
// pictures written before it stay on disk.
static void Written(bool ok, const std::string &path) {
    if (!ok) Fail("can not write %s", path.c_str());
}


// ---- The fixed interface pictures ------------------------------------------------------

static void Draw_Message(void) {
    // Starting from KEY leaves the area outside the rounded corners in the key colour. demo-lint
    // reads the size from the saved file to work out where dialogue may stand, so a new size
    // changes which lines fit.
    Image im = Art_New(300, 64, KEY);
    Art_FillRoundRect(im, 0, 0, 299, 63, 7, {200, 210, 240});
    Art_FillRoundRect(im, 2, 2, 297, 61, 5, {24, 30, 62});
    // The two plates under this one show as a frame, two light pixels and one dark one.
    // demo-lint's BORDER of 3 keeps text off exactly these three.
    Art_FillRoundRectV(im, 3, 3, 296, 60, 4, {64, 76, 132}, {34, 40, 82});
    // A faint quill in the lower right corner, the game's mark.
    Art_FillLine(im, {262, 58}, {290, 30}, 1, {90, 100, 150});
    Art_FillPolygon(im, {{290, 30}, {284, 31}, {268, 50}, {272, 52}}, {80, 92, 142});
    Written(Art_SaveBmp(im, Path("message.bmp")), Path("message.bmp"));
}

static void Draw_NameBox(void) {
    // demo-lint accepts speaker names up to this width less 4, that is 68 pixels.
    Image im = Art_New(72, 20, KEY);
    Art_FillRoundRect(im, 0, 0, 71, 19, 5, {236, 214, 160});
    Art_FillRoundRect(im, 2, 2, 69, 17, 3, {112, 62, 104});
    Art_FillRect(im, 5, 3, 66, 3, {140, 84, 128});
    Written(Art_SaveBmp(im, Path("message_name.bmp")), Path("message_name.bmp"));
}

static void Draw_Select(void) {
    // demo-lint accepts choice texts up to this width less 8, that is 192 pixels.
    Image im = Art_New(200, 20, KEY);
    Art_FillRoundRect(im, 0, 0, 199, 19, 4, {88, 68, 40});
    Art_FillRoundRectV(im, 2, 2, 197, 17, 3, {200, 180, 130}, {160, 138, 94});
    Written(Art_SaveBmp(im, Path("select.bmp")), Path("select.bmp"));
}

// ---- Backgrounds -------------------------------------------------------------------------

static void Draw_LakeDusk(Image &im) {
    // Painted from back to front: sky, sun, ridges, water, reflection, jetty, reeds. The sun
    // reaches down to row 146 and the ridges to row 141, so the water, which starts at row 141,
    // has to come after them to give a straight shoreline.
    Art_FillGradient(im, 0, 140, {{72, 60, 132}, {168, 96, 140}, {246, 150, 118}, {255, 196, 128}});
    Art_Glow(im, 232, 126, 70, {255, 170, 90}, 0.55);
    Art_FillCircle(im, 232, 126, 20, {255, 232, 170}, true);
    Ridge(im, 132, 22, 0.7, {128, 82, 124}, 141);
    Ridge(im, 140, 11, 2.1, {90, 58, 100}, 141);
    Art_FillGradient(im, 141, 239, {{214, 128, 118}, {130, 80, 118}, {52, 44, 92}});
    Reflection(im, 232, 142, 236, 16, {255, 214, 150}, 0.65, 7);
    // a jetty on the right
    Art_FillRect(im, 250, 196, 319, 202, {62, 40, 44});
    // Posts stand at columns 256, 274, 292 and 310.
    for (int x = 256; x < 320; x += 18) Art_FillRect(im, x, 202, x + 3, 226, {50, 32, 38});
    Reeds(im, 0, 70, 239, 30, 70, {42, 30, 52}, 11);
    Reeds(im, 200, 245, 239, 18, 40, {42, 30, 52}, 12);
}

static void Draw_Hut(Image &im) {
    // plank wall
    for (int x0 = 0; x0 < SCREEN_W; x0 += 32) {
        // Each plank has its own seed, so its tone depends only on its position and not on the
        // planks before it.
        Rng_Seed(100 + x0);
        Rgb tone = Art_Mix({128, 86, 54}, {104, 68, 42}, Rng_Next());
        // Dividing by 400 rather than 190 keeps the darkening partial: the lowest row is mixed
        // about 47% towards the dark tone.
        for (int y = 0; y < 190; y++)
            for (int x = x0; x < x0 + 32; x++) Art_Set(im, x, y, Art_Mix(tone, {70, 44, 30}, y / 400.0));
        Art_FillRect(im, x0, 0, x0 + 1, 189, {66, 42, 28});
    }
    Art_FillRect(im, 0, 24, 319, 27, {86, 56, 36});  // beam
    Art_FillGradient(im, 190, 239, {{92, 62, 42}, {54, 36, 26}});
    Art_FillRect(im, 0, 190, 319, 191, {60, 40, 28});
    // round window onto the night lake
    Art_FillCircle(im, 80, 88, 44, {60, 38, 24}, true);
    // The gradient call takes only a range of rows and would paint across the wall, so the sky is
    // made on a scratch picture and copied through a circle of radius 38. The dark disc of radius
    // 44 below it stays visible as a frame 6 pixels wide.
    Image sky = Art_New(SCREEN_W, SCREEN_H, {0, 0, 0});
    Art_FillGradient(sky, 44, 132, {{18, 26, 66}, {40, 54, 108}});
    for (int y = 48; y <= 128; y++)
        for (int x = 40; x <= 120; x++)
            if ((x - 80) * (x - 80) + (y - 88) * (y - 88) <= 38 * 38) Art_Set(im, x, y, Art_Get(sky, x, y));
    Art_FillCircle(im, 96, 72, 8, {240, 236, 206}, true);
    Art_Glow(im, 96, 72, 24, {120, 120, 160}, 0.4);
    // The window bars come after the moon and its glow, so that they cross in front of them.
    Art_FillRect(im, 78, 50, 81, 126, {60, 38, 24});
    Art_FillRect(im, 42, 86, 118, 89, {60, 38, 24});
    // shelf with books
    Art_FillRect(im, 200, 64, 300, 68, {74, 46, 30});
    Rng_Seed(5);
    for (int x = 204; x < 296;) {
        // Books are 6 to 11 pixels wide and 18 to 29 high. Width, height and tone are drawn in
        // that order, and the width sets where the next book starts.
        int w = 6 + (int)(Rng_Next() * 6), h = 18 + (int)(Rng_Next() * 12);
        Rgb c = Art_Mix({150, 60, 50}, {60, 90, 120}, Rng_Next());
        Art_FillRect(im, x, 64 - h, x + w - 1, 63, c);
        x += w + 1;
    }
    // table and candle
    Art_FillRect(im, 178, 168, 310, 176, {96, 60, 38});
    Art_FillRect(im, 186, 177, 192, 210, {76, 48, 30});
    Art_FillRect(im, 296, 177, 302, 210, {76, 48, 30});
    Art_FillRect(im, 262, 148, 268, 167, {238, 228, 200});
    // The glow goes on before the flame, which keeps its own colours that way.
    Art_Glow(im, 265, 140, 90, {255, 170, 80}, 0.45);
    Art_FillEllipse(im, 265, 142, 3, 6, {255, 210, 110}, true);
    Art_FillEllipse(im, 265, 144, 1.5, 3, {255, 250, 220}, true);
}

static void Draw_NightLake(Image &im) {
    Art_FillGradient(im, 0, 140, {{8, 12, 36}, {18, 26, 64}, {34, 48, 96}});
    Stars(im, 140, 128, 21);
    // the moon stands top right, where the lantern flies off to
    Art_Glow(im, 276, 34, 46, {150, 160, 200}, 0.5);
    Art_FillCircle(im, 276, 34, 15, {244, 242, 222}, true);
    // A slightly smaller disc in a sky tone, shifted 6 pixels right and 4 up, covers most of the
    // moon and leaves the lower left edge lit.
    Art_FillCircle(im, 282, 30, 13, {30, 40, 84}, true);  // a crescent
    Ridge(im, 136, 16, 4.0, {16, 20, 38}, 141);
    Art_FillGradient(im, 141, 239, {{30, 42, 86}, {14, 20, 50}, {6, 10, 26}});
    Reflection(im, 272, 142, 236, 8, {200, 206, 230}, 0.45, 31);
    // the lights of the far village, below where the lantern first hovers
    Rng_Seed(44);
    for (int i = 0; i < 9; i++) {
        double x = 146 + Rng_Next() * 90, y = 132 + Rng_Next() * 6;
        Art_Glow(im, x, y, 7, {255, 190, 90}, 0.7);
        Art_Set(im, (int)x, (int)y, {255, 230, 160});
        // Reflection seeds the shared generator again, so from the second light on, the position
        // follows from the numbers left after the previous light's streaks. Changing the rows or
        // the seed here therefore moves the later lights too.
        Reflection(im, x, 143, 160, 1.5, {255, 190, 100}, 0.35, 50 + i);
    }
    Reeds(im, 0, 40, 239, 30, 64, {8, 10, 22}, 13);
}

static void Draw_Dawn(Image &im) {
    Art_FillGradient(im, 0, 140, {{146, 178, 228}, {214, 196, 216}, {252, 206, 190}, {255, 228, 186}});
    Art_Glow(im, 160, 140, 90, {255, 200, 140}, 0.45);
    Art_FillCircle(im, 160, 142, 18, {255, 244, 210}, true);
    Ridge(im, 130, 20, 1.4, {150, 150, 190}, 141);
    Ridge(im, 139, 10, 5.2, {112, 116, 162}, 141);
    Art_FillGradient(im, 141, 239, {{236, 204, 196}, {176, 170, 200}, {110, 124, 176}});
    Reflection(im, 160, 142, 236, 20, {255, 240, 210}, 0.6, 9);
    // A band of mist over the shoreline: the opacity follows half a sine wave, from 0 at row 122
    // to 0.22 at row 136 and back to almost nothing at row 150. The reeds are drawn afterwards and
    // stand in front of it.
    for (int y = 122; y <= 150; y++)
        Art_BlendRect(im, 0, y, 319, y, {255, 255, 255}, 0.22 * sin((y - 122) / 28.0 * 3.1416));
    Reeds(im, 0, 54, 239, 24, 56, {70, 76, 104}, 14);
}

// ---- Characters (keyed BMP, hard edges) -----------------------------------------------------

static void Draw_Girl(bool smiling, const char *name) {
    // The circles and ellipses of the characters pass false to get hard edges. A pixel blended
    // with KEY would no longer equal the key colour and would show as a magenta fringe.
    Image im = Art_New(96, 200, KEY);
    const Rgb hair = {38, 36, 70}, skin = {250, 226, 202}, robe = {70, 110, 190}, robeDark = {48, 80, 150};
    Art_FillEllipse(im, 48, 60, 26, 52, hair, false);  // long hair behind
    Art_FillCircle(im, 48, 14, 10, hair, false);       // bun
    Art_FillRect(im, 44, 2, 52, 4, {200, 70, 80});     // ribbon
    // robe: shoulders to hem, darker towards the hem
    for (int y = 70; y < 200; y++) {
        double t = (y - 70) / 130.0;
        // The robe widens from columns 24 to 72 at the shoulders to columns 6 to 89 at the hem,
        // which stays inside the 96 pixel picture.
        double half = 24 + t * 18;
        Rgb c = Art_Mix(robe, robeDark, t);
        for (int x = (int)(48 - half); x <= (int)(48 + half); x++) Art_Set(im, x, y, c);
    }
    Art_FillPolygon(im, {{36, 70}, {60, 70}, {48, 96}}, {238, 240, 250});  // collar
    // The skin is a smaller triangle over the collar, so a light strip is left along both sides.
    Art_FillPolygon(im, {{40, 70}, {56, 70}, {48, 88}}, skin);
    Art_FillRect(im, 26, 112, 70, 120, {196, 66, 78});  // sash
    Art_FillRect(im, 45, 120, 51, 136, {196, 66, 78});
    // sleeves and hands holding a quill
    Art_FillPolygon(im, {{24, 74}, {12, 128}, {30, 134}, {36, 82}}, {62, 100, 178});
    Art_FillPolygon(im, {{72, 74}, {84, 128}, {66, 134}, {60, 82}}, {62, 100, 178});
    Art_FillCircle(im, 66, 132, 5, skin, false);
    Art_FillLine(im, {64, 140}, {80, 96}, 1.5, {120, 96, 70});
    Art_FillPolygon(im, {{80, 96}, {86, 86}, {84, 100}, {74, 116}}, {244, 244, 250});
    Art_FillRect(im, 43, 58, 53, 70, skin);  // neck
    Art_FillCircle(im, 48, 42, 19, skin, false);
    // The fringe and side locks must follow the face, which would otherwise cover them; the long
    // hair was drawn first to stay behind everything.
    Art_FillEllipse(im, 48, 28, 21, 10, hair, false);  // fringe
    Art_FillRect(im, 27, 28, 31, 56, hair);
    Art_FillRect(im, 65, 28, 69, 56, hair);
    // Only the face differs between the two pictures. Outside it they are identical, so swapping
    // one for the other does not shift the figure.
    if (smiling) {
        Art_FillPolygon(im, {{37, 45}, {40, 42}, {43, 45}, {40, 44}}, {40, 36, 60});
        Art_FillPolygon(im, {{53, 45}, {56, 42}, {59, 45}, {56, 44}}, {40, 36, 60});
        Art_FillEllipse(im, 48, 52, 4, 2.5, {204, 96, 104}, false);
        Art_FillEllipse(im, 36, 50, 3, 1.5, {246, 180, 176}, false);
        Art_FillEllipse(im, 60, 50, 3, 1.5, {246, 180, 176}, false);
    } else {
        Art_FillRect(im, 39, 42, 41, 46, {40, 36, 60});
        Art_FillRect(im, 55, 42, 57, 46, {40, 36, 60});
        Art_FillRect(im, 46, 52, 50, 53, {204, 110, 116});
    }
    Written(Art_SaveBmp(im, Path(name)), Path(name));
}

static void Draw_Ferryman(void) {
    Image im = Art_New(110, 210, KEY);
    const Rgb coat = {122, 82, 52}, coatDark = {92, 60, 38}, skin = {226, 190, 156};
    // The oar comes first, so the hand and the hat brim are painted over it.
    Art_FillLine(im, {98, 8}, {100, 206}, 4, {150, 110, 62});  // the oar
    Art_FillEllipse(im, 100, 196, 5, 13, {140, 100, 56}, false);
    for (int y = 78; y < 210; y++) {
        double t = (y - 78) / 132.0;
        // The coat spans columns 24 to 80 at the top and 10 to 93 at the last row, inside the 110
        // pixel width.
        double half = 28 + t * 14;
        Rgb c = Art_Mix(coat, coatDark, t);
        for (int x = (int)(52 - half); x <= (int)(52 + half); x++) Art_Set(im, x, y, c);
    }
    Art_FillRect(im, 26, 122, 78, 127, {206, 184, 124});                              // rope belt
    Art_FillPolygon(im, {{80, 84}, {100, 118}, {94, 124}, {74, 98}}, {108, 72, 46});  // arm to the oar
    Art_FillCircle(im, 97, 120, 5, skin, false);
    Art_FillCircle(im, 52, 58, 16, skin, false);
    Art_FillPolygon(im, {{38, 62}, {66, 62}, {60, 92}, {52, 100}, {44, 92}}, {222, 222, 214});  // beard
    Art_FillRect(im, 44, 56, 48, 57, {60, 44, 34});
    Art_FillRect(im, 56, 56, 60, 57, {60, 44, 34});
    Art_FillPolygon(im, {{2, 48}, {104, 48}, {60, 12}, {44, 12}}, {206, 176, 96});  // straw hat
    // The straw lines fan out from the crown to columns 8, 27, 46, 65, 84 and 103 along the brim.
    for (int i = 0; i < 6; i++) Art_FillLine(im, {52, 14}, {8 + i * 19.0, 47}, 1, {172, 140, 70});
    Art_FillRect(im, 2, 47, 104, 49, {160, 128, 62});
    Written(Art_SaveBmp(im, Path("chara_ferryman.bmp")), Path("chara_ferryman.bmp"));
}

static void Draw_Lantern(void) {
    Image im = Art_New(64, 84, KEY);
    Art_FillRect(im, 31, 0, 32, 8, {92, 60, 36});
    Art_FillRect(im, 20, 8, 43, 14, {146, 42, 32});
    // paper body lit from inside: brighter towards the centre
    for (int y = 14; y <= 70; y++)
        for (int x = 3; x <= 60; x++) {
            // d is the distance from the centre in units of the oval's half width 29 and half
            // height 28, so 1 is the rim. Mixing by d * d keeps the bright middle wide: halfway
            // out, the colour has moved only a quarter of the way to the rim's orange.
            double dx = (x - 31.5) / 29, dy = (y - 42) / 28.0, d = sqrt(dx * dx + dy * dy);
            if (d <= 1) Art_Set(im, x, y, Art_Mix({255, 226, 140}, {240, 140, 50}, d * d));
        }
    for (int i = -2; i <= 2; i++) {  // ribs
        if (i == 0) continue;
        for (int y = 16; y <= 68; y++) {
            double dy = (y - 42) / 28.0;
            // Each rib is half of a narrower oval, 11 or 22 pixels from the centre line at its
            // widest. In the middle row the ribs stand at columns 10, 21, 43 and 54. The centre
            // rib is left out, which keeps the space between the eyes clear.
            int x = (int)lround(31.5 + i * 11 * sqrt(fmax(0, 1 - dy * dy)));
            Art_Set(im, x, y, {214, 112, 40});
        }
    }
    Art_FillRect(im, 22, 68, 41, 73, {146, 42, 32});
    // Five strands, each two pixels wide, with one column of key colour between them.
    for (int x = 26; x <= 38; x += 3) Art_FillRect(im, x, 74, x + 1, 83, {204, 52, 44});
    Art_FillCircle(im, 23, 40, 3.5, {70, 36, 24}, false);
    Art_FillCircle(im, 40, 40, 3.5, {70, 36, 24}, false);
    Art_Set(im, 22, 39, {255, 255, 240});
    Art_Set(im, 39, 39, {255, 255, 240});
    Art_FillPolygon(im, {{26, 48}, {37, 48}, {34, 52}, {29, 52}}, {176, 64, 44});
    Written(Art_SaveBmp(im, Path("chara_lantern.bmp")), Path("chara_lantern.bmp"));
}

static void Draw_PaperBoat(void) {
    Image im = Art_New(80, 40, KEY);
    Art_FillPolygon(im, {{2, 20}, {78, 20}, {64, 38}, {16, 38}}, {226, 230, 238});
    Art_FillPolygon(im, {{20, 20}, {40, 2}, {60, 20}}, {246, 246, 250});
    // This darker half goes over the right side of the sail just drawn, giving it a fold down the
    // middle.
    Art_FillPolygon(im, {{40, 2}, {40, 20}, {60, 20}}, {204, 210, 224});
    Art_FillLine(im, {16, 38}, {40, 20}, 1, {180, 186, 204});
    Art_FillLine(im, {64, 38}, {40, 20}, 1, {180, 186, 204});
    Written(Art_SaveBmp(im, Path("chara_boat.bmp")), Path("chara_boat.bmp"));
}

// ---- Title, save screens, escape cover ---------------------------------------------------------

// The title menu stands at ttx 226, tty 152, 18 pixels apart (see media-src/config.qms):
// a light panel behind it keeps both the black and the white item texts readable.
static void Draw_Title(void) {
    Image im = Art_New(SCREEN_W, SCREEN_H, {0, 0, 0});
    Art_FillGradient(im, 0, 140, {{12, 16, 44}, {60, 48, 104}, {190, 110, 130}, {250, 170, 120}});
    Stars(im, 70, 80, 3);
    Ridge(im, 134, 20, 3.3, {54, 40, 80}, 141);
    Art_FillGradient(im, 141, 239, {{150, 90, 120}, {60, 44, 92}, {16, 18, 44}});
    Art_Glow(im, 112, 168, 60, {255, 170, 70}, 0.6);
    Reflection(im, 112, 176, 236, 10, {255, 200, 110}, 0.5, 5);
    // the lantern on the water
    Art_FillEllipse(im, 112, 166, 9, 8, {255, 214, 120}, true);
    Art_FillRect(im, 107, 157, 117, 158, {150, 50, 36});
    Art_FillRect(im, 108, 174, 116, 175, {150, 50, 36});
    Reeds(im, 0, 60, 239, 30, 80, {14, 14, 32}, 2);
    // The text is spelled as GB2312 bytes because Hzk_Draw computes the glyph's place in the font
    // from them. The comment beside it is the readable form and has to be kept in step by hand.
    static const char title[] = "\xba\xfe\xd0\xc4\xb5\xc6" /* 湖心灯 */;
    // Three glyphs at scale 3 take 3 * 13 * 3 - 3 = 114 columns, and with the shadow they reach
    // down to row 63, clear of the Latin line at row 72.
    Hzk_Draw(im, 24, 26, title, 3, {255, 240, 210}, {40, 20, 40});
    Art_LatinDraw(im, 26, 72, "QUILLMERE DEMO", 1, {236, 216, 240});
    Art_LatinDraw(im, 26, 84, "THE LANTERN ON THE MERE", 1, {200, 180, 220});
    // Three 12-pixel rows at 152, 170 and 188 end at row 199, just inside the inner panel, which
    // ends at row 200.
    Art_FillRoundRect(im, 212, 144, 294, 202, 6, {236, 226, 240});
    Art_FillRoundRect(im, 214, 146, 292, 200, 5, {150, 138, 176});
    Written(Art_SaveJpeg(im, Path("title.jpg")), Path("title.jpg"));
}

// Draws the save or the load screen. Both share one layout; the flag picks the colours, the seed
// of the lights, the heading, the word and the file name.
static void Draw_SaveScreen(bool save) {
    Image im = Art_New(SCREEN_W, SCREEN_H, {0, 0, 0});
    if (save)
        Art_FillGradient(im, 0, 239, {{132, 88, 56}, {90, 56, 40}, {48, 30, 26}});
    else
        Art_FillGradient(im, 0, 239, {{44, 98, 118}, {28, 62, 84}, {14, 30, 46}});
    Rng_Seed(save ? 71 : 72);
    for (int i = 0; i < 18; i++) {  // soft lights
        double x = Rng_Next() * 320, y = Rng_Next() * 240, r = 8 + Rng_Next() * 20;
        Art_Glow(im, x, y, r, save ? Rgb{255, 190, 120} : Rgb{140, 220, 255}, 0.18);
    }
    const char *head = save ? "\xb1\xa3\xb4\xe6\xb4\xe6\xb5\xb5" /* 保存存档 */
                            : "\xb6\xc1\xc8\xa1\xb4\xe6\xb5\xb5" /* 读取存档 */;
    Hzk_Draw(im, (SCREEN_W - Hzk_Width(head, 2)) / 2, 14, head, 2, {255, 246, 226}, {20, 10, 10});
    const char *word = save ? "SAVE" : "LOAD";
    Art_LatinDraw(im, (SCREEN_W - Art_LatinWidth(word, 1)) / 2, 44, word, 1, {230, 220, 200});
    const char *help = "A D PAGE   Z OK   X BACK";
    Art_LatinDraw(im, (SCREEN_W - Art_LatinWidth(help, 1)) / 2, 212, help, 1, {220, 210, 200});
    Written(Art_SaveJpeg(im, Path(save ? "back_save.jpg" : "back_load.jpg")),
            Path(save ? "back_save.jpg" : "back_load.jpg"));
}

// The escape screen's cover: something dull to look at instead of a game.
static void Draw_Escape(const std::string &path) {
    // The path is used as given and not joined to outDir, because this picture does not belong to
    // the package members.
    Image im = Art_New(SCREEN_W, SCREEN_H, {255, 255, 255});
    Art_FillRect(im, 0, 0, 319, 15, {52, 104, 172});
    Art_LatinDraw(im, 4, 4, "BUDGET 2024.XLS", 1, {255, 255, 255});
    Art_FillRect(im, 0, 16, 319, 27, {226, 226, 226});
    Art_FillRect(im, 0, 16, 19, 239, {226, 226, 226});
    static const char *cols[] = {"A", "B", "C", "D", "E", "F"};
    for (int c = 0; c < 6; c++) {
        // Six columns of 50 pixels after the 20 pixel margin end exactly at 320.
        int x = 20 + c * 50;
        Art_FillRect(im, x, 16, x, 239, {196, 196, 196});
        Art_LatinDraw(im, x + 22, 19, cols[c], 1, {60, 60, 60});
    }
    Rng_Seed(99);
    for (int r = 0; r < 17; r++) {
        // Seventeen rows of 12 pixels start at 28; the last one starts at 220 and ends at 231.
        int y = 28 + r * 12;
        Art_FillRect(im, 0, y, 319, y, {196, 196, 196});
        char num[8];
        snprintf(num, sizeof num, "%d", r + 1);
        Art_LatinDraw(im, 4, y + 3, num, 1, {60, 60, 60});
        // The first row stays empty. Amounts run from 10.00 to 909.99, at most six characters, so
        // they fit the buffer easily.
        for (int c = 0; c < 6 && r > 0; c++) {
            char cell[16];
            snprintf(cell, sizeof cell, "%d.%02d", (int)(Rng_Next() * 900) + 10, (int)(Rng_Next() * 100));
            // Subtracting the text's width aligns the amounts on the right, two pixels before the
            // next column begins.
            Art_LatinDraw(im, 20 + c * 50 + 48 - Art_LatinWidth(cell, 1), y + 3, cell, 1, {30, 30, 30});
        }
    }
    // Column B, row 2: 20 + 1 * 50 = 70 and 28 + 1 * 12 = 40. It is painted last, over the grid
    // lines and the amount already there.
    Art_FillRect(im, 70, 40, 119, 51, {190, 214, 246});  // the selected cell
    Written(Art_SaveJpeg(im, path), path);
}

int main(int argc, char **argv) {
    // A wrong call returns 2, while a failed read or write ends with 1 through Fail.
    if (argc != 4) {
        fprintf(stderr, "usage: demo-art MEDIA_DIR ESCAPE_JPG FONT_HZK\n");
        return 2;
    }
    outDir = argv[1];
    // Opened before any drawing because the title and both save screens read glyphs from it; it is
    // closed only after the last picture.
    hzkFont = fopen(argv[3], "rb");
    if (!hzkFont) Fail("can not open the font %s", argv[3]);

    Draw_Message();
    Draw_NameBox();
    Draw_Select();
    Draw_Title();
    Draw_SaveScreen(true);
    Draw_SaveScreen(false);
    Draw_Escape(argv[2]);

    // Each entry pairs a file name with its painter. To add a background, write a painter that
    // covers all 240 rows and list it here; the loop supplies a fresh black picture and saves the
    // result as JPEG.
    struct {
        const char *name;
        void (*draw)(Image &);
    } backgrounds[] = {
        {"bg_lake_dusk.jpg", Draw_LakeDusk},
        {"bg_hut.jpg", Draw_Hut},
        {"bg_night_lake.jpg", Draw_NightLake},
        {"bg_dawn.jpg", Draw_Dawn},
    };
    for (auto &b : backgrounds) {
        Image im = Art_New(SCREEN_W, SCREEN_H, {0, 0, 0});
        b.draw(im);
        Written(Art_SaveJpeg(im, Path(b.name)), Path(b.name));
    }
    Draw_Girl(false, "chara_moyu.bmp");
    Draw_Girl(true, "chara_moyu_smile.bmp");
    Draw_Ferryman();
    Draw_Lantern();
    Draw_PaperBoat();
    fclose(hzkFont);
    return 0;
}
