// The browser build's SDL 1.2 video: plain memory surfaces with a real 16-bit RGB565
// screen, colour keys, the blits and fills the engine makes, RWops, and the BMP and
// JPEG decoders. Emscripten's own SDL 1.2 emulation keeps its canvas-backed surfaces
// at 32 bits, ignores colour keys and hands out RWops that C cannot read through, so
// the pictures would not match the desktop; its events, clock and sleep are still
// used. Every conversion here is the desktop's: channels are cut to 5/6/5 bits on the
// way in (as SDL's blitters truncate) and widened by bit replication on the way out.
#include "platform/web/sdl.h"

#include <SDL/SDL_image.h>     // IMG_isJPG, IMG_LoadJPG_RW
#include <SDL/SDL_rotozoom.h>  // rotozoomSurfaceXY, rotozoomSurfaceSizeXY
#include <emscripten.h>        // EM_JS
#include <math.h>
#include <stdlib.h>
#include <string.h>

#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>  // the BMP reader; shipped with Emscripten

#include "platform/video.h"  // Video_PutPixel

// A surface and its format in one block, with the colour key that Emscripten's
// SDL_Surface (SDL 1.3 layout) has no field for.
struct WebSurface {
    SDL_Surface surface;
    SDL_PixelFormat format;
    Uint32 key;  // raw pixel value that is not drawn
    bool keyed;  // SDL_SRCCOLORKEY set
};

// Every SDL name below is defined with C linkage so that it replaces the emulation's
// function of that name; a signature that differs from the header fails to compile.
extern "C" {

static SDL_Surface *videoSurface;
static Uint8 *presentBuffer;  // the screen widened to RGBA for the canvas

static WebSurface *Web(SDL_Surface *s) { return reinterpret_cast<WebSurface *>(s); }

static void MaskShape(Uint32 mask, Uint8 *shift, Uint8 *loss) {
    int s = 0, bits = 0;
    if (mask) {
        while (!(mask >> s & 1)) s++;
        while (s + bits < 32 && (mask >> (s + bits) & 1)) bits++;
    }
    *shift = (Uint8)s;
    *loss = (Uint8)(8 - (bits > 8 ? 8 : bits));
}

static Uint32 ReadPixel(const SDL_Surface *s, int x, int y) {
    const Uint8 *p = (const Uint8 *)s->pixels + y * s->pitch + x * s->format->BytesPerPixel;
    switch (s->format->BytesPerPixel) {
    case 1: return *p;
    case 2: return *(const Uint16 *)p;
    case 3: return (Uint32)p[0] | (Uint32)p[1] << 8 | (Uint32)p[2] << 16;
    default: return *(const Uint32 *)p;
    }
}

// A channel of `8 - loss` bits widened to 8 by repeating its top bits, as SDL does.
static Uint8 Widen(Uint32 v, int loss) {
    if (loss == 0) return (Uint8)v;
    Uint32 x = v << loss;
    return (Uint8)(x | x >> (8 - loss));
}

static void PixelRgb(const SDL_PixelFormat *f, Uint32 v, Uint8 *r, Uint8 *g, Uint8 *b) {
    *r = Widen((v & f->Rmask) >> f->Rshift, f->Rloss);
    *g = Widen((v & f->Gmask) >> f->Gshift, f->Gloss);
    *b = Widen((v & f->Bmask) >> f->Bshift, f->Bloss);
}

Uint32 SDL_MapRGB(const SDL_PixelFormat *f, Uint8 r, Uint8 g, Uint8 b) {
    return (Uint32)(r >> f->Rloss) << f->Rshift | (Uint32)(g >> f->Gloss) << f->Gshift |
           (Uint32)(b >> f->Bloss) << f->Bshift | f->Amask;
}

SDL_Surface *SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 Rmask,
                                  Uint32 Gmask, Uint32 Bmask, Uint32 Amask) {
    if (width < 0 || height < 0 || depth < 8 || depth > 32) return NULL;
    WebSurface *w = static_cast<WebSurface *>(calloc(1, sizeof *w));
    if (!w) return NULL;
    SDL_PixelFormat *f = &w->format;
    f->BitsPerPixel = (Uint8)depth;
    f->BytesPerPixel = (Uint8)((depth + 7) / 8);
    f->Rmask = Rmask;
    f->Gmask = Gmask;
    f->Bmask = Bmask;
    f->Amask = Amask;
    MaskShape(Rmask, &f->Rshift, &f->Rloss);
    MaskShape(Gmask, &f->Gshift, &f->Gloss);
    MaskShape(Bmask, &f->Bshift, &f->Bloss);
    MaskShape(Amask, &f->Ashift, &f->Aloss);
    f->refcount = 1;
    SDL_Surface *s = &w->surface;
    s->flags = flags & ~SDL_SRCCOLORKEY;
    s->format = f;
    s->w = width;
    s->h = height;
    s->pitch = (width * f->BytesPerPixel + 3) & ~3;  // rows on 4-byte boundaries, as SDL
    s->pixels = calloc((size_t)s->pitch * (height ? height : 1), 1);
    if (!s->pixels) {
        free(w);
        return NULL;
    }
    s->clip_rect.w = width;
    s->clip_rect.h = height;
    s->refcount = 1;
    return s;
}

