// The command language, written once: every command with how its word is matched, the
// interpreter's handler, where the play goes on after it and what its operands name.
// The interpreter's dispatch, the save check and the author's tools all read it, and
// Lang_ReadCommand walks a script a command at a time by it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "script/script.h"  // MAX_TOKEN

// How a row recognises its word.
enum LangMatch {
    MATCH_WORD,        // the whole token equals `word`, case-sensitively
    MATCH_FIRST_BYTE,  // the token begins with the one byte of `word`
    MATCH_TEXT,        // the token begins with a byte 0x80 or above: a GB2312 dialogue line
};

// How the script goes on after a command, for readers that follow a script without
// running it.
enum LangFlow {
    FLOW_NEXT,   // the next command follows (an "if" that does not jump included)
    FLOW_JUMPS,  // "go": the play goes on at a label, never at the next command
    FLOW_ENDS,   // the end marker, or "switch": nothing more of this text is run
};

// What an operand names, for the tools' checks.
enum LangOperand {
    LANG_SLOT,      // a character slot, 0 to SLOT_COUNT - 1 (another is passed over)
    LANG_NUMBER,    // a position
    LANG_VALUE,     // an if operand: a number or "$n"
    LANG_REAL,      // mr's fraction
    LANG_OPERATOR,  // if's eq, lt, le
    LANG_IMAGE,     // bg and cr: a picture ("~" none)
    LANG_CHOICE,    // si: a choice text
    LANG_SPEAKER,   // n: a name ("~" the narrator)
    LANG_SCRIPT,    // switch
    LANG_LABEL,     // go and if: a jump target
    LANG_MUSIC,     // bgm: a music file ("~" stops it)
    LANG_CLIP,      // se and voice: a sound clip ("~" stops it)
};

// The language, in the order a token is tested: X(word, match, handler, flow, (operands)).
// The handler names a function of the interpreter (script/cmd.cpp) that reads its own
// operands; the end marker has none. A new command is one row here and its handler there.
#define LANG_COMMANDS(X)                                                                                      \
    X("!", MATCH_WORD, nullptr, FLOW_ENDS, ())                             /* end marker: the play is over */ \
    X("", MATCH_WORD, Cmd_Nothing, FLOW_NEXT, ())                          /* a comment or an empty [] */     \
    X(nullptr, MATCH_TEXT, Cmd_Line, FLOW_NEXT, ())                        /* dialogue line */                \
    X("n", MATCH_WORD, Cmd_Name, FLOW_NEXT, (LANG_SPEAKER))                /* n name|~ */                     \
    X(":", MATCH_FIRST_BYTE, Cmd_Label, FLOW_NEXT, ())                     /* :label */                       \
    X("bg", MATCH_WORD, Cmd_Background, FLOW_NEXT, (LANG_IMAGE))           /* bg image|~ */                   \
    X("mr", MATCH_WORD, Cmd_MoveRatio, FLOW_NEXT, (LANG_SLOT, LANG_REAL))  /* mr slot fraction */             \
    X("mx", MATCH_WORD, Cmd_MoveX, FLOW_NEXT, (LANG_SLOT, LANG_NUMBER))    /* mx slot x */                    \
    X("my", MATCH_WORD, Cmd_MoveY, FLOW_NEXT, (LANG_SLOT, LANG_NUMBER))    /* my slot y */                    \
    X("cr", MATCH_WORD, Cmd_Character, FLOW_NEXT, (LANG_SLOT, LANG_IMAGE)) /* cr slot image|~ */              \
    X("dar", MATCH_WORD, Cmd_RemoveAll, FLOW_NEXT, ())                     /* dar */                          \
    X("si", MATCH_WORD, Cmd_SelectItem, FLOW_NEXT, (LANG_CHOICE))          /* si text */                      \
    X("sl", MATCH_WORD, Cmd_SelectList, FLOW_NEXT, ())                     /* sl */                           \
    X("if", MATCH_WORD, Cmd_If, FLOW_NEXT, (LANG_VALUE, LANG_OPERATOR, LANG_VALUE, LANG_LABEL))               \
    /* if left eq|lt|le right label */                                                                        \
    X("go", MATCH_WORD, Cmd_Go, FLOW_JUMPS, (LANG_LABEL))         /* go label */                              \
    X("switch", MATCH_WORD, Cmd_Switch, FLOW_ENDS, (LANG_SCRIPT)) /* switch script */                         \
    /* The sound commands: words the language had no use for, so no older game has them. */                   \
    X("bgm", MATCH_WORD, Cmd_Music, FLOW_NEXT, (LANG_MUSIC))  /* bgm sound|~ */                               \
    X("se", MATCH_WORD, Cmd_Effect, FLOW_NEXT, (LANG_CLIP))   /* se sound|~ */                                \
    X("voice", MATCH_WORD, Cmd_Voice, FLOW_NEXT, (LANG_CLIP)) /* voice sound|~ */

constexpr int LANG_OPERANDS_MAX = 4;  // if reads the most

struct LangCommand {
    const char *word;  // none for the dialogue line
    LangMatch match;
    LangFlow flow;
    int count;  // operand tokens the handler reads
    LangOperand operands[LANG_OPERANDS_MAX];
};

extern const LangCommand langCommands[];  // in LANG_COMMANDS order
extern const size_t langCommandCount;

// The row a token in command position runs, as the interpreter tests them; none for a
// word that is no command ("unknow command").
const LangCommand *Lang_Find(const char *word);
// A command a word names (a MATCH_WORD row with a letter first): the words an author
// types, for "did you mean".
bool Lang_IsNamedWord(const LangCommand *command);

// One token as the walker read it.
struct LangToken {
    int32_t start;  // its first byte ('[' of a bracketed one), past the whitespace before it
    int32_t end;    // the cursor after it
    char text[MAX_TOKEN];
};

// One command as the interpreter would read it, without running it.
struct LangRead {
    int32_t at;                  // the cursor before it: where a play stands at it
    const LangCommand *command;  // none for an unknown word: then no operand is read
    int count;                   // tokens read: the word, then its operands
    LangToken tokens[1 + LANG_OPERANDS_MAX];
    int32_t tooLong;  // when the walk failed: the offset of the token over the limit
};

// Reads the command at *cursor of `text` (a zero-terminated script) with the
// interpreter's tokenizer: its word, then as many operands as its row reads, and moves
// *cursor past them. A token longer than the tokenizer's limit is no fatal report here:
// false, with its offset in tooLong, the tokens before it in `out` and *cursor left at
// the command. The end of the text reads as "!", operands included, as the interpreter
// reads it.
bool Lang_ReadCommand(const char *text, int32_t *cursor, LangRead *out);
