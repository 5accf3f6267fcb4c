// The resource package: a tar archive read by member name. Pkg_Open walks its headers
// once into an index; other streams are scanned from their first header on each lookup.
// Pkg_Walk is the one walk over the headers: the lookups, the checker and the package
// tool's listing all see a package through it.
#include "res/pkg.h"

#include <assert.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <unordered_map>

#include "platform/settings.h"  // debug: no package in debug mode
#include "platform/sys.h"   // Sys_Fatal

// The header fields read here; every other tar field is ignored. The name field's
// size, PKG_NAME_FIELD, is the header's: the walk hands the field on whole.
constexpr int NAME_OFFSET = 0;    // zero-terminated name, so at most 99 bytes
constexpr int SIZE_OFFSET = 124;  // 12 bytes of octal text
constexpr int SIZE_FIELD = 12;
constexpr int SUM_OFFSET = 148;   // 8 bytes: octal digits, then a zero or a space
constexpr int SUM_FIELD = 8;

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

// The checksum field against the block's sum, taken with the field itself as eight
// spaces. The sum is of unsigned bytes; some old writers summed signed ones, which tar
// readers accept too. A field without digits (never filled in) matches nothing.
static bool SumMatches(const unsigned char *block) {
    const unsigned char *field = block + SUM_OFFSET;
    int i = 0;
    while (i < SUM_FIELD && field[i] == ' ') i++;
    if (i == SUM_FIELD || field[i] < '0' || field[i] > '7') return false;
    long stored = 0;
    for (; i < SUM_FIELD && field[i] >= '0' && field[i] <= '7'; i++) stored = stored * 8 + (field[i] - '0');
    for (; i < SUM_FIELD; i++)
        if (field[i] != ' ' && field[i] != 0) return false;
    // Whole-block loops, cheap enough for every header of a lookup's walk; then the field
    // is taken out and eight spaces put in. A signed byte of 0x80 or more counts 256 less.
    long sum = 0;
    long high = 0;
    for (int k = 0; k < PKG_BLOCK; k++) {
        sum += block[k];
        high += block[k] >> 7;
    }
    for (int k = 0; k < SUM_FIELD; k++) {
        sum -= field[k];
        high -= field[k] >> 7;
    }
    const long unsignedSum = sum + SUM_FIELD * ' ';
    const long signedSum = unsignedSum - 256 * high;
    return stored == unsignedSum || stored == signedSum;
}

PkgWalkEnd Pkg_Walk(FILE *file, bool (*visit)(const PkgHeader *header, void *context), void *context) {
    const long end = FileEnd(file);
    if (end < 0 || fseek(file, 0, SEEK_SET) != 0) return PKG_END_UNREADABLE;
    unsigned char block[PKG_BLOCK];
    PkgHeader h;
    long dataAt = 0;  // file offset just past the header being looked at
    for (;;) {
        if (fread(block, 1, PKG_BLOCK, file) != (size_t)PKG_BLOCK) return PKG_END_FILE;
        if (block[0] == 0) return PKG_END_BLOCK;
        dataAt += PKG_BLOCK;
        memcpy(h.name, block + NAME_OFFSET, PKG_NAME_FIELD);
        h.name[PKG_NAME_FIELD] = 0;
        h.nameEnds = memchr(h.name, 0, PKG_NAME_FIELD) != NULL;
        h.size = Pkg_ParseSize((const char *)block + SIZE_OFFSET);
        h.dataAt = dataAt;
        h.cutShort = h.size > end - dataAt;
        h.sumMatches = SumMatches(block);
        if (visit(&h, context)) return PKG_END_VISITOR;
        if (h.size < 0) return PKG_END_BAD_SIZE;
        if (h.cutShort) return PKG_END_CUT_SHORT;
        long padded = ((long)h.size + PKG_BLOCK - 1) / PKG_BLOCK * PKG_BLOCK;
        if (padded > 0 && fseek(file, padded, SEEK_CUR) != 0) return PKG_END_UNREADABLE;
        dataAt += padded;
    }
}

bool Pkg_Findable(const PkgHeader *header) {
    return header->nameEnds && header->size > 0 && !header->cutShort;
}

static void DropIndex(void) {
    pkgIndex.file = NULL;
    pkgIndex.end = -1;
    std::unordered_map<std::string, PkgMember>().swap(pkgIndex.members);  // gives the memory back
}

static bool IndexMember(const PkgHeader *header, void *context) {
    (void)context;
    if (Pkg_Findable(header))  // emplace keeps the first member of a name
        pkgIndex.members.emplace(header->name, PkgMember{header->dataAt, header->size});
    return false;
}

static void BuildIndex(FILE *file, long end) {
    DropIndex();
    pkgIndex.file = file;
    pkgIndex.end = end;
    Pkg_Walk(file, IndexMember, NULL);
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
        struct Scan {
            const char *name;
            PkgMember member;
            bool known;
        } scan = {name, {0, 0}, false};
        Pkg_Walk(file, [](const PkgHeader *header, void *context) {
            Scan *s = (Scan *)context;
            if (!Pkg_Findable(header) || strcmp(header->name, s->name) != 0) return false;
            s->member = PkgMember{header->dataAt, header->size};
            s->known = true;
            return true;
        }, &scan);
        member = scan.member;
        known = scan.known;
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
