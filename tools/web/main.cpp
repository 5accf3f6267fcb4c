// quillmere-web: publishes a game folder as a static web page: the page, the engine of
// the web build (quillmere.js, quillmere.wasm), the JPEG decoder, game.json (the list
// of the game's files) and game/qms/..., the game's files unchanged. The saves
// (qms/save/) are the author's and stay behind: the browser keeps the player's.
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/cli.h"  // Cli_Parse: the command line every Quillmere program shares
#include "json.h"        // Json_String

namespace fs = std::filesystem;

namespace {

// main reads args[0] and args[1] without counting them, so it relies on Cli_Parse to let nothing
// but two positional arguments through.
const CliSpec webCli = {
    "quillmere-web",
    "quillmere-web [--id NAME] [--title TEXT] [--engine DIR] GAME OUT",
    "Publishes the game in GAME (the folder that holds qms/) as a web page in OUT, which\n"
    "any static web server can serve: index.html, the engine as WebAssembly, game.json\n"
    "and game/qms/..., every file under GAME/qms/ but the saves, unchanged. The page\n"
    "plays the game as the desktop does, keeps the saves in the browser, and offers\n"
    "touch buttons on a phone.\n",
    {{"--id", "NAME", "names the game's saves in the browser (default: GAME's folder\n"
                      "name): two games on one site need two names"},
     {"--title", "TEXT", "the page's title (default: the id)"},
     {"--engine", "DIR", "the web build to take the engine and the page from (default:\n"
                         "the one this tree builds, " QM_WEB_ENGINE_DIR ")"}},
    CLI_EXIT_STATUS,
    2,
    2,
};

// The files of the web build that every published page holds.
const char *const ENGINE_FILES[] = {"quillmere.js", "quillmere.wasm", "jpeg-turbo.wasm", "quillmere-page.js",
                                    "quillmere-tar.js"};
// Both names also stand in ENGINE_FILES, so main has checked that they exist before it asks for
// their sizes; keep that true of a name added here.
const char *const SIZED_FILES[] = {"quillmere.wasm", "jpeg-turbo.wasm"};  // counted by the loading bar

// Ends the process with status 1 on the spot: callers need no error path, and whatever is already
// written to OUT stays there.
[[noreturn]] void Fail(const std::string &why) {
    fprintf(stderr, "quillmere-web: %s\n", why.c_str());
    exit(1);
}

// Walks the string one sequence at a time: the lead byte gives the length, and the bytes after it
// must have the form 10xxxxxx. An empty string passes.
bool ValidUtf8(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        // The high bits of the lead byte choose the length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4
        // is 14, so 3; 0xF0 >> 3 is 30, so 4. A stray continuation byte such as 0x80 fits none and
        // gives 0.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length test comes before the inner loop, so a sequence cut off by the end of the
        // string is refused and s[i + k] stays in range.
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; k++)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Each input character is looked at once, so the & of an added entity is not escaped again. Quotes
// pass unchanged: the result suits text between tags, not an attribute value.
std::string HtmlText(const std::string &s) {
    std::string out;
    for (const char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

std::string ReadWhole(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) Fail("can not read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteWhole(const fs::path &p, const std::string &text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
    // Output is buffered, so a full disk may show only at the flush. A failed open is caught here
    // too, since the stream is then already in a failed state.
    if (!out.flush()) Fail("can not write " + p.string());
}

void Copy(const fs::path &from, const fs::path &to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (!ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) Fail("can not copy " + from.string() + " to " + to.string() + ": " + ec.message());
}

// The game's files as paths relative to GAME, qms/save/ left out, sorted by their bytes.
std::vector<std::string> GameFiles(const fs::path &game) {
    std::vector<std::string> files;
    std::error_code ec;
    // If qms/ can not be opened, ec is set and the loop is skipped; the test after the loop
    // reports this as well as an error met midway.
    fs::recursive_directory_iterator it(game / "qms", ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path rel = fs::relative(it->path(), game);
        if (it->is_directory() && rel == fs::path("qms") / "save") {
            // Must come before the increment, which would otherwise step into the saves.
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        // Forward slashes on every platform, because the name becomes a path in game.json.
        const std::string name = rel.generic_string();
        if (!ValidUtf8(name))
            Fail("file name not UTF-8: " + name + " (a page keeps names as text; pack the game's media instead)");
        files.push_back(name);
    }
    if (ec) Fail("can not read " + (game / "qms").string() + ": " + ec.message());
    // Directory order is unspecified; sorting makes the list repeatable. Bytes decide, so "qms/B"
    // comes before "qms/a".
    std::sort(files.begin(), files.end());
    return files;
}

// Works byte by byte and keeps the length: "My Game!" becomes "My_Game_". Only an empty name gives
// an empty id.
std::string SaveId(const std::string &wanted) {
    std::string id;
    for (const char c : wanted) id += (isalnum((unsigned char)c) || c == '_' || c == '.' || c == '-') ? c : '_';
    return id;
}

}  // namespace

int main(int argc, char **argv) {
    const CliArgs cli = Cli_Parse(webCli, argc, argv);
    const fs::path game = cli.args[0], out = cli.args[1];
    const fs::path engine = cli.Value("--engine") ? cli.Value("--engine") : QM_WEB_ENGINE_DIR;

    if (!fs::is_directory(game)) Fail("no game folder: " + game.string());
    if (!fs::is_regular_file(game / "qms" / "config.qms"))
        Fail(game.string() + " is not a game folder: " + (game / "qms" / "config.qms").string() + " is missing");
    for (const char *f : ENGINE_FILES)
        if (!fs::is_regular_file(engine / f))
            Fail("the web engine is not built: " + (engine / f).string() + " is missing (run 'make web-build')");
    // Checked apart from ENGINE_FILES because index.html is not copied as it is: the title is
    // written into it below.
    if (!fs::is_regular_file(engine / "index.html"))
        Fail("the web engine is not built: " + (engine / "index.html").string() + " is missing (run 'make web-build')");

    const std::vector<std::string> files = GameFiles(game);
    if (files.empty()) Fail(game.string() + " has no files under qms/");
    const std::string id = SaveId(cli.Value("--id") ? cli.Value("--id") : fs::absolute(game).lexically_normal().filename().string());
    // The default is empty when GAME ends in a slash: "games/demo" gives "demo", but the last
    // component of "games/demo/" is empty, and --id must then be given.
    if (id.empty()) Fail("the game needs a non-empty --id");
    const std::string title = cli.Value("--title") ? cli.Value("--title") : id;

    std::error_code ec;
    fs::create_directories(out, ec);
    // Reached only after the checks above, so a mistyped GAME or an unbuilt engine leaves the
    // earlier publication alone. Other files in OUT are not removed.
    if (!ec) fs::remove_all(out / "game", ec);  // a game published again leaves no stale file
    if (ec) Fail("can not write " + out.string() + ": " + ec.message());

    uintmax_t total = 0;
    std::string list;
    for (const std::string &f : files) {
        Copy(game / f, out / "game" / f);
        const uintmax_t size = fs::file_size(game / f);
        total += size;
        list += std::string(list.empty() ? "" : ",\n") + "    {\"path\": " + Json_String(f) + ", \"size\": " +
                std::to_string(size) + "}";
    }
    for (const char *f : ENGINE_FILES) Copy(engine / f, out / f);
    // Game files of 100 and 50 bytes with wasm files of 2000 and 300 make a total of 2450; the
    // scripts are not counted.
    for (const char *f : SIZED_FILES) total += fs::file_size(engine / f);

    std::string page = ReadWhole(engine / "index.html");
    const std::string mark = "@TITLE@";
    // The search resumes behind the inserted text, so a title that itself contains the mark can
    // not loop forever. With "Q&A" put in at 10 as the 7 characters "Q&amp;A", it goes on at 17.
    for (size_t at = page.find(mark); at != std::string::npos; at = page.find(mark, at))
        page.replace(at, mark.size(), HtmlText(title)), at += HtmlText(title).size();
    WriteWhole(out / "index.html", page);
    // The title goes in through Json_String alone, without HtmlText, whose entities would be
    // literal characters in JSON.
    WriteWhole(out / "game.json", "{\n  \"id\": " + Json_String(id) + ",\n  \"title\": " + Json_String(title) +
                                      ",\n  \"totalBytes\": " + std::to_string(total) + ",\n  \"files\": [\n" + list +
                                      "\n  ]\n}\n");
    printf("quillmere-web: %s published to %s (%zu game files; serve the folder with any web server)\n",
           game.string().c_str(), out.string().c_str(), files.size());
    return 0;
}
