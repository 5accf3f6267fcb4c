// The game state record and the save files (record, then the label list).
#pragma once

#include <stdint.h>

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

extern GameState gameState;  // the game in progress

void Save_NewGame(void);            // resets the record and installs "main.qms"
void Save_Write(const char *path);  // atomic replace; fatal "can not save to %s"
void Save_Load(const char *path);   // checked; fatal "can not load to %s" or a damage report
