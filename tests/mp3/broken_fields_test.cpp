// Bad inputs made from valid frames with one field broken each (and the
// usual wrong files: tags only, all 0xFF, zeros, garbage): the decoder walks
// each one to its end without a read outside the input (AddressSanitizer) or
// a hang; the loader indexes it, and the disc either ends with the right box
// or plays exactly the frames it indexed, never a byte past them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio/levels.h"
#include "audio/sound.h"
#include "checked_decode.h"
#include "common/shared_values.h"
#include "mp3/decoder.h"
#include "platform/null/null_window.h"
#include "player/player.h"
#include "player/track.h"
#include "tests/support/mp3_test_util.h"
#include "tests/support/scratch_directory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// >> generator

// The side-information fields one frame carries, the same in every granule
// and channel; the defaults make a valid silent frame.
struct Fields {
    int mainDataBegin = 0;
    int part23Length = 0;
    int bigValues = 0;
    int globalGain = 150;
    int scalefacCompress = 0;
    int windowSwitching = 0;
    int blockType = 0;
    int mixed = 0;
    int tableSelect = 0;
    int region0 = 0;
    int region1 = 0;
    int count1Table = 0;
};

// Deterministic pseudo-random bytes.
uint8_t NextByte(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    return static_cast<uint8_t>(*state >> 24);
}

// A whole frame for header h with the side information of f; the main data is
// fill, or pseudo-random bytes when fill is negative.
Bytes Frame(uint32_t h, const Fields& f, int fill = 0) {
    Mp3Decoder probe{};
    ParseHeader(&probe, h);
    const bool lsf = probe.lowSamplingFrequency != 0;
    const int channels = probe.channelCount;
    BitWriter w;
    PutBits(&w, f.mainDataBegin, lsf ? 8 : 9);
    PutBits(&w, 0, lsf ? (channels == 1 ? 1 : 2) : (channels == 1 ? 5 : 3)); // private bits
    if (!lsf) PutBits(&w, 0, 4 * channels);                                  // scfsi
    for (int granule = 0; granule < (lsf ? 1 : 2); granule++) {
        for (int c = 0; c < channels; c++) {
            PutBits(&w, f.part23Length, 12);
            PutBits(&w, f.bigValues, 9);
            PutBits(&w, f.globalGain, 8);
            PutBits(&w, f.scalefacCompress, lsf ? 9 : 4);
            PutBits(&w, f.windowSwitching, 1);
            if (f.windowSwitching) {
                PutBits(&w, f.blockType, 2);
                PutBits(&w, f.mixed, 1);
                PutBits(&w, f.tableSelect, 5);
                PutBits(&w, f.tableSelect, 5);
                PutBits(&w, 7, 3), PutBits(&w, 7, 3), PutBits(&w, 7, 3); // subblock gains
            } else {
                for (int i = 0; i < 3; i++) PutBits(&w, f.tableSelect, 5);
                PutBits(&w, f.region0, 4);
                PutBits(&w, f.region1, 3);
            }
            if (!lsf) PutBits(&w, 1, 1); // preflag
            PutBits(&w, 1, 1);           // scalefac_scale
            PutBits(&w, f.count1Table, 1);
        }
    }
    Bytes body = w.bytes;
    uint32_t seed = h ^ static_cast<uint32_t>(f.part23Length * 7919 + f.bigValues);
    body.resize(2000);
    for (size_t i = w.bytes.size(); i < body.size(); i++)
        body[i] = fill < 0 ? NextByte(&seed) : static_cast<uint8_t>(fill);
    return MakeFrame(h, body);
}

// The plain header of the disc's own frames: MPEG-1, 128 kbit/s, 44.1 kHz, joint stereo.
const uint32_t Plain = MakeHeader(3, 9, 0, 0, 1, 0);

// count copies of one frame.
Bytes Repeat(const Bytes& frame, int count) {
    Bytes stream;
    for (int i = 0; i < count; i++) stream.insert(stream.end(), frame.begin(), frame.end());
    return stream;
}

