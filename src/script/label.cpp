// Labels: recorded when executed or passed by a forward scan, looked up by exact name.
#include "script/label.h"

#include <assert.h>
#include <stdlib.h>  // malloc, free
#include <string.h>

#include "platform/sys.h"    // Sys_Fatal, Str_Copy
#include "script/script.h"   // token, Script_NextToken, Script_Tell, Script_Seek

DList *labelList;

static void Label_Free(void *item) { free(item); }

// Refuses a name that does not fit a record, naming it and the limit; a longer name
// could never be told apart from another one with the same first 31 bytes.
static void Label_CheckName(const char *name) {
    if (strlen(name) > LABEL_NAME_MAX - 1)
        Sys_Fatal("label name too long (limit %d bytes):%s", LABEL_NAME_MAX - 1, name);
}

// The first record of each name, by name: the one every jump takes. Open addressing over
// a power-of-two table, at most half full; it holds pointers into labelList's records
// and is emptied with them.
static struct {
    const Label **slots;
    size_t capacity;
    size_t used;
} firsts;

static size_t Label_Hash(const char *name) {
    size_t h = 2166136261u;  // FNV-1a
    for (const unsigned char *p = (const unsigned char *)name; *p; p++) h = (h ^ *p) * 16777619u;
    return h;
}

static const Label **Label_Slot(const char *name) {
    size_t i = Label_Hash(name) & (firsts.capacity - 1);
    while (firsts.slots[i] && strcmp(firsts.slots[i]->name, name) != 0) i = (i + 1) & (firsts.capacity - 1);
    return &firsts.slots[i];
}

static void Label_Index(const Label *label) {
    if (2 * (firsts.used + 1) > firsts.capacity) {
        const Label **old = firsts.slots;
        const size_t oldCapacity = firsts.capacity;
        firsts.capacity = oldCapacity ? 2 * oldCapacity : 64;
        firsts.slots = static_cast<const Label **>(calloc(firsts.capacity, sizeof *firsts.slots));
        if (!firsts.slots) Sys_Fatal("Label_Add:out of memory");
        for (size_t i = 0; i < oldCapacity; i++)
            if (old[i]) *Label_Slot(old[i]->name) = old[i];
        free(old);
    }
    *Label_Slot(label->name) = label;
    firsts.used++;
}

static const Label *Label_Find(const char *name) {
    return firsts.capacity ? *Label_Slot(name) : nullptr;
}

// A name already recorded is not recorded again: its first record is the one every
// jump takes, so a second could never be read, and a loop that passes a definition on
// every turn would otherwise grow the list without end.
void Label_Add(const char *name, int32_t offset) {
    Label_CheckName(name);
    if (!labelList) labelList = DList_Create();
    if (Label_Find(name)) return;
    Label *label = static_cast<Label *>(calloc(1, sizeof *label));
    if (!label) Sys_Fatal("Label_Add:out of memory");
    Str_Copy(label->name, sizeof label->name, name, "label name");
    label->offset = offset;
    DList_PushBack(labelList, label);
    Label_Index(label);
}

void Label_Goto(const char *name) {
    assert(name != token);  // the scan below overwrites token
    Label_CheckName(name);

    const Label *known = Label_Find(name);
    if (known) {
        Script_Seek(known->offset);
        return;
    }

    // Not seen yet: read ahead, recording every definition on the way so that later
    // jumps to those labels need no scan.
    for (;;) {
        Script_NextToken();
        if (strcmp(token, "!") == 0) Sys_Fatal("undefined label:%s", name);
        if (token[0] != ':') continue;
        Label_Add(token + 1, Script_Tell());
        if (strcmp(token + 1, name) == 0) return;
    }
}

void Label_Clear(void) {
    free(firsts.slots);
    firsts.slots = nullptr;
    firsts.capacity = 0;
    firsts.used = 0;
    if (!labelList) {
        labelList = DList_Create();
        return;
    }
    DList_Clear(labelList, Label_Free);
}
