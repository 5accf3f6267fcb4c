// Loaders: images (JPEG or BMP, told apart by content), text resources and plain files.
#include "res/res.h"

#include <SDL/SDL_image.h>  // IMG_isJPG, IMG_LoadJPG_RW
#include <stdint.h>  // INT32_MAX
#include <stdio.h>
#include <stdlib.h>

#include "platform/settings.h"    // debug: loose files instead of the package
#include "platform/sys.h"     // Sys_Fatal, Str_Format
#include "platform/video.h"   // colKey; SDL_DisplayFormat converts for screen
#include "res/pkg.h"          // pkgFile, Pkg_Read

// "qms/media/<name>"; a name too long for the buffer is a fatal report naming the limit.
static void MediaPath(char *dst, size_t size, const char *name) {
    Str_Format(dst, size, "media path", "qms/media/%s", name);
}

// Largest picture side accepted. The decoders size their surface from the header
// alone (and clear it), so a few damaged header bytes could ask for gigabytes; no
// picture of a 320x240 game comes near this.
constexpr long IMAGE_SIDE_MAX = 4096;

static long Be16(const Uint8 *p) { return (long)p[0] << 8 | p[1]; }
static long Le32(const Uint8 *p) { return (long)(int32_t)(p[0] | p[1] << 8 | p[2] << 16 | (Uint32)p[3] << 24); }

// The picture size from a BMP header or a JPEG frame header, without decoding. False
// when none is found (the decoder then decides). The stream is put back where it was.
static bool HeaderSize(SDL_RWops *stream, long *w, long *h) {
    const int start = SDL_RWtell(stream);
    Uint8 b[26] = {0};
    bool found = false;
    if (SDL_RWread(stream, b, 1, 2) == 2 && b[0] == 'B' && b[1] == 'M') {
        if (SDL_RWread(stream, b + 2, 1, 24) == 24) {
            found = true;
            if (Le32(b + 14) == 12) {  // OS/2 header: 16-bit sides
                *w = b[18] | b[19] << 8;
                *h = b[20] | b[21] << 8;
            } else {
                *w = Le32(b + 18);
                *h = Le32(b + 22);
                if (*h < 0) *h = -*h;  // top-down rows
            }
        }
    } else if (b[0] == 0xFF && b[1] == 0xD8) {
        // Segments up to the first frame header; markers without a length are skipped.
        for (;;) {
            if (SDL_RWread(stream, b, 1, 1) != 1) break;
            if (b[0] != 0xFF) continue;
            do {
                if (SDL_RWread(stream, b, 1, 1) != 1) b[0] = 0xD9;
            } while (b[0] == 0xFF);
            const Uint8 m = b[0];
            if (m == 0xD9 || m == 0xDA) break;  // end of image, or the scan: no frame header
            if (m == 0x01 || m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x00) continue;
            if (SDL_RWread(stream, b, 1, 2) != 2) break;
            const long length = Be16(b);
            if (length < 2) break;
            if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
                if (SDL_RWread(stream, b, 1, 5) == 5) {
                    *h = Be16(b + 1);
                    *w = Be16(b + 3);
                    found = true;
                }
                break;
            }
            if (SDL_RWseek(stream, length - 2, RW_SEEK_CUR) < 0) break;
        }
    }
    SDL_RWseek(stream, start, RW_SEEK_SET);
    return found;
}

// JPEG by its first bytes, else BMP. The stream is released either way. A picture
// larger than IMAGE_SIDE_MAX is not decoded: `tooLarge` is set and none returned.
static SDL_Surface *DecodeStream(SDL_RWops *stream, bool *tooLarge) {
    *tooLarge = false;
    if (!stream) return NULL;
    long w = 0, h = 0;
    if (HeaderSize(stream, &w, &h) && (w > IMAGE_SIDE_MAX || h > IMAGE_SIDE_MAX)) {
        *tooLarge = true;
        SDL_FreeRW(stream);
        return NULL;
    }
    if (IMG_isJPG(stream)) {
        SDL_Surface *image = IMG_LoadJPG_RW(stream);
        SDL_FreeRW(stream);
        return image;
    }
    return SDL_LoadBMP_RW(stream, 1);
}

