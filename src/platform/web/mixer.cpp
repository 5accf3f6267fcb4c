// The browser build's SDL_mixer: the calls the sound module makes, played with Web
// Audio. Emscripten's own SDL_mixer emulation reads sounds through its RWops ids, which
// the engine's RWops (web/sdl.cpp) are not, and plays through media elements that a page
// may not start before the player acts. Here every sound is decoded whole by the
// browser (Ogg Vorbis, WAV) while the engine waits, and plays on one AudioContext that
// the first key or touch unlocks: a sound asked for before then, the title's music,
// starts at that press. Channels keep SDL_mixer's rules: the reserved ones are never
// picked by -1, a busy channel is not free, and freeing a chunk or music stops it.
#include <SDL/SDL_mixer.h>  // Mix_*
#include <emscripten.h>     // EM_JS
#include <stdlib.h>

#include "platform/web/sdl.h"  // Web_ReadRest

struct _Mix_Music {
    int id;  // the decoded buffer in Module.qmMix.buffers
};

extern "C" {

// The mixer state lives in Module.qmMix so that the tests can see it.
EM_JS(int, WebMix_Open, (void), {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return -1;
    var mix = Module.qmMix;
    if (!mix) {
        var ctx;
        // 'playback': long buffers, fewer wake-ups; a visual novel needs no low latency.
        try { ctx = new Context({ latencyHint: 'playback' }); } catch (e) { return -1; }
        mix = Module.qmMix = { ctx: ctx, buffers: {}, nextId: 1, channels: [], reserved: 0,
            music: null, musicVolume: 1, musicPaused: false };
        mix.musicGain = ctx.createGain();
        mix.musicGain.connect(ctx.destination);
        var unlock = function() { if (ctx.state === 'suspended') ctx.resume(); };
        ['keydown', 'touchstart', 'pointerdown'].forEach(function(type) {
            document.addEventListener(type, unlock, true);
        });
        // The source of a channel or of the music, started `offset` s into `buffer`.
        mix.start = function(slot, gain, buffer, loop, offset) {
            var source = ctx.createBufferSource();
            source.buffer = buffer;
            source.loop = loop;
            source.connect(gain);
            source.onended = function() { if (slot.source === source && !slot.paused) slot.source = null; };
            source.start(0, offset % buffer.duration);
            slot.source = source;
            slot.buffer = buffer;
            slot.loop = loop;
            slot.startedAt = ctx.currentTime - offset;
            slot.paused = false;
        };
        mix.stop = function(slot) {
            if (slot.source) { slot.source.onended = null; try { slot.source.stop(); } catch (e) {} }
            slot.source = null;
            slot.paused = false;
        };
        mix.pause = function(slot) {
            if (!slot.source || slot.paused) return;
            slot.offset = mix.ctx.currentTime - slot.startedAt;
            slot.source.onended = null;
            try { slot.source.stop(); } catch (e) {}
            slot.paused = true;
        };
        mix.resume = function(slot, gain) {
            if (!slot.paused) return;
            mix.start(slot, gain, slot.buffer, slot.loop, slot.offset);
        };
    }
    return 0;
});

int Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunksize) {
    (void)frequency, (void)format, (void)channels, (void)chunksize;  // the browser's own
    return WebMix_Open();
}

EM_JS(void, WebMix_HaltAll, (void), {
    var mix = Module.qmMix;
    if (!mix) return;
    mix.channels.forEach(function(c) { mix.stop(c); });
    if (mix.music) mix.stop(mix.music);
});

void Mix_CloseAudio(void) { WebMix_HaltAll(); }  // the context stays: it is unlocked once

EM_JS(int, WebMix_AllocateChannels, (int count), {
    var mix = Module.qmMix;
    if (!mix || count < 0) return mix ? mix.channels.length : 0;
    while (mix.channels.length > count) mix.stop(mix.channels.pop());
    while (mix.channels.length < count) {
        var gain = mix.ctx.createGain();
        gain.connect(mix.ctx.destination);
        mix.channels.push({ gain: gain, volume: 128, source: null, paused: false });
    }
    return count;
});

