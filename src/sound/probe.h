// What a sound will decode to, read from its WAV or Ogg headers without decoding.
//
// SDL_mixer decodes an effect or a voice whole before it plays, into a buffer sized from
// the headers, so a small Ogg of an hour asks for hundreds of MB. The sound module holds
// clips to SOUND_CLIP_BYTES_MAX by what this finds; music is decoded as it plays.
#pragma once

#include <stdint.h>

struct SoundProbe {
    bool known;       // a WAV or an Ogg Vorbis whose length could be read
    bool broken;      // a WAV whose format has no channels, no rate or no block alignment
    int64_t frames;   // sample frames at most, over every chained stream of an Ogg
    int64_t rate;     // Hz; the lowest of an Ogg's chained streams
};

// Reads `n` bytes at offset `at` of a sound into `dst`; false when they are not all there.
typedef bool (*ProbeRead)(void *source, int64_t at, unsigned char *dst, int n);

// A WAV's RIFF chunks (fmt and data) through `read`, `size` bytes in all: from chunk
// header to chunk header, so a long WAV costs a few small reads. Anything but a RIFF
// WAVE gives known false and broken false.
SoundProbe Probe_InspectWav(ProbeRead read, void *source, int64_t size);
// Probe_InspectWav for a WAV in memory, or every page of an Ogg whose checksum holds
// (the decoder skips the rest): a stream's length is its last granule position. Any
// other content gives known false and broken false: the decoder then decides.
SoundProbe Probe_Inspect(const char *data, int32_t size);

// The bytes `probe` decodes to at the device's rate as 16-bit stereo; 0 unless known.
int64_t Probe_DecodedBytes(const SoundProbe &probe);
