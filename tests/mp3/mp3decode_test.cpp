// The mp3decode command: WAV, raw and standard-output results equal to the
// decoder's PCM, unusable frames kept as silence of their length, the music
// found as the disc's loader finds it (tags, padding and junk change nothing
// of the output, damaged headers cost their frames without clicks), usage,
// and a clear message with a failing status for input it cannot use.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/mp3_test_util.h"
#include "tests/support/tagged_files.h"
#include "version.h"

namespace {

const std::string Tool = std::string(TEST_BINARY_DIR) + "/mp3decode";

// A fresh scratch directory for one test.
std::string ScratchDir(const char* name) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("mp3decode_test_" + std::to_string(getpid()) + "_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Runs a shell command line; returns the exit status.
int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Little-endian 16-bit samples of a byte string.
std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes, size_t from) {
    std::vector<int16_t> out;
    for (size_t i = from; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return out;
}

// Little-endian value of n bytes at p.
uint32_t Little(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--) v = (v << 8) | p[i];
    return v;
}

TEST(Mp3decode, WavRawAndStandardOutputCarryTheDecodersPcm) {
    const std::string dir = ScratchDir("outputs");
    const std::string in = std::string(TEST_DATA_DIR) + "/mp3/mpeg2-22050-ms.mp3";
    const std::vector<int16_t> expected = DecodeWholeStream(LoadFile(in));
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(RunCommand(Tool + " " + in + " " + dir + "/out.WAV 2>/dev/null"), 0);
    ASSERT_EQ(RunCommand(Tool + " " + in + " " + dir + "/out.raw 2>/dev/null"), 0);
    ASSERT_EQ(RunCommand(Tool + " " + in + " - >" + dir + "/stdout.raw 2>/dev/null"), 0);

    const std::vector<uint8_t> wav = LoadFile(dir + "/out.WAV");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Little(&wav[4], 4), wav.size() - 8);
    EXPECT_EQ(Little(&wav[20], 2), 1u);     // PCM
    EXPECT_EQ(Little(&wav[22], 2), 2u);     // channels
    EXPECT_EQ(Little(&wav[24], 4), 22050u); // rate
    EXPECT_EQ(Little(&wav[28], 4), 22050u * 4);
    EXPECT_EQ(Little(&wav[32], 2), 4u);
    EXPECT_EQ(Little(&wav[34], 2), 16u);
    EXPECT_EQ(Little(&wav[40], 4), wav.size() - 44);
    EXPECT_TRUE(Samples(wav, 44) == expected);
    EXPECT_TRUE(Samples(LoadFile(dir + "/out.raw"), 0) == expected);
    EXPECT_TRUE(Samples(LoadFile(dir + "/stdout.raw"), 0) == expected);
    std::filesystem::remove_all(dir);
}

TEST(Mp3decode, UnusableFrameIsWrittenAsSilenceOfItsLength) {
    const std::string dir = ScratchDir("unusable");
    std::vector<uint8_t> data =
        LoadFile(std::string(TEST_DATA_DIR) + "/mp3/mpeg1-44100-mono-quiet.mp3");
    ASSERT_FALSE(data.empty());
    const size_t frames = DecodeWholeStream(data).size() / 1152;
    // An MPEG-1 mono frame whose first granule switches windows with block type 0.
    const std::vector<uint8_t> bad = UnusableFrame();
    // Insert it after frame 5 of the stream.
    data.insert(data.begin() + SkipFrames(data, 6), bad.begin(), bad.end());
    const std::string in = dir + "/in.mp3";
    std::FILE* f = std::fopen(in.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);

    ASSERT_EQ(RunCommand(Tool + " " + in + " " + dir + "/out.raw 2>/dev/null"), 0);
    const std::vector<int16_t> out = Samples(LoadFile(dir + "/out.raw"), 0);
    ASSERT_EQ(out.size(), (frames + 1) * 1152);
    for (size_t i = 6 * 1152; i < 7 * 1152; i++) ASSERT_EQ(out[i], 0) << i;
    std::filesystem::remove_all(dir);
}

// A track of 600 frames made by make_track (ending in an ID3v1 tag), made
// once; empty when make_track cannot run.
const std::vector<uint8_t>& MadeTrack() {
    static std::vector<uint8_t> track;
    static bool made = false;
    if (!made) {
        made = true;
        const std::string dir = ScratchDir("made");
        if (MakeTrackFile(600, dir + "/track.mp3")) track = FileBytes(dir + "/track.mp3");
        std::filesystem::remove_all(dir);
    }
    return track;
}

// mp3decode's output of bytes as WAV: the samples, with the header's rate
// and channels; exits with status 0 or the samples are empty.
std::vector<int16_t> DecodeWithTool(const std::string& dir, const std::vector<uint8_t>& bytes,
                                    uint32_t* rate = nullptr, uint32_t* channels = nullptr) {
    if (!WriteBytes(dir + "/in.mp3", bytes)) return {};
    if (RunCommand(Tool + " " + dir + "/in.mp3 " + dir + "/out.wav 2>/dev/null") != 0) return {};
    const std::vector<uint8_t> wav = LoadFile(dir + "/out.wav");
    if (wav.size() < 44) return {};
    if (rate) *rate = Little(&wav[24], 4);
    if (channels) *channels = Little(&wav[22], 2);
    return Samples(wav, 44);
}

