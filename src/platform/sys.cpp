// Fatal report, normal exit and the bounded string helpers.
#include "platform/sys.h"

#include <errno.h>
#include <iconv.h>   // GB2312 to UTF-8 for the report's display
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/dialog.h"

SysFatalHook sysFatalHook;
SysQuitHook sysQuitHook;
SysFatalWhere sysFatalWhere;

static char fatalMessage[FATAL_MAX];
static char fatalNote[FATAL_MAX];  // one report's note, emptied when it is shown

void Sys_FatalNote(const char *note) { snprintf(fatalNote, sizeof fatalNote, "%s", note); }

// The lines under the message, each after a line break, as UTF-8: the note, the place.
static void FatalDetails(char *dst, size_t size) {
    char where[FATAL_MAX] = "";
    if (sysFatalWhere) sysFatalWhere(where, sizeof where);
    size_t used = 0;
    dst[0] = 0;
    const char *const lines[] = {fatalNote, where};
    for (const char *line : lines) {
        if (!line[0] || used + 2 >= size) continue;
        dst[used++] = '\n';
        Sys_ToUtf8(line, dst + used, size - used);
        used += strlen(dst + used);
    }
    fatalNote[0] = 0;
}

void Sys_ToUtf8(const char *gb, char *dst, size_t size) {
    if (size == 0) return;
    size_t out = 0;
    iconv_t cd = iconv_open("UTF-8", "GBK");
    const char *p = gb;
    size_t left = strlen(gb);
    while (left > 0 && out + 1 < size) {
        if (cd != (iconv_t)-1) {
            char *in = const_cast<char *>(p);
            char *o = dst + out;
            size_t room = size - 1 - out;
            size_t r = iconv(cd, &in, &left, &o, &room);
            out = (size_t)(o - dst);
            p = in;
            if (r != (size_t)-1 || left == 0) break;
            if (errno == E2BIG) break;
        }
        // A byte that does not convert (or no converter): show it as \xNN.
        if (out + 5 > size) break;
        snprintf(dst + out, 5, "\\x%02X", (unsigned char)*p);
        out += 4;
        p++;
        left--;
        if (cd != (iconv_t)-1) iconv(cd, NULL, NULL, NULL, NULL);
    }
    dst[out] = 0;
    if (cd != (iconv_t)-1) iconv_close(cd);
}

void Sys_Fatal(const char *format, ...) {
    static int reporting;
    if (reporting) exit(1);  // a failure while reporting must not loop
    reporting = 1;

    va_list ap;
    va_start(ap, format);
    // clang-analyzer 14 misses the va_start just above.
    vsnprintf(fatalMessage, sizeof fatalMessage, format, ap);  // NOLINT(clang-analyzer-valist.Uninitialized)
    va_end(ap);

    static char shown[FATAL_MAX * 4];
    static char details[FATAL_MAX * 8];
    Sys_ToUtf8(fatalMessage, shown, sizeof shown);
    FatalDetails(details, sizeof details);
    fprintf(stderr, "ERROR!: %s%s\n", shown, details);
    fflush(stderr);

    if (sysFatalHook) {
        reporting = 0;  // the hook unwinds; the next report is a new one
        sysFatalHook(fatalMessage);
        exit(1);
    }
    static char dialog[sizeof shown + sizeof details];
    snprintf(dialog, sizeof dialog, "%s%s", shown, details);
    Dialog_ShowError(dialog);
    exit(1);  // a failure must not look like success to launchers and scripts
}

void Sys_Quit(void) {
    if (sysQuitHook) sysQuitHook();
    exit(0);
}

void Str_Copy(char *dst, size_t size, const char *src, const char *what) {
    size_t n = strlen(src);
    if (n >= size) Sys_Fatal("%s too long: %zu bytes, limit %zu", what, n, size - 1);
    memcpy(dst, src, n + 1);
}

void Str_Format(char *dst, size_t size, const char *what, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(dst, size, format, ap);  // NOLINT(clang-analyzer-valist.Uninitialized)
    va_end(ap);
    if (n < 0 || (size_t)n >= size) Sys_Fatal("%s too long: %d bytes, limit %zu", what, n, size - 1);
}
