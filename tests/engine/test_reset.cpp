// Game_Reset: whatever plays cut short anywhere changed, the engine's globals are a
// fresh engine's again; and every global an engine header declares is either compared
// here or says why the reset leaves it to the host.
#include <SDL/SDL_mixer.h>  // Mix_Playing: the effect and voice channels are private to the sound module

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "engine/config.h"
#include "engine/game.h"
#include "gfx/font.h"
#include "harness/harness.h"
#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "platform/sys.h"
#include "platform/video.h"
#include "res/pkg.h"
#include "save/save.h"
#include "script/cmd.h"
#include "script/flags.h"
#include "script/script.h"
#include "script/stage.h"
#include "sound/sound.h"
#include "ui/choice.h"
#include "ui/msg.h"
#include "ui/savemenu.h"
#include "ui/title.h"
#include "ui/transition.h"

namespace {

std::string Int(long v) { return std::to_string(v); }
std::string Text(const char *s) { return s ? "\"" + std::string(s) + "\"" : "none"; }
std::string Held(const void *p) { return p ? "held" : "none"; }
std::string Bytes(const void *p, size_t n) {
    size_t set = 0;
    for (size_t i = 0; i < n; i++) set += static_cast<const unsigned char *>(p)[i] != 0;
    return set ? Int((long)set) + " of " + Int((long)n) + " bytes set" : "all zero";
}

// One global as a test sees it. `show` none: the reset leaves it alone, for `why`.
struct Global {
    const char *name;
    std::string (*show)(void);
    const char *why;
};

const char *const CONSTANT = "a constant table";
const char *const SEAM = "a seam the host installs";
const char *const OPENED = "opened by the host's start-up, closed by Game_Shutdown";

const Global globals[] = {
    {"configEngineKeys", nullptr, CONSTANT},
    {"configEngineKeyCount", nullptr, CONSTANT},
    {"configGameKeys", nullptr, CONSTANT},
    {"configGameKeyCount", nullptr, CONSTANT},
    {"keyTable", nullptr, CONSTANT},
    {"extraKeys", nullptr, CONSTANT},
    {"langCommands", nullptr, CONSTANT},
    {"langCommandCount", nullptr, CONSTANT},
    {"textColours", nullptr, CONSTANT},
    {"titleTexts", nullptr, CONSTANT},
    {"fontFile", nullptr, OPENED},
    {"screen", nullptr, OPENED},
    {"colBlack", nullptr, OPENED},
    {"colKey", nullptr, OPENED},
    {"colWhite", nullptr, OPENED},
    {"dialogGlyph", nullptr, SEAM},
    {"inputPollHook", nullptr, SEAM},
    {"sysFatalHook", nullptr, SEAM},
    {"sysQuitHook", nullptr, SEAM},
    {"paceTicks", nullptr, SEAM},
    {"paceDelay", nullptr, SEAM},
    {"videoFrameHook", nullptr, SEAM},
    {"cmdStepHook", nullptr, SEAM},
    {"cmdLineHook", nullptr, SEAM},
    {"cmdChoiceHook", nullptr, SEAM},
    {"flagsPath", nullptr, SEAM},
    {"transitionSkip", nullptr, SEAM},
    {"sysSignal", nullptr, "a caught signal ends the program"},
    {"scriptGeneration", nullptr, "counts installs for good: from 0 again, a new text could pass for an old one"},

    {"buttonState", [] { return Bytes(buttonState, sizeof buttonState); }, nullptr},
    {"debug", [] { return Int(debug); }, nullptr},
    {"fps", [] { return Int(fps); }, nullptr},
    {"textX", [] { return Int(textX); }, nullptr},
    {"textY", [] { return Int(textY); }, nullptr},
    {"nameX", [] { return Int(nameX); }, nullptr},
    {"lineMax", [] { return Int(lineMax); }, nullptr},
    {"ttx", [] { return Int(ttx); }, nullptr},
    {"tty", [] { return Int(tty); }, nullptr},
    {"ttw", [] { return Int(ttw); }, nullptr},
    {"tth", [] { return Int(tth); }, nullptr},
    {"bgmVolume", [] { return Int(bgmVolume); }, nullptr},
    {"seVolume", [] { return Int(seVolume); }, nullptr},
    {"voiceVolume", [] { return Int(voiceVolume); }, nullptr},
    {"titleBgm", [] { return Text(titleBgm); }, nullptr},
    {"sysFatalWhere", [] { return std::string(sysFatalWhere ? "set" : "none"); }, nullptr},
    {"videoFrames", [] { return Int(videoFrames); }, nullptr},
    {"pkgFile", [] { return Held(pkgFile); }, nullptr},
    {"gameState", [] { return Bytes(&gameState, sizeof gameState); }, nullptr},
    {"labelList", [] { return Int((long)Harness_Labels().size()) + " labels"; }, nullptr},
    {"scriptText", [] { return Held(scriptText); }, nullptr},
    {"scriptCursor", [] { return Int(scriptCursor); }, nullptr},
    {"scriptLength", [] { return Int(scriptLength); }, nullptr},
    {"token", [] { return Text(token); }, nullptr},
    {"bgSprite", [] { return Held(bgSprite); }, nullptr},
    {"slotSprites", [] { return Bytes(slotSprites, sizeof slotSprites); }, nullptr},
    {"soundMusic", [] { return Text(soundMusic); }, nullptr},
    {"choiceCursor", [] { return Int(choiceCursor); }, nullptr},
    {"choiceRowBox", [] { return Held(choiceRowBox); }, nullptr},
    {"choiceBackdrop", [] { return Held(choiceBackdrop); }, nullptr},
    {"msgWindow", [] { return Held(msgWindow); }, nullptr},
    {"nameBox", [] { return Held(nameBox); }, nullptr},
    {"msgText", [] { return Text(msgText); }, nullptr},
    {"msgHidden", [] { return Int(msgHidden); }, nullptr},
    {"nameShown", [] { return Int(nameShown); }, nullptr},
    {"nameOffsetX", [] { return Int(nameOffsetX); }, nullptr},
    {"nameOffsetY", [] { return Int(nameOffsetY); }, nullptr},
    {"revealing", [] { return Int(revealing); }, nullptr},
    {"revealPos", [] { return Text(revealPos); }, nullptr},
    {"leaveToTitle", [] { return Int(leaveToTitle); }, nullptr},
    {"saveRow", [] { return Int(saveRow); }, nullptr},
    {"savePage", [] { return Int(savePage); }, nullptr},
    {"savePath", [] { return Text(savePath); }, nullptr},
    {"slotExists", [] { return Bytes(slotExists, sizeof slotExists); }, nullptr},
    {"slotCaptions", [] { return Bytes(slotCaptions, sizeof slotCaptions); }, nullptr},
    {"saveRowBox", [] { return Held(saveRowBox); }, nullptr},
    {"saveBackground", [] { return Held(saveBackground); }, nullptr},
    {"titleCursor", [] { return Int(titleCursor); }, nullptr},
    {"titleBackground", [] { return Held(titleBackground); }, nullptr},
};

// Module state no header declares, seen through the modules' own calls.
const Global hidden[] = {
    {"the flags", [] {
         std::string s;
         for (int n = FLAG_FIRST; n <= STORY_VAR_LAST; n++) s += Int(Flags_Get(n)) + " ";
         return s;
     }, nullptr},
    {"the music playing", [] { return Text(Sound_Playing()); }, nullptr},
    {"the channels playing", [] {
         int rate, channels;
         Uint16 format;
         return Int(Mix_QuerySpec(&rate, &format, &channels) ? Mix_Playing(-1) : 0);  // none without a device
     }, nullptr},
};

typedef std::map<std::string, std::string> Snapshot;

Snapshot Take(void) {
    Snapshot s;
    for (const Global &g : globals)
        if (g.show) s[g.name] = g.show();
    for (const Global &g : hidden) s[g.name] = g.show();
    return s;
}

// Every name an "extern" line of a header under src/ declares.
std::set<std::string> DeclaredGlobals(void) {
    const std::regex pointer(R"(\(\s*\*\s*([A-Za-z_]\w*)\s*\))");  // a function pointer
    const std::regex last(R"(([A-Za-z_]\w*)\s*$)");
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(QM_SOURCE_DIR "/src")) {
        if (entry.path().extension() != ".h") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            if (line.compare(0, 7, "extern ") != 0) continue;
            line = line.substr(0, line.find("//"));
            std::smatch m;
            if (std::regex_search(line, m, pointer)) {
                names.insert(m[1]);
                continue;
            }
            const std::string head = line.substr(0, line.find_first_of("[=;"));
            if (std::regex_search(head, m, last)) names.insert(m[1]);
        }
    }
    return names;
}

