// The author's story state: "set" and "add" write the variables that "if" reads.
#pragma once

#include <stdint.h>

// set $n V / add $n V: V is a whole number or a variable "$m"; the result is held to the
// int32 range, as "if" holds its operands. $0..$19 are the game's (GameState.vars),
// $20..$29 the persistent flags (script/flags.h). A target that is no variable, a
// variable outside $0..$29 or a V that is neither is a fatal report naming the command
// and token: "not a variable in [set] command:%s", "variable out of range in [set]
// command:%s (only $0 to $29)", "not a number in [set] command:%s" (likewise [add]).
// A decimal integer, an optional sign first and nothing else, held to the int32 range,
// in *value; false (and *value untouched) for any other text.
bool Story_ParseInteger(const char *text, int32_t *value);

// The value of $n, 0 <= n <= STORY_VAR_LAST: a variable of the game or a flag.
int32_t Story_Get(int32_t n);

void Story_Set(void);
void Story_Add(void);
