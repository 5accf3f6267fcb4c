// Loaders: images (JPEG or BMP, told apart by content), text resources and plain files.
#include "res/res.h"

#include <SDL/SDL_image.h>  // IMG_isJPG, IMG_LoadJPG_RW
#include <fcntl.h>     // open, O_NONBLOCK
#include <stdint.h>    // INT32_MAX
#include <stdio.h>
#include <stdlib.h>
#include <string.h>    // strlen
#include <sys/stat.h>  // fstat, stat: is a loose file there
#include <unistd.h>    // close

#include "platform/settings.h"    // debug: loose files instead of the package
#include "platform/sys.h"     // Sys_Fatal, Str_Format
#include "platform/video.h"   // colKey, screen: SDL_DisplayFormat converts for it
#include "res/image.h"        // Image_Inspect and the limits of one picture
#include "res/pkg.h"          // pkgFile, Pkg_Read

static const char MEDIA_DIR[] = "qms/media/";
constexpr size_t SHOWN_NAME_BYTES = 40;  // of a refused name: enough for an author to find it

// "qms/media/<name>"; a name too long for the buffer is a fatal report naming the limit
// and the name's first bytes, cut between characters (a GB2312 one is two bytes, the
// first 0x80 or above).
void Res_MediaPath(char *dst, size_t size, const char *name) {
    size_t length = strlen(MEDIA_DIR) + strlen(name);
    if (length >= size) {
        size_t shown = 0;
        for (;;) {
            size_t step = (unsigned char)name[shown] >= 0x80 && name[shown + 1] != 0 ? 2 : 1;
            if (name[shown] == 0 || shown + step > SHOWN_NAME_BYTES) break;
            shown += step;
        }
        Sys_Fatal("media path too long: %zu bytes, limit %zu, name:%.*s%s", length, size - 1, (int)shown, name,
                  name[shown] ? "..." : "");
    }
    Str_Format(dst, size, "media path", "%s%s", MEDIA_DIR, name);
}

// A loose file opened for reading only once it is known to be a regular file: a FIFO
// or a device is never waited on (opened without blocking, then looked at), a folder
// never read as a file. None for anything else.
static FILE *OpenRegular(const char *path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return NULL;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return NULL;
    }
    FILE *file = fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

// Why a picture is not decoded: it costs more than a limit of res/image.h.
struct Refusal {
    char why[96];  // "limit 4096 pixels a side" and the like; empty when it is decoded
};

