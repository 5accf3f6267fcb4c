// Where a sound's bytes come from: its file in debug mode, its member of the package
// otherwise, opened as a stream so that music plays from there instead of being held.
#pragma once

#include <SDL/SDL.h>  // SDL_RWops
#include <stdint.h>

// Opens `name` with the reports of the other resources: "can not open sound:(path):%s"
// (no regular file) in debug mode, "can not open sound in package:%s" otherwise. *size
// is its length. On the desktop the stream reads through a descriptor of its own, so
// the audio thread that reads music never shares one with the engine's other reads;
// the browser holds the bytes in memory (it decodes every sound whole anyway): *held
// is then the buffer to free after SDL_RWclose, none on the desktop.
SDL_RWops *Source_Open(const char *name, int32_t *size, char **held);
// The whole stream from its start, malloc'd, a zero byte after it; none when a read
// fails or there is no memory for it.
char *Source_ReadAll(SDL_RWops *stream, int32_t size);
// A ProbeRead over a stream (`source` is the SDL_RWops).
bool Source_ReadAt(void *source, int64_t at, unsigned char *dst, int n);
