// The kit's raster: shapes, lettering and the two writers.
#include "art.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include <SDL/SDL.h>  // SDL_SaveBMP: the BMP writer the engine's loader pairs with
#include <jpeglib.h>  // JPEG writer

// Draws into the RGB byte buffer of the caller's Image and writes that buffer to disk as JPEG or
// BMP. The shapes work out which pixels they cover and pass them to Art_Set, or to Art_Blend and
// Art_Add, which read the old colour first. These three drop coordinates outside the picture, so a
// shape may hang over an edge. Lettering is built from small filled rectangles. Nothing but
// constants is shared between calls, so order matters only because later drawing covers or mixes
// with earlier drawing.
constexpr int JPEG_QUALITY = 92;

int Art_Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

Rgb Art_Mix(Rgb a, Rgb b, double t) {
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    // lround picks the nearest level instead of cutting down: 0 to 255 at t = 0.5 gives 127.5,
    // stored as 128.
    return {Art_Clamp((int)lround(a.r + (b.r - a.r) * t)), Art_Clamp((int)lround(a.g + (b.g - a.g) * t)),
            Art_Clamp((int)lround(a.b + (b.b - a.b) * t))};
}

Image Art_New(int w, int h, Rgb fill) {
    Image im{w, h, std::vector<unsigned char>((size_t)w * h * 3)};
    for (size_t i = 0; i < im.px.size(); i += 3) {
        im.px[i] = (unsigned char)fill.r;
        im.px[i + 1] = (unsigned char)fill.g;
        im.px[i + 2] = (unsigned char)fill.b;
    }
    return im;
}

// Has no bounds check of its own, so x and y must lie inside the picture; Art_Blend and Art_Add
// test them before calling.
Rgb Art_Get(const Image &im, int x, int y) {
    const unsigned char *p = &im.px[((size_t)y * im.w + x) * 3];
    return {p[0], p[1], p[2]};
}

void Art_Set(Image &im, int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= im.w || y >= im.h) return;
    unsigned char *p = &im.px[((size_t)y * im.w + x) * 3];
    // The cast keeps only the low byte, so a channel of 256 would become 0; colours must already
    // be in 0..255.
    p[0] = (unsigned char)c.r;
    p[1] = (unsigned char)c.g;
    p[2] = (unsigned char)c.b;
}

// Soft edges and glows: only on pictures without a colour key, where no pixel can be
// blended towards magenta.
void Art_Blend(Image &im, int x, int y, Rgb c, double a) {
    if (x < 0 || y < 0 || x >= im.w || y >= im.h || a <= 0) return;
    Art_Set(im, x, y, Art_Mix(Art_Get(im, x, y), c, a));
}

void Art_Add(Image &im, int x, int y, Rgb c, double a) {
    if (x < 0 || y < 0 || x >= im.w || y >= im.h || a <= 0) return;
    Rgb o = Art_Get(im, x, y);
    // The sum is clamped, so overlapping lights saturate at 255 instead of wrapping round to dark.
    Art_Set(im, x, y,
            {Art_Clamp(o.r + (int)(c.r * a)), Art_Clamp(o.g + (int)(c.g * a)), Art_Clamp(o.b + (int)(c.b * a))});
}

// Vertical gradient through evenly spaced colour stops, over rows y0..y1 (inclusive).
void Art_FillGradient(Image &im, int y0, int y1, const std::vector<Rgb> &stops) {
    for (int y = y0; y <= y1; y++) {
        // t counts in stops, so its whole part picks a pair and its fraction mixes them. With
        // three stops over rows 0..4, row 3 gives t = 1.5: halfway between stops 1 and 2. At least
        // two stops are needed.
        double t = y1 == y0 ? 0 : (double)(y - y0) / (y1 - y0) * (stops.size() - 1);
        size_t i = (size_t)t;
        // The last row lands exactly on the last stop, which has no successor; stepping back one
        // pair makes the fraction 1 and yields that stop's colour.
        if (i >= stops.size() - 1) i = stops.size() - 2;
        Rgb c = Art_Mix(stops[i], stops[i + 1], t - i);
        for (int x = 0; x < im.w; x++) Art_Set(im, x, y, c);
    }
}

