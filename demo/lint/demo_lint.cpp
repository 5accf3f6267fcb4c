// demo-lint: checks the demo's GB2312 scripts before they are packed, so an author's
// slip fails the build instead of a player's evening.
//
//   demo-lint MEDIA_DIR SCRIPT...
//
// The scripts are read with the engine's own command walker and command table, the
// settings with the engine's reader, the dialogue laid out by the engine's own layout.
// For every script it checks that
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

#include "engine/config.h"    // Config_ReadGame: textX, textY, lineMax as the engine reads them
#include "gfx/font.h"         // Font_TextWidth: the engine's own measure of names and choices
#include "platform/sys.h"     // sysFatalHook, Sys_ToUtf8
#include "platform/video.h"   // SCREEN_W, SCREEN_H
#include "save/save.h"        // VAR_COUNT
#include "script/language.h"  // Lang_ReadCommand, the operand kinds
#include "script/stage.h"     // SLOT_COUNT
#include "ui/msg.h"           // Msg_LayoutNext: the dialogue window's layout

constexpr int INK_LEFT = 1;  // a glyph drawn at x inks columns x + 1 .. x + 12
constexpr int INK_RIGHT = 12;
constexpr int BORDER = 3;  // keep text off the window's drawn frame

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

static char *Copy(const std::string &text) {
    char *copy = (char *)malloc(text.size() + 1);
    if (!copy) {
        fprintf(stderr, "demo-lint: out of memory\n");
        exit(1);
    }
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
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

// The window sizes from the BMP files; the game settings the layout needs are read into
// the engine's own settings by its reader.
struct Layout {
    Size window{}, nameBox{}, row{};
    int winX = 0, winY = 0;
};
static Layout layout;

static void LoadLayout(void) {
    Config_ReadGame(Copy(ReadFile(mediaDir + "/config.qms")));
    layout.window = BmpSize("message.bmp");
    layout.nameBox = BmpSize("message_name.bmp");
    layout.row = BmpSize("select.bmp");
    layout.winX = (SCREEN_W - layout.window.w) / 2;
    layout.winY = SCREEN_H - layout.window.h;
}

// Lays a dialogue line out as the window does and reports the first glyph that would
// stand outside the window, and any byte the layout would silently drop.
static void CheckDialogue(int32_t offset, const char *text) {
    const unsigned char *start = (const unsigned char *)text;
    bool outside = false;
    const unsigned char *told = nullptr;  // an escape's byte, reported with it
    const int left = layout.winX + BORDER, right = layout.winX + layout.window.w - 1 - BORDER;
    const int top = layout.winY + BORDER, bottom = layout.winY + layout.window.h - 1 - BORDER;
    MsgLayout lines;
    Msg_LayoutBegin(&lines, text);
    MsgStep step;
    while (Msg_LayoutNext(&lines, &step)) {
        const unsigned char *p = step.at;
        switch (step.pass) {
        case MSG_GLYPH:
            if (!outside && (step.x + INK_LEFT < left || step.x + INK_RIGHT > right || step.y < top ||
                             step.y + GLYPH_SIZE - 1 > bottom)) {
                char glyph[3] = {(char)p[0], (char)p[1], 0};
                Report(offset, "dialogue does not fit the message window: '" + Shown(glyph) + "' would stand at (" +
                                   std::to_string(step.x) + ", " + std::to_string(step.y) + ") in: " + Shown(text));
                outside = true;
            }
            break;
        case MSG_NEWLINE: break;
        case MSG_COLOUR:
            if (*p < '0' || *p > '8') Report(offset, "\"\\c\" takes a colour digit 0 to 8 in: " + Shown(text));
            break;  // the digit is passed over next, as a single byte
        case MSG_ESCAPE:
            if (*p && *p < 0x80) {
                Report(offset, std::string("unknown escape \"\\") + (char)*p + "\" in: " + Shown(text));
                told = p;  // reported once, not again as a dropped byte
            }
            break;
        case MSG_BYTE: {
            // Whitespace inside a bracketed line is how a long line is written over
            // several source lines; the colour digit after "\c" is passed over here.
            // Any other single byte is dropped by the layout: an authoring mistake.
            bool space = *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r';
            bool colourDigit = p - start >= 2 && p[-1] == 'c' && p[-2] == '\\';
            if (!space && !colourDigit && p != told)
                Report(offset, std::string("single-byte '") + (char)*p +
                                   "' is not shown in dialogue (write its full-width form) in: " + Shown(text));
            break;
        }
        }
    }
    if (*lines.p) Report(offset, "dialogue ends in half a character");
}

struct Jump {
    int32_t offset;
    std::string label;
};

static void CheckScript(const std::string &name, const std::set<std::string> &scripts) {
    currentFile = name;
    currentText = ReadFile(mediaDir + "/" + name);
    std::set<std::string> labels;
    std::vector<Jump> jumps;
    static LangRead command;  // static: its tokens are up to the tokenizer's limit each

    for (int32_t cursor = 0;;) {
        if (!Lang_ReadCommand(currentText.c_str(), &cursor, &command)) Script_TokenTooLong(command.tooLong);
        const int32_t at = command.tokens[0].start;
        const std::string word = command.tokens[0].text;
        if (word == "!") break;
        if (word.empty()) continue;
        const LangCommand *c = command.command;
        if (!c) {
            Report(at, "unknown command " + Shown(word.c_str()));
            continue;
        }
        if (c->match == MATCH_TEXT) {
            CheckDialogue(at, command.tokens[0].text);
            continue;
        }
        if (c->match == MATCH_FIRST_BYTE) {
            labels.insert(word.substr(1));
            continue;
        }
        for (int i = 0; i < c->count; i++) {
            const std::string v = command.tokens[1 + i].text;
            if (v == "!") Report(at, "\"" + word + "\" lacks an operand before the end marker");
            switch (c->operands[i]) {
            case LANG_SLOT: {
                long n = atol(v.c_str());
                if (n < 0 || n >= SLOT_COUNT) Report(at, "slot " + v + " is not 0 to 8: the stage ignores it");
                break;
            }
            case LANG_VALUE:
                if (v[0] == '$') {
                    long n = atol(v.c_str() + 1);
                    if (n < 0 || n >= VAR_COUNT) Report(at, "variable " + v + " is not $0 to $19");
                }
                break;
            case LANG_OPERATOR:
                if (v != "eq" && v != "lt" && v != "le")
                    Report(at, "\"" + word + "\" compares with eq, lt or le, not " + v);
                break;
            case LANG_IMAGE:
                if (!v.empty() && v != "~" && !Exists(v)) Report(at, "no picture named " + Shown(v.c_str()));
                break;
            case LANG_MUSIC:
            case LANG_CLIP:
                if (!v.empty() && v != "~" && !Exists(v)) Report(at, "no sound named " + Shown(v.c_str()));
                break;
            case LANG_SPEAKER:
                if (v != "~" && Font_TextWidth(v.c_str()) > layout.nameBox.w - 4)
                    Report(at, "speaker name " + Shown(v.c_str()) + " is wider than the name box (" +
                                   std::to_string(Font_TextWidth(v.c_str())) + " > " +
                                   std::to_string(layout.nameBox.w - 4) + " pixels)");
                break;
            case LANG_CHOICE:
                if (Font_TextWidth(v.c_str()) > layout.row.w - 8)
                    Report(at, "choice " + Shown(v.c_str()) + " is wider than select.bmp");
                break;
            case LANG_LABEL: jumps.push_back({at, v}); break;
            case LANG_SCRIPT:
                if (!scripts.count(v))
                    Report(at, "\"" + word + "\" to " + Shown(v.c_str()) + ", which is not one of the scripts");
                break;
            case LANG_NUMBER:
            case LANG_REAL: break;
            }
        }
    }
    for (const Jump &j : jumps)
        if (!labels.count(j.label)) Report(j.offset, "no label :" + Shown(j.label.c_str()) + " in this script");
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
