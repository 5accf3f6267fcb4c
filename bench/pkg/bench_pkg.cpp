// bench_pkg: mean Pkg_Read time for the first and the last member of a 2,000-member
// package. Every lookup scans from the first header, so the last member costs one
// header read and one seek per member before it. Prints figures; asserts nothing.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <numeric>  // std::accumulate: the header checksum
#include <string>

#include "res/pkg.h"

static const int MEMBERS = 2000;
static const int FIRST_RUNS = 20000;
static const int LAST_RUNS = 200;

// Data sizes from a few hundred bytes to a few KiB, like scripts and small pictures.
static int MemberSize(int i) { return 300 + (i * 613) % 6000; }

static void MemberName(int i, char *dst, size_t size) { snprintf(dst, size, "media/item%04d.bmp", i); }

// A ustar header as tar writes it (the checksum is right, so tar can read the file too).
static void WriteHeader(FILE *f, const char *name, int size) {
    unsigned char h[PKG_BLOCK];
    memset(h, 0, sizeof h);
    snprintf((char *)h, 100, "%s", name);
    memcpy(h + 100, "0000644", 8);
    memcpy(h + 108, "0000000", 8);
    memcpy(h + 116, "0000000", 8);
    snprintf((char *)h + 124, 12, "%011o", (unsigned)size);
    memcpy(h + 136, "00000000000", 12);
    h[156] = '0';
    memcpy(h + 257, "ustar", 6);
    memcpy(h + 263, "00", 2);
    memset(h + 148, ' ', 8);
    unsigned sum = std::accumulate(h, h + sizeof h, 0u);
    snprintf((char *)h + 148, 8, "%06o", sum);
    fwrite(h, 1, sizeof h, f);
}

static bool WritePackage(const std::string &path) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    static char data[8192];
    for (int i = 0; i < MEMBERS; i++) {
        char name[64];
        MemberName(i, name, sizeof name);
        int size = MemberSize(i);
        WriteHeader(f, name, size);
        memset(data, 'a' + i % 26, sizeof data);
        int padded = (size + PKG_BLOCK - 1) / PKG_BLOCK * PKG_BLOCK;
        memset(data + size, 0, (size_t)(padded - size));
        fwrite(data, 1, (size_t)padded, f);
    }
    static const char end[2 * PKG_BLOCK] = {0};
    fwrite(end, 1, sizeof end, f);
    return fclose(f) == 0;
}

// Mean microseconds of one lookup of `name`; -1 if the member is not found.
static double MeanLookup(FILE *f, const char *name, int runs) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; i++) {
        int32_t err = 0;
        char *data = Pkg_Read(f, name, NULL, &err);
        if (err != 0) return -1;
        free(data);
    }
    std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / runs;
}

int main(void) {
    char dir[] = "/tmp/bench_pkg.XXXXXX";
    if (!mkdtemp(dir)) {
        perror("mkdtemp");
        return 1;
    }
    std::string path = std::string(dir) + "/game.qmp";
    if (!WritePackage(path)) {
        fprintf(stderr, "bench_pkg: can not write %s\n", path.c_str());
        return 1;
    }
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return 1;
    fseek(f, 0, SEEK_END);
    long bytes = ftell(f);

    char first[64], last[64];
    MemberName(0, first, sizeof first);
    MemberName(MEMBERS - 1, last, sizeof last);
    MeanLookup(f, last, 5);  // warm the page cache
    double firstUs = MeanLookup(f, first, FIRST_RUNS);
    double lastUs = MeanLookup(f, last, LAST_RUNS);
    fclose(f);
    remove(path.c_str());
    rmdir(dir);

    printf("package: %d members, %ld bytes\n", MEMBERS, bytes);
    printf("Pkg_Read first member: %.2f us mean over %d lookups\n", firstUs, FIRST_RUNS);
    printf("Pkg_Read last member:  %.2f us mean over %d lookups (%.3f us per member passed)\n", lastUs,
           LAST_RUNS, lastUs / (MEMBERS - 1));
    return firstUs < 0 || lastUs < 0 ? 1 : 0;
}
