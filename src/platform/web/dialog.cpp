// The ERROR! dialog in the browser: the page's own overlay, since a page has no windows.
#include "platform/dialog.h"

#include <emscripten.h>  // EM_JS

#include "platform/sys.h"  // Sys_ToUtf8, FATAL_MAX

// The page draws text in its own fonts, so the game's glyphs are not needed here; the
// engine sets this all the same.
bool (*dialogGlyph)(unsigned char hi, unsigned char lo, unsigned char bits[DIALOG_GLYPH_BYTES]);

// The page sets Module.qmShowError; without it (a bare test page) the console line
// that Sys_Fatal prints is all there is.
EM_JS(void, Web_ShowError, (const char *text), {
    var message = UTF8ToString(text);
    if (Module['qmShowError']) Module['qmShowError'](message);
});

// Returns at once: the overlay stays up after the program has ended. The text is the
// stderr line's, GB2312 shown as UTF-8.
void Dialog_ShowError(const char *gbText) {
    static char shown[FATAL_MAX * 4];
    Sys_ToUtf8(gbText, shown, sizeof shown);
    Web_ShowError(shown);
}
