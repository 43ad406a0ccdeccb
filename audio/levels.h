// levels.h - the level analysis that the scenes move to: 32 band levels per
// decoded frame on a 48 dB scale with a fast-falling peak hold, kept in a
// 64-row history, and a 72-point waveform published 11 frames late.
//
// Glossary
//   band     one of the 32 subbands of the decoder's synthesis filterbank;
//            band 0 is the lowest.
//   level    0..32767 on the analysis scale: 0 dB (full scale) is 32767,
//            -48 dB and below is 0.
//   row      one frame's 32 levels (history) or 72 waveform points (ring).
//
// Threading: AnalyseFrame runs in the streaming thread; the scenes read the
// history and the waveform on the main thread without a lock. Each value is
// one 32-bit atomic, so the worst a reader sees is a mix of two frames.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int LEVEL_BANDS = 32;
constexpr int LEVEL_ROWS = 64;
constexpr int WAVEFORM_ROWS = 13;
constexpr int WAVEFORM_POINTS = 72;
// Frames between a magnitude's arrival and its level.
constexpr int MAGNITUDE_DELAY_ROWS = 12;

// Level of each magnitude 0..32767 on the analysis scale.
extern uint16_t DecibelTable[32768];

// The last level written for each band; zeroed by StartSound.
extern int32_t PeakLevels[LEVEL_BANDS];

// The delay line of band magnitudes: a row is read back 12 frames after it
// was stored. Streaming thread only.
struct MagnitudeDelayRecord {
    int32_t rows[MAGNITUDE_DELAY_ROWS][LEVEL_BANDS]; // magnitudes as the decoder reported them
    int32_t delayRow;                                // 0..11: the row read and refilled next
};
extern MagnitudeDelayRecord MagnitudeDelay;

// The 64 most recent frames' band levels.
struct LevelHistoryRecord {
    std::atomic<int32_t>
        rows[LEVEL_ROWS][LEVEL_BANDS]; // row k frames older than the newest: (newestRow + k) mod 64
    std::atomic<int32_t> newestRow;    // row written last; rows are written going down
};
extern LevelHistoryRecord LevelHistory;

// 13 rows of 72 smoothed waveform points.
extern std::atomic<int32_t> WaveformRing[WAVEFORM_ROWS][WAVEFORM_POINTS];

// 0..12: the ring row written next. Streaming thread only.
extern int32_t WaveformRow;

// The waveform row the scenes draw: written 11 frames before the newest.
extern std::atomic<const std::atomic<int32_t>*> VisibleWaveform;

// Fills DecibelTable. Called once before the streaming thread starts.
void BuildDecibelTable();

// Streaming thread: analyses one decoded block (2304 interleaved samples) and
// the band magnitudes the decoder has just reported in the sound unit's
// FrameInfo. Defined in the sound unit, beside that record, so that the
// analysis itself needs nothing of the sound output.
void AnalyseFrame(const int16_t* samples);

// Analyses one decoded block with the 32 band magnitudes reported for it.
void AnalyseBands(const int16_t* samples, const int32_t* bandMagnitude);

// The weighted mean level over bands and frames, 0 to just under 1.
// timeWeights ends with a 0 entry; rowOffset counts frames back from the newest.
float QueryBandLevel(const int32_t* timeWeights, int32_t rowOffset, const int32_t* bandWeights);
