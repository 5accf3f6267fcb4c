// Findings: kept once each, sorted by file and position, printed the way compilers print
// (file:line:column: severity: message) or as JSON. Texts are GB2312 inside the tool and
// UTF-8 on the way out.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>  // isatty: colour only on a terminal

#include <algorithm>
#include <set>
#include <tuple>

#include "check.h"
#include "json.h"          // Json_String
#include "language.h"      // Lang_NearestCommand: the command meant
#include "script/script.h"  // Script_ReadTokenAt, MAX_TOKEN: the labels a script defines
#include "platform/sys.h"  // Sys_ToUtf8

namespace {

// Grows only through Report_Add and is reordered in place by both printers, so an index or
// reference into it does not last across those calls.
std::vector<Finding> findings;
// File, offset and message of each error added. Warnings and notes are not entered, so their
// repeats stay in the list until the text report folds them.
std::set<std::tuple<std::string, int32_t, std::string>> errorKeys;
// Messages alone, without their place, for Report_HasError.
std::set<std::string> errorMessages;

// Both tables are indexed by Severity and must keep its order. The text report also relies on that
// order, sorting by the number to put errors first.
const char *const severityNames[] = {"error", "warning", "note"};
const char *const severityColours[] = {"\033[1;31m", "\033[1;35m", "\033[1;36m"};  // bold red, magenta, cyan

// Decided once, at the first call, and kept for the whole run. NO_COLOR counts as soon as it is
// set, even to an empty value, and a missing TERM means no colour.
bool Colour(void) {
    static const int colour = [] {
        const char *term = getenv("TERM");
        return isatty(1) && !getenv("NO_COLOR") && term && strcmp(term, "dumb") != 0;
    }();
    return colour;
}

std::string SeverityText(Severity s) {
    if (!Colour()) return severityNames[s];
    return std::string(severityColours[s]) + severityNames[s] + "\033[0m";
}

bool StartsWith(const std::string &s, const char *prefix) { return s.compare(0, strlen(prefix), prefix) == 0; }

// The label definitions of a script, by name, in text order.
std::vector<std::string> LabelsDefinedIn(const std::string &file) {
    // Stays empty when the script's text can not be had, and then no label is suggested.
    std::vector<std::string> names;
    const std::string *text = Host_ScriptText(file);
    if (!text) return names;
    char word[MAX_TOKEN];
    int32_t start;
    for (int32_t at = 0; at < (int32_t)text->size();) {
        const int32_t before = at;
        // A reader that stops advancing would loop here for ever, hence the test against before. A
        // "!" token ends the scan, so labels after it are not offered.
        if (!Script_ReadTokenAt(text->c_str(), &at, word, &start) || at == before || strcmp(word, "!") == 0) break;
        // ":start" yields "start"; a lone ":" names nothing and is skipped.
        if (word[0] == ':' && word[1]) names.push_back(word + 1);
    }
    return names;
}

// "did you mean" among `words`, none when nothing is within `maxEdits`.
void SuggestAmong(Finding *f, const std::string &typed, const std::vector<std::string> &words, int maxEdits) {
    // These pointers borrow from words, which must stay unchanged until the suggestion has been
    // copied into the context.
    std::vector<const char *> list;
    for (const std::string &w : words) list.push_back(w.c_str());
    const char *meant = Lang_Nearest(typed.c_str(), list.data(), list.size(), maxEdits);
    if (meant) f->context.push_back(std::string("did you mean ") + meant + "?");
}

// Why a sound the engine refuses is no sound of the game, from its first bytes: the
// kinds authors meet (a sound library plays Ogg Vorbis and 16-bit or 8-bit WAV here, on
// the desktop and on the web alike), or "" when the bytes say nothing plain.
std::string SoundKind(const std::string &head) {
    const std::string convert = ": convert it to Ogg Vorbis (sox IN -C 5 OUT.ogg) or a 16-bit WAV (sox IN -b 16 OUT.wav)";
    // Gives 0 past the end, so the tests made through it simply fail on a file shorter than the
    // bytes asked for.
    const auto byte = [&](size_t i) { return i < head.size() ? (unsigned char)head[i] : 0; };
    // An MP3 either opens with an ID3 tag or directly with a frame, whose first eleven bits are
    // all set: 0xFF 0xFB passes, since 0xFB & 0xE0 is 0xE0.
    if (head.compare(0, 3, "ID3") == 0 || (byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0)) return "MP3 is not supported" + convert;
    if (head.compare(0, 4, "fLaC") == 0) return "FLAC is not supported" + convert;
    // Ogg is only the container, shared by Vorbis and Opus. The codec's name in the first page
    // tells them apart, so plain Ogg Vorbis falls through to "".
    if (head.compare(0, 4, "OggS") == 0 && head.find("OpusHead") != std::string::npos) return "Opus is not supported" + convert;
    if (head.compare(0, 4, "RIFF") == 0 && head.compare(8, 8, "WAVEfmt ") == 0) {
        // WAV numbers are little-endian: bytes 24, 0 at offset 34 give 24 bits. Format 3 is
        // floating point, so 3 with 32 bits reads "a 32-bit floating-point WAV", and format 1 with
        // 24 bits "a 24-bit WAV".
        const int format = byte(20) | byte(21) << 8, bits = byte(34) | byte(35) << 8;
        if (format == 3 || bits > 16)
            return "a " + std::to_string(bits) + "-bit" + (format == 3 ? " floating-point" : "") +
                   " WAV is not supported (sox writes those by default): write 16-bit samples (sox IN -b 16 OUT.wav)";
    }
    return "";
}

// What the kit can add to the engine's own words.
void Advise(Finding *f) {
    // Advice hangs on the exact wording of the messages, spelling included, because the name at
    // fault is whatever follows the prefix. A message reworded elsewhere would silently lose its
    // advice.
    if (StartsWith(f->message, "unknow command:")) {
        const char *meant = Lang_NearestCommand(f->message.c_str() + strlen("unknow command:"));
        if (meant) f->context.push_back(std::string("did you mean ") + meant + "?");
    }
    // Only labels of the script the error is in are compared, up to two edits away.
    if (StartsWith(f->message, "undefined label:"))
        SuggestAmong(f, f->message.substr(strlen("undefined label:")), LabelsDefinedIn(f->file), 2);
    // A file the game does not have: the member (or loose file) one edit from its name
    // (file names share so much that two edits would suggest strangers: none.wav, long.wav).
    for (const char *prefix : {"can not open image in package:", "can not open sound in package:",
                               "can not open text file in package:", "can not open image:(path):qms/media/",
                               "can not open sound:(path):qms/media/", "can not open text file:"}) {
        if (!StartsWith(f->message, prefix)) continue;
        SuggestAmong(f, f->message.substr(strlen(prefix)), Host_Members(), 1);
        break;
    }
    // The longer prefix must come first: "can not load image:" also begins the "(path)" form, and
    // tried first it would leave "(path):" stuck to the file name.
    for (const char *prefix : {"can not load image:(path):", "can not load image:"}) {
        if (!StartsWith(f->message, prefix)) continue;
        const bool plain = strstr(prefix, "(path)") != nullptr;
        const std::string name = f->message.substr(strlen(prefix));
        // The eight bytes are the whole PNG signature, so the content decides and a PNG renamed to
        // .jpg is still recognised.
        if (Host_Head(name, plain, 8) == "\x89PNG\r\n\x1a\n") f->context.push_back("PNG is not supported: save it as JPEG or BMP");
        break;
    }
    // Same order as for images, for the same reason.
    for (const char *prefix : {"can not load sound:(path):", "can not load sound:"}) {
        if (!StartsWith(f->message, prefix)) continue;
        const bool plain = strstr(prefix, "(path)") != nullptr;
        // Forty bytes cover all that SoundKind looks at: the WAV sample size ends at byte 35, and
        // so does "OpusHead" in a usual first Ogg page.
        const std::string why = SoundKind(Host_Head(f->message.substr(strlen(prefix)), plain, 40));
        if (!why.empty()) f->context.push_back(why);
        break;
    }
}

// A fixed set instead of isspace, so the locale can not change it and no byte of a two-byte
// character, 0x80 or above, counts as space.
bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// line and column mean something only when hasLine is true; otherwise both are 0.
struct Where {
    bool hasLine;
    int line, column;
};

// No line results from a negative offset, which marks a finding about a file as a whole, or from a
// file whose script text is not to be had, such as a picture.
Where Locate(const std::string &file, int32_t offset, bool skipSpace) {
    Where w = {false, 0, 0};
    if (offset < 0) return w;
    const std::string *text = Host_ScriptText(file);
    if (!text) return w;
    Report_Position(*text, offset, skipSpace, &w.line, &w.column);
    w.hasLine = true;
    return w;
}

// Gives "main.qms:3:5" with a position, "main.qms" without one, and the tool's own name for a
// finding tied to no file.
std::string Prefix(const std::string &file, int32_t offset, bool skipSpace) {
    if (file.empty()) return "quillmere-check";
    const Where w = Locate(file, offset, skipSpace);
    std::string s = Report_Utf8(file);
    if (w.hasLine) s += ":" + std::to_string(w.line) + ":" + std::to_string(w.column);
    return s;
}

// Zero takes the plural: "0 errors", "1 error", "2 errors".
std::string Plural(size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string StepText(const WitnessStep &s) {
    std::string text = "row " + std::to_string(s.row);
    if (s.text.empty()) return text + " of an empty menu";
    return text + ": " + Report_Utf8(s.text);
}

std::string OriginText(const Finding &f) {
    return f.origin.empty() ? "a new game" : Report_Utf8(f.origin);
}

// Stable, so findings at the same place and of the same severity keep the order they were added
// in. Offset -1 sorts first, which puts remarks on a whole file ahead of those inside it.
void SortFindings(void) {
    std::stable_sort(findings.begin(), findings.end(), [](const Finding &a, const Finding &b) {
        return std::tie(a.file, a.offset, a.severity) < std::tie(b.file, b.offset, b.severity);
    });
}

// Writes bare members with no comma before or after; the caller supplies both. offset is the
// stored byte offset, while line and column may lie further on, past skipped spaces.
void JsonPosition(FILE *out, const std::string &file, int32_t offset, bool skipSpace) {
    const Where w = Locate(file, offset, skipSpace);
    fprintf(out, "\"file\":%s", Json_String(Report_Utf8(file)).c_str());
    if (w.hasLine) fprintf(out, ",\"line\":%d,\"column\":%d,\"offset\":%d", w.line, w.column, (int)offset);
}

}  // namespace

// Turns a byte offset into a line and column, both counted from 1, by walking the text from its
// start, so each call costs time in proportion to the offset.
void Report_Position(const std::string &text, int32_t offset, bool skipSpace, int *line, int *column) {
    // Offsets outside the text are pulled to its nearest end, so the walk below never reads beyond
    // it.
    size_t at = std::min((size_t)std::max(offset, 0), text.size());
    if (skipSpace)
        while (at < text.size() && IsSpace((unsigned char)text[at])) at++;
    // Columns count characters, a two-byte one as one, as an editor shows the UTF-8 source.
    *line = 1;
    *column = 1;
    for (size_t i = 0; i < at; i++) {
        if (text[i] == '\n') {
            (*line)++;
            *column = 1;
            continue;
        }
        if ((unsigned char)text[i] >= 0x80 && i + 1 < at) i++;
        (*column)++;
    }
}

std::string Report_Utf8(const std::string &gb) {
    // Four output bytes for each input byte, plus a few spare, leave ample room, as a two-byte
    // GB2312 character normally takes three in UTF-8. The text is passed and returned as a C
    // string, so it ends at its first zero byte.
    std::vector<char> out(gb.size() * 4 + 8);
    Sys_ToUtf8(gb.c_str(), out.data(), out.size());
    return out.data();
}

void Report_Add(const Finding &finding) {
    // Keyed before Advise runs, so if the advice itself leads to the same error being added, the
    // inner call returns here.
    if (finding.severity == SEV_ERROR) {
        // The same error met again on another branch, or from another save: the first
        // witness found stands.
        if (!errorKeys.insert({finding.file, finding.offset, finding.message}).second) return;
        errorMessages.insert(finding.message);
    }
    // Advised before it joins the list: the advice may read the package, whose listing
    // can add findings of its own.
    Finding advised = finding;
    // Works on a copy because the caller's finding is const; only the stored one carries the added
    // context.
    Advise(&advised);
    findings.push_back(advised);
}

// A view of the live list, not a copy: adding a finding may invalidate it and printing reorders
// it.
const std::vector<Finding> &Report_Findings(void) { return findings; }

// True if an error with this exact message was added for any file or position.
bool Report_HasError(const std::string &message) { return errorMessages.count(message) != 0; }

// Counts list entries before folding; Report_PrintText subtracts what it folded, while the JSON
// gives these numbers as they are.
int Report_Count(Severity severity) {
    return (int)std::count_if(findings.begin(), findings.end(),
                              [&](const Finding &f) { return f.severity == severity; });
}

void Report_PrintText(const Summary &summary) {
    // Two stable sorts in a row: the second groups by severity and leaves the file and position
    // order of the first intact within each group.
    SortFindings();
    // Errors first, then warnings, then notes, each kind in file and position order.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding &a, const Finding &b) { return a.severity < b.severity; });
    // A warning or note said alike at many places (a name too wide on every line it is
    // spoken) is printed once, with the other places under it, and counted once.
    auto same = [](const Finding &a, const Finding &b) {
        // Errors never fold, nor does anything with a witness, since each has its own path to
        // show. Context is compared too, so two equal messages with different advice stay apart.
        return !a.hasWitness && !b.hasWitness && a.severity == b.severity && a.severity != SEV_ERROR &&
               a.message == b.message && a.context == b.context;
    };
    // Runs parallel to findings as sorted above, so the list must not be reordered until the loop
    // below is done.
    std::vector<bool> folded(findings.size(), false);
    int foldedWarnings = 0, foldedNotes = 0;
    for (size_t i = 0; i < findings.size(); i++) {
        const Finding &f = findings[i];
        if (folded[i]) continue;
        std::vector<std::string> others;
        // Looks through the whole rest of the list, because equal messages are sorted by place and
        // need not be neighbours.
        for (size_t j = i + 1; j < findings.size(); j++) {
            if (folded[j] || !same(f, findings[j])) continue;
            folded[j] = true;
            others.push_back(Prefix(findings[j].file, findings[j].offset, findings[j].skipSpace));
            (f.severity == SEV_WARNING ? foldedWarnings : foldedNotes)++;
        }
        // Skipped only after folding, so foldedNotes is right for the summary line even when notes
        // are not listed.
        if (f.severity == SEV_NOTE && !summary.notes) continue;
        printf("%s: %s: %s\n", Prefix(f.file, f.offset, f.skipSpace).c_str(), SeverityText(f.severity).c_str(),
               Report_Utf8(f.message).c_str());
        for (const std::string &c : f.context) printf("  %s\n", Report_Utf8(c).c_str());
        if (!others.empty()) {
            // Limits the places named, not the count: ten equal warnings print once, then "and 9
            // more like it" with eight places and ", ...".
            constexpr size_t PLACES_SHOWN = 8;
            std::string places;
            for (size_t k = 0; k < others.size() && k < PLACES_SHOWN; k++) places += (k ? ", " : "") + others[k];
            if (others.size() > PLACES_SHOWN) places += ", ...";
            printf("  and %zu more like it: %s\n", others.size(), places.c_str());
        }
        if (!f.hasWitness) continue;
        // An empty witness differs from none: the error is reachable, but no choice has to be made
        // on the way.
        if (f.witness.empty()) {
            printf("  reached from %s without a choice\n", OriginText(f).c_str());
            continue;
        }
        printf("  reached from %s by choosing:\n", OriginText(f).c_str());
        for (const WitnessStep &s : f.witness)
            printf("    %s: %s\n", Prefix(s.script, s.offset, true).c_str(), StepText(s).c_str());
    }
    // Each folded group counts as one note: seven entries of which four were folded give 3.
    const int notes = Report_Count(SEV_NOTE) - foldedNotes;
    if (notes && !summary.notes)
        printf("quillmere-check: %s (lines no play reaches, files nothing uses): --notes lists them\n",
               Plural(notes, "note", "notes").c_str());
    // The bound's warning is one of the warnings counted below.
    if (summary.boundReached)
        printf("quillmere-check: warning: bound reached after %lld states that came back to a command already met "
               "in another state (--bound %lld; %zu states in all): the rest of the game was not explored\n",
               (long long)summary.bound, (long long)summary.bound, summary.states);
    // Shown only with the bound, as the likely reason for it; a game that sets variables and
    // finishes hears nothing.
    if (summary.boundReached && summary.counters)
        printf("quillmere-check: note: the game counts with set or add, and every value a variable takes "
               "makes a new state: a counter that grows on each pass of a loop never runs out of them; "
               "cap it (if $1 lt 10 ...) or raise --bound\n");
    // The bound is not in the findings list and so is added by hand: 12 warnings with 9 folded and
    // the bound reached make 4.
    const int warnings = Report_Count(SEV_WARNING) - foldedWarnings + (summary.boundReached ? 1 : 0);
    const std::string counts = Plural(Report_Count(SEV_ERROR), "error", "errors") + ", " +
                               Plural(warnings, "warning", "warnings") + ", " + Plural(notes, "note", "notes");
    if (summary.saves)
        printf("quillmere-check: %s checked, %s explored, %s\n",
               Plural(summary.saveFiles, "save file", "save files").c_str(),
               Plural(summary.states, "state", "states").c_str(), counts.c_str());
    else
        printf("quillmere-check: %s explored, %zu of %s reached,%s %s\n",
               Plural(summary.states, "state", "states").c_str(), summary.linesReached,
               Plural(summary.linesTotal, "dialogue line", "dialogue lines").c_str(),
               summary.saveFiles ? (" " + Plural(summary.saveFiles, "save file", "save files") + " checked,").c_str() : "",
               counts.c_str());
}

// Writes every finding unfolded, notes included whatever --notes says, in file and position order
// rather than by severity. Its totals can therefore exceed those of the text report, and the bound
// shows only in its own fields, not in "warnings".
void Report_PrintJson(const Summary &summary, const char *gameDir, FILE *out) {
    SortFindings();
    fprintf(out, "{\"game\":%s,\"mode\":\"%s\",\"complete\":%s,\"boundReached\":%s,\"bound\":%lld,\"states\":%zu,"
           "\"seconds\":%.3f,",
           Json_String(gameDir).c_str(), summary.saves ? "saves" : "game", summary.boundReached ? "false" : "true",
           summary.boundReached ? "true" : "false", (long long)summary.bound, summary.states, summary.seconds);
    // The keys depend on the mode, so a reader should look at "mode" before expecting either set.
    if (summary.saves)
        fprintf(out, "\"saveFiles\":%zu,", summary.saveFiles);
    else
        fprintf(out, "\"linesReached\":%zu,\"linesTotal\":%zu,", summary.linesReached, summary.linesTotal);
    fprintf(out, "\"errors\":%d,\"warnings\":%d,\"notes\":%d,\"findings\":[", Report_Count(SEV_ERROR),
           Report_Count(SEV_WARNING), Report_Count(SEV_NOTE));
    for (size_t i = 0; i < findings.size(); i++) {
        const Finding &f = findings[i];
        // The comma goes before every finding but the first, which keeps the array valid for none,
        // one or many.
        fprintf(out, "%s\n{\"severity\":\"%s\",", i ? "," : "", severityNames[f.severity]);
        JsonPosition(out, f.file, f.offset, f.skipSpace);
        fprintf(out, ",\"message\":%s", Json_String(Report_Utf8(f.message)).c_str());
        // Left out when there is none, so readers must treat "context" as optional.
        if (!f.context.empty()) {
            fprintf(out, ",\"context\":[");
            for (size_t c = 0; c < f.context.size(); c++)
                fprintf(out, "%s%s", c ? "," : "", Json_String(Report_Utf8(f.context[c])).c_str());
            fprintf(out, "]");
        }
        // "origin" and "witness" appear together or not at all. An empty array means reached
        // without a choice, a missing one that no path was recorded.
        if (f.hasWitness) {
            fprintf(out, ",\"origin\":%s,\"witness\":[", Json_String(f.origin.empty() ? "new game" : Report_Utf8(f.origin)).c_str());
            for (size_t s = 0; s < f.witness.size(); s++) {
                const WitnessStep &w = f.witness[s];
                // Ends in a comma because JsonPosition always writes at least "file" next.
                fprintf(out, "%s{\"row\":%d,\"text\":%s,", s ? "," : "", (int)w.row, Json_String(Report_Utf8(w.text)).c_str());
                JsonPosition(out, w.script, w.offset, true);
                fprintf(out, "}");
            }
            fprintf(out, "]");
        }
        fprintf(out, "}");
    }
    fprintf(out, "]}\n");
}
