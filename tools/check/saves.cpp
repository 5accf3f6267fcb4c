// Save files against the current game: loaded as the engine loads them, then checked for
// where they would resume and where their labels point, then played from.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>

#include "check.h"
#include "save/save.h"      // Save_Load, gameState
#include "script/label.h"   // labelList, Label
#include "script/script.h"  // Script_SetBuffer, Script_NextToken, Script_Tell, token

namespace fs = std::filesystem;

namespace {

constexpr const char *SAVE_DIR = "qms/save";
constexpr size_t EXCERPT_MAX = 40;  // bytes of script shown where a save would resume

// qms/save/<n>.qmd in slot order, then any other .qmd by name.
std::vector<std::string> SaveFiles(void) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(SAVE_DIR, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".qmd") names.push_back(it->path().filename().string());
    auto slot = [](const std::string &name) {
        const std::string stem = name.substr(0, name.size() - 4);
        const bool digits = !stem.empty() && stem.size() < 9 && stem.find_first_not_of("0123456789") == std::string::npos;
        return digits ? atol(stem.c_str()) : 1000000000L;
    };
    std::sort(names.begin(), names.end(), [&](const std::string &a, const std::string &b) {
        return std::make_pair(slot(a), a) < std::make_pair(slot(b), b);
    });
    for (std::string &name : names) name = std::string(SAVE_DIR) + "/" + name;
    return names;
}

void SaveError(const std::string &path, const std::string &message, std::vector<std::string> context = {}) {
    Finding f;
    f.severity = SEV_ERROR;
    f.file = path;
    f.offset = -1;
    f.skipSpace = false;
    f.message = message;
    f.hasWitness = false;
    f.context = std::move(context);
    Report_Add(f);
}

std::string Where(const std::string &script, int32_t offset) {
    const std::string *text = Host_ScriptText(script);
    if (!text) return script;
    int line, column;
    Report_Position(*text, offset, true, &line, &column);
    return script + ":" + std::to_string(line) + ":" + std::to_string(column);
}

// The bytes a resumed play would read first, up to the end of their line.
std::string Excerpt(const std::string &text, int32_t offset) {
    size_t at = std::min((size_t)std::max(offset, 0), text.size());
    while (at < text.size() && strchr(" \t\n\v\f\r", text[at])) at++;
    size_t end = at;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
        const size_t width = (unsigned char)text[end] >= 0x80 ? 2 : 1;  // never half a character
        if (end + width - at > EXCERPT_MAX || end + width > text.size()) break;
        end += width;
    }
    return text.substr(at, end - at);
}

// Every token of the script that a label scan would record: (name, offset just past it).
std::set<std::pair<std::string, int32_t>> Definitions(const std::string &text) {
    std::set<std::pair<std::string, int32_t>> defs;
    char *copy = static_cast<char *>(malloc(text.size() + 1));
    if (!copy) throw CheckInternal{"out of memory reading a script"};
    memcpy(copy, text.c_str(), text.size() + 1);
    Script_SetBuffer(copy);
    Host_Guard([&] {
        for (;;) {
            Script_NextToken();
            if (strcmp(token, "!") == 0 && Script_Tell() >= scriptLength) break;
            if (token[0] == ':') defs.insert({token + 1, Script_Tell()});
        }
    });
    Script_SetBuffer(nullptr);
    return defs;
}

// A resumed play skips whitespace before its first token, so what counts is where that
// token starts.
bool ResumesAtLine(const std::string &script, const std::string &text, int32_t offset) {
    Syntax_Scan({script});
    const ScriptSyntax *s = Syntax_Find(script);
    if (!s) return false;
    size_t at = std::min((size_t)std::max(offset, 0), text.size());
    while (at < text.size() && strchr(" \t\n\v\f\r", text[at])) at++;
    for (const ScriptToken &t : s->tokens)
        if (t.role == ROLE_LINE && t.start == (int32_t)at) return true;
    return false;
}

}  // namespace

size_t Saves_Run(int64_t bound) {
    const std::vector<std::string> files = SaveFiles();
    for (const std::string &path : files) {
        const std::string why = Host_Guard([&] { Save_Load(path.c_str()); });
        if (!why.empty()) {
            Script_SetBuffer(nullptr);
            SaveError(path, why, {"a player who loads this save gets this error"});
            continue;
        }
        const std::string script = gameState.scriptName;
        const int32_t offset = gameState.scriptOffset;
        std::vector<Label> labels;
        for (const ListNode *n = labelList ? labelList->head : nullptr; n; n = n->next)
            labels.push_back(*static_cast<const Label *>(n->item));
        Script_SetBuffer(nullptr);

        const std::string *text = Host_ScriptText(script);
        if (!text) continue;  // Save_Load read it a moment ago; nothing more to say
        const bool atLine = ResumesAtLine(script, *text, offset);
        if (!atLine)
            SaveError(path,
                      "resumes at " + Where(script, offset) +
                          ", which is not the start of a dialogue line: the script changed after the save was written",
                      {"there it reads: " + Excerpt(*text, offset)});
        const std::set<std::pair<std::string, int32_t>> defs = Definitions(*text);
        for (const Label &label : labels)
            if (!defs.count({label.name, label.offset}))
                SaveError(path, std::string("label ") + label.name + " points to " + Where(script, label.offset) +
                                    ", where it is no longer defined: a jump to it would land elsewhere");
        if (!atLine) continue;  // a play from there would only repeat the finding above

        std::string failed;
        if (!Explore_Run(path.c_str(), bound, &failed)) SaveError(path, failed);
        if (Explore_Stats().boundReached) break;
    }
    return files.size();
}
