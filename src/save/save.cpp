// The game state record, new games, and the save files.
//
// A file is built and checked whole in memory, field by field in the fixed little-endian
// layout of save.h, so it is the same on every host. Writing goes to a temporary file
// that replaces the old one only once it is complete; reading checks the whole file and
// the script it names before anything of the running game is touched.
#include "save/save.h"

#include <assert.h>
#include <fcntl.h>     // open, for syncing the folder
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>  // mkdir
#include <unistd.h>    // fsync, close

#include "platform/sys.h"    // Sys_Fatal, Str_Copy, Str_Format
#include "res/res.h"         // Res_LoadText
#include "script/label.h"    // labelList, Label_Add
#include "script/script.h"   // Script_SetBuffer, Script_Seek
#include "sound/sound.h"     // soundMusic

constexpr int TEMP_PATH_MAX = 1024;  // a save path with ".tmp" appended; slot paths are short
constexpr int SAVE_HEAD_SIZE = SAVE_RECORD_SIZE + 4;  // the record and labelCount
constexpr int SAVE_CHOICE_BYTES = 4;                  // a choice slot on disk, any pointer width

static_assert(sizeof(GameState::vars) == SAVE_OFF_SCRIPT_NAME - SAVE_OFF_VARS, "vars layout");
static_assert(sizeof(GameState::scriptName) == SAVE_OFF_SCRIPT_OFFSET - SAVE_OFF_SCRIPT_NAME,
              "scriptName layout");
static_assert(CHOICE_SLOTS * SAVE_CHOICE_BYTES == SAVE_OFF_BG_NAME - SAVE_OFF_CHOICE_SLOTS,
              "choiceSlots layout");
static_assert(sizeof(GameState::bgName) == SAVE_OFF_SLOT_IMAGE - SAVE_OFF_BG_NAME, "bgName layout");
static_assert(sizeof(GameState::slotImage) == SAVE_OFF_SLOT_POS - SAVE_OFF_SLOT_IMAGE,
              "slotImage layout");
static_assert(SLOT_COUNT * 8 == SAVE_OFF_SPEAKER - SAVE_OFF_SLOT_POS, "slotPos layout");
static_assert(sizeof(GameState::speakerName) == SPEAKER_MAX, "speakerName layout");
static_assert(SAVE_LABEL_SIZE == LABEL_NAME_MAX + 4, "label record layout");

GameState gameState;

// The file being loaded. Held here rather than in a local so that a fatal report from
// the script loader leaves no block without an owner; freed at the next load.
static uint8_t *loadData;

