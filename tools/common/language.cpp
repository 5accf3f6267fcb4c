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
// "textY" than to "textX") and two neighbours swapped as one step (the commonest typo:
// "fsp" for "fps"), in half steps.
static size_t Distance(const std::string &a, const std::string &b) {
    const size_t w = b.size() + 1;
    std::vector<size_t> d((a.size() + 1) * w);
    for (size_t j = 0; j <= b.size(); j++) d[j] = 2 * j;
    for (size_t i = 1; i <= a.size(); i++) {
        d[i * w] = 2 * i;
        for (size_t j = 1; j <= b.size(); j++) {
            const size_t change = a[i - 1] == b[j - 1]                                     ? 0
                                  : Lower(a.substr(i - 1, 1)) == Lower(b.substr(j - 1, 1)) ? 1
                                                                                           : 2;
            size_t best = std::min({d[(i - 1) * w + j] + 2, d[i * w + j - 1] + 2, d[(i - 1) * w + j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, d[(i - 2) * w + j - 2] + 2);
            d[i * w + j] = best;
        }
    }
    return d[a.size() * w + b.size()];
}

const char *Lang_Nearest(const char *word, const char *const *words, size_t count, int maxEdits) {
    const char *best = nullptr;
    size_t bestDistance = 2 * (size_t)maxEdits + 1;  // in half steps
    bool bestSameLength = false;
    const size_t length = strlen(word);
    for (size_t i = 0; i < count; i++) {
        const size_t d = Distance(word, words[i]);
        const bool sameLength = strlen(words[i]) == length;
        const bool nearer = d < bestDistance || (d == bestDistance && sameLength && !bestSameLength);
        if (d > 0 && nearer && d < 2 * length && d < 2 * strlen(words[i])) {
            best = words[i];
            bestDistance = d;
            bestSameLength = sameLength;  // among equals a word of the typed length wins: "bmg" is "bgm", not "bg"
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
