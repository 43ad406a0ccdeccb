#pragma once

#include <atomic>
#include <cstdint>

struct PlaybackCursorRecord { // streaming thread's read position in the track image
    std::atomic<const uint8_t*>
        position;                   // next frame is decoded from here; null when nothing plays
    std::atomic<int32_t> remaining; // bytes from position to the end of the image
    std::atomic<int32_t> frame;     // number of the next frame to decode
};
extern PlaybackCursorRecord PlaybackCursor;
