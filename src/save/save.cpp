// The game state record, new games, and the save files.
//
// A file is built and checked in memory, field by field in the fixed little-endian
// layout of save.h, so it is the same on every host. Writing goes to a temporary file
// of its own that replaces the old one only once it is complete; reading checks the
// file and the script it names before anything of the running game is touched.
#include "save/save.h"

#include <assert.h>
#include <errno.h>
#include <fcntl.h>     // open
#include <signal.h>    // pthread_sigmask, holding the ending signals back during a write
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>  // mkdir, stat, fstat
#include <unistd.h>    // pread, write, fsync, close, getpid

#include "platform/sys.h"    // Sys_Fatal, Str_Copy, Str_Format
#include "res/res.h"         // Res_LoadTextIfThere, Res_Exists
#include "script/language.h"  // Lang_ReadCommand: how the interpreter reads a command
#include "script/label.h"    // labelList, Label_Add
#include "script/script.h"   // Script_SetBuffer, Script_Seek, Script_ReadTokenAt
#include "sound/sound.h"     // soundMusic

constexpr int TEMP_PATH_MAX = 1024;  // a save path with the temporary suffix; slot paths are short
constexpr int TEMP_TRIES = 100;      // temporary names tried before the save gives up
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
static_assert(SOUND_NAME_MAX == SAVE_BLOCK_BODY_V1, "the block's music field holds a sound name");
static_assert(sizeof SAVE_BLOCK_MARKER == 4 + 1, "a four-byte marker");

GameState gameState;

// What a script allows a save file to hold, found by reading it as the interpreter
// would, without running it.
struct SaveDefinition {
    int32_t end;                // Script_Tell just past the definition token
    char name[LABEL_NAME_MAX];  // "" when the name is too long to be recorded
};
struct SaveSurvey {
    int32_t length;           // the text's length
    uint8_t *marks;           // length + 1 flags, SURVEY_* by offset
    SaveDefinition *defs;     // every token beginning with ':' a play can read, in text order
    int32_t defCount, defCapacity;
};
enum {
    SURVEY_VISITED = 1,  // a command start the interpreter reaches
    SURVEY_LINE = 2,     // resuming here reads a dialogue line
    SURVEY_SCANNED = 4,  // a label scan has read on from here
    SURVEY_DEFINED = 8,  // the end of a definition already recorded
};

// The file being checked or loaded: its descriptor, head, label records and script.
// Held here rather than in locals so that a fatal report from the script loader or the
// tokenizer leaves nothing without an owner; let go by the next check.
static struct {
    int fd = -1;
    uint8_t head[SAVE_RECORD_SIZE + 4];
    uint8_t *labels = nullptr;  // labelCount records
    uint8_t *block = nullptr;   // the bytes after them, or none
    char *text = nullptr;       // the script the file names
    SaveSurvey survey;
} loading;
static char surveyToken[MAX_TOKEN];  // the survey's own token buffer: `token` may be on screen
static LangRead surveyCommand;       // the survey's command, likewise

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

// A name in a save is a resource of the game, so it never leads out of the media
// folder: no "/" first, no ".." between slashes. ('/' and '.' are never the second byte
// of a GB2312 or GBK character.)
static bool LeavesMedia(const char *name) {
    if (name[0] == '/') return true;
    for (const char *p = name; *p;) {
        const size_t n = strcspn(p, "/");
        if (n == 2 && p[0] == '.' && p[1] == '.') return true;
        p += n;
        if (*p) p++;
    }
    return false;
}

// Only the first choiceCount texts are owned by the list; the rest mean nothing.
static void Save_DropChoices(void) {
    for (int32_t i = 0; i < gameState.choiceCount && i < CHOICE_SLOTS; i++) {
        free(gameState.choiceSlots[i]);
        gameState.choiceSlots[i] = nullptr;
    }
    gameState.choiceCount = 0;
}

