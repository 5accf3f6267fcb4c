// The resource package: a tar archive read by member name.
#pragma once

#include <stdint.h>
#include <stdio.h>

constexpr int PKG_BLOCK = 512;       // tar header and data block size
constexpr int PKG_NAME_FIELD = 100;  // the header's name field: a name of at most 99 bytes, then its zero

extern FILE *pkgFile;  // the open package, or none (debug mode, before Pkg_Open)

// Opens the package and indexes its members, so that a lookup costs the same whatever
// their number. Fatal "can not open package:%s" on failure; nothing in debug mode.
void Pkg_Open(const char *path);
void Pkg_Close(void);  // closes pkgFile and drops its index

// Reads the first member named `name` with data. Returns a malloc'd buffer holding the
// data and one zero byte (outErr 0, outSize the length), or none with outErr 1 (no
// file) or 2 (no such member, size 0, or cut short by the end of the file). Either out
// pointer may be null. The stream Pkg_Open opened is looked up in its index (walked
// again should the file's length change); any other stream is scanned from its first
// header, with the same results.
char *Pkg_Read(FILE *file, const char *name, int32_t *outSize, int32_t *outErr);
// Where the data of `name` lies in the open package (pkgFile), for a reader that streams
// it: the member Pkg_Read would return. False when there is none (or no package).
bool Pkg_Locate(const char *name, long *dataAt, int32_t *size);

// The size rule for a 12-byte header size field (leading non-digits skipped, 12th byte
// never read, octal). Returns -1 when the value does not fit an int32.
int32_t Pkg_ParseSize(const char field[12]);

// --- The walk over the headers, shared by the reader and the tools that list a package ---

// One header block as the walk meets it. Only the name and the size decide what a lookup
// finds; the checksum is told so that a tool can point at a damaged header, but a lookup
// ignores it (a writer that never filled it in made packages that load).
struct PkgHeader {
    char name[PKG_NAME_FIELD + 1];  // the name field, with a zero after it here
    bool nameEnds;                  // the field holds its own zero: a name a lookup can match
    int32_t size;                   // data bytes, or -1 when the size field cannot be read
    long dataAt;                    // file offset of the first data byte
    bool cutShort;                  // the file ends before the data does
    bool sumMatches;                // the checksum field agrees with the block (either sum tar writers use)
};

// Why a walk ended.
enum PkgWalkEnd {
    PKG_END_BLOCK,       // a header whose first byte is 0, as tar's end-of-archive blocks
    PKG_END_FILE,        // the file ends where the next header would be, or inside it
    PKG_END_BAD_SIZE,    // the last header visited has no readable size: the next cannot be located
    PKG_END_CUT_SHORT,   // the last header visited has data cut short by the end of the file
    PKG_END_VISITOR,     // the visitor asked to stop
    PKG_END_UNREADABLE,  // the file's length cannot be told, or a seek failed
};

// Calls `visit(header, context)` for every header from the first, in archive order,
// members of size 0 and a last damaged one included, until one of the ends above; `visit`
// returns true to stop. The file's length bounds every size, so a damaged header can
// neither send the walk past the end nor promise more data than the file holds. Moves the
// stream's position.
PkgWalkEnd Pkg_Walk(FILE *file, bool (*visit)(const PkgHeader *header, void *context), void *context);

// Whether a lookup can return the member: a name ending inside its field, and data, all
// of it in the file. Of several such members of one name, a lookup finds the first.
bool Pkg_Findable(const PkgHeader *header);