void SDL_FreeSurface(SDL_Surface *s) {
    if (!s || s == videoSurface) return;  // the screen belongs to the video mode
    free(s->pixels);
    free(Web(s));
}

int SDL_LockSurface(SDL_Surface *s) {
    (void)s;
    return 0;
}
void SDL_UnlockSurface(SDL_Surface *s) { (void)s; }

// Emscripten's own SDL_SetVideoMode, replaced here, is where its events learn of the
// canvas's mouse and touch: a tap is a left press, its point on the picture.
EM_JS(void, Web_ListenToPointer, (void), {
    var c = Module["canvas"];
    if (!c || c.qmPointer) return;
    c.qmPointer = true;
    ["touchstart", "touchend", "touchmove", "mousedown", "mouseup", "mousemove", "mouseout"].forEach(function(type) {
        c.addEventListener(type, SDL.receiveEvent, true);
    });
});

SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
    (void)bpp;  // always the desktop's 16 bits: the pictures must reduce the same way
    if (videoSurface) {
        SDL_Surface *old = videoSurface;
        videoSurface = NULL;
        SDL_FreeSurface(old);
    }
    free(presentBuffer);
    presentBuffer = static_cast<Uint8 *>(malloc((size_t)width * height * 4));
    videoSurface = SDL_CreateRGBSurface(flags, width, height, 16, 0xF800, 0x07E0, 0x001F, 0);
    if (!videoSurface || !presentBuffer) return NULL;
    EM_ASM({
        var c = Module['canvas'];
        if (c) { c.width = $0; c.height = $1; }
    }, width, height);
    Web_ListenToPointer();
    return videoSurface;
}

SDL_Surface *SDL_GetVideoSurface(void) { return videoSurface; }

EM_JS(void, Web_Present, (const Uint8 *rgba, int w, int h), {
    var c = Module['canvas'];
    if (!c) return;
    if (!Module.qmImage || Module.qmImage.width != w || Module.qmImage.height != h) {
        Module.qmContext = c.getContext('2d');
        Module.qmImage = Module.qmContext.createImageData(w, h);
    }
    Module.qmImage.data.set(HEAPU8.subarray(rgba, rgba + w * h * 4));
    Module.qmContext.putImageData(Module.qmImage, 0, 0);
    Module.qmFrames = (Module.qmFrames || 0) + 1;
    if (Module['onFrame']) Module['onFrame'](Module.qmFrames);
});

