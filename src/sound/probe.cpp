// Sound lengths from WAV and Ogg headers, read without decoding.
#include "sound/probe.h"

#include <string.h>

#include "sound/sound.h"  // SOUND_RATE

constexpr int WAV_HEADER = 12;       // "RIFF", its size, "WAVE"
constexpr int WAV_FMT_MIN = 16;      // the fmt chunk's PCM fields
constexpr int WAV_FORMAT_PCM = 1;
constexpr int WAV_FORMAT_FLOAT = 3;
constexpr int WAV_FORMAT_ALAW = 6;
constexpr int WAV_FORMAT_MULAW = 7;
constexpr int WAV_FORMAT_EXTENSIBLE = 0xFFFE;  // PCM or float in practice
constexpr int OGG_HEADER = 27;       // a page's fixed header, before its segment table
constexpr int OGG_BOS = 2;           // header type flag: the first page of a stream
constexpr int VORBIS_ID = 16;        // "\x01vorbis", version, channels, rate
constexpr int OGG_LINKS_MAX = 4096;  // chained streams counted; any more: length unknown

static uint32_t Le16(const unsigned char *p) { return p[0] | (uint32_t)p[1] << 8; }
static uint32_t Le32(const unsigned char *p) { return Le16(p) | Le16(p + 2) << 16; }
static int64_t Le64(const unsigned char *p) { return (int64_t)((uint64_t)Le32(p) | (uint64_t)Le32(p + 4) << 32); }

// The music decoder's way through a WAV: "fact" and "LIST" chunks, read whole, then
// "fmt ", then chunks skipped by their length alone (without the pad byte) up to "data".
// On a WAV it cannot walk so it frees a buffer twice (a chunk out of that order or cut
// short) or seeks on past the end for ever (no "data" where it looks).
static bool MusicWalk(ProbeRead read, void *source, int64_t size) {
    unsigned char c[8];
    int64_t at = WAV_HEADER;
    for (bool format = false; !format;) {
        if (at > size - 8 || !read(source, at, c, 8)) return false;
        const int64_t length = Le32(c + 4);
        if (length > size - at - 8) return false;
        format = memcmp(c, "fmt ", 4) == 0;
        if (!format && memcmp(c, "fact", 4) != 0 && memcmp(c, "LIST", 4) != 0) return false;
        at += 8 + length;
    }
    for (;;) {
        if (at > size - 8 || !read(source, at, c, 8)) return false;
        if (memcmp(c, "data", 4) == 0) return true;
        at += 8 + static_cast<int64_t>(Le32(c + 4));  // wide: a length near 4 GB must not wrap to 0
    }
}

SoundProbe Probe_InspectWav(ProbeRead read, void *source, int64_t size) {
    SoundProbe probe{};
    unsigned char head[WAV_HEADER];
    const bool whole = read(source, 0, head, WAV_HEADER);
    if (!whole || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0) {
        // The game's sounds are WAV and Ogg: other kinds the sound library would try
        // (FLAC, MP3, MOD, MIDI) are refused before its decoders see them, as some of
        // them crash on a damaged file.
        probe.broken = !(size >= 4 && read(source, 0, head, 4) && memcmp(head, "OggS", 4) == 0);
        return probe;
    }
    probe.wav = true;
    probe.musicWalks = MusicWalk(read, source, size);
    uint32_t format = 0, channels = 0, blockAlign = 0, bits = 0;
    bool haveFmt = false, haveData = false;
    int64_t dataBytes = 0;
    unsigned char chunk[8 + WAV_FMT_MIN];
    for (int64_t at = WAV_HEADER; at + 8 <= size;) {
        if (!read(source, at, chunk, 8)) break;
        const int64_t length = Le32(chunk + 4);
        const int64_t body = at + 8;

        // A chunk before the samples that runs past the end is no WAV a writer makes, and
        // the music decoder reads it into a buffer of the length it claims, then frees
        // that buffer twice; the samples themselves may be cut short.
        if (!haveData && memcmp(chunk, "data", 4) != 0 && length > size - body) {
            probe.broken = true;
            return probe;
        }
        const int64_t inFile = length < size - body ? length : size - body;  // a cut-off chunk counts what is there
        if (memcmp(chunk, "fmt ", 4) == 0 && inFile >= WAV_FMT_MIN && !haveFmt) {
            if (!read(source, body, chunk + 8, WAV_FMT_MIN)) break;
            const unsigned char *f = chunk + 8;
            haveFmt = true;
            format = Le16(f);
            channels = Le16(f + 2);
            probe.rate = Le32(f + 4);
            blockAlign = Le16(f + 12);
            bits = Le16(f + 14);
            probe.blockAlign = (int)blockAlign;
        } else if (memcmp(chunk, "data", 4) == 0 && !haveData) {
            haveData = true;
            dataBytes = inFile;
        }
        at = body + length + (length & 1);  // chunks are padded to an even length
    }
    // No format or no samples: the music decoder would look for them past the end for
    // ever. Neither makes a sound anyway.
    if (!haveFmt || !haveData || channels == 0 || probe.rate == 0 || blockAlign == 0) {
        probe.broken = true;
        return probe;
    }
    // Samples wider than 16 bits, or floating point, the desktop's sound library cannot
    // decode; refused here, the web refuses them too, so that a game sounds alike on both.
    if (format == WAV_FORMAT_FLOAT || bits > 16) {
        probe.broken = true;
        return probe;
    }
    // A PCM block is one sample of each channel: any other alignment is a damaged header,
    // and the clip decoder copies past its buffer on one.
    if (format == WAV_FORMAT_PCM && blockAlign != channels * ((bits + 7) / 8)) {
        probe.broken = true;
        return probe;
    }
    const int64_t blocks = (dataBytes + blockAlign - 1) / blockAlign;
    const bool plain = format == WAV_FORMAT_PCM || format == WAV_FORMAT_FLOAT || format == WAV_FORMAT_ALAW ||
                       format == WAV_FORMAT_MULAW || format == WAV_FORMAT_EXTENSIBLE;
    // A compressed block (ADPCM: 4 bits a sample, the least SDL decodes) holds at most
    // this many frames, its header's samples included.
    probe.frames = plain ? blocks : blocks * (blockAlign * 2 / channels + 2);
    probe.known = true;
    return probe;
}