TEST(ResetCoverageTest, EveryDeclaredGlobalIsComparedOrSaysWhyNot) {
    std::set<std::string> listed;
    for (const Global &g : globals) listed.insert(g.name);
    const std::set<std::string> declared = DeclaredGlobals();
    ASSERT_GT(declared.size(), 20u) << "the headers were not read from " QM_SOURCE_DIR "/src";
    for (const std::string &name : declared)
        EXPECT_TRUE(listed.count(name)) << name << " is declared in a header but not in this test's table: "
                                        << "compare it after the reset, or say why the reset leaves it";
    for (const std::string &name : listed)
        EXPECT_TRUE(declared.count(name)) << name << " is in the table but no header declares it";
}

const char *const NAME = "\xb0\xa1";               // 啊
const char *const ROW_A = "\xb0\xa2";              // 阿
const char *const ROW_B = "\xb0\xa3";              // 埃
const char *const LONG_LINE = "\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1";  // 啊 x 6

class ResetTest : public EngineTest {
protected:
    // Resets, and compares every global with `fresh`. The play before must have changed
    // each of `changed`, so that the comparison is known to compare something.
    void ExpectPutBack(const Snapshot &fresh, const std::set<std::string> &changed) {
        const Snapshot played = Take();
        Game_Reset();
        const Snapshot reset = Take();
        for (const auto &g : fresh) {
            EXPECT_EQ(g.second, reset.at(g.first))
                << g.first << " is not put back by the reset (the play left " << played.at(g.first) << ")";
            if (changed.count(g.first)) {
                EXPECT_NE(g.second, played.at(g.first)) << "the play did not change " << g.first;
            }
        }
    }
};

