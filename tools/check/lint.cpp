// The checks that need no run: text that does not fit or cannot be drawn, images that do
// not load, names that differ only in case, labels defined twice, and what nothing uses
// or reaches. The fixed screens' pictures are checked here too: every player reaches
// them through the title, the system menu or the escape key, which the exploration
// leaves alone.
#include <iconv.h>  // GB2312 validity of a two-byte character
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>

#include "check.h"
#include "language.h"        // configGameKeys, configEngineKeys, Lang_Nearest
#include "script/script.h"   // Script_SetBuffer, Script_NextToken, token: the settings as the engine reads them
#include "engine/config.h"   // textY, lineMax, debug
#include "gfx/font.h"        // Font_DrawGlyph, Font_TextWidth, FONT_PATH, GLYPH_SIZE
#include "platform/video.h"  // SCREEN_H, screen
#include "platform/settings.h"  // titleBgm, FPS_*
#include "res/res.h"         // Res_LoadImageFile
#include "save/save.h"       // SAVE_REPORT_MAX
#include "script/flags.h"    // STORY_VAR_LAST: the variables and the flags
#include "script/story.h"    // Story_ParseInteger: the numbers as set, add and wait read them
#include "ui/msg.h"          // Msg_LayoutNext: the dialogue layout, TEXT_STEP

