// make_track_test.cpp - the generator of the default track (tools/make_track):
// a stretch from the start of every section, made with --from-frame and
// decoded with the program's decoder, is the file format the disc reads and
// carries energy in the low, middle and high bands on the analysis scale
// without clipping; a stretch made on its own is the same sound as in a longer
// piece; bad arguments are refused with the usage text.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tagged_files.h"

#include "audio/levels.h"
#include "mp3/decoder.h"
#include "player/track.h"
#include "tests/support/mp3_test_util.h"

namespace {

constexpr int TRACK_FRAMES = 77073;
constexpr int FRAME_SAMPLES = 1152;
constexpr int FRAME_VALUES = 2 * FRAME_SAMPLES; // interleaved 16-bit values of one frame
constexpr int STRETCH_FRAMES = 160;             // about 4.2 s: a bar or more in every section
constexpr int SETTLE_FRAMES = 2; // the encoder's start and the section's fade-in, not measured

// >> Helpers

// A scratch directory, removed with everything in it at the end of the test.
struct ScratchDirectory {
    std::string path; // empty when it could not be made
};

// Makes a new scratch directory.
ScratchDirectory MakeScratch() {
    char pattern[] = "/tmp/disc_make_track_XXXXXX";
    return ScratchDirectory{mkdtemp(pattern) ? pattern : ""};
}

// Removes the scratch directory.
void RemoveScratch(const ScratchDirectory& scratch) {
    if (!scratch.path.empty()) std::filesystem::remove_all(scratch.path);
}

// Runs make_track with the arguments; returns its exit status (-1 when it did not run).
int RunMakeTrack(const std::string& arguments) {
    std::string command =
        std::string(TEST_BINARY_DIR) + "/make_track " + arguments + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}

// What the frame headers of a file say, walked from its start to the ID3v1 tag.
struct StreamShape {
    bool tagged;      // ends in a 128-byte ID3v1 tag
    int frames;       // headers walked
    bool layer3Mpeg1; // every header MPEG-1 Layer III at 44100 Hz
    bool jointStereo; // every header joint stereo
    int kbits;        // the bit rate of every header, or -1 when they differ
    size_t end;       // where the walk stopped
    size_t audioEnd;  // where the frames should end (the tag's start)
};

// Walks the frame headers of an MPEG-1 Layer III file.
StreamShape WalkHeaders(const std::vector<uint8_t>& file) {
    static const int Kbits[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                  112, 128, 160, 192, 224, 256, 320, 0};
    StreamShape shape{false, 0, true, true, 0, 0, file.size()};
    shape.tagged = file.size() >= 128 && std::memcmp(&file[file.size() - 128], "TAG", 3) == 0;
    if (shape.tagged) shape.audioEnd -= 128;
    size_t p = 0;
    while (p + 4 <= shape.audioEnd) {
        const uint8_t* h = &file[p];
        if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) break;
        int kbits = Kbits[h[2] >> 4];
        if (kbits == 0) break;
        shape.layer3Mpeg1 &= (h[1] & 0xFE) == 0xFA && ((h[2] >> 2) & 3) == 0;
        shape.jointStereo &= (h[3] >> 6) == 1;
        if (shape.frames == 0) shape.kbits = kbits;
        if (kbits != shape.kbits) shape.kbits = -1;
        p += 144000 * kbits / 44100 + ((h[2] >> 1) & 1);
        shape.frames++;
    }
    shape.end = p;
    return shape;
}

// The decoded frames of a file: PCM and the band magnitudes of each frame.
struct DecodedStretch {
    std::vector<int16_t> pcm;                    // FRAME_VALUES per frame
    std::vector<std::vector<int32_t>> magnitude; // LEVEL_BANDS per frame
};

// Decodes every frame with the program's decoder, reset for the file (one
// decoder for the whole test, as in the program).
DecodedStretch DecodeStretch(const std::vector<uint8_t>& file) {
    DecodedStretch stretch;
    std::vector<int32_t> bands(LEVEL_BANDS);
    DecodeFrames(
        file, -1,
        [&](const DecodedFrame& f) {
            if (f.consumed == 0) return false;
            if (f.pcmBytes != FRAME_VALUES * 2) return true;
            stretch.pcm.insert(stretch.pcm.end(), f.pcm, f.pcm + FRAME_VALUES);
            stretch.magnitude.push_back(bands);
            return true;
        },
        bands.data());
    return stretch;
}

// The mean level on the analysis scale of bands first..last over frames from..count-1.
double MeanLevel(const DecodedStretch& stretch, int first, int last, int from) {
    double sum = 0.0;
    int count = 0;
    for (size_t f = (size_t)from; f < stretch.magnitude.size(); f++) {
        for (int b = first; b <= last; b++) {
            sum += DecibelTable[std::clamp(stretch.magnitude[f][(size_t)b], 0, 32767)];
            count++;
        }
    }
    return count ? sum / count : 0.0;
}

// >> Every section's stretch

// The least mean level each range of bands must reach in every section's
// stretch. The track reaches about 16,000 to 22,500 in band 0, 8,600 to 11,000
// in the middle bands and 6,900 to 8,400 in the high bands; -48 dB reads 0.
struct BandRange {
    int first, last;  // bands
    double least;     // mean level on the analysis scale
    const char* what; // the range
};
const BandRange BandRanges[] = {
    {0, 0, 14000.0, "bass (band 0)"},
    {2, 12, 8000.0, "middle (bands 2-12)"},
    {12, 24, 6000.0, "high (bands 12-24)"},
};

