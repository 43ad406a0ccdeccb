// Golden output: the SHA-256 of the decoded PCM of every conformance stream
// and of the made streams in tests/data/mp3 (every sampling rate, mono and
// stereo, simple, joint and middle/side stereo, short blocks, quiet and
// overdriven), so that a drift of one bit anywhere in the arithmetic fails.
// A deliberate change of the output updates these digests in the same
// commit and says why. Also: the made streams decode every frame to audio,
// and the 8000 Hz short-block stream follows the signal it was made from.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mp3/decoder.h"
#include "mp3/side_info.h"
#include "sha256.h"
#include "tests/support/mp3_test_util.h"

namespace {

struct Golden {
    const char* path;   // under the test data directory
    const char* digest; // SHA-256 of the decoded PCM, little-endian bytes
};

// clang-format off
const Golden Goldens[] = {
    {"vectors/l3-si.bit",
     "d0e6d96f6ea96f743e07de3ba432fdfd8181649ca42d1b9105ba064db8e2cb7c"},
    {"vectors/l3-si_block.bit",
     "814a0f52483ff60e48d6acd5264725b7ca796d0813b51ab2b47353b003d9092e"},
    {"vectors/l3-si_huff.bit",
     "d9adff7f43f6a04fe87861a5c6cca7177b75ef13b5f82e6e1c1e5c5252f9dc08"},
    {"vectors/l3-compl.bit",
     "e5331d449ac6ac2ef2e433f851914756bd69b020c698d0fc9a69849e67399d41"},
    {"vectors/l3-sin1k0db.bit",
     "7de0dd09d8d02b23e33f677907cb80c689dc42d9671ffdec823362afbdeb3d02"},
    {"vectors/l3-hecommon.bit",
     "9c0329a66afb8a69d090e5609fa1129fc6a1d585d6e9e3c847b90c17de0ffbd1"},
    {"vectors/l3-he_32khz.bit",
     "3faaf42007b60bed93d7f1d15ce5158ddac7cb81bf1ccfe3a55deea22c80d679"},
    {"vectors/l3-he_48khz.bit",
     "3faaf42007b60bed93d7f1d15ce5158ddac7cb81bf1ccfe3a55deea22c80d679"},
    {"vectors/ILL2_layer3.bit",
     "d5996c27e6345b6686f236670fb987f7bc69ffb9830cc53955112939f5d34395"},
    {"vectors/M2L3_compl24.bit",
     "3c7f94a2278a26e04098c9bee7b4f22945e6d162a2bf1edee2265e8917bf4ea4"},
    {"vectors/M2L3_bitrate_22_all.bit",
     "300b961e84f693e856c511b4c1067f1380e4d762555e29c04567a0b618435f00"},
    {"vectors/l3-test46.bit",
     "bbcee5df0adcd4184099215c9890b46860e9cffd0b4beaafb25a67173dab4fb6"},
    {"mp3/mpeg1-44100-joint.mp3",
     "12c1a396fa6bb1628daca5adfc16bfc5e2609428ab60c7e1ed73ce831bfe60a0"},
    {"mp3/mpeg1-44100-mono-quiet.mp3",
     "0f6351bc643fa78c8f0ecbf9fdafab230b82aac741f21a1013ea82b3292936cb"},
    {"mp3/mpeg1-44100-loud.mp3",
     "ba24481ae43a51b033fb202ab5cb4de7440ffcf105365afbe59d433f596d4a1a"},
    {"mp3/mpeg1-48000-mono.mp3",
     "1185352bfae2459a36cbda60c09e75e63fe3e67acaf5f71312e32b1ddf916107"},
    {"mp3/mpeg1-32000-stereo.mp3",
     "952cc19c7ad5c9a121fc4b6543136f5195ad3fc37c66554e6398a3b14d9eb778"},
    {"mp3/mpeg2-22050-ms.mp3",
     "48c14d7d2e401939dfb0d8307bb5335305f0ae67ca6ffd695a39adad0fb7092f"},
    {"mp3/mpeg2-24000-mono.mp3",
     "b629b9ffe37bfd651147b682ba24521d24da5b718cb398f33463c8f29e1e458d"},
    {"mp3/mpeg2-16000-joint.mp3",
     "dbdade3bb31eb3b20899d0bcc2038459fbe334c8a01ebb4ec574a2e4e451559f"},
    {"mp3/mpeg25-11025-joint.mp3",
     "868d199883fcf9740e12c29e0db9227d699fbe42ad8f8b65c2f6869ed9e96986"},
    {"mp3/mpeg25-12000-mono.mp3",
     "d753ea3485adaf18f45f4be579695c3f842a6b2cda6482654ebd0a7295107f82"},
    {"mp3/mpeg25-8000-mono.mp3",
     "c1d631646bdd561a8aa60c26601a0368092a088b25bca9438a211ea5d4e7107e"},
    {"mp3/mpeg25-8000-ms.mp3",
     "cb1db62925620b13c7999ffa4d55906243a685750923bef5c6fab3f6913a794f"},
};
// clang-format on

TEST(Golden, DecodedPcmOfEveryStreamIsPinned) {
    for (const Golden& g : Goldens) {
        const std::vector<uint8_t> data = LoadFile(std::string(TEST_DATA_DIR) + "/" + g.path);
        ASSERT_FALSE(data.empty()) << g.path;
        const std::string digest = Sha256HexOfSamples(DecodeWholeStream(data));
        EXPECT_EQ(digest, g.digest) << g.path;
    }
}

// What a whole decode of a made stream found.
struct StreamCensus {
    int32_t frames = 0, failed = 0, sampleRate = 0, channels = 0;
    int32_t shortGranules = 0, middleSideFrames = 0;
};

// Decodes a stream and counts its frames, failures, short-block granules and M/S frames.
StreamCensus TakeCensus(const std::vector<uint8_t>& data) {
    StreamCensus census;
    DecodeFrames(data, -1, [&](const DecodedFrame& f) {
        const Mp3Decoder* d = f.decoder;
        census.frames++;
        census.sampleRate = d->sampleRate;
        census.channels = d->channelCount;
        if (f.pcmBytes <= 0) {
            census.failed++;
            return true;
        }
        for (int c = 0; c < d->channelCount; c++) {
            for (int g = 0; g < (d->lowSamplingFrequency ? 1 : 2); g++) {
                census.shortGranules += ChannelGranules[c][g].block_type == 2;
            }
        }
        census.middleSideFrames += d->channelCount == 2 && (d->modeExtension & 2) != 0;
        return true;
    });
    return census;
}

TEST(MadeStreams, EveryFrameDecodesToAudioAtEveryRate) {
    struct Case {
        const char* name;
        int32_t sampleRate, channels;
        bool middleSide;
    } cases[] = {
        {"mpeg1-44100-joint", 44100, 2, true},   {"mpeg1-48000-mono", 48000, 1, false},
        {"mpeg1-32000-stereo", 32000, 2, false}, {"mpeg2-22050-ms", 22050, 2, true},
        {"mpeg2-24000-mono", 24000, 1, false},   {"mpeg2-16000-joint", 16000, 2, true},
        {"mpeg25-11025-joint", 11025, 2, true},  {"mpeg25-12000-mono", 12000, 1, false},
        {"mpeg25-8000-mono", 8000, 1, false},    {"mpeg25-8000-ms", 8000, 2, true},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> data =
            LoadFile(std::string(TEST_DATA_DIR) + "/mp3/" + c.name + ".mp3");
        ASSERT_FALSE(data.empty()) << c.name;
        const StreamCensus census = TakeCensus(data);
        EXPECT_GT(census.frames, 10) << c.name;
        EXPECT_EQ(census.failed, 0) << c.name;
        EXPECT_EQ(census.sampleRate, c.sampleRate) << c.name;
        EXPECT_EQ(census.channels, c.channels) << c.name;
        EXPECT_GT(census.shortGranules, 0) << c.name; // the clicks make short blocks
        EXPECT_EQ(census.middleSideFrames > 0, c.middleSide) << c.name;
        // Audio, not silence: the decoded signal carries energy.
        const std::vector<int16_t> pcm = DecodeWholeStream(data);
        double energy = 0;
        for (int16_t v : pcm) energy += static_cast<double>(v) * v;
        EXPECT_GT(std::sqrt(energy / static_cast<double>(pcm.size())), 1000) << c.name;
    }
}

// The signal of make_signal.py, mono: partials, clicks and noise, 16-bit.
std::vector<int16_t> MadeSignal(int32_t rate, double seconds) {
    const double pi = 3.141592653589793;
    uint64_t seed = 10;
    auto uniform = [&seed]() {
        seed = (seed * 1103515245 + 12345) % 2147483648u;
        return static_cast<double>(seed) / 2147483648.0;
    };
    std::vector<int16_t> out;
    const int32_t frames = static_cast<int32_t>(rate * seconds);
    for (int32_t n = 0; n < frames; n++) {
        const double t = static_cast<double>(n) / rate;
        const double click = std::exp(-300 * std::fmod(t, 0.25)) * (uniform() - 0.5) * 1.6;
        const double left = 0.3 * std::sin(2 * pi * 330 * t) + 0.15 * std::sin(2 * pi * 1210.5 * t);
        const double noise = 0.01 * (uniform() - 0.5);
        const int32_t s = static_cast<int32_t>(26000 * (left + click + noise));
        out.push_back(static_cast<int16_t>(s < -32768 ? -32768 : (s > 32767 ? 32767 : s)));
    }
    return out;
}

TEST(MadeStreams, ShortBlocksAt8000HzFollowTheSignal) {
    // Region 0 of a short-block granule spans the first three short bands:
    // 72 lines at 8000 Hz. Ending it at line 36 decodes this stream to noise
    // (about 5 dB against its source); right, it lands near 20 dB, as the
    // encoder's 16 kbit/s allow.
    const std::vector<uint8_t> data =
        LoadFile(std::string(TEST_DATA_DIR) + "/mp3/mpeg25-8000-mono.mp3");
    ASSERT_FALSE(data.empty());
    ASSERT_GT(TakeCensus(data).shortGranules, 5);
    const std::vector<int16_t> decoded = DecodeWholeStream(data);
    const std::vector<int16_t> source = MadeSignal(8000, 3.0);
    double best = -100;
    for (size_t lag = 1000; lag < 1200; lag++) {
        double signal = 0, error = 0;
        for (size_t i = 0; i < source.size() && i + lag < decoded.size(); i++) {
            const double e = decoded[i + lag] - source[i];
            signal += static_cast<double>(source[i]) * source[i];
            error += e * e;
        }
        best = std::max(best, 10 * std::log10(signal / std::max(error, 1.0)));
    }
    EXPECT_GT(best, 15.0);
}

} // namespace
