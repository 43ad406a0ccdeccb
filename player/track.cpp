// track.cpp - reading and indexing the track. LoadTrack reads the file whole
// into memory with a loading bar on screen, drops a trailing ID3v1 tag, finds
// the first frame, counts the frames, notes where each of the twelve sections
// begins, builds 241 evenly spaced seek points and asks the player to start
// at the first section. MpegFrameLength is both the frame-length rule and the
// test that a byte position holds an acceptable header: MPEG-1 Layer III,
// stereo or joint stereo.
//
// Bad input is bounded: the image carries TRACK_PADDING_BYTES zeroed bytes
// past its end, every header read keeps 4 bytes inside the image, a file too
// large for 32-bit lengths is not read, and a header that is not acceptable
// ends the track there.
#include "player/track.h"

#include <new>

#include "assets/section_titles.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "player/player.h"
#include "shell/entry.h"

TrackImageRecord TrackImage = {nullptr, 0};
int32_t TotalFrames = 0;
SeekTableRecord SeekTable = {};
char SectionLabel[68] = {};
const char TrackFileName[] = "[velmar_038]_brindlex_[jx]_-_droneclerk_mix.mp3";

// >> Section table

// One section row: its start frame, the fade-in of 19 frames and its title.
static constexpr TrackSection MakeSection(int32_t startFrame, const char (&title)[64]) {
    TrackSection section = {startFrame, 19, {}, 0};
    for (int i = 0; i < 64; i++) section.title[i] = title[i];
    return section;
}

TrackSection SectionTable[SECTION_COUNT] = {
    MakeSection(SectionStartFrames[0], SectionTitles[0]),   // 1
    MakeSection(SectionStartFrames[1], SectionTitles[1]),   // 2
    MakeSection(SectionStartFrames[2], SectionTitles[2]),   // 3
    MakeSection(SectionStartFrames[3], SectionTitles[3]),   // 4
    MakeSection(SectionStartFrames[4], SectionTitles[4]),   // 5
    MakeSection(SectionStartFrames[5], SectionTitles[5]),   // 6
    MakeSection(SectionStartFrames[6], SectionTitles[6]),   // 7
    MakeSection(SectionStartFrames[7], SectionTitles[7]),   // 8
    MakeSection(SectionStartFrames[8], SectionTitles[8]),   // 9
    MakeSection(SectionStartFrames[9], SectionTitles[9]),   // 10
    MakeSection(SectionStartFrames[10], SectionTitles[10]), // 11
    MakeSection(SectionStartFrames[11], SectionTitles[11]), // 12
};

// >> Frame header

// 144 times the bit rate in bit/s, by bit-rate index; 0: free format or reserved.
static const int32_t BitRateTable[16] = {
    0,            // free format
    144 * 32000,  // 1
    144 * 40000,  // 2
    144 * 48000,  // 3
    144 * 56000,  // 4
    144 * 64000,  // 5
    144 * 80000,  // 6
    144 * 96000,  // 7
    144 * 112000, // 8
    144 * 128000, // 9
    144 * 160000, // 10
    144 * 192000, // 11
    144 * 224000, // 12
    144 * 256000, // 13
    144 * 320000, // 14
    0,            // reserved
};

// Sampling rate in Hz, by sampling-frequency index; 0: reserved.
static const int32_t SampleRateTable[4] = {44100, 48000, 32000, 0};

int32_t MpegFrameLength(const uint8_t* header) {
    if (header[0] != 0xFF) return 0;
    if ((header[1] & 0xFE) != 0xFA) return 0; // sync, MPEG-1, Layer III
    if (header[3] & 0x80) return 0;           // dual channel or single channel
    int32_t bitRate = BitRateTable[header[2] >> 4];
    int32_t sampleRate = SampleRateTable[(header[2] >> 2) & 3];
    if (bitRate == 0 || sampleRate == 0) return 0;
    return bitRate / sampleRate + ((header[2] >> 1) & 1);
}

// The frame length at offset, or 0 when fewer than 4 bytes of the image are left there.
static int32_t FrameLengthAt(int32_t offset) {
    if (offset < 0 || TrackImage.length - offset < 4) return 0;
    return MpegFrameLength(TrackImage.data + offset);
}

// >> Loading bar

void DrawLoadingBar(int32_t done, int32_t faded) {
    float length = (float)TrackImage.length;
    float dim = 1.0f;
    float right = -0.75f;
    if (length > 0.0f) {
        dim = 1.0f - (float)faded / length;
        right = (float)done * 1.5f / length - 0.75f;
    }
    float red = dim * 0.5f;
    float greenBlue = dim * dim * 0.5f;
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(red, greenBlue, greenBlue);
    glBegin(GL_QUADS);
    glVertex2f(-0.75f, -0.015625f);
    glVertex2f(right, -0.015625f);
    glVertex2f(right, 0.015625f);
    glVertex2f(-0.75f, 0.015625f);
    glEnd();
    SwapWindowBuffers(MainWindow);
}

// >> Loading

// What an image without bytes points at: padding only.
static uint8_t EmptyImage[TRACK_PADDING_BYTES];