void Save_SlotPath(char *dst, size_t size, int slot) {
    assert(slot >= 0 && slot < SAVE_SLOTS);
    Str_Format(dst, size, "save slot path", "qms/save/%d.qmd", slot);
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

// --- What a script allows ---

static void Survey_Free(SaveSurvey *s) {
    free(s->marks);
    free(s->defs);
    *s = SaveSurvey();
}

static void Survey_AddDefinition(SaveSurvey *s, int32_t end, const char *name) {
    if (s->defCount == s->defCapacity) {
        int32_t capacity = s->defCapacity ? 2 * s->defCapacity : 64;
        void *grown = realloc(s->defs, sizeof *s->defs * static_cast<size_t>(capacity));
        if (!grown) Sys_Fatal("out of memory reading the labels of a script");
        s->defs = static_cast<SaveDefinition *>(grown);
        s->defCapacity = capacity;
    }
    SaveDefinition &d = s->defs[s->defCount++];
    d.end = end;
    memset(d.name, 0, sizeof d.name);
    if (strlen(name) < sizeof d.name) Str_Copy(d.name, sizeof d.name, name, "label name");
}

// The tokenizer's whitespace.
static bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads on from `start` token by token, as a jump's label scan would, up to the end
// marker: each definition met is recorded once, and where it ends a jump may land. A
// token over the limit ends the scan as it would end the play; what lies behind it no
// play reads, so it is never read here.
static void Survey_Scan(SaveSurvey *s, const char *text, int32_t start) {
    for (int32_t at = start; at <= s->length && !(s->marks[at] & SURVEY_SCANNED);) {
        s->marks[at] |= SURVEY_SCANNED;
        int32_t cursor = at;
        int32_t tokenStart;
        if (!Script_ReadTokenAt(text, &cursor, surveyToken, &tokenStart) || strcmp(surveyToken, "!") == 0) return;
        if (surveyToken[0] == ':' && !(s->marks[cursor] & SURVEY_DEFINED)) {
            s->marks[cursor] |= SURVEY_DEFINED;
            Survey_AddDefinition(s, cursor, surveyToken + 1);
        }
        at = cursor;
    }
}

// Follows the interpreter from `start`, one command at a time by the operand counts,
// marking every command start it reaches and those of dialogue lines. A jump may scan
// on from any command (an "if" or a "go" to a label not yet recorded), so each one
// reached is scanned from too. Stops where the play cannot go on to the next command,
// or at a start already followed.
static void Survey_Follow(SaveSurvey *s, const char *text, int32_t start) {
    int32_t at = start;
    while (at <= s->length && !(s->marks[at] & SURVEY_VISITED)) {
        s->marks[at] |= SURVEY_VISITED;
        Survey_Scan(s, text, at);
        int32_t cursor = at;
        if (!Lang_ReadCommand(text, &cursor, &surveyCommand)) return;  // a token over the limit: the play ends there
        const LangCommand *command = surveyCommand.command;
        if (!command) return;  // "unknow command"
        // Resuming anywhere from here to the line's first byte reads the same line.
        if (command->match == MATCH_TEXT) {
            int32_t p = at;
            while (IsBlank(static_cast<unsigned char>(text[p]))) s->marks[p++] |= SURVEY_LINE;
            s->marks[p] |= SURVEY_LINE;
        }
        if (command->flow != FLOW_NEXT) return;
        at = cursor;
    }
}

static int Survey_ByEnd(const void *a, const void *b) {
    const int32_t x = static_cast<const SaveDefinition *>(a)->end, y = static_cast<const SaveDefinition *>(b)->end;
    return (x > y) - (x < y);
}

// Every place a play can stand, and every definition it can read: from the start (after
// a "switch" or a new game), then from just past each definition found (after a jump).
// Only text a play reads is read: nothing after an end marker a scan stops at, nothing
// behind a jump that no scan passes.
static void Survey_Make(SaveSurvey *s, const char *text) {
    Survey_Free(s);
    s->length = static_cast<int32_t>(strlen(text));
    s->marks = static_cast<uint8_t *>(calloc(static_cast<size_t>(s->length) + 1, 1));
    if (!s->marks) Sys_Fatal("out of memory reading a %d-byte script", s->length);
    Survey_Follow(s, text, 0);
    for (int32_t i = 0; i < s->defCount; i++) Survey_Follow(s, text, s->defs[i].end);  // finds more as it goes
    if (s->defCount > 1) qsort(s->defs, static_cast<size_t>(s->defCount), sizeof *s->defs, Survey_ByEnd);
}

static bool Survey_StandsAtLine(const SaveSurvey *s, int32_t offset) {
    return offset >= 0 && offset <= s->length && (s->marks[offset] & SURVEY_LINE);
}

// The definition a record (name, offset) was taken from, or -1. Definitions are in
// text order, so by their ends.
static int32_t Survey_FindDefinition(const SaveSurvey *s, const char *name, int32_t offset) {
    int32_t lo = 0, hi = s->defCount;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (s->defs[mid].end < offset) lo = mid + 1;
        else hi = mid;
    }
    if (lo < s->defCount && s->defs[lo].end == offset && strcmp(s->defs[lo].name, name) == 0) return lo;
    return -1;
}

