// quillmere-new: writes the source folder of a new game that builds and plays at once:
// UTF-8 scripts with a short sample, both settings files with comments, and every fixed
// picture the engine needs, drawn crisp so that no pixel is smoothed into the magenta key.
//
//   DIR/media/       the package's members: scripts, game settings, pictures
//   DIR/qms/         what stands beside the package: engine settings, cover picture
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "art.h"         // the raster, shapes, lettering and writers
#include "engine/cli.h"  // Cli_Parse: the command line every Quillmere program shares

namespace fs = std::filesystem;

constexpr int SCREEN_W = 320;  // the engine's fixed screen
constexpr int SCREEN_H = 240;

// Where the title screen's items stand; the same numbers go into the game settings.
constexpr int TITLE_X = 134, TITLE_Y = 150, TITLE_STEP = 20;

static const CliSpec newCli = {
    "quillmere-new",
    "quillmere-new DIR",
    "Writes the source folder of a new Quillmere game into DIR (which must not exist, or\n"
    "be empty): a short sample story in UTF-8 scripts (a title, a speaker, a coloured\n"
    "word, a choice whose paths meet again, a second script), both settings files with\n"
    "comments, and every picture the engine needs: the title, save and load screens,\n"
    "the message window, the name box, the choice row, a background, a character and\n"
    "the cover picture of the escape key. Keyed pictures are drawn with hard edges, so\n"
    "no pixel is a blend of magenta. Build and play it at once:\n"
    "\n"
    "  quillmere-build DIR DIR-game && quillmere DIR-game\n"
    "\n"
    "Replace the pictures and the text; keep the file names of the fixed pictures.\n",
    {},
    CLI_EXIT_STATUS,
    1,
    1,
};

static const char mainScript[] = R"(# main.qms: every new game starts here. Scripts are UTF-8 here; quillmere-build
# converts them to GB2312 for the engine. A comment runs from '#' to the end of
# its line; never write the ASCII exclamation mark, in a comment or a line:
# it ends the script. The full-width ！ is fine.
bg room.jpg
n ~
这是你的新游戏。\n换掉图片和文字，就是你的故事。
cr 0 hero.bmp
mr 0 0.5
n 小明
你好！我是\c2小明\c0。
n 小明
我们去哪里？
si 去公园
si 去书店
sl
# The row picked, counted from 0, is in $0 right after sl.
if $0 eq 0 park
n 小明
书店里很安静。
go meet
:park
n 小明
公园里开满了\c6花\c0。
:meet
n ~
不管去了哪里，最后都回到了家。
switch chapter2.qms
)";

static const char chapterScript[] = R"(# chapter2.qms: reached by "switch chapter2.qms". The variables, the stage and
# the speaker carry over. At the end of the last script the game goes back to
# the title screen.
n 小明
第二章：明天见。
dar
n ~
（完）
)";

static const char gameSettings[] = R"(# config.qms: the game settings, packed with the scripts.
textX 20     # x of every dialogue line's first character
textY 188    # y of the first text line; further lines are 14 pixels below
nameX 14     # x of the name box, which stands on top of the message window
lineMax 20   # characters on a line before the text wraps by itself
ttx 134      # x and y of the title screen's first item,
tty 150
ttw 0        # and the step from one item to the next
tth 20
)";

static const char engineSettings[] = R"(# qms/config.qms: the engine settings, a plain file beside the package.
# quillmere-build --debug adds the word debug here, which makes the engine read
# the loose files in qms/media/ instead of the package.
fps 15       # frames per second, which is also the speed of the text
)";

static bool WriteText(const fs::path &path, const char *text) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const size_t n = strlen(text);
    const bool written = fwrite(text, 1, n, f) == n;
    return fclose(f) == 0 && written;
}

// ---- The pictures ---------------------------------------------------------------------

static void DrawHints(Image &im, const char *hints) {
    Art_FillRect(im, 0, 224, SCREEN_W - 1, SCREEN_H - 1, {24, 30, 52});
    Art_LatinDraw(im, (SCREEN_W - Art_LatinWidth(hints, 1)) / 2, 229, hints, 1, {214, 220, 236});
}

