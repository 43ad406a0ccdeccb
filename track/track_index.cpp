// track_index.cpp - the track in memory and its indexes, built from the image
// alone: the frame-header rule, the tags, the first-frame search, the frame
// walk that counts the frames and places the sections, and the seek walk.
// Nothing here touches a file, a window or GL, so the streaming thread (which
// skips the same damaged headers as the walks), mp3decode (which walks its
// input the same way, under a header rule of every Layer III kind) and the
// fuzz targets link it alone.
//
// Bad input is bounded: every header read keeps 4 bytes inside the image, a
// header the walks reject after the first frame costs that frame only (the
// walk resyncs on the next header whose successor is also one), and playback
// ends at the end of the last frame indexed.
#include <cstring>

#include "assets/section_titles.h"
#include "mp3/decoder.h"
#include "track/track_index.h"

TrackImageRecord TrackImage = {nullptr, 0};
int32_t TotalFrames = 0;
int32_t TrackSampleRate = 44100;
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

int32_t MpegSampleRate(const uint8_t* header) {
    return MpegFrameLength(header) != 0 ? SampleRateTable[(header[2] >> 2) & 3] : 0;
}

int64_t FrameCentiseconds(int64_t frame) {
    return frame * 1152 * 100 / TrackSampleRate;
}

int32_t Layer3FrameLength(const uint8_t* header) {
    const uint32_t h = (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) |
                       (uint32_t{header[2]} << 8) | header[3];
    const int32_t n = Layer3FrameBytes(h);
    return n < 0 ? 0 : n;
}

// The frame length under rule at offset of data, or 0 when fewer than 4 bytes are left there.
static int32_t FrameLengthIn(const uint8_t* data, int32_t offset, int32_t length, FrameRule rule) {
    if (offset < 0 || length - offset < 4) return 0;
    return rule(data + offset);
}

bool StartsFrames(const uint8_t* data, int32_t offset, int32_t length, FrameRule rule) {
    int32_t n = FrameLengthIn(data, offset, length, rule);
    if (n == 0) return false;
    if (n == length - offset) return true;
    return FrameLengthIn(data, offset + n, length, rule) != 0;
}

int32_t FindFrames(const uint8_t* data, int32_t from, int32_t length, FrameRule rule) {
    for (int32_t q = from < 0 ? 0 : from; length - q >= 4; q++) {
        if (data[q] == 0xFF && StartsFrames(data, q, length, rule)) return q;
    }
    return -1;
}

// >> Tags

int32_t LengthWithoutId3v1(const uint8_t* data, int32_t length) {
    if (length < 128) return length;
    const uint8_t* tag = data + length - 128;
    return tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G' ? length - 128 : length;
}

// True when an ID3v2 tag header ("ID3", a version and revision below 0xFF) begins at offset.
static bool Id3v2At(const uint8_t* data, int32_t offset, int32_t length) {
    if (length - offset < 10) return false;
    const uint8_t* d = data + offset;
    return d[0] == 'I' && d[1] == 'D' && d[2] == '3' && d[3] != 0xFF && d[4] != 0xFF;
}

// True when offset, past any zero padding, holds frames or another tag, or is the end.
static bool LandsOnMusic(const uint8_t* data, int32_t offset, int32_t length, FrameRule rule) {
    while (offset < length && data[offset] == 0) offset++;
    return offset == length || Id3v2At(data, offset, length) ||
           StartsFrames(data, offset, length, rule);
}

// The end of the ID3v2 tag at offset (its size read sync-safe, or plain
// where a writer stored it so, see SkipLeadingTags), or -1 when no tag whose
// size fits the data begins there.
static int32_t Id3v2End(const uint8_t* data, int32_t offset, int32_t length, FrameRule rule) {
    if (!Id3v2At(data, offset, length)) return -1;
    const uint8_t* d = data + offset;
    const int64_t footer = d[3] >= 4 && (d[5] & 0x10) ? 10 : 0;
    const bool syncSafe = ((d[6] | d[7] | d[8] | d[9]) & 0x80) == 0;
    const int64_t syncSafeEnd = offset + 10 + footer +
                                ((int64_t)(d[6] & 0x7F) << 21 | (int64_t)(d[7] & 0x7F) << 14 |
                                 (d[8] & 0x7F) << 7 | (d[9] & 0x7F));
    const int64_t plainEnd =
        offset + 10 + footer + ((int64_t)d[6] << 24 | (int64_t)d[7] << 16 | d[8] << 8 | d[9]);
    const bool syncSafeFits = syncSafe && syncSafeEnd <= length;
    if (syncSafeFits && LandsOnMusic(data, (int32_t)syncSafeEnd, length, rule))
        return (int32_t)syncSafeEnd;
    if (plainEnd != syncSafeEnd && plainEnd <= length &&
        LandsOnMusic(data, (int32_t)plainEnd, length, rule))
        return (int32_t)plainEnd;
    return syncSafeFits ? (int32_t)syncSafeEnd : -1;
}

int32_t SkipLeadingTags(const uint8_t* data, int32_t length, FrameRule rule) {
    int32_t begin = 0; // where the frames may begin: the end of the last tag
    int32_t next = 0;  // where another tag may begin: past zero padding
    while (next < length && data[next] == 0) next++;
    for (;;) {
        const int32_t end = Id3v2End(data, next, length, rule);
        if (end < 0) return begin;
        begin = next = end;
        while (next < length && data[next] == 0) next++;
    }
}

// Drops a trailing ID3v1 tag from the image's length.
static void DropId3v1() {
    TrackImage.length = LengthWithoutId3v1(TrackImage.data, TrackImage.length);
}

