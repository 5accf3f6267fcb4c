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

static const Label *Label_Find(const char *name) {
    for (const ListNode *n = labelList ? labelList->head : nullptr; n; n = n->next) {
        const Label *label = static_cast<const Label *>(n->item);
        if (strcmp(label->name, name) == 0) return label;
    }
    return nullptr;
}

void Label_Add(const char *name, int32_t offset) {
    Label_CheckName(name);
    if (!labelList) labelList = DList_Create();
    Label *label = static_cast<Label *>(calloc(1, sizeof *label));
    if (!label) Sys_Fatal("Label_Add:out of memory");
    Str_Copy(label->name, sizeof label->name, name, "label name");
    label->offset = offset;
    DList_PushBack(labelList, label);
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
    if (!labelList) {
        labelList = DList_Create();
        return;
    }
    DList_Clear(labelList, Label_Free);
}
