// Music, sound effects and voice clips over SDL_mixer, decoded from memory (Ogg Vorbis or
// WAV, told apart by content). The script commands "bgm", "se" and "voice", the title's
// music and the pause under the cover picture all go through here; nothing else in the
// engine includes SDL_mixer.
//
// Without an audio device the game plays silently: Sound_Init says so in one stderr
// line and every call here still loads and decodes what it is given, so a missing or
// undecodable sound is the same fatal report with sound or without.
#pragma once

#include <stddef.h>  // size_t
#include <stdint.h>

constexpr int SOUND_NAME_MAX = 128;   // a sound's resource name, terminator included
constexpr int SOUND_FADE_MS = 250;    // a new music track fades in over this
constexpr int SOUND_RATE = 44100;     // mixing rate, Hz
constexpr int SOUND_BUFFER = 2048;    // sample frames per mixing pass: about 46 ms
constexpr int SOUND_EFFECT_CHANNELS = 8;  // effects playing at once; one more is the voice's

extern char soundMusic[SOUND_NAME_MAX];  // the music of the play in progress, "" none; saved with it

// Opens the audio device (SDL's own choice, SDL_AUDIODRIVER decides). When none opens,
// one line on stderr and a silent device in its place. Safe to call again after Sound_Quit.
void Sound_Init(void);
void Sound_Quit(void);  // stops and frees everything, closes the device

// "bgm": plays `name` in a loop in place of the music playing, fading it in; "" or "~"
// stops the music. The name already playing goes on undisturbed. Sets soundMusic.
void Sound_Music(const char *name);
// "se": plays `name` once beside whatever plays; "" or "~" stops every effect.
void Sound_Effect(const char *name);
// "voice": plays `name` once in place of the voice playing; "" or "~" stops the voice.
// A voice belongs to the next dialogue line: it stops when the line after that begins.
void Sound_Voice(const char *name);

void Sound_LineBegins(void);  // a dialogue line is about to show (see Sound_Voice)
void Sound_StopVoice(void);   // the player skips on

void Sound_Pause(void);   // everything falls silent where it is (the cover picture)
void Sound_Resume(void);  // and goes on from there

// The music of the play after a new game or a load: soundMusic plays (or silence); the
// voice and the effects stop.
void Sound_Restore(void);
void Sound_Title(void);  // the title screen's music (setting titleBgm), or silence

// Loads and decodes `name` as "bgm" (music) or "se" and "voice" (a clip) would, with the
// same fatal reports, and lets it go without playing it: for tools that check a game.
void Sound_Decode(const char *name, bool music);

// Seam for tests: the music actually playing, "" none (the title's or the play's).
const char *Sound_Playing(void);
