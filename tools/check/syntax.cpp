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
#include "language.h"       // Lang_Find: each command's operands
#include "script/script.h"  // Script_SetBuffer, Script_NextToken, Script_Tell, token

namespace {

// The role a command's operand plays for the checks; ROLE_NONE marks one they do not
// look at ("n" is read apart: "~" is no speaker).
constexpr int ROLE_NONE = -1;
int RoleOf(LangOperand operand) {
    switch (operand) {
    case LANG_IMAGE: return ROLE_IMAGE;
    case LANG_CHOICE: return ROLE_CHOICE;
    case LANG_SCRIPT: return ROLE_SCRIPT;
    case LANG_LABEL: return ROLE_JUMP;
    case LANG_SPEAKER: return ROLE_SPEAKER;
    case LANG_MUSIC: return ROLE_MUSIC;
    case LANG_CLIP: return ROLE_CLIP;
    case LANG_TARGET: return ROLE_VAR_SET;
    case LANG_VALUE: return ROLE_VALUE;
    case LANG_MS: return ROLE_DURATION;
    default: return ROLE_NONE;
    }
}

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

// What stands after an end marker that stopped the walk, read on as the interpreter
// would read it if it went on: its dialogue lines are those in command position.
void ReadLost(ScriptSyntax *s, const std::string &text, int32_t marker, const std::string &after) {
    LostText lost{marker, after, {}, 0};
    for (;;) {
        ScriptToken t = Next(text);
        if (t.text == "!" && t.start >= (int32_t)text.size()) break;  // the end of the text
        if (t.text.empty()) continue;                                    // a comment
        if ((unsigned char)t.text[0] >= 0x80) lost.lines++;
        lost.tokens.push_back(t);
        const LangCommand *command = Lang_Find(t.text.c_str());
        for (int i = 0; command && i < command->count; i++) {
            ScriptToken op = Next(text);
            if (op.text == "!" && op.start >= (int32_t)text.size()) break;
            op.role = ROLE_SPEAKER;  // any operand: not a line
            lost.tokens.push_back(op);
        }
    }
    if (lost.tokens.empty()) return;  // only comments and blanks: nothing is lost
    s->lost = true;
    s->lostText = lost;
}

void ScanOne(ScriptSyntax *s) {
    const std::string *text = Host_ScriptText(s->name);
    s->loaded = text != nullptr;
    if (!text) return;
    char *copy = static_cast<char *>(malloc(text->size() + 1));
    if (!copy) throw CheckInternal{"out of memory reading " + s->name};
    memcpy(copy, text->c_str(), text->size() + 1);
    Script_SetBuffer(copy);
    // The last token read before a command, and what it was: an end marker right after
    // it was most likely typed as part of it.
    ScriptToken last{ROLE_LINE, -1, -1, -1, "", ""};
    std::string lastKind;
    auto read = [&](const char *kind) {
        ScriptToken t = Next(*text);
        if (t.text != "!") {
            last = t;
            lastKind = t.text.empty() ? "comment" : kind;
        }
        return t;
    };
    // A token too long for the engine ends the walk here; the run reports it where reached.
    Host_Guard([&] {
        for (;;) {
            ScriptToken t = read("line");
            if (t.text == "!") {
                if (t.start < (int32_t)text->size())
                    ReadLost(s, *text, t.start, last.end == t.start ? lastKind : "");
                break;
            }
            if (t.text.empty()) continue;
            const unsigned char first = (unsigned char)t.text[0];
            if (first >= 0x80) {
                t.role = ROLE_LINE;
                s->tokens.push_back(t);
                continue;
            }
            lastKind = "command";
            if (t.text == "n") {
                ScriptToken name = read("operand");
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
            const LangCommand *command = Lang_Find(t.text.c_str());
            for (int i = 0; command && i < command->count; i++) {
                ScriptToken op = read("operand");
                NoteOperandLabel(s, op);
                int role = RoleOf(command->operands[i]);
                // "if" reads its operands the old forgiving way: only "$..." is a variable.
                if (role == ROLE_VALUE && t.text == "if")
                    role = !op.text.empty() && op.text[0] == '$' ? ROLE_VAR_READ : ROLE_NONE;
                if (role == ROLE_NONE) continue;
                op.role = static_cast<TokenRole>(role);
                op.word = t.text;
                // "" and "~" name nothing, for the pictures and the sounds alike.
                const bool resource = op.role == ROLE_IMAGE || op.role == ROLE_MUSIC || op.role == ROLE_CLIP;
                if (resource && IsNoName(op.text)) continue;
                s->tokens.push_back(op);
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
        scanned.push_back(ScriptSyntax{name, false, {}, false, {}});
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