// Files whose length does not fit the 32-bit counts with the padding are not read.
constexpr uint64_t LARGEST_TRACK_BYTES = (uint64_t)(INT32_MAX - TRACK_PADDING_BYTES);

// Reads the open file into a new image in 64 KiB pieces with the loading bar;
// returns the bytes read, which is less than the file size after a failure.
// A file too large for the 32-bit lengths, or one that finds no memory, gets
// an empty image and nothing is read.
static int32_t ReadTrackImage(PlatformFile* file, uint64_t fileSize) {
    TrackImage.data = EmptyImage;
    TrackImage.length = 0;
    uint8_t* data = nullptr;
    if (fileSize <= LARGEST_TRACK_BYTES) {
        data = new (std::nothrow) uint8_t[(size_t)fileSize + TRACK_PADDING_BYTES]();
    }
    int32_t done = 0;
    if (data) {
        TrackImage.data = data;
        TrackImage.length = (int32_t)fileSize;
        int32_t length = TrackImage.length;
        while (length - done > 0) {
            DrawLoadingBar(done, 0);
            int32_t piece = length - done < 65536 ? length - done : 65536;
            uint32_t delivered = 0;
            if (!ReadFileChunk(file, data + done, (uint32_t)piece, &delivered) || delivered == 0) {
                break;
            }
            done += (int32_t)delivered;
        }
    }
    DrawLoadingBar(done, 0);
    return done;
}

// The offset of the first frame: the first 0xFF within the first 64 KiB that
// starts a header followed at once by another. Where none does, where the
// search ended.
static int32_t FindFirstFrame() {
    int32_t limit = TrackImage.length - 1444;
    if (limit > 65536) limit = 65536;
    int32_t p = 0;
    for (; p < limit; p++) {
        if (TrackImage.data[p] != 0xFF) continue;
        int32_t n = MpegFrameLength(TrackImage.data + p);
        if (MpegFrameLength(TrackImage.data + p + n) != 0) return p;
    }
    return p;
}

// Counts the frames from p and notes the offset of each section's first frame.
static void WalkFrames(int32_t p) {
    int32_t frames = 0;
    int k = 0;
    while (p < TrackImage.length) {
        int32_t n = FrameLengthAt(p);
        if (n == 0) break;
        if (k < SECTION_COUNT && frames >= SectionTable[k].startFrame) {
            SectionTable[k].byteOffset = p;
            k++;
        }
        p += n;
        frames++;
    }
    TotalFrames = frames;
}

// Records the seek points: point k at frame TotalFrames * k / 241, with the
// bar fading as the walk runs through the track.
static void WalkSeekPoints() {
    int32_t b = SectionTable[0].byteOffset;
    int32_t f = 0;
    int k = 0;
    int32_t due = 0;
    while (b < TrackImage.length && k < SEEK_POINT_COUNT) {
        int32_t n = FrameLengthAt(b);
        if (n == 0) break;
        if (f >= due) {
            DrawLoadingBar(TrackImage.length, b);
            SeekTable.frame[k] = f;
            SeekTable.byteOffset[k] = b;
            k++;
            due = (int32_t)((int64_t)TotalFrames * k / SEEK_POINT_COUNT);
        }
        b += n;
        f++;
    }
}

void LoadTrack() {
    PlatformFile* file = OpenFileForReading(TrackFileName);
    if (!file) {
        ShowMessageBox(MainWindow,
                       "The MP3 file is missing!\n\nPlease download the music disc again.", "Ouch!",
                       MB_ICONERROR);
        KeepRunning.store(0);
        return;
    }
    uint64_t fileSize = GetFileSize64(file);
    int32_t done = ReadTrackImage(file, fileSize);
    CloseFile(file);
    if ((uint64_t)done != fileSize) {
        ShowMessageBox(MainWindow,
                       "The was an error while reading the MP3 file.\nThe music may be incomplete.",
                       "Oops!", MB_ICONERROR);
        TrackImage.length = done;
    }

    if (TrackImage.length >= 128) {
        const uint8_t* tag = TrackImage.data + TrackImage.length - 128;
        if (tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G') TrackImage.length -= 128;
    }

    WalkFrames(FindFirstFrame());
    WalkSeekPoints();
    StartPlaybackAt(SectionTable[0].byteOffset, SectionTable[0].startFrame, 0, PS_STARTING);
}

void ReleaseTrackImage() {
    if (TrackImage.data != EmptyImage) delete[] TrackImage.data;
    TrackImage = {nullptr, 0};
    TotalFrames = 0;
    for (TrackSection& section : SectionTable) section.byteOffset = 0;
    SeekTable = {};
}

// >> Section label

void BuildSectionLabel(int32_t index) {
    if ((uint32_t)index >= (uint32_t)SECTION_COUNT) {
        SectionLabel[0] = '\0';
        return;
    }
    SectionLabel[0] = (char)('0' + (index + 1) / 10);
    SectionLabel[1] = (char)('0' + (index + 1) % 10);
    SectionLabel[2] = '.';
    SectionLabel[3] = ' ';
    const char* title = SectionTable[index].title;
    int i = 0;
    for (; i < 63 && title[i]; i++) SectionLabel[4 + i] = title[i];
    SectionLabel[4 + i] = '\0';
}
