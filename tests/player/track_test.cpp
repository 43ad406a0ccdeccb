// track_test.cpp - loading the track file and indexing it (ID3 tags, the
// first-frame search, the frame and seek walks, bad files), on the null window
// backend. The index's own rules are tested in tests/track/.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/shared_values.h"
#include "platform/null/null_window.h"
#include "player/track.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/tagged_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// >> Fixtures

// Appends one frame: its header and zero bytes up to length.
void AppendFrame(Bytes* bytes, int32_t length, uint8_t b2 = 0x90, uint8_t b3 = 0x44) {
    bytes->insert(bytes->end(), {0xFF, 0xFB, b2, b3});
    bytes->insert(bytes->end(), length - 4, 0);
}

// Appends count 128 kbit/s frames of 417 bytes.
void AppendFrames(Bytes* bytes, int count) {
    for (int i = 0; i < count; i++) AppendFrame(bytes, 417);
}

// Appends an ID3v1 tag.
void AppendId3v1(Bytes* bytes) {
    Bytes tag(128, ' ');
    tag[0] = 'T', tag[1] = 'A', tag[2] = 'G';
    bytes->insert(bytes->end(), tag.begin(), tag.end());
}

// Each test runs in a fresh directory that holds the track file, with a live
// null window as the owner of the message boxes.
class TrackLoading : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(EnterScratchDirectory(&scratch, "track_test_"));
        OpenNullWindow();
        KeepRunning.store(1);
    }
    // A fresh null window, live, as the owner of the message boxes.
    void OpenNullWindow() {
        NullResetWindow();
        RegisterWindowClass("musicdisc", DefaultWindowProcedure, 0);
        MainWindow = CreateMainWindow("musicdisc", "t", 0, 0, 500, 500);
    }
    // As before a load of its own: no image, a fresh owner window, running.
    void StartFresh() {
        ReleaseTrackImage();
        OpenNullWindow();
        KeepRunning.store(1);
    }
    void TearDown() override {
        ReleaseTrackImage();
        ASSERT_TRUE(LeaveScratchDirectory(&scratch));
    }
    // Writes the track file.
    void WriteTrack(const Bytes& bytes) { ASSERT_TRUE(WriteWholeFile(TrackFileName, bytes)); }
    ScratchDirectory scratch;
};

// >> Good files

TEST_F(TrackLoading, CountsFramesAndPlacesSectionsAndSeekPoints) {
    Bytes bytes;
    AppendFrames(&bytes, 3200); // sections 1 and 2 lie inside, the rest beyond
    WriteTrack(bytes);
    NullSetTick(5000);
    LoadTrack();
    NullUseRealTick();
    EXPECT_EQ(KeepRunning.load(), 1);
    EXPECT_TRUE(NullWindow.messageBoxes.empty());
    EXPECT_EQ(TrackImage.length, 3200 * 417);
    EXPECT_EQ(TotalFrames, 3200);
    EXPECT_EQ(SectionTable[0].byteOffset, 0);
    EXPECT_EQ(SectionTable[1].byteOffset, 3104 * 417);
    for (int k = 2; k < SECTION_COUNT; k++) EXPECT_EQ(SectionTable[k].byteOffset, 0) << k;
    for (int k = 0; k < SEEK_POINT_COUNT; k++) {
        int32_t frame = 3200 * k / 241;
        EXPECT_EQ(SeekTable.frame[k], frame) << k;
        EXPECT_EQ(SeekTable.byteOffset[k], frame * 417) << k;
    }
    // With the tick standing still (the whole load within one display
    // refresh), of the 21 reads of 64 KiB and the 241 seek points the bar is
    // shown twice: at the start, and as it ended.
    EXPECT_EQ(NullWindow.swapCount, 2);
    // The image is followed by zeroed padding.
    for (int i = 0; i < TRACK_PADDING_BYTES; i++)
        ASSERT_EQ(TrackImage.data[TrackImage.length + i], 0);
}

