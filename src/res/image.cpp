// Picture costs from BMP and JPEG headers, read without decoding.
#include "res/image.h"

#include <stdint.h>

constexpr int READ_CHUNK = 4096;    // the headers are read through a buffer of this size
constexpr int JPEG_COMPONENTS_MAX = 4;  // the decoder's surface has room for no more

// Buffered reading, since a JPEG's scan data is read through byte by byte.
struct Reader {
    SDL_RWops *stream;
    Uint8 buf[READ_CHUNK];
    int at;
    int len;
};

static int NextByte(Reader *r) {
    if (r->at == r->len) {
        r->len = SDL_RWread(r->stream, r->buf, 1, READ_CHUNK);
        r->at = 0;
        if (r->len <= 0) {
            r->len = 0;
            return -1;
        }
    }
    return r->buf[r->at++];
}

static bool ReadBytes(Reader *r, Uint8 *dst, long n) {
    for (long i = 0; i < n; i++) {
        int c = NextByte(r);
        if (c < 0) return false;
        if (dst) dst[i] = (Uint8)c;
    }
    return true;
}

static long Be16(const Uint8 *p) { return (long)p[0] << 8 | p[1]; }
static long Le16(const Uint8 *p) { return p[0] | (long)p[1] << 8; }
static long Le32(const Uint8 *p) { return (long)(int32_t)(p[0] | p[1] << 8 | p[2] << 16 | (Uint32)p[3] << 24); }

static long CeilDiv(long a, long b) { return (a + b - 1) / b; }

// BITMAPCOREHEADER (OS/2, 16-bit sides) or a Windows header; the 2-byte magic is read.
static bool InspectBmp(Reader *r, int displayBytes, ImageCost *cost) {
    Uint8 b[30];
    if (!ReadBytes(r, b + 2, 28)) return false;
    long bits;
    if (Le32(b + 14) == 12) {
        cost->w = Le16(b + 18);
        cost->h = Le16(b + 20);
        bits = Le16(b + 24);
    } else {
        cost->w = Le32(b + 18);
        cost->h = Le32(b + 22);
        if (cost->h < 0) cost->h = -cost->h;  // top-down rows
        bits = Le16(b + 28);
    }
    long surfaceBytes = bits <= 8 ? 1 : CeilDiv(bits, 8);  // fewer bits a pixel are widened to 8
    cost->scans = 0;
    if (cost->w < 0 || cost->w > IMAGE_SIDE_MAX || cost->h > IMAGE_SIDE_MAX) return true;
    cost->memory = cost->w * cost->h * (surfaceBytes + displayBytes);
    return true;
}

// A JPEG frame as the decoder will lay it out.
struct Frame {
    bool progressive;
    int components;
    int id[JPEG_COMPONENTS_MAX];
    long blocks[JPEG_COMPONENTS_MAX];  // 8x8 blocks of each component, padded to whole MCUs
    long largest;                      // blocks of the largest: stands for a component not recorded
};

// The frame header's payload `f` of `length` bytes (the segment length already read).
static bool ReadFrame(const Uint8 *f, long length, Frame *frame, ImageCost *cost) {
    if (length < 6) return false;
    cost->h = Be16(f + 1);
    cost->w = Be16(f + 3);
    frame->components = f[5];
    int hMax = 1, vMax = 1;
    int hs[JPEG_COMPONENTS_MAX], vs[JPEG_COMPONENTS_MAX];
    for (int i = 0; i < JPEG_COMPONENTS_MAX; i++) {
        bool given = i < frame->components && 6 + 3 * i + 2 < length;
        frame->id[i] = given ? f[6 + 3 * i] : -1;
        hs[i] = given && f[7 + 3 * i] >> 4 ? f[7 + 3 * i] >> 4 : 1;
        vs[i] = given && (f[7 + 3 * i] & 15) ? f[7 + 3 * i] & 15 : 1;
        if (i < frame->components && hs[i] > hMax) hMax = hs[i];
        if (i < frame->components && vs[i] > vMax) vMax = vs[i];
    }
    frame->largest = 0;
    for (int i = 0; i < JPEG_COMPONENTS_MAX; i++) {
        long across = CeilDiv(CeilDiv(cost->w * hs[i], hMax), 8);
        long down = CeilDiv(CeilDiv(cost->h * vs[i], vMax), 8);
        frame->blocks[i] = CeilDiv(across, hs[i]) * hs[i] * CeilDiv(down, vs[i]) * vs[i];
        if (i < frame->components && frame->blocks[i] > frame->largest) frame->largest = frame->blocks[i];
    }
    return true;
}

