// The scripts' commands as written, read with the engine's tokenizer a command at a time.
//
// The run-time errors come from the engine itself (explore.cpp); this walk only serves
// the checks that need no run: which tokens are dialogue lines, choice texts, speaker
// names, images and labels. It knows the language no deeper than each command word's
// number of operands, as the interpreter reads them.
#include <stdlib.h>
#include <string.h>

#include <deque>

#include "check.h"
#include "script/script.h"  // Script_SetBuffer, Script_NextToken, Script_Tell, token

namespace {

// What each operand of a command is; ROLE_NONE marks one the checks do not look at.
constexpr int ROLE_NONE = -1;
struct CommandShape {
    const char *word;
    int operands[4];
    int count;
};

const CommandShape shapes[] = {
    {"bg", {ROLE_IMAGE}, 1},
    {"mr", {ROLE_NONE, ROLE_NONE}, 2},
    {"mx", {ROLE_NONE, ROLE_NONE}, 2},
    {"my", {ROLE_NONE, ROLE_NONE}, 2},
    {"cr", {ROLE_NONE, ROLE_IMAGE}, 2},
    {"dar", {}, 0},
    {"si", {ROLE_CHOICE}, 1},
    {"sl", {}, 0},
    {"if", {ROLE_NONE, ROLE_NONE, ROLE_NONE, ROLE_JUMP}, 4},
    {"go", {ROLE_JUMP}, 1},
    {"switch", {ROLE_SCRIPT}, 1},
    {"bgm", {ROLE_MUSIC}, 1},
    {"se", {ROLE_CLIP}, 1},
    {"voice", {ROLE_CLIP}, 1},
};

std::deque<ScriptSyntax> scanned;  // deque: Syntax_Find hands out stable pointers
std::vector<ScriptSyntax> result;

bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one token and where it stands.
ScriptToken Next(const std::string &text) {
    ScriptToken t;
    t.role = ROLE_LINE;
    t.command = Script_Tell();
    int32_t at = t.command;
    while (at < (int32_t)text.size() && IsSpace((unsigned char)text[at])) at++;
    t.start = at;
    Script_NextToken();
    t.end = Script_Tell();
    t.text = token;
    return t;
}

bool IsNoName(const std::string &name) { return name.empty() || name == "~"; }

void NoteOperandLabel(ScriptSyntax *s, const ScriptToken &op) {
    if (op.text.empty() || op.text[0] != ':') return;
    ScriptToken label = op;
    label.role = ROLE_OPERAND_LABEL;
    label.text.erase(0, 1);
    s->tokens.push_back(label);
}

void ScanOne(ScriptSyntax *s) {
    const std::string *text = Host_ScriptText(s->name);
    s->loaded = text != nullptr;
    if (!text) return;
    char *copy = static_cast<char *>(malloc(text->size() + 1));
    if (!copy) throw CheckInternal{"out of memory reading " + s->name};
    memcpy(copy, text->c_str(), text->size() + 1);
    Script_SetBuffer(copy);
    // A token too long for the engine ends the walk here; the run reports it where reached.
    Host_Guard([&] {
        for (;;) {
            ScriptToken t = Next(*text);
            if (t.text == "!") break;
            if (t.text.empty()) continue;
            const unsigned char first = (unsigned char)t.text[0];
            if (first >= 0x80) {
                t.role = ROLE_LINE;
                s->tokens.push_back(t);
                continue;
            }
            if (t.text == "n") {
                ScriptToken name = Next(*text);
                NoteOperandLabel(s, name);
                if (name.text != "~") {
                    name.role = ROLE_SPEAKER;
                    s->tokens.push_back(name);
                }
                continue;
            }
            if (first == ':') {
                t.role = ROLE_LABEL;
                t.text.erase(0, 1);
                s->tokens.push_back(t);
                continue;
            }
            for (const CommandShape &shape : shapes) {
                if (t.text != shape.word) continue;
                for (int i = 0; i < shape.count; i++) {
                    ScriptToken op = Next(*text);
                    NoteOperandLabel(s, op);
                    if (shape.operands[i] == ROLE_NONE) continue;
                    op.role = static_cast<TokenRole>(shape.operands[i]);
                    // "" and "~" name nothing, for the pictures and the sounds alike.
                    const bool resource = op.role == ROLE_IMAGE || op.role == ROLE_MUSIC || op.role == ROLE_CLIP;
                    if (resource && IsNoName(op.text)) continue;
                    s->tokens.push_back(op);
                }
                break;
            }
            // Any other word is an unknown command: the engine stops there when it gets
            // there, so the walk reads on as if it took no operand.
        }
    });
    Script_SetBuffer(nullptr);
}

}  // namespace

const std::vector<ScriptSyntax> &Syntax_Scan(const std::set<std::string> &extra) {
    std::deque<std::string> queue;
    queue.push_back("main.qms");
    for (const std::string &name : extra) queue.push_back(name);
    while (!queue.empty()) {
        std::string name = queue.front();
        queue.pop_front();
        if (Syntax_Find(name)) continue;
        scanned.push_back(ScriptSyntax{name, false, {}});
        ScanOne(&scanned.back());
        for (const ScriptToken &t : scanned.back().tokens)
            if (t.role == ROLE_SCRIPT) queue.push_back(t.text);
    }
    result.assign(scanned.begin(), scanned.end());
    return result;
}

const ScriptSyntax *Syntax_Find(const std::string &name) {
    for (const ScriptSyntax &s : scanned)
        if (s.name == name) return &s;
    return nullptr;
}
