// The game state record and save files: layout, round trip, refused files, atomic replace.
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>  // chown

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/config.h"
#include "harness/harness.h"
#include "platform/sys.h"
#include "save/save.h"
#include "save/without_override.h"
#include "script/label.h"
#include "script/script.h"
#include "sound/sound.h"

namespace fs = std::filesystem;

namespace {

// The test's own little-endian writer and reader, independent of the engine's.
void Put32(std::string &f, size_t at, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++) f[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}
int32_t Get32(const std::string &f, size_t at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; i++) u |= static_cast<uint32_t>(static_cast<unsigned char>(f[at + i])) << (8 * i);
    return static_cast<int32_t>(u);
}
void PutName(std::string &f, size_t at, const std::string &name) { f.replace(at, name.size(), name); }
std::string Field(const std::string &f, size_t at, size_t size) { return f.substr(at, size); }
std::string Padded(const std::string &name, size_t size) { return name + std::string(size - name.size(), '\0'); }

// A file as a writer of this engine makes it: names zero-padded, choice slots zero.
struct FileImage {
    int32_t vars[VAR_COUNT] = {};
    std::string scriptName = "main.qms";
    int32_t scriptOffset = 0;
    int32_t choiceCount = 0;
    std::string bgName, slotImage[SLOT_COUNT], speakerName;
    int32_t pos[SLOT_COUNT][2] = {};
    LabelRecords labels;

    std::string Bytes() const {
        std::string f(SAVE_RECORD_SIZE + 4 + SAVE_LABEL_SIZE * labels.size(), '\0');
        for (int i = 0; i < VAR_COUNT; i++) Put32(f, SAVE_OFF_VARS + 4 * i, vars[i]);
        PutName(f, SAVE_OFF_SCRIPT_NAME, scriptName);
        Put32(f, SAVE_OFF_SCRIPT_OFFSET, scriptOffset);
        Put32(f, SAVE_OFF_CHOICE_COUNT, choiceCount);
        PutName(f, SAVE_OFF_BG_NAME, bgName);
        for (int s = 0; s < SLOT_COUNT; s++) {
            PutName(f, SAVE_OFF_SLOT_IMAGE + RES_NAME_MAX * s, slotImage[s]);
            Put32(f, SAVE_OFF_SLOT_POS + 8 * s, pos[s][0]);
            Put32(f, SAVE_OFF_SLOT_POS + 8 * s + 4, pos[s][1]);
        }
        PutName(f, SAVE_OFF_SPEAKER, speakerName);
        Put32(f, SAVE_RECORD_SIZE, static_cast<int32_t>(labels.size()));
        for (size_t i = 0; i < labels.size(); i++) {
            size_t at = SAVE_RECORD_SIZE + 4 + SAVE_LABEL_SIZE * i;
            PutName(f, at, labels[i].first);
            Put32(f, at + LABEL_NAME_MAX, labels[i].second);
        }
        return f;
    }
};

// The block after the label records: marker, version, body length, then the body.
std::string Block(const std::string &music, int32_t version = 1, int32_t bodyLength = 128,
                  const std::string &marker = "QMEX") {
    std::string b = marker + std::string(8, '\0');
    Put32(b, 4, version);
    Put32(b, 8, bodyLength);
    std::string body(static_cast<size_t>(bodyLength > 0 ? bodyLength : 0), '\0');
    body.replace(0, std::min(music.size(), body.size()), music.substr(0, body.size()));
    return b + body;
}

// Sets a name field and leaves junk after its terminator, which must never reach a file.
void SetDirty(char *field, size_t size, const char *name) {
    memset(field, 'Z', size);
    Str_Copy(field, size, name, "test name");
}

const char MAIN[] = "a :one b :two [\xb0\xa1 line] :three c !";  // 啊: a dialogue line
// 19 bytes; a play stands before a dialogue line at 6 and at 14, just past each label.
const char OTHER[] = ":start \xb0\xa1 :end \xb0\xa2 !";

class SaveTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        debug = 1;  // scripts come from qms/media/
        Harness_WriteFile("qms/media/main.qms", MAIN);
        Harness_WriteFile("qms/media/other.qms", OTHER);
        // What the saves below show and play: a load asks only whether the game has it.
        for (const char *name : {"bg\xb1\xb3.jpg", "b.jpg", "eight.bmp", "night\xd2\xb9.ogg", "dawn.ogg"})
            Harness_WriteFile(std::string("qms/media/") + name, "x");
        for (int s = 0; s < SLOT_COUNT; s++) Harness_WriteFile("qms/media/c" + std::to_string(s) + ".bmp", "x");
    }
    static int32_t After(const char *text, const char *definition) {
        return static_cast<int32_t>(strstr(text, definition) - text + strlen(definition));
    }
    static std::string FatalOf(const std::function<void()> &f) {
        try {
            f();
        } catch (const FatalError &e) {
            return e.what();
        }
        return "(no fatal report)";
    }
    // A game in progress with every field set, two choices waiting and labels recorded.
    void Busy(void) {
        Save_NewGame();
        for (int i = 0; i < VAR_COUNT; i++) gameState.vars[i] = 7 * i - 30;
        SetDirty(gameState.bgName, RES_NAME_MAX, "bg\xb1\xb3.jpg");  // 背
        for (int s = 0; s < SLOT_COUNT; s++) {
            SetDirty(gameState.slotImage[s], RES_NAME_MAX, s == 4 ? "" : ("c" + std::to_string(s) + ".bmp").c_str());
            gameState.slotPos[s] = {10 * s - 20, -s};
        }
        SetDirty(gameState.speakerName, SPEAKER_MAX, "\xd0\xa1\xc3\xf7");  // 小明
        gameState.choiceSlots[0] = Str_Dup("first");
        gameState.choiceSlots[1] = Str_Dup("second");
        gameState.choiceCount = 2;
        Label_Goto("two");
        gameState.scriptOffset = Script_Tell();
    }
};