TEST_F(TrackLoading, OneDamagedHeaderCostsOneFrame) {
    // The bit-rate nibble of frame 200 set to 0 or 15: the sections, the seek
    // points and the frame count still cover the whole track.
    for (uint8_t damage : {0x00, 0xF0}) {
        SCOPED_TRACE(damage);
        ReleaseTrackImage();
        OpenNullWindow();
        Bytes bytes;
        AppendFrames(&bytes, 3200);
        bytes[200 * 417 + 2] = (uint8_t)(damage | (bytes[200 * 417 + 2] & 0x0F));
        WriteTrack(bytes);
        LoadTrack();
        EXPECT_TRUE(NullWindow.messageBoxes.empty());
        EXPECT_EQ(TotalFrames, 3199);
        EXPECT_EQ(TrackEnd, 3200 * 417);
        ASSERT_EQ(TrackGapCount, 1);
        EXPECT_EQ(TrackGaps[0].damagedOffset, 200 * 417);
        EXPECT_EQ(TrackGaps[0].resumeOffset, 201 * 417);
        // Indexed frame 3104 is frame 3105 of the file.
        EXPECT_EQ(SectionTable[1].byteOffset, 3105 * 417);
        for (int k = 0; k < SEEK_POINT_COUNT; k++) {
            int32_t frame = 3199 * k / 241;
            EXPECT_EQ(SeekTable.frame[k], frame) << k;
            EXPECT_EQ(SeekTable.byteOffset[k], (frame < 200 ? frame : frame + 1) * 417) << k;
        }
    }
}

TEST_F(TrackLoading, ShortTrackGetsOneSeekPointPerFrame) {
    Bytes bytes;
    AppendFrames(&bytes, 100);
    WriteTrack(bytes);
    LoadTrack();
    EXPECT_EQ(TotalFrames, 100);
    for (int k = 0; k < 100; k++) {
        EXPECT_EQ(SeekTable.frame[k], k);
        EXPECT_EQ(SeekTable.byteOffset[k], k * 417);
    }
    for (int k = 100; k < SEEK_POINT_COUNT; k++) {
        EXPECT_EQ(SeekTable.frame[k], 0);
        EXPECT_EQ(SeekTable.byteOffset[k], 0);
    }
}

TEST_F(TrackLoading, ExactlyTwoHundredFortyOneFramesGiveOnePointEach) {
    Bytes bytes;
    AppendFrames(&bytes, 241);
    WriteTrack(bytes);
    LoadTrack();
    EXPECT_EQ(SeekTable.frame[0], 0);
    EXPECT_EQ(SeekTable.frame[240], 240);
    EXPECT_EQ(SeekTable.byteOffset[240], 240 * 417);
}

// One file shape and what loading it must give.
struct ShapeCase {
    const char* what;    // the case
    Bytes bytes;         // the file
    int32_t length;      // expected image length
    int32_t totalFrames; // expected frame count
    int32_t firstFrame;  // expected offset of section 1 and seek point 0
    int32_t trackEnd;    // expected end of the last indexed frame
};

// Frames of mixed lengths after leading bytes.
Bytes Shape(int leading, uint8_t leadByte, int frames, bool tag) {
    Bytes bytes(leading, leadByte);
    AppendFrames(&bytes, frames);
    if (tag) AppendId3v1(&bytes);
    return bytes;
}

// An ID3v2 tag of the given body size, then frames.
Bytes Id3v2Led(int body, int frames) {
    Bytes bytes = {'I',
                   'D',
                   '3',
                   4,
                   0,
                   0,
                   (uint8_t)(body >> 21 & 0x7F),
                   (uint8_t)(body >> 14 & 0x7F),
                   (uint8_t)(body >> 7 & 0x7F),
                   (uint8_t)(body & 0x7F)};
    bytes.insert(bytes.end(), body, 0x20);
    AppendFrames(&bytes, frames);
    return bytes;
}

// A 0xFF with a plausible header whose successor is not a header, then frames.
Bytes FalseSync() {
    Bytes bytes = {0x00, 0xFF, 0xFB, 0x90, 0x44};
    bytes.insert(bytes.end(), 600, 0x11);
    AppendFrames(&bytes, 10);
    return bytes;
}

// Frames, then one with a header the walk rejects, then more frames.
Bytes DamagedAt(uint8_t b2, uint8_t b3) {
    Bytes bytes;
    AppendFrames(&bytes, 5);
    AppendFrame(&bytes, 417, b2, b3);
    AppendFrames(&bytes, 5);
    return bytes;
}

