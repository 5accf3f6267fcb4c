// Drawing the kit's pictures in code: an RGB raster, hard-edged shapes that are safe on
// pictures keyed by magenta, a 5x7 Latin lettering, and the JPEG and BMP writers the
// engine's loaders pair with. Used by quillmere-new and the demo's picture generator.
#pragma once

#include <string>
#include <vector>

struct Rgb {
    int r, g, b;
};

// Magenta is the engine's transparent colour. Any colour within a 16-bit display's
// rounding of it would vanish too, so drawn colours stay well away from it.
constexpr Rgb KEY = {255, 0, 255};

struct Image {
    int w, h;
    std::vector<unsigned char> px;  // RGB, row by row
};

struct Pt {
    double x, y;
};

int Art_Clamp(int v);                 // to 0..255
Rgb Art_Mix(Rgb a, Rgb b, double t);  // a at 0, b at 1, t held to 0..1
Image Art_New(int w, int h, Rgb fill);
Rgb Art_Get(const Image &im, int x, int y);
void Art_Set(Image &im, int x, int y, Rgb c);  // outside the picture: nothing
// Soft edges and glows: only on pictures without a colour key, where no pixel can be
// blended towards magenta.
void Art_Blend(Image &im, int x, int y, Rgb c, double a);
void Art_Add(Image &im, int x, int y, Rgb c, double a);

// Shapes. Everything here has hard edges except where `soft` is asked for, and Art_Glow.
void Art_FillGradient(Image &im, int y0, int y1, const std::vector<Rgb> &stops);  // rows y0..y1, vertical
void Art_FillRect(Image &im, int x0, int y0, int x1, int y1, Rgb c);              // corners inclusive
void Art_BlendRect(Image &im, int x0, int y0, int x1, int y1, Rgb c, double a);
void Art_FillEllipse(Image &im, double cx, double cy, double rx, double ry, Rgb c, bool soft);
void Art_FillCircle(Image &im, double cx, double cy, double r, Rgb c, bool soft);
void Art_FillPolygon(Image &im, const std::vector<Pt> &pts, Rgb c);  // even-odd, pixel centres
void Art_FillLine(Image &im, Pt a, Pt b, double width, Rgb c);
// Rounded rectangles; the corners outside the radius keep what is there (magenta on the
// keyed window pictures, so the scene shows through them).
void Art_FillRoundRectV(Image &im, int x0, int y0, int x1, int y1, int r, Rgb top, Rgb bottom);
void Art_FillRoundRect(Image &im, int x0, int y0, int x1, int y1, int r, Rgb c);
void Art_Glow(Image &im, double cx, double cy, double radius, Rgb c, double strength);  // adds light

// 5x7 capitals, digits and - . : / and space, each pixel a scale x scale block, 6 * scale
// apart; other characters are left out.
int Art_LatinWidth(const char *s, int scale);
void Art_LatinDraw(Image &im, int x, int y, const char *s, int scale, Rgb c);

// The writers return false when the file cannot be written.
bool Art_SaveJpeg(const Image &im, const std::string &path);  // quality 92
bool Art_SaveBmp(const Image &im, const std::string &path);   // 24-bit, exact colours