static int32_t Survey_LabelsAllowed(const SaveSurvey *s) {
    return s->defCount > SAVE_LABELS_MAX ? s->defCount : SAVE_LABELS_MAX;
}

// --- Writing ---

// Keeps `limit` or fewer of the list's records for the file: all of them, or, past
// the limit, the first of each (name, offset), which is all a jump ever reads. Returns
// the records to write, in list order; the caller frees the array.
static const Label **Save_RecordsToWrite(int32_t *count) {
    int32_t total = labelList ? labelList->count : 0;
    const Label **records = static_cast<const Label **>(malloc(sizeof(Label *) * (total ? total : 1)));
    if (!records) return nullptr;
    int32_t n = 0;
    for (const ListNode *node = labelList ? labelList->head : nullptr; node; node = node->next)
        records[n++] = static_cast<const Label *>(node->item);
    *count = n;
    if (n <= SAVE_LABELS_MAX || !scriptText) return records;

    SaveSurvey survey = SaveSurvey();
    Survey_Make(&survey, scriptText);
    if (n > Survey_LabelsAllowed(&survey)) {
        uint8_t *seen = static_cast<uint8_t *>(calloc(static_cast<size_t>(survey.defCount) + 1, 1));
        if (!seen) {
            Survey_Free(&survey);
            free(records);
            return nullptr;
        }
        int32_t kept = 0;
        for (int32_t i = 0; i < n; i++) {
            int32_t d = Survey_FindDefinition(&survey, records[i]->name, records[i]->offset);
            if (d >= 0 && seen[d]) continue;
            if (d >= 0) seen[d] = 1;
            records[kept++] = records[i];
        }
        free(seen);
        *count = kept;
    }
    Survey_Free(&survey);
    return records;
}

constexpr size_t SAVE_BLOCK_BYTES = SAVE_BLOCK_HEAD + SAVE_BLOCK_BODY_V1;  // the block written

// The block goes only into a file that has something for it, so a game without music
// saves exactly the language's layout, which every reader of it knows.
static size_t Save_BlockBytes(void) { return soundMusic[0] ? SAVE_BLOCK_BYTES : 0; }

// The block after the label records: the music playing.
static void Save_EncodeBlock(uint8_t *out) {
    memcpy(out, SAVE_BLOCK_MARKER, 4);
    Put32(out + 4, SAVE_BLOCK_VERSION);
    Put32(out + 8, SAVE_BLOCK_BODY_V1);
    PutName(out + SAVE_BLOCK_HEAD + SAVE_BLOCK_OFF_MUSIC, soundMusic, sizeof soundMusic);
}

static void Save_Encode(uint8_t *out, const Label *const *records, int32_t labelCount) {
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
    for (int32_t i = 0; i < labelCount; i++, rec += SAVE_LABEL_SIZE) {
        PutName(rec, records[i]->name, LABEL_NAME_MAX);
        Put32(rec + LABEL_NAME_MAX, records[i]->offset);
    }
    if (Save_BlockBytes()) Save_EncodeBlock(rec);
}

