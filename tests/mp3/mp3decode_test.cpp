// The mp3decode command: WAV, raw and standard-output results equal to the
// decoder's PCM, the timeline kept (unusable frames, frames lost at damaged
// headers and frames of another format are silence of their length), the
// music found as the disc's loader finds it (tags, padding and junk change
// nothing of the output), usage, a clear message with a failing status for
// input it cannot use, and an output that is never the input nor a file it
// did not make, and never left half written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

TEST(Mp3decode, DamagedHeadersKeepTheTimelineWithoutClicks) {
    // Every 50th header with bit-rate index 15: the frame is lost and
    // written as silence of its length, the one after it reaches back into
    // the lost frame's bytes and is silence too, and the rest decode as in
    // the undamaged file, in their places.
    std::vector<uint8_t> bytes = MadeTrack();
    ASSERT_FALSE(bytes.empty()) << "make_track could not make a track";
    const std::string dir = ScratchDir("damage");
    const std::vector<int16_t> clean = DecodeWithTool(dir, bytes);
    const std::vector<size_t> damaged = DamageHeaders(&bytes, 25, 50);
    ASSERT_EQ(damaged.size(), 12u);
    const std::vector<int16_t> decoded = DecodeWithTool(dir, bytes);
    ASSERT_EQ(decoded.size(), clean.size());
    const size_t frameSamples = 2304;
    size_t silent = 0, louder = 0, unsettled = 0;
    for (size_t d : damaged) {
        bool quiet = true;
        for (size_t k = 0; k < frameSamples; k++)
            quiet = quiet && decoded[d * frameSamples + k] == 0;
        if (quiet) silent++;
    }
    const size_t frames = clean.size() / frameSamples;
    std::vector<int32_t> cleanPeak(frames, 0);
    for (size_t i = 0; i < clean.size(); i++) {
        cleanPeak[i / frameSamples] =
            std::max(cleanPeak[i / frameSamples], std::abs(int32_t{clean[i]}));
    }
    for (size_t frame = 0; frame < frames; frame++) {
        size_t since = SIZE_MAX;
        for (size_t d : damaged) {
            if (d <= frame) since = frame - d;
        }
        int32_t peak = 0, around = 0, difference = 0;
        for (size_t k = frame * frameSamples; k < (frame + 1) * frameSamples; k++) {
            peak = std::max(peak, std::abs(int32_t{decoded[k]}));
            difference = std::max(difference, std::abs(int32_t{decoded[k]} - clean[k]));
        }
        for (size_t k = frame < 3 ? 0 : frame - 3; k <= frame + 3 && k < frames; k++) {
            around = std::max(around, cleanPeak[k]);
        }
        // No click: nothing louder than the music near it. The synthesis
        // carries its rounding on from slot to slot: 2 LSB.
        if (peak > around + 2) louder++;
        if (since >= 3 && difference > 2) unsettled++;
    }
    EXPECT_EQ(silent, damaged.size());
    EXPECT_EQ(louder, 0u);
    EXPECT_EQ(unsettled, 0u);
    std::filesystem::remove_all(dir);
}

// A stream that changes rate or channel count: the frames of another format
// than the first are silence of their duration in the first frame's format.
TEST(Mp3decode, FramesOfAnotherFormatAreSilenceOfTheirDuration) {
    const std::string dir = ScratchDir("formats");
    const std::string data = std::string(TEST_DATA_DIR) + "/mp3/";
    const struct {
        const char *first, *second;
        uint32_t rate, channels;
        size_t secondSamplesPerChannel; // a frame of the second, in the first's rate
    } cases[] = {
        {"mpeg1-44100-mono-quiet.mp3", "mpeg1-44100-joint.mp3", 44100, 1, 1152},
        {"mpeg1-44100-joint.mp3", "mpeg1-44100-mono-quiet.mp3", 44100, 2, 1152},
        {"mpeg1-44100-joint.mp3", "mpeg2-22050-ms.mp3", 44100, 2, 1152},
        {"mpeg2-22050-ms.mp3", "mpeg1-44100-joint.mp3", 22050, 2, 576},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        const std::vector<uint8_t> first = LoadFile(data + c.first),
                                   second = LoadFile(data + c.second);
        int32_t firstFrameSamples = 0, secondFrameSamples = 0;
        const std::vector<int16_t> firstPcm = DecodeWholeStream(first, &firstFrameSamples);
        const size_t secondSamples = DecodeWholeStream(second, &secondFrameSamples).size();
        ASSERT_GT(secondFrameSamples, 0);
        const size_t secondFrames = secondSamples / static_cast<size_t>(secondFrameSamples);
        ASSERT_FALSE(firstPcm.empty());
        uint32_t rate = 0, channels = 0;
        const std::vector<int16_t> out =
            DecodeWithTool(dir, Joined(first, second), &rate, &channels);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(channels, c.channels);
        ASSERT_EQ(out.size(),
                  firstPcm.size() + secondFrames * c.secondSamplesPerChannel * c.channels);
        EXPECT_TRUE(std::equal(firstPcm.begin(), firstPcm.end(), out.begin()));
        size_t loud = 0;
        for (size_t i = firstPcm.size(); i < out.size(); i++) loud += out[i] != 0;
        EXPECT_EQ(loud, 0u);
    }
    std::filesystem::remove_all(dir);
}

