// Every branch of a game, played by the engine's interpreter with the screens answered:
// each dialogue line goes on at once, each "sl" is taken once per row, the system menu
// is never opened.
//
// A play runs Cmd_Run until the script ends, a fatal report, or a state met before. At
// the first visit of an "sl" the game is captured; row 0 goes on in the same play and
// every other row waits in a queue, to be resumed the way a load resumes a save: the
// script installed, its labels restored, the cursor on the "sl". The menu itself is the
// engine's Choice_Run, fed the presses that pick the row. What it can fail at is loading
// "select.bmp" and the background by name, the same way every time for the same name; so
// once it has run through with a background, later picks over that background are made
// as it makes them (the row into $0, the list emptied) without its frames.
//
// A state, taken at the start of every command: the script and offset, the twenty
// variables, the stage's names and positions, the speaker, the choice texts waiting for
// the next "sl", and those label records that can change where a jump goes.
//
// Which labels those are: a play that starts at a script's beginning records every label
// definition it passes, executed or scanned, so its records are the definitions up to the
// furthest point it has reached. Whether a definition ahead of that point is recorded yet
// changes no jump (the scan finds the same definition first), so two plays that differ
// only in how far they have been count as one state, and a loop that goes back and on
// again ends. What can change a jump is kept: a name that also stands as a command's
// operand (a scan records that token, running past it does not), a record that is no
// definition of its name (left by a save of an older script), and every record of a
// save whose list does not have that shape.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_set>

#include "check.h"
#include "engine/game.h"     // Game_EndPlay
#include "platform/input.h"  // inputPollHook, buttonState, BTN_*
#include "save/save.h"       // gameState, Save_NewGame, Save_Load
#include "script/flags.h"    // Flags_*: the flags are part of the state, kept apart from GameState
#include "script/cmd.h"      // Cmd_Run and its hooks
#include "script/label.h"    // labelList, Label_Add
#include "script/script.h"   // Script_SetBuffer, Script_Seek, Str_Dup
#include "ui/choice.h"       // Choice_Run
#include "ui/msg.h"          // Msg_Redraw