// Stereo frames, then only single-channel ones: the walk ends early.
Bytes MonoFromTheMiddle() {
    Bytes bytes;
    AppendFrames(&bytes, 5);
    for (int i = 0; i < 5; i++) AppendFrame(&bytes, 417, 0x90, 0xC4);
    return bytes;
}

// An ID3v2 tag whose size bytes are given, then frames at 2010.
Bytes Id3v2Sized(uint8_t b6, uint8_t b7, uint8_t b8, uint8_t b9) {
    Bytes bytes = Id3v2Led(2000, 10);
    bytes[6] = b6, bytes[7] = b7, bytes[8] = b8, bytes[9] = b9;
    return bytes;
}

// Frames cut off inside the last one.
Bytes Truncated(int keptOfLast) {
    Bytes bytes;
    AppendFrames(&bytes, 6);
    bytes.resize(5 * 417 + keptOfLast);
    return bytes;
}

// Frames of every length class of one rate after each other (padding,
// 32 to 320 kbit/s).
Bytes MixedLengths() {
    Bytes bytes;
    for (int i = 0; i < 4; i++) {
        AppendFrame(&bytes, 417);
        AppendFrame(&bytes, 418, 0x92);
        AppendFrame(&bytes, 1045, 0xE2);
        AppendFrame(&bytes, 104, 0x10);
    }
    return bytes;
}

// Frames at 44100 Hz with frames of another rate (third byte of their
// header b2) in the middle.
Bytes OtherRateInTheMiddle(int32_t length, uint8_t b2, int count) {
    Bytes bytes;
    AppendFrames(&bytes, 5);
    for (int i = 0; i < count; i++) AppendFrame(&bytes, length, b2);
    AppendFrames(&bytes, 5);
    return bytes;
}

// The two texts of the box of a file without a playable frame.
const char NoFrameText[] = "The MP3 file holds no music the disc can play.\n\nNo MP3 frame was "
                           "found in it.";
const char WrongKindText[] = "The MP3 file holds no music the disc can play.\n\nIt needs MPEG-1 "
                             "Layer III in stereo or joint stereo.";

// The box of a file without a playable frame, as message index, with the
// given text, and the end of the program.
void ExpectNoMusic(size_t index, const char* text = NoFrameText) {
    ASSERT_EQ(NullWindow.messageBoxes.size(), index + 1);
    const NullMessageBoxRecord& box = NullWindow.messageBoxes[index];
    EXPECT_EQ(box.caption, "Ouch!");
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.type, MB_ICONERROR);
    EXPECT_TRUE(box.ownedByWindow);
    EXPECT_EQ(KeepRunning.load(), 0);
}

