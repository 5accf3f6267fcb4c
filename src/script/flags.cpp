// The persistent flags $20 .. $29 and their file beside the saves.
#include "script/flags.h"

#include <errno.h>
#include <stdio.h>   // fopen
#include <string.h>  // memcmp, memcpy, strerror

#include "platform/sys.h"  // Sys_Fatal

// Holds the flags in one array that reads are served from, and mirrors it to disk. Flags_Load
// fills the array from the file, and a Flags_Set that changes a value writes all of it back. With
// flagsPath null, both leave the disk alone.
const char *flagsPath = FLAGS_PATH;

// Indexed by n - FLAG_FIRST, so $20 is element 0 and $29 is element 9.
static int32_t flags[FLAG_COUNT];

// Lowest byte first whatever the host's order: 258 is stored as 2, 1, 0, 0.
static void Put32(uint8_t *p, int32_t value) {
    const uint32_t v = (uint32_t)value;
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

static int32_t Get32(const uint8_t *p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= (uint32_t)p[i] << (8 * i);
    return (int32_t)v;
}

bool Flags_Is(int32_t n) { return n >= FLAG_FIRST && n <= STORY_VAR_LAST; }

// There is no range check here or in Flags_Set: n must already satisfy Flags_Is.
int32_t Flags_Get(int32_t n) { return flags[n - FLAG_FIRST]; }

void Flags_Reset(void) { memset(flags, 0, sizeof flags); }

void Flags_Set(int32_t n, int32_t value) {
    if (flags[n - FLAG_FIRST] == value) return;  // nothing to write
    flags[n - FLAG_FIRST] = value;
    if (!flagsPath) return;
    uint8_t data[FLAGS_FILE_SIZE];
    memcpy(data, FLAGS_MARKER, 4);
    Put32(data + 4, FLAGS_VERSION);
    Put32(data + 8, FLAG_COUNT);
    // The last flag starts at byte 12 + 4 * 9 = 48 and ends the 52-byte file exactly.
    for (int i = 0; i < FLAG_COUNT; i++) Put32(data + FLAGS_HEAD + 4 * i, flags[i]);
    const int err = Save_ReplaceFile(flagsPath, data, sizeof data);
    if (err != 0) Sys_Fatal("can not write flags file:%s:%s", flagsPath, strerror(err));
}

void Flags_Load(void) {
    // Zeroed first, so the early returns below leave every flag at 0.
    Flags_Reset();
    if (!flagsPath) return;
    FILE *f = fopen(flagsPath, "rb");
    if (!f) {
        if (errno == ENOENT) return;  // no play has set one yet
        Sys_Fatal("can not read flags file:%s:%s", flagsPath, strerror(errno));
    }
    uint8_t data[FLAGS_FILE_SIZE + 1];  // one more: a longer file is seen as such
    const size_t got = fread(data, 1, sizeof data, f);
    fclose(f);
    // The length is settled before any field is read, so the reads below stay within the bytes
    // fread filled.
    if (got != FLAGS_FILE_SIZE)
        Sys_Fatal("damaged flags file:%s (%zu bytes%s, want %d)", flagsPath, got,
                  got > FLAGS_FILE_SIZE ? " or more" : "", FLAGS_FILE_SIZE);
    if (memcmp(data, FLAGS_MARKER, 4) != 0)
        Sys_Fatal("damaged flags file:%s (no QMFL marker)", flagsPath);
    if (Get32(data + 4) != FLAGS_VERSION || Get32(data + 8) != FLAG_COUNT)
        Sys_Fatal("damaged flags file:%s (version %d with %d flags, want version %d with %d)", flagsPath,
                  Get32(data + 4), Get32(data + 8), FLAGS_VERSION, FLAG_COUNT);
    // Reached only once length, marker, version and count all agree.
    for (int i = 0; i < FLAG_COUNT; i++) flags[i] = Get32(data + FLAGS_HEAD + 4 * i);
}
