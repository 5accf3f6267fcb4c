// The command table as data, and the walker that reads a script a command at a time.
#include "script/language.h"

#include <string.h>

namespace {
// A row's operands arrive in parentheses, so placing CountOf before them forms a call: (LANG_SLOT,
// LANG_REAL) counts 2 and () counts 0.
template <typename... Kinds> constexpr int CountOf(Kinds...) { return sizeof...(Kinds); }
}  // namespace

#define LANG_UNPACK(...) __VA_ARGS__
#define LANG_ROW(word, match, handler, flow, operands) {word, match, flow, CountOf operands, {LANG_UNPACK operands}},
// Row order must stay that of the interpreter's handlers array, which is indexed by a row's
// position here.
const LangCommand langCommands[] = {LANG_COMMANDS(LANG_ROW)};
#undef LANG_ROW
#undef LANG_UNPACK
const size_t langCommandCount = sizeof langCommands / sizeof langCommands[0];

// The dialogue row has a null word, so MATCH_TEXT looks only at the token's first byte.
static bool Matches(const LangCommand *command, const char *word) {
    switch (command->match) {
    case MATCH_WORD: return strcmp(word, command->word) == 0;
    case MATCH_FIRST_BYTE: return word[0] == command->word[0];
    case MATCH_TEXT: return (unsigned char)word[0] >= 0x80;
    }
    return false;
}

// The first matching row wins, so table order matters wherever two rows could accept one token.
const LangCommand *Lang_Find(const char *word) {
    for (const LangCommand &command : langCommands)
        if (Matches(&command, word)) return &command;
    return nullptr;
}

bool Lang_IsNamedWord(const LangCommand *command) {
    const char first = command->word ? command->word[0] : 0;
    return command->match == MATCH_WORD && ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'));
}

// Starts out wanting one token and raises that once the word is known: "mr 2 0.5" goes from 1 to
// 3. With at most LANG_OPERANDS_MAX operands, the tokens array cannot overflow.
bool Lang_ReadCommand(const char *text, int32_t *cursor, LangRead *out) {
    out->at = *cursor;
    out->command = nullptr;
    out->count = 0;
    out->tooLong = -1;
    int32_t at = *cursor;
    int wanted = 1;
    while (out->count < wanted) {
        LangToken &t = out->tokens[out->count];
        if (!Script_ReadTokenAt(text, &at, t.text, &t.start)) {
            out->tooLong = t.start;
            return false;
        }
        t.end = at;
        out->count++;
        if (out->count == 1) {
            out->command = Lang_Find(t.text);
            // An unknown word leaves wanted at 1, so the walk still succeeds and moves past that
            // word alone.
            if (out->command) wanted += out->command->count;
        }
    }
    *cursor = at;
    return true;
}