TEST_F(TrackLoading, FileShapes) {
    Bytes notag(100, 0);
    notag[0] = 'T', notag[1] = 'A', notag[2] = 'G';
    const ShapeCase cases[] = {
        {"empty file", {}, 0, 0, 0, 0},
        {"shorter than a tag, starting with TAG", notag, 100, 0, 0, 0},
        {"frames and an ID3v1 tag", Shape(0, 0, 20, true), 20 * 417, 20, 0, 20 * 417},
        {"only two frames, shorter than the search margin", Shape(0, 0, 2, false), 834, 2, 0, 834},
        {"ID3v2 tag before the first frame", Id3v2Led(2000, 12), 2010 + 12 * 417, 12, 2010,
         2010 + 12 * 417},
        {"ID3v2 tag and an ID3v1 tag",
         [] {
             Bytes b = Id3v2Led(300, 8);
             AppendId3v1(&b);
             return b;
         }(),
         310 + 8 * 417, 8, 310, 310 + 8 * 417},
        {"ID3v2 tag longer than 64 KiB is skipped whole", Id3v2Led(100000, 10), 100010 + 10 * 417,
         10, 100010, 100010 + 10 * 417},
        {"ID3v2 tag with a size past the file's end is searched as bytes",
         Id3v2Sized(0x7F, 0x7F, 0x7F, 0x7F), 2010 + 10 * 417, 10, 2010, 2010 + 10 * 417},
        {"ID3v2 tag with a size byte that is not syncsafe is searched as bytes",
         Id3v2Sized(0, 0, 0x8F, 0xD0), 2010 + 10 * 417, 10, 2010, 2010 + 10 * 417},
        {"false sync before the first frame", FalseSync(), 605 + 10 * 417, 10, 605, 605 + 10 * 417},
        {"exactly one tag",
         [] {
             Bytes b;
             AppendId3v1(&b);
             return b;
         }(),
         0, 0, 0, 0},
        {"frames start past 70,000 bytes of zero padding", Shape(70000, 0, 10, false),
         70000 + 10 * 417, 10, 70000, 70000 + 10 * 417},
        {"frames start where the search ends, at 64 KiB", Shape(65536, 0, 10, false),
         65536 + 10 * 417, 10, 65536, 65536 + 10 * 417},
        {"frames only in the last 1444 bytes, after junk", Shape(3000, 0x11, 3, false),
         3000 + 3 * 417, 3, 3000, 3000 + 3 * 417},
        {"frames start just inside the first 64 KiB", Shape(65535, 0, 10, false), 65535 + 10 * 417,
         10, 65535, 65535 + 10 * 417},
        {"single-channel frame in the middle is skipped", DamagedAt(0x90, 0xC4), 11 * 417, 10, 0,
         11 * 417},
        {"dual-channel frame in the middle is skipped", DamagedAt(0x90, 0x84), 11 * 417, 10, 0,
         11 * 417},
        {"free-format frame in the middle is skipped", DamagedAt(0x00, 0x44), 11 * 417, 10, 0,
         11 * 417},
        {"bit-rate index 15 in the middle is skipped", DamagedAt(0xF0, 0x44), 11 * 417, 10, 0,
         11 * 417},
        {"sampling-rate index 3 in the middle is skipped", DamagedAt(0x9C, 0x44), 11 * 417, 10, 0,
         11 * 417},
        {"MPEG-2 frame in the middle is skipped",
         [] {
             Bytes b = DamagedAt(0x90, 0x44);
             b[5 * 417 + 1] = 0xF3;
             return b;
         }(),
         11 * 417, 10, 0, 11 * 417},
        {"single-channel frames from the middle on end the walk", MonoFromTheMiddle(), 10 * 417, 5,
         0, 5 * 417},
        {"last frame cut inside its body is counted", Truncated(200), 5 * 417 + 200, 6, 0,
         5 * 417 + 200},
        {"last frame cut inside its header is not", Truncated(3), 5 * 417 + 3, 5, 0, 5 * 417},
        {"frames of mixed lengths", MixedLengths(), 4 * (417 + 418 + 1045 + 104), 16, 0,
         4 * (417 + 418 + 1045 + 104)},
        // Frames of another rate are no part of the track's music: damage.
        {"48 kHz frames in the middle are skipped", OtherRateInTheMiddle(384, 0x94, 3),
         10 * 417 + 3 * 384, 10, 0, 10 * 417 + 3 * 384},
        {"a 32 kHz frame in the middle is skipped", OtherRateInTheMiddle(576, 0x98, 1),
         10 * 417 + 576, 10, 0, 10 * 417 + 576},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartFresh();
        WriteTrack(c.bytes);
        LoadTrack();
        if (c.totalFrames > 0) {
            EXPECT_EQ(KeepRunning.load(), 1);
            EXPECT_TRUE(NullWindow.messageBoxes.empty());
        } else {
            ExpectNoMusic(0);
        }
        EXPECT_EQ(TrackImage.length, c.length);
        EXPECT_EQ(TotalFrames, c.totalFrames);
        EXPECT_EQ(SectionTable[0].byteOffset, c.firstFrame);
        EXPECT_EQ(TrackEnd, c.trackEnd);
        if (c.totalFrames > 0) {
            EXPECT_EQ(SeekTable.byteOffset[0], c.firstFrame);
            EXPECT_EQ(SeekTable.frame[c.totalFrames - 1], c.totalFrames - 1);
        } else {
            // No track: no seek point.
            for (int k = 0; k < SEEK_POINT_COUNT; k++) {
                EXPECT_EQ(SeekTable.byteOffset[k], 0);
                EXPECT_EQ(SeekTable.frame[k], 0);
            }
        }
    }
}

