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
#include "script/language.h"  // LANG_COMMANDS, Lang_Find: the dispatch
#include "script/script.h"  // token, Script_*, Str_Dup
#include "script/stage.h"   // Stage_*, bgSprite, slotSprites
#include "sound/sound.h"    // Sound_*: the sound commands
#include "ui/choice.h"      // Choice_Run
#include "ui/msg.h"         // Msg_Wait, Msg_Redraw and the dialogue window state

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

// The handlers in the order of the table's rows.
#define CMD_HANDLER(word, match, handler, flow, operands) handler,
static const CmdHandler handlers[] = {LANG_COMMANDS(CMD_HANDLER)};
#undef CMD_HANDLER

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
        const LangCommand *command = Lang_Find(token);
        if (!command)
            Sys_Fatal("unknow command:%s", token);
        const CmdHandler handler = handlers[command - langCommands];
        if (!handler) break;  // the end marker
        handler();
    }
    Script_SetBuffer(nullptr);
    Stage_FreeAll();
}
