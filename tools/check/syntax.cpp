// The scripts' commands as written, read with the engine's tokenizer a command at a time.
//
// The run-time errors come from the engine itself (explore.cpp); this walk only serves
// the checks that need no run: which tokens are dialogue lines, choice texts, speaker
// names, images and labels. It knows the language no deeper than each command word's
// number of operands, as the interpreter reads them.
#include <deque>

#include "check.h"
#include "language.h"  // Lang_ReadCommand: a command and its operands

namespace {

// The role a command's operand plays for the checks; ROLE_NONE marks one they do not
// look at.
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
    default: return ROLE_NONE;
    }
}

std::deque<ScriptSyntax> scanned;  // deque: Syntax_Find hands out stable pointers
std::vector<ScriptSyntax> result;
LangRead walked;  // the command being read: its tokens are up to the tokenizer's limit each

// Token i of the command read, and where it stands.
ScriptToken TokenOf(const LangRead &r, int i) {
    const LangToken &t = r.tokens[i];
    return ScriptToken{ROLE_LINE, t.start, i == 0 ? r.at : r.tokens[i - 1].end, t.end, t.text};
}

bool IsNoName(const std::string &name) { return name.empty() || name == "~"; }

bool IsEnd(const ScriptToken &t, const std::string &text) { return t.text == "!" && t.start >= (int32_t)text.size(); }

void NoteOperandLabel(ScriptSyntax *s, const ScriptToken &op) {
    if (op.text.empty() || op.text[0] != ':') return;
    ScriptToken label = op;
    label.role = ROLE_OPERAND_LABEL;
    label.text.erase(0, 1);
    s->tokens.push_back(label);
}

// What stands after an end marker that stopped the walk, read on as the interpreter
// would read it if it went on: its dialogue lines are those in command position.
void ReadLost(ScriptSyntax *s, const std::string &text, int32_t cursor, int32_t marker, const std::string &after) {
    LostText lost{marker, after, {}, 0};
    for (;;) {
        // A token too long for the engine ends the walk; the run reports it where reached.
        if (!Lang_ReadCommand(text.c_str(), &cursor, &walked)) return;
        const ScriptToken t = TokenOf(walked, 0);
        if (IsEnd(t, text)) break;     // the end of the text
        if (t.text.empty()) continue;  // a comment
        if ((unsigned char)t.text[0] >= 0x80) lost.lines++;
        lost.tokens.push_back(t);
        for (int i = 1; i < walked.count; i++) {
            ScriptToken op = TokenOf(walked, i);
            if (IsEnd(op, text)) break;
            op.role = ROLE_SPEAKER;  // any operand: not a line
            lost.tokens.push_back(op);
        }
    }
    if (lost.tokens.empty()) return;  // only comments and blanks: nothing is lost
    s->lost = true;
    s->lostText = lost;
}

// Notes the tokens of one command read; `lastKind` what the last token read that was
// no end marker was, and `last` that token.
void NoteCommand(ScriptSyntax *s, ScriptToken *last, std::string *lastKind) {
    auto seen = [&](const ScriptToken &t, const char *kind) {
        if (t.text == "!") return;
        *last = t;
        *lastKind = t.text.empty() ? "comment" : kind;
    };
    ScriptToken t = TokenOf(walked, 0);
    seen(t, "line");
    if (t.text == "!" || t.text.empty()) return;
    const unsigned char first = (unsigned char)t.text[0];
    if (first >= 0x80) {
        t.role = ROLE_LINE;
        s->tokens.push_back(t);
        return;
    }
    *lastKind = "command";
    if (first == ':') {
        t.role = ROLE_LABEL;
        t.text.erase(0, 1);
        s->tokens.push_back(t);
        return;
    }
    // Any other word is an unknown command: the engine stops there when it gets there,
    // so the walk reads on as if it took no operand.
    const LangCommand *command = walked.command;
    for (int i = 1; command && i < walked.count; i++) {
        ScriptToken op = TokenOf(walked, i);
        seen(op, "operand");
        NoteOperandLabel(s, op);
        const int role = RoleOf(command->operands[i - 1]);
        if (role == ROLE_NONE) continue;
        op.role = static_cast<TokenRole>(role);
        // "" and "~" name nothing, for the pictures and the sounds alike; "~" as a
        // speaker is the narrator, while "" is a name.
        const bool resource = op.role == ROLE_IMAGE || op.role == ROLE_MUSIC || op.role == ROLE_CLIP;
        if (resource ? IsNoName(op.text) : op.role == ROLE_SPEAKER && op.text == "~") continue;
        s->tokens.push_back(op);
    }
}

void ScanOne(ScriptSyntax *s) {
    const std::string *text = Host_ScriptText(s->name);
    s->loaded = text != nullptr;
    if (!text) return;
    // The last token read before a command, and what it was: an end marker right after
    // it was most likely typed as part of it.
    ScriptToken last{ROLE_LINE, -1, -1, -1, ""};
    std::string lastKind;
    for (int32_t cursor = 0;;) {
        // A token too long for the engine ends the walk here; the run reports it where
        // reached. The tokens before it in the command are noted.
        const bool whole = Lang_ReadCommand(text->c_str(), &cursor, &walked);
        if (walked.count == 0) break;
        const ScriptToken t = TokenOf(walked, 0);
        if (whole && t.text == "!") {
            if (t.start < (int32_t)text->size())
                ReadLost(s, *text, cursor, t.start, last.end == t.start ? lastKind : "");
            break;
        }
        NoteCommand(s, &last, &lastKind);
        if (!whole) break;
    }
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
