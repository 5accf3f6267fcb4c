// UTF-8 to GB2312, a character at a time, so that every character GB2312 lacks is named
// with its place; then the dialogue lines read with the engine's own tokenizer.
#include <ctype.h>  // isalnum
#include <iconv.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "build.h"
#include "language.h"  // Lang_ReadCommand: a command and its operands, as the engine reads them

namespace {

// Characters authors type that GB2312 has under another code point.
struct Replacement {
    uint32_t from, to;
};
const Replacement replacements[] = {
    {0x2014, 0x2015},  // em dash: GB2312's dash is the horizontal bar
    {0x2E3A, 0x2015},  // two-em dash
    {0x00B7, 0x30FB},  // middle dot
    {0x2027, 0x30FB},  // hyphenation point
    {0x301C, 0xFF5E},  // wave dash
    {0x2225, 0x2016},  // parallel
    {0x00A0, 0x3000},  // no-break space
    {0xFF0D, 0x2015},  // full-width hyphen-minus
};

struct Source {
    const std::string &text;
    const std::string &shown;
    std::vector<size_t> lineStarts;  // byte offset of each line's first byte

    // 1-based line and character column of a byte offset.
    void Where(size_t at, int *line, int *column) const {
        size_t l = 0;
        while (l + 1 < lineStarts.size() && lineStarts[l + 1] <= at) l++;
        int col = 1;
        for (size_t i = lineStarts[l]; i < at; i++)
            if (((unsigned char)text[i] & 0xC0) != 0x80) col++;
        *line = (int)l + 1;
        *column = col;
    }
    void Say(size_t at, const char *severity, const std::string &message) const {
        int line, column;
        Where(at, &line, &column);
        fprintf(stderr, "%s:%d:%d: %s: %s\n", shown.c_str(), line, column, severity, message.c_str());
    }
};

std::string Utf8(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += (char)c;
    } else if (c < 0x800) {
        s += (char)(0xC0 | c >> 6);
        s += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += (char)(0xE0 | c >> 12);
        s += (char)(0x80 | (c >> 6 & 0x3F));
        s += (char)(0x80 | (c & 0x3F));
    } else {
        s += (char)(0xF0 | c >> 18);
        s += (char)(0x80 | (c >> 12 & 0x3F));
        s += (char)(0x80 | (c >> 6 & 0x3F));
        s += (char)(0x80 | (c & 0x3F));
    }
    return s;
}

std::string CodePoint(uint32_t c) {
    char buf[16];
    snprintf(buf, sizeof buf, "U+%04X", (unsigned)c);
    return buf;
}

// One UTF-8 sequence at `at`: its code point and length, or length 0 when invalid.
size_t Decode(const std::string &s, size_t at, uint32_t *c) {
    const unsigned char b = (unsigned char)s[at];
    size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || at + n > s.size()) return 0;
    uint32_t v = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (size_t i = 1; i < n; i++) {
        const unsigned char x = (unsigned char)s[at + i];
        if ((x & 0xC0) != 0x80) return 0;
        v = v << 6 | (x & 0x3F);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *c = v;
    return n;
}

// GB2312 bytes of one character, or "" when it has none.
std::string ToGb2312(iconv_t cd, uint32_t c) {
    const std::string in = Utf8(c);
    char out[8];
    char *ip = const_cast<char *>(in.data()), *op = out;
    size_t il = in.size(), ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 || il != 0) return "";
    return std::string(out, (size_t)(op - out));
}

bool IsEscape(const std::string &t, size_t i) {
    return t[i] == '\\' && i + 1 < t.size() && (t[i + 1] == 'n' || t[i + 1] == 'c');
}

