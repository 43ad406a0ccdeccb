// DecodeNextFrame: the sound output's entry point, decoding at the playback
// cursor with the process-wide decoder and reporting through FrameInfo.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "mp3/decoder.h"
#include "tests/support/mp3_test_util.h"

// The cursor belongs to the sound unit; this test program stands in for it.
PlaybackCursorRecord PlaybackCursor;

namespace {

// Points the cursor at data.
void PointCursorAt(const std::vector<uint8_t>& data) {
    PlaybackCursor.remaining.store(static_cast<int32_t>(data.size()));
    PlaybackCursor.position.store(data.data());
}

TEST(DecodeNextFrame, DecodesAtTheCursorAndFillsFrameInfo) {
    FreshDecoder();
    const std::vector<uint8_t> data =
        LoadFile(std::string(TEST_DATA_DIR) + "/vectors/l3-hecommon.bit");
    ASSERT_FALSE(data.empty());
    PointCursorAt(data);
    FrameInfo info;
    std::memset(&info, 0, sizeof info);
    static int16_t pcm[2304];
    const int32_t consumed = DecodeNextFrame(&info, pcm);
    EXPECT_EQ(consumed, Decoder->frameBytes);
    EXPECT_GT(consumed, 0);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.pcmBytes, 4608);
    EXPECT_EQ(PlaybackCursor.position.load(), data.data()); // never moved by the decoder
    // Without a FrameInfo the frame is decoded all the same.
    PlaybackCursor.position.store(data.data() + consumed);
    EXPECT_GT(DecodeNextFrame(nullptr, pcm), 0);
}

TEST(DecodeNextFrame, NothingFoundLeavesFrameInfoUntouched) {
    FreshDecoder();
    static int16_t pcm[2304];
    FrameInfo info;
    std::memset(&info, 0x5A, sizeof info);
    FrameInfo before = info;

    PlaybackCursor.position.store(nullptr);
    PlaybackCursor.remaining.store(0);
    EXPECT_EQ(DecodeNextFrame(&info, pcm), 0);

    const std::vector<uint8_t> garbage(100, 0x11);
    PointCursorAt(garbage);
    EXPECT_EQ(DecodeNextFrame(&info, pcm), 0);

    std::vector<uint8_t> truncated = MakeFrame(MakeHeader(3, 9, 0, 0, 0, 0), {});
    truncated.pop_back();
    PointCursorAt(truncated);
    EXPECT_EQ(DecodeNextFrame(&info, pcm), 0);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
}

TEST(DecodeNextFrame, UnusableFrameIsConsumedWithoutAudio) {
    FreshDecoder();
    static int16_t pcm[2304];
    // Window switching with block type 0 in the first granule: unusable.
    const std::vector<uint8_t> frame = UnusableFrame();
    PointCursorAt(frame);
    FrameInfo info;
    std::memset(&info, 0, sizeof info);
    EXPECT_EQ(DecodeNextFrame(&info, pcm), 417);
    EXPECT_EQ(info.pcmBytes, -1);
    EXPECT_EQ(info.channelCount, 1);
}

} // namespace
