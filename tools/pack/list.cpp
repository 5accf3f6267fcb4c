// quillmere-pack --list: the members of a package as the engine's reader finds them.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>

#include "pack.h"
#include "res/pkg.h"  // Pkg_ParseSize, Pkg_Read: the engine's own reader

// Header fields, as the engine reads them.
constexpr int NAME_FIELD = 100;
constexpr int SIZE_OFFSET = 124;

// Walks the headers the way a lookup does and asks Pkg_Read for every member that has
// data, so that "found" below is the engine's answer, not a second opinion.
int Pack_List(const char *packagePath) {
    FILE *f = fopen(packagePath, "rb");
    if (!f) {
        fprintf(stderr, "quillmere-pack: can not open %s: %s\n", packagePath, strerror(errno));
        return 1;
    }
    long end = -1;
    if (fseek(f, 0, SEEK_END) == 0) end = ftell(f);
    if (end < 0) {
        fprintf(stderr, "quillmere-pack: can not read %s\n", packagePath);
        fclose(f);
        return 1;
    }

    std::set<std::string> seen;  // names of members with data: a later one is hidden
    int members = 0;
    int found = 0;
    int status = 0;
    long at = 0;  // offset of the next header
    const char *ending = "the end of the file (no end-of-archive block)";
    for (;;) {
        unsigned char header[PKG_BLOCK];
        if (fseek(f, at, SEEK_SET) != 0 || fread(header, 1, PKG_BLOCK, f) != (size_t)PKG_BLOCK) break;
        if (header[0] == 0) {
            ending = "end-of-archive block";
            break;
        }
        members++;
        size_t nameLength = strnlen((const char *)header, NAME_FIELD);
        std::string name((const char *)header, nameLength);
        int32_t size = Pkg_ParseSize((const char *)header + SIZE_OFFSET);
        long dataAt = at + PKG_BLOCK;
        if (size < 0) {
            printf("%10s  %s  (size field unreadable: the scan stops here)\n", "?", name.c_str());
            ending = "an unreadable size field";
            break;
        }
        if (size > end - dataAt) {
            printf("%10d  %s  (cut short by the end of the file: never found, the scan stops here)\n",
                   size, name.c_str());
            ending = "a member cut short";
            break;
        }
        at = dataAt + ((long)size + PKG_BLOCK - 1) / PKG_BLOCK * PKG_BLOCK;
        if (size == 0) {
            printf("%10d  %s  (empty: never found)\n", size, name.c_str());
            continue;
        }
        if (nameLength == (size_t)NAME_FIELD) {
            printf("%10d  %.100s  (name fills its field: never found)\n", size, name.c_str());
            continue;
        }
        if (!seen.insert(name).second) {
            printf("%10d  %s  (hidden by an earlier member of this name)\n", size, name.c_str());
            continue;
        }
        int32_t readSize = -1;
        int32_t err = -1;
        free(Pkg_Read(f, name.c_str(), &readSize, &err));
        if (err != 0 || readSize != size) {
            // The walk above and the engine disagree: the listing would mislead.
            printf("%10d  %s  (engine reads: error %d, size %d)\n", size, name.c_str(), err, readSize);
            status = 3;
            continue;
        }
        found++;
        printf("%10d  %s\n", size, name.c_str());
    }
    fclose(f);
    printf("%d members, %d found by the engine; the scan ends at %s\n", members, found, ending);
    return status;
}
