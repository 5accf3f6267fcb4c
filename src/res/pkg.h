// The resource package: a tar archive read by member name.
#pragma once

#include <stdint.h>
#include <stdio.h>

constexpr int PKG_BLOCK = 512;  // tar header and data block size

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
