// Music, sound effects and voice clips over SDL_mixer, decoded from memory (Ogg Vorbis or
// WAV, told apart by content). The script commands "bgm", "se" and "voice", the title's
// music and the pause under the cover picture all go through here; nothing else in the
// engine includes SDL_mixer.
//
// The device opens at the first sound a game plays, never before. Without one the game
// plays silently: one stderr line says so, and every call here still loads and decodes
// what it is given, so a missing or undecodable sound is the same fatal report with
// sound or without.
#pragma once

#include <stddef.h>  // size_t
#include <stdint.h>

constexpr int SOUND_NAME_MAX = 128;   // a sound's resource name, terminator included
constexpr int SOUND_FADE_MS = 250;    // a new music track fades in over this
constexpr int SOUND_RATE = 44100;     // mixing rate, Hz
constexpr int SOUND_BUFFER = 2048;    // sample frames per mixing pass: about 46 ms
constexpr int SOUND_EFFECT_CHANNELS = 8;  // effects playing at once; one more is the voice's
// An effect or a voice is decoded whole before it plays: at most this many bytes at the
// device's rate, 16-bit stereo (about 190 s). Beyond, "sound too large". Music streams.
constexpr long SOUND_CLIP_BYTES_MAX = 32L << 20;

extern char soundMusic[SOUND_NAME_MAX];  // the music of the play in progress, "" none; saved with it

// Lets the audio device open (SDL's own choice, SDL_AUDIODRIVER decides) when the first
// sound is loaded. When none opens, one line on stderr then, and a silent device in its
// place; the back ends' own diagnostics are kept off stderr. Safe to call again after
// Sound_Quit. Without it sounds are loaded and judged, never decoded.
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
// same fatal reports ("sound too large" included), and lets it go without playing it:
// for tools that check a game.
void Sound_Decode(const char *name, bool music);

// Seam for tests: the music actually playing, "" none (the title's or the play's).
const char *Sound_Playing(void);