// Converts once at load so that drawing never converts, and keys magenta by its value
// in the display format. `shown` names the image in a fatal report.
static SDL_Surface *ToDisplayFormat(SDL_Surface *image, const char *shown) {
    SDL_Surface *converted = SDL_DisplayFormat(image);
    SDL_FreeSurface(image);
    if (!converted) Sys_Fatal("can not convert image:%s", shown);
    if (SDL_SetColorKey(converted, SDL_SRCCOLORKEY, colKey) != 0) {
        SDL_FreeSurface(converted);
        Sys_Fatal("can not set colour key:%s", shown);
    }
    return converted;
}

// Reads an open file whole with one read and closes it. `kind` and `shown` name it in
// a fatal report. A read that falls short, or a file that turns out longer than its
// length said (a folder opened as a file reads as an error), is fatal, never a
// silently different text. Texts are read with int32 offsets, hence the length limit.
static char *ReadWholeFile(FILE *file, const char *kind, const char *shown) {
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
    bool sized = length >= 0 && length < INT32_MAX && fseek(file, 0, SEEK_SET) == 0;
    char *data = sized ? (char *)malloc((size_t)length + 1) : NULL;
    bool whole = data && fread(data, 1, (size_t)length, file) == (size_t)length &&
                 fgetc(file) == EOF && !ferror(file);
    fclose(file);
    if (!sized) Sys_Fatal("can not read %s:%s", kind, shown);
    if (!data) Sys_Fatal("can not allocate %ld bytes for %s:%s", length + 1, kind, shown);
    if (!whole) {
        free(data);
        Sys_Fatal("can not read %s:%s", kind, shown);
    }
    data[length] = 0;
    return data;
}

SDL_Surface *Res_LoadImageFile(const char *path) {
    FILE *file = fopen(path, "rb");
    if (!file) Sys_Fatal("can not open image:(path):%s", path);
    bool tooLarge = false;
    SDL_Surface *image = DecodeStream(SDL_RWFromFP(file, 0), &tooLarge);  // never closes the file
    fclose(file);
    if (tooLarge) Sys_Fatal("image too large:(path):%s (limit %ld pixels a side)", path, IMAGE_SIDE_MAX);
    if (!image) Sys_Fatal("can not load image:(path):%s", path);
    return ToDisplayFormat(image, path);
}

SDL_Surface *Res_LoadImage(const char *name) {
    if (debug) {
        char path[MEDIA_PATH_MAX];
        MediaPath(path, sizeof path, name);
        return Res_LoadImageFile(path);
    }
    if (!pkgFile) Sys_Fatal("media package NULL");
    int32_t size = 0;
    int32_t err = 0;
    char *data = Pkg_Read(pkgFile, name, &size, &err);
    if (err != 0) Sys_Fatal("can not open image in package:%s", name);
    bool tooLarge = false;
    SDL_Surface *image = DecodeStream(SDL_RWFromMem(data, size), &tooLarge);
    free(data);
    if (tooLarge) Sys_Fatal("image too large:%s (limit %ld pixels a side)", name, IMAGE_SIDE_MAX);
    if (!image) Sys_Fatal("can not load image:%s", name);
    return ToDisplayFormat(image, name);
}

char *Res_LoadText(const char *name) {
    if (debug) {
        char path[MEDIA_PATH_MAX];
        MediaPath(path, sizeof path, name);
        FILE *file = fopen(path, "rb");
        if (!file) {
            // The message names the resource; the path it was looked for at follows it.
            char note[MEDIA_PATH_MAX + 16];
            snprintf(note, sizeof note, "looked for %s", path);
            Sys_FatalNote(note);
            Sys_Fatal("can not open text file:%s", name);
        }
        return ReadWholeFile(file, "text file", name);
    }
    if (!pkgFile) Sys_Fatal("media package NULL");
    int32_t err = 0;
    char *text = Pkg_Read(pkgFile, name, NULL, &err);
    if (err != 0) Sys_Fatal("can not open text file in package:%s", name);
    return text;  // Pkg_Read already put the zero byte after the data
}

char *Res_LoadFile(const char *path) {
    FILE *file = fopen(path, "rb");
    if (!file) Sys_Fatal("can not open script:%s", path);
    return ReadWholeFile(file, "script", path);
}
