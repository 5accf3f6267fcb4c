// demo-lint: checks the demo's GB2312 scripts before they are packed, so an author's
// slip fails the build instead of a player's evening.
//
//   demo-lint MEDIA_DIR SCRIPT...
//
// The scripts are read with the engine's own tokenizer. For every script it checks that
// each command is known and has its operands, that every picture, sound, script and
// label it names exists, that every dialogue line fits inside the message window as the dialogue
// layout will place it (game settings from MEDIA_DIR/config.qms, window sizes from the
// BMP files), that no dialogue line holds a single-byte character the window would drop,
// and that speaker names and choice texts fit their boxes. Prints "file:line: problem"
// for each finding and exits 1 if there was any.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gfx/font.h"       // Font_TextWidth: the engine's own measure of names and choices
#include "platform/sys.h"   // sysFatalHook, Sys_ToUtf8
#include "script/script.h"  // Script_SetBuffer, Script_NextToken, Script_Tell, token

constexpr int SCREEN_W = 320;  // the engine's fixed screen
constexpr int SCREEN_H = 240;
constexpr int TEXT_STEP = 14;  // the dialogue layout's advance and line distance
constexpr int INK_LEFT = 1;    // a glyph drawn at x inks columns x + 1 .. x + 12
constexpr int INK_RIGHT = 12;
constexpr int BORDER = 3;      // keep text off the window's drawn frame
constexpr int SLOT_COUNT = 9;
constexpr int STORY_VAR_LAST = 29;  // $0 .. $19 and the persistent flags $20 .. $29

struct Size {
    int w, h;
};

static std::string mediaDir;
static std::string currentFile;
static std::string currentText;
static int problems;

static void FatalExit(const char *message) {
    (void)message;  // Sys_Fatal has printed it
    exit(1);
}

static bool Exists(const std::string &name) {
    FILE *f = fopen((mediaDir + "/" + name).c_str(), "rb");
    if (f) fclose(f);
    return f != nullptr;
}

static std::string ReadFile(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        fprintf(stderr, "demo-lint: can not open %s\n", path.c_str());
        exit(1);
    }
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

// Installs a copy of `text` in the engine's script reader.
static void Install(const std::string &text) {
    char *copy = (char *)malloc(text.size() + 1);
    memcpy(copy, text.c_str(), text.size() + 1);
    Script_SetBuffer(copy);
}

static int LineAt(int32_t offset) {
    int line = 1;
    for (int32_t i = 0; i < offset && i < (int32_t)currentText.size(); i++)
        if (currentText[i] == '\n') line++;
    return line;
}

static std::string Shown(const char *gb) {
    char utf8[4 * MAX_TOKEN];
    Sys_ToUtf8(gb, utf8, sizeof utf8);
    return utf8;
}

static void Report(int32_t offset, const std::string &what) {
    fprintf(stderr, "%s:%d: %s\n", currentFile.c_str(), LineAt(offset), what.c_str());
    problems++;
}

// Width and height from a BMP header (the engine decodes the same file with SDL).
static Size BmpSize(const char *name) {
    std::string data = ReadFile(mediaDir + "/" + name);
    if (data.size() < 26 || data[0] != 'B' || data[1] != 'M') {
        fprintf(stderr, "demo-lint: %s is not a BMP file\n", name);
        exit(1);
    }
    auto le32 = [&](size_t at) {
        return (int32_t)((unsigned char)data[at] | (unsigned char)data[at + 1] << 8 |
                         (unsigned char)data[at + 2] << 16 | (unsigned)(unsigned char)data[at + 3] << 24);
    };
    int32_t h = le32(22);
    return {le32(18), h < 0 ? -h : h};
}

// The game settings the layout needs, read the way the engine reads them: a key, then
// its value token; the defaults are the engine's.
struct Layout {
    int textX = 0, textY = 0, nameX = 0, lineMax = 20;
    Size window{}, nameBox{}, row{};
    int winX = 0, winY = 0;
};
static Layout layout;