int SDL_Flip(SDL_Surface *s) {
    if (s != videoSurface || !presentBuffer) return -1;
    Uint8 *out = presentBuffer;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++, out += 4) {
            PixelRgb(s->format, ReadPixel(s, x, y), &out[0], &out[1], &out[2]);
            out[3] = 255;
        }
    Web_Present(presentBuffer, s->w, s->h);
    return 0;
}

SDL_Surface *SDL_ConvertSurface(SDL_Surface *src, SDL_PixelFormat *fmt, Uint32 flags) {
    SDL_Surface *dst = SDL_CreateRGBSurface(flags, src->w, src->h, fmt->BitsPerPixel, fmt->Rmask,
                                            fmt->Gmask, fmt->Bmask, fmt->Amask);
    if (!dst) return NULL;
    for (int y = 0; y < src->h; y++)
        for (int x = 0; x < src->w; x++) {
            Uint8 r, g, b;
            PixelRgb(src->format, ReadPixel(src, x, y), &r, &g, &b);
            Video_PutPixel(dst, x, y, SDL_MapRGB(dst->format, r, g, b));
        }
    return dst;
}

SDL_Surface *SDL_DisplayFormat(SDL_Surface *src) {
    if (!videoSurface) return NULL;
    return SDL_ConvertSurface(src, videoSurface->format, 0);
}

int SDL_SetColorKey(SDL_Surface *s, int flag, Uint32 key) {
    Web(s)->keyed = (flag & SDL_SRCCOLORKEY) != 0;
    Web(s)->key = key;
    if (Web(s)->keyed) s->flags |= SDL_SRCCOLORKEY;
    else s->flags &= ~SDL_SRCCOLORKEY;
    return 0;
}

// Cuts `r` (x, y, w, h) to the surface; false when nothing is left.
static bool ClipToSurface(const SDL_Surface *s, int *x, int *y, int *w, int *h) {
    int x0 = *x > 0 ? *x : 0, y0 = *y > 0 ? *y : 0;
    int x1 = *x + *w < s->w ? *x + *w : s->w, y1 = *y + *h < s->h ? *y + *h : s->h;
    if (x1 <= x0 || y1 <= y0) return false;
    *x = x0;
    *y = y0;
    *w = x1 - x0;
    *h = y1 - y0;
    return true;
}

int SDL_UpperBlit(SDL_Surface *src, const SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect) {
    int sx = srcrect ? srcrect->x : 0, sy = srcrect ? srcrect->y : 0;
    int w = srcrect ? srcrect->w : src->w, h = srcrect ? srcrect->h : src->h;
    int dx = dstrect ? dstrect->x : 0, dy = dstrect ? dstrect->y : 0;
    // The source part first, then the target: both shift the other's corner.
    int cx = sx, cy = sy;
    if (!ClipToSurface(src, &cx, &cy, &w, &h)) w = h = 0;
    dx += cx - sx;
    dy += cy - sy;
    int tx = dx, ty = dy;
    if (w && h && ClipToSurface(dst, &tx, &ty, &w, &h)) {
        cx += tx - dx;
        cy += ty - dy;
    } else {
        w = h = 0;
    }
    if (dstrect) {
        dstrect->x = (Sint16)tx;
        dstrect->y = (Sint16)ty;
        dstrect->w = (Uint16)w;
        dstrect->h = (Uint16)h;
    }
    const WebSurface *ws = Web(src);
    const bool same = src->format->BytesPerPixel == dst->format->BytesPerPixel &&
                      src->format->Rmask == dst->format->Rmask && src->format->Gmask == dst->format->Gmask &&
                      src->format->Bmask == dst->format->Bmask;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            Uint32 v = ReadPixel(src, cx + x, cy + y);
            if (ws->keyed && v == ws->key) continue;
            if (!same) {
                Uint8 r, g, b;
                PixelRgb(src->format, v, &r, &g, &b);
                v = SDL_MapRGB(dst->format, r, g, b);
            }
            Video_PutPixel(dst, tx + x, ty + y, v);
        }
    return 0;
}

