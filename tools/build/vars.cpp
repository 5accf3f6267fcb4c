// Named variables: their numbers, kept across builds, and the scripts rewritten with them.
#include "vars.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <map>
#include <sstream>

#include "language.h"  // Lang_Find: which operands are variables

namespace {

// Ordered by name, so Vars_Save writes the same file for the same names whatever order they were
// met in.
std::map<std::string, int> numbers;  // name (without '$') -> variable number
// Set when Vars_Number gives a new number, cleared by a load or a finished save; while it is false
// Vars_Save leaves the file alone.
bool changed;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A name: a letter, '_' or a character beyond ASCII first, then those and digits.
bool IsNameStart(unsigned char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// A digit right after '$' is refused here, so no text passes both this and Numbered: "$met" is a
// name, "$12" is a number, and a lone "$" is neither.
bool IsName(const std::string &t) {
    if (t.size() < 2 || t[0] != '$' || !IsNameStart((unsigned char)t[1])) return false;
    for (size_t i = 2; i < t.size(); i++)
        if (!IsNameChar((unsigned char)t[i])) return false;
    return true;
}

// "$n" written with digits: n, or -1.
int Numbered(const std::string &t) {
    if (t.size() < 2 || t[0] != '$') return -1;
    for (size_t i = 1; i < t.size(); i++)
        if (t[i] < '0' || t[i] > '9') return -1;
    // Leading zeros drop out: "$007" gives 7, so it meets the same range test as "$7".
    return atoi(t.c_str() + 1);
}

// Byte offsets into the script, with end one past the last byte, so end - start is the length.
struct Token {
    size_t start, end;
};

// The script's tokens as the engine reads them, far enough for operands: a comment from
// '#' to the line's end (a token, empty for the engine), brackets to ']', '!' alone;
// everything else up to a space or '!'.
bool NextToken(const std::string &s, size_t *at, Token *t) {
    while (*at < s.size() && IsSpace(s[*at])) (*at)++;
    if (*at >= s.size()) return false;
    t->start = *at;
    if (s[*at] == '#') {
        while (*at < s.size() && s[*at] != '\n' && s[*at] != '!') (*at)++;
    } else if (s[*at] == '[') {
        while (*at < s.size() && s[*at] != ']' && s[*at] != '!') (*at)++;
        if (*at < s.size() && s[*at] == ']') (*at)++;
    } else if (s[*at] == '!') {
        (*at)++;
    } else {
        while (*at < s.size() && !IsSpace(s[*at]) && s[*at] != '!') (*at)++;
    }
    // An '!' ends any other token without being taken into it: "$met!" gives "$met", and the next
    // call gives "!".
    t->end = *at;
    return true;
}

void Position(const std::string &s, size_t at, int *line, int *column) {
    *line = 1;
    *column = 1;
    for (size_t i = 0; i < at; i++) {
        if (s[i] == '\n') {
            (*line)++;
            *column = 1;
        } else if (((unsigned char)s[i] & 0xC0) != 0x80) {
            (*column)++;  // a UTF-8 character is one column, as an editor shows it
        }
    }
}

// Searches from the top at each call, so a gap in the loaded numbers is filled first: with 19 and
// 17 taken it returns 18. -1 means that every number in the range is held.
int Free(void) {
    for (int n = VARS_FIRST_NAMED; n >= VARS_LAST_NAMED; n--) {
        bool taken = false;
        for (const auto &e : numbers) taken |= e.second == n;
        if (!taken) return n;
    }
    return -1;
}

}  // namespace

bool Vars_Load(const std::string &path, std::string *why) {
    numbers.clear();
    changed = false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;  // no name numbered yet
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        lineNo++;
        std::istringstream fields(line);
        std::string name;
        int n = -1;
        // n starts at -1 and a failed read leaves the stream false, so a blank line or a missing
        // number is refused too. The '$' is put back because IsName expects it.
        if (!(fields >> name >> n) || !IsName("$" + name) || n < VARS_LAST_NAMED || n > VARS_FIRST_NAMED) {
            *why = path + ":" + std::to_string(lineNo) + ": not a line \"NAME NUMBER\" (delete the file to number the names anew)";
            return false;
        }
        numbers[name] = n;
    }
    return true;
}

