// The README's author guide: every example it shows is a file under docs/examples/, run
// here through the real settings readers and interpreter in a debug-mode game, and the
// README must show each of those files exactly as it is.
#include <iconv.h>
#include <string.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/config.h"
#include "harness/harness.h"
#include "platform/input.h"
#include "platform/sys.h"
#include "platform/video.h"
#include "save/save.h"
#include "script/cmd.h"
#include "script/language.h"  // langCommands: the guide's command table
#include "sound/sound.h"
#include "ui/choice.h"
#include "ui/msg.h"

namespace fs = std::filesystem;

namespace {

const std::string EXAMPLES = std::string(QM_SOURCE_DIR) + "/docs/examples/";

std::string ReadSource(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "can not read " << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The guide's files are UTF-8, as an author writes them; the engine reads GB2312.
std::string ToGb2312(const std::string &utf8) {
    iconv_t cd = iconv_open("GB2312", "UTF-8");
    EXPECT_NE(cd, (iconv_t)-1);
    std::string out(utf8.size() * 2 + 1, '\0');
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char *o = &out[0];
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    EXPECT_NE(r, (size_t)-1) << "not convertible to GB2312 at: " << std::string(in, inLeft).substr(0, 40);
    out.resize(out.size() - outLeft);
    return out;
}

std::string ToUtf8(const char *gb) {
    char buf[4096];
    Sys_ToUtf8(gb, buf, sizeof buf);
    return buf;
}

// What the player saw at one dialogue line, taken when the line waited for a button.
struct Seen {
    std::string text;  // UTF-8
    std::string speaker;
    int nameShown;
    GameState state;
    std::string music;  // the music playing
    SDL_Surface *shot;  // the whole line on screen
};

std::vector<Seen> seen;
std::deque<int> picks;  // rows to pick at the coming choice menus
int downsLeft = -1;     // presses of BTN_DOWN still to make in the open menu
void (*harnessPoll)(void);

// A player who holds the skip button through every line and picks the listed rows.
void AutoPlay(void) {
    harnessPoll();
    if (choiceRowBox) {
        if (downsLeft < 0) {
            if (picks.empty()) throw std::runtime_error("a choice menu that the test did not expect");
            downsLeft = picks.front();
            picks.pop_front();
        }
        if (downsLeft > 0) {
            buttonState[BTN_DOWN] = 1;
            downsLeft--;
        } else {
            buttonState[BTN_OK] = 1;
            downsLeft = -1;
        }
        return;
    }
    buttonState[BTN_CANCEL] = 1;
    if (revealing || !msgText) return;
    // With the skip button held, the wait makes exactly one poll per line.
    seen.push_back({ToUtf8(msgText), ToUtf8(gameState.speakerName), nameShown, gameState, Sound_Playing(),
                    SDL_ConvertSurface(screen, screen->format, SDL_SWSURFACE)});
}

class GuideTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Harness_WriteDebugGame(ToGb2312(ReadSource(EXAMPLES + "config.qms")));
        Config_LoadGame();  // the guide's own game settings
        Harness_WriteBmp("qms/media/street.jpg", 320, 240, 40, 60, 90);
        Harness_WriteBmp("qms/media/hero.bmp", 60, 150, 200, 40, 40);
        Harness_WriteBmp("qms/media/hero_smile.bmp", 60, 140, 220, 120, 40);
        Harness_WriteBmp("qms/media/friend.bmp", 50, 120, 40, 200, 40);
        seen.clear();
        picks.clear();
        downsLeft = -1;
        harnessPoll = inputPollHook;
        inputPollHook = AutoPlay;
    }
    void TearDown() override {
        for (Seen &s : seen) SDL_FreeSurface(s.shot);
        seen.clear();
        EngineTest::TearDown();
    }
    // Installs an example as "main.qms" and plays it from a new game to its end.
    void Play(const std::string &example) {
        Harness_WriteFile("qms/media/main.qms", ToGb2312(ReadSource(EXAMPLES + example)));
        Save_NewGame();
        Cmd_Run();
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> t;
        for (const Seen &s : seen) t.push_back(s.text);
        return t;
    }
    // The harness's message window, where no glyph is drawn.
    static Uint32 Window(void) { return Harness_Rgb(0, 0, 128); }
    // The colour of the glyph at `column` of dialogue row `row` (the harness font draws
    // every glyph as a solid block from x + 1 to x + 12).
    static Uint32 GlyphColour(SDL_Surface *shot, int column, int row) {
        return Harness_Pixel(shot, textX + column * 14 + 6, textY + row * 14 + 6);
    }
};