TEST(MakeTrack, EverySectionCarriesLowMiddleAndHighBands) {
    BuildDecibelTable();
    ScratchDirectory scratch = MakeScratch();
    ASSERT_FALSE(scratch.path.empty());
    for (int k = 0; k < SECTION_COUNT; k++) {
        int start = SectionStartFrames[k];
        int next = k + 1 < SECTION_COUNT ? SectionStartFrames[k + 1] : TRACK_FRAMES;
        int frames = std::min(STRETCH_FRAMES, next - start);
        SCOPED_TRACE("section " + std::to_string(k + 1));
        std::string file = scratch.path + "/s" + std::to_string(k) + ".mp3";
        ASSERT_EQ(RunMakeTrack("--from-frame " + std::to_string(start) + " --frames " +
                               std::to_string(frames) + " '" + file + "'"),
                  0);
        std::vector<uint8_t> bytes = FileBytes(file);

        // The file the disc reads: MPEG-1 Layer III frames of one bit rate
        // from 128 to 192 kbit/s, joint stereo, exactly the frames asked
        // for, then the ID3v1 tag.
        StreamShape shape = WalkHeaders(bytes);
        EXPECT_TRUE(shape.tagged);
        EXPECT_EQ(shape.frames, frames);
        EXPECT_EQ(shape.end, shape.audioEnd);
        EXPECT_TRUE(shape.layer3Mpeg1);
        EXPECT_TRUE(shape.jointStereo);
        EXPECT_GE(shape.kbits, 128);
        EXPECT_LE(shape.kbits, 192);

        DecodedStretch stretch = DecodeStretch(bytes);
        ASSERT_EQ(stretch.magnitude.size(), (size_t)frames);
        int peak = 0;
        for (int16_t v : stretch.pcm) peak = std::max(peak, std::abs((int)v));
        EXPECT_LT(peak, 32767) << "the decoded sound clips";
        std::string levels;
        for (const BandRange& range : BandRanges) {
            double level = MeanLevel(stretch, range.first, range.last, SETTLE_FRAMES);
            EXPECT_GT(level, range.least) << range.what;
            levels += std::string(" ") + range.what + " " + std::to_string((int)level);
        }
        std::printf("section %2d:%s, peak %d\n", k + 1, levels.c_str(), peak);
    }
    RemoveScratch(scratch);
}

// >> A stretch on its own

// Samples of a WAV file made by make_track (its 44-byte header left out).
std::vector<int16_t> ReadWavSamples(const std::string& path) {
    std::vector<uint8_t> bytes = FileBytes(path);
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back((int16_t)(bytes[i] | (bytes[i + 1] << 8)));
    return samples;
}

TEST(MakeTrack, StretchMadeOnItsOwnIsTheSameSound) {
    // From 14 frames before the second section to 25 frames into it: the
    // change of section falls inside the stretch.
    const int from = SectionStartFrames[1] - 14, frames = 40;
    ScratchDirectory scratch = MakeScratch();
    ASSERT_FALSE(scratch.path.empty());
    std::string whole = scratch.path + "/whole.wav", part = scratch.path + "/part.wav";
    ASSERT_EQ(
        RunMakeTrack("--wav --frames " + std::to_string(from + frames + 60) + " '" + whole + "'"),
        0);
    ASSERT_EQ(RunMakeTrack("--wav --from-frame " + std::to_string(from) + " --frames " +
                           std::to_string(frames) + " '" + part + "'"),
              0);
    std::vector<int16_t> wholeSamples = ReadWavSamples(whole), partSamples = ReadWavSamples(part);
    RemoveScratch(scratch);
    ASSERT_EQ(partSamples.size(), (size_t)(frames - 1) * FRAME_VALUES);
    ASSERT_GE(wholeSamples.size(), (size_t)(from + frames) * FRAME_VALUES);
    // The stretch's last 10 ms fade out, as the end of any piece does.
    size_t compared = partSamples.size() - 2 * 441;
    size_t offset = (size_t)from * FRAME_VALUES;
    size_t differing = 0;
    for (size_t i = 0; i < compared; i++) differing += partSamples[i] != wholeSamples[offset + i];
    EXPECT_EQ(differing, 0u);
    size_t sounding = (size_t)std::count_if(partSamples.begin(), partSamples.end(),
                                            [](int16_t v) { return v != 0; });
    EXPECT_GT(sounding, partSamples.size() / 2) << "the stretch is silent";
}

// >> Bad arguments

TEST(MakeTrack, BadArgumentsAreRefused) {
    ScratchDirectory scratch = MakeScratch();
    ASSERT_FALSE(scratch.path.empty());
    const std::string out = " '" + scratch.path + "/out.mp3'";
    const std::string cases[] = {
        "",                                                       // no output
        "--frames many" + out,                                    // not a number
        "--frames 1" + out,                                       // too few frames
        "--frames " + std::to_string(TRACK_FRAMES + 1) + out,     // more than the track
        "--from-frame -1" + out,                                  // before the track
        "--from-frame 77000 --frames 100" + out,                  // past its end
        "--from-frame " + std::to_string(TRACK_FRAMES - 1) + out, // one frame left
        "--loud" + out,                                           // unknown option
        out + out,                                                // two outputs
    };
    for (const std::string& arguments : cases) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(RunMakeTrack(arguments), 2);
        EXPECT_FALSE(std::filesystem::exists(scratch.path + "/out.mp3"));
    }
    RemoveScratch(scratch);
}

} // namespace
