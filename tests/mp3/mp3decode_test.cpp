// The mp3decode command: WAV, raw and standard-output results equal to the
// decoder's PCM, unusable frames kept as silence of their length, usage, and
// a clear message with a failing status for input it cannot use.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "mp3_test_util.h"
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