TEST_F(GuideTest, EngineSettings) {
    Harness_WriteFile("qms/config.qms", ReadSource(EXAMPLES + "engine-config.qms"));
    Config_LoadEngine();
    EXPECT_EQ(1, debug);
    EXPECT_EQ(20, fps);
}

TEST_F(GuideTest, GameSettings) {
    const int want[] = {20, 182, 16, 20, 226, 149, 0, 18};
    const int got[] = {textX, textY, nameX, lineMax, ttx, tty, ttw, tth};
    for (int i = 0; i < 8; i++) EXPECT_EQ(want[i], got[i]) << "setting " << i;
}

// Comments, a bracketed line over two source lines, and nothing after the end marker.
TEST_F(GuideTest, TokenRules) {
    Play("tokens.qms");
    const std::vector<std::string> want = {
        "你好。", "方括号里的一句话可以\n 分成几行来写，显示时还是一句。"};
    EXPECT_EQ(want, Texts());
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("小明", seen[1].speaker);
    // The line break and the space inside the brackets are not shown: the eleventh
    // character follows the tenth on the same row, and the 25 characters take one
    // full row of 20 and five on the next.
    EXPECT_EQ(colWhite, GlyphColour(seen[1].shot, 10, 0));
    EXPECT_EQ(colWhite, GlyphColour(seen[1].shot, 4, 1));
    EXPECT_EQ(Window(), GlyphColour(seen[1].shot, 5, 1));
}

// Narrator and speakers, colours that hold to "\c0", and "\n".
TEST_F(GuideTest, Dialogue) {
    Play("dialogue.qms");
    ASSERT_EQ(4u, seen.size());
    const char *speakers[] = {"", "小明", "小红", ""};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(speakers[i], seen[i].speaker) << "line " << i;
        EXPECT_EQ(speakers[i][0] ? 1 : 0, seen[i].nameShown) << "line " << i;
    }
    SDL_Surface *s = seen[0].shot;  // 天黑了，街上亮起了\c6路灯\c0。
    EXPECT_EQ(colWhite, GlyphColour(s, 8, 0));
    EXPECT_EQ(Harness_Rgb(255, 255, 128), GlyphColour(s, 9, 0));
    EXPECT_EQ(Harness_Rgb(255, 255, 128), GlyphColour(s, 10, 0));
    EXPECT_EQ(colWhite, GlyphColour(s, 11, 0));
    s = seen[1].shot;  // 我们回家吧。\n明天再来。
    EXPECT_EQ(colWhite, GlyphColour(s, 0, 1));
    EXPECT_EQ(Window(), GlyphColour(s, 6, 0)) << "the row ends at \\n";
    s = seen[2].shot;  // 好呀！\c2不过……\c0先去买个\c3西瓜\c0。
    EXPECT_EQ(Harness_Rgb(255, 128, 128), GlyphColour(s, 3, 0));
    EXPECT_EQ(colWhite, GlyphColour(s, 7, 0));
    EXPECT_EQ(Harness_Rgb(128, 255, 128), GlyphColour(s, 11, 0));
    s = seen[3].shot;  // “\c7两个人的影子越拉越长。\c0”
    EXPECT_EQ(colWhite, GlyphColour(s, 0, 0));
    EXPECT_EQ(Harness_Rgb(192, 192, 192), GlyphColour(s, 1, 0));
}