void Probe_TrimWav(char *data, int32_t size, const SoundProbe &probe) {
    unsigned char *d = reinterpret_cast<unsigned char *>(data);
    if (!probe.wav || probe.broken) return;
    const uint32_t blockAlign = probe.blockAlign;
    for (int64_t at = WAV_HEADER; at + 8 <= size;) {
        const int64_t length = Le32(d + at + 4);
        const int64_t body = at + 8;
        if (memcmp(d + at, "data", 4) == 0) {
            if (length <= size - body) return;
            const uint32_t held = (uint32_t)(size - body) / blockAlign * blockAlign;
            for (int i = 0; i < 4; i++) d[at + 4 + i] = (unsigned char)(held >> (8 * i));
            return;
        }
        at = body + length + (length & 1);
    }
}

struct Memory {
    const unsigned char *data;
    int64_t size;
};

static bool ReadMemory(void *source, int64_t at, unsigned char *dst, int n) {
    const Memory *m = static_cast<const Memory *>(source);
    if (at < 0 || at > m->size - n) return false;
    memcpy(dst, m->data + at, (size_t)n);
    return true;
}

// The page checksum: CRC-32, polynomial 0x04c11db7, most significant bit first, no
// inversion, taken with the checksum field as zeros.
static uint32_t OggCrc(const unsigned char *p, int64_t n) {
    static uint32_t table[256];
    if (!table[1]) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t r = i << 24;
            for (int b = 0; b < 8; b++) r = r & 0x80000000u ? r << 1 ^ 0x04c11db7u : r << 1;
            table[i] = r;
        }
    }
    uint32_t crc = 0;
    for (int64_t i = 0; i < n; i++) {
        const unsigned char byte = i >= 22 && i < 26 ? 0 : p[i];
        crc = crc << 8 ^ table[(crc >> 24 ^ byte) & 0xFF];
    }
    return crc;
}

struct OggLink {
    uint32_t serial;
    int64_t lastGranule;
};

// Each chained stream (a first page with a Vorbis identification header) lasts up to the
// highest granule position of its pages; the decoder finds no more samples than that.
static SoundProbe InspectOgg(const unsigned char *d, int64_t size) {
    SoundProbe probe{};
    OggLink links[OGG_LINKS_MAX];
    int linkCount = 0;
    bool overflow = false;  // more streams or samples than can be counted: too long by far
    for (int64_t at = 0; at + OGG_HEADER <= size;) {
        const unsigned char *page = d + at;
        int64_t length = -1;
        if (memcmp(page, "OggS", 4) == 0 && page[4] == 0 && at + OGG_HEADER + page[26] <= size) {
            length = OGG_HEADER + page[26];
            for (int i = 0; i < page[26]; i++) length += page[OGG_HEADER + i];
            if (at + length > size || OggCrc(page, length) != Le32(page + 22)) length = -1;
        }
        if (length < 0) {  // no page here: the decoder looks on from the next byte
            at++;
            continue;
        }
        const unsigned char *body = page + OGG_HEADER + page[26];
        const int64_t bodyBytes = length - OGG_HEADER - page[26];
        const uint32_t serial = Le32(page + 14);
        const int64_t granule = Le64(page + 6);
        if (page[5] & OGG_BOS) {
            if (bodyBytes >= VORBIS_ID && memcmp(body, "\x01vorbis", 7) == 0) {
                if (linkCount == OGG_LINKS_MAX) {
                    overflow = true;
                    break;
                }
                links[linkCount++] = OggLink{serial, 0};
                const int64_t rate = Le32(body + 12);
                if (rate > 0 && (probe.rate == 0 || rate < probe.rate)) probe.rate = rate;
            }
        } else {
            for (int i = linkCount - 1; i >= 0; i--) {
                if (links[i].serial != serial) continue;
                if (granule > links[i].lastGranule) links[i].lastGranule = granule;  // -1: no packet ends here
                break;
            }
        }
        at += length;
    }
    if (linkCount == 0 || probe.rate == 0) return SoundProbe{};  // the decoder refuses it
    for (int i = 0; i < linkCount && !overflow; i++) {
        overflow = links[i].lastGranule > INT64_MAX - probe.frames;
        probe.frames += overflow ? 0 : links[i].lastGranule;
    }
    if (overflow) probe.frames = INT64_MAX;
    probe.known = true;
    return probe;
}

SoundProbe Probe_Inspect(const char *data, int32_t size) {
    const unsigned char *d = reinterpret_cast<const unsigned char *>(data);
    if (size >= 4 && memcmp(d, "OggS", 4) == 0) return InspectOgg(d, size);
    Memory m{d, size};
    return Probe_InspectWav(ReadMemory, &m, size);  // a WAV, or refused: no sound of the game
}

int64_t Probe_DecodedBytes(const SoundProbe &probe) {
    if (!probe.known || probe.rate <= 0) return 0;
    constexpr int64_t FRAME_BYTES = 4;  // 16-bit stereo
    const int64_t frameLimit = INT64_MAX / FRAME_BYTES / SOUND_RATE;
    if (probe.frames > frameLimit) return INT64_MAX;
    return (probe.frames * SOUND_RATE + probe.rate - 1) / probe.rate * FRAME_BYTES;
}
