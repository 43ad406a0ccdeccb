// standins_levels.cpp - the level history, the waveform and the band query as
// the level analysis defines them, for the scene tests until that unit is in
// the library. Only the scenes' side is here; nothing is analysed.
#include "audio/levels.h"

LevelHistoryRecord LevelHistory;
std::atomic<int32_t> WaveformRing[WAVEFORM_ROWS][WAVEFORM_POINTS];
std::atomic<const std::atomic<int32_t>*> VisibleWaveform{WaveformRing[0]};

// The weighted mean of (level >> 5) / 1024 over the weighted rows and bands.
float QueryBandLevel(const int32_t* timeWeights, int32_t rowOffset, const int32_t* bandWeights) {
    int32_t sum = 0;
    int32_t weight = 0;
    const int32_t r = LevelHistory.newestRow.load(std::memory_order_relaxed) + rowOffset;
    for (int32_t k = 0; timeWeights[k] != 0; k++) {
        const std::atomic<int32_t>* row = LevelHistory.rows[(r + k) & (LEVEL_ROWS - 1)];
        for (int i = 0; i < LEVEL_BANDS; i++) {
            const int32_t c = bandWeights[i] * timeWeights[k];
            weight += c;
            sum += (row[i].load(std::memory_order_relaxed) >> 5) * c;
        }
    }
    if (weight == 0) return 0.0f;
    return static_cast<float>(sum / (weight * 1024.0));
}
