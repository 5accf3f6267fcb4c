// Loaders: images (JPEG or BMP by content), text resources and plain files.
// Each returns what was asked for or ends the program with a fatal report.
#pragma once

#include <SDL/SDL.h>  // SDL_Surface
#include <stddef.h>   // size_t
#include <stdint.h>   // int32_t

constexpr int MEDIA_PATH_MAX = 512;  // "qms/media/%s" buffer: names up to 501 bytes

SDL_Surface *Res_LoadImageFile(const char *path);  // plain path, display format, colour key
SDL_Surface *Res_LoadImage(const char *name);      // package member, or qms/media/<name> in debug mode
char *Res_LoadText(const char *name);              // malloc'd, zero-terminated
// Res_LoadText for a name that may not be there: none when there is no such text (no
// regular file, no member with data); any other failure is still a fatal report.
char *Res_LoadTextIfThere(const char *name);
// Whether the game has a resource `name` for the loaders above to open: a regular file
// in qms/media/ in debug mode, a member with data in the package otherwise. Nothing is
// opened in debug mode.
bool Res_Exists(const char *name);
char *Res_LoadFile(const char *path);              // malloc'd, zero-terminated; "can not open script:%s"

// The bytes of a sound resource, undecoded, for the sound module to decode from memory:
// malloc'd, *size bytes (a zero byte follows, not counted). Fatal "can not open
// sound:(path):%s" in debug mode, "can not open sound in package:%s" otherwise.
char *Res_LoadSound(const char *name, int32_t *size);
// "qms/media/<name>", the path a resource is read from in debug mode; a name too long for
// MEDIA_PATH_MAX is a fatal report naming the limit.
void Res_MediaPath(char *dst, size_t size, const char *name);