// bg, cr, mr, mx, my, cr into an occupied slot, cr ~, dar and bg ~, line by line.
TEST_F(GuideTest, Stage) {
    Play("stage.qms");
    ASSERT_EQ(5u, seen.size());
    const GameState *g = &seen[0].state;  // 我先到了。
    EXPECT_STREQ("street.jpg", g->bgName);
    EXPECT_STREQ("hero.bmp", g->slotImage[0]);
    EXPECT_EQ(80 - 30, g->slotPos[0].x);  // centred on 320 * 0.25
    EXPECT_EQ(240 - 150, g->slotPos[0].y);
    EXPECT_EQ(Harness_Rgb(200, 40, 40), Harness_Pixel(seen[0].shot, 55, 100));
    EXPECT_EQ(Harness_Rgb(40, 60, 90), Harness_Pixel(seen[0].shot, 5, 5));
    g = &seen[1].state;  // 等等我！
    EXPECT_STREQ("friend.bmp", g->slotImage[1]);
    EXPECT_EQ(200, g->slotPos[1].x);
    EXPECT_EQ(60, g->slotPos[1].y);
    EXPECT_EQ(Harness_Rgb(40, 200, 40), Harness_Pixel(seen[1].shot, 205, 65));
    g = &seen[2].state;  // 我们走吧。
    EXPECT_STREQ("hero_smile.bmp", g->slotImage[0]);
    EXPECT_EQ(50, g->slotPos[0].x) << "the column stays";
    EXPECT_EQ(240 - 140, g->slotPos[0].y) << "bottom-aligned anew";
    g = &seen[3].state;  // 小红先走了。
    EXPECT_STREQ("", g->slotImage[1]);
    EXPECT_STREQ("hero_smile.bmp", g->slotImage[0]);
    EXPECT_EQ(Harness_Rgb(40, 60, 90), Harness_Pixel(seen[3].shot, 205, 65));
    g = &seen[4].state;  // 街上一个人也没有了。
    for (int i = 0; i < SLOT_COUNT; i++) EXPECT_STREQ("", g->slotImage[i]) << "slot " << i;
    EXPECT_STREQ("", g->bgName);
    EXPECT_EQ(colBlack, Harness_Pixel(seen[4].shot, 5, 5));
}

// Each row of the choice leads to its own line, and the paths meet again.
TEST_F(GuideTest, ChoiceAndJumps) {
    const char *branch[] = {"小路很安静。", "大街很热闹。", "还是回家吧。"};
    for (int row = 0; row < 3; row++) {
        SCOPED_TRACE(row);
        for (Seen &s : seen) SDL_FreeSurface(s.shot);
        seen.clear();
        picks = {row};
        Play("choice.qms");
        const std::vector<std::string> want = {"往哪边走？", branch[row], "故事讲完了。"};
        EXPECT_EQ(want, Texts());
        EXPECT_EQ(row, gameState.vars[0]);
    }
}

// "switch" goes on in another script; the speaker stays.
TEST_F(GuideTest, Switch) {
    Harness_WriteFile("qms/media/chapter2.qms", ToGb2312(ReadSource(EXAMPLES + "chapter2.qms")));
    Play("switch.qms");
    const std::vector<std::string> want = {"第一章到这里结束。", "第二章开始了。"};
    EXPECT_EQ(want, Texts());
    ASSERT_EQ(2u, seen.size());
    EXPECT_STREQ("chapter2.qms", seen[1].state.scriptName);
    EXPECT_EQ("小明", seen[1].speaker);
}

// The sound commands on the silent device: what plays at each line; the voice is let go
// at the line after its own. The sound keys of the game settings.
TEST_F(GuideTest, Sound) {
    for (const char *name : {"street.ogg", "knock.wav", "xiaoming_01.ogg"})
        Harness_WriteFile(std::string("qms/media/") + name, Harness_Wav(440, 1, 1));
    Sound_Init();
    Play("sound.qms");
    const std::vector<std::string> want = {"街上很热闹。", "有人在敲门。", "我来开门！", "门一开，四周一下子安静了。"};
    EXPECT_EQ(want, Texts());
    ASSERT_EQ(4u, seen.size());
    for (int i = 0; i < 3; i++) EXPECT_EQ("street.ogg", seen[i].music) << "line " << i;
    EXPECT_EQ("", seen[3].music);

    Harness_WriteFile("qms/media/config.qms", ToGb2312(ReadSource(EXAMPLES + "sound-config.qms")));
    Config_LoadGame();
    EXPECT_STREQ("title.ogg", titleBgm);
    EXPECT_EQ(80, bgmVolume);
    EXPECT_EQ(100, seVolume);
    EXPECT_EQ(90, voiceVolume);
}

