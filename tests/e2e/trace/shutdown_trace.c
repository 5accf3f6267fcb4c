// A preload for the whole-program tests: logs, in order, every fclose of a file the
// program opened with fopen (by its path) and every SDL_Quit, one line each, to the file
// named by QM_TRACE_LOG. The program runs unchanged; this only watches it end.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { TRACKED_FILES = 64, TRACKED_PATH = 256 };

static struct {
    FILE *file;
    char path[TRACKED_PATH];
} tracked[TRACKED_FILES];

static void Log(const char *what, const char *path) {
    const char *log = getenv("QM_TRACE_LOG");
    if (!log) return;
    char line[TRACKED_PATH + 32];
    int n = snprintf(line, sizeof line, "%s %s\n", what, path);
    int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) return;
    if (write(fd, line, (size_t)n) < 0) n = 0;
    close(fd);
}

static FILE *Track(FILE *file, const char *path) {
    if (!file) return file;
    for (int i = 0; i < TRACKED_FILES; i++)
        if (!tracked[i].file) {
            tracked[i].file = file;
            snprintf(tracked[i].path, sizeof tracked[i].path, "%s", path);
            break;
        }
    return file;
}

typedef FILE *(*OpenFn)(const char *, const char *);

FILE *fopen(const char *path, const char *mode) {
    static OpenFn real;
    if (!real) real = (OpenFn)dlsym(RTLD_NEXT, "fopen");
    return Track(real(path, mode), path);
}

FILE *fopen64(const char *path, const char *mode) {
    static OpenFn real;
    if (!real) real = (OpenFn)dlsym(RTLD_NEXT, "fopen64");
    return Track(real(path, mode), path);
}

int fclose(FILE *file) {
    static int (*real)(FILE *);
    if (!real) real = (int (*)(FILE *))dlsym(RTLD_NEXT, "fclose");
    for (int i = 0; i < TRACKED_FILES; i++)
        if (file && tracked[i].file == file) {
            tracked[i].file = NULL;
            Log("fclose", tracked[i].path);
        }
    return real(file);
}

void SDL_Quit(void) {
    static void (*real)(void);
    if (!real) real = (void (*)(void))dlsym(RTLD_NEXT, "SDL_Quit");
    Log("SDL_Quit", "");
    real();
}