// Emscripten's header makes the rectangle const, so the clipped one is not handed back.
int SDL_FillRect(SDL_Surface *dst, const SDL_Rect *rect, Uint32 colour) {
    int x = rect ? rect->x : 0, y = rect ? rect->y : 0;
    int w = rect ? rect->w : dst->w, h = rect ? rect->h : dst->h;
    if (!ClipToSurface(dst, &x, &y, &w, &h)) w = h = 0;
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) Video_PutPixel(dst, x + i, y + j, colour);
    return 0;
}

// ---- Sleeping ----------------------------------------------------------------------------
// SDL_Delay sleeps the whole time, as on the desktop: the frame waits keep their period
// however fast keys come. A wait loop's nap (Web_IdleNap) ends at once on a key, mouse
// button or touch event, so that it can be long and still answer a press at once.

// An import the build lists in ASYNCIFY_IMPORTS: the engine's stack is put aside for the
// nap. The program may end in the code the wake-up resumes (Esc, a fatal report): that
// ExitStatus is the normal way out, not an error for the page.
EM_JS(void, Web_Nap, (int ms, int wakeOnKey), {
    if (!Module.qmNapListener) {
        Module.qmNapListener = function() { if (Module.qmWake) setTimeout(Module.qmWake, 0); };
        ['keydown', 'keyup', 'mousedown', 'mouseup', 'touchstart', 'touchend'].forEach(function(type) {
            document.addEventListener(type, Module.qmNapListener);
        });
    }
    Asyncify.handleSleep(function(wakeUp) {
        var timer, woken = false;
        // Two key events before the first wake-up runs both schedule it: the second
        // must not resume the engine again.
        var done = function() {
            if (woken) return;
            woken = true;
            clearTimeout(timer);
            Module.qmWake = null;
            try {
                wakeUp();
            } catch (e) {
                if (!(e instanceof ExitStatus) && e !== 'unwind') throw e;
            }
        };
        timer = setTimeout(done, ms);
        Module.qmWake = wakeOnKey ? done : null;
    });
});

void SDL_Delay(Uint32 ms) { Web_Nap((int)ms, 0); }

// ---- RWops: memory and stdio, with SDL 1.2's clamping and short reads ----------------

static long MemSeek(SDL_RWops *c, long offset, int whence) {
    Uint8 *base = c->hidden.mem.base, *stop = c->hidden.mem.stop;
    Uint8 *at = whence == RW_SEEK_SET ? base : whence == RW_SEEK_CUR ? c->hidden.mem.here : stop;
    long pos = (long)(at - base) + offset;
    if (pos < 0) pos = 0;
    if (pos > stop - base) pos = (long)(stop - base);
    c->hidden.mem.here = base + pos;
    return pos;
}

static size_t MemRead(SDL_RWops *c, void *ptr, size_t size, size_t maxnum) {
    if (size == 0 || maxnum == 0) return 0;
    size_t total = size * maxnum;
    if (total / maxnum != size) return 0;
    size_t left = (size_t)(c->hidden.mem.stop - c->hidden.mem.here);
    if (total > left) total = left;
    memcpy(ptr, c->hidden.mem.here, total);
    c->hidden.mem.here += total;
    return total / size;
}

static size_t NoWrite(SDL_RWops *c, const void *ptr, size_t size, size_t num) {
    (void)c, (void)ptr, (void)size, (void)num;
    return 0;
}

// The stdio case keeps its FILE in `unknown`: Emscripten's header hides the stdio
// member unless HAVE_STDIO_H, and the autoclose flag rides in `type`.
static FILE *StreamFile(SDL_RWops *c) { return static_cast<FILE *>(c->hidden.unknown.data1); }

static long FileSeek(SDL_RWops *c, long offset, int whence) {
    int how = whence == RW_SEEK_SET ? SEEK_SET : whence == RW_SEEK_CUR ? SEEK_CUR : SEEK_END;
    if (fseek(StreamFile(c), offset, how) != 0) return -1;
    return ftell(StreamFile(c));
}