namespace {

// One-byte characters in menus and names are drawn from this font row (full-width forms).
constexpr unsigned char ASCII_ROW = 0xA3;
constexpr const char *ESCAPE_IMAGE = "qms/escape.jpg";

struct Cell {
    bool checked;
    bool valid;  // a GB2312 character
    bool blank;  // its glyph in the font draws nothing
};
Cell cells[256][256];
iconv_t gb2312 = (iconv_t)-1;
SDL_Surface *scratch;  // one glyph is drawn here to see whether it has ink

bool IsGb2312(unsigned char hi, unsigned char lo) {
    if (gb2312 == (iconv_t)-1) gb2312 = iconv_open("UTF-8", "GB2312");
    if (gb2312 == (iconv_t)-1) return true;  // no converter: nothing to say
    char in[2] = {(char)hi, (char)lo};
    char out[8];
    char *ip = in, *op = out;
    size_t il = 2, ol = sizeof out;
    iconv(gb2312, nullptr, nullptr, nullptr, nullptr);
    return iconv(gb2312, &ip, &il, &op, &ol) != (size_t)-1 && il == 0;
}

// Draws the glyph with the engine's own font code and looks for ink.
bool IsBlank(unsigned char hi, unsigned char lo) {
    if (!scratch) {
        // 12 columns drawn one right of x, with the row's padding bits: 17 columns at most.
        scratch = SDL_CreateRGBSurface(SDL_SWSURFACE, 24, GLYPH_SIZE, 16, 0xF800, 0x07E0, 0x001F, 0);
        if (!scratch) throw CheckInternal{"can not make a surface for the glyph check"};
    }
    SDL_FillRect(scratch, nullptr, 0);
    Font_DrawGlyph(scratch, 0, 0, hi, lo, 0xFFFF);
    for (int y = 0; y < scratch->h; y++) {
        const Uint16 *row = reinterpret_cast<const Uint16 *>(static_cast<const Uint8 *>(scratch->pixels) + y * scratch->pitch);
        for (int x = 0; x < scratch->w; x++)
            if (row[x]) return false;
    }
    return true;
}

const Cell &CellOf(unsigned char hi, unsigned char lo) {
    Cell &c = cells[hi][lo];
    if (!c.checked) {
        c.checked = true;
        c.valid = IsGb2312(hi, lo);
        c.blank = c.valid && IsBlank(hi, lo);
    }
    return c;
}

std::string Hex(unsigned char c) {
    char buf[8];
    snprintf(buf, sizeof buf, "0x%02X", c);
    return buf;
}

std::string Position(const std::string &script, int32_t offset) {
    const std::string *text = Host_ScriptText(script);
    if (!text) return script;
    int line, column;
    Report_Position(*text, offset, false, &line, &column);
    return script + ":" + std::to_string(line) + ":" + std::to_string(column);
}

void Warn(Severity severity, const std::string &script, int32_t offset, const std::string &message,
          std::vector<std::string> context = {}) {
    Finding f;
    f.severity = severity;
    f.file = script;
    f.offset = offset;
    f.skipSpace = false;
    f.message = message;
    f.hasWitness = false;
    f.context = std::move(context);
    Report_Add(f);
}

// Where the text of a token begins in the file: after the '[' of a bracketed one.
int32_t TextStart(const std::string &script, const ScriptToken &t) {
    const std::string *text = Host_ScriptText(script);
    return text && t.start < (int32_t)text->size() && (*text)[t.start] == '[' ? t.start + 1 : t.start;
}

// Each two-byte character that would show wrongly, once per token. `menuText` texts are
// drawn by Font_DrawText, which also draws one-byte characters from the full-width row;
// dialogue lines draw two-byte characters only.
void CheckGlyphs(const std::string &script, const ScriptToken &t, bool menuText) {
    const int32_t base = TextStart(script, t);
    const unsigned char *s = reinterpret_cast<const unsigned char *>(t.text.c_str());
    std::vector<std::pair<unsigned char, unsigned char>> told;
    auto once = [&](unsigned char hi, unsigned char lo) {
        if (std::find(told.begin(), told.end(), std::make_pair(hi, lo)) != told.end()) return false;
        told.push_back({hi, lo});
        return true;
    };
    for (size_t i = 0; s[i];) {
        const unsigned char hi = s[i];
        if (hi < 0x80) {
            if (menuText && hi > 0x20 && hi < 0x7F && CellOf(ASCII_ROW, hi + 0x80).blank && once(ASCII_ROW, hi))
                Warn(SEV_WARNING, script, base + (int32_t)i,
                     std::string("character ") + (char)hi + " is drawn from cell " + Hex(ASCII_ROW) + " " +
                         Hex((unsigned char)(hi + 0x80)) + ", whose glyph in " + FONT_PATH + " is blank");
            i++;
            continue;
        }
        const unsigned char lo = s[i + 1];
        if (!lo) {
            Warn(SEV_WARNING, script, base + (int32_t)i,
                 "text ends in the middle of a two-byte character (lone byte " + Hex(hi) + "); it is not drawn");
            break;
        }
        const Cell &c = CellOf(hi, lo);
        if (!c.valid && once(hi, lo))
            Warn(SEV_WARNING, script, base + (int32_t)i,
                 "bytes " + Hex(hi) + " " + Hex(lo) + " are not a GB2312 character; the font has no glyph for them");
        else if (c.blank && once(hi, lo))
            Warn(SEV_WARNING, script, base + (int32_t)i,
                 std::string("character ") + (char)hi + (char)lo + " (" + Hex(hi) + " " + Hex(lo) +
                     ") has a blank glyph in " + FONT_PATH);
        i += 2;
    }
}

// "\c" codes that pick no colour: the layout keeps the colour it had and passes over the
// byte, so "\c9" or "\cg" silently drops a character of the line.
void CheckColourCodes(const std::string &script, const ScriptToken &t) {
    const int32_t base = TextStart(script, t);
    MsgLayout layout;
    Msg_LayoutBegin(&layout, t.text.c_str());
    MsgStep step;
    while (Msg_LayoutNext(&layout, &step)) {
        if (step.pass != MSG_COLOUR) continue;
        const unsigned char code = *step.at;
        if (code >= '0' && code < '0' + TEXT_COLOUR_COUNT) continue;
        const std::string shown = code >= 0x21 && code < 0x7F ? std::string(1, (char)code) : Hex(code);
        Warn(SEV_WARNING, script, base + (int32_t)(step.at - reinterpret_cast<const unsigned char *>(t.text.c_str())) - 2,
             "\\c" + shown + " picks no colour (the codes are \\c0 to \\c" + std::to_string(TEXT_COLOUR_COUNT - 1) +
                 "): the colour stays and the " + shown + " is not drawn");
    }
}

// The rows of 14 pixels that a dialogue line's glyphs take, laid out as the dialogue
// window lays them out.
int TextRows(const std::string &line) {
    MsgLayout layout;
    Msg_LayoutBegin(&layout, line.c_str());
    MsgStep step;
    int lowest = -1;
    while (Msg_LayoutNext(&layout, &step))
        if (step.pass == MSG_GLYPH) lowest = std::max(lowest, step.row);
    return lowest + 1;
}

struct Use {
    std::string script;  // "" for the engine's own fixed names
    int32_t offset;
};

// The fixed pictures of the screens outside the script, with where a player meets them.
struct FixedImage {
    const char *name;
    bool plainFile;  // a path under the game folder, not a resource
    const char *where;
};
const FixedImage fixedImages[] = {
    {"title.jpg", false, "the title screen shows it when the game starts"},
    {"message.bmp", false, "every play shows it as the message window"},
    {"message_name.bmp", false, "every play shows it as the name box"},
    {"select.bmp", false, "the system menu (menu key during any dialogue line) shows it"},
    {"back_save.jpg", false, "the save screen (system menu, first item) shows it"},
    {"back_load.jpg", false, "the load screen (title screen or system menu) shows it"},
    {ESCAPE_IMAGE, true, "the escape screen (escape key during any dialogue line) shows it"},
};

std::string Lower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

void CheckFixedImages(void) {
    for (const FixedImage &fixed : fixedImages) {
        std::string why;
        if (fixed.plainFile) {
            SDL_Surface *image = nullptr;
            why = Host_Guard([&] { image = Res_LoadImageFile(fixed.name); });
            if (image) SDL_FreeSurface(image);
        } else {
            int w, h;
            Host_ImageSize(fixed.name, &w, &h, &why);
        }
        if (why.empty() || Report_HasError(why)) continue;
        Finding f;
        f.severity = SEV_ERROR;
        f.file = fixed.name;
        f.offset = -1;
        f.skipSpace = false;
        f.message = why;
        f.hasWitness = false;
        f.context = {fixed.where};
        Report_Add(f);
    }
}

std::set<std::string> utf8Scripts;  // told once as a whole, so their bytes are not told one by one

// A script saved as UTF-8: valid UTF-8 with characters beyond ASCII, and no GB2312.
bool IsUtf8Text(const std::string &text) {
    bool wide = false;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = (unsigned char)text[i];
        const size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (size_t k = 1; k < n; k++)
            if (((unsigned char)text[i + k] & 0xC0) != 0x80) return false;
        wide = wide || n > 1;
        i += n;
    }
    if (!wide) return false;
    // Both at once is possible for a short text; a text that is GB2312 throughout is GB2312.
    for (size_t i = 0; i < text.size(); i++) {
        const unsigned char hi = (unsigned char)text[i];
        if (hi < 0x80) continue;
        if (i + 1 >= text.size() || !IsGb2312(hi, (unsigned char)text[i + 1])) return true;
        i++;
    }
    return false;
}