// The first frame's rate is the track's, whatever the frames after it; the
// frames of another rate are gaps the streaming thread skips.
TEST_F(TrackLoading, TheFirstFrameSetsTheTrackRate) {
    struct RateCase {
        const char* what;
        uint8_t firstB2; // third header byte of the first five frames
        int32_t firstLength;
        uint8_t otherB2; // of the three frames after them
        int32_t otherLength;
        int32_t rate; // expected TrackSampleRate
    };
    const RateCase cases[] = {
        {"44.1 kHz, then 48 kHz", 0x90, 417, 0x94, 384, 44100},
        {"48 kHz, then 44.1 kHz", 0x94, 384, 0x90, 417, 48000},
        {"32 kHz, then 48 kHz", 0x98, 576, 0x94, 384, 32000},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartFresh();
        Bytes bytes;
        for (int i = 0; i < 5; i++) AppendFrame(&bytes, c.firstLength, c.firstB2);
        for (int i = 0; i < 3; i++) AppendFrame(&bytes, c.otherLength, c.otherB2);
        for (int i = 0; i < 5; i++) AppendFrame(&bytes, c.firstLength, c.firstB2);
        WriteTrack(bytes);
        LoadTrack();
        EXPECT_EQ(TrackSampleRate, c.rate);
        EXPECT_EQ(TotalFrames, 10);
        ASSERT_EQ(TrackGapCount, 1);
        EXPECT_EQ(TrackGaps[0].damagedOffset, 5 * c.firstLength);
        EXPECT_EQ(TrackGaps[0].resumeOffset, 5 * c.firstLength + 3 * c.otherLength);
        EXPECT_EQ(SkipTrackGap(TrackImage.data + 5 * c.firstLength),
                  TrackImage.data + 5 * c.firstLength + 3 * c.otherLength);
    }
}

// >> Tagged files, as tag writers leave them

// Ten frames after what leads them.
Bytes TenFramesAfter(const Bytes& leading) {
    Bytes bytes = leading;
    AppendFrames(&bytes, 10);
    return bytes;
}

