// The script buffer and tokenizer: one installed text, one cursor, one token buffer.
#include "script/script.h"

#include <stdlib.h>
#include <string.h>

#include "platform/sys.h"
#include "script/label.h"

char *scriptText;
int32_t scriptCursor;
int32_t scriptLength;
char token[MAX_TOKEN];
uint32_t scriptGeneration;

static bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void Script_SetBuffer(char *text) {
    free(scriptText);
    scriptText = text;
    scriptGeneration++;
    scriptCursor = 0;
    // A zero byte inside the data ends the text, so the length is up to the first one.
    scriptLength = text ? (int32_t)strlen(text) : 0;
    Label_Clear();
}

// Appends one byte to the token being built; a token that would not fit is refused
// rather than cut, since a cut dialogue line or name would silently change the game.
static bool PutTokenByte(char *out, int32_t *len, char c) {
    if (*len >= MAX_TOKEN - 1) return false;
    out[(*len)++] = c;
    return true;
}

// The one tokenizer, over any text and cursor, so that a text can be read without
// disturbing the installed one. False for a token over the limit, with the cursor left
// where it was.
static bool ReadToken(const unsigned char *s, int32_t *cursor, char *out, int32_t *start) {
    int32_t at = *cursor;
    while (IsSpace(s[at])) at++;

    int32_t len = 0;
    *start = at;
    unsigned char c = s[at];
    if (c == 0) {
        memcpy(out, "!", 2);
        *cursor = at;
        return true;
    }
    if (c == '#') {
        while (s[at] != '\n' && s[at] != '!' && s[at] != 0) at++;
    } else if (c == '!') {
        at++;
        out[len++] = '!';
    } else if (c == '[') {
        at++;
        while (s[at] != ']' && s[at] != '!' && s[at] != 0)
            if (!PutTokenByte(out, &len, (char)s[at++])) return false;
        if (s[at] != 0) at++;  // past the ']' or the '!' that stopped it
    } else {
        while (!IsSpace(s[at]) && s[at] != '!' && s[at] != 0)
            if (!PutTokenByte(out, &len, (char)s[at++])) return false;
    }
    out[len] = 0;
    *cursor = at;
    return true;
}

void Script_TokenTooLong(int32_t start) {
    Sys_Fatal("script token too long at offset %d: limit %d bytes", (int)start, MAX_TOKEN - 1);
}

void Script_NextToken(void) {
    if (!scriptText) {
        strcpy(token, "!");
        return;
    }
    int32_t start;
    if (!ReadToken((const unsigned char *)scriptText, &scriptCursor, token, &start)) Script_TokenTooLong(start);
}

void Script_TokenAt(const char *text, int32_t *cursor, char out[MAX_TOKEN]) {
    int32_t start;
    if (!Script_ReadTokenAt(text, cursor, out, &start)) Script_TokenTooLong(start);
}

bool Script_ReadTokenAt(const char *text, int32_t *cursor, char out[MAX_TOKEN], int32_t *start) {
    return ReadToken((const unsigned char *)text, cursor, out, start);
}

int32_t Script_Tell(void) { return scriptCursor; }

void Script_Seek(int32_t offset) { scriptCursor = offset; }

double Script_ParseReal(const char *text) {
    // Unsigned bytes: a GB2312 byte must count the same whatever the sign of char here.
    const unsigned char *s = (const unsigned char *)text;
    double value = 0.0;
    bool negative = false;
    if (*s == '-') {
        negative = true;
        s++;
    } else if (*s == '+') {
        s++;
    }
    while (*s && *s != '.') value = value * 10 + (*s++ - '0');
    if (*s == '.') {
        s++;
        double place = 10.0;
        for (; *s; s++, place *= 10) value += (*s - '0') / place;
    }
    return negative ? -value : value;
}

char *Str_Dup(const char *s) {
    size_t n = strlen(s) + 1;
    char *copy = (char *)malloc(n);
    if (!copy) Sys_Fatal("out of memory copying a %zu-byte text", n);
    memcpy(copy, s, n);
    return copy;
}
