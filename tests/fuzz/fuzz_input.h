// fuzz_input.h - what the track and streaming targets take from the front of
// an input before the track image: a section table whose start frames lie a
// few frames apart, so that inputs a few frames long reach every section.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "player/track.h"

// Bytes of the section table at the front of an input.
constexpr size_t FUZZ_SECTION_BYTES = SECTION_COUNT - 1;

// Sets the start frames of sections 2 to 12 from gaps of 1 to 4 frames.
inline void SetFuzzSections(const uint8_t* gaps) {
    SectionTable[0].startFrame = 0;
    for (int k = 1; k < SECTION_COUNT; k++)
        SectionTable[k].startFrame = SectionTable[k - 1].startFrame + 1 + (gaps[k - 1] & 3);
}

// Puts the program's own start frames back.
inline void RestoreSections() {
    for (int k = 0; k < SECTION_COUNT; k++) SectionTable[k].startFrame = SectionStartFrames[k];
}

// Makes the track image an exact-size copy of bytes, so that a read past its
// end is caught; with no padding at all.
inline void SetFuzzImage(const uint8_t* bytes, size_t size) {
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, bytes, size);
    TrackImage.data = copy;
    TrackImage.length = static_cast<int32_t>(size);
}

// Frees the image.
inline void FreeFuzzImage() {
    std::free(TrackImage.data);
    TrackImage = {nullptr, 0};
}