static Image Title(void) {
    Image im = Art_New(SCREEN_W, SCREEN_H, {0, 0, 0});
    Art_FillGradient(im, 0, 223, {{40, 52, 112}, {96, 120, 180}, {200, 210, 230}});
    const char *name = "MY NEW GAME";
    Art_LatinDraw(im, (SCREEN_W - Art_LatinWidth(name, 3)) / 2, 48, name, 3, {255, 250, 236});
    const char *sub = "MADE WITH QUILLMERE";
    Art_LatinDraw(im, (SCREEN_W - Art_LatinWidth(sub, 1)) / 2, 84, sub, 1, {232, 236, 250});
    // A middle tone under the items: the engine letters them white when chosen, else black.
    Art_FillRoundRect(im, TITLE_X - 14, TITLE_Y - 8, TITLE_X + 65, TITLE_Y + 2 * TITLE_STEP + 19, 6, {236, 238, 246});
    Art_FillRoundRect(im, TITLE_X - 12, TITLE_Y - 6, TITLE_X + 63, TITLE_Y + 2 * TITLE_STEP + 17, 5, {128, 136, 168});
    DrawHints(im, "UP DOWN: CHOOSE   Z: OK   ESC: QUIT");
    return im;
}

static Image SlotScreen(bool save) {
    Image im = Art_New(SCREEN_W, SCREEN_H, {0, 0, 0});
    if (save)
        Art_FillGradient(im, 0, 223, {{120, 70, 50}, {60, 36, 30}});
    else
        Art_FillGradient(im, 0, 223, {{40, 88, 110}, {20, 40, 58}});
    const char *head = save ? "SAVE" : "LOAD";
    Art_LatinDraw(im, (SCREEN_W - Art_LatinWidth(head, 3)) / 2, 20, head, 3, {255, 246, 226});
    DrawHints(im, save ? "A D: PAGE   Z: SAVE   X: BACK" : "A D: PAGE   Z: LOAD   X: BACK");
    return im;
}

// A box with a frame of one colour, a vertical gradient inside, and keyed corners.
static Image FramedBox(int w, int h, int radius, Rgb frame, Rgb top, Rgb bottom) {
    Image im = Art_New(w, h, KEY);
    Art_FillRoundRect(im, 0, 0, w - 1, h - 1, radius, frame);
    Art_FillRoundRectV(im, 2, 2, w - 3, h - 3, radius - 1, top, bottom);
    return im;
}

// The message window: 300x56 on the bottom edge, text from (textX, textY) inside it.
static Image MessageWindow(void) { return FramedBox(300, 56, 6, {226, 230, 244}, {52, 62, 112}, {30, 36, 72}); }

static Image NameBox(void) { return FramedBox(72, 20, 5, {236, 214, 160}, {104, 60, 96}, {104, 60, 96}); }

// One row of the choice menu, the system menu and the save screens: a middle tone that
// shows both the white and the black lettering.
static Image ChoiceRow(void) { return FramedBox(200, 20, 4, {70, 60, 44}, {190, 176, 140}, {150, 134, 100}); }

static Image Room(void) {
    Image im = Art_New(SCREEN_W, SCREEN_H, {0, 0, 0});
    Art_FillGradient(im, 0, 170, {{236, 222, 196}, {206, 186, 156}});
    Art_FillGradient(im, 171, 239, {{150, 108, 76}, {104, 72, 52}});
    Art_FillRect(im, 0, 168, SCREEN_W - 1, 171, {96, 66, 46});
    // A window onto the sky, with its cross bars.
    Art_FillRect(im, 190, 30, 290, 120, {110, 80, 56});
    for (int y = 34; y <= 116; y++) {
        const Rgb sky = Art_Mix({120, 170, 230}, {196, 222, 246}, (y - 34) / 82.0);
        for (int x = 194; x <= 286; x++) Art_Set(im, x, y, sky);
    }
    Art_FillRect(im, 238, 34, 241, 116, {110, 80, 56});
    Art_FillRect(im, 194, 73, 286, 76, {110, 80, 56});
    return im;
}

