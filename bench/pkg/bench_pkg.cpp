// bench_pkg: Pkg_Open time and mean Pkg_Read time for the first, middle and last member
// and for a missing name, in packages of 2,000 and 100,000 members, through pkgFile's
// index and, for comparison, by the scan any other stream gets. Shows whether a lookup's
// cost grows with the member count. Then the time of `quillmere-pack --list` on packages
// of 1,000, 10,000 and 100,000 members, which shows whether a listing grows faster than
// the package. Prints figures; asserts nothing.
#include <malloc.h>  // mallinfo2: the index's heap
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>  // WEXITSTATUS: the listing's status
#include <unistd.h>

#include <chrono>
#include <numeric>  // std::accumulate: the header checksum
#include <string>

#include "res/pkg.h"

static const int MEMBER_COUNTS[] = {2000, 100000};
static const int LIST_MEMBER_COUNTS[] = {1000, 10000, 100000};
static const int LIST_LIMIT_S = 120;  // a listing that takes longer is stopped and shown as such
static const double MIN_SPENT_US = 300000;  // each figure is a mean over at least this much time
static const int MIN_RUNS = 5;

// Data sizes from a few hundred bytes to a few KiB, like scripts and small pictures.
static int MemberSize(int i) { return 300 + (i * 613) % 6000; }

static void MemberName(int i, char *dst, size_t size) { snprintf(dst, size, "media/item%06d.bmp", i); }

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

// The data of a member is left as a hole (zero bytes, no disk) but for its first
// block, so a package of 100,000 members stays cheap to write.
static bool WritePackage(const std::string &path, int members) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    char data[PKG_BLOCK];
    for (int i = 0; i < members; i++) {
        char name[64];
        MemberName(i, name, sizeof name);
        int size = MemberSize(i);
        WriteHeader(f, name, size);
        memset(data, 'a' + i % 26, sizeof data);
        fwrite(data, 1, sizeof data, f);
        long padded = (size + PKG_BLOCK - 1) / PKG_BLOCK * PKG_BLOCK;
        fseek(f, padded - PKG_BLOCK, SEEK_CUR);
    }
    static const char end[2 * PKG_BLOCK] = {0};
    fwrite(end, 1, sizeof end, f);
    return fclose(f) == 0;
}

// Mean microseconds of one lookup of `name` in the open package; -1 if the result is
// not the expected one (found or not).
static double MeanLookup(FILE *file, const char *name, bool present) {
    auto start = std::chrono::steady_clock::now();
    int runs = 0;
    double spent = 0;
    while (runs < MIN_RUNS || spent < MIN_SPENT_US) {
        int32_t err = 0;
        char *data = Pkg_Read(file, name, NULL, &err);
        if ((err == 0) != present) return -1;
        free(data);
        runs++;
        spent = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
    return spent / runs;
}

static bool Measure(const char *dir, int members) {
    std::string path = std::string(dir) + "/game.qmp";
    if (!WritePackage(path, members)) {
        fprintf(stderr, "bench_pkg: can not write %s\n", path.c_str());
        return false;
    }
    char first[64], middle[64], last[64];
    MemberName(0, first, sizeof first);
    MemberName(members / 2, middle, sizeof middle);
    MemberName(members - 1, last, sizeof last);

    // The scan first, which also brings the whole file into the page cache.
    FILE *plain = fopen(path.c_str(), "rb");
    if (!plain) return false;
    double scanUs[2] = {MeanLookup(plain, last, true), MeanLookup(plain, "media/none.bmp", false)};
    fclose(plain);

    size_t heapBefore = mallinfo2().uordblks;
    auto start = std::chrono::steady_clock::now();
    Pkg_Open(path.c_str());
    double openUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    double indexKib = ((double)mallinfo2().uordblks - (double)heapBefore) / 1024;  // the stream's buffer too
    fseek(pkgFile, 0, SEEK_END);
    long bytes = ftell(pkgFile);
    double us[4] = {MeanLookup(pkgFile, first, true), MeanLookup(pkgFile, middle, true),
                    MeanLookup(pkgFile, last, true), MeanLookup(pkgFile, "media/none.bmp", false)};
    Pkg_Close();
    remove(path.c_str());

    printf("package: %d members, %ld bytes; Pkg_Open (with the index) %.0f us, %.0f KiB of heap\n", members,
           bytes, openUs, indexKib);
    printf("  Pkg_Read mean, indexed: first %.2f us, middle %.2f us, last %.2f us, missing %.2f us\n", us[0],
           us[1], us[2], us[3]);
    printf("  Pkg_Read mean, scanned: last %.2f us, missing %.2f us\n", scanUs[0], scanUs[1]);
    for (double u : us)
        if (u < 0) return false;
    return scanUs[0] >= 0 && scanUs[1] >= 0;
}

#ifdef QM_PACK_TOOL
// Wall time of one `quillmere-pack --list`, its output thrown away.
static bool MeasureList(const char *dir, int members) {
    std::string path = std::string(dir) + "/list.qmp";
    if (!WritePackage(path, members)) {
        fprintf(stderr, "bench_pkg: can not write %s\n", path.c_str());
        return false;
    }
    const std::string command = "timeout " + std::to_string(LIST_LIMIT_S) + " " QM_PACK_TOOL " --list " + path +
                                " >/dev/null";
    auto start = std::chrono::steady_clock::now();
    int rc = system(command.c_str());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    remove(path.c_str());
    int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    if (status == 124)
        printf("quillmere-pack --list, %d members: stopped after %d s\n", members, LIST_LIMIT_S);
    else
        printf("quillmere-pack --list, %d members: %.3f s (%.2f us a member), status %d\n", members, s,
               s * 1e6 / members, status);
    return status == 0 || status == 124;
}
#endif

int main(void) {
    char dir[] = "/tmp/bench_pkg.XXXXXX";
    if (!mkdtemp(dir)) {
        perror("mkdtemp");
        return 1;
    }
    bool ok = true;
    for (int members : MEMBER_COUNTS) ok = Measure(dir, members) && ok;
#ifdef QM_PACK_TOOL
    for (int members : LIST_MEMBER_COUNTS) ok = MeasureList(dir, members) && ok;
#endif
    rmdir(dir);
    return ok ? 0 : 1;
}