// JPEG by its first bytes, else BMP. The stream is released either way. A picture
// beyond the limits is not decoded: `refusal` says why and none is returned.
static SDL_Surface *DecodeStream(SDL_RWops *stream, Refusal *refusal) {
    refusal->why[0] = 0;
    if (!stream) return NULL;
    ImageCost cost;
    const int displayBytes = screen ? screen->format->BytesPerPixel : 4;  // before the window: the most
    if (Image_Inspect(stream, displayBytes, &cost)) {
        if (cost.w > IMAGE_SIDE_MAX || cost.h > IMAGE_SIDE_MAX)
            Str_Format(refusal->why, sizeof refusal->why, "image refusal", "limit %ld pixels a side", IMAGE_SIDE_MAX);
        else if (cost.memory > IMAGE_MEMORY_MAX)
            Str_Format(refusal->why, sizeof refusal->why, "image refusal", "%ldx%ld needs %ld MiB, limit %ld MiB",
                       cost.w, cost.h, (cost.memory + (1L << 20) - 1) >> 20, IMAGE_MEMORY_MAX >> 20);
        else if (cost.scans > IMAGE_SCANS_MAX)
            Str_Format(refusal->why, sizeof refusal->why, "image refusal", "%d scans, limit %d", cost.scans,
                       IMAGE_SCANS_MAX);
        else if (cost.blocks > IMAGE_BLOCKS_MAX)
            Str_Format(refusal->why, sizeof refusal->why, "image refusal",
                       "%ldx%ld in %d scans decodes %ld blocks, limit %ld", cost.w, cost.h, cost.scans, cost.blocks,
                       IMAGE_BLOCKS_MAX);
    }
    if (refusal->why[0]) {
        SDL_RWclose(stream);  // close, not free: the compat layer frees its own stream only then
        return NULL;
    }
    if (IMG_isJPG(stream)) {
        SDL_Surface *image = IMG_LoadJPG_RW(stream);
        SDL_RWclose(stream);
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
// length said (it grew meanwhile), is fatal, never a silently different text. Texts are read with int32 offsets, hence the length limit.
// `outLength`, when given, receives the length (binary data may hold zero bytes).
static char *ReadWholeFile(FILE *file, const char *kind, const char *shown, int32_t *outLength = NULL) {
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
    if (outLength) *outLength = (int32_t)length;
    return data;
}

SDL_Surface *Res_LoadImageFile(const char *path) {
    FILE *file = OpenRegular(path);
    if (!file) Sys_Fatal("can not open image:(path):%s", path);
    Refusal refusal;
    SDL_Surface *image = DecodeStream(SDL_RWFromFP(file, 0), &refusal);  // never closes the file
    fclose(file);
    if (refusal.why[0]) Sys_Fatal("image too large:(path):%s (%s)", path, refusal.why);
    if (!image) Sys_Fatal("can not load image:(path):%s", path);
    return ToDisplayFormat(image, path);
}

SDL_Surface *Res_LoadImage(const char *name) {
    if (debug) {
        char path[MEDIA_PATH_MAX];
        Res_MediaPath(path, sizeof path, name);
        return Res_LoadImageFile(path);
    }
    if (!pkgFile) Sys_Fatal("media package NULL");
    int32_t size = 0;
    int32_t err = 0;
    char *data = Pkg_Read(pkgFile, name, &size, &err);
    if (err != 0) Sys_Fatal("can not open image in package:%s", name);
    Refusal refusal;
    SDL_Surface *image = DecodeStream(SDL_RWFromMem(data, size), &refusal);
    free(data);
    if (refusal.why[0]) Sys_Fatal("image too large:%s (%s)", name, refusal.why);
    if (!image) Sys_Fatal("can not load image:%s", name);
    return ToDisplayFormat(image, name);
}

char *Res_LoadText(const char *name) {
    if (debug) {
        char path[MEDIA_PATH_MAX];
        Res_MediaPath(path, sizeof path, name);
        FILE *file = OpenRegular(path);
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

char *Res_LoadTextIfThere(const char *name) {
    if (debug) {
        char path[MEDIA_PATH_MAX];
        Res_MediaPath(path, sizeof path, name);
        FILE *file = OpenRegular(path);
        return file ? ReadWholeFile(file, "text file", name) : NULL;
    }
    if (!pkgFile) Sys_Fatal("media package NULL");
    int32_t err = 0;
    char *text = Pkg_Read(pkgFile, name, NULL, &err);
    return err != 0 ? NULL : text;
}

bool Res_Exists(const char *name) {
    if (debug) {
        char path[MEDIA_PATH_MAX];
        Res_MediaPath(path, sizeof path, name);
        struct stat st;
        return stat(path, &st) == 0 && S_ISREG(st.st_mode);
    }
    if (!pkgFile) Sys_Fatal("media package NULL");
    int32_t err = 0;
    free(Pkg_Read(pkgFile, name, NULL, &err));  // the package has no cheaper lookup to offer
    return err == 0;
}

char *Res_LoadFile(const char *path) {
    FILE *file = OpenRegular(path);
    if (!file) Sys_Fatal("can not open script:%s", path);
    return ReadWholeFile(file, "script", path);
}

char *Res_LoadSound(const char *name, int32_t *size) {
    if (debug) {
        char path[MEDIA_PATH_MAX];
        Res_MediaPath(path, sizeof path, name);
        FILE *file = OpenRegular(path);
        if (!file) Sys_Fatal("can not open sound:(path):%s", path);
        return ReadWholeFile(file, "sound", path, size);
    }
    if (!pkgFile) Sys_Fatal("media package NULL");
    int32_t err = 0;
    char *data = Pkg_Read(pkgFile, name, size, &err);
    if (err != 0) Sys_Fatal("can not open sound in package:%s", name);
    return data;
}