namespace {

constexpr int32_t NO_ROW = INT32_MIN;
// An empty menu can still be left two ways: OK at once gives 0, up then OK gives -1.
constexpr int32_t EMPTY_MENU_ROWS[] = {0, -1};
// Presses the menu may take for one pick before the tool gives up on it.
constexpr int MAX_FEED_POLLS = CHOICE_SLOTS + 8;
constexpr double PROGRESS_SECONDS = 0.25;  // how often a long run tells how far it is

struct Pruned {};    // the state was explored before
struct Endless {};   // the play came back to a state with no line or choice since
struct BoundHit {};  // the bound of states at commands met before is reached

struct StateKey {
    uint64_t a, b;
    bool operator==(const StateKey &o) const { return a == o.a && b == o.b; }
};
struct StateKeyHash {
    size_t operator()(const StateKey &k) const { return (size_t)(k.a ^ (k.b * 0x9E3779B97F4A7C15ull)); }
};

// Two independent 64-bit hashes of the same bytes: two states are taken as one only
// when both agree.
struct Hasher {
    uint64_t a = 0xcbf29ce484222325ull;
    uint64_t b = 0x243F6A8885A308D3ull;
    void Byte(unsigned char c) {
        a = (a ^ c) * 0x100000001b3ull;
        b = (b + c + 1) * 0x9E3779B97F4A7C15ull;
        b ^= b >> 29;
    }
    void Bytes(const void *p, size_t n) {
        const unsigned char *s = static_cast<const unsigned char *>(p);
        for (size_t i = 0; i < n; i++) Byte(s[i]);
    }
    void Int(int32_t v) { Bytes(&v, sizeof v); }
    void Text(const char *s) {
        for (; *s; s++) Byte((unsigned char)*s);
        Byte(0);
    }
};

struct Captured {
    GameState state;                    // choiceSlots cleared
    int32_t flags[FLAG_COUNT];          // $20 .. $29
    std::vector<std::string> choices;
    std::vector<Label> labels;          // the first record of each name, in order
};

struct Pending {
    std::shared_ptr<const Captured> game;  // shared by the rows of one "sl"
    std::string script;
    int32_t offset;                        // the "sl" command
    int32_t row;
    Witness witness;                       // ends with this row
    std::string origin;
};

// The labels as jumps see them, kept up to date as the list grows. The list only grows
// during a command, or is emptied by "switch"; a play's start resets it.
struct LabelDigest {
    int32_t count = 0;
    const ListNode *tail = nullptr;
    std::unordered_set<std::string> names;
    std::vector<Label> firsts;  // the first record of each name, in recording order
    uint64_t a = 0, b = 0;
};

// What the checks need to know of a script's label tokens.
struct ScriptLabels {
    bool known = false;                                   // the script was read before the play
    std::set<std::pair<std::string, int32_t>> defs;       // command-position definitions: name, end
    std::set<std::string> operandNames;                   // names that also stand as operands
};

struct Explorer {
    std::unordered_set<StateKey, StateKeyHash> visited;
    // Where those states stood (script and command). The bound counts only the states at
    // a command already met in another state, the ones that choices and variables make:
    // a straight path through a long script visits each command once and costs none.
    std::unordered_set<StateKey, StateKeyHash> positions;
    int64_t repeats = 0;  // states at a command met before, against the bound
    // The states of the play in progress since its last dialogue line or choice: coming
    // back to one of them is a loop that never waits for the player, so the game hangs.
    std::unordered_set<StateKey, StateKeyHash> sinceInput;
    std::map<std::string, ScriptLabels> scriptLabels;
    const ScriptLabels *labelInfo = nullptr;  // of the installed script
    bool allLabels = false;                   // key every record: a save of an unusual shape
    std::deque<Pending> pending;
    std::set<std::string> menuBackdrops;  // backgrounds the real menu has run through with
    int64_t bound = 0;
    ExploreStats stats{};
    LabelDigest labels;
    // The play in progress.
    std::string script;  // the script of the command being carried out
    int32_t offset = 0;  // that command's start
    bool skipCheck = false;  // a resumed play's first command is the "sl" counted before
    int32_t resumeRow = NO_ROW;
    Witness witness;
    std::string origin;
    // The presses fed to the choice menu.
    bool feeding = false;
    int32_t feedRow = 0;
    int32_t feedDowns = 0;
    bool feedUp = false;
    int feedPolls = 0;
};

Explorer ex;

void Digest_Reset(void) { ex.labels = LabelDigest(); }

const ScriptLabels *LabelsOf(const std::string &script) {
    auto it = ex.scriptLabels.find(script);
    if (it != ex.scriptLabels.end()) return &it->second;
    ScriptLabels &info = ex.scriptLabels[script];
    if (const ScriptSyntax *s = Syntax_Find(script)) {
        info.known = s->loaded;
        for (const ScriptToken &t : s->tokens) {
            if (t.role == ROLE_LABEL) info.defs.insert({t.text, t.end});
            if (t.role == ROLE_OPERAND_LABEL) info.operandNames.insert(t.text);
        }
    }
    return &info;
}

// A record that can make a jump go elsewhere than the scan from the cursor would.
bool Telling(const Label *label) {
    const ScriptLabels *info = ex.labelInfo;
    if (ex.allLabels || !info || !info->known) return true;
    return info->operandNames.count(label->name) || !info->defs.count({label->name, label->offset});
}

void Digest_Update(void) {
    const int32_t count = labelList ? labelList->count : 0;
    if (count == ex.labels.count) return;
    const ListNode *n;
    if (count < ex.labels.count || !ex.labels.tail) {
        Digest_Reset();
        n = labelList ? labelList->head : nullptr;
    } else {
        n = ex.labels.tail->next;
    }
    for (; n; n = n->next) {
        const Label *label = static_cast<const Label *>(n->item);
        if (ex.labels.names.insert(label->name).second) {
            ex.labels.firsts.push_back(*label);
            if (Telling(label)) {
                Hasher h;
                h.Text(label->name);
                h.Int(label->offset);
                ex.labels.a += h.a;  // a sum: the set of names, whatever the order they came in
                ex.labels.b += h.b;
            }
        }
        ex.labels.tail = n;
    }
    ex.labels.count = count;
}

StateKey CurrentState(int32_t offset) {
    const GameState &g = gameState;
    Hasher h;
    h.Text(g.scriptName);
    h.Int(offset);
    h.Bytes(g.vars, sizeof g.vars);
    for (int n = FLAG_FIRST; n <= STORY_VAR_LAST; n++) h.Int(Flags_Get(n));
    h.Text(g.bgName);
    for (int i = 0; i < SLOT_COUNT; i++) {
        h.Text(g.slotImage[i]);
        h.Int(g.slotPos[i].x);
        h.Int(g.slotPos[i].y);
    }
    h.Text(g.speakerName);
    h.Int(g.choiceCount);
    for (int i = 0; i < g.choiceCount && i < CHOICE_SLOTS; i++) h.Text(g.choiceSlots[i]);
    h.Bytes(&ex.labels.a, sizeof ex.labels.a);
    h.Bytes(&ex.labels.b, sizeof ex.labels.b);
    return StateKey{h.a, h.b};
}

void FreeChoices(void) {
    for (int i = 0; i < gameState.choiceCount && i < CHOICE_SLOTS; i++) {
        free(gameState.choiceSlots[i]);
        gameState.choiceSlots[i] = nullptr;
    }
    gameState.choiceCount = 0;
}

// --- The hooks ---

void OnStep(int32_t offset) {
    if (ex.script != gameState.scriptName) {
        ex.script = gameState.scriptName;
        ex.stats.scriptsReached.insert(ex.script);
        ex.labelInfo = LabelsOf(ex.script);
    }
    ex.offset = offset;
    if (ex.skipCheck) {
        ex.skipCheck = false;
        return;
    }
    Digest_Update();
    const StateKey key = CurrentState(offset);
    if (ex.sinceInput.count(key)) throw Endless{};
    if (ex.visited.count(key)) throw Pruned{};
    Hasher where;
    where.Text(gameState.scriptName);
    where.Int(offset);
    const bool metBefore = !ex.positions.insert(StateKey{where.a, where.b}).second;
    if (metBefore) {
        if (ex.repeats >= ex.bound) throw BoundHit{};
        ex.repeats++;
    }
    ex.visited.insert(key);
    ex.sinceInput.insert(key);
}

void OnLine(void) {
    ex.stats.linesReached.insert({ex.script, ex.offset});
    ex.sinceInput.clear();
}

void OnPoll(void) {
    if (!ex.feeding) throw CheckInternal{"a screen other than the choice menu waited for the player"};
    if (++ex.feedPolls > MAX_FEED_POLLS) throw CheckInternal{"the choice menu did not take its pick"};
    if (ex.feedRow < 0 && !ex.feedUp) {
        buttonState[BTN_UP] = 1;
        ex.feedUp = true;
    } else if (ex.feedDowns < ex.feedRow) {
        buttonState[BTN_DOWN] = 1;
        ex.feedDowns++;
    } else {
        buttonState[BTN_OK] = 1;
    }
}

// What "sl" does without the hook, with the player's presses made up.
void PickRow(int32_t row) {
    if (ex.menuBackdrops.count(gameState.bgName)) {
        FreeChoices();
        gameState.vars[0] = row;
        return;
    }
    Msg_Redraw();
    memset(buttonState, 0, sizeof buttonState);
    ex.feeding = true;
    ex.feedRow = row;
    ex.feedDowns = 0;
    ex.feedUp = false;
    ex.feedPolls = 0;
    const std::string backdrop = gameState.bgName;
    Choice_Run(0);
    ex.feeding = false;
    if (gameState.vars[0] != row || gameState.choiceCount != 0)
        throw CheckInternal{"the choice menu gave row " + std::to_string(gameState.vars[0]) +
                            " for row " + std::to_string(row)};
    ex.menuBackdrops.insert(backdrop);
}

Witness Extend(int32_t row) {
    auto node = std::make_shared<WitnessNode>();
    node->parent = ex.witness;
    const bool hasText = row >= 0 && row < gameState.choiceCount;
    node->step = WitnessStep{row, hasText ? gameState.choiceSlots[row] : "", ex.script, ex.offset};
    return node;
}

std::shared_ptr<const Captured> Capture(void) {
    auto c = std::make_shared<Captured>();
    c->state = gameState;
    for (int i = 0; i < CHOICE_SLOTS; i++) c->state.choiceSlots[i] = nullptr;
    for (int i = 0; i < FLAG_COUNT; i++) c->flags[i] = Flags_Get(FLAG_FIRST + i);
    for (int i = 0; i < gameState.choiceCount; i++) c->choices.push_back(gameState.choiceSlots[i]);
    Digest_Update();
    c->labels = ex.labels.firsts;
    return c;
}

void OnChoice(void) {
    ex.sinceInput.clear();
    if (ex.resumeRow != NO_ROW) {
        const int32_t row = ex.resumeRow;
        ex.resumeRow = NO_ROW;
        PickRow(row);
        return;
    }
    std::vector<int32_t> rows;
    if (gameState.choiceCount > 0)
        for (int32_t r = 0; r < gameState.choiceCount; r++) rows.push_back(r);
    else
        rows.assign(std::begin(EMPTY_MENU_ROWS), std::end(EMPTY_MENU_ROWS));
    if (rows.size() > 1) {
        std::shared_ptr<const Captured> game = Capture();
        for (size_t i = 1; i < rows.size(); i++)
            ex.pending.push_back(Pending{game, ex.script, ex.offset, rows[i], Extend(rows[i]), ex.origin});
    }
    // The pick joins the witness once the menu has taken it: a menu that cannot open
    // fails before any row is picked. (The text is taken now: the menu frees it.)
    Witness picked = Extend(rows[0]);
    PickRow(rows[0]);
    ex.witness = std::move(picked);
}

// --- Plays ---

std::vector<WitnessStep> Unwind(const Witness &w) {
    std::vector<WitnessStep> steps;
    for (const WitnessNode *n = w.get(); n; n = n->parent.get()) steps.push_back(n->step);
    return std::vector<WitnessStep>(steps.rbegin(), steps.rend());
}

void ReportError(const std::string &message) {
    Finding f;
    f.severity = SEV_ERROR;
    f.file = ex.script;
    f.offset = ex.offset;
    f.skipSpace = true;
    f.message = message;
    f.hasWitness = true;
    f.origin = ex.origin;
    f.witness = Unwind(ex.witness);
    Report_Add(f);
}

// Frees what a play cut short by an exception left behind.
void Cleanup(void) {
    ex.feeding = false;
    Game_EndPlay();
}

void BeginPlay(const std::string &script, int32_t offset, Witness witness, int32_t row) {
    ex.script = script;
    ex.stats.scriptsReached.insert(script);
    ex.labelInfo = LabelsOf(script);
    ex.offset = offset;
    ex.witness = std::move(witness);
    ex.resumeRow = row;
    ex.skipCheck = row != NO_ROW;
    ex.sinceInput.clear();
    Digest_Reset();
}

void Play(void) {
    try {
        Cmd_Run();
    } catch (const CheckFatal &f) {
        ReportError(f.message);
        Cleanup();
    } catch (const Pruned &) {
        Cleanup();
    } catch (const Endless &) {
        ReportError("endless loop: the script comes back here without a dialogue line or a choice, "
                    "and the game stops responding");
        Cleanup();
    } catch (const BoundHit &) {
        ex.stats.boundReached = true;
        Cleanup();
    }
    Host_DrainStderr();
}

void Resume(const Pending &p) {
    const std::string *text = Host_ScriptText(p.script);
    if (!text) throw CheckInternal{"the script " + p.script + " could not be read again"};
    char *copy = static_cast<char *>(malloc(text->size() + 1));
    if (!copy) throw CheckInternal{"out of memory resuming " + p.script};
    memcpy(copy, text->c_str(), text->size() + 1);
    FreeChoices();
    Script_SetBuffer(copy);  // empties the label list
    gameState = p.game->state;
    for (int i = 0; i < FLAG_COUNT; i++) Flags_Set(FLAG_FIRST + i, p.game->flags[i]);
    for (size_t i = 0; i < p.game->choices.size(); i++) gameState.choiceSlots[i] = Str_Dup(p.game->choices[i].c_str());
    gameState.choiceCount = (int32_t)p.game->choices.size();
    for (const Label &label : p.game->labels) Label_Add(label.name, label.offset);
    Script_Seek(p.offset);
    ex.origin = p.origin;
    BeginPlay(p.script, p.offset, p.witness, p.row);
    Play();
}

// Whether a loaded save's labels are what a play from the script's start leaves: the
// first definition of each name up to the furthest point, and nothing else that counts.
bool RegularLabels(const std::string &script, int32_t offset) {
    const ScriptLabels *info = LabelsOf(script);
    if (!info->known) return false;
    std::map<std::string, int32_t> recorded;
    int32_t furthest = offset;
    for (const ListNode *n = labelList ? labelList->head : nullptr; n; n = n->next) {
        const Label *label = static_cast<const Label *>(n->item);
        recorded.insert({label->name, label->offset});
        furthest = std::max(furthest, label->offset);
    }
    std::vector<std::pair<int32_t, std::string>> byEnd;
    for (const auto &d : info->defs) byEnd.push_back({d.second, d.first});
    std::sort(byEnd.begin(), byEnd.end());
    std::map<std::string, int32_t> expected;
    for (const auto &d : byEnd)
        if (d.first <= furthest) expected.insert({d.second, d.first});
    for (const auto &r : recorded) {
        if (info->operandNames.count(r.first)) continue;  // keyed whatever the shape
        auto e = expected.find(r.first);
        if (e == expected.end() || e->second != r.second) return false;
    }
    for (const auto &e : expected)
        if (!info->operandNames.count(e.first) && !recorded.count(e.first)) return false;
    return true;
}

}  // namespace

