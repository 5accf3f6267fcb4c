// Labels: recorded as they are executed or passed by a forward scan.
#pragma once

#include <stdint.h>

#include "script/dlist.h"

constexpr int LABEL_NAME_MAX = 32;  // name field, terminator included: 31 bytes of name

struct Label {
    char name[LABEL_NAME_MAX];  // without the ':' of the definition
    int32_t offset;             // script offset just past the definition token
};

extern DList *labelList;  // the installed script's labels in recording order, one a name; owns its Labels

// Appends a record unless the name has one already (the first record of a name is the
// one jumps take); a name over 31 bytes is a fatal report naming the limit.
void Label_Add(const char *name, int32_t offset);
// Seeks to the first record of `name`, or scans forward recording every definition it
// passes; fatal "undefined label:%s" at the end marker. `name` must not be `token`.
void Label_Goto(const char *name);
void Label_Clear(void);  // empties labelList, freeing the records
