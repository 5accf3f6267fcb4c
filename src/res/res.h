// Loaders: images (JPEG or BMP by content), text resources and plain files.
// Each returns what was asked for or ends the program with a fatal report.
#pragma once

#include <SDL/SDL.h>  // SDL_Surface

constexpr int MEDIA_PATH_MAX = 512;  // "qms/media/%s" buffer: names up to 501 bytes

SDL_Surface *Res_LoadImageFile(const char *path);  // plain path, display format, colour key
SDL_Surface *Res_LoadImage(const char *name);      // package member, or qms/media/<name> in debug mode
char *Res_LoadText(const char *name);              // malloc'd, zero-terminated
// Res_LoadText for a name that may not be there: none when there is no such text (no
// regular file, no member with data); any other failure is still a fatal report.
char *Res_LoadTextIfThere(const char *name);
char *Res_LoadFile(const char *path);              // malloc'd, zero-terminated; "can not open script:%s"
