// The script buffer and tokenizer, shared by scripts and both settings files.
#pragma once

#include <stdint.h>

constexpr int MAX_TOKEN = 8192;  // token buffer: a whole dialogue line is one token

extern char *scriptText;      // the installed text, or none; owned until the next install
extern int32_t scriptCursor;  // read offset into scriptText
extern int32_t scriptLength;  // bytes before the terminating zero of scriptText (0 if none)
extern char token[MAX_TOKEN]; // the last token read, valid until the next read
extern uint32_t scriptGeneration;  // counts installs: a new text, even at the same address

// Frees the installed text, installs `text` (a malloc'd block, or none) with the cursor
// at 0, and empties the label list.
void Script_SetBuffer(char *text);
// Reads the next token; "!" at the end or with no text. A token longer than
// MAX_TOKEN - 1 bytes is a fatal report naming the limit.
void Script_NextToken(void);
// The same tokenizer over another text: reads the token at *cursor of `text` into `out`
// and moves *cursor past it, leaving the installed script, its cursor and `token` alone.
void Script_TokenAt(const char *text, int32_t *cursor, char out[MAX_TOKEN]);
// As Script_TokenAt, but a token over the limit is no fatal report: false, with *cursor
// left alone. *start is the token's first byte, past the whitespace before it.
bool Script_ReadTokenAt(const char *text, int32_t *cursor, char out[MAX_TOKEN], int32_t *start);
void Script_TokenTooLong(int32_t start);  // the fatal report for a token at `start` over the limit
int32_t Script_Tell(void);
void Script_Seek(int32_t offset);
double Script_ParseReal(const char *s);  // sign, digits, '.', digits; bytes not validated, read unsigned
char *Str_Dup(const char *s);            // malloc'd copy; allocation failure is fatal
