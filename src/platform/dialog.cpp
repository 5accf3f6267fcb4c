// The ERROR! dialog: a small Xlib window of our own, since Linux has no system message box.
#include "platform/dialog.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <stdio.h>       // snprintf
#include <string.h>
#include <sys/select.h>  // waiting on the X connection and a signal at once

#include <string>
#include <vector>

#include "platform/sys.h"  // sysSignal, Sys_Deadline

static const int DIALOG_MARGIN = 16;
static const int BUTTON_W = 80;
static const int BUTTON_H = 26;
static const int MIN_TEXT_W = 200;
static const int WRAP_WIDTH = 384;         // text wider than this wraps at its last space
static const int GLYPH_ADVANCE = DIALOG_GLYPH_SIZE + 1;  // the game's own text spacing
static const int NARROW_W = 6;             // a byte's width if not even "fixed" loads
static const long SIGNAL_POLL_US = 50000;  // the longest a signal waits to be seen

bool (*dialogGlyph)(unsigned char hi, unsigned char lo, unsigned char bits[DIALOG_GLYPH_BYTES]);

// One character as drawn: bytes for the core font, or a bitmap.
struct Piece {
    std::string text;  // one byte, or "\xNN" for a byte without a glyph; empty for a bitmap
    unsigned char bits[DIALOG_GLYPH_BYTES];
    int width;
};
typedef std::vector<Piece> Line;

static bool IsGbByte(unsigned char c) { return c >= 0xA1 && c <= 0xFE; }

static Piece TextPiece(const std::string &text, XFontStruct *font) {
    Piece p;
    p.text = text;
    memset(p.bits, 0, sizeof p.bits);
    p.width = font ? XTextWidth(font, text.c_str(), (int)text.size()) : (int)text.size() * NARROW_W;
    return p;
}

static Piece HexPiece(unsigned char c, XFontStruct *font) {
    char hex[8];
    snprintf(hex, sizeof hex, "\\x%02X", c);
    return TextPiece(hex, font);
}

// Lays the report out in lines no wider than WRAP_WIDTH, breaking at the last space and
// at newlines. A GB2312 pair becomes its bitmap; any other byte of 0x80 and above, or a
// pair without a bitmap, is shown as \xNN, as stderr does without a converter.
static std::vector<Line> LayOut(const char *gbText, XFontStruct *font) {
    std::vector<Line> lines(1);
    const unsigned char *p = (const unsigned char *)gbText;
    int width = 0;
    size_t lastSpace = 0;  // index + 1 of the line's last space, 0 for none
    while (*p) {
        Line &line = lines.back();
        if (*p == '\n') {
            lines.emplace_back();
            width = 0;
            lastSpace = 0;
            p++;
            continue;
        }
        std::vector<Piece> shown;
        if (*p < 0x80) {
            if (*p == ' ') lastSpace = line.size() + 1;
            shown.push_back(TextPiece(std::string(1, (char)*p), font));
            p++;
        } else if (IsGbByte(p[0]) && IsGbByte(p[1])) {
            Piece g = TextPiece("", font);
            if (dialogGlyph && dialogGlyph(p[0], p[1], g.bits)) {
                g.width = GLYPH_ADVANCE;
                shown.push_back(g);
            } else {
                shown.push_back(HexPiece(p[0], font));
                shown.push_back(HexPiece(p[1], font));
            }
            p += 2;
        } else {
            shown.push_back(HexPiece(*p, font));
            p++;
        }
        for (const Piece &piece : shown) {
            line.push_back(piece);
            width += piece.width;
        }
        if (width > WRAP_WIDTH && line.size() > 1) {
            // Cut after the last space (which is dropped), else before this character.
            const size_t cut = lastSpace ? lastSpace : line.size() - shown.size();
            if (cut == 0) continue;  // one character wider than a line: it stays whole
            Line rest(line.begin() + (long)cut, line.end());
            line.resize(lastSpace ? cut - 1 : cut);
            width = 0;
            lastSpace = 0;
            for (size_t i = 0; i < rest.size(); i++) {
                width += rest[i].width;
                if (rest[i].text == " ") lastSpace = i + 1;
            }
            lines.push_back(rest);
        }
    }
    return lines;
}

static int LineWidth(const Line &line) {
    int w = 0;
    for (const Piece &piece : line) w += piece.width;
    return w;
}

static void DrawGlyph(Display *dpy, Window win, GC gc, int x, int y, const unsigned char *bits) {
    XPoint points[DIALOG_GLYPH_SIZE * DIALOG_GLYPH_SIZE];
    int n = 0;
    for (int row = 0; row < DIALOG_GLYPH_SIZE; row++)
        for (int col = 0; col < DIALOG_GLYPH_SIZE; col++)
            if (bits[row * 2 + col / 8] & (0x80 >> (col % 8))) {
                points[n].x = (short)(x + col);
                points[n].y = (short)(y + row);
                n++;
            }
    if (n) XDrawPoints(dpy, win, gc, points, n, CoordModeOrigin);
}

