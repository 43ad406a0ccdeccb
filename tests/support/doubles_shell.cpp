// doubles_shell.cpp - the shell's process-wide values that the audio path,
// the player and the track loader read: the run flag and the main window.
// Test programs of those units link these two values instead of the shell's
// start-up unit, which would bring the whole program with it.
#include "shell/entry.h"

std::atomic<int32_t> KeepRunning{1};
WindowHandle MainWindow = nullptr;