// frame with its header replaced by h (which may give no frame length).
Bytes WithHeader(Bytes frame, uint32_t h) {
    for (int i = 0; i < 4; i++) frame[i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    return frame;
}

// Six plain frames with the header of frame 3 replaced by h.
Bytes OneHeaderBroken(uint32_t h) {
    Bytes stream = Repeat(Frame(Plain, {}, -1), 3);
    Bytes bad = WithHeader(Frame(Plain, {}, -1), h);
    stream.insert(stream.end(), bad.begin(), bad.end());
    Bytes rest = Repeat(Frame(Plain, {}, -1), 2);
    stream.insert(stream.end(), rest.begin(), rest.end());
    return stream;
}

// bytes with a prefix in front.
Bytes After(const Bytes& prefix, const Bytes& bytes) {
    Bytes all = prefix;
    all.insert(all.end(), bytes.begin(), bytes.end());
    return all;
}

// An ID3v2 header with the given four size bytes and a 300-byte body.
Bytes Id3v2(uint8_t b6, uint8_t b7, uint8_t b8, uint8_t b9) {
    Bytes tag(310, 0);
    const uint8_t header[10] = {'I', 'D', '3', 3, 0, 0, b6, b7, b8, b9};
    for (int i = 0; i < 10; i++) tag[i] = header[i];
    return tag;
}

// A plain frame that carries an encoder's information tag after its side
// information, as Xing/Info (at 36) and VBRI (at 36) frames do.
Bytes InfoFrame(const char* magic) {
    Bytes frame = Frame(Plain, {});
    for (int i = 0; i < 4; i++) frame[36 + i] = static_cast<uint8_t>(magic[i]);
    for (size_t i = 40; i < 160; i++) frame[i] = static_cast<uint8_t>(i * 37);
    return frame;
}

// Frames that change version, rate and mode every frame.
Bytes ChangingEveryFrame() {
    const uint32_t headers[] = {
        MakeHeader(3, 9, 0, 0, 1, 2),  // MPEG-1 44.1 kHz joint stereo (middle/side)
        MakeHeader(3, 9, 1, 0, 0, 0),  // MPEG-1 48 kHz stereo
        MakeHeader(2, 8, 0, 0, 1, 1),  // MPEG-2 22.05 kHz joint stereo (intensity)
        MakeHeader(0, 2, 2, 0, 3, 0),  // MPEG-2.5 8 kHz single channel
        MakeHeader(3, 5, 2, 1, 2, 0),  // MPEG-1 32 kHz dual channel
        MakeHeader(3, 14, 2, 1, 1, 3), // MPEG-1 32 kHz joint stereo, both modes
    };
    Bytes stream;
    for (int round = 0; round < 3; round++) {
        for (uint32_t h : headers) {
            Bytes frame = Frame(h, {0, 400, 100, 140, 5, 0, 0, 0, 7, 3, 2, 0}, -1);
            stream.insert(stream.end(), frame.begin(), frame.end());
        }
    }
    return stream;
}

// bytes of garbage: pseudo-random, and with every 0xFF taken out when noSync.
Bytes Garbage(size_t bytes, bool noSync) {
    Bytes garbage(bytes);
    uint32_t seed = 12345;
    for (uint8_t& b : garbage) {
        b = NextByte(&seed);
        if (noSync && b == 0xFF) b = 0x7F;
    }
    return garbage;
}

// An ID3v1 tag.
Bytes Id3v1() {
    Bytes tag(128, ' ');
    tag[0] = 'T', tag[1] = 'A', tag[2] = 'G';
    return tag;
}

// One bad input and what the disc must do with it.
struct BrokenCase {
    const char* what;       // the case
    Bytes bytes;            // the file
    int32_t frames;         // frames the loader indexes
    bool cutShort = false;  // the last indexed frame is truncated, so it is not played
    bool otherKind = false; // no frame the disc plays, but Layer III frames of another kind
};

// Every case of the table.
std::vector<BrokenCase> BrokenCases() {
    const int intensity = 1, middleSide = 2;
    Fields beyondReservoir;
    beyondReservoir.mainDataBegin = 511;
    beyondReservoir.part23Length = 1200;
    beyondReservoir.bigValues = 200;
    beyondReservoir.tableSelect = 13;
    Fields bigValues;
    bigValues.part23Length = 2000;
    bigValues.bigValues = 511;
    bigValues.tableSelect = 24;
    Fields lengthZero;
    lengthZero.bigValues = 100;
    lengthZero.tableSelect = 1;
    Fields lengthMax;
    lengthMax.part23Length = 4095;
    lengthMax.bigValues = 288;
    lengthMax.tableSelect = 15;
    Fields regions = lengthMax;
    regions.region0 = 15;
    regions.region1 = 7;
    Fields intensityMax;
    intensityMax.part23Length = 1500;
    intensityMax.bigValues = 50;
    intensityMax.scalefacCompress = 15;
    intensityMax.tableSelect = 2;
    Fields intensityLsf = intensityMax;
    intensityLsf.scalefacCompress = 511;
    Fields switchedLong;
    switchedLong.windowSwitching = 1;
    switchedLong.blockType = 0;
    switchedLong.part23Length = 800;
    Fields mixed8k;
    mixed8k.windowSwitching = 1;
    mixed8k.blockType = 2;
    mixed8k.mixed = 1;
    mixed8k.part23Length = 600;
    mixed8k.bigValues = 150;
    mixed8k.tableSelect = 16;
    mixed8k.scalefacCompress = 300;
    Fields linbits;
    linbits.part23Length = 3000;
    linbits.bigValues = 288;
    linbits.tableSelect = 31;
    Fields count1;
    count1.part23Length = 40;
    count1.count1Table = 0;

    Bytes truncated = Repeat(Frame(Plain, {}, -1), 6);
    truncated.resize(truncated.size() - 200);
    Bytes repeatedSync;
    for (int i = 0; i < 2000; i++)
        repeatedSync.insert(repeatedSync.end(), {0xFF, 0xFB, 0x90, 0x64});
    const Bytes plain6 = Repeat(Frame(Plain, {}, -1), 6);

    return {
        {"main_data_begin beyond the reservoir", Repeat(Frame(Plain, beyondReservoir, -1), 6), 6},
        {"big_values above 288", Repeat(Frame(Plain, bigValues, -1), 6), 6},
        {"part2_3_length 0", Repeat(Frame(Plain, lengthZero, -1), 6), 6},
        {"part2_3_length 4095", Repeat(Frame(Plain, lengthMax, -1), 6), 6},
        {"region counts at their maximum", Repeat(Frame(Plain, regions, -1), 6), 6},
        {"every intensity position, MPEG-1",
         Repeat(Frame(MakeHeader(3, 14, 0, 0, 1, intensity), intensityMax, -1), 6), 6},
        {"the largest intensity positions, MPEG-1",
         Repeat(Frame(MakeHeader(3, 14, 0, 0, 1, intensity | middleSide), intensityMax, 0xFF), 6),
         6},
        {"every intensity position, MPEG-2",
         Repeat(Frame(MakeHeader(2, 14, 0, 0, 1, intensity), intensityLsf, -1), 6), 0, false, true},
        {"the largest intensity positions, MPEG-2",
         Repeat(Frame(MakeHeader(2, 14, 0, 0, 1, intensity), intensityLsf, 0xFF), 6), 0, false,
         true},
        {"block_type 0 with window switching", Repeat(Frame(Plain, switchedLong, -1), 6), 6},
        {"mixed blocks at 8 kHz", Repeat(Frame(MakeHeader(0, 8, 2, 0, 0, 0), mixed8k, -1), 6), 0,
         false, true},
        {"linbits at the maximum", Repeat(Frame(Plain, linbits, 0xFF), 6), 6},
        {"count1 running past part2_3_length", Repeat(Frame(Plain, count1, 0x00), 6), 6},
        {"bit-rate index 15 in one header", OneHeaderBroken(MakeHeader(3, 15, 0, 0, 1, 0)), 5},
        {"sampling-rate index 3 in one header", OneHeaderBroken(MakeHeader(3, 9, 3, 0, 1, 0)), 5},
        {"a free-format header among plain ones", OneHeaderBroken(MakeHeader(3, 0, 0, 0, 1, 0)), 5},
        {"free-format headers only",
         Repeat(WithHeader(Frame(Plain, {}), MakeHeader(3, 0, 0, 0, 1, 0)), 6), 0},
        {"a truncated last frame", truncated, 6, true},
        {"one header only", {0xFF, 0xFB, 0x90, 0x64}, 0},
        {"all 0xFF", Bytes(20000, 0xFF), 0},
        {"all zero", Bytes(20000, 0), 0},
        {"repeated sync words", repeatedSync, 0},
        {"an ID3v2 tag with a huge size", After(Id3v2(0x7F, 0x7F, 0x7F, 0x7F), plain6), 6},
        {"an ID3v2 tag with a malformed size", After(Id3v2(0xFF, 0xFF, 0xFF, 0xFF), plain6), 6},
        {"an Info frame first", After(InfoFrame("Info"), plain6), 7},
        {"a Xing frame first", After(InfoFrame("Xing"), plain6), 7},
        {"a VBRI frame first", After(InfoFrame("VBRI"), plain6), 7},
        // Two MPEG-1 stereo frames, four the walk resyncs past, and so on;
        // of the MPEG-1 stereo frames only those at the first one's rate,
        // 44.1 kHz, are the track's (the 48 and 32 kHz ones are damage).
        {"version, rate and mode change every frame", ChangingEveryFrame(), 3},
        {"ID3v1 only", Id3v1(), 0},
        {"70 MB of garbage", Garbage(70u << 20, false), 0},
    };
}

// >> decoder

TEST(BrokenFields, DecoderTakesEachToItsEnd) {
    for (const BrokenCase& c : BrokenCases()) {
        SCOPED_TRACE(c.what);
        if (c.bytes.size() > (1u << 24)) {
            // The garbage case is decoded in a slice, and whole without sync bytes
            // (a search through 70 MB).
            DecodeAll(Bytes(c.bytes.begin(), c.bytes.begin() + (3 << 20)));
            DecodeAll(Garbage(c.bytes.size(), true));
        } else {
            DecodeAll(c.bytes);
        }
    }
}

// >> the disc

// Each case runs in a fresh directory that holds the track file, with a
// live null window as the owner of the message boxes.
class BrokenFieldsDisc : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(EnterScratchDirectory(&scratch, "broken_fields_"));
        AudioStream.decoder = CreateDecoder();
        BuildDecibelTable();
    }
    void TearDown() override {
        ReleaseTrackImage();
        ASSERT_TRUE(LeaveScratchDirectory(&scratch));
    }
    ScratchDirectory scratch;
};

