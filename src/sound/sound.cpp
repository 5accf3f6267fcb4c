// Music, effects and voice: SDL_mixer's common calls only (open, load from a stream or
// memory, play, pause, volume, fade), so that every SDL_mixer the engine is built with
// plays them.
//
// Channels: the voice has channel 0 to itself (reserved, so effects never take it); the
// effects share the others. A chunk stays allocated while its channel may still play it
// and is freed when that channel is given another, or when everything stops.
#include "sound/sound.h"

#include <SDL/SDL.h>        // SDL_InitSubSystem, SDL_RWFromMem, SDL_GetError
#include <SDL/SDL_mixer.h>  // Mix_*
#include <fcntl.h>          // open: /dev/null
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>  // dup, dup2: stderr muted while the device opens

#include <inttypes.h>  // PRId64

#include "platform/settings.h"  // debug, bgmVolume, seVolume, voiceVolume, titleBgm
#include "platform/sys.h"       // Sys_Fatal, Str_Copy
#include "res/res.h"            // Res_MediaPath, MEDIA_PATH_MAX
#include "sound/probe.h"        // Probe_*
#include "sound/source.h"       // Source_*

constexpr int VOICE_CHANNEL = 0;
constexpr int CHANNELS = 1 + SOUND_EFFECT_CHANNELS;
constexpr int MIX_CHANNELS_OUT = 2;  // stereo
constexpr const char *FALLBACK_DRIVER = "dummy";  // SDL's silent device: decoding still works

char soundMusic[SOUND_NAME_MAX];

// A music track is decoded from its stream as it plays, so the stream lives as long as
// it does.
struct Track {
    Mix_Music *music;
    SDL_RWops *stream;
    char *data;  // what the stream reads from, when it is held in memory (Source_Open)
    char name[SOUND_NAME_MAX];
};

static struct {
    bool wanted;                // Sound_Init was called: the device opens at the first sound
    bool tried;                 // and that opening was tried, whatever came of it
    bool open;                  // Mix_OpenAudio succeeded (a real or the silent device)
    Track track;                // the music playing, or none
    Mix_Chunk *chunks[CHANNELS];  // what each channel plays or last played
    bool voiceHadLine;          // the voice playing has begun its dialogue line
    int nextSteal;              // effect channel taken when all are busy
} sound;

static int MixVolume(int32_t percent) { return percent * MIX_MAX_VOLUME / SOUND_VOLUME_MAX; }

static bool IsNone(const char *name) { return name[0] == '\0' || strcmp(name, "~") == 0; }

// SDL's back ends print their own diagnostics while they probe for a device (ALSA
// eight lines when there is no card); the one line Sound_Init promises says what
// matters, so stderr goes to /dev/null meanwhile. Returns the real stderr, or -1.
static int MuteStderr(void) {
    fflush(stderr);
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
    return saved;
}

static void RestoreStderr(int saved) {
    if (saved < 0) return;
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
}

static bool OpenDevice(void) {
    const int saved = MuteStderr();
    bool opened = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (opened && Mix_OpenAudio(SOUND_RATE, AUDIO_S16SYS, MIX_CHANNELS_OUT, SOUND_BUFFER) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        opened = false;
    }
    RestoreStderr(saved);
    return opened;
}

void Sound_Init(void) { sound.wanted = true; }

// Opens the device for the first sound: a game without sound never starts SDL's audio
// (its thread, and a slow probe on a computer without a card).
static void NeedDevice(void) {
    if (!sound.wanted || sound.tried) return;
    sound.tried = true;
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
    if (t->stream) SDL_RWclose(t->stream);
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
    sound.wanted = sound.tried = false;
    if (!sound.open) return;
    FreeTrack();
    for (int c = 0; c < CHANNELS; c++) FreeChannel(c);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sound.open = false;
}

