// The browser's program entry. Under Asyncify, main's first nap already hands control
// back to the page, so a later `return` from main reaches no one: the end is an
// explicit exit, which runs the exit handler and tells the page (Module.onExit).
#include <emscripten.h>  // EM_ASM
#include <stdint.h>
#include <stdlib.h>      // exit

#include "engine/game.h"
#include "save/save.h"    // the layout's sizes and limits, SAVE_SLOTS

// The largest file the engine reads as a save: the record, the label count, the most
// label records a file may hold and the largest block. (A script with more definitions
// than SAVE_LABELS_MAX allows more records; no such game has been seen.)
constexpr long long WEB_SAVE_BYTES_MAX = SAVE_RECORD_SIZE + (long long)sizeof(int32_t) +
                                         (long long)SAVE_LABEL_SIZE * SAVE_LABELS_MAX + SAVE_BLOCK_MAX;
static_assert(WEB_SAVE_BYTES_MAX < INT32_MAX, "the limit passes to the page as an int");

int main(int argc, char **argv) {
    // The page's upload takes only what the engine would read as a save.
    EM_ASM({ Module['qmSaveSlots'] = $0; Module['qmSaveBytesMax'] = $1; }, SAVE_SLOTS, (int)WEB_SAVE_BYTES_MAX);
    exit(Game_Main(argc, argv));
}
