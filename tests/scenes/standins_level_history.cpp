// standins_level_history.cpp - the level history, the waveform ring and the
// band query, for scene tests while the level analysis unit is not built in.
// The query follows the analysis unit's description: a weighted mean of the
// levels shifted right by 5, divided by 1024.
#include "audio/levels.h"

LevelHistoryRecord LevelHistory;
std::atomic<int32_t> WaveformRing[WAVEFORM_ROWS][WAVEFORM_POINTS];
std::atomic<const std::atomic<int32_t>*> VisibleWaveform{WaveformRing[0]};

// Weighted mean over the rows from rowOffset back and the bands.
float QueryBandLevel(const int32_t* timeWeights, int32_t rowOffset, const int32_t* bandWeights) {
    int32_t sum = 0, weight = 0;
    const int32_t r = LevelHistory.newestRow.load(std::memory_order_relaxed) + rowOffset;
    for (int k = 0; timeWeights[k] != 0; k++) {
        const auto& row = LevelHistory.rows[(r + k) & (LEVEL_ROWS - 1)];
        for (int i = 0; i < LEVEL_BANDS; i++) {
            const int32_t c = bandWeights[i] * timeWeights[k];
            weight += c;
            sum += (row[i].load(std::memory_order_relaxed) >> 5) * c;
        }
    }
    return static_cast<float>(sum / (weight * 1024.0));
}