// The name a failure shows: the path in debug mode, as the pictures' reports do.
static void Shown(char *dst, size_t size, const char *name) {
    if (debug) {
        char path[MEDIA_PATH_MAX];
        Res_MediaPath(path, sizeof path, name);
        Str_Format(dst, size, "sound path", "(path):%s", path);
    } else {
        Str_Copy(dst, size, name, "sound name");
    }
}

[[noreturn]] static void CannotDecode(const char *name) {
    char shown[MEDIA_PATH_MAX + 8];
    Shown(shown, sizeof shown, name);
    Sys_Fatal("can not load sound:%s", shown);
}

// What no decoder may see: a WAV without channels, rate or block alignment (the two
// decoders would judge it differently), and a clip that would decode to more than
// SOUND_CLIP_BYTES_MAX.
// A sound no decoder should see: damaged, or a WAV in an order the music decoder cannot read.
static bool Undecodable(const SoundProbe &probe, bool music) {
    return probe.broken || (music && probe.wav && !probe.musicWalks);
}

static bool Refused(const SoundProbe &probe, bool music) {
    return Undecodable(probe, music) || (!music && Probe_DecodedBytes(probe) > SOUND_CLIP_BYTES_MAX);
}

[[noreturn]] static void Refuse(const char *name, const SoundProbe &probe, bool music) {
    if (Undecodable(probe, music)) CannotDecode(name);
    char shown[MEDIA_PATH_MAX + 8];
    Shown(shown, sizeof shown, name);
    const int64_t seconds = probe.frames / probe.rate + (probe.frames % probe.rate != 0);
    Sys_Fatal("sound too large:%s (%" PRId64 " s decodes to %" PRId64 " bytes, limit %ld)", shown, seconds,
              Probe_DecodedBytes(probe), SOUND_CLIP_BYTES_MAX);
}

// A clip decoded whole, or none when there is no device to decode for.
static Mix_Chunk *LoadChunk(const char *name) {
    int32_t size = 0;
    char *held = nullptr;
    SDL_RWops *stream = Source_Open(name, &size, &held);
    // A WAV is judged by its chunk headers before it is read; an Ogg by its pages, once read.
    SoundProbe probe = Probe_InspectWav(Source_ReadAt, stream, size);
    char *data = Refused(probe, false) ? nullptr : Source_ReadAll(stream, size);
    SDL_RWclose(stream);
    free(held);
    if (Refused(probe, false)) Refuse(name, probe, false);
    if (!data) {
        char shown[MEDIA_PATH_MAX + 8];
        Shown(shown, sizeof shown, name);
        Sys_Fatal("can not read sound:%s", shown);
    }
    probe = Probe_Inspect(data, size);
    if (Refused(probe, false)) {
        free(data);
        Refuse(name, probe, false);
    }
    NeedDevice();
    if (!sound.open) {
        free(data);
        return nullptr;
    }
    Probe_TrimWav(data, size, probe);
    Mix_Chunk *chunk = Mix_LoadWAV_RW(SDL_RWFromMem(data, size), 1);
    free(data);
    if (!chunk) CannotDecode(name);
    return chunk;
}

// The music's stream and decoder, or none (no device): fatal when either fails.
static Track LoadTrack(const char *name) {
    Track t{};
    Str_Copy(t.name, sizeof t.name, name, "music name");
    int32_t size = 0;
    t.stream = Source_Open(name, &size, &t.data);
    const SoundProbe probe = Probe_InspectWav(Source_ReadAt, t.stream, size);
    if (Refused(probe, true)) {
        FreeLoaded(&t);
        Refuse(name, probe, true);
    }
    NeedDevice();
    if (sound.open && SDL_RWseek(t.stream, 0, RW_SEEK_SET) == 0) t.music = Mix_LoadMUS_RW(t.stream);
    if (!t.music) {
        const bool decoded = sound.open;
        FreeLoaded(&t);
        if (decoded) CannotDecode(name);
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