// count frames of header h, their bodies zero.
std::vector<uint8_t> QuietFrames(uint32_t header, size_t count) {
    const std::vector<uint8_t> frame = MakeFrame(header, {});
    std::vector<uint8_t> out;
    out.reserve(frame.size() * count);
    for (size_t i = 0; i < count; i++) out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

// Names in dir.
std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Where the output may not go or cannot be written: the command says why in
// one line, ends with status 1, and leaves the files as they were (no
// output, no half-written file); a WAV file or an empty file is replaced.
TEST(Mp3decode, OutputIsNeverTheInputNorAnotherFileNorLeftHalfWritten) {
    const std::string in = std::string(TEST_DATA_DIR) + "/mp3/mpeg1-44100-joint.mp3";
    const std::vector<uint8_t> input = LoadFile(in);
    ASSERT_FALSE(input.empty());
    // 310,689 frames of 8 kHz mono after one of 48 kHz stereo: 22 MB that
    // decode to 4 GiB and 6 KiB of 48 kHz stereo.
    const std::vector<uint8_t> long8k = Joined(QuietFrames(MakeHeader(3, 1, 1, 0, 0, 0), 2),
                                               QuietFrames(MakeHeader(0, 1, 2, 0, 3, 0), 310689));
    const std::vector<uint8_t> text = {'k', 'e', 'e', 'p', '\n'};
    const std::vector<uint8_t> oldWav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const struct Case {
        const char* what;
        const std::vector<uint8_t>* input;    // written as dir/in.mp3
        const char* out;                      // in dir
        const std::vector<uint8_t>* existing; // written at out first (null: none)
        const char* setup;                    // shell commands run in dir first
        const char* limit;                    // a shell prefix of the command
        int status;
        const char* says;
    } cases[] = {
        {"the input itself", &input, "in.mp3", nullptr, "", "", 1, "is the input file"},
        {"the input through ./", &input, "./in.mp3", nullptr, "", "", 1, "is the input file"},
        {"the input through a link", &input, "link.wav", nullptr, "ln -s in.mp3 link.wav", "", 1,
         "is the input file"},
        {"a text file named .wav", &input, "notes.wav", &text, "", "", 1, "not replaced"},
        {"a text file as raw output", &input, "notes.txt", &text, "", "", 1, "not replaced"},
        {"a WAV file", &input, "old.wav", &oldWav, "", "", 0, ""},
        {"a WAV file as raw output", &input, "old.raw", &oldWav, "", "", 0, ""},
        {"an empty file", &input, "empty.raw", nullptr, ": >empty.raw", "", 0, ""},
        {"a directory", &input, "sub", nullptr, "mkdir sub", "", 1, "directory"},
        {"a full device", &input, "/dev/full", nullptr, "", "", 1, "No space left on device"},
        {"a file size limit", &input, "out.wav", nullptr, "", "ulimit -f 8;", 1, "File too large"},
        {"no audio", &text, "out.wav", nullptr, "", "", 1, "no audio"},
        {"a WAV past 4 GiB", &long8k, "long.wav", nullptr, "", "", 1, "4 GiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = ScratchDir("output");
        ASSERT_TRUE(WriteBytes(dir + "/in.mp3", *c.input));
        const std::string out = c.out[0] == '/' ? c.out : dir + "/" + c.out;
        if (c.existing) {
            ASSERT_TRUE(WriteBytes(out, *c.existing));
        }
        if (c.setup[0]) {
            ASSERT_EQ(RunCommand("cd " + dir + " && " + c.setup), 0);
        }
        const std::vector<std::string> before = Listing(dir);
        const std::string log = dir + "/../mp3decode_test_log.txt";
        const int status = RunCommand("cd " + dir + " && " + c.limit + " " + Tool + " in.mp3 " +
                                      out + " >" + log + " 2>&1");
        const std::vector<uint8_t> said = LoadFile(log);
        const std::string message(said.begin(), said.end());
        std::filesystem::remove(log);
        EXPECT_EQ(status, c.status) << message;
        EXPECT_TRUE(LoadFile(dir + "/in.mp3") == *c.input);
        if (c.status != 0) {
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
            EXPECT_TRUE(Listing(dir) == before) << message;
            if (c.existing) {
                EXPECT_TRUE(LoadFile(out) == *c.existing);
            }
        } else {
            const std::vector<uint8_t> written = LoadFile(out);
            EXPECT_GT(written.size(), 44u);
            EXPECT_TRUE(Listing(dir) == before) << message;
        }
        std::filesystem::remove_all(dir);
    }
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