// Waits for the next X event; false when a signal asked the program to end first.
static bool NextEvent(Display *dpy, XEvent *ev) {
    while (!XPending(dpy)) {
        if (sysSignal) return false;
        const int fd = ConnectionNumber(dpy);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        struct timeval wait = {0, SIGNAL_POLL_US};
        select(fd + 1, &readable, NULL, NULL, &wait);  // a signal cuts it short (EINTR)
    }
    if (sysSignal) return false;
    XNextEvent(dpy, ev);
    return true;
}

void Dialog_ShowError(const char *gbText) {
    // A server that takes the connection and never answers would hold the end for good;
    // the report is on stderr already, so the end comes without a word more.
    Sys_Deadline(DISPLAY_ANSWER_S, "");
    Display *dpy = XOpenDisplay(NULL);
    Sys_DeadlineOver();
    if (!dpy) return;

    // A core font in Latin-1 draws the bytes below 0x80 without any locale in the way.
    XFontStruct *font = XLoadQueryFont(dpy, "fixed");
    const int ascent = font ? font->ascent : 11;
    const int descent = font ? font->descent : 2;
    const int textH = ascent + descent > DIALOG_GLYPH_SIZE ? ascent + descent : DIALOG_GLYPH_SIZE;
    const int lineH = textH + 2;
    const int baseline = (textH - ascent - descent) / 2 + ascent;  // from the line's top
    const int glyphTop = (textH - DIALOG_GLYPH_SIZE) / 2;

    std::vector<Line> lines = LayOut(gbText, font);
    int textW = MIN_TEXT_W;
    for (const Line &l : lines)
        if (LineWidth(l) > textW) textW = LineWidth(l);
    int winW = textW + 2 * DIALOG_MARGIN;
    int winH = (int)lines.size() * lineH + 3 * DIALOG_MARGIN + BUTTON_H;

    int scr = DefaultScreen(dpy);
    unsigned long white = WhitePixel(dpy, scr), black = BlackPixel(dpy, scr);
    int winX = (DisplayWidth(dpy, scr) - winW) / 2, winY = (DisplayHeight(dpy, scr) - winH) / 3;
    Window win = XCreateSimpleWindow(dpy, RootWindow(dpy, scr), winX > 0 ? winX : 0, winY > 0 ? winY : 0,
                                     winW, winH, 1, black, white);
    XStoreName(dpy, win, "ERROR!");
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    XChangeProperty(dpy, win, netName, utf8, 8, PropModeReplace, (const unsigned char *)"ERROR!", 6);
    Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
    Atom dialogType = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(dpy, win, type, XA_ATOM, 32, PropModeReplace, (const unsigned char *)&dialogType, 1);
    Atom wmDelete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy, win, &wmDelete, 1);
    XSizeHints hints;
    memset(&hints, 0, sizeof hints);
    hints.flags = PPosition | PMinSize | PMaxSize;
    hints.min_width = hints.max_width = winW;
    hints.min_height = hints.max_height = winH;
    XSetWMNormalHints(dpy, win, &hints);
    XSelectInput(dpy, win, ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask);
    XMapRaised(dpy, win);

    GC gc = XCreateGC(dpy, win, 0, NULL);
    XSetForeground(dpy, gc, black);
    if (font) XSetFont(dpy, gc, font->fid);

    int bx = (winW - BUTTON_W) / 2, by = winH - DIALOG_MARGIN - BUTTON_H;
    bool done = false;
    XEvent ev;
    while (!done && NextEvent(dpy, &ev)) {
        switch (ev.type) {
        case MapNotify:
            XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
            break;
        case Expose: {
            if (ev.xexpose.count) break;
            XClearWindow(dpy, win);
            for (size_t i = 0; i < lines.size(); i++) {
                const int top = DIALOG_MARGIN + (int)i * lineH;
                int x = DIALOG_MARGIN;
                for (const Piece &piece : lines[i]) {
                    if (piece.text.empty()) DrawGlyph(dpy, win, gc, x, top + glyphTop, piece.bits);
                    else XDrawString(dpy, win, gc, x, top + baseline, piece.text.c_str(), (int)piece.text.size());
                    x += piece.width;
                }
            }
            XDrawRectangle(dpy, win, gc, bx, by, BUTTON_W, BUTTON_H);
            int okW = font ? XTextWidth(font, "OK", 2) : 2 * NARROW_W;
            XDrawString(dpy, win, gc, bx + (BUTTON_W - okW) / 2, by + (BUTTON_H + ascent) / 2 - 1, "OK", 2);
            break;
        }
        case KeyPress: {
            KeySym sym = XLookupKeysym(&ev.xkey, 0);
            if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_Escape) done = true;
            break;
        }
        case ButtonPress:
            if (ev.xbutton.x >= bx && ev.xbutton.x < bx + BUTTON_W && ev.xbutton.y >= by && ev.xbutton.y < by + BUTTON_H)
                done = true;
            break;
        case ClientMessage:
            if ((Atom)ev.xclient.data.l[0] == wmDelete) done = true;
            break;
        case DestroyNotify:
            done = true;
            break;
        }
    }
    XFreeGC(dpy, gc);
    if (font) XFreeFont(dpy, font);
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
}
