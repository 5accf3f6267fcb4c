// "set" and "add": the author's own flags and counters, in the variables the save keeps.
#include "script/story.h"

#include <stdint.h>  // int32_t, int64_t, INT32_MIN, INT32_MAX
#include <stdlib.h>  // strtoll

#include "platform/sys.h"   // Sys_Fatal
#include "save/save.h"      // gameState, VAR_COUNT
#include "script/flags.h"   // Flags_*: $20 .. $29, kept across plays
#include "script/script.h"  // Script_NextToken, token

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal integer, an optional sign first, and nothing else: unlike "if", whose
// operands are read the forgiving old way, the new words refuse what is surely a typo.
static bool IsInteger(const char *s) {
    if (*s == '+' || *s == '-') s++;
    if (!IsDigit(*s)) return false;
    while (IsDigit(*s)) s++;
    return *s == 0;
}

// strtoll saturates far beyond the int32 range, so the clamp below sees the true sign.
static int32_t Clamp(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return (int32_t)value;
}

bool Story_ParseInteger(const char *text, int32_t *value) {
    if (!IsInteger(text)) return false;
    *value = Clamp(strtoll(text, nullptr, 10));
    return true;
}

// The index of the variable `text` names ("$n", a flag too); fatal for anything else.
static int Variable(const char *text, const char *command) {
    int32_t n;
    if (text[0] != '$' || !Story_ParseInteger(text + 1, &n))
        Sys_Fatal("not a variable in [%s] command:%s", command, text);
    if (n < 0 || n > STORY_VAR_LAST)
        Sys_Fatal("variable out of range in [%s] command:%s (only $0 to $%d)", command, text,
                  STORY_VAR_LAST);
    return n;
}

int32_t Story_Get(int32_t n) { return Flags_Is(n) ? Flags_Get(n) : gameState.vars[n]; }

static void Put(int n, int32_t value) {
    if (Flags_Is(n))
        Flags_Set(n, value);
    else
        gameState.vars[n] = value;
}

// Reads "$n V": the target's index and V's value.
static int ReadOperands(const char *command, int32_t *value) {
    Script_NextToken();
    const int target = Variable(token, command);
    Script_NextToken();
    if (token[0] == '$')
        *value = Story_Get(Variable(token, command));
    else if (!Story_ParseInteger(token, value))
        Sys_Fatal("not a number in [%s] command:%s", command, token);
    return target;
}

void Story_Set(void) {
    int32_t value;
    const int target = ReadOperands("set", &value);
    Put(target, value);
}

void Story_Add(void) {
    int32_t value;
    const int target = ReadOperands("add", &value);
    Put(target, Clamp((int64_t)Story_Get(target) + value));
}