// Writes the track file.
void WriteTrack(const Bytes& bytes) {
    ASSERT_TRUE(WriteWholeFile(TrackFileName, bytes));
}

// Plays what the loader handed over, block by block, until playback ends;
// returns the frames decoded. The cursor never leaves the indexed frames.
int32_t PlayToTheEnd() {
    static uint8_t block[SOUND_BLOCK_BYTES];
    AudioStream.frameInfo.pcmBytes = SOUND_BLOCK_BYTES;
    const uint8_t* first = TrackImage.data + SectionTable[0].byteOffset;
    const uint8_t* end = TrackImage.data + TrackEnd;
    int32_t decoded = 0;
    bool started = false;
    for (int i = 0; i < TotalFrames + 8; i++) {
        FillBlocks(block, SOUND_BLOCK_BYTES);
        const uint8_t* position = PlayingPosition();
        if (!position) {
            if (started) return decoded;
            continue;
        }
        started = true;
        EXPECT_GE(position, first);
        EXPECT_LE(position, end);
        EXPECT_EQ(position + PlaybackCursor.remaining.load(), end);
        decoded = PlayingFrame();
    }
    ADD_FAILURE() << "playback did not end";
    return decoded;
}

TEST_F(BrokenFieldsDisc, EndsWithTheBoxOrPlaysWhatIsIndexed) {
    for (const BrokenCase& c : BrokenCases()) {
        SCOPED_TRACE(c.what);
        ReleaseTrackImage();
        NullResetWindow();
        RegisterWindowClass("musicdisc", DefaultWindowProcedure, 0);
        MainWindow = CreateMainWindow("musicdisc", "t", 0, 0, 500, 500);
        KeepRunning.store(1);
        PlaybackCursor.position.store(nullptr);
        RequestRestart(0, 0, nullptr, 0, 0); // nothing pending from the case before
        FillBlocks(std::vector<uint8_t>(SOUND_BLOCK_BYTES).data(), SOUND_BLOCK_BYTES);
        WriteTrack(c.bytes);
        LoadTrack();
        EXPECT_EQ(TotalFrames, c.frames);
        if (c.frames == 0) {
            ASSERT_EQ(NullWindow.messageBoxes.size(), 1u);
            EXPECT_EQ(NullWindow.messageBoxes[0].caption, "Ouch!");
            EXPECT_EQ(NullWindow.messageBoxes[0].text,
                      c.otherKind ? "The MP3 file holds no music the disc can play.\n\nIt needs "
                                    "MPEG-1 Layer III in stereo or joint stereo."
                                  : "The MP3 file holds no music the disc can play.\n\nNo MP3 "
                                    "frame was found in it.");
            EXPECT_EQ(KeepRunning.load(), 0);
            // Not a sample: nothing was handed to the sound path.
            EXPECT_EQ(RestartRequest.start.load(), nullptr);
            continue;
        }
        EXPECT_TRUE(NullWindow.messageBoxes.empty());
        EXPECT_EQ(KeepRunning.load(), 1);
        EXPECT_EQ(PlayToTheEnd(), c.frames - (c.cutShort ? 1 : 0));
    }
}

} // namespace
