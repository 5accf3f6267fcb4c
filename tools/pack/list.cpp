// quillmere-pack --list: the members of a package as the engine's reader finds them.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <unordered_set>

#include "pack.h"
#include "res/pkg.h"  // Pkg_Walk, Pkg_Findable: the engine's own walk and rule

namespace {

struct Listing {
    std::unordered_set<std::string> seen;  // names found: a later member of one is hidden
    int members;
    int found;
    int badSums;
};

// One line a header: size, name, and why the engine never returns it. A checksum that
// does not match is said on any line; the engine reads the member all the same.
bool ListOne(const PkgHeader *h, void *context) {
    Listing *l = static_cast<Listing *>(context);
    l->members++;
    const char *sumNote = h->sumMatches ? "" : "  (header checksum does not match)";
    if (!h->sumMatches) l->badSums++;
    if (h->size < 0) {
        printf("%10s  %s  (size field unreadable: the scan stops here)%s\n", "?", h->name, sumNote);
    } else if (h->cutShort) {
        printf("%10d  %s  (cut short by the end of the file: never found, the scan stops here)%s\n", h->size,
               h->name, sumNote);
    } else if (h->size == 0) {
        printf("%10d  %s  (empty: never found)%s\n", h->size, h->name, sumNote);
    } else if (!h->nameEnds) {
        printf("%10d  %s  (name fills its field: never found)%s\n", h->size, h->name, sumNote);
    } else if (!l->seen.insert(h->name).second) {
        printf("%10d  %s  (hidden by an earlier member of this name)%s\n", h->size, h->name, sumNote);
    } else {
        l->found++;
        printf("%10d  %s%s\n", h->size, h->name, sumNote);
    }
    return false;
}

}  // namespace

// One walk, the engine's: what it calls found is what a lookup returns.
int Pack_List(const char *packagePath) {
    FILE *f = fopen(packagePath, "rb");
    if (!f) {
        fprintf(stderr, "quillmere-pack: can not open %s: %s\n", packagePath, strerror(errno));
        return 1;
    }
    Listing listing{{}, 0, 0, 0};
    const PkgWalkEnd end = Pkg_Walk(f, ListOne, &listing);
    fclose(f);
    const char *ending = "";
    switch (end) {
    case PKG_END_BLOCK: ending = "end-of-archive block"; break;
    case PKG_END_FILE: ending = "the end of the file (no end-of-archive block)"; break;
    case PKG_END_BAD_SIZE: ending = "an unreadable size field"; break;
    case PKG_END_CUT_SHORT: ending = "a member cut short"; break;
    case PKG_END_VISITOR: ending = "the listing's request"; break;  // ListOne never asks
    case PKG_END_UNREADABLE:
        fprintf(stderr, "quillmere-pack: can not read %s\n", packagePath);
        return 1;
    }
    printf("%d members, %d found by the engine; the scan ends at %s\n", listing.members, listing.found, ending);
    if (listing.badSums > 0)
        printf("%d %s a checksum that does not match (damaged, or written by a tool that leaves it out); "
               "the engine reads them all the same\n",
               listing.badSums, listing.badSums == 1 ? "header has" : "headers have");
    return 0;
}