static size_t FileRead(SDL_RWops *c, void *ptr, size_t size, size_t maxnum) {
    return fread(ptr, size, maxnum, StreamFile(c));
}

static int MemClose(SDL_RWops *c) {
    SDL_FreeRW(c);
    return 0;
}

static int FileClose(SDL_RWops *c) {
    if (c->type) fclose(StreamFile(c));
    SDL_FreeRW(c);
    return 0;
}

SDL_RWops *SDL_AllocRW(void) { return static_cast<SDL_RWops *>(calloc(1, sizeof(SDL_RWops))); }
void SDL_FreeRW(SDL_RWops *c) { free(c); }

SDL_RWops *SDL_RWFromMem(void *mem, int size) {
    if (!mem || size < 0) return NULL;
    SDL_RWops *c = SDL_AllocRW();
    if (!c) return NULL;
    c->seek = MemSeek;
    c->read = MemRead;
    c->write = NoWrite;
    c->close = MemClose;
    c->hidden.mem.base = c->hidden.mem.here = static_cast<Uint8 *>(mem);
    c->hidden.mem.stop = c->hidden.mem.base + size;
    return c;
}

}  // extern "C"

Uint8 *Web_ReadRest(SDL_RWops *src, int *size) {
    long start = SDL_RWtell(src);
    long end = SDL_RWseek(src, 0, RW_SEEK_END);
    if (start < 0 || end < start || SDL_RWseek(src, start, RW_SEEK_SET) != start) return NULL;
    Uint8 *data = static_cast<Uint8 *>(malloc((size_t)(end - start) + 1));
    if (!data) return NULL;
    if (SDL_RWread(src, data, 1, (size_t)(end - start)) != (size_t)(end - start)) {
        free(data);
        return NULL;
    }
    *size = (int)(end - start);
    return data;
}

