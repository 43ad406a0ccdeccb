// standins_platform.h - stand-ins of the null backend's message box and
// sleep, with what the tests read back.
#pragma once

#include <cstdint>
#include <string>

// What the message boxes shown so far said.
struct ShownMessages {
    int32_t count;       // boxes shown
    std::string text;    // the last one's text
    std::string caption; // its caption
    uint32_t type;       // its type flags
};
extern ShownMessages StandinMessages;