bool Vars_Save(const std::string &path, std::string *why) {
    if (!changed) return true;
    std::string text;
    for (const auto &e : numbers) text += e.first + " " + std::to_string(e.second) + "\n";
    // The text goes to a second file first, so a write that fails leaves the previous numbers in
    // place.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            *why = "can not write " + tmp;
            return false;
        }
    }
    // The block above has ended by now, which closes the stream before the file is renamed.
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        *why = "can not rename " + tmp + " to " + path + ": " + strerror(errno);
        return false;
    }
    // Cleared only after the rename, so a failed save is tried again at the next call.
    changed = false;
    return true;
}

std::string Vars_NameOf(int n) {
    for (const auto &e : numbers)
        if (e.second == n) return e.first;
    return "";
}

// Walks the script command by command and builds the result from the untouched stretches between
// replaced operands; `copied` is the end of the source already dealt with.
std::string Vars_Number(const std::string &utf8, const std::string &shown, int *errors) {
    std::string out;
    size_t copied = 0, at = 0;
    Token t;
    auto say = [&](size_t where, const std::string &message) {
        int line, column;
        Position(utf8, where, &line, &column);
        fprintf(stderr, "%s:%d:%d: error: %s\n", shown.c_str(), line, column, message.c_str());
        (*errors)++;
    };
    while (NextToken(utf8, &at, &t)) {
        const std::string word = utf8.substr(t.start, t.end - t.start);
        if (word == "!") break;  // the end marker: nothing after it is read
        const LangCommand *command = Lang_Find(word.c_str());
        // A word that is no command has no operands to take. For a command, each operand is read
        // even when its kind is of no interest, or it would be looked up as a command next.
        for (int i = 0; command && i < command->count; i++) {
            Token op;
            if (!NextToken(utf8, &at, &op)) break;
            const LangOperand kind = command->operands[i];
            if (kind != LANG_TARGET && kind != LANG_VALUE) continue;
            const std::string text = utf8.substr(op.start, op.end - op.start);
            const int written = Numbered(text);
            if (written >= VARS_LAST_NAMED && written <= VARS_FIRST_NAMED) {
                for (const auto &e : numbers)
                    if (e.second == written)
                        say(op.start, text + " is the number of the named variable $" + e.first +
                                          ": name it, or rename it to free the number");
                // The operand stays as written, since `copied` has not moved.
                continue;
            }
            if (!IsName(text)) continue;
            const std::string name = text.substr(1);
            auto it = numbers.find(name);
            // A name already in the map keeps its number, whether it was loaded or given earlier
            // in this build.
            if (it == numbers.end()) {
                const int n = Free();
                if (n < 0) {
                    say(op.start, "no variable is left for " + text + ": $" + std::to_string(VARS_LAST_NAMED) +
                                      " to $" + std::to_string(VARS_FIRST_NAMED) + " all have names");
                    continue;
                }
                it = numbers.emplace(name, n).first;
                changed = true;
            }
            std::string number = "$" + std::to_string(it->second);
            size_t columns = 0;  // as an editor counts them: a UTF-8 character is one
            for (unsigned char c : text) columns += (c & 0xC0) != 0x80;
            // "$met" is 4 columns and "$19" is 3, so one space is added. "$a" is narrower than
            // "$19", so nothing is added and the rest of its line moves right by one.
            if (number.size() < columns) number.append(columns - number.size(), ' ');
            out.append(utf8, copied, op.start - copied);
            out += number;
            copied = op.end;
        }
    }
    // Takes the rest after the last replacement, including whatever follows the end marker; with
    // no replacement this is the whole script.
    out.append(utf8, copied, std::string::npos);
    return out;
}
