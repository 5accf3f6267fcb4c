// The command interpreter: reads the installed script one token at a time and runs it.
#include "script/cmd.h"

#include <stdint.h>  // int32_t, INT32_MIN, INT32_MAX
#include <stdio.h>   // snprintf: the place of a fatal report
#include <stdlib.h>  // strtol
#include <string.h>  // strcmp

#include "gfx/font.h"       // Font_TextWidth, GLYPH_SIZE
#include "platform/input.h" // Input_Watch: the end of the program between two lines
#include "platform/sys.h"   // Sys_Fatal, Str_Copy
#include "res/res.h"        // Res_LoadText
#include "save/save.h"      // gameState, VAR_COUNT, CHOICE_SLOTS
#include "script/label.h"   // Label_Add, Label_Goto, LABEL_NAME_MAX
#include "script/script.h"  // token, Script_*, Str_Dup
#include "script/stage.h"   // Stage_*, bgSprite, slotSprites
#include "sound/sound.h"    // Sound_*: the sound commands
#include "ui/choice.h"      // Choice_Run
#include "ui/msg.h"         // Msg_Wait, Msg_Redraw and the dialogue window state

// How a dispatch row recognises its token.
enum CmdMatch {
    MATCH_WORD,       // the whole token equals `word`, case-sensitively
    MATCH_FIRST_BYTE, // the token begins with the one byte of `word`
    MATCH_TEXT        // the token begins with a byte 0x80 or above: a GB2312 dialogue line
};

typedef void (*CmdHandler)(void);

// Where the command being run stands, for the fatal report's "at" line: line and column
// (a two-byte character is one column) of its first byte, found by walking on from the
// previous command's place, so a play costs one pass over its script.
static struct {
    bool active;        // a command is running (not while a line waits for the player)
    uint32_t generation;  // the install of the script the place was counted in
    int32_t offset;     // the place counted up to
    int line, column;
    char script[sizeof gameState.scriptName];
} where;

static void Cmd_Where(char *dst, size_t size) {
    if (!where.active) {
        dst[0] = 0;
        return;
    }
    snprintf(dst, size, "at %s:%d:%d", where.script, where.line, where.column);
}

static void Cmd_MarkPlace(int32_t commandStart) {
    const char *text = scriptText;
    if (!text) return;
    int32_t at = commandStart;
    while (at < scriptLength && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) at++;
    if (scriptGeneration != where.generation || at < where.offset) {
        where.generation = scriptGeneration;
        where.offset = 0;
        where.line = 1;
        where.column = 1;
        snprintf(where.script, sizeof where.script, "%s", gameState.scriptName);
    }
    for (int32_t i = where.offset; i < at; i++) {
        if (text[i] == '\n') {
            where.line++;
            where.column = 1;
            continue;
        }
        if ((unsigned char)text[i] >= 0x80 && i + 1 < at) i++;
        where.column++;
    }
    where.offset = at;
    where.active = true;
}

void (*cmdStepHook)(int32_t offset);
void (*cmdLineHook)(void);
void (*cmdChoiceHook)(void);

struct Command {
    const char *word;
    CmdMatch match;
    CmdHandler handler;  // reads its own operands; none for the end marker
    int operands;        // operand tokens the handler reads
    CmdFlow flow;        // where the play goes on after it
};

