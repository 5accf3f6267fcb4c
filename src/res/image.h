// What a picture will cost to decode, read from its BMP or JPEG headers without decoding,
// and the limits the loaders hold every picture to.
#pragma once

#include <SDL/SDL.h>  // SDL_RWops

// The decoders size their surfaces from the header alone (and clear them), so a few
// damaged header bytes could ask for gigabytes, and a progressive JPEG makes one pass
// over the whole picture per scan, so a small file of repeated scans can take minutes.
// Within these limits any picture decodes in well under a second and a few tens of MB;
// no picture of a 320x240 game comes near them.
constexpr long IMAGE_SIDE_MAX = 4096;            // pixels a side
constexpr long IMAGE_MEMORY_MAX = 48L << 20;     // bytes of decoder and display surfaces at once
constexpr int IMAGE_SCANS_MAX = 32;              // JPEG scans; a standard progression has 10 (18 for CMYK)
// 8x8 blocks a JPEG's scans decode in all, each scan counting the blocks of the
// components it holds: a standard progression of a 2048x2048 picture decodes about 600,000.
constexpr long IMAGE_BLOCKS_MAX = 1L << 20;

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
