// levels.cpp - the level analysis: per decoded frame, 32 band levels on a
// 48 dB scale with a peak hold that falls by 10000 a frame, 12 frames late,
// into the 64-row LevelHistory; and a 72-point waveform of the frame's
// samples, published 11 frames late through VisibleWaveform.
//
// Glossary
//   magnitude  the decoder's mean absolute subband sample of one band over a
//              frame, 0..32767 (15 fraction bits, so 32767 is full scale).
//   level      a magnitude on the analysis scale: 32767 at 0 dB, 0 at -48 dB
//              and below, 32767/48 units per decibel.
//   peak hold  a level may rise at once but falls by at most 10000 a frame.
//   window     72 pairs of interleaved samples averaged into one waveform point.
#include "audio/levels.h"

#include <cmath>

uint16_t DecibelTable[32768];
int32_t PeakLevels[LEVEL_BANDS];
MagnitudeDelayRecord MagnitudeDelay;
LevelHistoryRecord LevelHistory;
std::atomic<int32_t> WaveformRing[WAVEFORM_ROWS][WAVEFORM_POINTS];
int32_t WaveformRow;
std::atomic<const std::atomic<int32_t>*> VisibleWaveform{&WaveformRing[0][0]};

// The largest magnitude and level.
constexpr int32_t FULL_SCALE = 32767;
// How far a band's level may fall in one frame.
constexpr int32_t PEAK_FALL = 10000;
// The square root of 2 with 15 fraction bits: band 0's gain.
constexpr int32_t BAND0_GAIN_Q15 = 46341;
// Interleaved values per waveform window (72 pairs) and between windows (15 pairs).
constexpr int WINDOW_VALUES = 144;
constexpr int WINDOW_STRIDE = 30;

// >> decibel table

// Fills DecibelTable: entry m is 32767 + 32767/48 units per dB below full scale.
void BuildDecibelTable() {
    DecibelTable[0] = 0;
    for (int m = 1; m <= FULL_SCALE; m++) {
        // 1/32767, 20/ln 10 and 32767/48, in this order and in double precision.
        double v = std::log(m * 3.051850947599719e-05) * 8.68588963806504 * 682.6458333333334 + 0.5;
        int32_t a = (int32_t)v;
        DecibelTable[m] = (uint16_t)(a >= -FULL_SCALE ? a + FULL_SCALE : 0);
    }
}

// >> frame analysis

// A magnitude limited to the table's range, whatever the decoder reported.
static int32_t TableIndex(int32_t magnitude) {
    return magnitude < 0 ? 0 : magnitude > FULL_SCALE ? FULL_SCALE : magnitude;
}

// Analyses one decoded block and the band magnitudes the decoder reported for it.
void AnalyseBands(const int16_t* samples, const int32_t* bandMagnitude) {
    int32_t row =
        (LevelHistory.newestRow.load(std::memory_order_relaxed) + LEVEL_ROWS - 1) % LEVEL_ROWS;
    int32_t* delayed = MagnitudeDelay.rows[MagnitudeDelay.delayRow];
    for (int band = 0; band < LEVEL_BANDS; band++) {
        int32_t old = TableIndex(delayed[band]);
        delayed[band] = bandMagnitude[band];
        if (band == 0) old = TableIndex((old * BAND0_GAIN_Q15) >> 15);
        int32_t level = DecibelTable[old];
        int32_t peak = PeakLevels[band] - PEAK_FALL;
        if (peak < level) peak = level;
        LevelHistory.rows[row][band].store(peak, std::memory_order_relaxed);
        PeakLevels[band] = peak;
    }
    LevelHistory.newestRow.store(row, std::memory_order_release);
    MagnitudeDelay.delayRow = (MagnitudeDelay.delayRow + 1) % MAGNITUDE_DELAY_ROWS;

    // The row written 11 frames ago goes out before this frame's row is written.
    VisibleWaveform.store(&WaveformRing[(WaveformRow + 2) % WAVEFORM_ROWS][0],
                          std::memory_order_release);
    for (int point = 0; point < WAVEFORM_POINTS; point++) {
        const int16_t* window = samples + WINDOW_STRIDE * point;
        int32_t sum = 0;
        for (int i = 0; i < WINDOW_VALUES; i++) sum += window[i];
        WaveformRing[WaveformRow][point].store(sum / WINDOW_VALUES, std::memory_order_relaxed);
    }
    WaveformRow = (WaveformRow + 1) % WAVEFORM_ROWS;
}

// >> band query

// Weighted mean of the band levels over the frames from rowOffset back, 0 to 1023/1024.
float QueryBandLevel(const int32_t* timeWeights, int32_t rowOffset, const int32_t* bandWeights) {
    int64_t sum = 0;
    int64_t weight = 0;
    uint32_t first =
        (uint32_t)LevelHistory.newestRow.load(std::memory_order_acquire) + (uint32_t)rowOffset;
    for (uint32_t k = 0; timeWeights[k] != 0; k++) {
        const std::atomic<int32_t>* row = LevelHistory.rows[(first + k) % LEVEL_ROWS];
        for (int band = 0; band < LEVEL_BANDS; band++) {
            int64_t c = (int64_t)bandWeights[band] * timeWeights[k];
            weight += c;
            sum += (row[band].load(std::memory_order_relaxed) >> 5) * c;
        }
    }
    // Weights that sum to 0 carry no level.
    if (weight == 0) return 0.0f;
    return (float)((double)sum / ((double)weight * 1024.0));
}
