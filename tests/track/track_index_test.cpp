// track_index_test.cpp - the track index on images made in memory: the
// frame-length rule, the frame walk with its gaps and the seek points, the
// skip over a gap, the section table and the section labels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "track/track_index.h"

namespace {

using Bytes = std::vector<uint8_t>;

// >> Frame-length rule

struct LengthCase {
    uint8_t header[4]; // the four header bytes
    int32_t length;    // expected frame length, 0 for a refused header
    const char* what;  // the case
};

const LengthCase LengthCases[] = {
    {{0xFF, 0xFB, 0x90, 0x44}, 417, "128 kbit/s 44.1 kHz joint stereo"},
    {{0xFF, 0xFB, 0x92, 0x44}, 418, "same with padding"},
    {{0xFF, 0xFA, 0x90, 0x04}, 417, "protected, stereo"},
    {{0xFF, 0xFB, 0x91, 0x7F}, 417, "private bit and low mode bits ignored"},
    {{0xFF, 0xFB, 0x94, 0x44}, 384, "48 kHz"},
    {{0xFF, 0xFB, 0x98, 0x44}, 576, "32 kHz"},
    {{0xFF, 0xFB, 0x10, 0x44}, 104, "32 kbit/s, the shortest at 44.1 kHz"},
    {{0xFF, 0xFB, 0xE2, 0x44}, 1045, "320 kbit/s with padding"},
    {{0xFF, 0xFB, 0xEA, 0x44}, 1441, "320 kbit/s 32 kHz with padding, the longest"},
    {{0xFF, 0xFB, 0x00, 0x44}, 0, "free format"},
    {{0xFF, 0xFB, 0xF0, 0x44}, 0, "bit-rate index 15"},
    {{0xFF, 0xFB, 0x9C, 0x44}, 0, "sampling-rate index 3"},
    {{0xFF, 0xFB, 0x90, 0x84}, 0, "dual channel"},
    {{0xFF, 0xFB, 0x90, 0xC4}, 0, "single channel"},
    {{0xFF, 0xF3, 0x90, 0x44}, 0, "MPEG-2"},
    {{0xFF, 0xE3, 0x90, 0x44}, 0, "MPEG-2.5"},
    {{0xFF, 0xFD, 0x90, 0x44}, 0, "Layer II"},
    {{0xFF, 0xFF, 0x90, 0x44}, 0, "Layer I"},
    {{0xFE, 0xFB, 0x90, 0x44}, 0, "first sync byte wrong"},
    {{0xFF, 0xEB, 0x90, 0x44}, 0, "last sync bit missing"},
};

TEST(MpegFrameLength, AcceptsStereoLayerThreeOnly) {
    for (const LengthCase& c : LengthCases) {
        EXPECT_EQ(MpegFrameLength(c.header), c.length) << c.what;
    }
}

// >> Indexing an image

// Fills image with count frames of 417 bytes (128 kbit/s, 44.1 kHz, joint
// stereo) and the zeroed padding the loader keeps after them, and points
// TrackImage at it.
void UseImageOfFrames(Bytes* image, int32_t count) {
    image->clear();
    for (int32_t f = 0; f < count; f++) {
        image->insert(image->end(), {0xFF, 0xFB, 0x90, 0x44});
        image->insert(image->end(), 417 - 4, 0);
    }
    image->insert(image->end(), TRACK_PADDING_BYTES, 0);
    TrackImage.data = image->data();
    TrackImage.length = count * 417;
}

TEST(TrackIndex, DamagedHeaderBecomesAGapThatPlaybackSkips) {
    Bytes image;
    UseImageOfFrames(&image, 400);
    image[100 * 417 + 2] = 0xF0; // bit-rate index 15: no header
    IndexTrackImage(nullptr);
    EXPECT_EQ(TotalFrames, 399);
    EXPECT_EQ(TrackEnd, 400 * 417);
    ASSERT_EQ(TrackGapCount, 1);
    EXPECT_EQ(TrackGaps[0].damagedOffset, 100 * 417);
    EXPECT_EQ(TrackGaps[0].resumeOffset, 101 * 417);
    const uint8_t* data = TrackImage.data;
    EXPECT_EQ(SkipTrackGap(data + 100 * 417), data + 101 * 417);
    EXPECT_EQ(SkipTrackGap(data + 99 * 417), data + 99 * 417);
    EXPECT_EQ(SkipTrackGap(data + 101 * 417), data + 101 * 417);
    // Seek point k is frame 399 k / 241 of the indexed frames, past the gap.
    for (int k = 0; k < SEEK_POINT_COUNT; k++) {
        int32_t frame = 399 * k / 241;
        EXPECT_EQ(SeekTable.frame[k], frame) << k;
        EXPECT_EQ(SeekTable.byteOffset[k], (frame < 100 ? frame : frame + 1) * 417) << k;
    }
    TrackImage = {};
}

// >> Section labels

TEST(SectionLabel, NumberFullStopSpaceTitleOrEmpty) {
    struct {
        int32_t index;
        std::string label;
    } cases[] = {
        {0, std::string("01. ") + SectionTable[0].title},
        {8, std::string("09. ") + SectionTable[8].title},
        {9, std::string("10. ") + SectionTable[9].title},
        {11, std::string("12. ") + SectionTable[11].title},
        {12, ""},
        {-1, ""},
        {INT32_MIN, ""},
    };
    for (const auto& c : cases) {
        memset(SectionLabel, 'x', sizeof SectionLabel);
        BuildSectionLabel(c.index);
        EXPECT_EQ(std::string(SectionLabel), c.label) << c.index;
    }
}

TEST(SectionTable, StartFramesRiseFromZeroAndEveryRowFadesInOver19Frames) {
    EXPECT_EQ(SectionTable[0].startFrame, 0);
    for (int k = 0; k < SECTION_COUNT; k++) {
        EXPECT_EQ(SectionTable[k].fadeInFrames, 19);
        EXPECT_GT(strlen(SectionTable[k].title), 0u);
        if (k > 0) {
            EXPECT_GT(SectionTable[k].startFrame, SectionTable[k - 1].startFrame);
        }
    }
    EXPECT_EQ(SectionTable[11].startFrame, 76837);
}

} // namespace
