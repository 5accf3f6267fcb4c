// Sound: what the engine plays when, heard through SDL's disk audio driver. Each fixture
// is a pure tone of its own frequency; the test reads the samples the device wrote and
// finds, window by window, which tones sound (Goertzel's filter), then compares the
// sequence of tone sets with what the script asks for. Plays run on the real clock so
// that the audio device, which keeps its own time, sees the lines go by.
#include <SDL/SDL.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>  // mkfifo

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "engine/config.h"
#include "harness/harness.h"
#include "platform/sys.h"
#include "res/pkg.h"
#include "save/save.h"
#include "script/cmd.h"
#include "script/stage.h"
#include "sound/sound.h"
#include "ui/title.h"

namespace {

constexpr int kRate = SOUND_RATE;      // the fixtures are written at the device's rate
constexpr double kAmplitude = 8000;    // of every fixture tone: three together stay below clipping
constexpr int kWindow = 1024;          // samples per analysis window, about 23 ms
constexpr double kPresent = 0.15;      // a tone counts from this share of kAmplitude
constexpr int kMinRun = 4;             // shorter runs of one tone set are transitions

// Each fixture tone by the letter the timelines use for it.
const std::map<char, double> kTones = {
    {'A', 440}, {'B', 1000}, {'C', 1750}, {'D', 2500}, {'E', 660},
};

#define LINE6 "\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1" /* 啊啊啊啊啊啊 */
#define LINE2 "\xb0\xa1\xb0\xa1"                                 /* 啊啊 */
constexpr int kLine6Frames = 6 + 2;  // reveal (n + 1 frames) and the full frame

std::string Wav(double tone, double toneSeconds, double seconds) {
    return Harness_Wav(tone, toneSeconds, seconds, kRate, kAmplitude);
}

// Amplitude of `freq` in a Hann-windowed block of samples.
double ToneAmplitude(const std::vector<double> &x, size_t from, double freq) {
    const double k = 2 * cos(2 * M_PI * freq / kRate);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < kWindow; i++) {
        const double w = 0.5 - 0.5 * cos(2 * M_PI * i / (kWindow - 1));
        const double s0 = x[from + i] * w + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 4 * sqrt(power) / kWindow;  // the Hann window keeps half the amplitude
}

struct Heard {
    std::vector<std::string> windows;            // tone letters per window, "" silence
    std::map<char, std::vector<double>> levels;  // each tone's amplitude per window
};

// The device's file: 16-bit stereo at kRate, both channels the same.
Heard Listen(const std::string &path) {
    const std::string raw = Harness_ReadFile(path);
    std::vector<double> mono(raw.size() / 4);
    for (size_t i = 0; i < mono.size(); i++) {
        int16_t l, r;
        memcpy(&l, raw.data() + 4 * i, 2);
        memcpy(&r, raw.data() + 4 * i + 2, 2);
        mono[i] = (l + r) / 2.0;
    }
    Heard heard;
    for (size_t at = 0; at + kWindow <= mono.size(); at += kWindow) {
        std::string set;
        for (const auto &tone : kTones) {
            const double a = ToneAmplitude(mono, at, tone.second);
            heard.levels[tone.first].push_back(a);
            if (a > kPresent * kAmplitude) set += tone.first;
        }
        std::sort(set.begin(), set.end());
        heard.windows.push_back(set);
    }
    return heard;
}

// Runs of one tone set, transitions (runs under kMinRun windows) dropped, neighbours
// merged, and the silence before the first sound and after the last left out.
std::vector<std::string> Timeline(const Heard &heard) {
    std::vector<std::pair<std::string, int>> runs;
    for (const std::string &w : heard.windows) {
        if (!runs.empty() && runs.back().first == w)
            runs.back().second++;
        else
            runs.push_back({w, 1});
    }
    std::vector<std::string> out;
    for (const auto &r : runs) {
        if (r.second < kMinRun) continue;
        if (out.empty() ? r.first.empty() : out.back() == r.first) continue;
        out.push_back(r.first);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::string Joined(const std::vector<std::string> &timeline) {
    std::string s;
    for (const std::string &t : timeline) s += (s.empty() ? "" : " ") + (t.empty() ? "-" : t);
    return s;
}

// Median level of `tone` over the windows where exactly `set` sounds.
double LevelWhile(const Heard &heard, const std::string &set, char tone) {
    std::vector<double> v;
    for (size_t i = 0; i < heard.windows.size(); i++)
        if (heard.windows[i] == set) v.push_back(heard.levels.at(tone)[i]);
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

class SoundTest : public EngineTest {
protected:
    std::string audioFile;

    void SetUp() override {
        EngineTest::SetUp();
        audioFile = dir + "/audio.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);
        // One buffer's worth of real time per write, so the file keeps the play's pace.
        setenv("SDL_DISKAUDIODELAY", std::to_string(SOUND_BUFFER * 1000 / SOUND_RATE).c_str(), 1);
        Harness_WriteDebugGame();
        Harness_WriteFile("qms/media/a.wav", Wav(440, 1, 1));     // music: a seamless loop
        Harness_WriteFile("qms/media/pulse.wav", Wav(440, 0.25, 0.5));  // music: tone, rest
        Harness_WriteFile("qms/media/e.wav", Wav(660, 1, 1));     // another music
        Harness_WriteFile("qms/media/b.wav", Wav(1000, 0.3, 0.3));  // an effect
        Harness_WriteFile("qms/media/c.wav", Wav(1750, 4, 4));    // a long voice clip
        Harness_WriteFile("qms/media/d.wav", Wav(2500, 1, 1));    // title music
        Harness_RealTime(true);
    }
    void TearDown() override {
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        EngineTest::TearDown();
    }

    // Plays `script` from a new game with sound, OK pressed after each line's reveal
    // (every line here is LINE6, unless the test queues its own keys), and returns
    // what the device wrote.
    Heard Play(const std::string &script, int lines, const std::string &gameConfig = "!") {
        Harness_WriteFile("qms/media/config.qms", gameConfig);
        Config_LoadGame();
        for (int i = 1; i <= lines; i++) Harness_Tap(i * kLine6Frames, SDLK_z);
        Harness_WriteFile("qms/media/main.qms", script);
        Sound_Init();
        Save_NewGame();
        Cmd_Run();
        Sound_Quit();  // closes the file
        return Listen(audioFile);
    }
};

TEST_F(SoundTest, MusicLoopsAndStopsAndAnEffectOverlapsIt) {
    Heard heard = Play("bgm pulse.wav " LINE6 " " LINE6 " " LINE6 " bgm ~ " LINE6 " se b.wav " LINE6
                       " bgm a.wav se b.wav " LINE6 " !",
                       6);
    std::vector<std::string> t = Timeline(heard);
    ASSERT_GE(t.size(), 6u) << Joined(t);
    // The pulse: tone, rest, tone, ... over three lines, so the track came round again.
    int pulses = 0;
    size_t i = 0;
    for (; i < t.size() && (t[i] == "A" || t[i].empty()); i++) pulses += t[i] == "A";
    EXPECT_GE(pulses, 3) << "the music loops: " << Joined(t);
    // Then silence, the effect alone, silence, and the effect over new music.
    std::vector<std::string> rest(t.begin() + (long)i, t.end());
    EXPECT_EQ("B - AB A", Joined(rest)) << Joined(t);
}

TEST_F(SoundTest, VoiceStopsAtTheLineAfterItsOwnAndVolumesScale) {
    Heard heard = Play("bgm a.wav " LINE6 " se b.wav " LINE6 " voice c.wav " LINE6 " " LINE6 " !", 4,
                       "seVolume 50 voiceVolume 25 bgmVolume 100");
    EXPECT_EQ("A AB A AC A", Joined(Timeline(heard)));
    const double music = LevelWhile(heard, "A", 'A');
    EXPECT_NEAR(kAmplitude, music, 0.1 * kAmplitude);
    EXPECT_NEAR(0.5, LevelWhile(heard, "AB", 'B') / music, 0.08) << "seVolume 50";
    EXPECT_NEAR(0.25, LevelWhile(heard, "AC", 'C') / music, 0.06) << "voiceVolume 25";
}

TEST_F(SoundTest, CoverPictureSilencesEverythingUntilItCloses) {
    Harness_TapAfter(kLine6Frames, 0, SDLK_TAB);    // the cover, in the first line's wait
    Harness_TapAfter(kLine6Frames, 700, SDLK_z);    // closed after a while
    Harness_TapAfter(kLine6Frames, 400, SDLK_z);    // then on to the next line
    Harness_Tap(kLine6Frames + 2 + kLine6Frames, SDLK_z);  // the cover and the redraw: 2 flips
    Heard heard = Play("bgm a.wav voice c.wav " LINE6 " " LINE6 " !", 0);
    EXPECT_EQ("AC - AC A", Joined(Timeline(heard)));
}

TEST_F(SoundTest, SkippingStopsTheVoice) {
    // The voiced line is skipped at its second frame; a choice follows before the next
    // line, long enough to hear whether the voice went on.
    Harness_Key(2, SDLK_x, true);
    Harness_Key(4, SDLK_x, false);
    Harness_Tap(16, SDLK_z);  // the choice, after a dozen frames
    Harness_Tap(17 + kLine6Frames - 1, SDLK_z);
    Heard heard = Play("bg title.jpg bgm a.wav voice c.wav " LINE6 " si " LINE2 " sl se b.wav " LINE6 " !", 0);
    EXPECT_EQ("AC A AB A", Joined(Timeline(heard)));
}

TEST_F(SoundTest, ALoadFromTheSystemMenuRestoresTheSavedMusic) {
    const std::string script = "bg title.jpg bgm e.wav " LINE6 " " LINE6 " !";
    Harness_WriteFile("qms/media/main.qms", script);
    Save_NewGame();
    Str_Copy(gameState.bgName, sizeof gameState.bgName, "title.jpg", "test");
    gameState.scriptOffset = (int32_t)(script.rfind(" " LINE6) + 1);  // before the second line
    Str_Copy(soundMusic, sizeof soundMusic, "a.wav", "test");
    Save_Write("qms/save/0.qmd");

    // The menus and the slot screen keep the music playing; the load brings the saved one.
    // A menu takes a frame per pass; they are held a while so that they can be heard.
    Harness_Tap(kLine6Frames, SDLK_e);       // system menu
    Harness_Tap(kLine6Frames + 1, SDLK_s);   // to "load"
    Harness_TapAfter(kLine6Frames + 2, 300, SDLK_z);
    Harness_TapAfter(kLine6Frames + 3, 300, SDLK_z);  // slot 0
    Harness_TapAfter(0, 800, SDLK_z);  // the loaded line, once revealed
    Heard heard = Play(script, 0);
    EXPECT_EQ("E A", Joined(Timeline(heard)));
    EXPECT_STREQ("a.wav", soundMusic);
}

TEST_F(SoundTest, TitleMusicGivesWayToThePlayAndComesBack) {
    Harness_WriteFile("qms/media/config.qms", "titleBgm d.wav");
    Config_LoadGame();
    Harness_WriteFile("qms/media/main.qms", "bgm a.wav " LINE6 " !");
    Sound_Init();
    Harness_Tap(12, SDLK_z);  // the title: new game
    Harness_Tap(12 + kLine6Frames, SDLK_z);
    Harness_Tap(24 + kLine6Frames, SDLK_z);  // the title again: new game, a second play
    Harness_Tap(24 + kLine6Frames * 2, SDLK_z);
    for (int play = 0; play < 2; play++) {
        ASSERT_EQ(0, Title_Run(0));
        EXPECT_STREQ("d.wav", Sound_Playing());
        Save_NewGame();
        EXPECT_STREQ("", soundMusic) << "a new game starts without music";
        Cmd_Run();
        EXPECT_STREQ("a.wav", soundMusic);
    }
    Sound_Quit();
    EXPECT_EQ("D A D A", Joined(Timeline(Listen(audioFile))));
}

}  // namespace

namespace {

// The reports on sounds that cannot be played, and the game without an audio device:
// no listening here, so the silent device and the fake clock serve.
class SoundErrorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Harness_WriteDebugGame();
        Harness_WriteFile("qms/media/a.wav", Wav(440, 1, 1));
        Harness_WriteFile("qms/media/junk.ogg", "OggS but nothing a decoder can use");
    }
    void TearDown() override {
        debug = 0;  // so that the harness closes an open package
        EngineTest::TearDown();
    }
    // Runs a one-command script, packed with the sounds `members` unless in debug mode;
    // "" when it ends without a report.
    std::string Run(const std::string &command, const std::string &members = "a.wav junk.ogg") {
        Harness_WriteFile("qms/media/main.qms", command + " !");
        if (!debug) {
            Pkg_Close();
            const std::string tar = "tar --format=ustar -C qms/media -cf qms/game.qmp main.qms message.bmp message_name.bmp ";
            EXPECT_EQ(0, system((tar + members).c_str()));
            Pkg_Open("qms/game.qmp");
        }
        try {
            Save_NewGame();
            Cmd_Run();
        } catch (const FatalError &e) {
            Stage_FreeAll();  // a play cut short leaves its stage behind
            return e.what();
        }
        return "";
    }
};

TEST_F(SoundErrorTest, MissingAndUndecodableSoundsInBothModes) {
    Sound_Init();
    for (int mode = 1; mode >= 0; mode--) {
        SCOPED_TRACE(mode ? "debug" : "package");
        debug = mode;
        for (const char *command : {"bgm", "se", "voice"}) {
            SCOPED_TRACE(command);
            const std::string c = command;
            EXPECT_EQ("", Run(c + " a.wav"));
            EXPECT_EQ(mode ? "can not open sound:(path):qms/media/none.ogg" : "can not open sound in package:none.ogg",
                      Run(c + " none.ogg"));
            EXPECT_EQ(mode ? "can not load sound:(path):qms/media/junk.ogg" : "can not load sound:junk.ogg",
                      Run(c + " junk.ogg"));
            EXPECT_EQ("", Run(c + " ~"));
        }
        // A tar member name can be longer than the music's name field, and is refused.
        EXPECT_EQ("music name too long: 130 bytes, limit 127", Run("bgm " + std::string(130, 'm')));
    }
}

TEST_F(SoundErrorTest, WithoutAnAudioDeviceTheGamePlaysSilentlyWithOneLine) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    Sound_Init();
    EXPECT_EQ("", Run("bgm a.wav se a.wav voice a.wav"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    EXPECT_NE(std::string::npos, said.find("no audio device")) << said;
    EXPECT_STREQ("no-such-driver", getenv("SDL_AUDIODRIVER")) << "the player's choice is left as it was";
    EXPECT_STREQ("a.wav", soundMusic);
    // Still decoded, so a broken sound is the same report with a device or without.
    EXPECT_EQ("can not load sound:(path):qms/media/junk.ogg", Run("se junk.ogg"));
}

// ALSA prints its own lines when it finds no device (eight without a card, one for an
// unknown device name); only ours reach stderr.
TEST_F(SoundErrorTest, TheSoundLibrariesOwnLinesStayOffStderr) {
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "quillmere-no-such-device", 1);
    testing::internal::CaptureStderr();
    Sound_Init();
    const std::string result = Run("se a.wav");
    const std::string said = testing::internal::GetCapturedStderr();
    unsetenv("AUDIODEV");
    EXPECT_EQ("", result);
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    EXPECT_EQ(0u, said.find("sound: no audio device (")) << said;
}

int Threads(void) {
    int n = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.is_directory();
    return n;
}

// The device opens at the first sound: a game without any (no titleBgm, no sound
// command) never starts SDL's audio, its thread, or the disk driver's file.
TEST_F(SoundErrorTest, AGameWithoutSoundOpensNoDevice) {
    const std::string audioFile = dir + "/audio.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);
    Harness_WriteFile("qms/media/main.qms", LINE6 " !");
    const int threads = Threads();
    Sound_Init();
    Harness_Tap(12, SDLK_z);  // the title: new game
    Harness_Tap(12 + kLine6Frames, SDLK_z);
    ASSERT_EQ(0, Title_Run(0));
    Save_NewGame();
    Cmd_Run();
    EXPECT_EQ(0u, SDL_WasInit(SDL_INIT_AUDIO));
    EXPECT_EQ(threads, Threads());
    EXPECT_FALSE(std::filesystem::exists(audioFile));

    EXPECT_EQ("", Run("se a.wav"));  // the first sound opens it
    EXPECT_NE(0u, SDL_WasInit(SDL_INIT_AUDIO));
    EXPECT_TRUE(std::filesystem::exists(audioFile));
    Sound_Quit();
    unsetenv("SDL_DISKAUDIOFILE");
}

// Descriptors of this process open on `path`.
int OpenOn(const std::string &path) {
    const std::filesystem::path target = std::filesystem::canonical(path);
    int n = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        n += std::filesystem::read_symlink(entry.path(), ec) == target;
    }
    return n;
}

// Music is decoded from its file as it plays, never read whole: the file (or the
// package) stays open while the track plays, through a descriptor of its own. A name
// that is no regular file is refused at once, never waited on.
TEST_F(SoundErrorTest, MusicPlaysFromItsFile) {
    ASSERT_EQ(0, mkfifo("qms/media/fifo.wav", 0600));
    std::filesystem::create_directory("qms/media/folder.wav");
    Sound_Init();
    for (int mode = 1; mode >= 0; mode--) {
        SCOPED_TRACE(mode ? "debug" : "package");
        debug = mode;
        const std::string file = mode ? "qms/media/a.wav" : "qms/game.qmp";
        EXPECT_EQ("", Run("bgm a.wav"));
        const int base = mode ? 0 : 1;  // the package's own FILE
        EXPECT_EQ(base + 1, OpenOn(file)) << "while a.wav plays";
        EXPECT_EQ("", Run("bgm ~"));
        EXPECT_EQ(base, OpenOn(file)) << "once it stops";
        EXPECT_EQ("", Run("se a.wav"));
        EXPECT_EQ(base, OpenOn(file)) << "an effect is read whole and the file closed";
    }
    debug = 1;
    for (const char *command : {"bgm", "se", "voice"}) {
        for (const char *name : {"fifo.wav", "folder.wav"}) {
            EXPECT_EQ(std::string("can not open sound:(path):qms/media/") + name, Run(std::string(command) + " " + name))
                << command << " " << name;
        }
    }
}

// A WAV header and `dataBytes` bytes of silence (8-bit PCM is silent at 0x80).
std::string RawWav(int format, int channels, int rate, int blockAlign, int bits, size_t dataBytes) {
    std::string wav = "RIFF";
    auto put = [&wav](uint32_t v, int n) {
        for (int i = 0; i < n; i++) wav += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    put(static_cast<uint32_t>(36 + dataBytes), 4);
    wav += "WAVEfmt ";
    put(16, 4);
    put(format, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * blockAlign, 4);
    put(blockAlign, 2);
    put(bits, 2);
    wav += "data";
    put(static_cast<uint32_t>(dataBytes), 4);
    return wav + std::string(dataBytes, bits == 8 ? '\x80' : '\0');
}

// 8-bit mono at 8000 Hz: each byte decodes to 44100 / 8000 stereo 16-bit frames.
constexpr int kSmallRate = 8000;
constexpr size_t kClipFramesMax = 1521742;  // decodes to 33,554,412 bytes, the most under the limit

// An effect or a voice is decoded whole, so its decoded size is held to a limit, read
// from its headers before decoding; music streams and has none. Both decoders get
// the same verdict on a WAV without channels, rate or block alignment.
TEST_F(SoundErrorTest, ClipsAreHeldToADecodedSizeAndBrokenWavsRefusedAlike) {
    Harness_WriteFile("qms/media/edge.wav", RawWav(1, 1, kSmallRate, 1, 8, kClipFramesMax));
    Harness_WriteFile("qms/media/over.wav", RawWav(1, 1, kSmallRate, 1, 8, kClipFramesMax + 1));
    ASSERT_EQ(0, system(("sox -n -r " + std::to_string(kSmallRate) +
                         " -c 1 -C -1 qms/media/half.ogg synth 100 sine 440 vol 0.3").c_str()));
    // Two chained streams of 100 s: 200 s in all, over the limit where each is not.
    Harness_WriteFile("qms/media/twice.ogg",
                      Harness_ReadFile("qms/media/half.ogg") + Harness_ReadFile("qms/media/half.ogg"));
    Harness_WriteFile("qms/media/nochannels.wav", RawWav(1, 0, 44100, 2, 16, 4000));
    Harness_WriteFile("qms/media/norate.wav", RawWav(1, 1, 0, 2, 16, 4000));
    Harness_WriteFile("qms/media/noalign.wav", RawWav(1, 1, 44100, 0, 16, 4000));
    debug = 1;
    Sound_Init();
    // One frame more than the limit allows: 1,521,743 frames at 8000 Hz, 190.2 s.
    const std::string over = "(191 s decodes to 33554436 bytes, limit 33554432)";
    struct Case {
        std::string command, expected;
    } cases[] = {
        {"se edge.wav", ""},
        {"voice edge.wav", ""},
        {"se over.wav", "sound too large:(path):qms/media/over.wav " + over},
        {"voice over.wav", "sound too large:(path):qms/media/over.wav " + over},
        {"bgm over.wav", ""},
        {"se half.ogg", ""},
        {"se twice.ogg", "sound too large:(path):qms/media/twice.ogg (200 s decodes to 35280000 bytes, limit 33554432)"},
        {"bgm twice.ogg", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(c.expected, Run(c.command)) << c.command;
    for (const char *command : {"bgm", "se", "voice"}) {
        for (const char *name : {"nochannels.wav", "norate.wav", "noalign.wav"}) {
            EXPECT_EQ(std::string("can not load sound:(path):qms/media/") + name, Run(std::string(command) + " " + name))
                << command << " " << name;
        }
    }
    debug = 0;  // the package's report names the member
    EXPECT_EQ("sound too large:over.wav " + over, Run("se over.wav", "over.wav"));
}

// Shapes of damaged WAV found by fuzzing, on which the sound library's decoders free a
// buffer twice, allocate what a header claims, copy past a buffer or seek on for ever,
// and other kinds of sound it would try: each is refused before a decoder sees it (or,
// where the decoder copes, played), the same way with a device or without.
TEST_F(SoundErrorTest, DamagedWavsAndOtherKindsNeverReachTheDecoders) {
    const std::string good = RawWav(1, 1, kSmallRate, 1, 8, 800);
    std::string chunkPastEnd = good;  // a LIST chunk before the samples that claims 3 GB
    chunkPastEnd.insert(12, std::string("LIST\x00\x00\x00\xc0", 8) + "abcd");
    std::string junkFirst = good;  // a chunk the music decoder does not read before "fmt "
    junkFirst.insert(12, std::string("JUNK\x04\x00\x00\x00", 8) + "abcd");
    std::string noSamples = good.substr(0, 36);  // the header ends with the format
    std::string cutShort = RawWav(1, 2, kSmallRate, 4, 16, 4000);  // samples cut inside a frame
    cutShort.resize(cutShort.size() - 4000 + 1001);
    cutShort.replace(40, 4, std::string("\x00\x00\x00\x89", 4));  // and a length of 2 GB
    const std::string misaligned = RawWav(1, 4, kSmallRate, 2, 16, 9);  // 4 x 16-bit samples in 2 bytes
    std::string wrap = good;  // a chunk after the format whose length wraps a 32-bit walk to where it began
    wrap.insert(36, std::string("skip\xf8\xff\xff\xff", 8));
    const std::string flac = std::string("fLaC\x00\x00\x00\x22", 8) + std::string(34, '\xdc');
    Harness_WriteFile("qms/media/past.wav", chunkPastEnd);
    Harness_WriteFile("qms/media/junk.wav", junkFirst);
    Harness_WriteFile("qms/media/empty.wav", noSamples);
    Harness_WriteFile("qms/media/cut.wav", cutShort);
    Harness_WriteFile("qms/media/align.wav", misaligned);
    Harness_WriteFile("qms/media/a.flac", flac);
    Harness_WriteFile("qms/media/wrap.wav", wrap);
    debug = 1;
    Sound_Init();
    const std::string refused = "can not load sound:(path):qms/media/";
    struct Case {
        const char *name;
        std::string music, clip;  // what "bgm" and "se" say
    } cases[] = {
        {"past.wav", refused + "past.wav", refused + "past.wav"},
        {"junk.wav", refused + "junk.wav", ""},  // the clip decoder reads any order
        {"empty.wav", refused + "empty.wav", refused + "empty.wav"},
        {"cut.wav", refused + "cut.wav", ""},  // the music decoder refuses a length over 2 GB itself
        {"align.wav", refused + "align.wav", refused + "align.wav"},
        {"a.flac", refused + "a.flac", refused + "a.flac"},
        {"wrap.wav", refused + "wrap.wav", refused + "wrap.wav"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.music, Run(std::string("bgm ") + c.name)) << c.name;
        EXPECT_EQ(c.clip, Run(std::string("se ") + c.name)) << c.name;
    }
}
}  // namespace
