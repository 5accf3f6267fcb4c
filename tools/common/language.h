// The script language as the tools read it: each command word and what its operands
// are, in the interpreter's dispatch order. The engine's interpreter is the reference;
// this table only knows the operand counts it reads, and what each operand names.
#pragma once

#include <stddef.h>

enum LangOperand {
    LANG_NUMBER,    // a slot or a position
    LANG_REAL,      // mr's fraction
    LANG_OPERATOR,  // if's eq, lt, le
    LANG_IMAGE,     // bg and cr: a picture ("~" none)
    LANG_CHOICE,    // si: a choice text
    LANG_SPEAKER,   // n: a name ("~" the narrator)
    LANG_SCRIPT,    // switch
    LANG_LABEL,     // go and if: a jump target
    LANG_MUSIC,     // bgm: a music file ("~" stops it)
    LANG_CLIP,      // se and voice: a sound clip
    LANG_TARGET,    // set and add: the variable "$n" written
    LANG_VALUE,     // set, add and if: a number or a variable "$m" read
    LANG_MS,        // wait, fadeout, fadein, dissolve: a duration in milliseconds
};

constexpr int LANG_OPERANDS_MAX = 4;  // if reads the most

struct LangCommand {
    const char *word;
    int count;
    LangOperand operands[LANG_OPERANDS_MAX];
};

// The command words that take operands or none, without the dialogue line, the label
// definition (":name") and the end marker "!", which are told by their first byte. The
// sound commands (bgm, se, voice), the story state (set, add) and the staging (wait, fadeout,
// fadein, dissolve) are the engine's extensions.
extern const LangCommand langCommands[];
extern const size_t langCommandCount;

const LangCommand *Lang_Find(const char *word);  // none for any other word
// The word nearest to `word` by edit distance (at most two edits, a change of case half
// of one, and fewer than either word's length), for "did you mean"; none when nothing is
// that near, or for the word itself.
const char *Lang_Nearest(const char *word, const char *const *words, size_t count);
const char *Lang_NearestCommand(const char *word);

// The settings keys the engine reads, each followed by its value except "debug".
struct LangSetting {
    const char *key;
    bool takesValue;
};
extern const LangSetting langGameSettings[];    // config.qms, a resource
extern const size_t langGameSettingCount;
extern const LangSetting langEngineSettings[];  // qms/config.qms, a plain file
extern const size_t langEngineSettingCount;
