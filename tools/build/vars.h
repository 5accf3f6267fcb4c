// Named variables: "$met_ferryman" (ASCII or Chinese) in the UTF-8 sources, numbered by
// quillmere-build. The numbers are kept in the game folder's build state, so that no
// rebuild renumbers a variable (an old save would read another one's value).
#pragma once

#include <string>

// Named variables count down from $19, so that those written with numbers, best kept
// low, meet them last.
constexpr int VARS_FIRST_NAMED = 19;
constexpr int VARS_LAST_NAMED = 1;  // $0 is the choice menu's

// The numbers' file, in the build's state folder inside GAME; quillmere-check reads the
// names from there too.
constexpr const char *VARS_STATE_DIR = ".quillmere-build";
constexpr const char *VARS_FILE = "vars";

// Reads the numbers given before (a missing file: none). False with `why` on a file
// that is not as Vars_Save writes it.
bool Vars_Load(const std::string &path, std::string *why);
// Writes them back when a build gave new ones; false with `why` on failure.
bool Vars_Save(const std::string &path, std::string *why);
// The name that variable n has (without '$'), or "" when none has it.
std::string Vars_NameOf(int n);

// The script with each named variable operand of set, add and if replaced by its number
// ("$met" becomes "$19", padded with spaces to the name's width in characters where it
// is wider, so that the columns after it stay). New names get the highest free number; a name that no
// number is left for, and a number written as "$n" that a name holds, are errors printed
// as "file:line:column: error: ..." and counted in *errors.
std::string Vars_Number(const std::string &utf8, const std::string &shown, int *errors);
