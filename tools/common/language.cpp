// The nearest-word search for the tools' advice.
#include "language.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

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
            const size_t change = a[i - 1] == b[j - 1]                                     ? 0
                                  : Lower(a.substr(i - 1, 1)) == Lower(b.substr(j - 1, 1)) ? 1
                                                                                           : 2;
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
    std::vector<const char *> words;
    for (size_t i = 0; i < langCommandCount; i++)
        if (Lang_IsNamedWord(&langCommands[i])) words.push_back(langCommands[i].word);
    return Lang_Nearest(word, words.data(), words.size());
}
