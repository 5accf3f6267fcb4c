// The dialogue window: layout, reveal, the wait for the player and the system menu.
#pragma once

#include <stdint.h>

#include "gfx/sprite.h"

struct TextColour {
    unsigned char r, g, b;
};

constexpr int TEXT_COLOUR_COUNT = 9;
extern const TextColour textColours[TEXT_COLOUR_COUNT];  // picked by "\c0" to "\c8"

// Both the advance of one character and the distance between two lines: the 12-pixel
// glyphs get two pixels of air on each side.
constexpr int TEXT_STEP = 14;

// A dialogue line laid out from (textX, textY) a pass at a time, as the window draws it:
// a two-byte character is a glyph, "\n" a new row, "\c" picks the colour its next byte
// names, any other byte is passed over; after every pass, lineMax glyphs in a row begin
// the next. The checker's fit warnings lay text out with it too.
enum MsgPass {
    MSG_GLYPH,    // a two-byte character, drawn at (x, y) in colour
    MSG_NEWLINE,  // "\n"
    MSG_COLOUR,   // "\c": the byte at `at` (left for the next pass) picks a colour, if a digit below TEXT_COLOUR_COUNT
    MSG_ESCAPE,   // a '\' before any other byte, which is left for the next pass
    MSG_BYTE,     // a single byte, never drawn
};
struct MsgLayout {
    const unsigned char *p;  // the next byte
    int x, y;                // where the next glyph goes; held once past the screen's far edges
    int row;                 // rows begun before the current one, by "\n" or a wrap
    int count;               // glyphs in the current row
    int colour;              // index into textColours
};
struct MsgStep {
    MsgPass pass;
    const unsigned char *at;  // its first byte; for MSG_COLOUR and MSG_ESCAPE, the byte after "\c" or '\\'
    int x, y, row, colour;    // where and how a glyph is drawn
};
void Msg_LayoutBegin(MsgLayout *layout, const char *text);
// The next pass; false at the terminator, or at a lead byte right before it (half a
// character: it is not drawn, and nothing past the terminator is read).
bool Msg_LayoutNext(MsgLayout *layout, MsgStep *step);

extern Sprite *msgWindow;      // "message.bmp", placed by Stage_Restore
extern Sprite *nameBox;        // "message_name.bmp", on top of the message window
extern const char *msgText;    // the line shown by Msg_Wait (points into token)
extern int32_t msgHidden;      // 1: window, text and name not drawn
extern int32_t nameShown;      // 1: name box and speaker name drawn
extern int32_t nameOffsetX;    // name column inside the name box
extern int32_t nameOffsetY;    // name row inside the name box
extern int32_t revealing;      // 1 while Msg_Reveal runs
extern const char *revealPos;  // end of the revealed part of msgText; none outside a reveal
extern int32_t leaveToTitle;   // 1: the play ends and the title follows

void Msg_Redraw(void);    // one paced frame: stage, window, text, name box
void Msg_DrawText(void);  // lays out msgText (or its revealed part) from (textX, textY)
void Msg_Reveal(void);    // one more two-byte character per frame
void Msg_Wait(void);      // shows msgText and waits: go on, skip, hide, escape, system menu
