// track_fuzz.cpp - libFuzzer target over the track's indexing of an image in
// memory: ID3v1 and leading ID3v2 tags, the first-frame search, the frame
// walk with its sections and resyncs past damage, the seek walk. The input
// starts with a section table (fuzz_input.h), then the image. Every index
// must lie on an acceptable header inside the indexed frames.
#include <cstddef>
#include <cstdint>

#include "player/track.h"
#include "tests/fuzz/fuzz_input.h"

// Where the seek walk reported itself; checked against the image.
static int32_t LastProgress;

// The seek walk's progress: offsets rise through the image.
static void Progress(int32_t offset) {
    if (offset < LastProgress || offset >= TrackImage.length) __builtin_trap();
    LastProgress = offset;
}

// True when offset holds an acceptable header within the indexed frames.
static bool IndexedHeader(int32_t offset) {
    return offset >= 0 && offset < TrackEnd && TrackEnd - offset >= 4 &&
           MpegFrameLength(TrackImage.data + offset) != 0;
}

// Indexes the image; checks every table against it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < FUZZ_SECTION_BYTES || size > (1u << 22)) return 0;
    SetFuzzSections(data);
    SetFuzzImage(data + FUZZ_SECTION_BYTES, size - FUZZ_SECTION_BYTES);
    const int32_t fileLength = TrackImage.length;
    LastProgress = 0;
    IndexTrackImage(Progress);

    if (TrackImage.length < 0 || TrackImage.length > fileLength) __builtin_trap();
    if (TotalFrames < 0 || TrackEnd < 0 || TrackEnd > TrackImage.length) __builtin_trap();
    if ((TotalFrames == 0) != (TrackEnd == 0)) __builtin_trap();
    if (TotalFrames > 0) {
        int32_t previous = -1;
        for (int k = 0; k < SECTION_COUNT && SectionTable[k].startFrame < TotalFrames; k++) {
            if (!IndexedHeader(SectionTable[k].byteOffset)) __builtin_trap();
            if (SectionTable[k].byteOffset <= previous) __builtin_trap();
            previous = SectionTable[k].byteOffset;
        }
        const int32_t points = TotalFrames < SEEK_POINT_COUNT ? TotalFrames : SEEK_POINT_COUNT;
        for (int k = 0; k < points; k++) {
            if (!IndexedHeader(SeekTable.byteOffset[k])) __builtin_trap();
            if (k > 0 && SeekTable.frame[k] <= SeekTable.frame[k - 1]) __builtin_trap();
            if (SeekTable.frame[k] >= TotalFrames) __builtin_trap();
        }
    }
    for (int32_t g = 0; g < TrackGapCount; g++) {
        const TrackGapRecord& gap = TrackGaps[g];
        if (gap.damagedOffset >= gap.resumeOffset || !IndexedHeader(gap.resumeOffset))
            __builtin_trap();
        if (g > 0 && gap.damagedOffset <= TrackGaps[g - 1].resumeOffset) __builtin_trap();
        if (SkipTrackGap(TrackImage.data + gap.damagedOffset) != TrackImage.data + gap.resumeOffset)
            __builtin_trap();
    }
    FreeFuzzImage();
    RestoreSections();
    return 0;
}
