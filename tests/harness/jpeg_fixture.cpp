// JPEG fixtures written with libjpeg into memory.
#include "jpeg_fixture.h"

#include <stdio.h>  // jpeglib.h needs FILE
#include <stdlib.h>

#include <jpeglib.h>

#include <stdexcept>
#include <vector>

JpegSpec Jpeg_Spec(int w, int h, int components, bool progressive, bool fullChroma, bool flat) {
    JpegSpec s;
    s.w = w;
    s.h = h;
    s.components = components;
    s.progressive = progressive;
    s.fullChroma = fullChroma;
    s.flat = flat;
    return s;
}

std::string Jpeg_Encode(const JpegSpec &shape) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    // jpeg_mem_dest allocates the output with malloc and sets out and outSize when compression
    // finishes, so the bytes are copied after that and the buffer is freed here.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = (JDIMENSION)shape.w;
    cinfo.image_height = (JDIMENSION)shape.h;
    cinfo.input_components = shape.components;
    cinfo.in_color_space = shape.components == 1 ? JCS_GRAYSCALE : shape.components == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so it is set first; quality, sampling and progression
    // then change what the defaults laid down.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, shape.quality, TRUE);
    // By default luma is sampled 2x2 against 1x1 for each chroma component; making luma 1x1 too
    // stops chroma from being halved. Grey and CMYK are 1x1 already, so nothing changes for them.
    if (shape.fullChroma) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    if (shape.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row((size_t)shape.w * shape.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        int y = (int)cinfo.next_scanline;
        // Example: x 10, y 3, c 0 gives (10 + 9) / 8 = 2 plus ((10 ^ 3) & 7) * 9 = 9, so 11. Large
        // sums wrap at 256. A flat picture holds 60, 110, 160 and 210 in its components.
        for (int x = 0; x < shape.w; x++)
            for (int c = 0; c < shape.components; c++)
                row[(size_t)x * shape.components + c] =
                    shape.flat ? (JSAMPLE)(60 + 50 * c)
                              : (JSAMPLE)((x * (c + 1) + y * (3 - c % 3)) / 8 + ((x ^ y) & 7) * 9);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes((const char *)out, outSize);
    free(out);
    return bytes;
}

std::string Jpeg_RepeatLastScan(const std::string &jpeg, int times) {
    // Entropy-coded data never holds 0xFF 0xDA (a 0xFF there is followed by 0 or a
    // restart number), so the last one is the last scan's header.
    size_t sos = jpeg.rfind("\xFF\xDA");
    size_t eoi = jpeg.rfind("\xFF\xD9");
    if (sos == std::string::npos || eoi == std::string::npos || eoi < sos)
        throw std::runtime_error("Jpeg_RepeatLastScan: no scan");
    // The tables the scan uses stand before its header and stay in force, so the copies need none
    // of their own.
    std::string scan = jpeg.substr(sos, eoi - sos);
    std::string result = jpeg.substr(0, eoi);
    for (int i = 0; i < times; i++) result += scan;
    return result + "\xFF\xD9";
}

std::string Jpeg_SetSize(const std::string &jpeg, int w, int h) {
    size_t sof = jpeg.find("\xFF\xC0");
    if (sof == std::string::npos) sof = jpeg.find("\xFF\xC2");
    if (sof == std::string::npos || sof + 9 > jpeg.size()) throw std::runtime_error("Jpeg_SetSize: no frame header");
    // After the marker come two bytes of length and one of precision, so height stands at offset 5
    // and width at 7, high byte first: 300 is 01 2C.
    std::string j = jpeg;
    j[sof + 5] = (char)(h >> 8);
    j[sof + 6] = (char)h;
    j[sof + 7] = (char)(w >> 8);
    j[sof + 8] = (char)w;
    return j;
}
