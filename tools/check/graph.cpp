// The story as a picture: each script a frame of blocks, a block being the lines from a
// label (or the script's start) to the next label, choice menu or jump. Edges are the
// ways on: falling through, go, if (after a menu, named by the row's text), the rows of a
// menu, and switch. Lines no play reached are grey, errors red. Graphviz lays it out.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "check.h"
#include "language.h"  // Lang_ReadCommand: a command and its operands

namespace {

constexpr size_t EXCERPT_CHARS = 14;  // characters of a block's first line shown in its box

LangRead walked;  // the command being read

struct Block {
    std::string id;
    int32_t start, end;     // the script's bytes it covers
    std::string label;      // the label it begins at, or "" (start, or after a menu)
    std::string firstLine;  // GB2312
    int lines = 0, reached = 0;
    std::vector<std::string> errors;  // GB2312
    bool menu = false;                // a choice menu rather than lines
    std::vector<std::string> choices;
    bool lost = false;  // after an end marker: never read
    std::vector<std::string> sets;  // its "set" and "add" commands as written, GB2312
};

// A way from one block to another: to a label by name, or to a block ("#id").
struct Jump {
    std::string from, to;
    std::string when;  // an if's test (a row's text after a menu), UTF-8; "" for the others
};

struct ScriptGraph {
    std::string name;
    std::vector<Block> blocks;
    std::vector<Jump> jumps;
    std::vector<std::pair<std::string, std::string>> switches;  // block id, script
    bool endsOpen = false;  // the last block runs into the script's end: back to the title
};

std::string Dot(const std::string &utf8) {
    std::string out;
    for (char c : utf8) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The first characters of a line as drawn: escapes and one-byte characters left out.
std::string Excerpt(const std::string &gb) {
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < gb.size() && chars < EXCERPT_CHARS;) {
        const unsigned char c = (unsigned char)gb[i];
        if (c >= 0x80 && i + 1 < gb.size()) {
            out += gb.substr(i, 2);
            chars++;
            i += 2;
        } else {
            i += gb[i] == '\\' && i + 1 < gb.size() && gb[i + 1] == 'c' ? 3 : gb[i] == '\\' ? 2 : 1;
        }
    }
    return out + (chars >= EXCERPT_CHARS ? "\xA1\xAD" : "");  // …
}

ScriptGraph Walk(const ScriptSyntax &syntax, const std::string &text,
                 const std::set<std::pair<std::string, int32_t>> &reached) {
    ScriptGraph g;
    g.name = syntax.name;
    static int counter;  // block ids are unique over every script
    auto newBlock = [&](int32_t at, const std::string &label) {
        Block b;
        b.id = "b" + std::to_string(counter++);
        b.start = b.end = at;
        b.label = label;
        g.blocks.push_back(b);
        return g.blocks.size() - 1;
    };
    size_t current = newBlock(0, "");
    bool open = true;  // the current block can fall through into the next one
    // Ends the current block where a new one starts, falling through into it when it can.
    auto startBlock = [&](int32_t at, const std::string &label, bool menu) {
        const size_t next = newBlock(at, label);
        if (open) g.jumps.push_back({g.blocks[current].id, "#" + g.blocks[next].id, ""});
        current = next;
        g.blocks[current].menu = menu;
        open = true;
    };
    for (int32_t cursor = 0;;) {
        // A token too long for the engine ends the drawing; the run reports it.
        const bool whole = Lang_ReadCommand(text.c_str(), &cursor, &walked);
        if (walked.count == 0) break;
        const int32_t command = walked.at;
        const std::string word = walked.tokens[0].text;
        g.blocks[current].end = walked.tokens[0].end;
        if (!whole || word == "!") break;
        if (word.empty()) continue;
        if ((unsigned char)word[0] >= 0x80) {
            if (g.blocks[current].menu || !open) startBlock(command, "", false);
            Block &line = g.blocks[current];
            if (line.lines == 0) line.firstLine = word;
            line.lines++;
            if (reached.count({syntax.name, command})) line.reached++;
            continue;
        }
        if (word[0] == ':') {
            startBlock(command, word.substr(1), false);
            continue;
        }
        std::vector<std::string> ops;
        for (int i = 1; i < walked.count; i++) ops.push_back(walked.tokens[i].text);
        g.blocks[current].end = cursor;
        // The menu's rows are gathered into the box that sl shows.
        if ((word == "si" || word == "sl") && !g.blocks[current].menu) startBlock(command, "", true);
        // What the story remembers is shown in the block that remembers it, never in a menu.
        const bool sets = (word == "set" || word == "add") && ops.size() == 2;
        if (sets && (g.blocks[current].menu || !open)) startBlock(command, "", false);
        if (sets) {
            g.blocks[current].sets.push_back(word + " " + Report_Operand(ops[0]) + " " + Report_Operand(ops[1]));
        } else if (word == "si") {
            g.blocks[current].choices.push_back(ops[0]);
        } else if (word == "sl") {
            open = true;
        } else if (word == "go") {
            if (open) g.jumps.push_back({g.blocks[current].id, ops[0], ""});
            open = false;
        } else if (word == "if" && open) {
            std::string when = Report_Utf8(Report_Operand(ops[0]) + " " + ops[1] + " " + Report_Operand(ops[2]));
            const Block &b = g.blocks[current];
            if (b.menu && ops[0] == "$0" && ops[1] == "eq") {
                const int row = atoi(ops[2].c_str());
                if (row >= 0 && row < (int)b.choices.size()) when = Report_Utf8(b.choices[row]);
            }
            g.jumps.push_back({g.blocks[current].id, ops[3], when});
        } else if (word == "switch") {
            if (open) g.switches.push_back({g.blocks[current].id, ops[0]});
            open = false;
        }
    }
    g.endsOpen = open;
    if (syntax.lost) {
        const size_t lost = newBlock(syntax.lostText.marker, "");
        Block &b = g.blocks[lost];
        b.lost = true;
        b.lines = (int)syntax.lostText.lines;
        b.firstLine = syntax.lostText.tokens.front().text;
        b.end = (int32_t)text.size();
    }
    for (const Finding &f : Report_Findings()) {
        if (f.severity != SEV_ERROR || f.file != syntax.name || f.offset < 0) continue;
        for (Block &b : g.blocks)
            if (f.offset >= b.start && f.offset < b.end) {
                b.errors.push_back(f.message);
                break;
            }
    }
    return g;
}

std::string Node(const Block &b) {
    std::string label, style;
    if (b.menu) {
        label = "choice";
        for (size_t i = 0; i < b.choices.size(); i++)
            label += "\\l" + std::to_string(i) + ": " + Dot(Report_Utf8(b.choices[i]));
        label += "\\l";
        style = "shape=box, style=\"rounded,filled\", fillcolor=\"#fff2cc\"";
    } else {
        if (!b.label.empty()) label = ":" + Dot(b.label) + "\\n";
        if (b.lost) label += "never read (after '!'): ";
        label += Dot(Report_Utf8(Excerpt(b.firstLine)));
        if (b.lines > 0) label += "\\n" + std::to_string(b.lines) + (b.lines == 1 ? " line" : " lines");
        if (b.lines > 0 && b.reached < b.lines && !b.lost)
            label += ", " + std::to_string(b.lines - b.reached) + " unreached";
        for (const std::string &set : b.sets) label += "\\n" + Dot(Report_Utf8(set));
        const bool unreached = b.lost || (b.lines > 0 && b.reached == 0);
        style = unreached ? "shape=box, style=\"dashed,filled\", fillcolor=\"#e6e6e6\", fontcolor=\"#666666\""
                          : "shape=box, style=filled, fillcolor=\"#ddeeff\"";
    }
    for (const std::string &e : b.errors) label += "\\nerror: " + Dot(Report_Utf8(e));
    if (!b.errors.empty()) style += ", color=red, penwidth=2, fontcolor=red";
    return "    " + b.id + " [label=\"" + label + "\", " + style + "];\n";
}

std::string DotText(void) {
    std::map<std::string, ScriptGraph> graphs;
    for (const ScriptSyntax &s : Syntax_Scan({})) {
        const std::string *text = Host_ScriptText(s.name);
        if (text) graphs[s.name] = Walk(s, *text, Explore_Stats().linesReached);
    }
    std::string out =
        "digraph story {\n  rankdir=TB;\n  node [fontname=\"WenQuanYi Bitmap Song,sans-serif\", fontsize=12];\n"
        "  edge [fontname=\"WenQuanYi Bitmap Song,sans-serif\", fontsize=10];\n"
        "  title [label=\"title screen\", shape=ellipse];\n";
    std::vector<std::string> edges;
    auto startOf = [&](const std::string &script) {
        auto it = graphs.find(script);
        return it == graphs.end() || it->second.blocks.empty() ? std::string() : it->second.blocks[0].id;
    };
    if (!startOf("main.qms").empty()) edges.push_back("  title -> " + startOf("main.qms") + " [label=\"new game\"];\n");
    for (const auto &entry : graphs) {
        const ScriptGraph &g = entry.second;
        out += "  subgraph \"cluster_" + Dot(g.name) + "\" {\n    label=\"" + Dot(g.name) + "\";\n    style=rounded;\n";
        for (const Block &b : g.blocks) out += Node(b);
        out += "  }\n";
        std::map<std::string, std::string> labels;  // the first definition of a name wins
        for (const Block &b : g.blocks)
            if (!b.label.empty()) labels.insert({b.label, b.id});
        for (const Jump &j : g.jumps) {
            std::string to;
            if (j.to[0] == '#') {
                to = j.to.substr(1);
            } else {
                auto it = labels.find(j.to);
                to = it != labels.end() ? it->second : "";
                if (to.empty()) {
                    to = "missing_" + std::to_string(edges.size());
                    out += "  " + to + " [label=\"undefined label " + Dot(Report_Utf8(j.to)) +
                           "\", shape=octagon, color=red, fontcolor=red];\n";
                }
            }
            edges.push_back("  " + j.from + " -> " + to + (j.when.empty() ? "" : " [label=\"" + Dot(j.when) + "\"]") +
                            ";\n");
        }
        for (const auto &s : g.switches) {
            const std::string to = startOf(s.second);
            if (!to.empty()) edges.push_back("  " + s.first + " -> " + to + " [label=\"switch\", style=bold];\n");
        }
        // Where a script runs to its end the play goes back to the title.
        const Block *last = nullptr;
        for (const Block &b : g.blocks)
            if (!b.lost) last = &b;
        if (g.endsOpen && last) edges.push_back("  " + last->id + " -> title [style=dotted];\n");
    }
    for (const std::string &e : edges) out += e;
    return out + "}\n";
}

void GraphFailed(const std::string &why) {
    Finding f{SEV_ERROR, "", -1, false, "--graph: " + why, false, "", {}, {}};
    Report_Add(f);
}

}  // namespace

void Graph_Write(const char *path) {
    const std::string dot = DotText();
    const std::string target = path;
    if (target.size() > 4 && target.compare(target.size() - 4, 4, ".dot") == 0) {
        FILE *f = fopen(path, "wb");
        if (!f || fwrite(dot.data(), 1, dot.size(), f) != dot.size() || fclose(f) != 0)
            GraphFailed("can not write " + target);
        return;
    }
    // dot reads the graph on its stdin and writes the SVG itself.
    const std::string command = "dot -Tsvg -o '" + target + "'";
    if (target.find('\'') != std::string::npos) return GraphFailed("a file name with a quote: " + target);
    FILE *pipe = popen(command.c_str(), "w");
    if (!pipe) return GraphFailed("can not run Graphviz's dot (Debian's graphviz)");
    fwrite(dot.data(), 1, dot.size(), pipe);
    const int status = pclose(pipe);
    if (status != 0) GraphFailed("Graphviz's dot failed (is Debian's graphviz installed?) writing " + target);
}