TEST_F(SaveTest, NewGameResetsTheRecordAndInstallsMain) {
    Busy();
    gameState.slotPos[3] = {111, 222};
    Save_NewGame();
    for (int i = 0; i < VAR_COUNT; i++) EXPECT_EQ(0, gameState.vars[i]) << "vars[" << i << "]";
    EXPECT_STREQ("main.qms", gameState.scriptName);
    EXPECT_EQ(0, gameState.scriptOffset);
    EXPECT_EQ(0, gameState.choiceCount);  // the waiting texts are freed
    EXPECT_STREQ("", gameState.bgName);
    EXPECT_STREQ("", gameState.speakerName);
    for (int s = 0; s < SLOT_COUNT; s++) EXPECT_STREQ("", gameState.slotImage[s]) << "slot " << s;
    EXPECT_EQ(111, gameState.slotPos[3].x);  // positions stay from the earlier game
    EXPECT_EQ(222, gameState.slotPos[3].y);
    EXPECT_STREQ(MAIN, scriptText);
    EXPECT_EQ(0, Script_Tell());
    EXPECT_EQ(0, labelList->count);
}

TEST_F(SaveTest, WrittenFileHasTheFixedLittleEndianLayout) {
    Busy();
    gameState.vars[1] = -2;
    gameState.vars[19] = 0x01020304;
    Label_Add(std::string(31, 'L').c_str(), 0x7F000001);
    Label_Add("", 0);
    fs::remove_all("qms/save");  // a missing folder is made
    Save_Write("qms/save/3.qmd");
    const std::string f = Harness_ReadFile("qms/save/3.qmd");

    ASSERT_EQ(1684u + 4 * 36, f.size());
    for (int i = 0; i < VAR_COUNT; i++) EXPECT_EQ(gameState.vars[i], Get32(f, 4 * i)) << "vars[" << i << "]";
    EXPECT_EQ(std::string("\xfe\xff\xff\xff", 4), Field(f, 4, 4));
    EXPECT_EQ(std::string("\x04\x03\x02\x01", 4), Field(f, 76, 4));
    EXPECT_EQ(Padded("main.qms", 128), Field(f, 80, 128));
    EXPECT_EQ(After(MAIN, ":two"), Get32(f, 208));
    EXPECT_EQ(2, Get32(f, 212));
    EXPECT_EQ(std::string(80, '\0'), Field(f, 216, 80));  // no pointer reaches the file
    EXPECT_EQ(Padded("bg\xb1\xb3.jpg", 128), Field(f, 296, 128));
    for (int s = 0; s < SLOT_COUNT; s++) {
        SCOPED_TRACE("slot " + std::to_string(s));
        EXPECT_EQ(Padded(gameState.slotImage[s], 128), Field(f, 424 + 128 * s, 128));
        EXPECT_EQ(10 * s - 20, Get32(f, 1576 + 8 * s));
        EXPECT_EQ(-s, Get32(f, 1580 + 8 * s));
    }
    EXPECT_EQ(Padded("\xd0\xa1\xc3\xf7", 32), Field(f, 1648, 32));
    EXPECT_EQ(4, Get32(f, 1680));
    const LabelRecords want = {{"one", After(MAIN, ":one")},
                          {"two", After(MAIN, ":two")},
                          {std::string(31, 'L'), 0x7F000001},
                          {"", 0}};
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE("label " + std::to_string(i));
        EXPECT_EQ(Padded(want[i].first, 32), Field(f, 1684 + 36 * i, 32));
        EXPECT_EQ(want[i].second, Get32(f, 1684 + 36 * i + 32));
    }
    EXPECT_EQ(std::string("\x01\x00\x00\x7f", 4), Field(f, 1684 + 72 + 32, 4));

    // The whole file, byte for byte, as the test's own writer makes it.
    FileImage img;
    for (int i = 0; i < VAR_COUNT; i++) img.vars[i] = gameState.vars[i];
    img.scriptOffset = gameState.scriptOffset;
    img.choiceCount = 2;
    img.bgName = gameState.bgName;
    for (int s = 0; s < SLOT_COUNT; s++) {
        img.slotImage[s] = gameState.slotImage[s];
        img.pos[s][0] = gameState.slotPos[s].x;
        img.pos[s][1] = gameState.slotPos[s].y;
    }
    img.speakerName = gameState.speakerName;
    img.labels = want;
    EXPECT_EQ(img.Bytes(), f);
    EXPECT_EQ(1, std::distance(fs::directory_iterator("qms/save"), fs::directory_iterator()));  // no temporary left
}