TEST(Mp3decode, TagsPaddingAndJunkChangeNothingOfTheOutput) {
    const std::vector<uint8_t>& plain = MadeTrack();
    ASSERT_FALSE(plain.empty()) << "make_track could not make a track";
    const std::string dir = ScratchDir("tags");
    const std::vector<int16_t> expected = DecodeWithTool(dir, plain);
    ASSERT_EQ(expected.size(), 600u * 2304);
    const std::vector<uint8_t> music(plain.begin(), plain.end() - 128),
        id3v1(plain.end() - 128, plain.end());
    const std::vector<uint8_t> title = TitleFrame("droneclerk mix");
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a 927 KB cover", Joined(Id3v2Tag(3, Joined(title, PictureFrame(927000))), plain)},
        {"a 6 MB cover", Joined(Id3v2Tag(4, PictureFrame(6000000)), plain)},
        {"a second tag with a 180 KB cover",
         Joined(Joined(Id3v2Tag(3, title), Id3v2Tag(3, PictureFrame(180000))), plain)},
        {"a plain-sized tag and 70,000 bytes of zero padding",
         Joined(Joined(Id3v2Tag(3, PictureFrame(100000), true), std::vector<uint8_t>(70000, 0)),
                plain)},
        {"a tag with a footer", Joined(Id3v2Tag(4, PictureFrame(90000), false, true), plain)},
        {"1 MB of junk after the last frame", Joined(Joined(music, Junk(1 << 20, 3)), id3v1)},
        {"1 MB of junk after the ID3v1 tag", Joined(plain, Junk(1 << 20, 4))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t rate = 0, channels = 0;
        const std::vector<int16_t> decoded = DecodeWithTool(dir, c.bytes, &rate, &channels);
        EXPECT_EQ(rate, 44100u);
        EXPECT_EQ(channels, 2u);
        EXPECT_EQ(decoded.size(), expected.size());
        EXPECT_TRUE(decoded == expected);
    }
    std::filesystem::remove_all(dir);
}

TEST(Mp3decode, DamagedHeadersCostTheirFramesWithoutClicks) {
    // Every 50th header with bit-rate index 15: the frame is lost, the one
    // after it reaches back into the lost frame's bytes and is silence, and
    // the rest decode as in the undamaged file.
    std::vector<uint8_t> bytes = MadeTrack();
    ASSERT_FALSE(bytes.empty()) << "make_track could not make a track";
    const std::string dir = ScratchDir("damage");
    const std::vector<int16_t> clean = DecodeWithTool(dir, bytes);
    const std::vector<size_t> damaged = DamageHeaders(&bytes, 25, 50);
    ASSERT_EQ(damaged.size(), 12u);
    const std::vector<int16_t> decoded = DecodeWithTool(dir, bytes);
    const DamageComparison result = CompareDamaged(clean, decoded, damaged, 2304);
    EXPECT_EQ(result.frames, result.expectedFrames);
    EXPECT_EQ(result.louder, 0u);
    EXPECT_EQ(result.unsettled, 0u);
    EXPECT_LT(result.loudest, 32767);
    std::filesystem::remove_all(dir);
}

TEST(Mp3decode, UsageAndInputItCannotUse) {
    const std::string dir = ScratchDir("refusals");
    const std::string log = dir + "/log.txt";
    auto message = [&log]() {
        const std::vector<uint8_t> text = LoadFile(log);
        return std::string(text.begin(), text.end());
    };
    EXPECT_EQ(RunCommand(Tool + " --help >" + log + " 2>&1"), 0);
    EXPECT_NE(message().find("usage: mp3decode IN.mp3 OUT"), std::string::npos);
    // The disc's one version number, as the project gives it.
    EXPECT_EQ(RunCommand(Tool + " --version >" + log + " 2>&1"), 0);
    EXPECT_EQ(message(), "mp3decode (musicdisc) " MUSICDISC_VERSION_TEXT "\n");
    EXPECT_EQ(RunCommand(Tool + " only-one-argument >" + log + " 2>&1"), 2);
    EXPECT_NE(message().find("usage:"), std::string::npos);

    std::FILE* f = std::fopen((dir + "/garbage.mp3").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 5000; i++) std::fputc((i * 37) & 0x7F, f);
    std::fclose(f);
    struct Case {
        std::string input, says;
    } cases[] = {
        {dir, "cannot read"},                  // a directory
        {dir + "/missing.mp3", "cannot read"}, // no such file
        {dir + "/garbage.mp3", "no audio"},    // no frame: nothing written
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunCommand(Tool + " " + c.input + " " + dir + "/out.raw >" + log + " 2>&1"), 1)
            << c.input;
        EXPECT_NE(message().find(c.says), std::string::npos) << c.input << ": " << message();
    }
    std::filesystem::remove_all(dir);
}

} // namespace
