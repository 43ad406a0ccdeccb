// track_index.cpp - the track in memory and its indexes, built from the image
// alone: the frame-header rule, the first-frame search, the frame walk that
// counts the frames and places the sections, and the seek walk. Nothing here
// touches a file, a window or GL, so the streaming thread (which skips the
// same damaged headers as the walks) and the fuzz targets link it alone.
//
// Bad input is bounded: every header read keeps 4 bytes inside the image, a
// header the walks reject after the first frame costs that frame only (the
// walk resyncs on the next header whose successor is also one), and playback
// ends at the end of the last frame indexed.
#include <cstring>

#include "assets/section_titles.h"
#include "track/track_index.h"

TrackImageRecord TrackImage = {nullptr, 0};
int32_t TotalFrames = 0;
int32_t TrackEnd = 0;
SeekTableRecord SeekTable = {};
TrackGapRecord TrackGaps[MAX_TRACK_GAPS];
int32_t TrackGapCount = 0;
char SectionLabel[68] = {};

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

// True when q (with 4 bytes left) holds an acceptable header whose successor
// is also one, or whose frame ends the data exactly.
static bool StartsFrames(const uint8_t* data, int32_t q, int32_t length) {
    int32_t n = MpegFrameLength(data + q);
    if (n == 0) return false;
    if (n == length - q) return true;
    return length - q - n >= 4 && MpegFrameLength(data + q + n) != 0;
}

// The offset of the first acceptable header at or after from whose successor
// is also one (or whose frame ends the data exactly), in data of length
// bytes; -1 when there is none.
static int32_t FindFrameAfterDamage(const uint8_t* data, int32_t from, int32_t length) {
    for (int32_t q = from < 0 ? 0 : from; length - q >= 4; q++) {
        if (data[q] == 0xFF && StartsFrames(data, q, length)) return q;
    }
    return -1;
}

// >> Tags

// Where the frames may begin: after a whole, well-formed ID3v2 tag at the
// start of the image (10-byte header, its syncsafe size, a footer when
// flagged), else 0. A tag whose size runs past the image is not skipped.
static int32_t SkipLeadingId3v2() {
    const uint8_t* d = TrackImage.data;
    if (TrackImage.length < 10 || d[0] != 'I' || d[1] != 'D' || d[2] != '3') return 0;
    if (d[3] == 0xFF || d[4] == 0xFF) return 0;
    if ((d[6] | d[7] | d[8] | d[9]) & 0x80) return 0;
    int64_t end = 10 + ((int64_t)d[6] << 21 | (int64_t)d[7] << 14 | (int64_t)d[8] << 7 | d[9]);
    if (d[3] >= 4 && (d[5] & 0x10)) end += 10;
    return end <= TrackImage.length ? (int32_t)end : 0;
}

// Drops a trailing ID3v1 tag from the image's length.
static void DropId3v1() {
    if (TrackImage.length < 128) return;
    const uint8_t* tag = TrackImage.data + TrackImage.length - 128;
    if (tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G') TrackImage.length -= 128;
}

// >> Walks

// The offset of the first frame: the first 0xFF within 64 KiB of where the
// frames may begin that starts a header followed at once by another. Where
// none does, where the search ended.
static int32_t FindFirstFrame(int32_t begin) {
    int32_t limit = TrackImage.length - 1444;
    if (limit - begin > 65536) limit = begin + 65536;
    int32_t p = begin;
    for (; p < limit; p++) {
        if (TrackImage.data[p] != 0xFF) continue;
        int32_t n = MpegFrameLength(TrackImage.data + p);
        if (MpegFrameLength(TrackImage.data + p + n) != 0) return p;
    }
    return p;
}

// The frame after the one at p (n bytes long): at p + n when a header lies
// there, else at the next acceptable header whose successor is also one; -1
// at the end. Damage is noted in the gap table the first time it is met.
static int32_t NextFrame(int32_t p, int32_t n, bool noteGaps) {
    int32_t next = p + n;
    if (next >= TrackImage.length) return -1;
    if (FrameLengthAt(next) != 0) return next;
    int32_t resumed = FindFrameAfterDamage(TrackImage.data, next + 1, TrackImage.length);
    if (resumed < 0) return -1;
    if (noteGaps) {
        if (TrackGapCount == MAX_TRACK_GAPS) return -1; // too damaged to index further
        TrackGaps[TrackGapCount++] = {next, resumed};
    }
    return resumed;
}

// Counts the frames from p and notes the offset of each section's first
// frame and where the last frame ends. The walk starts only on a header
// whose successor is also one (or whose frame ends the image), as the
// first-frame search requires: where that search found nothing, a lone
// header at its end is no track.
static void WalkFrames(int32_t p) {
    int32_t frames = 0;
    int k = 0;
    int32_t n = TrackImage.length - p >= 4 && StartsFrames(TrackImage.data, p, TrackImage.length)
                    ? FrameLengthAt(p)
                    : 0;
    while (n != 0) {
        if (k < SECTION_COUNT && frames >= SectionTable[k].startFrame) {
            SectionTable[k].byteOffset = p;
            k++;
        }
        frames++;
        TrackEnd = TrackImage.length - p < n ? TrackImage.length : p + n;
        p = NextFrame(p, n, true);
        n = p < 0 ? 0 : FrameLengthAt(p);
    }
    TotalFrames = frames;
}

// Records the seek points: point k at frame TotalFrames * k / 241.
static void WalkSeekPoints(void (*progress)(int32_t offset)) {
    if (TotalFrames == 0) return;
    int32_t b = SectionTable[0].byteOffset;
    int32_t f = 0;
    int k = 0;
    int32_t due = 0;
    int32_t n = FrameLengthAt(b);
    while (n != 0 && k < SEEK_POINT_COUNT) {
        if (f >= due) {
            if (progress) progress(b);
            SeekTable.frame[k] = f;
            SeekTable.byteOffset[k] = b;
            k++;
            due = (int32_t)((int64_t)TotalFrames * k / SEEK_POINT_COUNT);
        }
        f++;
        b = NextFrame(b, n, false);
        n = b < 0 ? 0 : FrameLengthAt(b);
    }
}

void IndexTrackImage(void (*progress)(int32_t offset)) {
    TotalFrames = 0;
    TrackEnd = 0;
    TrackGapCount = 0;
    for (TrackSection& section : SectionTable) section.byteOffset = 0;
    SeekTable = {};
    DropId3v1();
    WalkFrames(FindFirstFrame(SkipLeadingId3v2()));
    WalkSeekPoints(progress);
}

const uint8_t* SkipTrackGap(const uint8_t* position) {
    if (TrackGapCount == 0 || !TrackImage.data) return position;
    uintptr_t base = (uintptr_t)TrackImage.data;
    uintptr_t at = (uintptr_t)position;
    if (at < base || at - base > (uintptr_t)TrackImage.length) return position;
    int32_t offset = (int32_t)(at - base);
    int32_t low = 0, high = TrackGapCount;
    while (low < high) { // the first gap at or after offset
        int32_t middle = (low + high) / 2;
        if (TrackGaps[middle].damagedOffset < offset)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < TrackGapCount && TrackGaps[low].damagedOffset == offset)
        return TrackImage.data + TrackGaps[low].resumeOffset;
    return position;
}

// >> Section label

// "NN. title" of the section at index, or an empty label outside the table.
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
