// quillmere-check: finds the fatal errors a game can reach, and the faults that need no
// run, by playing the game headless through the engine's own code.
//
// Modules: host (the engine brought up without a player), explore (every branch of the
// game from a new game or a save), syntax (the scripts' commands as written, for the
// checks that need no run), lint (those checks), saves (save files against the current
// game), report (findings, positions, text and JSON output).
#pragma once

#include <stdio.h>  // FILE: the JSON report's stream

#include <stdint.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// --- Findings ---

enum Severity { SEV_ERROR, SEV_WARNING, SEV_NOTE };

// One choice on the way to a finding: the row picked at an "sl" (its value in $0) and
// that row's text, GB2312 as in the script.
struct WitnessStep {
    int32_t row;
    std::string text;
    std::string script;  // where the "sl" stands
    int32_t offset;      // its command start offset
};

// A witness is shared by every branch below it, so it is a chain from the newest choice
// back to the start of the play.
struct WitnessNode {
    std::shared_ptr<const WitnessNode> parent;
    WitnessStep step;
};
typedef std::shared_ptr<const WitnessNode> Witness;

struct Finding {
    Severity severity;
    std::string file;     // script or resource name, or a path; "" for the whole game
    int32_t offset;       // byte offset into the script text, or -1 for no position
    bool skipSpace;       // the offset is a command start: the command is after the whitespace
    std::string message;  // GB2312, as the engine words it
    bool hasWitness;      // a reached fatal error: the choices that reach it follow
    std::string origin;   // where the play began: "" a new game, else a save file's path
    std::vector<WitnessStep> witness;  // first choice first
    std::vector<std::string> context;  // further lines (GB2312), shown indented
};

// Adds a finding, with the advice the kit has for its message (the command meant by an
// unknown one, a PNG picture) as further context lines.
void Report_Add(const Finding &finding);
bool Report_HasError(const std::string &message);  // an error with this exact message exists
const std::vector<Finding> &Report_Findings(void);  // in the order they were added
int Report_Count(Severity severity);

struct Summary {
    bool saves;          // --saves mode
    bool notes;          // --notes: every note listed, not only counted
    size_t states;
    bool boundReached;
    int64_t bound;
    size_t linesReached;
    size_t linesTotal;
    size_t saveFiles;
    double seconds;      // exploration time
    bool counters;       // the game writes variables with set or add
};

// Prints every finding, sorted by file and position, then the summary line.
void Report_PrintText(const Summary &summary);
void Report_PrintJson(const Summary &summary, const char *gameDir, FILE *out);

// 1-based line and column of `offset` in `text` (a two-byte character is one column), after skipping the tokenizer's
// whitespace when `skipSpace` is set.
void Report_Position(const std::string &text, int32_t offset, bool skipSpace, int *line, int *column);
std::string Report_Utf8(const std::string &gb);

// --- Host: the engine without a player ---

// Thrown by the fatal hook: the engine's message, GB2312.
struct CheckFatal {
    std::string message;
};
// Thrown when the tool itself cannot go on (the engine did something it did not expect).
struct CheckInternal {
    std::string message;
};

// chdir to the game, quiets the engine's stderr report, reads both settings files, opens
// the dummy display, the package, the font and the silent audio device. On failure returns false with the
// engine's message (or the tool's) in `why`.
bool Host_Start(const char *gameDir, std::string *why);
// Runs fn and returns "" or the fatal message it ended with.
template <typename Fn> std::string Host_Guard(Fn fn) {
    try {
        fn();
    } catch (const CheckFatal &f) {
        return f.message;
    }
    return "";
}
// Forwards what the engine wrote on stderr, except its own "ERROR!:" lines.
void Host_DrainStderr(void);
void Host_PrintError(const std::string &utf8);  // one line on the user's stderr
// The text of a script as the engine loads it, cached; none if it cannot be loaded.
const std::string *Host_ScriptText(const std::string &name);
// Every package member with data (or, in debug mode, every file under qms/media), in
// archive order, first of a name only.
const std::vector<std::string> &Host_Members(void);
bool Host_ImageSize(const std::string &name, int *w, int *h, std::string *why);  // Res_LoadImage
// The first bytes of a resource (package member, or qms/media/ file in debug mode) or of
// a plain file when `plainPath`; "" when it cannot be read.
std::string Host_Head(const std::string &name, bool plainPath, size_t n);
// A plain file of the game folder (qms/config.qms) as text, cached under its path so that
// findings in it get a line and column; none when it cannot be read.
const std::string *Host_PlainText(const std::string &path);
// A line on the user's terminal that the next one overwrites (progress); nothing when
// stderr is no terminal. "" clears it.
void Host_Progress(const std::string &line);
// Whether a sound loads and decodes as music or as a clip; the engine's report in `why`.
bool Host_SoundDecodes(const std::string &name, bool music, std::string *why);
double Host_Seconds(void);  // a monotonic clock