void Art_FillRect(Image &im, int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) Art_Set(im, x, y, c);
}

void Art_BlendRect(Image &im, int x0, int y0, int x1, int y1, Rgb c, double a) {
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) Art_Blend(im, x, y, c, a);
}

// Filled ellipse; `soft` blends a one-pixel edge (never on keyed pictures).
void Art_FillEllipse(Image &im, double cx, double cy, double rx, double ry, Rgb c, bool soft) {
    for (int y = (int)(cy - ry - 1); y <= (int)(cy + ry + 1); y++) {
        for (int x = (int)(cx - rx - 1); x <= (int)(cx + rx + 1); x++) {
            // Measured from the pixel's centre and scaled by the radii, so d is 1 on the outline
            // whatever the ellipse's proportions.
            double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            double d = sqrt(dx * dx + dy * dy);
            if (!soft) {
                if (d <= 1.0) Art_Set(im, x, y, c);
                continue;
            }
            // Exact for a circle, an approximation for other ellipses. With radius 10 and d = 0.98
            // the edge is 0.2 pixels inside, so the colour is blended at 0.7.
            double edge = (1.0 - d) * (rx < ry ? rx : ry);  // distance inside, in pixels
            if (edge >= 0.5)
                Art_Set(im, x, y, c);
            else if (edge > -0.5)
                Art_Blend(im, x, y, c, edge + 0.5);
        }
    }
}

void Art_FillCircle(Image &im, double cx, double cy, double r, Rgb c, bool soft) {
    Art_FillEllipse(im, cx, cy, r, r, c, soft);
}

// Even-odd scanline fill, sampled at pixel centres: hard edges, safe on keyed pictures.
void Art_FillPolygon(Image &im, const std::vector<Pt> &pts, Rgb c) {
    // These start values are crossed over, so an empty point list leaves the row loop below with
    // nothing to do.
    double ymin = 1e9, ymax = -1e9;
    for (const Pt &p : pts) {
        ymin = fmin(ymin, p.y);
        ymax = fmax(ymax, p.y);
    }
    for (int y = (int)floor(ymin); y <= (int)ceil(ymax); y++) {
        double sy = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < pts.size(); i++) {
            Pt a = pts[i], b = pts[(i + 1) % pts.size()];
            // Each edge includes its upper end and excludes its lower one, so a vertex lying on
            // the scanline is not counted twice where two edges continue through it. Horizontal
            // edges fail both tests, which also keeps the division below from dividing by zero.
            if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy))
                xs.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
        }
        // Sorting lets crossings be taken in pairs, the inside running from an even one to the
        // next odd one.
        std::sort(xs.begin(), xs.end());
        // Crossings at 2.0 and 5.0 fill pixels 2 to 4, whose centres 2.5 to 4.5 lie between them.
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = (int)ceil(xs[i] - 0.5); x <= (int)floor(xs[i + 1] - 0.5); x++) Art_Set(im, x, y, c);
    }
}

// A straight stroke of the given width, as a polygon.
void Art_FillLine(Image &im, Pt a, Pt b, double width, Rgb c) {
    double dx = b.x - a.x, dy = b.y - a.y, len = sqrt(dx * dx + dy * dy);
    // A stroke without length has no direction, and the normal below would divide by zero.
    if (len == 0) return;
    // The normal is half the width long; adding and subtracting it at both ends gives the four
    // corners, with square ends that do not reach past a and b.
    double nx = -dy / len * width / 2, ny = dx / len * width / 2;
    Art_FillPolygon(im, {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}, c);
}

