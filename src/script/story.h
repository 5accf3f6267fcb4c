// The author's story state: "set" and "add" write the variables that "if" reads.
#pragma once

#include <stdint.h>

// set $n V / add $n V: V is a whole number or a variable "$m"; the result is held to the
// int32 range, as "if" holds its operands. A target that is no variable, a variable
// outside $0..$19 or a V that is neither is a fatal report naming the command and token:
//   "not a variable in [set] command:%s", "variable out of range in [set] command:%s
//   (only $0 to $19)", "not a number in [set] command:%s" (and the same for [add]).
// A decimal integer, an optional sign first and nothing else, held to the int32 range,
// in *value; false (and *value untouched) for any other text.
bool Story_ParseInteger(const char *text, int32_t *value);

void Story_Set(void);
void Story_Add(void);