// Makes the folders of `path` that are missing ("qms/save" on a fresh install). A
// failure here shows up as the temporary file that cannot be made.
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
    int fd = open(dir, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// A new file beside `path`, named for this process and this save, made only if nothing
// (no file, no link) has that name. Returns its descriptor, or -1 with errno set.
static int Save_CreateTemp(const char *path, char *tmp, size_t size) {
    static unsigned serial;  // threads of one process saving at once still differ
    for (int i = 0; i < TEMP_TRIES; i++) {
        unsigned n = __atomic_fetch_add(&serial, 1u, __ATOMIC_RELAXED);
        Str_Format(tmp, size, "save path", "%s.%ld.%u.tmp", path, static_cast<long>(getpid()), n);
        int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

static bool Save_WriteAll(int fd, const uint8_t *data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// 0 when a save may replace what is at `path`, or why not: a save file there that we
// may not write, or that no one may (the player made it read-only, and a player who
// runs the game with every right still means it to stay). The rename alone would
// replace it whenever the folder is writable.
static int Save_MayReplace(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;  // no save there: the rename decides
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
    const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // only asks; nothing is written
    if (fd < 0) return errno == ENXIO ? 0 : errno;                 // ENXIO: a FIFO came meanwhile
    close(fd);
    return 0;
}

// Writes `size` bytes to a temporary file and renames it over `path`. Returns 0, or the
// errno of the step that failed, with the temporary file removed and `path` untouched.
static int Save_Replace(const char *path, const uint8_t *data, size_t size) {
    const int refused = Save_MayReplace(path);
    if (refused != 0) return refused;
    char tmp[TEMP_PATH_MAX];
    int fd = Save_CreateTemp(path, tmp, sizeof tmp);
    if (fd < 0) return errno;
    int err = 0;
    if (!Save_WriteAll(fd, data, size) || fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && rename(tmp, path) != 0) err = errno;  // replaces a link, never its target
    if (err != 0) unlink(tmp);
    return err;
}

bool Save_TryWrite(const char *path, char *report, size_t size) {
    int32_t labelCount = 0;
    const Label **records = Save_RecordsToWrite(&labelCount);
    size_t bytes = SAVE_HEAD_SIZE + static_cast<size_t>(SAVE_LABEL_SIZE) * labelCount + Save_BlockBytes();
    uint8_t *data = records ? static_cast<uint8_t *>(malloc(bytes)) : nullptr;
    if (!data) {
        free(records);
        Str_Format(report, size, "save report", "can not save to %s:%s", path, strerror(ENOMEM));
        return false;
    }
    Save_Encode(data, records, labelCount);
    free(records);

    const int err = Save_ReplaceFile(path, data, bytes);
    free(data);
    if (err == 0) return true;
    Str_Format(report, size, "save report", "can not save to %s:%s", path, strerror(err));
    return false;
}

void Save_Write(const char *path) {
    char report[SAVE_REPORT_MAX];
    if (!Save_TryWrite(path, report, sizeof report)) Sys_Fatal("%s", report);
}

int Save_ReplaceFile(const char *path, const void *data, size_t size) {
    // An ending signal that arrives meanwhile waits until the file is whole and in place
    // (or gone), so no part of a file and no temporary file outlives the program.
    sigset_t ending, before;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    Save_MakeParents(path);
    const int err = Save_Replace(path, static_cast<const uint8_t *>(data), size);
    if (err == 0) Save_SyncParent(path);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return err;
}

// --- Reading and checking ---
//
// The checks fill the SaveCheck and return false at the first reason to refuse the
// file; the report is made once, by Save_Check, after the reason is known.

constexpr int WHY_MAX = 192;  // one reason, inside a report: a whole name field fits

static void Save_FreeLoad(void) {
    if (loading.fd >= 0) close(loading.fd);
    loading.fd = -1;
    free(loading.labels);
    loading.labels = nullptr;
    free(loading.block);
    loading.block = nullptr;
    free(loading.text);
    loading.text = nullptr;
    Survey_Free(&loading.survey);
}

bool Save_IsFile(const char *path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a FIFO is not waited on
    if (fd < 0) return false;
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular;
}

static bool ReadAt(int fd, uint8_t *dst, size_t size, off_t at) {
    while (size > 0) {
        ssize_t n = pread(fd, dst, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        dst += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

// A name field (its terminator checked) that leads out of the media folder is damage:
// false, with `why` naming the field and the name.
static bool Save_NameStays(const uint8_t *field, const char *what, char *why) {
    const char *name = reinterpret_cast<const char *>(field);
    if (!LeavesMedia(name)) return true;
    Str_Format(why, WHY_MAX, "damage report", "%s %s leads out of the media folder", what, name);
    return false;
}

// The head: the record and labelCount, and a file length that fits them (and perhaps a
// block after them). Returns the bytes of the head and the label records, or 0 with
// `why` set.
static size_t Save_ParseHead(const uint8_t *head, long long fileSize, SaveCheck *out, char *why) {
    if (fileSize < SAVE_HEAD_SIZE) {
        Str_Format(why, WHY_MAX, "damage report", "%lld bytes, shorter than the %d-byte head", fileSize,
                   SAVE_HEAD_SIZE);
        return 0;
    }
    int32_t labelCount = Get32(head + SAVE_RECORD_SIZE);
    if (labelCount < 0) {
        Str_Format(why, WHY_MAX, "damage report", "negative label count %d", labelCount);
        return 0;
    }
    long long expected = SAVE_HEAD_SIZE + static_cast<long long>(SAVE_LABEL_SIZE) * labelCount;
    if (fileSize < expected || (fileSize > expected && fileSize - expected < SAVE_BLOCK_HEAD)) {
        Str_Format(why, WHY_MAX, "damage report", "%lld bytes, %lld expected for %d labels", fileSize,
                   expected, labelCount);
        return 0;
    }
    // Every name field must end inside itself: a name is never read past its field.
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
        if (!HasTerminator(head + f.offset, f.size)) {
            Str_Format(why, WHY_MAX, "damage report", "%s without its zero byte", f.what);
            return 0;
        }
    for (int s = 0; s < SLOT_COUNT; s++)
        if (!HasTerminator(head + SAVE_OFF_SLOT_IMAGE + RES_NAME_MAX * s, RES_NAME_MAX)) {
            Str_Format(why, WHY_MAX, "damage report", "slotImage %d without its zero byte", s);
            return 0;
        }
    if (!Save_NameStays(head + SAVE_OFF_SCRIPT_NAME, "scriptName", why) ||
        !Save_NameStays(head + SAVE_OFF_BG_NAME, "bgName", why))
        return 0;
    for (int s = 0; s < SLOT_COUNT; s++) {
        char field[16];
        Str_Format(field, sizeof field, "field name", "slotImage %d", s);
        if (!Save_NameStays(head + SAVE_OFF_SLOT_IMAGE + RES_NAME_MAX * s, field, why)) return 0;
    }
    out->labelCount = labelCount;
    out->scriptOffset = Get32(head + SAVE_OFF_SCRIPT_OFFSET);
    Str_Copy(out->scriptName, sizeof out->scriptName,
             reinterpret_cast<const char *>(head + SAVE_OFF_SCRIPT_NAME), "script name");
    return static_cast<size_t>(expected);
}

// The label records (`size` bytes of them) against the script's definitions. Damage (a
// name without its zero byte) returns false with `why`; a record that is no definition
// is noted in `out`.
static bool Save_ParseLabels(const uint8_t *records, size_t size, SaveCheck *out, char *why) {
    for (size_t at = 0; at + SAVE_LABEL_SIZE <= size; at += SAVE_LABEL_SIZE) {
        const uint8_t *rec = records + at;
        const int32_t i = static_cast<int32_t>(at / SAVE_LABEL_SIZE);
        if (!HasTerminator(rec, LABEL_NAME_MAX)) {
            Str_Format(why, WHY_MAX, "damage report", "label %d name without its zero byte", i);
            return false;
        }
        const char *name = reinterpret_cast<const char *>(rec);
        int32_t offset = Get32(rec + LABEL_NAME_MAX);
        if (out->badLabel < 0 && Survey_FindDefinition(&loading.survey, name, offset) < 0) {
            out->badLabel = i;
            Str_Copy(out->badLabelName, sizeof out->badLabelName, name, "label name");
            out->badLabelOffset = offset;
        }
    }
    return true;
}

// The block after the label records, `size` bytes up to the end of the file. Damage
// returns false with `why`; the music goes to `out`.
static bool Save_ParseBlock(const uint8_t *block, size_t size, SaveCheck *out, char *why) {
    if (memcmp(block, SAVE_BLOCK_MARKER, 4) != 0) {
        Str_Format(why, WHY_MAX, "damage report", "%zu bytes after the label records, not a %s block", size,
                   SAVE_BLOCK_MARKER);
        return false;
    }
    const int32_t version = Get32(block + 4);
    const int32_t body = Get32(block + 8);
    if (version < 1) {
        Str_Format(why, WHY_MAX, "damage report", "%s block version %d", SAVE_BLOCK_MARKER, version);
        return false;
    }
    // Version 1 is exactly its fields; a later version may add to them, and what it
    // adds is left unread here.
    const bool fits = version == SAVE_BLOCK_VERSION ? body == SAVE_BLOCK_BODY_V1 : body >= SAVE_BLOCK_BODY_V1;
    if (!fits || static_cast<size_t>(body) != size - SAVE_BLOCK_HEAD) {
        Str_Format(why, WHY_MAX, "damage report", "%s block version %d of %d bytes in a %zu-byte remainder",
                   SAVE_BLOCK_MARKER, version, body, size);
        return false;
    }
    const uint8_t *music = block + SAVE_BLOCK_HEAD + SAVE_BLOCK_OFF_MUSIC;
    if (!HasTerminator(music, SAVE_BLOCK_BODY_V1)) {
        Str_Format(why, WHY_MAX, "damage report", "%s block music without its zero byte", SAVE_BLOCK_MARKER);
        return false;
    }
    char field[32];
    Str_Format(field, sizeof field, "field name", "%s block music", SAVE_BLOCK_MARKER);
    if (!Save_NameStays(music, field, why)) return false;
    out->hasBlock = true;
    Str_Copy(out->music, sizeof out->music, reinterpret_cast<const char *>(music), "music name");
    return true;
}

// The first picture of the saved stage the game no longer has (an update renamed it),
// or none. The stage is what the player saw: without one of its pictures the save shows
// another scene, so it is another version's save, like one whose script changed.
static const char *Save_MissingPicture(const uint8_t *head) {
    for (int f = 0; f < 1 + SLOT_COUNT; f++) {
        const int at = f == 0 ? SAVE_OFF_BG_NAME : SAVE_OFF_SLOT_IMAGE + RES_NAME_MAX * (f - 1);
        const char *name = reinterpret_cast<const char *>(head + at);
        if (name[0] != 0 && strcmp(name, "~") != 0 && !Res_Exists(name)) return name;  // "" and "~": none
    }
    return nullptr;
}

// Reads and checks the file into `loading`; the verdict and its reason go to `out`.
static void Save_Read(const char *path, SaveCheck *out, char *why) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a FIFO must never block the game
    loading.fd = fd;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out->verdict = SAVE_UNREADABLE;
        return;
    }
    const long long fileSize = st.st_size;
    bool headRead = fileSize < SAVE_HEAD_SIZE || ReadAt(fd, loading.head, sizeof loading.head, 0);
    size_t parsed = headRead ? Save_ParseHead(loading.head, fileSize, out, why) : 0;
    if (!headRead || parsed == 0) {
        out->verdict = headRead ? SAVE_DAMAGED : SAVE_UNREADABLE;
        return;
    }

    // The script decides how many records the file may hold, before any of them is read.
    loading.text = Res_LoadTextIfThere(out->scriptName);  // a broken package is still fatal
    if (!loading.text) {
        Str_Format(why, WHY_MAX, "misfit report", "the game has no script %s", out->scriptName);
        out->verdict = SAVE_MISFIT;
        return;
    }
    Survey_Make(&loading.survey, loading.text);
    out->labelsAllowed = Survey_LabelsAllowed(&loading.survey);
    out->resumeFits = Survey_StandsAtLine(&loading.survey, out->scriptOffset);
    if (out->labelCount > out->labelsAllowed) {
        Str_Format(why, WHY_MAX, "misfit report", "%d label records, more than the %d that %s allows",
                   out->labelCount, out->labelsAllowed, out->scriptName);
        out->verdict = SAVE_MISFIT;
        return;
    }
    const size_t labelBytes = static_cast<size_t>(SAVE_LABEL_SIZE) * out->labelCount;
    loading.labels = static_cast<uint8_t *>(malloc(labelBytes ? labelBytes : 1));
    bool read = loading.labels && ReadAt(fd, loading.labels, labelBytes, SAVE_HEAD_SIZE);
    const long long blockBytes = fileSize - static_cast<long long>(parsed);
    if (read && blockBytes > SAVE_BLOCK_MAX) {
        close(fd);
        loading.fd = -1;
        Str_Format(why, WHY_MAX, "damage report", "%lld bytes after the label records, more than a block's %d",
                   blockBytes, SAVE_BLOCK_MAX);
        out->verdict = SAVE_DAMAGED;
        return;
    }
    if (read && blockBytes > 0) {
        loading.block = static_cast<uint8_t *>(malloc(static_cast<size_t>(blockBytes)));
        read = loading.block && ReadAt(fd, loading.block, static_cast<size_t>(blockBytes), static_cast<off_t>(parsed));
    }
    // One byte more than the length says would mean the file grew under us.
    uint8_t extra;
    read = read && pread(fd, &extra, 1, static_cast<off_t>(fileSize)) == 0;
    close(fd);  // all that is needed is in memory now
    loading.fd = -1;
    if (!read) {
        out->verdict = SAVE_UNREADABLE;
        return;
    }
    if (!Save_ParseLabels(loading.labels, labelBytes, out, why) ||
        (blockBytes > 0 && !Save_ParseBlock(loading.block, static_cast<size_t>(blockBytes), out, why))) {
        out->verdict = SAVE_DAMAGED;
        return;
    }
    if (!out->resumeFits) {
        Str_Format(why, WHY_MAX, "misfit report", "scriptOffset %d is not before a dialogue line of %s",
                   out->scriptOffset, out->scriptName);
        out->verdict = SAVE_MISFIT;
    } else if (out->badLabel >= 0) {
        Str_Format(why, WHY_MAX, "misfit report", "label %s at %d is not where %s defines it", out->badLabelName,
                   out->badLabelOffset, out->scriptName);
        out->verdict = SAVE_MISFIT;
    } else if (const char *picture = Save_MissingPicture(loading.head)) {
        Str_Format(why, WHY_MAX, "misfit report", "the game has no picture %s", picture);
        out->verdict = SAVE_MISFIT;
    } else {
        out->musicMissing = out->music[0] != 0 && !Res_Exists(out->music);
        out->verdict = SAVE_FITS;
    }
}

void Save_Check(const char *path, SaveCheck *out) {
    Save_FreeLoad();
    *out = SaveCheck();
    out->badLabel = -1;
    char why[WHY_MAX] = "";
    Save_Read(path, out, why);
    switch (out->verdict) {
    case SAVE_FITS:
        out->report[0] = 0;
        break;
    case SAVE_UNREADABLE:
        Str_Format(out->report, sizeof out->report, "load report", "can not load to %s", path);
        break;
    case SAVE_DAMAGED:
        Str_Format(out->report, sizeof out->report, "load report", "damaged save file:%s (%s)", path, why);
        break;
    case SAVE_MISFIT:
        Str_Format(out->report, sizeof out->report, "load report",
                   "save file does not fit the game's script:%s (%s)", path, why);
        break;
    }
    if (out->verdict != SAVE_FITS) Save_FreeLoad();
}

static void GetName(char *dst, size_t size, const uint8_t *p) {
    memset(dst, 0, size);
    Str_Copy(dst, size, reinterpret_cast<const char *>(p), "save name");  // terminator checked
}

static void Save_Decode(const uint8_t *in) {
    GameState &g = gameState;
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

bool Save_TryLoad(const char *path, SaveCheck *out) {
    Save_Check(path, out);
    if (out->verdict != SAVE_FITS) return false;

    // Everything checked: from here on nothing can refuse the file.
    Save_DropChoices();
    Save_Decode(loading.head);
    // A file from before the block has no music: the loaded play starts silent, and so
    // does one whose music the game no longer has, until the script's next "bgm".
    Str_Copy(soundMusic, sizeof soundMusic, out->musicMissing ? "" : out->music, "music name");
    Script_SetBuffer(loading.text);  // empties labelList; the saved labels follow
    loading.text = nullptr;          // the script reader owns it now
    Script_Seek(gameState.scriptOffset);
    for (int32_t i = 0; i < out->labelCount; i++) {
        const uint8_t *rec = loading.labels + static_cast<size_t>(SAVE_LABEL_SIZE) * i;
        Label_Add(reinterpret_cast<const char *>(rec), Get32(rec + LABEL_NAME_MAX));
    }
    Save_FreeLoad();
    return true;
}

void Save_Load(const char *path) {
    SaveCheck check;
    if (!Save_TryLoad(path, &check)) Sys_Fatal("%s", check.report);
}
