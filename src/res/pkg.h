// The resource package: a tar archive read by member name, scanned from the start.
#pragma once

#include <stdint.h>
#include <stdio.h>

constexpr int PKG_BLOCK = 512;  // tar header and data block size

extern FILE *pkgFile;  // the open package, or none (debug mode, before Pkg_Open)

void Pkg_Open(const char *path);  // fatal "can not open package:%s" on failure; nothing in debug mode
void Pkg_Close(void);

// Reads the first member named `name` with data. Returns a malloc'd buffer holding the
// data and one zero byte (outErr 0, outSize the length), or none with outErr 1 (no
// file) or 2 (no such member, size 0, or cut short by the end of the file). Either out
// pointer may be null.
char *Pkg_Read(FILE *file, const char *name, int32_t *outSize, int32_t *outErr);

// The size rule for a 12-byte header size field (leading non-digits skipped, 12th byte
// never read, octal). Returns -1 when the value does not fit an int32.
int32_t Pkg_ParseSize(const char field[12]);