TEST_F(TrackLoading, TaggedFilesPlayFromTheirFirstFrame) {
    const Bytes title = TitleFrame("droneclerk mix");
    const Bytes firstTag = Id3v2Tag(3, title);
    const Bytes coverTag = Id3v2Tag(3, Joined(title, PictureFrame(180000)));
    const Bytes plainSized = Id3v2Tag(3, Joined(title, PictureFrame(100000)), true);
    // All four size bytes below 0x80: read sync-safe, the size ends inside the picture.
    const Bytes plainSizedSmall =
        Id3v2Tag(3, Joined(title, PictureFrame(0x1234 - title.size() - 23)), true);
    ASSERT_EQ(plainSizedSmall.size(), 10u + 0x1234);
    const struct {
        const char* what;
        Bytes leading; // everything before the first frame
    } cases[] = {
        {"a second tag with a 180 KB cover", Joined(firstTag, coverTag)},
        {"three tags, zero bytes between two of them",
         Joined(Joined(firstTag, Bytes(500, 0)), Joined(coverTag, Id3v2Tag(4, title)))},
        {"a tag with a footer", Id3v2Tag(4, Joined(title, PictureFrame(90000)), false, true)},
        {"a size stored as a plain number that is no sync-safe one", plainSized},
        {"a size stored as a plain number that reads as a shorter sync-safe one", plainSizedSmall},
        {"a tag, then 70,000 bytes of zero padding", Joined(coverTag, Bytes(70000, 0))},
        {"a plain-sized tag, then zero padding", Joined(plainSized, Bytes(3000, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartFresh();
        const Bytes bytes = TenFramesAfter(c.leading);
        WriteTrack(bytes);
        LoadTrack();
        EXPECT_TRUE(NullWindow.messageBoxes.empty());
        EXPECT_EQ(KeepRunning.load(), 1);
        EXPECT_EQ(TotalFrames, 10);
        EXPECT_EQ(TrackGapCount, 0);
        EXPECT_EQ(SectionTable[0].byteOffset, (int32_t)c.leading.size());
        EXPECT_EQ(TrackEnd, (int32_t)bytes.size());
    }
}

TEST_F(TrackLoading, TheBoxSaysWhetherFramesOfAnotherKindOrNoneWereFound) {
    Bytes mono, mpeg2, random(50000);
    for (int i = 0; i < 20; i++) AppendFrame(&mono, 417, 0x90, 0xC4);
    for (int i = 0; i < 20; i++) {
        mpeg2.insert(mpeg2.end(), {0xFF, 0xF3, 0x80, 0x44}); // MPEG-2 64 kbit/s 22.05 kHz
        mpeg2.insert(mpeg2.end(), 208 - 4, 0);
    }
    std::mt19937 generator(5);
    for (uint8_t& b : random) b = (uint8_t)generator();
    const struct {
        const char* what;
        Bytes bytes;
        const char* text;
    } cases[] = {
        {"mono", mono, WrongKindText},
        {"mono after a tag with a cover", Joined(Id3v2Tag(3, PictureFrame(80000)), mono),
         WrongKindText},
        {"MPEG-2", mpeg2, WrongKindText},
        {"random bytes", random, NoFrameText},
        {"zeros", Bytes(70000, 0), NoFrameText},
        {"a tag only", Id3v2Tag(3, PictureFrame(80000)), NoFrameText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartFresh();
        WriteTrack(c.bytes);
        LoadTrack();
        EXPECT_EQ(TotalFrames, 0);
        ExpectNoMusic(0, c.text);
    }
}

TEST_F(TrackLoading, RandomBytesStayInsideTheImage) {
    std::mt19937 random(1234);
    for (int round = 0; round < 40; round++) {
        ReleaseTrackImage();
        Bytes bytes(random() % 200000);
        for (uint8_t& b : bytes) b = (uint8_t)random();
        // Now and then a run of real frames somewhere inside.
        if (round % 3 == 0 && !bytes.empty()) {
            Bytes frames;
            AppendFrames(&frames, 30);
            size_t at = random() % bytes.size();
            bytes.insert(bytes.begin() + at, frames.begin(), frames.end());
        }
        WriteTrack(bytes);
        LoadTrack();
        EXPECT_LE(TrackImage.length, (int32_t)bytes.size());
        EXPECT_GE(TotalFrames, 0);
        for (int k = 0; k < SEEK_POINT_COUNT; k++) {
            ASSERT_LE(SeekTable.byteOffset[k], TrackImage.length);
            ASSERT_LE(SeekTable.frame[k], TotalFrames);
        }
    }
}

// >> Bad files

TEST_F(TrackLoading, MissingFileShowsOuchAndStopsTheProgram) {
    LoadTrack();
    ASSERT_EQ(NullWindow.messageBoxes.size(), 1u);
    const NullMessageBoxRecord& box = NullWindow.messageBoxes[0];
    EXPECT_EQ(box.caption, "Ouch!");
    EXPECT_EQ(box.text, "The MP3 file is missing!\n\nPlease download the music disc again.");
    EXPECT_EQ(box.type, MB_ICONERROR);
    EXPECT_TRUE(box.ownedByWindow);
    EXPECT_EQ(KeepRunning.load(), 0);
    EXPECT_EQ(TrackImage.data, nullptr);
    EXPECT_EQ(TotalFrames, 0);
    EXPECT_EQ(NullWindow.swapCount, 0);
    EXPECT_EQ(LastFileOpenFailure(), FILE_OPEN_MISSING);
}

// The message of a read that delivered less than the file size.
void ExpectOops() {
    ASSERT_GE(NullWindow.messageBoxes.size(), 1u);
    const NullMessageBoxRecord& box = NullWindow.messageBoxes[0];
    EXPECT_EQ(box.caption, "Oops!");
    EXPECT_EQ(box.text,
              "The was an error while reading the MP3 file.\nThe music may be incomplete.");
    EXPECT_EQ(box.type, MB_ICONERROR);
    EXPECT_TRUE(box.ownedByWindow);
}

TEST_F(TrackLoading, WhatIsNotARegularFileIsRefusedLikeAMissingOne) {
    // A directory opens on Linux and fails every read; a named pipe without a
    // writer blocks a plain open for ever; a device reads without end. Windows
    // has directories in the file system, but neither of the other two.
    const char* shapes[] = {
        "directory",
#ifndef _WIN32
        "named pipe",
        "device",
#endif
    };
    for (const std::string shape : shapes) {
        SCOPED_TRACE(shape);
        StartFresh();
        std::filesystem::remove(TrackFileName);
        int made = 0;
        if (shape == "directory") made = std::filesystem::create_directory(TrackFileName) ? 0 : -1;
#ifndef _WIN32
        if (shape == "named pipe") made = mkfifo(TrackFileName, 0600);
        if (shape == "device") made = symlink("/dev/zero", TrackFileName);
#endif
        ASSERT_EQ(made, 0);
        LoadTrack();
        ASSERT_EQ(NullWindow.messageBoxes.size(), 1u);
        EXPECT_EQ(NullWindow.messageBoxes[0].caption, "Ouch!");
        EXPECT_EQ(NullWindow.messageBoxes[0].text,
                  "The MP3 file is missing!\n\nPlease download the music disc again.");
        EXPECT_EQ(KeepRunning.load(), 0);
        EXPECT_EQ(TrackImage.data, nullptr);
        EXPECT_EQ(NullWindow.swapCount, 0);
        // The terminal line tells this apart from a missing file.
        EXPECT_EQ(LastFileOpenFailure(), FILE_OPEN_NOT_REGULAR);
    }
    std::filesystem::remove(TrackFileName);
}

// A file that delivers fewer bytes than its size says: a kernel attribute
// file (sysfs gives every one the size of a page and reads a few bytes).
TEST_F(TrackLoading, ShortReadShowsOopsAndGoesOnWithWhatWasRead) {
#ifdef _WIN32
    GTEST_SKIP() << "kernel attribute files are Linux's";
#else
    const char* candidates[] = {"/sys/devices/system/cpu/online", "/sys/kernel/uevent_seqnum"};
    const char* source = nullptr;
    for (const char* candidate : candidates) {
        struct stat status;
        if (stat(candidate, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 64) {
            source = candidate;
            break;
        }
    }
    if (!source) GTEST_SKIP() << "no kernel attribute file to read short";
    ASSERT_EQ(symlink(source, TrackFileName), 0);
#endif
    LoadTrack();
    ExpectOops();
    ExpectNoMusic(1); // a few bytes of text hold no frame
    EXPECT_GT(TrackImage.length, 0);
    EXPECT_LT(TrackImage.length, 64);
    std::filesystem::remove(TrackFileName);
}

// A file too large for the image's 32-bit lengths is refused at once with
// one message, before a byte is read or a loading bar drawn.
TEST_F(TrackLoading, FileTooLargeForThirtyTwoBitLengthsIsRefusedUnread) {
    const int64_t sizes[] = {(int64_t)INT32_MAX - TRACK_PADDING_BYTES + 1, 3LL << 30, 5LL << 30};
    for (int64_t size : sizes) {
        SCOPED_TRACE(size);
        ReleaseTrackImage();
        OpenNullWindow();
        WriteTrack({});
        std::filesystem::resize_file(TrackFileName, (uintmax_t)size); // sparse: no disk space
        KeepRunning.store(1);
        LoadTrack();
        ASSERT_EQ(NullWindow.messageBoxes.size(), 1u);
        const NullMessageBoxRecord& box = NullWindow.messageBoxes[0];
        EXPECT_EQ(box.caption, "Ouch!");
        EXPECT_EQ(box.text,
                  "The MP3 file is too large for the music disc.\n\nIt can hold a file of at "
                  "most 2,147,479,551 bytes (2 GiB less 4097 bytes).");
        EXPECT_EQ(box.type, MB_ICONERROR);
        EXPECT_TRUE(box.ownedByWindow);
        EXPECT_EQ(KeepRunning.load(), 0);
        EXPECT_EQ(TrackImage.length, 0);
        EXPECT_EQ(TotalFrames, 0);
        // Nothing was read: no loading-bar frame at all.
        EXPECT_EQ(NullWindow.swapCount, 0);
    }
}

} // namespace
