// message_box.h - the message box drawn with Xlib in the program's own
// process. Internal to platform/; the system sees only ShowMessageBox of
// platform.h.
#pragma once

// Shows a modal box with the caption as its title, the text (lines split at
// '\n'), an error mark when error is set, and an OK button, on the display
// named by DISPLAY, transient for the owner (an X window id, 0 for none).
// Returns once the box is closed (OK, Return, Escape, Space or the window
// manager's close), true; false when no box could be shown (no display, no
// font). A SIGINT or SIGTERM while the box is up ends the process at once
// with that signal; a signal ignored when the box was opened stays ignored.
bool ShowXMessageBox(unsigned long owner, const char* text, const char* caption, bool error);
