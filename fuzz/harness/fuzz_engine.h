// The fuzz targets' shared engine: a headless debug-mode game in a private folder, a
// scripted player, a budget that ends every input, and fatal reports turned into
// exceptions. A fatal report, a quit and a spent budget are normal outcomes of an
// input; a crash, a sanitizer report, a hang or a leak is a finding.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Why an input's run ended early; thrown through the engine and caught by FuzzEngine_Run.
enum FuzzEnd {
    FUZZ_FINISHED = 0,  // the code under test returned
    FUZZ_FATAL,         // Sys_Fatal: the engine refused the input, as it must
    FUZZ_QUIT,          // Sys_Quit: Esc or the close request
    FUZZ_BUDGET         // the input used up its polls or tokens (a script loop)
};

// Once per process: a fresh folder under /tmp as the working directory with a small
// debug-mode game (qms/config.qms, the interface pictures, two scenery pictures
// "bg.bmp" and "ch.bmp", a second script "b.qms", the synthetic font, qms/save/), the
// dummy video driver, the fake clock and every hook. Removed at exit. Called from
// LLVMFuzzerInitialize with its arguments, whose relative paths it makes absolute (and
// it adds -artifact_prefix= for the starting folder), since the folder changes.
void FuzzEngine_Init(int *argc, char ***argv);

// After every input: the engine back to its start (Game_Reset: whatever a run cut short
// left freed, the settings at their defaults) in debug mode; the SDL queue, the player
// and the saves the run wrote cleared.
void FuzzEngine_Reset(void);

// The scripted player for the next run: one press per Input_Poll, taken from `keys`
// (each byte picks a button, or Esc), then `idleKey` forever: 1 presses OK (Z) on
// every poll, 0 presses nothing.
void FuzzEngine_SetPlayer(const uint8_t *keys, size_t count, int idleKey);

// Limits of the next run; the run ends with FUZZ_BUDGET beyond them.
void FuzzEngine_SetBudget(int polls, int tokens);

// Runs `body`, catching the normal ends. `message` (may be null) receives the fatal
// report's text, FATAL_MAX bytes at most.
FuzzEnd FuzzEngine_Run(void (*body)(void), char *message, size_t size);

// Writes a file under the working directory (parent folders must exist).
void FuzzEngine_WriteFile(const char *path, const void *data, size_t size);
// Writes a WAV file of a few milliseconds of silence (16-bit mono), a sound the game
// can play.
void FuzzEngine_WriteSilence(const char *path);
// Reads a file whole into a malloc'd block; none when it cannot be read.
uint8_t *FuzzEngine_ReadFile(const char *path, size_t *size);

// Aborts with a message: an invariant of the engine does not hold for this input.
[[noreturn]] void FuzzEngine_Fail(const char *format, ...) __attribute__((format(printf, 1, 2)));
