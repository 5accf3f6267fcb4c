// What a sound will decode to, read from its WAV or Ogg headers without decoding.
//
// SDL_mixer decodes an effect or a voice whole before it plays, into a buffer sized from
// the headers, so a small Ogg of an hour asks for hundreds of MB. The sound module holds
// clips to SOUND_CLIP_BYTES_MAX by what this finds; music is decoded as it plays.
#pragma once

#include <stdint.h>

struct SoundProbe {
    bool known;       // a WAV or an Ogg Vorbis whose length could be read
    bool broken;      // a WAV without its format or samples, a format with no channels, rate or block
                      // alignment, samples wider than 16 bits or floating point, or a chunk before the
                      // samples that runs past the end
    bool wav;         // a RIFF WAVE
    bool musicWalks;  // a WAV the music decoder can walk to its samples (see MusicWalk)
    int blockAlign;   // a WAV's bytes per block
    int64_t frames;   // sample frames at most, over every chained stream of an Ogg
    int64_t rate;     // Hz; the lowest of an Ogg's chained streams
};

// Reads `n` bytes at offset `at` of a sound into `dst`; false when they are not all there.
typedef bool (*ProbeRead)(void *source, int64_t at, unsigned char *dst, int n);

// A WAV's RIFF chunks (fmt and data) through `read`, `size` bytes in all: from chunk
// header to chunk header, so a long WAV costs a few small reads. An Ogg stream gives
// known false and broken false (its pages are not read here); any other content is
// broken: the game's sounds are WAV and Ogg.
SoundProbe Probe_InspectWav(ProbeRead read, void *source, int64_t size);
// Probe_InspectWav for a WAV in memory, or every page of an Ogg whose checksum holds
// (the decoder skips the rest): a stream's length is its last granule position. An Ogg
// with no Vorbis stream gives known false and broken false: the decoder then decides.
SoundProbe Probe_Inspect(const char *data, int32_t size);

// A WAV in memory (as `probe` found it) whose samples are cut short, by a recorder that
// stopped, is told the whole blocks it holds: the clip decoder allocates what the header
// claims, up to 4 GB, and copies past its buffer on a part of a block.
void Probe_TrimWav(char *data, int32_t size, const SoundProbe &probe);

// The bytes `probe` decodes to at the device's rate as 16-bit stereo; 0 unless known.
int64_t Probe_DecodedBytes(const SoundProbe &probe);