TEST_F(SaveTest, EmptyLabelListGivesA1684ByteFile) {
    Save_NewGame();
    Save_Write("qms/save/0.qmd");
    const std::string f = Harness_ReadFile("qms/save/0.qmd");
    ASSERT_EQ(1684u, f.size());
    EXPECT_EQ(0, Get32(f, 1680));
}

TEST_F(SaveTest, RoundTripRestoresStateLabelsAndPosition) {
    Busy();
    Save_Write("qms/save/0.qmd");
    const GameState saved = gameState;
    const LabelRecords labels = Harness_Labels();

    // Change everything a load must put back, with other choices waiting.
    Save_NewGame();
    gameState.vars[5] = 99;
    gameState.slotPos[0] = {1, 1};
    Str_Copy(gameState.scriptName, RES_NAME_MAX, "other.qms", "test");
    Script_SetBuffer(Str_Dup(OTHER));
    Label_Add("junk", 1);
    gameState.choiceSlots[0] = Str_Dup("pending");
    gameState.choiceCount = 1;

    Save_Load("qms/save/0.qmd");
    EXPECT_EQ(0, memcmp(saved.vars, gameState.vars, sizeof saved.vars));
    EXPECT_STREQ(saved.scriptName, gameState.scriptName);
    EXPECT_EQ(saved.scriptOffset, gameState.scriptOffset);
    EXPECT_EQ(0, gameState.choiceCount);  // the list is empty after any load
    for (int i = 0; i < CHOICE_SLOTS; i++) EXPECT_EQ(nullptr, gameState.choiceSlots[i]) << i;
    EXPECT_STREQ(saved.bgName, gameState.bgName);
    for (int s = 0; s < SLOT_COUNT; s++) {
        EXPECT_STREQ(saved.slotImage[s], gameState.slotImage[s]) << "slot " << s;
        EXPECT_EQ(saved.slotPos[s].x, gameState.slotPos[s].x) << "slot " << s;
        EXPECT_EQ(saved.slotPos[s].y, gameState.slotPos[s].y) << "slot " << s;
    }
    EXPECT_STREQ(saved.speakerName, gameState.speakerName);
    EXPECT_EQ(labels, Harness_Labels());
    EXPECT_STREQ(MAIN, scriptText);

    // Resumes at the saved line; jumps back need no scan; forward scans still work.
    EXPECT_EQ(saved.scriptOffset, Script_Tell());
    Script_NextToken();
    EXPECT_STREQ("\xb0\xa1 line", token);
    Str_Copy(token, sizeof token, "sentinel", "test token");
    Label_Goto("one");
    EXPECT_STREQ("sentinel", token);
    Script_NextToken();
    EXPECT_STREQ("b", token);
    Label_Goto("three");
    Script_NextToken();
    EXPECT_STREQ("c", token);
}

TEST_F(SaveTest, SavingReplacesAnExistingFile) {
    Harness_WriteFile("qms/save/4.qmd", std::string(5000, 'o'));
    Save_NewGame();
    Save_Write("qms/save/4.qmd");
    EXPECT_EQ(1684u, Harness_ReadFile("qms/save/4.qmd").size());
    EXPECT_EQ(1, std::distance(fs::directory_iterator("qms/save"), fs::directory_iterator()));
}

TEST_F(SaveTest, HandMadeFilesLoadAsWritten) {
    FileImage img;
    img.scriptName = "other.qms";
    img.scriptOffset = 6;  // before the first line
    img.vars[0] = -1;
    img.vars[19] = 123456789;
    img.bgName = "b.jpg";
    img.slotImage[8] = "eight.bmp";
    img.pos[8][0] = -7;
    img.pos[8][1] = 300;
    img.speakerName = "\xd0\xa1";
    img.choiceCount = 3;
    std::string f = img.Bytes();
    // What lies after a terminator and in the choice slots means nothing to a reader.
    f.replace(SAVE_OFF_CHOICE_SLOTS, 80, std::string(80, '\xab'));
    f[SAVE_OFF_SCRIPT_NAME + 100] = 'q';
    f[SAVE_OFF_SPEAKER + 31] = 'q';
    ASSERT_EQ(1684u, f.size());
    Harness_WriteFile("qms/save/5.qmd", f);

    Save_NewGame();
    Label_Add("stale", 0);
    Save_Load("qms/save/5.qmd");
    EXPECT_STREQ("other.qms", gameState.scriptName);
    EXPECT_STREQ(OTHER, scriptText);
    EXPECT_EQ(-1, gameState.vars[0]);
    EXPECT_EQ(123456789, gameState.vars[19]);
    EXPECT_EQ(0, gameState.choiceCount);
    EXPECT_EQ(nullptr, gameState.choiceSlots[0]);
    EXPECT_STREQ("b.jpg", gameState.bgName);
    EXPECT_STREQ("eight.bmp", gameState.slotImage[8]);
    EXPECT_STREQ("", gameState.slotImage[0]);
    EXPECT_EQ(-7, gameState.slotPos[8].x);
    EXPECT_EQ(300, gameState.slotPos[8].y);
    EXPECT_STREQ("\xd0\xa1", gameState.speakerName);
    EXPECT_EQ(0, labelList->count);
    Script_NextToken();
    EXPECT_STREQ("\xb0\xa1", token);

    // Labels load in their order; a repeat (a file from an engine that recorded a
    // definition each time it passed it) loads as the one record jumps read. Junk after
    // a name's terminator is ignored.
    img.scriptOffset = 14;
    img.labels = {{"end", 14}, {"start", 6}, {"end", 14}};
    f = img.Bytes();
    f[SAVE_RECORD_SIZE + 4 + 10] = 'j';
    Harness_WriteFile("qms/save/6.qmd", f);
    Save_Load("qms/save/6.qmd");
    EXPECT_EQ((LabelRecords{{"end", 14}, {"start", 6}}), Harness_Labels());
    Script_NextToken();
    EXPECT_STREQ("\xb0\xa2", token);
    Label_Goto("start");
    Script_NextToken();
    EXPECT_STREQ("\xb0\xa1", token);
}