// Every ASCII character of a dialogue line that the engine would leave out, with the
// full-width one to write instead; escapes (\n, \c and its digit) stay as they are.
int CheckLine(const Source &src, size_t start, const std::string &t) {
    int warnings = 0;
    const bool bracketed = src.text[start] == '[';
    const size_t base = start + (bracketed ? 1 : 0);
    for (size_t i = 0; i < t.size(); i++) {
        const unsigned char c = (unsigned char)t[i];
        if (IsEscape(t, i)) {
            i += t[i + 1] == 'c' && i + 2 < t.size() ? 2 : 1;
            continue;
        }
        // An escape in capitals is no escape: the engine knows \n and \c only.
        if (c == '\\' && i + 1 < t.size() && (t[i + 1] == 'N' || t[i + 1] == 'C')) {
            src.Say(base + i, "warning",
                    std::string("'\\") + t[i + 1] + "' is no escape: write '\\" + (char)(t[i + 1] - 'A' + 'a') +
                        "' (escapes are lower case)");
            warnings++;
            i += t[i + 1] == 'C' && i + 2 < t.size() && t[i + 2] >= '0' && t[i + 2] <= '9' ? 2 : 1;
            continue;
        }
        if (c <= 0x20 || c >= 0x7F) continue;  // spaces and line breaks of a bracketed line are layout
        const uint32_t wide = 0xFF00 + (c - 0x20);
        src.Say(base + i, "warning",
                std::string("ASCII '") + (char)c + "' in a dialogue line is not drawn: use the full-width '" +
                    Utf8(wide) + "' (" + CodePoint(wide) + ")");
        warnings++;
    }
    return warnings;
}

// Reads the script as the interpreter would and checks each dialogue line.
int CheckDialogue(const Source &src) {
    int warnings = 0;
    static LangRead walked;  // static: a command's tokens are up to the tokenizer's limit each
    // A token too long for the engine ends the walk: the checker reports the engine's
    // limit where the game reaches it.
    for (int32_t cursor = 0; Lang_ReadCommand(src.text.c_str(), &cursor, &walked);) {
        const LangToken &word = walked.tokens[0];
        if (strcmp(word.text, "!") == 0) break;  // the engine stops here; the checker names what is lost
        if (walked.command && walked.command->match == MATCH_TEXT) {
            warnings += CheckLine(src, (size_t)word.start, word.text);
            if (word.end < (int32_t)src.text.size() && src.text[word.end] == '!') {
                src.Say((size_t)word.end, "warning",
                        "ASCII '!' ends the script inside this dialogue line: use the full-width '！' (U+FF01)");
                warnings++;
            }
        }
    }
    return warnings;
}

// Where a text the player reads ends: a dialogue line, a choice or a speaker's name.
bool IsShownText(const LangRead &r, int i) {
    if (!r.command) return false;
    if (i == 0) return r.command->match == MATCH_TEXT;
    const LangOperand kind = r.command->operands[i - 1];
    return kind == LANG_CHOICE || kind == LANG_SPEAKER;
}

// The first '!' glued to a shown text ("你好!" or "你好!真的吗"): the tokenizer ends the
// text and the script at it, though the author wrote an exclamation mark. An offset
// into `text`; npos when none. An end marker stands alone, after a space or a line break.
size_t CuttingMark(const std::string &text) {
    static LangRead walked;  // static: a command's tokens are up to the tokenizer's limit each
    for (int32_t cursor = 0; Lang_ReadCommand(text.c_str(), &cursor, &walked);) {
        if (strcmp(walked.tokens[0].text, "!") == 0) break;
        for (int i = 0; i < walked.count; i++) {
            if (!IsShownText(walked, i)) continue;
            const LangToken &t = walked.tokens[i];
            // A bracketed text is ended by its '!' too, which the tokenizer steps over.
            const bool bracketed = text[(size_t)t.start] == '[';
            const size_t mark = bracketed ? (size_t)t.end - 1 : (size_t)t.end;
            if (mark >= text.size() || text[mark] != '!') continue;
            return mark;  // glued to the text, so no end marker that stands alone
        }
    }
    return std::string::npos;
}

