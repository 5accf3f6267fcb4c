// Sound streams over files and package members.
#include "sound/source.h"

#include <fcntl.h>  // open, F_DUPFD_CLOEXEC
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>  // pread, close

#include "platform/settings.h"  // debug
#include "platform/sys.h"       // Sys_Fatal
#include "res/pkg.h"            // pkgFile, Pkg_Locate
#include "res/res.h"            // Res_MediaPath, Res_LoadSound, MEDIA_PATH_MAX

#ifndef __EMSCRIPTEN__

// A byte range of a file, read with pread at the stream's own position: the file's
// offset, which a duplicated descriptor shares with the package's FILE, is never used.
struct Range {
    // Owned by the stream: RangeClose closes it, so it can't be a descriptor that someone else
    // still needs.
    int fd;
    int64_t start;
    int64_t size;
    int64_t at;  // position in the range
};

static Range *RangeOf(SDL_RWops *c) { return static_cast<Range *>(c->hidden.unknown.data1); }

// Moves only `at`; the descriptor is not touched. Landing exactly on the end is allowed, so
// seeking 0 from the end gives the length. A refused seek leaves the position alone: with size 100
// and at 40, +70 from the current position makes 110 and fails, and at stays 40.
static int RangeSeek(SDL_RWops *c, int offset, int whence) {
    Range *r = RangeOf(c);
    const int64_t base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? r->at : r->size;
    const int64_t to = base + offset;
    if (to < 0 || to > r->size) {
        SDL_SetError("seek outside the sound");
        return -1;
    }
    r->at = to;
    return (int)to;
}

static int RangeRead(SDL_RWops *c, void *ptr, int size, int maxnum) {
    Range *r = RangeOf(c);
    if (size <= 0 || maxnum <= 0) return 0;
    const int64_t wanted = (int64_t)size * maxnum;
    const int64_t left = r->size - r->at;
    // With size 4, maxnum 10 and 18 bytes left, 40 are wanted but n is 18 / 4 * 4 = 16: four
    // objects are returned and two bytes stay unread.
    const int64_t n = (wanted < left ? wanted : left) / size * size;  // whole objects only
    int64_t done = 0;
    while (done < n) {
        const ssize_t got = pread(r->fd, static_cast<char *>(ptr) + done, (size_t)(n - done), r->start + r->at + done);
        // pread may deliver less than asked, so the loop goes on until n bytes are in; an error or
        // the file's end stops it.
        if (got <= 0) break;
        done += got;
    }
    r->at += done;
    return (int)(done / size);
}

static int RangeWrite(SDL_RWops *, const void *, int, int) {
    SDL_SetError("a sound is read only");
    return -1;
}

static int RangeClose(SDL_RWops *c) {
    Range *r = RangeOf(c);
    close(r->fd);
    free(r);
    SDL_FreeRW(c);
    return 0;
}

static SDL_RWops *RangeStream(int fd, int64_t start, int64_t size) {
    SDL_RWops *c = SDL_AllocRW();
    Range *r = static_cast<Range *>(malloc(sizeof *r));
    if (!c || !r) Sys_Fatal("can not allocate a sound stream");
    *r = Range{fd, start, size, 0};
    c->seek = RangeSeek;
    c->read = RangeRead;
    c->write = RangeWrite;
    c->close = RangeClose;
    c->hidden.unknown.data1 = r;
    return c;
}

SDL_RWops *Source_Open(const char *name, int32_t *size, char **held) {
    *held = nullptr;
    if (debug) {
        char path[MEDIA_PATH_MAX];
        Res_MediaPath(path, sizeof path, name);
        // Without blocking: a FIFO or a device by that name is no sound, and never waited on.
        const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0) close(fd);
            Sys_Fatal("can not open sound:(path):%s", path);
        }
        if (st.st_size > INT32_MAX) {  // the decoders count in int
            // Closed before the report, which in test builds unwinds as an exception.
            close(fd);
            Sys_Fatal("can not read sound:%s", path);
        }
        *size = (int32_t)st.st_size;
        return RangeStream(fd, 0, st.st_size);
    }
    if (!pkgFile) Sys_Fatal("media package NULL");
    long dataAt = 0;
    // Duplicated so that RangeClose leaves the package's own FILE open. A missing member and a
    // failed duplication both end as -1.
    const int fd = Pkg_Locate(name, &dataAt, size) ? fcntl(fileno(pkgFile), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) Sys_Fatal("can not open sound in package:%s", name);
    return RangeStream(fd, dataAt, *size);
}

#else

SDL_RWops *Source_Open(const char *name, int32_t *size, char **held) {
    *held = Res_LoadSound(name, size);
    // SDL reads straight from this buffer without copying it, so *held must outlive the stream.
    SDL_RWops *c = SDL_RWFromMem(*held, *size);
    if (!c) Sys_Fatal("can not allocate a sound stream");
    return c;
}

#endif

char *Source_ReadAll(SDL_RWops *stream, int32_t size) {
    char *data = static_cast<char *>(malloc((size_t)size + 1));
    if (!data) return nullptr;
    // Asking for one object of `size` bytes turns a short read into a failure. An empty sound
    // skips the read, which would return 0 and look like one.
    if (SDL_RWseek(stream, 0, RW_SEEK_SET) != 0 || (size > 0 && SDL_RWread(stream, data, size, 1) != 1)) {
        free(data);
        return nullptr;
    }
    data[size] = 0;
    return data;
}

// True only when all n bytes arrived. The range test comes first so the cast to int can't
// truncate. The stream is left after the bytes read, so later sequential reads need a seek.
bool Source_ReadAt(void *source, int64_t at, unsigned char *dst, int n) {
    SDL_RWops *stream = static_cast<SDL_RWops *>(source);
    return at >= 0 && at <= INT32_MAX && SDL_RWseek(stream, (int)at, RW_SEEK_SET) == (int)at &&
           SDL_RWread(stream, dst, n, 1) == 1;
}
