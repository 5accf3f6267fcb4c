// The blocking ERROR! dialog of the fatal report, drawn with Xlib.
#pragma once

// Shows a top-level window titled "ERROR!" with `utf8Text` and an OK button; returns
// when OK, Return, Escape or the window's close button dismisses it. Returns at once
// without showing anything when no X display can be opened.
void Dialog_ShowError(const char *utf8Text);