static void Put32(uint8_t *p, int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

static int32_t Get32(const uint8_t *p) {
    uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(u);
}

// The name up to its terminator, then zeros: what lies after the terminator in memory
// never reaches a file.
static void PutName(uint8_t *p, const char *name, size_t size) {
    const void *end = memchr(name, 0, size);
    assert(end);  // every writer of a name field goes through Str_Copy
    size_t n = end ? static_cast<size_t>(static_cast<const char *>(end) - name) : size - 1;
    memset(p, 0, size);
    memcpy(p, name, n);
}

static bool HasTerminator(const uint8_t *p, size_t size) { return memchr(p, 0, size) != nullptr; }

// Only the first choiceCount texts are owned by the list; the rest mean nothing.
static void Save_DropChoices(void) {
    for (int32_t i = 0; i < gameState.choiceCount && i < CHOICE_SLOTS; i++) {
        free(gameState.choiceSlots[i]);
        gameState.choiceSlots[i] = nullptr;
    }
    gameState.choiceCount = 0;
}

void Save_NewGame(void) {
    memset(gameState.vars, 0, sizeof gameState.vars);
    memset(gameState.scriptName, 0, sizeof gameState.scriptName);
    Str_Copy(gameState.scriptName, sizeof gameState.scriptName, "main.qms", "script name");
    Save_DropChoices();  // texts left by an earlier play that ended before its "sl"
    gameState.scriptOffset = 0;
    memset(gameState.bgName, 0, sizeof gameState.bgName);
    memset(gameState.speakerName, 0, sizeof gameState.speakerName);
    for (char *image : gameState.slotImage) memset(image, 0, RES_NAME_MAX);
    soundMusic[0] = '\0';  // no music until the script asks for it
    Script_SetBuffer(Res_LoadText(gameState.scriptName));
    Script_Seek(gameState.scriptOffset);
}

// --- Writing ---

static void Save_Encode(uint8_t *out, int32_t labelCount) {
    const GameState &g = gameState;
    memset(out, 0, SAVE_HEAD_SIZE);
    for (int i = 0; i < VAR_COUNT; i++) Put32(out + SAVE_OFF_VARS + 4 * i, g.vars[i]);
    PutName(out + SAVE_OFF_SCRIPT_NAME, g.scriptName, sizeof g.scriptName);
    Put32(out + SAVE_OFF_SCRIPT_OFFSET, g.scriptOffset);
    Put32(out + SAVE_OFF_CHOICE_COUNT, g.choiceCount);
    // choiceSlots: zeros; a pointer means nothing outside this run.
    PutName(out + SAVE_OFF_BG_NAME, g.bgName, sizeof g.bgName);
    for (int s = 0; s < SLOT_COUNT; s++) {
        PutName(out + SAVE_OFF_SLOT_IMAGE + RES_NAME_MAX * s, g.slotImage[s], RES_NAME_MAX);
        Put32(out + SAVE_OFF_SLOT_POS + 8 * s, g.slotPos[s].x);
        Put32(out + SAVE_OFF_SLOT_POS + 8 * s + 4, g.slotPos[s].y);
    }
    PutName(out + SAVE_OFF_SPEAKER, g.speakerName, sizeof g.speakerName);
    Put32(out + SAVE_RECORD_SIZE, labelCount);

    uint8_t *rec = out + SAVE_HEAD_SIZE;
    for (const ListNode *n = labelList ? labelList->head : nullptr; n; n = n->next) {
        const Label *label = static_cast<const Label *>(n->item);
        PutName(rec, label->name, LABEL_NAME_MAX);
        Put32(rec + LABEL_NAME_MAX, label->offset);
        rec += SAVE_LABEL_SIZE;
    }
}

// Makes the folders of `path` that are missing ("qms/save" on a fresh install). A
// failure here shows up as the temporary file that cannot be opened.
static void Save_MakeParents(const char *path) {
    char dir[TEMP_PATH_MAX];
    Str_Copy(dir, sizeof dir, path, "save path");
    for (char *p = dir + 1; *p; p++) {
        if (*p != '/') continue;
        *p = 0;
        mkdir(dir, 0777);  // EEXIST and every other case: the open below decides
        *p = '/';
    }
}

// Best effort: makes the rename itself durable. Not every file system can sync a folder.
static void Save_SyncParent(const char *path) {
    char dir[TEMP_PATH_MAX];
    Str_Copy(dir, sizeof dir, path, "save path");
    char *slash = strrchr(dir, '/');
    if (!slash) Str_Copy(dir, sizeof dir, ".", "save path");
    else if (slash == dir) dir[1] = 0;  // a file at the root: sync "/"
    else *slash = 0;
    int fd = open(dir, O_RDONLY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Writes `size` bytes to `tmp` and puts it in place of `path`. Returns false on any
// failure, with the temporary file removed and `path` untouched.
static bool Save_Replace(const char *path, const char *tmp, const uint8_t *data, size_t size) {
    FILE *f = fopen(tmp, "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, size, f) == size;
    ok = ok && fflush(f) == 0;
    ok = ok && fsync(fileno(f)) == 0;
    ok = (fclose(f) == 0) && ok;
    ok = ok && rename(tmp, path) == 0;
    if (!ok) remove(tmp);
    return ok;
}

void Save_Write(const char *path) {
    char tmp[TEMP_PATH_MAX];
    Str_Format(tmp, sizeof tmp, "save path", "%s.tmp", path);

    int32_t labelCount = labelList ? labelList->count : 0;
    size_t size = SAVE_HEAD_SIZE + static_cast<size_t>(SAVE_LABEL_SIZE) * labelCount;
    uint8_t *data = static_cast<uint8_t *>(malloc(size));
    if (!data) Sys_Fatal("can not save to %s", path);
    Save_Encode(data, labelCount);

    Save_MakeParents(path);
    bool ok = Save_Replace(path, tmp, data, size);
    free(data);
    if (!ok) Sys_Fatal("can not save to %s", path);
    Save_SyncParent(path);
}

// --- Loading ---
//
// The checks write the reason for refusing a file into `why` and return false; the one
// report is made by Save_Load, after everything it holds has been let go.

constexpr int WHY_MAX = 160;  // one damage reason

enum ReadResult { READ_OK, READ_FAILED, READ_DAMAGED };

static void Save_FreeLoad(void) {
    free(loadData);
    loadData = nullptr;
}

// Reads the whole open file into loadData, checking its length against its labelCount
// before the bulk is read, so that a damaged count never sizes an allocation.
static ReadResult Save_ReadFile(FILE *f, int32_t *labelCount, char *why) {
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size < 0 || fseek(f, 0, SEEK_SET) != 0) return READ_FAILED;

    uint8_t head[SAVE_HEAD_SIZE];
    if (size < SAVE_HEAD_SIZE || fread(head, 1, sizeof head, f) != sizeof head) {
        Str_Format(why, WHY_MAX, "damage report", "%ld bytes, shorter than the %d-byte head",
                   size, SAVE_HEAD_SIZE);
        return READ_DAMAGED;
    }
    *labelCount = Get32(head + SAVE_RECORD_SIZE);
    if (*labelCount < 0) {
        Str_Format(why, WHY_MAX, "damage report", "negative label count %d", *labelCount);
        return READ_DAMAGED;
    }
    long long expected = SAVE_HEAD_SIZE + static_cast<long long>(SAVE_LABEL_SIZE) * *labelCount;
    if (size != expected) {
        Str_Format(why, WHY_MAX, "damage report", "%ld bytes, %lld expected for %d labels", size,
                   expected, *labelCount);
        return READ_DAMAGED;
    }

    // One byte more than the length, so that a file that changed under us is seen.
    loadData = static_cast<uint8_t *>(malloc(static_cast<size_t>(size) + 1));
    if (!loadData) return READ_FAILED;
    memcpy(loadData, head, sizeof head);
    size_t rest = static_cast<size_t>(size) - sizeof head;
    size_t got = fread(loadData + sizeof head, 1, rest + 1, f);
    return ferror(f) || got != rest ? READ_FAILED : READ_OK;
}

// Every name field must end inside itself: a name is never read past its field.
static bool Save_CheckNames(int32_t labelCount, char *why) {
    struct NameField {
        int offset, size;
        const char *what;
    };
    const NameField names[] = {
        {SAVE_OFF_SCRIPT_NAME, RES_NAME_MAX, "scriptName"},
        {SAVE_OFF_BG_NAME, RES_NAME_MAX, "bgName"},
        {SAVE_OFF_SPEAKER, SPEAKER_MAX, "speakerName"},
    };
    for (const NameField &f : names)
        if (!HasTerminator(loadData + f.offset, f.size)) {
            Str_Format(why, WHY_MAX, "damage report", "%s without its zero byte", f.what);
            return false;
        }
    for (int s = 0; s < SLOT_COUNT; s++)
        if (!HasTerminator(loadData + SAVE_OFF_SLOT_IMAGE + RES_NAME_MAX * s, RES_NAME_MAX)) {
            Str_Format(why, WHY_MAX, "damage report", "slotImage %d without its zero byte", s);
            return false;
        }
    for (int32_t i = 0; i < labelCount; i++)
        if (!HasTerminator(loadData + SAVE_HEAD_SIZE + SAVE_LABEL_SIZE * i, LABEL_NAME_MAX)) {
            Str_Format(why, WHY_MAX, "damage report", "label %d name without its zero byte", i);
            return false;
        }
    return true;
}

// Offsets are only meaningful inside the text they were taken from.
static bool Save_CheckOffsets(const char *text, int32_t labelCount, char *why) {
    size_t length = strlen(text);
    int32_t offset = Get32(loadData + SAVE_OFF_SCRIPT_OFFSET);
    if (offset < 0 || static_cast<size_t>(offset) > length) {
        Str_Format(why, WHY_MAX, "damage report", "scriptOffset %d outside the %zu-byte script",
                   offset, length);
        return false;
    }
    for (int32_t i = 0; i < labelCount; i++) {
        int32_t at = Get32(loadData + SAVE_HEAD_SIZE + SAVE_LABEL_SIZE * i + LABEL_NAME_MAX);
        if (at < 0 || static_cast<size_t>(at) > length) {
            Str_Format(why, WHY_MAX, "damage report",
                       "label %d offset %d outside the %zu-byte script", i, at, length);
            return false;
        }
    }
    return true;
}

static void GetName(char *dst, size_t size, const uint8_t *p) {
    memset(dst, 0, size);
    Str_Copy(dst, size, reinterpret_cast<const char *>(p), "save name");  // terminator checked
}

static void Save_Decode(void) {
    GameState &g = gameState;
    const uint8_t *in = loadData;
    for (int i = 0; i < VAR_COUNT; i++) g.vars[i] = Get32(in + SAVE_OFF_VARS + 4 * i);
    GetName(g.scriptName, sizeof g.scriptName, in + SAVE_OFF_SCRIPT_NAME);
    g.scriptOffset = Get32(in + SAVE_OFF_SCRIPT_OFFSET);
    // The stored choiceCount and choiceSlots are not used: the list starts empty.
    for (char *&slot : g.choiceSlots) slot = nullptr;
    g.choiceCount = 0;
    GetName(g.bgName, sizeof g.bgName, in + SAVE_OFF_BG_NAME);
    for (int s = 0; s < SLOT_COUNT; s++) {
        GetName(g.slotImage[s], RES_NAME_MAX, in + SAVE_OFF_SLOT_IMAGE + RES_NAME_MAX * s);
        g.slotPos[s].x = Get32(in + SAVE_OFF_SLOT_POS + 8 * s);
        g.slotPos[s].y = Get32(in + SAVE_OFF_SLOT_POS + 8 * s + 4);
    }
    GetName(g.speakerName, sizeof g.speakerName, in + SAVE_OFF_SPEAKER);
}

void Save_Load(const char *path) {
    Save_FreeLoad();
    FILE *f = fopen(path, "rb");
    if (!f) Sys_Fatal("can not load to %s", path);
    char why[WHY_MAX];
    int32_t labelCount = 0;
    ReadResult read = Save_ReadFile(f, &labelCount, why);
    fclose(f);
    if (read == READ_FAILED) {
        Save_FreeLoad();
        Sys_Fatal("can not load to %s", path);
    }
    if (read == READ_DAMAGED || !Save_CheckNames(labelCount, why)) {
        Save_FreeLoad();
        Sys_Fatal("damaged save file:%s (%s)", path, why);
    }

    char scriptName[RES_NAME_MAX];
    Str_Copy(scriptName, sizeof scriptName,
             reinterpret_cast<const char *>(loadData + SAVE_OFF_SCRIPT_NAME), "script name");
    char *text = Res_LoadText(scriptName);  // its own fatal report; loadData stays owned here
    if (!Save_CheckOffsets(text, labelCount, why)) {
        free(text);
        Save_FreeLoad();
        Sys_Fatal("damaged save file:%s (%s)", path, why);
    }

    // Everything checked: from here on nothing can refuse the file.
    Save_DropChoices();
    Save_Decode();
    Script_SetBuffer(text);  // empties labelList; the saved labels follow
    Script_Seek(gameState.scriptOffset);
    for (int32_t i = 0; i < labelCount; i++) {
        const uint8_t *rec = loadData + SAVE_HEAD_SIZE + SAVE_LABEL_SIZE * i;
        Label_Add(reinterpret_cast<const char *>(rec), Get32(rec + LABEL_NAME_MAX));
    }
    Save_FreeLoad();
}