// >> Walks

void StartFrameWalk(FrameWalk* walk, const uint8_t* data, int32_t length, FrameRule rule) {
    *walk = {data, length, rule, -1, 0, -1};
    walk->offset = FindFrames(data, SkipLeadingTags(data, length, rule), length, rule);
    if (walk->offset >= 0) walk->frameBytes = rule(data + walk->offset);
}

void StepFrameWalk(FrameWalk* walk) {
    if (walk->offset < 0) return;
    const int32_t next = walk->offset + walk->frameBytes;
    walk->gapFrom = -1;
    int32_t n = next < walk->length ? FrameLengthIn(walk->data, next, walk->length, walk->rule) : 0;
    if (n != 0) {
        walk->offset = next;
    } else {
        walk->offset =
            next < walk->length ? FindFrames(walk->data, next + 1, walk->length, walk->rule) : -1;
        if (walk->offset >= 0) {
            walk->gapFrom = next;
            n = walk->rule(walk->data + walk->offset);
        }
    }
    walk->frameBytes = n;
}

// The rate of the image's first frame (of any admitted rate), or 44100 when
// it holds none.
static int32_t FirstFrameRate() {
    FrameWalk walk;
    StartFrameWalk(&walk, TrackImage.data, TrackImage.length, MpegFrameLength);
    return walk.offset >= 0 ? MpegSampleRate(TrackImage.data + walk.offset) : 44100;
}

// A walk over the track's frames: the frame walk over every MPEG-1 stereo
// frame (whose headers, of any admitted rate, tell frames from false syncs),
// passing over the frames of another rate than the track's as damage.
// gapFrom is where the bytes passed over before the current frame begin
// (damage, or frames of another rate); -1 when there are none.
static void StepToTrackFrame(FrameWalk* walk, bool first) {
    int32_t gapFrom = -1;
    for (first ? StartFrameWalk(walk, TrackImage.data, TrackImage.length, MpegFrameLength)
               : StepFrameWalk(walk);
         walk->offset >= 0; StepFrameWalk(walk)) {
        if (gapFrom < 0) gapFrom = walk->gapFrom;
        if (MpegSampleRate(walk->data + walk->offset) == TrackSampleRate) break;
        if (gapFrom < 0) gapFrom = walk->offset; // a frame of another rate: damage
    }
    walk->gapFrom = walk->offset >= 0 ? gapFrom : -1;
}

// Counts the frames of the image and notes the offset of each section's first
// frame, the gaps and where the last frame ends.
static void WalkFrames() {
    int32_t frames = 0;
    int k = 0;
    FrameWalk walk;
    for (StepToTrackFrame(&walk, true); walk.offset >= 0; StepToTrackFrame(&walk, false)) {
        if (walk.gapFrom >= 0) {
            if (TrackGapCount == MAX_TRACK_GAPS) break; // too damaged to index further
            TrackGaps[TrackGapCount++] = {walk.gapFrom, walk.offset};
        }
        if (k < SECTION_COUNT && frames >= SectionTable[k].startFrame) {
            SectionTable[k].byteOffset = walk.offset;
            k++;
        }
        frames++;
        TrackEnd = TrackImage.length - walk.offset < walk.frameBytes
                       ? TrackImage.length
                       : walk.offset + walk.frameBytes;
    }
    TotalFrames = frames;
}

// Records the seek points: point k at frame TotalFrames * k / 241, over the
// frames the frame walk counted.
static void WalkSeekPoints(void (*progress)(int32_t offset)) {
    if (TotalFrames == 0) return;
    int32_t f = 0;
    int k = 0;
    int32_t due = 0;
    FrameWalk walk;
    for (StepToTrackFrame(&walk, true); walk.offset >= 0 && f < TotalFrames && k < SEEK_POINT_COUNT;
         StepToTrackFrame(&walk, false)) {
        if (f >= due) {
            if (progress) progress(walk.offset);
            SeekTable.frame[k] = f;
            SeekTable.byteOffset[k] = walk.offset;
            k++;
            due = (int32_t)((int64_t)TotalFrames * k / SEEK_POINT_COUNT);
        }
        f++;
    }
}

void IndexTrackImage(void (*progress)(int32_t offset)) {
    TotalFrames = 0;
    TrackEnd = 0;
    TrackGapCount = 0;
    for (TrackSection& section : SectionTable) section.byteOffset = 0;
    SeekTable = {};
    DropId3v1();
    TrackSampleRate = FirstFrameRate();
    WalkFrames();
    WalkSeekPoints(progress);
}

// Frames that follow each other directly, at least this many, are frames and
// no false sync: in megabytes of random bytes two headers of some Layer III
// kind a frame apart are found now and then, four in a row are not.
constexpr int32_t LAYER3_RUN = 4;

bool ImageHoldsLayer3Frames() {
    if (!TrackImage.data) return false;
    const int32_t begin = SkipLeadingTags(TrackImage.data, TrackImage.length, Layer3FrameLength);
    FrameWalk walk;
    StartFrameWalk(&walk, TrackImage.data, TrackImage.length, Layer3FrameLength);
    // A short file of nothing but frames: from where the tags end to its end.
    bool whole = walk.offset == begin;
    int32_t run = 0;
    for (; walk.offset >= 0; StepFrameWalk(&walk)) {
        run = walk.gapFrom >= 0 ? 1 : run + 1;
        if (run >= LAYER3_RUN) return true;
        whole = whole && walk.gapFrom < 0;
        if (whole && walk.offset + walk.frameBytes == TrackImage.length) return true;
    }
    return false;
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
