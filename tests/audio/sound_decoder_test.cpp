// sound_decoder_test.cpp - the sound path with the real decoder: what the
// fill loop writes at full volume is exactly what the decoder makes of the
// stream on its own (its frames that give no audio as silent blocks), a
// stream that is no MP3 ends playback instead of stalling it, and a track with
// damaged headers plays on past each without a click.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "mp3/decoder.h"
#include "tests/support/mp3_test_util.h"
#include "tests/support/tagged_files.h"
#include "track/track_index.h"

namespace {

// Zeroed bytes after the stream, as the track image keeps them.
constexpr size_t PADDING = 4096;

// A test data file followed by the padding; empty when it cannot be read.
std::vector<uint8_t> LoadStream(const std::string& name) {
    std::vector<uint8_t> bytes = LoadFile(std::string(TEST_DATA_DIR) + "/" + name);
    if (!bytes.empty()) bytes.resize(bytes.size() + PADDING, 0);
    return bytes;
}

// The blocks the fill loop should write: each frame as the decoder decodes
// the stream on its own, and a silent block for a frame that gives no audio
// (where a decoding command writes nothing).
std::vector<uint8_t> DecodeAlone(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> pcm;
    DecodeFrames(
        image.data(), (int32_t)(image.size() - PADDING), -1,
        [&](const DecodedFrame& f) {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(f.pcm);
            if (f.pcmBytes > 0) {
                pcm.insert(pcm.end(), bytes, bytes + SOUND_BLOCK_BYTES);
            } else {
                pcm.insert(pcm.end(), SOUND_BLOCK_BYTES, 0);
            }
            return true;
        },
        nullptr, AudioStream.decoder);
    return pcm;
}

// Plays the stream from its start through the fill loop, one block at a
// time, until playback ends; returns the blocks written before that and the
// number of blocks it took.
std::vector<uint8_t> PlayThrough(const std::vector<uint8_t>& image, int* blocks) {
    AudioStream.frameInfo.pcmBytes = SOUND_BLOCK_BYTES;
    RequestRestart(0, 0, image.data(), (int32_t)(image.size() - PADDING), 0);
    std::vector<uint8_t> heard;
    uint8_t block[SOUND_BLOCK_BYTES];
    for (*blocks = 1;; ++*blocks) {
        FillBlocks(block, SOUND_BLOCK_BYTES);
        if (!PlayingPosition()) break;
        heard.insert(heard.end(), block, block + SOUND_BLOCK_BYTES);
    }
    return heard;
}

class SoundDecoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!AudioStream.decoder) AudioStream.decoder = CreateDecoder();
        ASSERT_NE(AudioStream.decoder, nullptr);
    }
};

TEST_F(SoundDecoderTest, FullVolumeBlocksAreTheDecodersOwnOutput) {
    for (const char* name : {"vectors/l3-hecommon.bit", "vectors/l3-sin1k0db.bit"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> image = LoadStream(name);
        ASSERT_FALSE(image.empty());
        std::vector<uint8_t> alone = DecodeAlone(image);
        ASSERT_GT(alone.size(), 10u * SOUND_BLOCK_BYTES);
        int blocks;
        std::vector<uint8_t> heard = PlayThrough(image, &blocks);
        ASSERT_EQ(heard.size(), alone.size());
        EXPECT_EQ(std::memcmp(heard.data(), alone.data(), heard.size()), 0);
        EXPECT_EQ(PlayingFrame(), 0);
    }
}

TEST_F(SoundDecoderTest, StreamsWithoutFramesEndPlayback) {
    // Each block either moves the position on or ends playback, so the end
    // comes within a block per 96 bytes (the shortest Layer III frame).
    std::mt19937 random(38);
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
    };
    std::vector<uint8_t> noise(65536 + PADDING, 0);
    for (size_t i = 0; i < 65536; i++) noise[i] = (uint8_t)random();
    // Frame headers with nothing decodable after them.
    std::vector<uint8_t> headers(65536 + PADDING, 0);
    for (size_t i = 0; i + 4 <= 65536; i += 418) {
        const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64};
        std::memcpy(&headers[i], header, 4);
        for (size_t k = 4; k < 418 && i + k < 65536; k++) headers[i + k] = (uint8_t)random();
    }
    std::vector<uint8_t> hostile = LoadStream("mp3/overlong-granules.bin");
    const Case cases[] = {{"noise", noise}, {"headers", headers}, {"overlong", hostile}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.image.size(), PADDING);
        int blocks;
        PlayThrough(c.image, &blocks);
        EXPECT_LE(blocks, (int)((c.image.size() - PADDING) / 96 + 2));
        EXPECT_EQ(PlayingPosition(), nullptr);
    }
}

#ifndef _WIN32 // make_track, which makes the track, is built for Linux only
// The track file as the loader holds it (its bytes and zeroed padding),
// indexed, and played from its first frame to its end through the fill
// loop; the samples heard.
std::vector<int16_t> PlayIndexed(std::vector<uint8_t> file) {
    const size_t length = file.size();
    file.resize(length + PADDING, 0);
    TrackImage = {file.data(), (int32_t)length};
    IndexTrackImage(nullptr);
    std::vector<int16_t> heard;
    if (TotalFrames > 0) {
        const int32_t first = SectionTable[0].byteOffset;
        int blocks = 0;
        AudioStream.frameInfo.pcmBytes = SOUND_BLOCK_BYTES;
        RequestRestart(0, 0, file.data() + first, TrackEnd - first, 0);
        uint8_t block[SOUND_BLOCK_BYTES];
        for (blocks = 1; blocks < TotalFrames + 8; blocks++) {
            FillBlocks(block, SOUND_BLOCK_BYTES);
            if (!PlayingPosition()) break;
            const int16_t* samples = reinterpret_cast<const int16_t*>(block);
            heard.insert(heard.end(), samples, samples + SOUND_BLOCK_BYTES / 2);
        }
    }
    TrackImage = {nullptr, 0};
    return heard;
}

TEST_F(SoundDecoderTest, DamagedHeadersCostTheirFramesWithoutClicks) {
    // Every 50th header of a made track with bit-rate index 15: the disc
    // skips the frame, the next one reaches back into its bytes and is a
    // silent block, and the rest play as in the undamaged track.
    char pattern[] = "/tmp/sound_decoder_test_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    ASSERT_TRUE(MakeTrackFile(600, dir + "/track.mp3")) << "make_track could not make a track";
    std::vector<uint8_t> file = FileBytes(dir + "/track.mp3");
    ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    const std::vector<int16_t> clean = PlayIndexed(file);
    ASSERT_EQ(clean.size(), 600u * 2304);
    const std::vector<size_t> damaged = DamageHeaders(&file, 25, 50);
    const std::vector<int16_t> heard = PlayIndexed(file);
    const DamageComparison result = CompareDamaged(clean, heard, damaged, 2304);
    EXPECT_EQ(result.frames, result.expectedFrames);
    EXPECT_EQ(result.louder, 0u);
    EXPECT_EQ(result.unsettled, 0u);
    EXPECT_LT(result.loudest, 32767);
}

#endif

} // namespace