extern "C" {

// ---- Pictures ------------------------------------------------------------------------

SDL_Surface *SDL_LoadBMP_RW(SDL_RWops *src, int freesrc) {
    if (!src) return NULL;
    int size = 0;
    Uint8 *data = Web_ReadRest(src, &size);
    if (freesrc) SDL_RWclose(src);
    if (!data) return NULL;
    int w = 0, h = 0, comp = 0;
    Uint8 *rgb = stbi_load_from_memory(data, size, &w, &h, &comp, 3);
    free(data);
    if (!rgb) return NULL;
    SDL_Surface *s = SDL_CreateRGBSurface(0, w, h, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    if (s)
        for (int y = 0; y < h; y++) memcpy((Uint8 *)s->pixels + y * s->pitch, rgb + (size_t)y * w * 3, (size_t)w * 3);
    stbi_image_free(rgb);
    return s;
}

int IMG_isJPG(SDL_RWops *src) {
    // The start-of-image marker, then well-formed segments up to the start of the scan.
    if (!src) return 0;
    long start = SDL_RWtell(src);
    Uint8 m[4];
    int is = SDL_RWread(src, m, 2, 1) == 1 && m[0] == 0xFF && m[1] == 0xD8;
    while (is) {
        if (SDL_RWread(src, m, 1, 2) != 2 || m[0] != 0xFF) {
            is = 0;
        } else if (m[1] == 0xFF) {
            SDL_RWseek(src, -1, RW_SEEK_CUR);  // fill bytes before a marker
        } else if (m[1] == 0xD9 || (m[1] >= 0xD0 && m[1] < 0xD9)) {
            if (m[1] == 0xD9) break;
        } else if (SDL_RWread(src, m + 2, 1, 2) != 2) {
            is = 0;
        } else {
            long here = SDL_RWtell(src);
            long length = (long)(m[2] << 8 | m[3]);
            if (SDL_RWseek(src, length - 2, RW_SEEK_CUR) != here + length - 2) is = 0;
            if (m[1] == 0xDA) break;
        }
    }
    SDL_RWseek(src, start, RW_SEEK_SET);
    return is;
}

// libjpeg-turbo, built to WebAssembly and loaded by the page before the engine starts
// (Module.qmDecodeJpeg); its default decode is the desktop's SDL_image decode, pixel
// for pixel. Returns 0 when the page has no decoder or the data does not decode.
EM_JS(int, Web_DecodeJpeg, (const Uint8 *data, int size, int *w, int *h), {
    var out = Module['qmDecodeJpeg'] ? Module['qmDecodeJpeg'](HEAPU8.slice(data, data + size)) : null;
    if (!out) return 0;
    Module.qmJpeg = out;
    HEAP32[w >> 2] = out.width;
    HEAP32[h >> 2] = out.height;
    return 1;
});
EM_JS(void, Web_TakeJpeg, (Uint8 *rgba), {
    HEAPU8.set(Module.qmJpeg.data, rgba);
    Module.qmJpeg = null;
});

SDL_Surface *IMG_LoadJPG_RW(SDL_RWops *src) {
    if (!src) return NULL;
    int size = 0;
    Uint8 *data = Web_ReadRest(src, &size);
    if (!data) return NULL;
    int w = 0, h = 0;
    int ok = Web_DecodeJpeg(data, size, &w, &h);
    free(data);
    if (!ok) return NULL;
    SDL_Surface *s = SDL_CreateRGBSurface(0, w, h, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0);
    if (s) Web_TakeJpeg(static_cast<Uint8 *>(s->pixels));  // pitch is w * 4: one copy
    else EM_ASM({ Module.qmJpeg = null; });
    return s;
}

// ---- Zoom and rotation -------------------------------------------------------------------
// No game reaches the transformed sprite path (only the record's constructor sets zoom
// and angle), and SDL_gfx is not built for the browser. The size is SDL_gfx's own
// formula so placement stays the desktop's; the copy is none, which the sprite module
// already treats as "draw nothing".

void rotozoomSurfaceSizeXY(int width, int height, double angle, double zoomx, double zoomy,
                           int *dstwidth, int *dstheight) {
    const double radians = angle * (M_PI / 180.0);
    // SDL_gfx 2.0.25 scales both by zoomx: its reported size ignores zoomy, and the
    // sprite centres by the reported size, so the quirk is kept.
    (void)zoomy;
    const double sinZoom = sin(radians) * zoomx, cosZoom = cos(radians) * zoomx;
    const double x = (double)(width / 2), y = (double)(height / 2);  // whole halves, as SDL_gfx
    const double cx = cosZoom * x, cy = cosZoom * y, sx = sinZoom * x, sy = sinZoom * y;
    const int halfW = (int)ceil(fmax(fmax(fmax(fabs(cx + sy), fabs(cx - sy)), fabs(-cx + sy)), fabs(-cx - sy)));
    const int halfH = (int)ceil(fmax(fmax(fmax(fabs(sx + cy), fabs(sx - cy)), fabs(-sx + cy)), fabs(-sx - cy)));
    *dstwidth = 2 * (halfW > 1 ? halfW : 1);
    *dstheight = 2 * (halfH > 1 ? halfH : 1);
}

SDL_Surface *rotozoomSurfaceXY(SDL_Surface *src, double angle, double zoomx, double zoomy, int smooth) {
    (void)src, (void)angle, (void)zoomx, (void)zoomy, (void)smooth;
    return NULL;
}

}  // extern "C"

void Web_IdleNap(Uint32 ms) { Web_Nap((int)ms, 1); }

// SDL 1.2's signature, which C++ callers see through web/sdl.h.
SDL_RWops *SDL_RWFromFP(FILE *fp, int autoclose) {
    if (!fp) return NULL;
    SDL_RWops *c = SDL_AllocRW();
    if (!c) return NULL;
    c->seek = FileSeek;
    c->read = FileRead;
    c->write = NoWrite;
    c->close = FileClose;
    c->type = autoclose ? 1 : 0;
    c->hidden.unknown.data1 = fp;
    return c;
}