TEST_F(SaveTest, DamagedFilesAreRefusedAndChangeNothing) {
    FileImage img;
    img.scriptName = "other.qms";
    img.scriptOffset = 6;
    img.labels = {{"end", 14}};
    const std::string good = img.Bytes();  // 1720 bytes
    auto bad = [&](const std::function<void(std::string &)> &edit) {
        std::string f = good;
        edit(f);
        return f;
    };
    const std::string noZero128(128, 'n');
    struct Case {
        std::string file;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"", "0 bytes, shorter than the 1684-byte head"},
        {good.substr(0, 1683), "1683 bytes, shorter than the 1684-byte head"},
        {good + '\0', "1721 bytes, 1720 expected for 1 labels"},
        {bad([](std::string &f) { Put32(f, 1680, 2); }), "1720 bytes, 1756 expected for 2 labels"},
        // Too few labels counted: the record after them is taken for the block.
        {bad([](std::string &f) { Put32(f, 1680, 0); }), "36 bytes after the label records, not a QMEX block"},
        {bad([](std::string &f) { Put32(f, 1680, -1); }), "negative label count -1"},
        {bad([](std::string &f) { Put32(f, 1680, 0x7FFFFFFF); }),
         "1720 bytes, 77309412976 expected for 2147483647 labels"},
        {bad([&](std::string &f) { f.replace(80, 128, noZero128); }), "scriptName without its zero byte"},
        {bad([&](std::string &f) { f.replace(296, 128, noZero128); }), "bgName without its zero byte"},
        {bad([&](std::string &f) { f.replace(424 + 128 * 8, 128, noZero128); }),
         "slotImage 8 without its zero byte"},
        {bad([](std::string &f) { f.replace(1648, 32, std::string(32, 'n')); }),
         "speakerName without its zero byte"},
        {bad([](std::string &f) { f.replace(1684, 32, std::string(32, 'n')); }),
         "label 0 name without its zero byte"},
        // The music block.
        {good + "QMEX", "1724 bytes, 1720 expected for 1 labels"},
        {good + Block("m.ogg", 1, 128, "QMEx"), "140 bytes after the label records, not a QMEX block"},
        {good + Block("m.ogg", 0), "QMEX block version 0"},
        {good + Block("m.ogg", 1, 100), "QMEX block version 1 of 100 bytes in a 112-byte remainder"},
        {good + Block("m.ogg", 2, 127), "QMEX block version 2 of 127 bytes in a 139-byte remainder"},
        {good + Block("m.ogg") + '\0', "QMEX block version 1 of 128 bytes in a 141-byte remainder"},
        {(good + Block("m.ogg")).substr(0, 1720 + 139), "QMEX block version 1 of 128 bytes in a 139-byte remainder"},
        {good + Block(std::string(128, 'm')), "QMEX block music without its zero byte"},
        {good + Block("m.ogg", 2, 65536), "65548 bytes after the label records, more than a block's 65536"},
    };
    // Well formed, but not for the script as it is now.
    const std::vector<Case> misfits = {
        {bad([](std::string &f) { Put32(f, 208, -1); }), "scriptOffset -1 is not before a dialogue line of other.qms"},
        {bad([](std::string &f) { Put32(f, 208, 20); }), "scriptOffset 20 is not before a dialogue line of other.qms"},
        {bad([](std::string &f) { Put32(f, 208, 0); }), "scriptOffset 0 is not before a dialogue line of other.qms"},
        {bad([](std::string &f) { Put32(f, 208, 8); }), "scriptOffset 8 is not before a dialogue line of other.qms"},
        {bad([](std::string &f) { Put32(f, 208, 16); }), "scriptOffset 16 is not before a dialogue line of other.qms"},
        {bad([](std::string &f) { Put32(f, 1684 + 32, -1); }), "label end at -1 is not where other.qms defines it"},
        {bad([](std::string &f) { Put32(f, 1684 + 32, 6); }), "label end at 6 is not where other.qms defines it"},
        {bad([](std::string &f) { f[1684] = 'x'; }), "label xnd at 14 is not where other.qms defines it"},
    };

    Busy();
    Str_Copy(soundMusic, sizeof soundMusic, "kept.ogg", "test name");
    const GameState before = gameState;
    const char *text = scriptText;
    const int32_t cursor = Script_Tell();
    const LabelRecords labels = Harness_Labels();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.reason);
        Harness_WriteFile("qms/save/1.qmd", k.file);
        EXPECT_EQ("damaged save file:qms/save/1.qmd (" + k.reason + ")",
                  FatalOf([] { Save_Load("qms/save/1.qmd"); }));
        EXPECT_EQ(0, memcmp(&before, &gameState, sizeof before));
        EXPECT_STREQ("kept.ogg", soundMusic);
        EXPECT_EQ(text, scriptText);
        EXPECT_EQ(cursor, Script_Tell());
        EXPECT_EQ(labels, Harness_Labels());
    }
    for (const Case &k : misfits) {
        SCOPED_TRACE(k.reason);
        Harness_WriteFile("qms/save/1.qmd", k.file);
        EXPECT_EQ("save file does not fit the game's script:qms/save/1.qmd (" + k.reason + ")",
                  FatalOf([] { Save_Load("qms/save/1.qmd"); }));
        EXPECT_EQ(0, memcmp(&before, &gameState, sizeof before));
        EXPECT_EQ(text, scriptText);
        EXPECT_EQ(cursor, Script_Tell());
        EXPECT_EQ(labels, Harness_Labels());
    }

    // A script the game does not have (any more): another version's save, nothing changed.
    for (const char *gone : {"gone.qms", ""}) {
        img.scriptName = gone;
        Harness_WriteFile("qms/save/1.qmd", img.Bytes());
        EXPECT_EQ(std::string("save file does not fit the game's script:qms/save/1.qmd (the game has no script ") +
                      gone + ")",
                  FatalOf([] { Save_Load("qms/save/1.qmd"); }));
    }
    EXPECT_EQ(0, memcmp(&before, &gameState, sizeof before));
    EXPECT_EQ(text, scriptText);
    EXPECT_EQ(labels, Harness_Labels());

    // No file, or none that can be read as one: a folder, a FIFO (never waited on).
    fs::create_directories("qms/save/10.qmd");
    ASSERT_EQ(0, mkfifo("qms/save/11.qmd", 0600));
    for (const char *path : {"qms/save/9.qmd", "qms/save/10.qmd", "qms/save/11.qmd"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(std::string("can not load to ") + path, FatalOf([&] { Save_Load(path); }));
        EXPECT_FALSE(Save_IsFile(path));
    }
    EXPECT_EQ(0, memcmp(&before, &gameState, sizeof before));
}

