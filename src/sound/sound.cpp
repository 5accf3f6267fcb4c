// Music, effects and voice: SDL_mixer's common calls only (open, load from memory, play,
// pause, volume, fade), so that every SDL_mixer the engine is built with plays them.
//
// Channels: the voice has channel 0 to itself (reserved, so effects never take it); the
// effects share the others. A chunk stays allocated while its channel may still play it
// and is freed when that channel is given another, or when everything stops.
#include "sound/sound.h"

#include <SDL/SDL.h>        // SDL_InitSubSystem, SDL_RWFromMem, SDL_GetError
#include <SDL/SDL_mixer.h>  // Mix_*
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/settings.h"  // debug, bgmVolume, seVolume, voiceVolume, titleBgm
#include "platform/sys.h"       // Sys_Fatal, Str_Copy
#include "res/res.h"            // Res_LoadSound, Res_MediaPath, MEDIA_PATH_MAX

constexpr int VOICE_CHANNEL = 0;
constexpr int CHANNELS = 1 + SOUND_EFFECT_CHANNELS;
constexpr int MIX_CHANNELS_OUT = 2;  // stereo
constexpr const char *FALLBACK_DRIVER = "dummy";  // SDL's silent device: decoding still works

char soundMusic[SOUND_NAME_MAX];

// A music track streams from its bytes while it plays, so they live as long as it does.
struct Track {
    Mix_Music *music;
    SDL_RWops *stream;
    char *data;
    char name[SOUND_NAME_MAX];
};

static struct {
    bool open;                  // Mix_OpenAudio succeeded (a real or the silent device)
    Track track;                // the music playing, or none
    Mix_Chunk *chunks[CHANNELS];  // what each channel plays or last played
    bool voiceHadLine;          // the voice playing has begun its dialogue line
    int nextSteal;              // effect channel taken when all are busy
} sound;

static int MixVolume(int32_t percent) { return percent * MIX_MAX_VOLUME / SOUND_VOLUME_MAX; }

static bool IsNone(const char *name) { return name[0] == '\0' || strcmp(name, "~") == 0; }

static bool OpenDevice(void) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return false;
    if (Mix_OpenAudio(SOUND_RATE, AUDIO_S16SYS, MIX_CHANNELS_OUT, SOUND_BUFFER) == 0) return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

void Sound_Init(void) {
    if (sound.open) return;
    if (!OpenDevice()) {
        fprintf(stderr, "sound: no audio device (%s); the game plays silently\n", SDL_GetError());
        fflush(stderr);
        // The silent device keeps decoding, and with it the reports on broken sounds.
        const char *chosen = getenv("SDL_AUDIODRIVER");
        char *saved = chosen ? strdup(chosen) : nullptr;  // the player's choice, put back after
        setenv("SDL_AUDIODRIVER", FALLBACK_DRIVER, 1);
        const bool silent = OpenDevice();
        if (saved)
            setenv("SDL_AUDIODRIVER", saved, 1);
        else
            unsetenv("SDL_AUDIODRIVER");
        free(saved);
        if (!silent) return;  // not even that: sounds are still loaded, never decoded
    }
    sound.open = true;
    Mix_AllocateChannels(CHANNELS);
    Mix_ReserveChannels(1);  // channel 0: the voice
    Mix_VolumeMusic(MixVolume(bgmVolume));
    Mix_Volume(VOICE_CHANNEL, MixVolume(voiceVolume));
    for (int c = VOICE_CHANNEL + 1; c < CHANNELS; c++) Mix_Volume(c, MixVolume(seVolume));
}

static void FreeLoaded(Track *t) {
    if (t->music) Mix_FreeMusic(t->music);
    if (t->stream) SDL_RWclose(t->stream);  // close: the compat layer frees its own stream only then
    free(t->data);
    *t = Track{};
}

static void FreeTrack(void) {
    if (sound.track.music) Mix_HaltMusic();
    FreeLoaded(&sound.track);
}

static void FreeChannel(int channel) {
    if (!sound.chunks[channel]) return;
    Mix_HaltChannel(channel);
    Mix_FreeChunk(sound.chunks[channel]);
    sound.chunks[channel] = nullptr;
}

void Sound_Quit(void) {
    if (!sound.open) return;
    FreeTrack();
    for (int c = 0; c < CHANNELS; c++) FreeChannel(c);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sound.open = false;
}

// The name a decoding failure shows: the path in debug mode, as the pictures' reports do.
[[noreturn]] static void CannotDecode(const char *name) {
    if (debug) {
        char path[MEDIA_PATH_MAX];
        Res_MediaPath(path, sizeof path, name);
        Sys_Fatal("can not load sound:(path):%s", path);
    }
    Sys_Fatal("can not load sound:%s", name);
}