// ASCII punctuation in the dialogue lines of a UTF-8 source, which the engine would leave
// out or end the script at, written full-width as the author meant it: "..." as "……",
// any other mark as its full-width form. Escapes (\n, \c and its digit), spaces and
// letters stay (the letters are warned of). A '!' that stands alone stays the end marker.
std::string Punctuate(const std::string &utf8, int *count) {
    std::string text = utf8;
    for (size_t mark; (mark = CuttingMark(text)) != std::string::npos; (*count)++)
        text.replace(mark, 1, "\xEF\xBC\x81");  // ！
    static LangRead walked;
    std::string out;
    size_t copied = 0;
    for (int32_t cursor = 0; Lang_ReadCommand(text.c_str(), &cursor, &walked);) {
        const LangToken &t = walked.tokens[0];
        if (strcmp(t.text, "!") == 0) break;
        if (!walked.command || walked.command->match != MATCH_TEXT) continue;
        const size_t first = (size_t)t.start + (text[(size_t)t.start] == '[' ? 1 : 0);
        const size_t end = first + strlen(t.text);
        out.append(text, copied, first - copied);
        for (size_t i = first; i < end; i++) {
            const unsigned char c = (unsigned char)text[i];
            if (IsEscape(text, i)) {
                const size_t n = text[i + 1] == 'c' && i + 2 < end ? 3 : 2;
                out.append(text, i, n);
                i += n - 1;
            } else if (text.compare(i, 3, "...") == 0 && i + 3 <= end) {
                out += "\xE2\x80\xA6\xE2\x80\xA6";  // ……
                (*count)++;
                i += 2;
            } else if (c > 0x20 && c < 0x7F && !isalnum(c) && c != '\\') {
                out += Utf8(0xFF00 + (c - 0x20));
                (*count)++;
            } else {
                out += (char)c;
            }
        }
        copied = end;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

}  // namespace

ConvertResult Convert_Text(const std::string &utf8In, const std::string &shown, bool script) {
    int punctuated = 0;
    const std::string punctuatedText = script ? Punctuate(utf8In, &punctuated) : utf8In;
    const std::string &utf8 = punctuatedText;
    if (punctuated)
        fprintf(stderr, "%s: note: %d ASCII punctuation mark%s in dialogue written full-width (\"...\" as \"……\")\n",
                shown.c_str(), punctuated, punctuated == 1 ? "" : "s");
    ConvertResult r{true, 0, ""};
    Source src{utf8, shown, {0}};
    for (size_t i = 0; i < utf8.size(); i++)
        if (utf8[i] == '\n') src.lineStarts.push_back(i + 1);

    iconv_t cd = iconv_open("GB2312", "UTF-8");
    if (cd == (iconv_t)-1) {
        fprintf(stderr, "%s: error: iconv has no UTF-8 to GB2312 converter\n", shown.c_str());
        return ConvertResult{false, 0, ""};
    }
    size_t at = 0;
    if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;  // a byte order mark is no text
    for (; at < utf8.size();) {
        uint32_t c = 0;
        const size_t n = Decode(utf8, at, &c);
        if (n == 0) {
            char hex[8];
            snprintf(hex, sizeof hex, "0x%02X", (unsigned char)utf8[at]);
            src.Say(at, "error",
                    std::string("the file is not UTF-8 (byte ") + hex +
                        "): save it as UTF-8; quillmere-build converts it to GB2312 itself");
            r.ok = false;
            break;  // one error for the file, not one per byte
        }
        if (c < 0x80) {
            r.out += (char)c;
        } else {
            const std::string gb = ToGb2312(cd, c);
            if (gb.empty()) {
                std::string message = "'" + Utf8(c) + "' (" + CodePoint(c) + ") is not in GB2312";
                for (const Replacement &rep : replacements)
                    if (rep.from == c) message += ": use '" + Utf8(rep.to) + "' (" + CodePoint(rep.to) + ")";
                src.Say(at, "error", message);
                r.ok = false;
            }
            r.out += gb;
        }
        at += n;
    }
    iconv_close(cd);
    if (script && r.ok) r.warnings += CheckDialogue(src);
    if (!r.ok) r.out.clear();
    return r;
}
