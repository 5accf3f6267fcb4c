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

// Reads the RIFF chunks of a WAV (fmt and data), or every page of an Ogg whose checksum
// holds (the decoder skips the rest): a stream's length is its last granule position.
// Any other content gives known false and broken false: the decoder then decides.
SoundProbe Probe_Inspect(const char *data, int32_t size);

// The bytes `probe` decodes to at the device's rate as 16-bit stereo; 0 unless known.
int64_t Probe_DecodedBytes(const SoundProbe &probe);
