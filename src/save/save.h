// The game state record and the save files (record, then the label list).
#pragma once

#include <stddef.h>  // size_t
#include <stdint.h>

#include "script/label.h"  // LABEL_NAME_MAX

constexpr int VAR_COUNT = 20;       // $0 .. $19
constexpr int RES_NAME_MAX = 128;       // script and image names, terminator included
constexpr int SPEAKER_MAX = 32;     // speaker name, terminator included
constexpr int CHOICE_SLOTS = 20;    // choice list capacity
constexpr int SLOT_COUNT = 9;       // character slots of the stage

struct SlotPos {
    int32_t x, y;
};

// In memory choiceSlots holds heap texts; on disk the record is written field by field
// in the fixed 1680-byte layout below, with 4 bytes per choice slot.
struct GameState {
    int32_t vars[VAR_COUNT];
    char scriptName[RES_NAME_MAX];
    int32_t scriptOffset;
    int32_t choiceCount;
    char *choiceSlots[CHOICE_SLOTS];
    char bgName[RES_NAME_MAX];
    char slotImage[SLOT_COUNT][RES_NAME_MAX];
    SlotPos slotPos[SLOT_COUNT];
    char speakerName[SPEAKER_MAX];
};

// File layout.
constexpr int SAVE_OFF_VARS = 0;
constexpr int SAVE_OFF_SCRIPT_NAME = 80;
constexpr int SAVE_OFF_SCRIPT_OFFSET = 208;
constexpr int SAVE_OFF_CHOICE_COUNT = 212;
constexpr int SAVE_OFF_CHOICE_SLOTS = 216;
constexpr int SAVE_OFF_BG_NAME = 296;
constexpr int SAVE_OFF_SLOT_IMAGE = 424;
constexpr int SAVE_OFF_SLOT_POS = 1576;
constexpr int SAVE_OFF_SPEAKER = 1648;
constexpr int SAVE_RECORD_SIZE = 1680;  // GameState on disk
constexpr int SAVE_LABEL_SIZE = 36;     // 32-byte name, int32 offset
static_assert(SAVE_OFF_SPEAKER + SPEAKER_MAX == SAVE_RECORD_SIZE, "save record layout");

// The optional block after the label records, where what the language's save files have
// no field for is kept. A file without it is read as before; a file with it holds
// exactly one, up to its end. All integers int32, little-endian.
//   0   4  SAVE_BLOCK_MARKER, the bytes "QMEX"
//   4   4  version: 1 is this layout; a later one only adds to the body's end
//   8   4  body length in bytes: SAVE_BLOCK_BODY_V1 for version 1, at least that for later
//  12 128  music: resource name of the music playing, zero-terminated; "" for none
constexpr char SAVE_BLOCK_MARKER[] = "QMEX";
constexpr int SAVE_BLOCK_VERSION = 1;
constexpr int SAVE_BLOCK_HEAD = 12;                 // marker, version, body length
constexpr int SAVE_BLOCK_OFF_MUSIC = 0;             // in the body
constexpr int SAVE_BLOCK_BODY_V1 = RES_NAME_MAX;    // the music's name field
constexpr int SAVE_BLOCK_MAX = 65536;               // a longer block is refused unread

// A play records a label definition again each time it passes it, so a long play may
// hold more records than its script has definitions. A file may hold this many, or as
// many as its script has definitions if that is more; beyond that it is refused rather
// than trusted (a writer that would go past it leaves out the repeated records, which
// no jump ever reads).
constexpr int SAVE_LABELS_MAX = 65536;
constexpr int SAVE_REPORT_MAX = 384;  // one refusal report, its path included

constexpr int SAVE_SLOTS = 15;      // slot n (0 .. 14) is the file qms/save/<n>.qmd
constexpr int SAVE_PATH_MAX = 128;  // a slot's path, terminator included

extern GameState gameState;  // the game in progress

// What a save file is to the current game.
enum SaveVerdict {
    SAVE_FITS,        // loads and resumes before a dialogue line of the script it names
    SAVE_UNREADABLE,  // "can not load to %s": missing, not a regular file, a failed read
    SAVE_DAMAGED,     // "damaged save file:%s (%s)": not laid out as a save file
    SAVE_MISFIT,      // "save file does not fit the game's script:%s (%s)": another version's
                      // (its script, its labels or a picture of its stage are not the game's)
};

// The outcome of reading one file, for the slot screen and quillmere-check.
struct SaveCheck {
    SaveVerdict verdict;
    char report[SAVE_REPORT_MAX];   // the refusal as the engine words it; "" when it fits
    char scriptName[RES_NAME_MAX];  // the script the file names; "" if not read that far
    int32_t scriptOffset;           // as saved
    bool resumeFits;                // scriptOffset is where the play stands before a line
    int32_t labelCount;             // records in the file
    int32_t labelsAllowed;          // records its script allows (SAVE_LABELS_MAX at least)
    bool hasBlock;                  // the file ends with the block after its label records
    char music[RES_NAME_MAX];       // the block's music, "" none (or no block)
    bool musicMissing;              // the game has no such music: the load plays on without it
    int32_t badLabel;               // first record that is no definition of the script, or -1
    char badLabelName[LABEL_NAME_MAX];
    int32_t badLabelOffset;
};

void Save_NewGame(void);  // resets the record and installs "main.qms"

void Save_SlotPath(char *dst, size_t size, int slot);  // "qms/save/<slot>.qmd"; slot 0 .. SAVE_SLOTS-1

// Writes the game to a temporary file of its own beside `path` (created exclusively,
// never through a link) and renames it over `path`, with SIGTERM, SIGINT and SIGHUP held
// back meanwhile: `path` always holds one whole save, the old or the new. A file at
// `path` that is read-only, or that we may not write, is kept: the save fails. On failure
// returns false with "can not save to %s:<the system's reason>" in `report`, the old
// file and the game untouched.
bool Save_TryWrite(const char *path, char *report, size_t size);
void Save_Write(const char *path);  // Save_TryWrite; a failure is its fatal report
// The same write for any other file of the game's: `size` bytes replace `path` whole or
// not at all, by a temporary file, fsync and rename, the ending signals held back.
// Returns 0, or the errno of the step that failed (the old file untouched).
int Save_ReplaceFile(const char *path, const void *data, size_t size);

// True when `path` is a regular file (through a link too) that opens for reading: a
// file we may not read, a FIFO (never waited on) or a folder at a slot is an empty slot.
bool Save_IsFile(const char *path);
// Reads and checks `path` against the script it names: the whole layout, the resume
// offset (where the interpreter stands before a dialogue line of that script), every
// label record (where one of its definitions ends) and their number, the names (none
// leads out of the media folder). A script or a stage picture the game does not have
// makes it another version's save; music it does not have is left out. Only text a play
// of the script can read is read, and nothing in it is fatal (a token over the limit
// ends a play there). Touches nothing of the running game.
void Save_Check(const char *path, SaveCheck *out);
// Save_Check, then on SAVE_FITS installs the file's game: the record, its script at the
// saved offset and its labels. Otherwise the game in progress is left as it was.
bool Save_TryLoad(const char *path, SaveCheck *out);
void Save_Load(const char *path);  // Save_TryLoad; a refusal is its fatal report
