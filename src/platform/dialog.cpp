// The ERROR! dialog: a small Xlib window of our own, since Linux has no system message box.
#include "platform/dialog.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <locale.h>
#include <string.h>

#include <string>
#include <vector>

static const int DIALOG_MARGIN = 16;
static const int BUTTON_W = 80;
static const int BUTTON_H = 26;
static const size_t WRAP_COLUMNS = 64;  // characters per text line before a wrap

// Splits at spaces near the wrap column, counting UTF-8 characters, never inside one.
static std::vector<std::string> WrapText(const char *text) {
    std::vector<std::string> lines;
    std::string line;
    size_t chars = 0;
    size_t lastSpace = std::string::npos;
    for (const char *p = text; *p; p++) {
        if (*p == '\n') {
            lines.push_back(line);
            line.clear(); chars = 0; lastSpace = std::string::npos;
            continue;
        }
        if (*p == ' ') lastSpace = line.size();
        line += *p;
        if (((unsigned char)*p & 0xC0) != 0x80) chars++;
        if (chars >= WRAP_COLUMNS) {
            size_t cut = lastSpace != std::string::npos ? lastSpace : line.size();
            // Do not cut in the middle of a UTF-8 sequence.
            while (cut < line.size() && ((unsigned char)line[cut] & 0xC0) == 0x80) cut++;
            lines.push_back(line.substr(0, cut));
            line = cut < line.size() ? line.substr(cut + (lastSpace == cut ? 1 : 0)) : "";
            chars = 0;
            for (unsigned char c : line) if ((c & 0xC0) != 0x80) chars++;
            lastSpace = std::string::npos;
        }
    }
    lines.push_back(line);
    return lines;
}

void Dialog_ShowError(const char *utf8Text) {
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) return;

    // A font set lets Xutf8DrawString show the text; without one, plain Latin-1 drawing.
    const char *oldLocale = setlocale(LC_CTYPE, NULL);
    std::string savedLocale = oldLocale ? oldLocale : "C";
    if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "");
    char **missing = NULL;
    int missingCount = 0;
    char *defString = NULL;
    XFontSet fontSet = XCreateFontSet(dpy, "-*-*-medium-r-normal--14-*-*-*-*-*-*-*,-*-*-*-*-*--*-*-*-*-*-*-*-*,*",
                                      &missing, &missingCount, &defString);
    if (missing) XFreeStringList(missing);
    XFontStruct *font = fontSet ? NULL : XLoadQueryFont(dpy, "fixed");

    int lineH = 14, ascent = 11;
    if (fontSet) {
        XFontSetExtents *ext = XExtentsOfFontSet(fontSet);
        lineH = ext->max_logical_extent.height + 2;
        ascent = -ext->max_logical_extent.y;
    } else if (font) {
        lineH = font->ascent + font->descent + 2;
        ascent = font->ascent;
    }

    std::vector<std::string> lines = WrapText(utf8Text);
    int textW = 200;
    for (const std::string &l : lines) {
        int w = fontSet ? Xutf8TextEscapement(fontSet, l.c_str(), (int)l.size())
                        : (font ? XTextWidth(font, l.c_str(), (int)l.size()) : (int)l.size() * 7);
        if (w > textW) textW = w;
    }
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
    while (!done) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        switch (ev.type) {
        case MapNotify:
            XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
            break;
        case Expose: {
            if (ev.xexpose.count) break;
            XClearWindow(dpy, win);
            for (size_t i = 0; i < lines.size(); i++) {
                int y = DIALOG_MARGIN + (int)i * lineH + ascent;
                if (fontSet) Xutf8DrawString(dpy, win, fontSet, gc, DIALOG_MARGIN, y, lines[i].c_str(), (int)lines[i].size());
                else XDrawString(dpy, win, gc, DIALOG_MARGIN, y, lines[i].c_str(), (int)lines[i].size());
            }
            XDrawRectangle(dpy, win, gc, bx, by, BUTTON_W, BUTTON_H);
            int okW = fontSet ? Xutf8TextEscapement(fontSet, "OK", 2) : (font ? XTextWidth(font, "OK", 2) : 14);
            if (fontSet) Xutf8DrawString(dpy, win, fontSet, gc, bx + (BUTTON_W - okW) / 2, by + (BUTTON_H + ascent) / 2 - 1, "OK", 2);
            else XDrawString(dpy, win, gc, bx + (BUTTON_W - okW) / 2, by + (BUTTON_H + ascent) / 2 - 1, "OK", 2);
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
    if (fontSet) XFreeFontSet(dpy, fontSet);
    if (font) XFreeFont(dpy, font);
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
    setlocale(LC_CTYPE, savedLocale.c_str());
}