// The blocks a scan header `s` of `length` bytes decodes: those of each component it names.
static long ScanBlocks(const Uint8 *s, long length, const Frame *frame) {
    long blocks = 0;
    for (int k = 0; k < s[0] && 1 + 2 * k < length; k++) {
        long these = frame->largest;
        for (int i = 0; i < JPEG_COMPONENTS_MAX && i < frame->components; i++)
            if (frame->id[i] == s[1 + 2 * k]) these = frame->blocks[i];
        blocks += these;
    }
    return blocks;
}

// Every segment up to the end marker; the SOI marker is read. The first frame header
// gives the size and the layout, and each SOS marker is a scan. Scan data is read
// through: inside it a 0xFF byte is followed by 0 or a restart marker, which the loop
// takes as markers without a length.
static bool InspectJpeg(Reader *r, int displayBytes, ImageCost *cost) {
    Frame frame{};
    bool framed = false;
    for (;;) {
        int c = NextByte(r);
        if (c < 0) break;
        if (c != 0xFF) continue;
        do c = NextByte(r);
        while (c == 0xFF);
        if (c < 0 || c == 0xD9) break;  // end of the data, or end of image
        if (c == 0x00 || c == 0x01 || (c >= 0xD0 && c <= 0xD8)) continue;
        Uint8 b[2];
        if (!ReadBytes(r, b, 2)) break;
        long length = Be16(b) - 2;
        if (length < 0) break;
        bool isFrame = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
        Uint8 head[6 + 3 * JPEG_COMPONENTS_MAX];  // all of a frame or scan header the sums need
        long want = 0;
        if ((isFrame && !framed) || c == 0xDA) want = length < (long)sizeof head ? length : (long)sizeof head;
        if (!ReadBytes(r, head, want) || !ReadBytes(r, NULL, length - want)) break;
        if (isFrame && !framed) {
            if (!ReadFrame(head, want, &frame, cost)) break;
            framed = true;
            frame.progressive = c == 0xC2 || c == 0xC6 || c == 0xCA || c == 0xCE;
        } else if (c == 0xDA) {
            cost->scans++;
            if (framed && want > 0) cost->blocks += ScanBlocks(head, want, &frame);
        }
    }
    if (!framed) return false;
    if (cost->w > IMAGE_SIDE_MAX || cost->h > IMAGE_SIDE_MAX) return true;

    // The decoder's surface has 3 bytes a pixel (grey comes out as colour), 4 for CMYK;
    // beyond 4 components it refuses the picture.
    cost->memory = cost->w * cost->h * ((frame.components == 4 ? 4 : 3) + displayBytes);
    // More than one scan (progressive, or components in scans of their own) needs every
    // coefficient of the picture kept until the last scan.
    if (frame.progressive || cost->scans > 1) {
        for (int i = 0; i < frame.components; i++)
            cost->memory += (i < JPEG_COMPONENTS_MAX ? frame.blocks[i] : frame.largest) * IMAGE_COEF_BLOCK;
    }
    return true;
}

bool Image_Inspect(SDL_RWops *stream, int displayBytes, ImageCost *cost) {
    *cost = ImageCost{0, 0, 0, 0, 0};
    if (!stream) return false;
    const int start = SDL_RWtell(stream);
    Reader reader{stream, {0}, 0, 0};
    Reader *r = &reader;
    Uint8 magic[2] = {0, 0};
    bool found = false;
    if (ReadBytes(r, magic, 2)) {
        if (magic[0] == 'B' && magic[1] == 'M') found = InspectBmp(r, displayBytes, cost);
        else if (magic[0] == 0xFF && magic[1] == 0xD8) found = InspectJpeg(r, displayBytes, cost);
    }
    SDL_RWseek(stream, start, RW_SEEK_SET);
    return found;
}
