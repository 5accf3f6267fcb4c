// The resource package: a tar archive scanned from its first header on every lookup.
#include "res/pkg.h"

#include <assert.h>
#include <stdlib.h>
#include <string.h>

#include "platform/settings.h"  // debug: no package in debug mode
#include "platform/sys.h"   // Sys_Fatal

// The two header fields the reader uses; every other tar field is ignored.
constexpr int NAME_FIELD = 100;   // offset 0: zero-terminated name, so at most 99 bytes
constexpr int SIZE_OFFSET = 124;  // 12 bytes of octal text
constexpr int SIZE_FIELD = 12;

FILE *pkgFile;

void Pkg_Open(const char *path) {
    if (debug) return;
    pkgFile = fopen(path, "rb");
    if (!pkgFile) Sys_Fatal("can not open package:%s", path);
}

void Pkg_Close(void) {
    if (debug != 0 || !pkgFile) return;
    fclose(pkgFile);
    pkgFile = NULL;  // a closed stream left in the variable would be used by the next lookup
}

int32_t Pkg_ParseSize(const char field[12]) {
    // Only the first 11 bytes count: the 12th holds a writer's terminator, or nothing we need.
    char text[SIZE_FIELD] = {0};
    for (int i = 0; i < SIZE_FIELD - 1 && field[i] != 0; i++) text[i] = field[i];

    int i = 0;
    while (text[i] != 0 && (text[i] < '0' || text[i] > '9')) i++;
    // Characters after the first digit are taken as digits whatever they are; 11 of them
    // cannot overflow 64 bits, and any result that is no int32 size is refused below.
    int64_t value = 0;
    for (; text[i] != 0; i++) value = value * 8 + ((unsigned char)text[i] - '0');
    if (value < 0 || value > INT32_MAX) return -1;
    return (int32_t)value;
}

// The name field holds a zero-terminated name; a field without a terminator matches
// nothing, and the comparison never reads past the field.
static bool NameMatches(const unsigned char *header, const char *name, size_t length) {
    return length < (size_t)NAME_FIELD && memcmp(header, name, length) == 0 && header[length] == 0;
}

// Reads `size` bytes of data from the current position in whole blocks. Returns none
// when the file ends before the data does (the last block's padding may be missing).
static char *ReadData(FILE *file, const char *name, int32_t size) {
    char *data = (char *)malloc((size_t)size + 1);
    if (!data) Sys_Fatal("can not allocate %ld bytes for package member:%s", (long)size + 1, name);
    unsigned char block[PKG_BLOCK];
    for (int64_t done = 0; done < size; done += PKG_BLOCK) {  // 64 bits: no overflow near 2 GiB
        int64_t left = size - done;
        size_t want = left < PKG_BLOCK ? (size_t)left : (size_t)PKG_BLOCK;
        if (fread(block, 1, PKG_BLOCK, file) < want) {
            free(data);
            return NULL;
        }
        memcpy(data + done, block, want);
    }
    data[size] = 0;
    return data;
}

char *Pkg_Read(FILE *file, const char *name, int32_t *outSize, int32_t *outErr) {
    assert(name);
    if (!file) {
        if (outErr) *outErr = 1;
        return NULL;
    }

    // The file's length bounds every size field, so a damaged header can neither send
    // the scan past the end nor make it allocate more than the file holds.
    long end = -1;
    if (fseek(file, 0, SEEK_END) == 0) end = ftell(file);
    char *found = NULL;
    if (end >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        size_t nameLength = strlen(name);
        unsigned char header[PKG_BLOCK];
        long dataAt = 0;  // file offset just past the header being looked at
        int32_t size = 0;
        for (;;) {
            if (fread(header, 1, PKG_BLOCK, file) != (size_t)PKG_BLOCK) break;
            if (header[0] == 0) break;  // end-of-archive block
            dataAt += PKG_BLOCK;
            size = Pkg_ParseSize((const char *)header + SIZE_OFFSET);
            if (size < 0) break;                // no size: the next header cannot be located
            if (size == 0) continue;            // no data follows, and it is never a match
            if (size > end - dataAt) break;     // cut short by the end of the file
            if (NameMatches(header, name, nameLength)) {
                found = ReadData(file, name, size);
                break;
            }
            long padded = ((long)size + PKG_BLOCK - 1) / PKG_BLOCK * PKG_BLOCK;
            if (fseek(file, padded, SEEK_CUR) != 0) break;
            dataAt += padded;
        }
        if (found && outSize) *outSize = size;
    }
    if (outErr) *outErr = found ? 0 : 2;
    return found;
}