void CheckEncoding(const std::vector<ScriptSyntax> &scripts) {
    for (const ScriptSyntax &s : scripts) {
        const std::string *text = Host_ScriptText(s.name);
        if (!text || !IsUtf8Text(*text)) continue;
        utf8Scripts.insert(s.name);
        Warn(SEV_ERROR, s.name, -1,
             s.name + " is UTF-8, not GB2312, the only encoding the engine reads: every Chinese character shows "
                      "wrongly. Build the game with quillmere-build, which converts it, or convert it with "
                      "iconv -f UTF-8 -t GB2312");
    }
}

// Where an end marker stops a script before its text ends: what follows is never read.
void CheckLostText(const std::vector<ScriptSyntax> &scripts) {
    for (const ScriptSyntax &s : scripts) {
        if (!s.lost) continue;
        const LostText &lost = s.lostText;
        const std::string first = lost.tokens.front().text.substr(0, 40);
        std::string message = "the end marker '!' ends " + s.name + " here; the rest of the script is never read (" +
                              std::to_string(lost.lines) + (lost.lines == 1 ? " dialogue line" : " dialogue lines") +
                              ", from " + Position(s.name, lost.tokens.front().start) + ": " + first + ")";
        std::vector<std::string> context;
        if (lost.after == "line" || lost.after == "operand")
            context.push_back("an ASCII '!' in a text ends the script: write the full-width '\xA3\xA1' instead");  // ！
        else if (lost.after == "comment")
            context.push_back("an ASCII '!' in a comment ends the comment and the script: leave it out");
        Warn(SEV_WARNING, s.name, lost.marker, message, context);
    }
}

