// track_index.h - the track in memory and its indexes: the image of the
// file, the frame count, the twelve sections, the 241 seek points and the
// gaps left by damaged headers. Built from the image alone (no file, window or
// GL), below the sound path, which skips the same gaps, and the player.
#pragma once

#include <cstdint>

// The track file, read whole into memory. Read-only after loading, shared by
// the main thread and the streaming thread (loading ends before the thread
// starts).
struct TrackImageRecord {
    uint8_t* data;  // the whole file as read, followed by zeroed padding; never freed
    int32_t length; // usable bytes: the bytes read, less 128 for an ID3v1 tag
};
extern TrackImageRecord TrackImage;

// Zeroed bytes kept after the end of the image so that the decoder's
// look-ahead reads never leave the allocation.
constexpr int32_t TRACK_PADDING_BYTES = 4096;

// Frames counted from the first frame; 0 until loading is done.
extern int32_t TotalFrames;

// Offset in the image just past the last indexed frame: playback never
// decodes beyond it. 0 when no frame was indexed.
extern int32_t TrackEnd;

// A header the frame walk rejected after the first frame, and the frame it
// went on from; the sound path skips the same bytes.
struct TrackGapRecord {
    int32_t damagedOffset; // where the rejected header lies
    int32_t resumeOffset;  // the next acceptable header whose successor is also one
};
// At most this many gaps are indexed; the walk ends at the next one.
constexpr int32_t MAX_TRACK_GAPS = 4096;
extern TrackGapRecord TrackGaps[MAX_TRACK_GAPS]; // in image order
extern int32_t TrackGapCount;

// One section of the track.
struct TrackSection {
    int32_t startFrame;   // index of the section's first frame (track's first frame is 0)
    int32_t fadeInFrames; // fade-in length after a jump to this section (19)
    char title[64];       // NUL-terminated title, at most 63 characters
    int32_t byteOffset;   // offset of the first frame in the image; filled by LoadTrack
};
constexpr int SECTION_COUNT = 12;
// The first frame of each section, in order; strictly increasing from 0.
inline constexpr int32_t SectionStartFrames[SECTION_COUNT] = {
    0, 3104, 11114, 19175, 25478, 26839, 36291, 47092, 57317, 58581, 70548, 76837,
};
extern TrackSection SectionTable[SECTION_COUNT];

// 241 evenly spaced seek points: point k is the frame k/241 of the way through.
constexpr int SEEK_POINT_COUNT = 241;
struct SeekTableRecord {
    int32_t frame[SEEK_POINT_COUNT];      // frame number of each point
    int32_t byteOffset[SEEK_POINT_COUNT]; // where that frame begins in the image
};
extern SeekTableRecord SeekTable;

// Length in bytes of the MPEG-1 Layer III stereo frame whose header starts at
// header, or 0 when the 4 bytes are no acceptable header.
int32_t MpegFrameLength(const uint8_t* header);

// Indexes the image: drops a trailing ID3v1 tag, looks for the first frame
// past a leading ID3v2 tag, walks the frames (sections, gaps, end) and the
// seek points; progress (may be null) is called with each seek point's offset.
void IndexTrackImage(void (*progress)(int32_t offset));

// Where playback goes on from position: past a gap when position is the
// damaged header of one, else position itself.
const uint8_t* SkipTrackGap(const uint8_t* position);

// The label last built by BuildSectionLabel: "NN. title".
extern char SectionLabel[68];

// Builds "NN. title" of section index (0..11) into SectionLabel; empty otherwise.
void BuildSectionLabel(int32_t index);
