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

// The sampling rate of the track's first frame in Hz (44100, 48000 or
// 32000): the rate the sound device and buffer are opened at, and the rate
// that turns frames into time. Frames of another rate further on are no part
// of the track's music: the walks skip them as damage (a gap), and so does
// playback. 44100 until a frame was indexed.
extern int32_t TrackSampleRate;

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

// The sampling rate in Hz of an acceptable MPEG-1 header, or 0.
int32_t MpegSampleRate(const uint8_t* header);

// Hundredths of a second from the track's start to the start of frame
// (1152 pairs a frame at TrackSampleRate), rounded down, in 64 bits.
int64_t FrameCentiseconds(int64_t frame);

// >> Finding the music in bytes (shared by the loader and mp3decode)

// What a frame header is: the length of the frame whose header starts at
// header (4 bytes readable), or 0 when they are no header of that kind.
using FrameRule = int32_t (*)(const uint8_t* header);

// The rule of mp3decode: any MPEG-1, MPEG-2 or MPEG-2.5 Layer III header
// that gives a frame length (any rate and mode; not free format).
int32_t Layer3FrameLength(const uint8_t* header);

// The bytes of data (length bytes) that may hold frames: length, less 128
// when they end in an ID3v1 tag.
int32_t LengthWithoutId3v1(const uint8_t* data, int32_t length);

// Where frames may begin in data: past every leading ID3v2 tag (any number,
// each with or without a footer, zero bytes allowed before and between them). A tag's
// size is read sync-safe; a size a writer stored as a plain 32-bit number is
// taken when the sync-safe reading is impossible or lands on no frame and the
// plain one lands on a frame, a tag or the end (past zero padding). 0 when data does
// not start with a tag whose size fits.
int32_t SkipLeadingTags(const uint8_t* data, int32_t length, FrameRule rule);

// True when offset (with 4 bytes left) holds a header of rule whose
// successor is also one, or whose frame ends the data exactly: the guard
// against false syncs in pictures, padding and damage.
bool StartsFrames(const uint8_t* data, int32_t offset, int32_t length, FrameRule rule);

// The first offset at or after from that StartsFrames, searched to the end
// of the data; -1 when there is none.
int32_t FindFrames(const uint8_t* data, int32_t from, int32_t length, FrameRule rule);

// A walk over the frames of some bytes: the first frame past the leading
// tags, then frame by frame; where a frame is not followed by a header, on at
// the next offset that starts frames (a gap: the bytes between are a
// damaged frame or no frame at all).
struct FrameWalk {
    const uint8_t* data; // the bytes walked
    int32_t length;      // how many of them may hold frames
    FrameRule rule;      // what a header is
    int32_t offset;      // where the current frame begins; -1 once the walk has ended
    int32_t frameBytes;  // its length (the last frame may run past length)
    int32_t gapFrom;     // where the bytes skipped before it begin; -1 when there are none
};

// Starts a walk at the first frame of data; offset is -1 when there is none.
void StartFrameWalk(FrameWalk* walk, const uint8_t* data, int32_t length, FrameRule rule);

// Moves the walk to the next frame; offset is -1 at the end.
void StepFrameWalk(FrameWalk* walk);

// >> The track

// Indexes the image: drops a trailing ID3v1 tag, looks for the first frame
// past the leading ID3v2 tags, walks the frames (sections, gaps, end) and the
// seek points; progress (may be null) is called with each seek point's offset.
void IndexTrackImage(void (*progress)(int32_t offset));

// True when the image holds Layer III frames of any kind (MPEG-2, mono, ...),
// whether or not the disc plays them: four following each other, or a file of
// nothing but frames (past its tags). Tells a file of the wrong kind from one with no frame.
bool ImageHoldsLayer3Frames();

// Where playback goes on from position: past a gap when position is the
// damaged header of one, else position itself.
const uint8_t* SkipTrackGap(const uint8_t* position);

// The label last built by BuildSectionLabel: "NN. title".
extern char SectionLabel[68];

// Builds "NN. title" of section index (0..11) into SectionLabel; empty otherwise.
void BuildSectionLabel(int32_t index);