// A clip decoded whole, or none when there is no device to decode for.
static Mix_Chunk *LoadChunk(const char *name) {
    int32_t size = 0;
    char *data = Res_LoadSound(name, &size);
    if (!sound.open) {
        free(data);
        return nullptr;
    }
    Mix_Chunk *chunk = Mix_LoadWAV_RW(SDL_RWFromMem(data, size), 1);
    free(data);
    if (!chunk) CannotDecode(name);
    return chunk;
}

// The music's bytes and decoder, or none (no device): fatal when either fails.
static Track LoadTrack(const char *name) {
    Track t{};
    Str_Copy(t.name, sizeof t.name, name, "music name");
    int32_t size = 0;
    t.data = Res_LoadSound(name, &size);
    if (!sound.open) {
        free(t.data);
        t.data = nullptr;
        return t;
    }
    t.stream = SDL_RWFromMem(t.data, size);
    t.music = t.stream ? Mix_LoadMUS_RW(t.stream) : nullptr;
    if (!t.music) {
        if (t.stream) SDL_RWclose(t.stream);
        free(t.data);
        CannotDecode(name);
    }
    return t;
}

void Sound_Music(const char *name) {
    if (IsNone(name)) {
        FreeTrack();
        soundMusic[0] = '\0';
        return;
    }
    char chosen[SOUND_NAME_MAX];
    Str_Copy(chosen, sizeof chosen, name, "music name");
    if (sound.track.music && strcmp(sound.track.name, chosen) == 0) {  // already playing
        Str_Copy(soundMusic, sizeof soundMusic, chosen, "music name");
        return;
    }
    // Loaded before the old one stops: a broken track ends the program with the old
    // one still in place.
    Track next = LoadTrack(chosen);
    FreeTrack();
    Str_Copy(soundMusic, sizeof soundMusic, chosen, "music name");
    if (!next.music) return;
    sound.track = next;
    Mix_FadeInMusicPos(sound.track.music, -1, SOUND_FADE_MS, 0.0);
}

void Sound_Decode(const char *name, bool music) {
    if (music) {
        Track t = LoadTrack(name);
        FreeLoaded(&t);
        return;
    }
    Mix_Chunk *chunk = LoadChunk(name);
    if (chunk) Mix_FreeChunk(chunk);
}

void Sound_Effect(const char *name) {
    if (IsNone(name)) {
        for (int c = VOICE_CHANNEL + 1; c < CHANNELS; c++) FreeChannel(c);
        return;
    }
    Mix_Chunk *chunk = LoadChunk(name);
    if (!chunk) return;
    int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel < 0) {  // every effect channel busy: the next one in turn gives way
        channel = VOICE_CHANNEL + 1 + sound.nextSteal;
        sound.nextSteal = (sound.nextSteal + 1) % SOUND_EFFECT_CHANNELS;
        channel = Mix_PlayChannel(channel, chunk, 0);
        if (channel < 0) {
            Mix_FreeChunk(chunk);
            return;
        }
    }
    // The channel plays the new chunk now, so the one it held before can go.
    Mix_Chunk *old = sound.chunks[channel];
    sound.chunks[channel] = chunk;
    if (old) Mix_FreeChunk(old);
}

void Sound_StopVoice(void) {
    FreeChannel(VOICE_CHANNEL);
    sound.voiceHadLine = false;
}

void Sound_Voice(const char *name) {
    if (IsNone(name)) {
        Sound_StopVoice();
        return;
    }
    Mix_Chunk *chunk = LoadChunk(name);
    Sound_StopVoice();
    if (!chunk) return;
    if (Mix_PlayChannel(VOICE_CHANNEL, chunk, 0) < 0) {
        Mix_FreeChunk(chunk);
        return;
    }
    sound.chunks[VOICE_CHANNEL] = chunk;
}

void Sound_LineBegins(void) {
    if (!sound.chunks[VOICE_CHANNEL]) return;
    if (sound.voiceHadLine)
        Sound_StopVoice();
    else
        sound.voiceHadLine = true;
}

void Sound_Pause(void) {
    if (!sound.open) return;
    Mix_Pause(-1);
    Mix_PauseMusic();
}

void Sound_Resume(void) {
    if (!sound.open) return;
    Mix_Resume(-1);
    Mix_ResumeMusic();
}

// Plays `name` as the music without making it the play's.
static void PlayOnly(const char *name) {
    char kept[SOUND_NAME_MAX];
    Str_Copy(kept, sizeof kept, soundMusic, "music name");
    Sound_Music(name);
    Str_Copy(soundMusic, sizeof soundMusic, kept, "music name");
}

void Sound_Restore(void) {
    Sound_StopVoice();
    Sound_Effect("~");
    PlayOnly(soundMusic);
}

void Sound_Title(void) { PlayOnly(titleBgm); }

const char *Sound_Playing(void) { return sound.track.name; }