// The engine reads the rate with atol into an int32 and paces a rate it has no period
// for as the nearest one it has: say which it will use.
void CheckFps(const std::string &file, int32_t at, const char *value) {
    const int32_t rate = (int32_t)atol(value);
    if (rate == 0 || (rate >= FPS_MIN && rate <= FPS_MAX)) return;  // 0 is the default rate, as documented
    const int32_t used = FPS_MAX;
    Warn(SEV_WARNING, file, at,
         "fps " + std::string(value) + " is outside " + std::to_string(FPS_MIN) + " to " + std::to_string(FPS_MAX) +
             ": the game runs at " + std::to_string(used) + " frames a second");
}

// Settings files are read like scripts: a key, then its value; any other word is passed
// over, so a misspelt key does nothing at all.
void CheckSettingsFile(const std::string &file, const std::string *text, const ConfigKey *keys, size_t count) {
    if (!text) return;
    std::vector<const char *> names;
    for (size_t i = 0; i < count; i++) names.push_back(keys[i].key);
    char *copy = static_cast<char *>(malloc(text->size() + 1));
    if (!copy) throw CheckInternal{"out of memory reading " + file};
    memcpy(copy, text->c_str(), text->size() + 1);
    Script_SetBuffer(copy);
    int32_t fpsAt = -1;
    std::string fpsValue;
    Host_Guard([&] {
        for (;;) {
            int32_t at = Script_Tell();
            while (at < (int32_t)text->size() && strchr(" \t\n\v\f\r", (*text)[at])) at++;
            Script_NextToken();
            const std::string word = token;
            if (word == "!") break;
            if (word.empty()) continue;
            const ConfigKey *key = nullptr;
            for (size_t i = 0; i < count; i++)
                if (word == keys[i].key) key = &keys[i];
            if (key) {
                if (key->value != CONFIG_FLAG) Script_NextToken();
                if (keys == configEngineKeys && word == "fps") {
                    fpsAt = at;  // the last one given is the one the engine keeps
                    fpsValue = token;
                }
                continue;
            }
            char *end = nullptr;
            strtod(word.c_str(), &end);
            if (*end == 0) continue;  // a value whose key was not understood: told with the key
            const char *meant = Lang_Nearest(word.c_str(), names.data(), names.size());
            Warn(SEV_WARNING, file, at,
                 "unknown setting " + word + " is passed over" + (meant ? std::string(": did you mean ") + meant + "?" : ""));
        }
    });
    Script_SetBuffer(nullptr);
    if (fpsAt >= 0) CheckFps(file, fpsAt, fpsValue.c_str());
}

void CheckSettings(void) {
    CheckSettingsFile("config.qms", Host_ScriptText("config.qms"), configGameKeys, configGameKeyCount);
    CheckSettingsFile("qms/config.qms", Host_PlainText("qms/config.qms"), configEngineKeys, configEngineKeyCount);
}

