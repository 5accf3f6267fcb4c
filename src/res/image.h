// What a picture will cost to decode, read from its BMP or JPEG headers without decoding,
// and the limits the loaders hold every picture to.
#pragma once

#include <SDL/SDL.h>  // SDL_RWops

// The decoders size their surfaces from the header alone (and clear them), so a few
// damaged header bytes could ask for gigabytes, and a progressive JPEG makes one pass
// over the whole picture per scan, so a small file of repeated scans can take minutes.
// Every picture up to IMAGE_SIDE_MAX a side that is made the usual way loads, as it did
// before there were limits (a camera's 4000x3000 photo, a progressive or CMYK one);
// only a picture whose scans would cost far more than its size needs is refused.
constexpr long IMAGE_SIDE_MAX = 4096;            // pixels a side
constexpr int IMAGE_SCANS_MAX = 32;              // JPEG scans; a standard progression has 10 (18 for CMYK)
// 8x8 blocks a JPEG's scans decode in all, each scan counting the blocks of the
// components it holds: 32 scans of one whole component of a 4096x4096 picture (1.5 s
// to decode with data in every scan, 0.6 s for a small file of near-empty ones; see
// bench_image). The standard progression of a 4096x4096 picture decodes 2.1 million
// (4:2:0 colour), 3.7 million (4:4:4) or 6.3 million (CMYK).
constexpr long IMAGE_BLOCKS_MAX = (long)IMAGE_SCANS_MAX * (IMAGE_SIDE_MAX / 8) * (IMAGE_SIDE_MAX / 8);
// Bytes of decoder and display surfaces at once: never less than the most a picture
// within the sides can need (4 bytes a pixel decoded, up to 4 displayed, and the
// coefficients of 4 components padded to MCUs of up to 15 blocks), so the sides decide
// and this guards the sums. About 270 MiB.
constexpr long IMAGE_COEF_BLOCK = 128;  // bytes of one 8x8 block of 16-bit JPEG coefficients
constexpr long IMAGE_MEMORY_MAX = IMAGE_SIDE_MAX * IMAGE_SIDE_MAX * (4 + 4) +
                                  4 * (IMAGE_SIDE_MAX / 8 + 15) * (IMAGE_SIDE_MAX / 8 + 15) * IMAGE_COEF_BLOCK;

struct ImageCost {
    long w, h;     // pixels; a negative height (top-down BMP) is given as positive
    long memory;   // bytes the decoder's surface, its working buffers and the display copy need
    int scans;     // JPEG scans (0 for a BMP)
    long blocks;   // 8x8 blocks the JPEG's scans decode in all (0 for a BMP)
};

// Reads the BMP or JPEG headers from the stream's position (every JPEG segment up to
// the end marker, to count the scans) and puts the stream back. `displayBytes` is the
// display format's bytes per pixel. False when no picture size is found (or there is
// no stream): the decoder then decides.
bool Image_Inspect(SDL_RWops *stream, int displayBytes, ImageCost *cost);
