// The resource package: a tar archive read by member name. Pkg_Open walks its headers
// once into an index; other streams are scanned from their first header on each lookup.
#include "res/pkg.h"

#include <assert.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <unordered_map>

#include "platform/settings.h"  // debug: no package in debug mode
#include "platform/sys.h"   // Sys_Fatal

// The two header fields the reader uses; every other tar field is ignored.
constexpr int NAME_FIELD = 100;   // offset 0: zero-terminated name, so at most 99 bytes
constexpr int SIZE_OFFSET = 124;  // 12 bytes of octal text
constexpr int SIZE_FIELD = 12;

// Where a member's data lies in the file.
struct PkgMember {
    long dataAt;   // file offset of the first data byte
    int32_t size;  // data bytes, above 0
};

// The open package's members by name, the first of each name only, as a scan from the
// first header would meet them. Built for one stream and for one file length: a file
// that grew or shrank since is walked again, so a lookup sees what a scan would.
static struct {
    FILE *file;  // the stream it was built for, or none
    long end;    // that file's length then
    std::unordered_map<std::string, PkgMember> members;
} pkgIndex;

FILE *pkgFile;

// The file's length, or -1 when it cannot be told.
static long FileEnd(FILE *file) {
    if (fseek(file, 0, SEEK_END) != 0) return -1;
    return ftell(file);
}

// The name field holds a zero-terminated name; a field without a terminator matches
// nothing, and the comparison never reads past the field.
static bool NameMatches(const unsigned char *header, const char *name, size_t length) {
    return length < (size_t)NAME_FIELD && memcmp(header, name, length) == 0 && header[length] == 0;
}

// Calls `visit` for each member with data in archive order, from the first header, as
// far as a lookup can see: up to the end-of-archive block, the end of the file, a size
// that cannot be read, or a member cut short (not visited). `end` is the file's length,
// which bounds every size field, so a damaged header can neither send the walk past the
// end nor make a reader allocate more than the file holds. `visit` returns true to stop.
template <typename Visit>
static void WalkMembers(FILE *file, long end, Visit visit) {
    if (end < 0 || fseek(file, 0, SEEK_SET) != 0) return;
    unsigned char header[PKG_BLOCK];
    long dataAt = 0;  // file offset just past the header being looked at
    for (;;) {
        if (fread(header, 1, PKG_BLOCK, file) != (size_t)PKG_BLOCK) return;
        if (header[0] == 0) return;  // end-of-archive block
        dataAt += PKG_BLOCK;
        int32_t size = Pkg_ParseSize((const char *)header + SIZE_OFFSET);
        if (size < 0) return;             // no size: the next header cannot be located
        if (size == 0) continue;          // no data follows, and it is never a match
        if (size > end - dataAt) return;  // cut short by the end of the file
        if (visit(header, PkgMember{dataAt, size})) return;
        long padded = ((long)size + PKG_BLOCK - 1) / PKG_BLOCK * PKG_BLOCK;
        if (fseek(file, padded, SEEK_CUR) != 0) return;
        dataAt += padded;
    }
}

static void DropIndex(void) {
    pkgIndex.file = NULL;
    pkgIndex.end = -1;
    std::unordered_map<std::string, PkgMember>().swap(pkgIndex.members);  // gives the memory back
}

static void BuildIndex(FILE *file, long end) {
    DropIndex();
    pkgIndex.file = file;
    pkgIndex.end = end;
    WalkMembers(file, end, [](const unsigned char *header, PkgMember member) {
        const void *terminator = memchr(header, 0, NAME_FIELD);
        if (terminator)  // emplace keeps the first member of a name
            pkgIndex.members.emplace(std::string((const char *)header, (const unsigned char *)terminator - header),
                                     member);
        return false;
    });
}

void Pkg_Open(const char *path) {
    if (debug) return;
    pkgFile = fopen(path, "rb");
    if (!pkgFile) Sys_Fatal("can not open package:%s", path);
    BuildIndex(pkgFile, FileEnd(pkgFile));
}

void Pkg_Close(void) {
    if (debug != 0 || !pkgFile) return;
    fclose(pkgFile);
    pkgFile = NULL;  // a closed stream left in the variable would be used by the next lookup
    DropIndex();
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

// Reads the member's data in whole blocks. Returns none when the file ends before the
// data does (the last block's padding may be missing).
static char *ReadData(FILE *file, const char *name, PkgMember member) {
    if (fseek(file, member.dataAt, SEEK_SET) != 0) return NULL;
    char *data = (char *)malloc((size_t)member.size + 1);
    if (!data) Sys_Fatal("can not allocate %ld bytes for package member:%s", (long)member.size + 1, name);
    unsigned char block[PKG_BLOCK];
    for (int64_t done = 0; done < member.size; done += PKG_BLOCK) {  // 64 bits: no overflow near 2 GiB
        int64_t left = member.size - done;
        size_t want = left < PKG_BLOCK ? (size_t)left : (size_t)PKG_BLOCK;
        if (fread(block, 1, PKG_BLOCK, file) < want) {
            free(data);
            return NULL;
        }
        memcpy(data + done, block, want);
    }
    data[member.size] = 0;
    return data;
}

char *Pkg_Read(FILE *file, const char *name, int32_t *outSize, int32_t *outErr) {
    assert(name);
    if (!file) {
        if (outErr) *outErr = 1;
        return NULL;
    }

    long end = FileEnd(file);
    bool known = false;
    PkgMember member{0, 0};
    if (file == pkgIndex.file) {
        if (end != pkgIndex.end) BuildIndex(file, end);
        auto it = pkgIndex.members.find(name);
        if (it != pkgIndex.members.end()) {
            member = it->second;
            known = true;
        }
    } else {
        size_t nameLength = strlen(name);
        WalkMembers(file, end, [&](const unsigned char *header, PkgMember m) {
            if (!NameMatches(header, name, nameLength)) return false;
            member = m;
            known = true;
            return true;
        });
    }
    char *found = known ? ReadData(file, name, member) : NULL;
    if (found && outSize) *outSize = member.size;
    if (outErr) *outErr = found ? 0 : 2;
    return found;
}

bool Pkg_Locate(const char *name, long *dataAt, int32_t *size) {
    if (!pkgFile) return false;
    long end = FileEnd(pkgFile);
    if (pkgIndex.file != pkgFile || end != pkgIndex.end) BuildIndex(pkgFile, end);
    auto it = pkgIndex.members.find(name);
    if (it == pkgIndex.members.end()) return false;
    *dataAt = it->second.dataAt;
    *size = it->second.size;
    return true;
}