static void LoadLayout(void) {
    Install(ReadFile(mediaDir + "/config.qms"));
    std::map<std::string, int *> keys = {{"textX", &layout.textX}, {"textY", &layout.textY},
                                         {"nameX", &layout.nameX}, {"lineMax", &layout.lineMax}};
    for (;;) {
        Script_NextToken();
        if (strcmp(token, "!") == 0) break;
        auto it = keys.find(token);
        if (it == keys.end()) continue;
        Script_NextToken();
        *it->second = (int)atol(token);
    }
    Script_SetBuffer(nullptr);
    layout.window = BmpSize("message.bmp");
    layout.nameBox = BmpSize("message_name.bmp");
    layout.row = BmpSize("select.bmp");
    layout.winX = (SCREEN_W - layout.window.w) / 2;
    layout.winY = SCREEN_H - layout.window.h;
}

// Walks a dialogue line exactly as the window lays it out and reports the first glyph
// that would stand outside the window, and any byte the layout would silently drop.
static void CheckDialogue(int32_t offset, const char *text) {
    const unsigned char *p = (const unsigned char *)text;
    int x = layout.textX, y = layout.textY, count = 0;
    bool outside = false;
    const int left = layout.winX + BORDER, right = layout.winX + layout.window.w - 1 - BORDER;
    const int top = layout.winY + BORDER, bottom = layout.winY + layout.window.h - 1 - BORDER;
    while (*p) {
        if (*p >= 0x80) {
            if (!p[1]) {
                Report(offset, "dialogue ends in half a character");
                return;
            }
            if (!outside && (x + INK_LEFT < left || x + INK_RIGHT > right || y < top || y + GLYPH_SIZE - 1 > bottom)) {
                char glyph[3] = {(char)p[0], (char)p[1], 0};
                Report(offset, "dialogue does not fit the message window: '" + Shown(glyph) + "' would stand at (" +
                                   std::to_string(x) + ", " + std::to_string(y) + ") in: " + Shown(text));
                outside = true;
            }
            x += TEXT_STEP;
            count++;
            p += 2;
        } else if (*p == '\\') {
            p++;
            if (*p == 'n') {
                p++;
                x = layout.textX;
                y += TEXT_STEP;
                count = 0;
            } else if (*p == 'c') {
                p++;
                if (*p < '0' || *p > '8') Report(offset, "\"\\c\" takes a colour digit 0 to 8 in: " + Shown(text));
                // the digit is passed over next, as a single byte
            } else if (*p && *p < 0x80) {
                Report(offset, std::string("unknown escape \"\\") + (char)*p + "\" in: " + Shown(text));
                p++;  // reported once, not again as a dropped byte
            }
        } else {
            // Whitespace inside a bracketed line is how a long line is written over
            // several source lines; the colour digit after "\c" is passed over here.
            // Any other single byte is dropped by the layout: an authoring mistake.
            bool space = *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r';
            bool colourDigit = p - (const unsigned char *)text >= 2 && p[-1] == 'c' && p[-2] == '\\';
            if (!space && !colourDigit)
                Report(offset, std::string("single-byte '") + (char)*p +
                                   "' is not shown in dialogue (write its full-width form) in: " + Shown(text));
            p++;
        }
        if (count >= layout.lineMax) {
            x = layout.textX;
            y += TEXT_STEP;
            count = 0;
        }
    }
}

struct Jump {
    int32_t offset;
    std::string label;
};