void CheckLayout(const std::vector<ScriptSyntax> &scripts) {
    int windowW = 0, windowH = 0, boxW = 0, boxH = 0, rowW = 0, rowH = 0;
    std::string why;
    const bool window = Host_ImageSize("message.bmp", &windowW, &windowH, &why);
    const bool box = Host_ImageSize("message_name.bmp", &boxW, &boxH, &why);
    const bool row = Host_ImageSize("select.bmp", &rowW, &rowH, &why);

    // Rows fit from textY while a glyph's 12 pixels stay inside the window, whose bottom
    // is the screen's.
    const int windowTop = SCREEN_H - windowH;
    const bool textInside = textY >= windowTop && textY + GLYPH_SIZE <= SCREEN_H;
    const int capacity = textInside ? (SCREEN_H - GLYPH_SIZE - textY) / TEXT_STEP + 1 : 0;
    if (window && !textInside)
        Warn(SEV_WARNING, "config.qms", -1,
             "textY " + std::to_string(textY) + " puts the dialogue text outside the message window (rows " +
                 std::to_string(windowTop) + " to " + std::to_string(SCREEN_H - 1) + ")");

    for (const ScriptSyntax &s : scripts) {
        for (const ScriptToken &t : s.tokens) {
            if (utf8Scripts.count(s.name)) break;
            if (t.role == ROLE_LINE) {
                CheckGlyphs(s.name, t, false);
                CheckColourCodes(s.name, t);
                const int rows = TextRows(t.text);
                if (window && textInside && rows > capacity)
                    Warn(SEV_WARNING, s.name, t.start,
                         "dialogue line needs " + std::to_string(rows) + " text lines; the message window holds " +
                             std::to_string(capacity) + " (textY " + std::to_string(textY) + ", lineMax " +
                             std::to_string(lineMax) + ")");
            } else if (t.role == ROLE_CHOICE) {
                CheckGlyphs(s.name, t, true);
                const int w = Font_TextWidth(t.text.c_str());
                if (row && w > rowW)
                    Warn(SEV_WARNING, s.name, t.start,
                         "choice text is " + std::to_string(w) + " pixels wide; select.bmp is " + std::to_string(rowW));
            } else if (t.role == ROLE_SPEAKER) {
                CheckGlyphs(s.name, t, true);
                const int w = Font_TextWidth(t.text.c_str());
                if (box && w > boxW)
                    Warn(SEV_WARNING, s.name, t.start,
                         "speaker name is " + std::to_string(w) + " pixels wide; the name box message_name.bmp is " +
                             std::to_string(boxW));
            }
        }
    }
}

void CheckLabels(const std::vector<ScriptSyntax> &scripts) {
    for (const ScriptSyntax &s : scripts) {
        std::map<std::string, int32_t> first;
        for (const ScriptToken &t : s.tokens) {
            if (t.role != ROLE_LABEL) continue;
            auto it = first.find(t.text);
            if (it == first.end()) {
                first[t.text] = t.start;
                continue;
            }
            Warn(SEV_WARNING, s.name, t.start,
                 "label " + t.text + " is defined twice; a jump goes to whichever definition was recorded first",
                 {"first definition: " + Position(s.name, it->second)});
        }
    }
}

// The operand of a story or staging command as the engine would refuse it, in the
// engine's words; "" when it would run.
std::string OperandFault(const ScriptToken &t) {
    const char *w = t.word.c_str();
    int32_t n;
    char message[SAVE_REPORT_MAX];
    const bool variable = !t.text.empty() && t.text[0] == '$';
    if (t.role == ROLE_DURATION) {
        if (Story_ParseInteger(t.text.c_str(), &n) && n >= 0) return "";
        snprintf(message, sizeof message,
                 "not a duration in [%s] command:%s (a whole number of milliseconds, 0 or more)", w, t.text.c_str());
    } else if (t.role == ROLE_VALUE && !variable) {
        if (Story_ParseInteger(t.text.c_str(), &n)) return "";
        snprintf(message, sizeof message, "not a number in [%s] command:%s", w, t.text.c_str());
    } else if (!variable || !Story_ParseInteger(t.text.c_str() + 1, &n)) {
        snprintf(message, sizeof message, "not a variable in [%s] command:%s", w, t.text.c_str());
    } else if (n < 0 || n > STORY_VAR_LAST) {
        snprintf(message, sizeof message, "variable out of range in [%s] command:%s (only $0 to $%d)", w,
                 t.text.c_str(), STORY_VAR_LAST);
    } else {
        return "";
    }
    return message;
}

// The variable a token names, as the engine reads it: "if" by atol, the new words strictly.
int VariableOf(const ScriptToken &t) {
    if (t.role == ROLE_VAR_READ) return atoi(t.text.c_str() + 1);
    int32_t n;
    return t.text.size() > 1 && t.text[0] == '$' && Story_ParseInteger(t.text.c_str() + 1, &n) ? n : -1;
}