// Every example file is shown in the README, verbatim, after a marker naming it:
//   <!-- example: docs/examples/NAME -->
// followed by a fenced block. A block of script or settings ("qms") needs a marker.
TEST(GuideReadme, ShowsEveryExampleVerbatim) {
    std::string readme = ReadSource(std::string(QM_SOURCE_DIR) + "/README.md");
    std::vector<std::string> lines;
    for (size_t start = 0; start < readme.size();) {
        size_t end = readme.find('\n', start);
        if (end == std::string::npos) end = readme.size();
        lines.push_back(readme.substr(start, end - start));
        start = end + 1;
    }
    const std::string marker = "<!-- example: ";
    std::set<std::string> shown;
    std::string pending;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &l = lines[i];
        if (l.rfind(marker, 0) == 0) {
            pending = l.substr(marker.size(), l.find(" -->") - marker.size());
            continue;
        }
        if (l.rfind("```", 0) != 0) {
            if (!l.empty()) pending.clear();  // a marker stands right before its block
            continue;
        }
        std::string lang = l.substr(3);
        std::string body;
        size_t j = i + 1;
        for (; j < lines.size() && lines[j].rfind("```", 0) != 0; j++) body += lines[j] + "\n";
        ASSERT_LT(j, lines.size()) << "README line " << i + 1 << ": unclosed code block";
        if (pending.empty()) {
            EXPECT_NE("qms", lang) << "README line " << i + 1 << ": a qms block without an example marker";
        } else {
            EXPECT_EQ(ReadSource(std::string(QM_SOURCE_DIR) + "/" + pending), body)
                << "README line " << i + 1 << " differs from " << pending;
            shown.insert(pending);
        }
        pending.clear();
        i = j;
    }
    for (const auto &e : fs::directory_iterator(EXAMPLES)) {
        std::string rel = "docs/examples/" + e.path().filename().string();
        EXPECT_TRUE(shown.count(rel)) << rel << " is not shown in the README";
    }
}

// The guide's tables know the language the engine reads: every command word has its row
// in "Every command", every settings key its row in a settings table.
TEST(GuideReadme, ListsEveryCommandAndKey) {
    const std::string readme = ReadSource(std::string(QM_SOURCE_DIR) + "/README.md");
    const size_t every = readme.find("\n## Every command");
    ASSERT_NE(std::string::npos, every);
    const std::string commands = readme.substr(every, readme.find("\n## ", every + 1) - every);
    for (size_t i = 0; i < langCommandCount; i++) {
        if (!Lang_IsNamedWord(&langCommands[i])) continue;
        EXPECT_NE(std::string::npos, commands.find(std::string("\n| `") + langCommands[i].word + "` |"))
            << langCommands[i].word << " has no row in the guide's command table";
    }
    std::vector<const ConfigKey *> keys;
    for (size_t i = 0; i < configEngineKeyCount; i++) keys.push_back(&configEngineKeys[i]);
    for (size_t i = 0; i < configGameKeyCount; i++) keys.push_back(&configGameKeys[i]);
    for (const ConfigKey *k : keys) {
        const std::string key = std::string("`") + k->key + "`";
        bool listed = false;
        for (size_t at = readme.find(key); at != std::string::npos && !listed; at = readme.find(key, at + 1)) {
            const size_t lineStart = readme.rfind('\n', at) + 1;
            listed = readme.compare(lineStart, 2, "| ") == 0;
        }
        EXPECT_TRUE(listed) << k->key << " has no row in the guide's settings tables";
    }
}

}  // namespace
