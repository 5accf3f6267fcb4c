// The ERROR! dialog in the browser: the page's own overlay, since a page has no windows.
#include "platform/dialog.h"

#include <emscripten.h>  // EM_JS

// The page sets Module.qmShowError; without it (a bare test page) the console line
// that Sys_Fatal prints is all there is.
EM_JS(void, Web_ShowError, (const char *text), {
    var message = UTF8ToString(text);
    if (Module['qmShowError']) Module['qmShowError'](message);
});

// Returns at once: the overlay stays up after the program has ended.
void Dialog_ShowError(const char *utf8Text) { Web_ShowError(utf8Text); }