bool Explore_Run(const char *savePath, int64_t bound, std::string *why) {
    const double started = Host_Seconds();
    ex.bound = bound;
    // Each exploration is a first play-through: nothing of an earlier play, no flags.
    Game_EndPlay();
    Flags_Reset();
    // The scripts are read before any play: reading one installs it in the engine.
    Syntax_Scan({});
    ex.allLabels = false;

    if (savePath) {
        // Loaded twice: the save's script must be read for its labels, and reading one
        // installs it in the engine.
        *why = Host_Guard([&] { Save_Load(savePath); });
        if (why->empty()) {
            const std::string script = gameState.scriptName;
            Script_SetBuffer(nullptr);
            Syntax_Scan({script});
            const std::string again = Host_Guard([&] { Save_Load(savePath); });
            if (again.empty())
                ex.allLabels = !RegularLabels(script, gameState.scriptOffset);
            else
                *why = again;
        }
        ex.origin = savePath;
    } else {
        *why = Host_Guard([] { Save_NewGame(); });
        ex.origin = "";
    }
    if (!why->empty()) {
        Cleanup();
        Host_DrainStderr();
        ex.stats.seconds += Host_Seconds() - started;
        return false;
    }
    cmdStepHook = OnStep;
    cmdLineHook = OnLine;
    cmdChoiceHook = OnChoice;
    inputPollHook = OnPoll;
    BeginPlay(gameState.scriptName, gameState.scriptOffset, nullptr, NO_ROW);
    if (!ex.stats.boundReached) Play();
    double shown = Host_Seconds();
    while (!ex.pending.empty() && !ex.stats.boundReached) {
        Pending p = std::move(ex.pending.front());
        ex.pending.pop_front();
        Resume(p);
        if (Host_Seconds() - shown > PROGRESS_SECONDS) {
            shown = Host_Seconds();
            Host_Progress("quillmere-check: " + std::to_string(ex.visited.size()) + " states explored, " +
                          std::to_string(ex.stats.linesReached.size()) + " dialogue lines reached, " +
                          std::to_string(ex.pending.size()) + " branches waiting");
        }
    }
    ex.pending.clear();
    ex.stats.states = ex.visited.size();
    ex.stats.seconds += Host_Seconds() - started;
    return true;
}

const ExploreStats &Explore_Stats(void) { return ex.stats; }