EM_JS(int, WebMix_ReserveChannels, (int count), {
    var mix = Module.qmMix;
    if (!mix) return 0;
    mix.reserved = Math.max(0, Math.min(count, mix.channels.length));
    return mix.reserved;
});

// Decodes `size` bytes; the engine waits (an Asyncify import). Returns the buffer's id,
// or 0 when the browser cannot decode them.
EM_JS(int, WebMix_Decode, (const Uint8 *data, int size), {
    return Asyncify.handleSleep(function(wakeUp) {
        var mix = Module.qmMix;
        var bytes = HEAPU8.slice(data, data + size).buffer;
        var done = function(id) {
            try { wakeUp(id); } catch (e) { if (!(e instanceof ExitStatus) && e !== 'unwind') throw e; }
        };
        if (!mix) { done(0); return; }
        mix.ctx.decodeAudioData(bytes).then(function(buffer) {
            var id = mix.nextId++;
            mix.buffers[id] = buffer;
            done(id);
        }, function() { done(0); });
    });
});

EM_JS(void, WebMix_Forget, (int id), {
    var mix = Module.qmMix;
    if (!mix) return;
    var buffer = mix.buffers[id];
    mix.channels.forEach(function(c) { if (c.buffer === buffer) mix.stop(c); });
    if (mix.music && mix.music.buffer === buffer) mix.stop(mix.music);
    delete mix.buffers[id];
});

static int DecodeStream(SDL_RWops *src) {
    int size = 0;
    Uint8 *data = Web_ReadRest(src, &size);
    if (!data) return 0;
    int id = WebMix_Decode(data, size);
    free(data);
    return id;
}

Mix_Chunk *Mix_LoadWAV_RW(SDL_RWops *src, int freesrc) {
    if (!src) return NULL;
    int id = DecodeStream(src);
    if (freesrc) SDL_RWclose(src);
    if (!id) return NULL;
    Mix_Chunk *chunk = static_cast<Mix_Chunk *>(calloc(1, sizeof *chunk));
    if (!chunk) {
        WebMix_Forget(id);
        return NULL;
    }
    chunk->allocated = 1;
    chunk->alen = (Uint32)id;  // no samples in memory here: the length field names the buffer
    chunk->volume = MIX_MAX_VOLUME;
    return chunk;
}

void Mix_FreeChunk(Mix_Chunk *chunk) {
    if (!chunk) return;
    WebMix_Forget((int)chunk->alen);
    free(chunk);
}

Mix_Music *Mix_LoadMUS_RW(SDL_RWops *rw) {
    if (!rw) return NULL;
    long at = SDL_RWtell(rw);
    int id = DecodeStream(rw);
    SDL_RWseek(rw, at, RW_SEEK_SET);  // the caller still owns the stream
    if (!id) return NULL;
    Mix_Music *music = static_cast<Mix_Music *>(malloc(sizeof *music));
    if (!music) {
        WebMix_Forget(id);
        return NULL;
    }
    music->id = id;
    return music;
}

void Mix_FreeMusic(Mix_Music *music) {
    if (!music) return;
    WebMix_Forget(music->id);
    free(music);
}

EM_JS(int, WebMix_Play, (int channel, int id, int loops), {
    var mix = Module.qmMix;
    var buffer = mix && mix.buffers[id];
    if (!buffer) return -1;
    if (channel < 0) {
        channel = -1;
        for (var i = mix.reserved; i < mix.channels.length; i++) {
            if (!mix.channels[i].source) { channel = i; break; }
        }
        if (channel < 0) return -1;
    }
    var slot = mix.channels[channel];
    if (!slot) return -1;
    mix.stop(slot);
    mix.start(slot, slot.gain, buffer, loops !== 0, 0);
    mix.clipsStarted = (mix.clipsStarted || 0) + 1;  // for the tests
    if (loops > 0) slot.source.stop(mix.ctx.currentTime + buffer.duration * (loops + 1));
    return channel;
});

int Mix_PlayChannelTimed(int channel, Mix_Chunk *chunk, int loops, int ticks) {
    (void)ticks;  // the engine never cuts a clip short by time
    if (!chunk) return -1;
    return WebMix_Play(channel, (int)chunk->alen, loops);
}

