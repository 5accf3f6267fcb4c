// The script language as the tools read it: the engine's command table
// (script/language.h) and settings keys (engine/config.h), with the nearest-word search
// for the tools' "did you mean".
#pragma once

#include <stddef.h>

#include "engine/config.h"    // configGameKeys, configEngineKeys
#include "script/language.h"  // langCommands, Lang_Find, Lang_ReadCommand

// The word nearest to `word` by edit distance (at most `maxEdits` edits, a change of case half
// of one, two neighbours swapped one, and fewer than either word's length; among equals
// a word of the same length, then the first), for "did you mean"; none when nothing is
// that near, or for the word itself.
const char *Lang_Nearest(const char *word, const char *const *words, size_t count, int maxEdits = 2);
const char *Lang_NearestCommand(const char *word);  // among the command words an author types