TEST_F(SaveTest, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    Save_NewGame();

    // The final rename fails (the save path is a folder): the temporary file goes away.
    Harness_WriteFile("qms/save/7.qmd/keep", "kept");
    EXPECT_EQ("can not save to qms/save/7.qmd:Is a directory", FatalOf([] { Save_Write("qms/save/7.qmd"); }));
    EXPECT_EQ("kept", Harness_ReadFile("qms/save/7.qmd/keep"));
    EXPECT_EQ(1, std::distance(fs::directory_iterator("qms/save"), fs::directory_iterator()));

    // The save folder cannot be made: a file holds its name.
    fs::remove_all("qms/save");
    Harness_WriteFile("qms/save", "not a folder");
    char report[SAVE_REPORT_MAX];
    EXPECT_FALSE(Save_TryWrite("qms/save/0.qmd", report, sizeof report));
    EXPECT_STREQ("can not save to qms/save/0.qmd:Not a directory", report);
    EXPECT_EQ("not a folder", Harness_ReadFile("qms/save"));
}

}  // namespace

namespace {

// A save that resumes at `offset` of `script`, with `labels`, checked by the engine.
SaveCheck CheckAgainst(const std::string &script, int32_t offset, const LabelRecords &labels = {}) {
    Harness_WriteFile("qms/media/fit.qms", script);
    FileImage img;
    img.scriptName = "fit.qms";
    img.scriptOffset = offset;
    img.labels = labels;
    Harness_WriteFile("qms/save/8.qmd", img.Bytes());
    SaveCheck check;
    Save_Check("qms/save/8.qmd", &check);
    return check;
}

// Where a save may resume: where the interpreter stands before a dialogue line, reached
// from the start or from a label, never inside a command or where no play goes on.
TEST_F(SaveTest, ASaveResumesOnlyWhereAPlayStandsBeforeALine) {
    struct Case {
        const char *what;
        std::string script;
        int32_t offset;
        bool fits;
    };
    const std::string L = "\xb0\xa1", L2 = "\xb0\xa2";  // two dialogue lines
    const std::vector<Case> cases = {
        {"after a command's operand", "n A " + L + " !", 3, true},
        {"in the whitespace before the line", "n A  \n" + L + " !", 5, true},
        {"at the line's first byte", "n A " + L + " !", 4, true},
        {"the first line of the script", L + " !", 0, true},
        {"inside the line", "n A " + L + " !", 5, false},
        {"before a command that is no line", "n A " + L + " !", 0, false},
        {"before an operand", "n A " + L + " !", 1, false},
        {"before a line-like operand of si", "si " + L + " sl !", 2, false},
        {"before a line-like operand of n", "n " + L + " " + L2 + " !", 1, false},
        {"after the four operands of if", "if 1 eq 1 x " + L + " :x !", 11, true},
        {"after a comment", "# note\n" + L + " !", 6, true},
        {"a bracketed line", "n A [" + L + " b]", 3, true},
        {"after a label", ":top " + L + " go top", 4, true},
        {"after go: no play falls through", "go x " + L + " :x " + L2 + " !", 4, false},
        {"after go's target", "go x " + L + " :x " + L2 + " !", 10, true},
        {"after switch: the text is left", "switch b.qms " + L + " !", 12, false},
        {"after an unknown command: the play ended", "bad " + L + " !", 3, false},
        {"after the end marker", "! " + L, 1, false},
        {"where a jump to an operand label lands", "si :x " + L + " !", 5, true},
        {"at the end of the text", "n A !", 5, false},
        {"beyond the text", "n A " + L + " !", 99, false},
        {"negative", "n A " + L + " !", -3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const SaveCheck check = CheckAgainst(c.script, c.offset);
        EXPECT_EQ(c.fits, check.resumeFits);
        EXPECT_EQ(c.fits ? SAVE_FITS : SAVE_MISFIT, check.verdict) << check.report;
    }
}

// Every label record must be one a play of the script could have made: a name and the
// offset just past one of its definitions.
TEST_F(SaveTest, LabelRecordsMustBeTheScriptsDefinitions) {
    const std::string script = "\xb0\xa1 :a \xb0\xa2 si :op :a !";  // :a twice, :op as an operand
    struct Case {
        const char *what;
        LabelRecords labels;
        int32_t badLabel;
    };
    const std::vector<Case> cases = {
        {"both definitions of a name", {{"a", 5}, {"a", 18}}, -1},
        {"an operand a scan records", {{"op", 15}}, -1},
        {"repeats of one definition", {{"a", 5}, {"a", 5}, {"a", 5}}, -1},
        {"an offset one byte off", {{"a", 5}, {"a", 6}}, 1},
        {"a name defined elsewhere", {{"op", 5}}, 0},
        {"a name never defined", {{"b", 5}}, 0},
        {"the ':' kept in the name", {{":a", 5}}, 0},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const SaveCheck check = CheckAgainst(script, 0, c.labels);
        EXPECT_EQ(c.badLabel, check.badLabel);
        EXPECT_EQ(c.badLabel < 0 ? SAVE_FITS : SAVE_MISFIT, check.verdict) << check.report;
    }
}

// A file with more records than any play could need is refused before they are read;
// a play whose list grows past the limit writes each record once, and that loads.
TEST_F(SaveTest, LabelRecordsAreBounded) {
    const std::string script = "\xb0\xa1 :a !";
    LabelRecords many(SAVE_LABELS_MAX + 1, {"a", 5});
    SaveCheck check = CheckAgainst(script, 0, many);
    EXPECT_EQ(SAVE_MISFIT, check.verdict);
    EXPECT_EQ("save file does not fit the game's script:qms/save/8.qmd (65537 label records, more than the 65536 "
              "that fit.qms allows)",
              std::string(check.report));
    many.pop_back();
    EXPECT_EQ(SAVE_FITS, CheckAgainst(script, 0, many).verdict);  // at the limit, repeats are a play's own

    // A long play: the same definition recorded past the limit.
    Str_Copy(gameState.scriptName, RES_NAME_MAX, "fit.qms", "test");
    Script_SetBuffer(Str_Dup(script.c_str()));
    Label_Add("b", 2);  // no definition of this script: kept, so the load refuses it
    for (int i = 0; i <= SAVE_LABELS_MAX; i++) Label_Add("a", 5);
    gameState.scriptOffset = 0;
    Save_Write("qms/save/9.qmd");
    EXPECT_EQ(1684u + 2 * 36, Harness_ReadFile("qms/save/9.qmd").size());
    Label_Clear();
    for (int i = 0; i <= SAVE_LABELS_MAX; i++) Label_Add("a", 5);
    Save_Write("qms/save/9.qmd");
    Save_Load("qms/save/9.qmd");
    EXPECT_EQ((LabelRecords{{"a", 5}}), Harness_Labels());
}

}  // namespace

namespace {

// The music block: written only when music plays, read back into soundMusic; a file
// without it loads as ever, with no music; a later version's additions are passed over.
TEST_F(SaveTest, TheMusicBlock) {
    Busy();
    const size_t plain = SAVE_RECORD_SIZE + 4 + SAVE_LABEL_SIZE * static_cast<size_t>(labelList->count);
    Save_Write("qms/save/1.qmd");
    EXPECT_EQ(plain, Harness_ReadFile("qms/save/1.qmd").size()) << "no music, no block";

    Str_Copy(soundMusic, sizeof soundMusic, "night\xd2\xb9.ogg", "test name");  // 夜
    Save_Write("qms/save/2.qmd");
    const std::string f = Harness_ReadFile("qms/save/2.qmd");
    ASSERT_EQ(plain + 12 + 128, f.size());
    EXPECT_EQ("QMEX", Field(f, plain, 4));
    EXPECT_EQ(1, Get32(f, plain + 4));
    EXPECT_EQ(128, Get32(f, plain + 8));
    EXPECT_EQ(Padded("night\xd2\xb9.ogg", 128), Field(f, plain + 12, 128));

    soundMusic[0] = '\0';
    Save_Load("qms/save/2.qmd");
    EXPECT_STREQ("night\xd2\xb9.ogg", soundMusic);
    Save_Load("qms/save/1.qmd");
    EXPECT_STREQ("", soundMusic) << "a file without the block has no music";

    FileImage img;
    img.scriptName = "other.qms";
    img.scriptOffset = 6;
    std::string later = Block("dawn.ogg", 7, 128 + 20);
    later.replace(12 + 128, 20, std::string(20, '\x5a'));  // what version 7 added
    Harness_WriteFile("qms/save/3.qmd", img.Bytes() + later);
    Save_Load("qms/save/3.qmd");
    EXPECT_STREQ("dawn.ogg", soundMusic);
    Harness_WriteFile("qms/save/4.qmd", img.Bytes() + Block(""));
    Save_Load("qms/save/4.qmd");
    EXPECT_STREQ("", soundMusic);
}

}  // namespace

namespace {

// The names a save holds are the game's own: a picture of its stage the game no longer
// has makes it another version's save (the scene it shows is gone); music it no longer
// has is left out, and the play goes on in silence until its next "bgm". No name leads
// out of the media folder, and what is found there is never opened unless it is a file.
TEST_F(SaveTest, TheNamesOfASaveAreTheGames) {
    ASSERT_EQ(0, mkfifo("qms/media/fifo.ogg", 0600));
    ASSERT_EQ(0, mkfifo("qms/fifo.ogg", 0600));
    Harness_WriteFile("qms/media/..x.jpg", "x");
    Harness_WriteFile("qms/media/a..b/c.ogg", "x");
    Harness_WriteFile("qms/outside.qms", OTHER);
    struct Case {
        const char *what;
        std::function<void(FileImage &, std::string &music)> edit;
        SaveVerdict verdict;
        std::string reason;  // "" when it fits
        const char *musicAfter;
    };
    const std::vector<Case> cases = {
        {"all there", [](FileImage &, std::string &) {}, SAVE_FITS, "", "dawn.ogg"},
        {"no picture, no music", [](FileImage &f, std::string &m) { f.bgName = "~"; m = ""; }, SAVE_FITS, "", ""},
        {"odd names inside the folder",
         [](FileImage &f, std::string &m) { f.bgName = "..x.jpg"; m = "a..b/c.ogg"; }, SAVE_FITS, "", "a..b/c.ogg"},
        {"a renamed track", [](FileImage &, std::string &m) { m = "dusk.ogg"; }, SAVE_FITS, "", ""},
        {"a FIFO for a track", [](FileImage &, std::string &m) { m = "fifo.ogg"; }, SAVE_FITS, "", ""},
        {"a renamed background", [](FileImage &f, std::string &) { f.bgName = "gone.jpg"; }, SAVE_MISFIT,
         "the game has no picture gone.jpg", nullptr},
        {"a renamed character", [](FileImage &f, std::string &) { f.slotImage[6] = "c9.bmp"; }, SAVE_MISFIT,
         "the game has no picture c9.bmp", nullptr},
        {"a folder for a character", [](FileImage &f, std::string &) { f.slotImage[0] = "a..b"; }, SAVE_MISFIT,
         "the game has no picture a..b", nullptr},
        {"music up and out", [](FileImage &, std::string &m) { m = "../fifo.ogg"; }, SAVE_DAMAGED,
         "QMEX block music ../fifo.ogg leads out of the media folder", nullptr},
        {"music from the root", [](FileImage &, std::string &m) { m = "/dev/zero"; }, SAVE_DAMAGED,
         "QMEX block music /dev/zero leads out of the media folder", nullptr},
        {"a background out and back", [](FileImage &f, std::string &) { f.bgName = "x/../../escape.jpg"; },
         SAVE_DAMAGED, "bgName x/../../escape.jpg leads out of the media folder", nullptr},
        {"a character up", [](FileImage &f, std::string &) { f.slotImage[8] = ".."; }, SAVE_DAMAGED,
         "slotImage 8 .. leads out of the media folder", nullptr},
        {"a script out", [](FileImage &f, std::string &) { f.scriptName = "../outside.qms"; }, SAVE_DAMAGED,
         "scriptName ../outside.qms leads out of the media folder", nullptr},
    };
    Busy();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const GameState before = gameState;
        FileImage img;
        img.scriptName = "other.qms";
        img.scriptOffset = 6;
        img.bgName = "b.jpg";
        img.slotImage[6] = "c6.bmp";
        std::string music = "dawn.ogg";
        c.edit(img, music);
        Harness_WriteFile("qms/save/1.qmd", img.Bytes() + (music.empty() ? "" : Block(music)));
        Str_Copy(soundMusic, sizeof soundMusic, "kept.ogg", "test name");
        SaveCheck check;
        const bool loaded = Save_TryLoad("qms/save/1.qmd", &check);
        EXPECT_EQ(c.verdict, check.verdict);
        EXPECT_EQ(c.verdict == SAVE_FITS, loaded);
        const char *kind = c.verdict == SAVE_DAMAGED ? "damaged save file:" : "save file does not fit the game's script:";
        EXPECT_EQ(c.reason.empty() ? "" : kind + std::string("qms/save/1.qmd (") + c.reason + ")", check.report);
        if (loaded) {
            EXPECT_STREQ(c.musicAfter, soundMusic);
            EXPECT_EQ(c.musicAfter[0] == 0 && !music.empty(), check.musicMissing);
            EXPECT_EQ(std::string(music), check.music) << "the file's own name, for the checker";
        } else {
            EXPECT_STREQ("kept.ogg", soundMusic);
            EXPECT_EQ(0, memcmp(&before, &gameState, sizeof before));
        }
    }
}

// The check reads what a play can read and nothing more: not what follows an end marker,
// nor what lies behind a jump where no scan passes. A token over the limit there, or
// where the play would end at it, never ends the check: the play stops there, so what
// lies behind it is no place a save can stand or a label a save can hold.
TEST_F(SaveTest, TheCheckReadsOnlyWhatAPlayReads) {
    const std::string L = "\xb0\xa1", L2 = "\xb0\xa2";  // two dialogue lines
    const std::string big = "[" + std::string(MAX_TOKEN, 'x') + "]";
    struct Case {
        const char *what;
        std::string script;
        std::string resumeAfter;  // the resume offset is just past this text's first occurrence
        LabelRecords labels;      // offsets as found by After
        bool fits;
    };
    const std::vector<Case> cases = {
        {"after the end marker", L + " :a " + L2 + " ! " + big, ":a", {{"a", 0}}, true},
        {"behind a jump to a label already passed", ":top " + L + " go top " + big + " :later " + L2 + " !", ":top",
         {{"top", 0}}, true},
        {"past it, no play", ":top " + L + " go top " + big + " :later " + L2 + " !", ":later", {}, false},
        {"a label behind it", ":top " + L + " go top " + big + " :later " + L2 + " !", ":top", {{"later", 0}}, false},
        {"on the way of a scan", "go a " + big + " :a " + L + " !", ":a", {}, false},
        {"a line before it, reached", L + " " + big + " !", "", {}, true},
        {"a definition after an end marker", L + " ! :x " + L2, "", {{"x", 0}}, false},
        {"a resume after an end marker", L + " ! :x " + L2, ":x", {}, false},
        {"an end marker as an operand, run past", "n ! :x " + L + " !", ":x", {{"x", 0}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const char *text = c.script.c_str();
        LabelRecords labels = c.labels;
        for (auto &l : labels) l.second = After(text, (":" + l.first).c_str());
        const int32_t offset = c.resumeAfter.empty() ? 0 : After(text, c.resumeAfter.c_str());
        SaveCheck check;
        EXPECT_NO_THROW(check = CheckAgainst(c.script, offset, labels));
        EXPECT_EQ(c.fits ? SAVE_FITS : SAVE_MISFIT, check.verdict) << check.report;
    }
}

// A slot counts as saved only when its file opens for reading; a save file that is
// read-only, or one we may not write, is kept and the save fails, saying why.
TEST_F(SaveTest, ASlotWeMayNotWriteOrReadIsNotOurs) {
    Save_NewGame();
    Save_Write("qms/save/2.qmd");
    const std::string old = Harness_ReadFile("qms/save/2.qmd");
    gameState.vars[1] = 5;  // the save that must not land
    struct Case {
        const char *what;
        mode_t mode;
        bool otherOwner;
        bool dropRight;  // as a player's game would run, not as root
    };
    const Case cases[] = {
        {"read-only, and we may write anything", 0444, false, false},
        {"read-only to a player", 0444, false, true},
        {"another player's", 0644, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, chmod("qms/save/2.qmd", c.mode));
        ASSERT_EQ(0, chown("qms/save/2.qmd", c.otherOwner ? 65534 : 0, c.otherOwner ? 65534 : 0));
        char report[SAVE_REPORT_MAX];
        std::optional<WithoutFileOverride> player;
        if (c.dropRight) player.emplace();
        ASSERT_TRUE(!player || player->Dropped());
        const bool saved = Save_TryWrite("qms/save/2.qmd", report, sizeof report);
        player.reset();
        EXPECT_FALSE(saved);
        EXPECT_STREQ("can not save to qms/save/2.qmd:Permission denied", report);
        EXPECT_EQ(old, Harness_ReadFile("qms/save/2.qmd"));
        EXPECT_EQ(1, std::distance(fs::directory_iterator("qms/save"), fs::directory_iterator())) << "no temporary";
    }
    ASSERT_EQ(0, chown("qms/save/2.qmd", 0, 0));
    ASSERT_EQ(0, chmod("qms/save/2.qmd", 0644));
    char report[SAVE_REPORT_MAX];
    EXPECT_TRUE(Save_TryWrite("qms/save/2.qmd", report, sizeof report)) << "writable again";

    // A file that exists but will not open for reading is no save.
    ASSERT_EQ(0, chmod("qms/save/2.qmd", 0000));
    EXPECT_TRUE(Save_IsFile("qms/save/2.qmd")) << "root reads it";
    {
        WithoutFileOverride player;
        ASSERT_TRUE(player.Dropped());
        EXPECT_FALSE(Save_IsFile("qms/save/2.qmd"));
    }
}

}  // namespace