// Every name Take shows, but those.
std::set<std::string> AllBut(const std::set<std::string> &left) {
    std::set<std::string> names;
    for (const auto &g : Take())
        if (!left.count(g.first)) names.insert(g.first);
    return names;
}

// ctest runs each test in a process of its own, so what SetUp leaves is a fresh engine's.
TEST_F(ResetTest, PlaysCutShortAnywhereLeaveNothingBehind) {
    const Snapshot fresh = Take();

    Harness_WriteDebugGame("textX 1 textY 2 nameX 3 lineMax 12 ttx 4 tty 5 ttw 6 tth 7 bgmVolume 40 seVolume 30 "
                           "voiceVolume 20 titleBgm t.wav !");
    Harness_WriteFile("qms/config.qms", "debug fps 30\n");
    Harness_WriteBmp("qms/media/bg.bmp", 320, 240, 50, 50, 50);
    Harness_WriteBmp("qms/media/ch.bmp", 40, 100, 200, 0, 0);
    for (const char *sound : {"qms/media/t.wav", "qms/media/m.wav", "qms/media/s.wav", "qms/media/v.wav"})
        Harness_WriteFile(sound, Harness_Wav(440, 10, 10, 8000));  // long enough to still play at the end
    Config_LoadEngine();
    Config_LoadGame();
    Sound_Init();

    // Each screen draws before it first polls: a press is queued for the frame after that.
    // The title (two pictures first), left by Esc on its second item.
    Harness_Tap(Harness_Frames() + 2, SDLK_s);
    Harness_Tap(Harness_Frames() + 5, SDLK_ESCAPE);
    EXPECT_THROW(Title_Run(0), QuitCalled);

    // A play left in its choice menu (the stage, then the menu's first picture), on the
    // second row, with the hide key held down.
    Harness_WriteFile("qms/media/main.qms", std::string(":top set $20 7 set $3 4 bg bg.bmp cr 2 ch.bmp n [") +
                                                NAME + "] bgm m.wav se s.wav voice v.wav si [" + ROW_A +
                                                "] si [" + ROW_B + "] sl !");
    Save_NewGame();
    Harness_Tap(Harness_Frames() + 2, SDLK_s);
    Harness_Key(Harness_Frames() + 4, SDLK_q, true);
    Harness_Tap(Harness_Frames() + 6, SDLK_ESCAPE);
    EXPECT_THROW(Cmd_Run(), QuitCalled);
    Save_Write("qms/save/5.qmd");  // a slot on the second page

    // A line's reveal left halfway.
    msgText = LONG_LINE;
    Harness_Tap(Harness_Frames() + 3, SDLK_ESCAPE);
    EXPECT_THROW(Msg_Reveal(), QuitCalled);

    // The load screen left on the second page's second row.
    Harness_Tap(Harness_Frames() + 1, SDLK_d);
    Harness_Tap(Harness_Frames() + 3, SDLK_s);
    Harness_Tap(Harness_Frames() + 5, SDLK_ESCAPE);
    EXPECT_THROW(SaveMenu_Run(1), QuitCalled);

    // What these plays cannot leave changed (a debug game has no package; the load screen
    // and a play empty savePath and leaveToTitle as they begin) the next test leaves.
    ExpectPutBack(fresh, AllBut({"leaveToTitle", "pkgFile", "savePath"}));
}

TEST_F(ResetTest, APlayFromAPackageThatLeftForTheTitleLeavesNothingBehind) {
    const Snapshot fresh = Take();

    Harness_WriteDebugGame();
    Harness_WriteFile("qms/config.qms", "fps 30\n");  // not debug: the package
    Harness_WriteFile("qms/media/main.qms", std::string(NAME) + " !");
    int status;
    Harness_Run("cd qms/media && tar --format=ustar -cf ../game.qmp *", &status);
    ASSERT_EQ(0, status);
    Config_LoadEngine();
    Pkg_Open("qms/game.qmp");
    Config_LoadGame();

    // The line, then the system menu's third item: the play ends for the title.
    Save_NewGame();
    const int at = Harness_Frames();
    Harness_Tap(at + 3, SDLK_e);
    Harness_Tap(at + 5, SDLK_s);
    Harness_Tap(at + 7, SDLK_s);
    Harness_Tap(at + 9, SDLK_z);
    Cmd_Run();
    // A save made from the slot screen.
    Harness_Tap(Harness_Frames() + 1, SDLK_z);
    SaveMenu_Run(0);

    ExpectPutBack(fresh, {"leaveToTitle", "pkgFile", "savePath", "fps", "gameState"});
}

}  // namespace