// A character standing on the bottom edge: hard-edged shapes on magenta only.
static Image Hero(void) {
    Image im = Art_New(90, 170, KEY);
    Art_FillPolygon(im, {{14, 169}, {22, 92}, {45, 80}, {68, 92}, {76, 169}}, {60, 96, 150});
    Art_FillRect(im, 38, 66, 52, 84, {236, 200, 170});
    Art_FillCircle(im, 45, 44, 26, {52, 40, 36}, false);
    Art_FillCircle(im, 45, 50, 20, {240, 206, 176}, false);
    Art_FillRect(im, 25, 24, 65, 38, {52, 40, 36});
    Art_FillRect(im, 37, 48, 39, 53, {40, 32, 30});
    Art_FillRect(im, 51, 48, 53, 53, {40, 32, 30});
    Art_FillRect(im, 41, 60, 49, 61, {190, 96, 96});
    return im;
}

// The escape key's cover: something dull to look at instead of a game.
static Image Cover(void) {
    Image im = Art_New(SCREEN_W, SCREEN_H, {250, 250, 250});
    Art_FillRect(im, 0, 0, SCREEN_W - 1, 15, {60, 64, 72});
    Art_LatinDraw(im, 4, 4, "NOTES.TXT", 1, {255, 255, 255});
    for (int y = 28; y < SCREEN_H - 8; y += 12) Art_FillRect(im, 8, y, 8 + (y * 37) % 200 + 80, y + 5, {190, 194, 204});
    return im;
}

int main(int argc, char **argv) {
    const CliArgs cli = Cli_Parse(newCli, argc, argv);
    // "" is no folder: fs::path("") / "media" is ./media, which would overwrite the working
    // folder's own files (an unset variable in a script gives "").
    if (cli.args[0].empty()) Cli_UsageError(newCli, "the folder name is empty (an unset variable?): nothing written");
    const fs::path dir = cli.args[0];
    std::error_code ec;
    if (fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec))) {
        fprintf(stderr, "quillmere-new: %s already exists and is not an empty folder\n", dir.c_str());
        return 1;
    }
    const fs::path media = dir / "media", qms = dir / "qms";
    if (!fs::create_directories(media, ec) && ec) {
        fprintf(stderr, "quillmere-new: can not make %s: %s\n", media.c_str(), ec.message().c_str());
        return 1;
    }
    fs::create_directories(qms, ec);

    struct Text {
        fs::path path;
        const char *text;
    };
    const Text texts[] = {
        {media / "main.qms", mainScript},
        {media / "chapter2.qms", chapterScript},
        {media / "config.qms", gameSettings},
        {qms / "config.qms", engineSettings},
    };
    for (const Text &t : texts)
        if (!WriteText(t.path, t.text)) {
            fprintf(stderr, "quillmere-new: can not write %s: %s\n", t.path.c_str(), strerror(errno));
            return 1;
        }

    struct Picture {
        fs::path path;
        Image (*draw)(void);
        bool bmp;  // keyed pictures are BMP: exact colours, no compression blur into the key
    };
    const Picture pictures[] = {
        {media / "title.jpg", Title, false},
        {media / "back_save.jpg", [] { return SlotScreen(true); }, false},
        {media / "back_load.jpg", [] { return SlotScreen(false); }, false},
        {media / "message.bmp", MessageWindow, true},
        {media / "message_name.bmp", NameBox, true},
        {media / "select.bmp", ChoiceRow, true},
        {media / "room.jpg", Room, false},
        {media / "hero.bmp", Hero, true},
        {qms / "escape.jpg", Cover, false},
    };
    for (const Picture &p : pictures) {
        const Image im = p.draw();
        if (!(p.bmp ? Art_SaveBmp(im, p.path) : Art_SaveJpeg(im, p.path))) {
            fprintf(stderr, "quillmere-new: can not write %s\n", p.path.c_str());
            return 1;
        }
    }
    printf("quillmere-new: wrote %s\n"
           "  media/  main.qms chapter2.qms config.qms (UTF-8) and the pictures\n"
           "  qms/    config.qms (engine settings) and escape.jpg (the cover picture)\n"
           "Build and play it:\n"
           "  quillmere-build %s %s-game && quillmere %s-game\n",
           dir.c_str(), dir.c_str(), dir.c_str(), dir.c_str());
    return 0;
}