// The operands of set, add and the staging commands that a play would refuse (those no
// play reached: the reached ones are errors with their witness already), and the
// variables only ever read or only ever written. $0 is the choice menu's, left alone.
void CheckStory(const std::vector<ScriptSyntax> &scripts) {
    struct First {
        const ScriptSyntax *script = nullptr;
        int32_t offset = -1;
    };
    std::map<int, First> sets, reads;
    for (const ScriptSyntax &s : scripts)
        for (const ScriptToken &t : s.tokens) {
            if (t.role != ROLE_VAR_SET && t.role != ROLE_VALUE && t.role != ROLE_VAR_READ && t.role != ROLE_DURATION)
                continue;
            if (t.role != ROLE_VAR_READ) {
                const std::string fault = OperandFault(t);
                if (!fault.empty()) {
                    if (!Report_HasError(fault)) Warn(SEV_WARNING, s.name, t.start, fault);
                    continue;
                }
            }
            if (t.role == ROLE_DURATION || (t.role == ROLE_VALUE && t.text[0] != '$')) continue;
            const int n = VariableOf(t);
            if (n <= 0 || n > STORY_VAR_LAST) continue;
            First &first = (t.role == ROLE_VAR_SET ? sets : reads)[n];
            if (!first.script) first = First{&s, t.start};
        }
    for (const auto &r : reads)
        if (!sets.count(r.first))
            Warn(SEV_WARNING, r.second.script->name, r.second.offset,
                 "variable $" + std::to_string(r.first) + " is read but never set (it is always 0)");
    for (const auto &w : sets)
        if (!reads.count(w.first))
            Warn(SEV_WARNING, w.second.script->name, w.second.offset,
                 "variable $" + std::to_string(w.first) + " is set but never read");
}

// Every resource name the game asks for, with its first use.
std::map<std::string, Use> UsedNames(const std::vector<ScriptSyntax> &scripts, const ExploreStats &stats) {
    std::map<std::string, Use> used;
    used.insert({"config.qms", Use{"", -1}});
    used.insert({"main.qms", Use{"", -1}});
    for (const FixedImage &fixed : fixedImages)
        if (!fixed.plainFile) used.insert({fixed.name, Use{"", -1}});
    if (titleBgm[0]) used.insert({titleBgm, Use{"", -1}});
    for (const std::string &name : stats.scriptsReached) used.insert({name, Use{"", -1}});
    for (const ScriptSyntax &s : scripts)
        for (const ScriptToken &t : s.tokens)
            if (t.role == ROLE_IMAGE || t.role == ROLE_SCRIPT || t.role == ROLE_MUSIC || t.role == ROLE_CLIP) {
                auto it = used.find(t.text);
                if (it == used.end())
                    used.insert({t.text, Use{s.name, t.start}});
                else if (it->second.script.empty() && it->second.offset < 0 && t.role == ROLE_SCRIPT)
                    it->second = Use{s.name, t.start};
            }
    return used;
}

void CheckImages(const std::vector<ScriptSyntax> &scripts, const std::map<std::string, Use> &used) {
    for (const ScriptSyntax &s : scripts)
        for (const ScriptToken &t : s.tokens) {
            if (t.role != ROLE_IMAGE) continue;
            const Use &first = used.at(t.text);
            if (first.script != s.name || first.offset != t.start) continue;  // once per name
            int w, h;
            std::string why;
            if (!Host_ImageSize(t.text, &w, &h, &why)) {
                if (!Report_HasError(why)) Warn(SEV_WARNING, s.name, t.start, why);
                continue;
            }
            // The engine decodes a picture whole each time the script shows it and draws
            // 320x240 of it at most: one far larger costs its players a slow step.
            constexpr long LARGE_PIXELS = 4L * SCREEN_W * SCREEN_H;  // 640x480
            if ((long)w * h > LARGE_PIXELS) {
                const long megabytes = ((long)w * h * 4 + (1L << 20) - 1) >> 20;
                Warn(SEV_WARNING, s.name, t.start,
                     t.text + " is " + std::to_string(w) + "x" + std::to_string(h) + ", " +
                         std::to_string((long)w * h / (SCREEN_W * SCREEN_H)) +
                         " screens of pixels: each time it is shown the engine decodes it whole (about " +
                         std::to_string(megabytes) + " MB) to draw 320x240 of it; scale it down to the size it shows at");
            }
        }
}

