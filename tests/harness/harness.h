// Headless test harness: dummy video driver with real surfaces, a fake clock, key
// events delivered at chosen frames, screenshots after chosen frames, and fatal
// reports turned into exceptions. Every test that touches the engine derives from
// EngineTest, which also runs in a fresh temporary working directory (the engine reads
// everything from ./qms).
#pragma once

#include <gtest/gtest.h>
#include <SDL/SDL.h>

#include <stdint.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Thrown by Sys_Fatal while the harness is active; what() is the formatted message.
struct FatalError : std::runtime_error {
    explicit FatalError(const std::string &m) : std::runtime_error(m) {}
};
// Thrown by Sys_Quit (Esc, window close) while the harness is active.
struct QuitCalled {};
// Thrown when a screen loop keeps polling after every queued event was delivered:
// the test forgot the key that ends the loop.
struct HarnessStuck : std::runtime_error {
    explicit HarnessStuck(const std::string &m) : std::runtime_error(m) {}
};

// Queue a key event, delivered by the first Input_Poll after `frame` flips have been
// made (frame 0: the very first poll). Events are delivered in queue order.
void Harness_Key(int frame, int sdlKey, bool down);
// Down at `frame`, up at `frame + 1` (a press a screen can see once).
void Harness_Tap(int frame, int sdlKey);
// A mouse button (SDL_BUTTON_*) down at (x, y) at `frame` and up at `frame + 1`, queued with the keys.
void Harness_Click(int frame, int button, int x, int y);
// A press made `ms` on the clock after the previous queued event was delivered, and no
// earlier than `frame` flips: for screens that wait without drawing (the cover picture).
void Harness_TapAfter(int frame, Uint32 ms, int sdlKey);
// On: every wait of the fake clock also sleeps that long for real, so that what runs on
// its own clock (the audio device) sees the play's time pass. Off at every SetUp.
void Harness_RealTime(bool on);
// Take a copy of `screen` right after flip number `frame` (1 is the first flip).
void Harness_Capture(int frame);
// The copy taken for `frame`, or none if that frame was never flipped. Owned by the harness.
SDL_Surface *Harness_Shot(int frame);
int Harness_Frames(void);      // flips so far (videoFrames)
// Reads a pixel of a surface as the raw pixel value (any depth).
Uint32 Harness_Pixel(SDL_Surface *s, int x, int y);
// Maps RGB for screen's format.
Uint32 Harness_Rgb(int r, int g, int b);

// The label list as (name, offset) pairs in recording order.
typedef std::vector<std::pair<std::string, int32_t>> LabelRecords;
LabelRecords Harness_Labels(void);

// Files under the test's temporary working directory; parent folders are made.
void Harness_WriteFile(const std::string &path, const std::string &bytes);
std::string Harness_ReadFile(const std::string &path);
// Runs `command` through the shell and returns what it wrote on stdout; *status is its
// exit status, or -1 when it could not run or did not exit.
std::string Harness_Run(const std::string &command, int *status);
// A BMP of w x h filled with (r, g, b), 24-bit.
void Harness_WriteBmp(const std::string &path, int w, int h, int r, int g, int b);
// A mono 16-bit WAV at `rate`: a sine of `tone` Hz (0: silence) at `amplitude` for
// `toneSeconds`, then silence up to `seconds`. A whole number of cycles loops seamlessly.
std::string Harness_Wav(double tone, double toneSeconds, double seconds, int rate = 44100,
                        double amplitude = 8000);
// A synthetic HZK12 font of all 94x94 cells: every glyph a solid 12x12 block (rows
// 0xFF 0xF0), so each drawn character is an exact square; `Harness_WriteFontCell`
// changes one cell afterwards.
void Harness_WriteFont(const std::string &path = "qms/hzk12.hzk");
void Harness_WriteFontCell(const std::string &path, unsigned char hi, unsigned char lo,
                           const unsigned char bits[24]);
// A minimal debug-mode game: qms/config.qms with "debug", qms/media/config.qms with
// `gameConfig`, message.bmp 300x60, message_name.bmp 60x20, select.bmp 200x20,
// title.jpg/back_save.jpg/back_load.jpg (BMP content 320x240), qms/escape.jpg, the
// synthetic font and qms/save/. Scripts are added by the test.
void Harness_WriteDebugGame(const std::string &gameConfig = "!");
// Installs `script` as main.qms of the debug game through a new game, after freeing what
// a play cut short by an earlier fatal report left on the stage; Harness_Play runs it.
void Harness_Install(const std::string &script);
void Harness_Play(const std::string &script);

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;     // temp cwd, dummy driver, Video_Init, hooks, fake clock
    void TearDown() override;  // frees what the engine left, SDL_Quit, back to the old cwd
    std::string dir;           // the temporary working directory
};