static void CheckScript(const std::string &name, const std::set<std::string> &scripts) {
    currentFile = name;
    currentText = ReadFile(mediaDir + "/" + name);
    Install(currentText);
    std::set<std::string> labels;
    std::vector<Jump> jumps;

    auto operand = [&](int32_t at, const char *command) {
        Script_NextToken();
        if (strcmp(token, "!") == 0) Report(at, std::string("\"") + command + "\" lacks an operand before the end marker");
        return std::string(token);
    };
    auto image = [&](int32_t at, const std::string &img) {
        if (img.empty() || img == "~") return;
        if (!Exists(img)) Report(at, "no picture named " + Shown(img.c_str()));
    };
    auto sound = [&](int32_t at, const std::string &clip) {
        if (clip.empty() || clip == "~") return;
        if (!Exists(clip)) Report(at, "no sound named " + Shown(clip.c_str()));
    };
    auto slot = [&](int32_t at, const std::string &s) {
        long n = atol(s.c_str());
        if (n < 0 || n >= SLOT_COUNT) Report(at, "slot " + s + " is not 0 to 8: the stage ignores it");
    };
    auto value = [&](int32_t at, const std::string &v) {
        if (v[0] != '$') return;
        long n = atol(v.c_str() + 1);
        if (n < 0 || n > STORY_VAR_LAST) Report(at, "variable " + v + " is not $0 to $29");
    };

    for (;;) {
        int32_t at = Script_Tell();
        Script_NextToken();
        std::string word = token;
        // A token begins after the whitespace the reader skipped.
        while (at < (int32_t)currentText.size() && strchr(" \t\n\v\f\r", currentText[at]) && currentText[at]) at++;
        if (word == "!") break;
        if (word.empty()) continue;
        if ((unsigned char)word[0] >= 0x80) {
            CheckDialogue(at, token);
        } else if (word[0] == ':') {
            labels.insert(word.substr(1));
        } else if (word == "n") {
            std::string who = operand(at, "n");
            if (who != "~" && Font_TextWidth(who.c_str()) > layout.nameBox.w - 4)
                Report(at, "speaker name " + Shown(who.c_str()) + " is wider than the name box (" +
                               std::to_string(Font_TextWidth(who.c_str())) + " > " + std::to_string(layout.nameBox.w - 4) + " pixels)");
        } else if (word == "bg") {
            image(at, operand(at, "bg"));
        } else if (word == "mr" || word == "mx" || word == "my") {
            slot(at, operand(at, word.c_str()));
            operand(at, word.c_str());
        } else if (word == "cr") {
            slot(at, operand(at, "cr"));
            image(at, operand(at, "cr"));
        } else if (word == "bgm" || word == "se" || word == "voice") {
            sound(at, operand(at, word.c_str()));
        } else if (word == "dar" || word == "sl") {
        } else if (word == "si") {
            std::string text = operand(at, "si");
            if (Font_TextWidth(text.c_str()) > layout.row.w - 8)
                Report(at, "choice " + Shown(text.c_str()) + " is wider than select.bmp");
        } else if (word == "if") {
            value(at, operand(at, "if"));
            std::string op = operand(at, "if");
            if (op != "eq" && op != "lt" && op != "le") Report(at, "\"if\" compares with eq, lt or le, not " + op);
            value(at, operand(at, "if"));
            jumps.push_back({at, operand(at, "if")});
        } else if (word == "set" || word == "add") {
            std::string target = operand(at, word.c_str());
            if (target[0] != '$') Report(at, "\"" + word + "\" writes a variable, not " + Shown(target.c_str()));
            value(at, target);
            value(at, operand(at, word.c_str()));
        } else if (word == "wait" || word == "fadeout" || word == "fadein" || word == "dissolve") {
            std::string ms = operand(at, word.c_str());
            if (ms.empty() || strspn(ms.c_str(), "0123456789") != ms.size())
                Report(at, "\"" + word + "\" takes a number of milliseconds, not " + Shown(ms.c_str()));
        } else if (word == "go") {
            jumps.push_back({at, operand(at, "go")});
        } else if (word == "switch") {
            std::string target = operand(at, "switch");
            if (!scripts.count(target)) Report(at, "\"switch\" to " + Shown(target.c_str()) + ", which is not one of the scripts");
        } else {
            Report(at, "unknown command " + Shown(word.c_str()));
        }
    }
    for (const Jump &j : jumps)
        if (!labels.count(j.label)) Report(j.offset, "no label :" + Shown(j.label.c_str()) + " in this script");
    Script_SetBuffer(nullptr);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: demo-lint MEDIA_DIR SCRIPT...\n");
        return 2;
    }
    sysFatalHook = FatalExit;
    mediaDir = argv[1];
    LoadLayout();
    std::set<std::string> scripts(argv + 2, argv + argc);
    for (int i = 2; i < argc; i++) CheckScript(argv[i], scripts);
    if (problems) {
        fprintf(stderr, "demo-lint: %d problem%s\n", problems, problems == 1 ? "" : "s");
        return 1;
    }
    return 0;
}