// The sounds no play reached are tried here, as "bgm", "se" or "voice" would try them;
// those a play reached have been reported there, with their witness.
void CheckSounds(const std::vector<ScriptSyntax> &scripts) {
    std::set<std::pair<std::string, bool>> tried;
    for (const ScriptSyntax &s : scripts)
        for (const ScriptToken &t : s.tokens) {
            if (t.role != ROLE_MUSIC && t.role != ROLE_CLIP) continue;
            const bool music = t.role == ROLE_MUSIC;
            if (!tried.insert({t.text, music}).second) continue;
            std::string why;
            if (!Host_SoundDecodes(t.text, music, &why) && !Report_HasError(why))
                Warn(SEV_WARNING, s.name, t.start, why);
        }
    if (!titleBgm[0]) return;
    std::string why;
    if (Host_SoundDecodes(titleBgm, true, &why) || Report_HasError(why)) return;
    Finding f;
    f.severity = SEV_ERROR;
    f.file = "config.qms";
    f.offset = -1;
    f.skipSpace = false;
    f.message = why;
    f.hasWitness = false;
    f.context = {std::string("the title screen plays it (titleBgm) when the game starts")};
    Report_Add(f);
}

void CheckMembers(const std::map<std::string, Use> &used) {
    const std::vector<std::string> &members = Host_Members();
    const std::string what = debug ? "file qms/media/" : "package member ";
    std::set<std::string> caseVariants;  // reported here, so not again as unused
    for (const auto &u : used) {
        const std::string lower = Lower(u.first);
        for (const std::string &m : members) {
            if (m == u.first || Lower(m) != lower) continue;
            caseVariants.insert(m);
            Finding f;
            f.severity = SEV_WARNING;
            f.file = u.second.script.empty() ? u.first : u.second.script;
            f.offset = u.second.script.empty() ? -1 : u.second.offset;
            f.skipSpace = false;
            f.message = what + m + " differs from the name used, " + u.first + ", only in case";
            f.hasWitness = false;
            Report_Add(f);
        }
    }
    for (const std::string &m : members)
        if (!used.count(m) && !caseVariants.count(m)) Warn(SEV_NOTE, debug ? "qms/media/" + m : m, -1, debug ? "file is never used" : "package member is never used");
}

}  // namespace

size_t Lint_Run(const ExploreStats &stats) {
    const std::vector<ScriptSyntax> &scripts = Syntax_Scan(stats.scriptsReached);
    CheckEncoding(scripts);
    CheckLostText(scripts);
    CheckSettings();
    CheckFixedImages();
    CheckLayout(scripts);
    CheckLabels(scripts);
    CheckStory(scripts);
    const std::map<std::string, Use> used = UsedNames(scripts, stats);
    CheckImages(scripts, used);
    CheckSounds(scripts);
    CheckMembers(used);

    std::set<std::pair<std::string, int32_t>> lines = stats.linesReached;
    for (const ScriptSyntax &s : scripts)
        for (const ScriptToken &t : s.tokens) {
            if (t.role != ROLE_LINE) continue;
            lines.insert({s.name, t.command});
            // Past the bound nothing can be said about what the rest of the game reaches.
            if (!stats.boundReached && !stats.linesReached.count({s.name, t.command}))
                Warn(SEV_NOTE, s.name, t.start, "dialogue line is never reached from a new game");
        }
    // Lines after an end marker count among the lines, none of them reached.
    for (const ScriptSyntax &s : scripts)
        if (s.lost)
            for (const ScriptToken &t : s.lostText.tokens)
                if (t.role == ROLE_LINE && (unsigned char)t.text[0] >= 0x80) lines.insert({s.name, t.command});
    return lines.size();
}
