// Save files against the current game: checked by the engine's own load check (so the
// tool refuses exactly the files the engine refuses), then played from.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>

#include "check.h"
#include "save/save.h"      // Save_Check, SaveCheck
#include "script/script.h"  // Script_SetBuffer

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

void SaveFinding(Severity severity, const std::string &path, const std::string &message,
                 std::vector<std::string> context) {
    Finding f;
    f.severity = severity;
    f.file = path;
    f.offset = -1;
    f.skipSpace = false;
    f.message = message;
    f.hasWitness = false;
    f.context = std::move(context);
    Report_Add(f);
}

void SaveError(const std::string &path, const std::string &message, std::vector<std::string> context = {}) {
    SaveFinding(SEV_ERROR, path, message, std::move(context));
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

}  // namespace

// The engine's verdict, worded for an author: where a save that no longer fits would
// resume or jump, rather than the player's one-line report.
static void ReportMisfit(const std::string &path, const SaveCheck &check) {
    const std::string script = check.scriptName;
    const std::string *text = Host_ScriptText(script);
    if (!text || (check.resumeFits && check.badLabel < 0)) {
        SaveError(path, check.report, {"the engine refuses to load this save"});
        return;
    }
    if (!check.resumeFits)
        SaveError(path,
                  "resumes at " + Where(script, check.scriptOffset) +
                      ", which is not the start of a dialogue line: the script changed after the save was written",
                  {"there it reads: " + Excerpt(*text, check.scriptOffset)});
    if (check.badLabel >= 0)
        SaveError(path, std::string("label ") + check.badLabelName + " points to " + Where(script, check.badLabelOffset) +
                            ", where it is no longer defined: a jump to it would land elsewhere");
}

size_t Saves_Run(int64_t bound) {
    const std::vector<std::string> files = SaveFiles();
    for (const std::string &path : files) {
        SaveCheck check;
        const std::string fatal = Host_Guard([&] { Save_Check(path.c_str(), &check); });
        if (!fatal.empty()) {
            Script_SetBuffer(nullptr);
            SaveError(path, fatal, {"a player who loads this save gets this error"});
            continue;
        }
        if (check.verdict == SAVE_MISFIT) {
            ReportMisfit(path, check);
            continue;
        }
        if (check.verdict != SAVE_FITS) {
            SaveError(path, check.report, {"the engine refuses to load this save"});
            continue;
        }
        if (check.musicMissing)
            SaveFinding(SEV_WARNING, path, std::string("music ") + check.music + " is no longer in the game",
                        {"a player who loads this save hears no music until the script's next bgm"});
        std::string failed;
        if (!Explore_Run(path.c_str(), bound, &failed)) SaveError(path, failed);
        if (Explore_Stats().boundReached) break;
    }
    return files.size();
}