// Channel `channel`, or every channel for -1: SDL_mixer answers the average volume.
EM_JS(int, WebMix_Volume, (int channel, int volume), {
    var mix = Module.qmMix;
    if (!mix) return 0;
    var slots = channel < 0 ? mix.channels : [mix.channels[channel]].filter(Boolean);
    if (!slots.length) return 0;
    var before = Math.round(slots.reduce(function(n, c) { return n + c.volume; }, 0) / slots.length);
    if (volume >= 0) {
        volume = Math.min(volume, 128);
        slots.forEach(function(c) { c.volume = volume; c.gain.gain.value = volume / 128; });
    }
    return before;
});

EM_JS(int, WebMix_HaltChannel, (int channel), {
    var mix = Module.qmMix;
    if (!mix) return 0;
    (channel < 0 ? mix.channels : [mix.channels[channel]].filter(Boolean)).forEach(function(c) { mix.stop(c); });
    return 0;
});

EM_JS(void, WebMix_Pause, (int channel), {
    var mix = Module.qmMix;
    if (!mix) return;
    (channel < 0 ? mix.channels : [mix.channels[channel]].filter(Boolean)).forEach(function(c) { mix.pause(c); });
});

EM_JS(void, WebMix_Resume, (int channel), {
    var mix = Module.qmMix;
    if (!mix) return;
    (channel < 0 ? mix.channels : [mix.channels[channel]].filter(Boolean)).forEach(function(c) { mix.resume(c, c.gain); });
});

EM_JS(int, WebMix_FadeInMusic, (int id, int loops, int ms, double position), {
    var mix = Module.qmMix;
    var buffer = mix && mix.buffers[id];
    if (!buffer) return -1;
    if (!mix.music) mix.music = { source: null, paused: false };
    mix.stop(mix.music);
    var now = mix.ctx.currentTime;
    mix.musicGain.gain.cancelScheduledValues(now);
    mix.musicGain.gain.setValueAtTime(0, now);
    mix.musicGain.gain.linearRampToValueAtTime(mix.musicVolume, now + ms / 1000);
    mix.start(mix.music, mix.musicGain, buffer, loops !== 0, position);
    if (loops > 0) mix.music.source.stop(now + buffer.duration * loops);
    return 0;
});

int Mix_FadeInMusicPos(Mix_Music *music, int loops, int ms, double position) {
    if (!music) return -1;
    return WebMix_FadeInMusic(music->id, loops, ms, position);
}

EM_JS(int, WebMix_VolumeMusic, (int volume), {
    var mix = Module.qmMix;
    if (!mix) return 0;
    var before = Math.round(mix.musicVolume * 128);
    if (volume >= 0) {
        mix.musicVolume = Math.min(volume, 128) / 128;
        mix.musicGain.gain.cancelScheduledValues(mix.ctx.currentTime);
        mix.musicGain.gain.value = mix.musicVolume;
    }
    return before;
});

EM_JS(int, WebMix_HaltMusic, (void), {
    var mix = Module.qmMix;
    if (mix && mix.music) mix.stop(mix.music);
    return 0;
});

EM_JS(void, WebMix_PauseMusic, (void), {
    var mix = Module.qmMix;
    if (mix && mix.music) mix.pause(mix.music);
});

EM_JS(void, WebMix_ResumeMusic, (void), {
    var mix = Module.qmMix;
    if (mix && mix.music) mix.resume(mix.music, mix.musicGain);
});


int Mix_AllocateChannels(int count) { return WebMix_AllocateChannels(count); }
int Mix_ReserveChannels(int count) { return WebMix_ReserveChannels(count); }
int Mix_Volume(int channel, int volume) { return WebMix_Volume(channel, volume); }
int Mix_HaltChannel(int channel) { return WebMix_HaltChannel(channel); }
void Mix_Pause(int channel) { WebMix_Pause(channel); }
void Mix_Resume(int channel) { WebMix_Resume(channel); }
int Mix_VolumeMusic(int volume) { return WebMix_VolumeMusic(volume); }
int Mix_HaltMusic(void) { return WebMix_HaltMusic(); }
void Mix_PauseMusic(void) { WebMix_PauseMusic(); }
void Mix_ResumeMusic(void) { WebMix_ResumeMusic(); }

}  // extern "C"
