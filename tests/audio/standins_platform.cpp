// standins_platform.cpp - stand-in message box (recorded, never shown) and a
// sleep that really sleeps.
#include "tests/audio/standins_platform.h"

#include <chrono>
#include <thread>

#include "platform/platform.h"

ShownMessages StandinMessages;

// Records the box instead of showing it.
void ShowMessageBox(WindowHandle, const char* text, const char* caption, uint32_t type) {
    StandinMessages.count++;
    StandinMessages.text = text;
    StandinMessages.caption = caption;
    StandinMessages.type = type;
}

// Sleeps for about the given time.
void SleepMilliseconds(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