// --- Syntax: the commands as written ---

enum TokenRole {
    ROLE_LINE,       // a dialogue line in command position
    ROLE_LABEL,      // a label definition in command position (name without ':')
    ROLE_SPEAKER,    // operand of "n" (not "~")
    ROLE_CHOICE,     // operand of "si"
    ROLE_IMAGE,      // image operand of "bg" or "cr" (not "", "~")
    ROLE_SCRIPT,     // operand of "switch"
    ROLE_MUSIC,      // operand of "bgm" (not "", "~")
    ROLE_CLIP,       // operand of "se" or "voice" (not "", "~")
    ROLE_JUMP,       // label operand of "go" or "if"
    ROLE_OPERAND_LABEL,  // an operand that begins with ':' (name without it): a label
                         // scan records it, running past it does not
    ROLE_VAR_SET,    // the variable operand of "set" or "add", as written
    ROLE_VALUE,      // the value operand of "set" or "add", as written
    ROLE_VAR_READ,   // an operand of "if" that begins with '$'
    ROLE_DURATION,   // the operand of "wait", "fadeout", "fadein" or "dissolve"
};

struct ScriptToken {
    TokenRole role;
    int32_t start;     // offset of the token's first byte ('[' of a bracketed one)
    int32_t command;   // the command start offset (Script_Tell before it), for ROLE_LINE
    int32_t end;       // Script_Tell after it
    std::string text;  // the token
    std::string word;  // for an operand: its command's word
};

// An end marker read where a command is expected, with text after it that no play can
// ever read (an ASCII '!' typed inside a line of dialogue, a choice or a comment).
struct LostText {
    int32_t marker;       // offset of the '!'
    std::string after;    // "line", "comment", "operand" or "" : what the '!' stands right after
    std::vector<ScriptToken> tokens;  // what follows it: ROLE_LINE in command position, operands ROLE_SPEAKER
    size_t lines;         // dialogue lines among them
};

struct ScriptSyntax {
    std::string name;
    bool loaded;
    std::vector<ScriptToken> tokens;  // in script order
    bool lost;                        // an end marker stops the script before its text ends
    LostText lostText;
};

// Reads every script that main.qms reaches by "switch" (and any in `extra`) with the
// engine's tokenizer, a command at a time by the operand counts of the language.
const std::vector<ScriptSyntax> &Syntax_Scan(const std::set<std::string> &extra);
const ScriptSyntax *Syntax_Find(const std::string &name);

// --- Explore ---

struct ExploreStats {
    size_t states;
    bool boundReached;
    std::set<std::pair<std::string, int32_t>> linesReached;  // script, command offset
    std::set<std::string> scriptsReached;
    double seconds;
};

// Plays from a new game (savePath none) or from a save file, every row of every "sl" in
// turn, each distinct state once, until everything is explored or `bound` states are.
// States seen by earlier calls are not explored again. Errors go to the report with
// their witnesses. Returns false when the start itself failed (message in `why`).
bool Explore_Run(const char *savePath, int64_t bound, std::string *why);
const ExploreStats &Explore_Stats(void);

// --- Lint: the checks that need no run ---

// Returns the number of dialogue lines of all the scripts read (those reached included).
size_t Lint_Run(const ExploreStats &stats);

// --- Graph ---

// Draws the story after a whole run: each script a frame, its labels, choice menus (with
// their texts), jumps and switches, unreached lines and errors marked. FILE.dot is
// written as Graphviz's text; any other name is laid out by dot as SVG. A failure is a
// finding, not the end of the check.
void Graph_Write(const char *path);

// --- Saves ---

// Loads every qms/save/*.qmd as the engine would and checks where it resumes; then
// explores from each loadable one. Returns the number of save files.
size_t Saves_Run(int64_t bound);
