// standins_shell.cpp - the shell's process-wide values the audio path and the
// player read: the run flag and the main window.
#include "shell/entry.h"

std::atomic<int32_t> KeepRunning{1};
WindowHandle MainWindow = nullptr;
