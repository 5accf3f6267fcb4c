// The command table the tools share, and the nearest-word search for their advice.
#include "language.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

const LangCommand langCommands[] = {
    {"n", 1, {LANG_SPEAKER}},
    {"bg", 1, {LANG_IMAGE}},
    {"mr", 2, {LANG_NUMBER, LANG_REAL}},
    {"mx", 2, {LANG_NUMBER, LANG_NUMBER}},
    {"my", 2, {LANG_NUMBER, LANG_NUMBER}},
    {"cr", 2, {LANG_NUMBER, LANG_IMAGE}},
    {"dar", 0, {}},
    {"si", 1, {LANG_CHOICE}},
    {"sl", 0, {}},
    {"if", 4, {LANG_VALUE, LANG_OPERATOR, LANG_VALUE, LANG_LABEL}},
    {"go", 1, {LANG_LABEL}},
    {"switch", 1, {LANG_SCRIPT}},
    {"bgm", 1, {LANG_MUSIC}},
    {"se", 1, {LANG_CLIP}},
    {"voice", 1, {LANG_CLIP}},
    {"set", 2, {LANG_TARGET, LANG_VALUE}},
    {"add", 2, {LANG_TARGET, LANG_VALUE}},
    {"wait", 1, {LANG_MS}},
    {"fadeout", 1, {LANG_MS}},
    {"fadein", 1, {LANG_MS}},
    {"dissolve", 1, {LANG_MS}},
};
const size_t langCommandCount = sizeof langCommands / sizeof langCommands[0];

const LangCommand *Lang_Find(const char *word) {
    for (const LangCommand &c : langCommands)
        if (strcmp(c.word, word) == 0) return &c;
    return nullptr;
}

static std::string Lower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

// Edit distance, a change of case counting as half a step (so "texty" is nearer to
// "textY" than to "textX"), in half steps.
static size_t Distance(const std::string &a, const std::string &b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) row[j] = 2 * j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = 2 * i;
        for (size_t j = 1; j <= b.size(); j++) {
            const size_t up = row[j];
            const size_t change = a[i - 1] == b[j - 1] ? 0 : Lower(a.substr(i - 1, 1)) == Lower(b.substr(j - 1, 1)) ? 1 : 2;
            row[j] = std::min({row[j] + 2, row[j - 1] + 2, diagonal + change});
            diagonal = up;
        }
    }
    return row[b.size()];
}

const char *Lang_Nearest(const char *word, const char *const *words, size_t count) {
    const char *best = nullptr;
    size_t bestDistance = 5;  // two edits at most, in half steps
    for (size_t i = 0; i < count; i++) {
        const size_t d = Distance(word, words[i]);
        if (d > 0 && d < bestDistance && d < 2 * strlen(word) && d < 2 * strlen(words[i])) {
            best = words[i];
            bestDistance = d;
        }
    }
    return best;
}

const char *Lang_NearestCommand(const char *word) {
    const char *words[sizeof langCommands / sizeof langCommands[0]];
    for (size_t i = 0; i < langCommandCount; i++) words[i] = langCommands[i].word;
    return Lang_Nearest(word, words, langCommandCount);
}

const LangSetting langGameSettings[] = {
    {"textX", true}, {"textY", true}, {"nameX", true}, {"lineMax", true},
    {"ttx", true},   {"tty", true},   {"ttw", true},   {"tth", true},
    // The sound extension's keys.
    {"bgmVolume", true}, {"seVolume", true}, {"voiceVolume", true}, {"titleBgm", true},
};
const size_t langGameSettingCount = sizeof langGameSettings / sizeof langGameSettings[0];
const LangSetting langEngineSettings[] = {{"debug", false}, {"fps", true}};
const size_t langEngineSettingCount = sizeof langEngineSettings / sizeof langEngineSettings[0];