// Integer operands are atol values, held to the int32 range that the comparisons and
// the stage work in (strtol saturates where atol would be undefined).
static int32_t Cmd_Atol(const char *s) {
    long value = strtol(s, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return (int32_t)value;
}

static int32_t Cmd_ReadInt(void) {
    Script_NextToken();
    return Cmd_Atol(token);
}

// An "if" operand: "$n" is vars[n], anything else its atol value.
static int32_t Cmd_ReadIfOperand(void) {
    Script_NextToken();
    if (token[0] != '$')
        return Cmd_Atol(token);
    int32_t n = Cmd_Atol(token + 1);
    if (n < 0 || n >= VAR_COUNT)
        Sys_Fatal("variable out of range in [if] command:%s (only $0 to $%d)", token,
                  VAR_COUNT - 1);
    return gameState.vars[n];
}

// Label_Goto scans with `token`, so the target is copied out first.
static void Cmd_JumpToToken(void) {
    char jumpTarget[LABEL_NAME_MAX];
    Str_Copy(jumpTarget, sizeof jumpTarget, token, "jump target");
    Label_Goto(jumpTarget);
}

static void Cmd_Nothing(void) {}

static void Cmd_Line(void) {
    msgText = token;  // no token is read while the line is shown
    Sound_LineBegins();
    if (cmdLineHook) {
        cmdLineHook();
        return;
    }
    where.active = false;  // what the player does now (the menus) is no script command's doing
    Msg_Wait();
}

static void Cmd_Name(void) {
    Script_NextToken();
    if (strcmp(token, "~") == 0) {
        gameState.speakerName[0] = '\0';
        nameShown = 0;
        return;
    }
    Str_Copy(gameState.speakerName, sizeof gameState.speakerName, token, "speaker name");
    nameShown = 1;
    nameOffsetX = (nameBox->surface->w - Font_TextWidth(gameState.speakerName)) / 2;
}

static void Cmd_Label(void) {
    Label_Add(token + 1, Script_Tell());
}

static void Cmd_Background(void) {
    Script_NextToken();
    Stage_SetBackground(token, 1);
}

static void Cmd_MoveRatio(void) {
    int32_t slot = Cmd_ReadInt();
    Script_NextToken();
    Stage_SetRatioX(slot, Script_ParseReal(token), 1);
}

static void Cmd_MoveX(void) {
    int32_t slot = Cmd_ReadInt();
    int32_t x = Cmd_ReadInt();
    Stage_SetX(slot, x, 1);
}

static void Cmd_MoveY(void) {
    int32_t slot = Cmd_ReadInt();
    int32_t y = Cmd_ReadInt();
    Stage_SetY(slot, y, 1);
}

static void Cmd_Character(void) {
    int32_t slot = Cmd_ReadInt();
    Script_NextToken();
    Stage_SetSlot(slot, token, 1);
}

static void Cmd_RemoveAll(void) {
    for (int i = 0; i < SLOT_COUNT; i++)
        Stage_SetSlot(i, nullptr, 1);
}

static void Cmd_SelectItem(void) {
    Script_NextToken();
    if (gameState.choiceCount >= CHOICE_SLOTS)
        Sys_Fatal("too many choices in [si] command:%s (at most %d before [sl])", token,
                  CHOICE_SLOTS);
    gameState.choiceSlots[gameState.choiceCount] = Str_Dup(token);
    gameState.choiceCount++;
}

static void Cmd_SelectList(void) {
    msgHidden = 1;
    if (cmdChoiceHook) {
        cmdChoiceHook();
        return;
    }
    Msg_Redraw();
    Choice_Run(0);
}

static void Cmd_If(void) {
    int32_t left = Cmd_ReadIfOperand();
    Script_NextToken();
    // The operator is checked before the right operand is read.
    enum { OP_EQ, OP_LT, OP_LE } op;
    if (strcmp(token, "eq") == 0)
        op = OP_EQ;
    else if (strcmp(token, "lt") == 0)
        op = OP_LT;
    else if (strcmp(token, "le") == 0)
        op = OP_LE;
    else
        Sys_Fatal("unkown operator in [if] command:%s", token);
    int32_t right = Cmd_ReadIfOperand();
    bool holds = op == OP_EQ ? left == right : op == OP_LT ? left < right : left <= right;
    Script_NextToken();  // the label is consumed whether or not the jump is taken
    if (holds)
        Cmd_JumpToToken();
}

static void Cmd_Go(void) {
    Script_NextToken();
    Cmd_JumpToToken();
}

static void Cmd_Switch(void) {
    Script_NextToken();
    Str_Copy(gameState.scriptName, sizeof gameState.scriptName, token, "script name");
    Script_SetBuffer(nullptr);
    Script_SetBuffer(Res_LoadText(gameState.scriptName));
}

// The sound commands: words the language had no use for, so no older game has them.
static void Cmd_Music(void) {
    Script_NextToken();
    Sound_Music(token);
}

static void Cmd_Effect(void) {
    Script_NextToken();
    Sound_Effect(token);
}

static void Cmd_Voice(void) {
    Script_NextToken();
    Sound_Voice(token);
}

// The language, in the order a token is tested.
static const Command commands[] = {
    {"!", MATCH_WORD, nullptr, 0, FLOW_ENDS},                 // end marker: the play is over
    {"", MATCH_WORD, Cmd_Nothing, 0, FLOW_NEXT},              // a comment or an empty bracket pair
    {nullptr, MATCH_TEXT, Cmd_Line, 0, FLOW_NEXT},            // dialogue line
    {"n", MATCH_WORD, Cmd_Name, 1, FLOW_NEXT},                // n name|~
    {":", MATCH_FIRST_BYTE, Cmd_Label, 0, FLOW_NEXT},         // :label
    {"bg", MATCH_WORD, Cmd_Background, 1, FLOW_NEXT},         // bg image|~
    {"mr", MATCH_WORD, Cmd_MoveRatio, 2, FLOW_NEXT},          // mr slot fraction
    {"mx", MATCH_WORD, Cmd_MoveX, 2, FLOW_NEXT},              // mx slot x
    {"my", MATCH_WORD, Cmd_MoveY, 2, FLOW_NEXT},              // my slot y
    {"cr", MATCH_WORD, Cmd_Character, 2, FLOW_NEXT},          // cr slot image|~
    {"dar", MATCH_WORD, Cmd_RemoveAll, 0, FLOW_NEXT},         // dar
    {"si", MATCH_WORD, Cmd_SelectItem, 1, FLOW_NEXT},         // si text
    {"sl", MATCH_WORD, Cmd_SelectList, 0, FLOW_NEXT},         // sl
    {"if", MATCH_WORD, Cmd_If, 4, FLOW_NEXT},                 // if left eq|lt|le right label
    {"go", MATCH_WORD, Cmd_Go, 1, FLOW_JUMPS},                // go label
    {"switch", MATCH_WORD, Cmd_Switch, 1, FLOW_ENDS},         // switch script
    {"bgm", MATCH_WORD, Cmd_Music, 1, FLOW_NEXT},             // bgm sound|~
    {"se", MATCH_WORD, Cmd_Effect, 1, FLOW_NEXT},             // se sound|~
    {"voice", MATCH_WORD, Cmd_Voice, 1, FLOW_NEXT},           // voice sound|~
};

static bool Cmd_Matches(const Command *command, const char *word) {
    switch (command->match) {
    case MATCH_WORD:
        return strcmp(word, command->word) == 0;
    case MATCH_FIRST_BYTE:
        return word[0] == command->word[0];
    case MATCH_TEXT:
        return (unsigned char)word[0] >= 0x80;
    }
    return false;
}

static const Command *Cmd_Find(const char *word) {
    for (const Command &command : commands)
        if (Cmd_Matches(&command, word))
            return &command;
    return nullptr;
}

static void Cmd_Start(void) {
    leaveToTitle = 0;
    Sound_Restore();  // the play's music, from a new game (none) or a save
    bgSprite = nullptr;
    for (int i = 0; i < SLOT_COUNT; i++)
        slotSprites[i] = nullptr;
    Stage_Restore();
    revealing = 0;
    nameShown = 0;  // a play begun from the title hides the name until the next "n"
    nameOffsetY = (nameBox->surface->h - GLYPH_SIZE) / 2;
    msgHidden = 0;
}

bool Cmd_Shape(const char *word, int *operands, CmdFlow *flow, bool *isLine) {
    const Command *command = Cmd_Find(word);
    if (!command) return false;
    *operands = command->operands;
    *flow = command->flow;
    *isLine = command->match == MATCH_TEXT;
    return true;
}

// The place is given only while Cmd_Run runs, also when a hook leaves it by an exception.
namespace {
struct PlaceGuard {
    ~PlaceGuard() { where.active = false; }
};
}  // namespace

void Cmd_Run(void) {
    const PlaceGuard guard;
    Cmd_Start();
    sysFatalWhere = Cmd_Where;
    while (!leaveToTitle) {
        gameState.scriptOffset = Script_Tell();  // a save resumes at this command
        if (cmdStepHook)
            cmdStepHook(gameState.scriptOffset);
        Cmd_MarkPlace(gameState.scriptOffset);
        Input_Watch();  // a loop with no dialogue line in it still ends on Esc or a signal
        Script_NextToken();
        const Command *command = Cmd_Find(token);
        if (!command)
            Sys_Fatal("unknow command:%s", token);
        if (!command->handler)
            break;  // the end marker
        command->handler();
    }
    Script_SetBuffer(nullptr);
    Stage_FreeAll();
}