// Rounded rectangle with a vertical gradient; the corners outside the radius keep what
// is there (magenta on the keyed window pictures, so the scene shows through them).
void Art_FillRoundRectV(Image &im, int x0, int y0, int x1, int y1, int r, Rgb top, Rgb bottom) {
    for (int y = y0; y <= y1; y++) {
        Rgb c = Art_Mix(top, bottom, y1 == y0 ? 0 : (double)(y - y0) / (y1 - y0));
        for (int x = x0; x <= x1; x++) {
            // (cx, cy) is the nearest point of the rectangle shrunk by r, so along the straight
            // sides one difference is zero and only the corners are rounded. With x0 = y0 = 0 and
            // r = 4, pixel (1, 1) is 18 > 16 away in squares and is skipped, while (1, 2) gives 13
            // and is painted.
            int cx = x < x0 + r ? x0 + r : x > x1 - r ? x1 - r : x;
            int cy = y < y0 + r ? y0 + r : y > y1 - r ? y1 - r : y;
            int dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy <= r * r) Art_Set(im, x, y, c);
        }
    }
}

void Art_FillRoundRect(Image &im, int x0, int y0, int x1, int y1, int r, Rgb c) {
    Art_FillRoundRectV(im, x0, y0, x1, y1, r, c, c);
}

// A warm light: adds colour falling off with distance from the centre.
void Art_Glow(Image &im, double cx, double cy, double radius, Rgb c, double strength) {
    for (int y = (int)(cy - radius); y <= (int)(cy + radius); y++) {
        for (int x = (int)(cx - radius); x <= (int)(cx + radius); x++) {
            double d = sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / radius;
            // The falloff is squared: halfway out a quarter of the strength is left, and it
            // reaches zero at the radius without a visible rim.
            if (d < 1) Art_Add(im, x, y, c, strength * (1 - d) * (1 - d));
        }
    }
}

// A 5x7 capital font for the Latin words drawn into the pictures.
struct Glyph5x7 {
    char c;
    unsigned char rows[7];  // bit 4 is the leftmost pixel
};
static const Glyph5x7 latinFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};

// The gap after the last character is not counted: "AB" at scale 2 is 2 * 12 - 2 = 22 pixels wide.
int Art_LatinWidth(const char *s, int scale) { return (int)strlen(s) * 6 * scale - scale; }

void Art_LatinDraw(Image &im, int x, int y, const char *s, int scale, Rgb c) {
    // The step sits in the loop header so that a character without a glyph still takes up its
    // cell, in agreement with Art_LatinWidth.
    for (; *s; s++, x += 6 * scale) {
        const Glyph5x7 *g = nullptr;
        for (const Glyph5x7 &cand : latinFont)
            if (cand.c == *s) g = &cand;
        if (!g) continue;  // the font has capitals, digits and a few signs only
        for (int row = 0; row < 7; row++)
            for (int col = 0; col < 5; col++)
                if (g->rows[row] & (0x10 >> col))
                    Art_FillRect(im, x + col * scale, y + row * scale, x + col * scale + scale - 1,
                                 y + row * scale + scale - 1, c);
    }
}

bool Art_SaveJpeg(const Image &im, const std::string &path) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // Must be set before jpeg_create_compress, which may already report errors through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = (JDIMENSION)im.w;
    cinfo.image_height = (JDIMENSION)im.h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Has to follow jpeg_set_defaults, which would overwrite the quality; the defaults in turn
    // depend on the colour space set above.
    jpeg_set_quality(&cinfo, JPEG_QUALITY, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = (JSAMPROW)&im.px[(size_t)cinfo.next_scanline * im.w * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Closing flushes what stdio still buffers, so a late write error shows up only here.
    return fclose(f) == 0;
}

bool Art_SaveBmp(const Image &im, const std::string &path) {
    // The masks put red in the lowest byte, which on a little-endian machine matches the R, G, B
    // order of px.
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, im.w, im.h, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    if (!s) return false;
    // Copied row by row because SDL may pad its rows: 5 pixels take 15 bytes, but the pitch can be
    // 16.
    for (int y = 0; y < im.h; y++) memcpy((unsigned char *)s->pixels + y * s->pitch, &im.px[(size_t)y * im.w * 3], (size_t)im.w * 3);
    const bool written = SDL_SaveBMP(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return written;
}
