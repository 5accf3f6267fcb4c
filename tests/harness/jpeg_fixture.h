// JPEG pictures made by libjpeg for the tests and the benchmarks: any size, grey, colour
// or CMYK, baseline or progressive, and the hostile kind whose last scan is repeated.
#pragma once

#include <string>

struct JpegSpec {
    int w = 64;
    int h = 64;
    int components = 3;         // 1 grey, 3 colour (stored as YCbCr), 4 CMYK
    bool progressive = false;   // libjpeg's standard progression (10 scans for colour)
    bool fullChroma = false;    // colour at full resolution (4:4:4) instead of 4:2:0
    int quality = 85;
    bool flat = false;          // one colour: scans after the first hold almost nothing
};

JpegSpec Jpeg_Spec(int w, int h, int components, bool progressive, bool fullChroma = false, bool flat = false);

// The encoded picture: a gradient with a fine pattern over it, so that every scan holds
// data, or one flat colour.
std::string Jpeg_Encode(const JpegSpec &shape);

// The same picture with its last scan written `times` more times before the end marker:
// a few bytes each, and each one a whole pass over the picture for the decoder.
std::string Jpeg_RepeatLastScan(const std::string &jpeg, int times);

// The same bytes with the frame header claiming another size: the scans still hold the
// original picture's data, which is all a test of the header checks needs.
std::string Jpeg_SetSize(const std::string &jpeg, int w, int h);
