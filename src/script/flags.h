// Persistent flags: variables that outlive a play-through (endings seen, a route opened),
// kept in a file of their own beside the saves. New game and load leave them alone.
#pragma once

#include <stdint.h>

#include "save/save.h"  // VAR_COUNT

// $20 .. $29: numbers the language's variables stop short of, so that an older reader
// stops at them ("variable out of range") instead of reading something else.
constexpr int FLAG_FIRST = VAR_COUNT;
constexpr int FLAG_COUNT = 10;
constexpr int STORY_VAR_LAST = FLAG_FIRST + FLAG_COUNT - 1;  // the highest "$n" of all

// The file, little-endian, 52 bytes:
//   0  4  FLAGS_MARKER, the bytes "QMFL"
//   4  4  version: FLAGS_VERSION
//   8  4  FLAG_COUNT
//  12 40  the values of $20 .. $29, int32 each
constexpr char FLAGS_MARKER[] = "QMFL";
constexpr int FLAGS_VERSION = 1;
constexpr int FLAGS_HEAD = 12;
constexpr int FLAGS_FILE_SIZE = FLAGS_HEAD + 4 * FLAG_COUNT;
constexpr const char *FLAGS_PATH = "qms/save/flags.qmf";

extern const char *flagsPath;  // FLAGS_PATH; none: kept in memory only (quillmere-check)

bool Flags_Is(int32_t n);  // $n is a persistent flag
int32_t Flags_Get(int32_t n);
// Sets $n (a flag) and, when its value changes, writes the whole file anew; a write that
// fails is "can not write flags file:%s:<the system's reason>", the old file intact.
void Flags_Set(int32_t n, int32_t value);
// Reads the file at start-up: none there is all zeros; one not laid out as above is
// "damaged flags file:%s (<why>)".
void Flags_Load(void);
void Flags_Reset(void);  // all zero, nothing written (tests and tools)
