// scene_test_support.cpp - the level history and scene clock set by hand.
#include "tests/scenes/scene_test_support.h"

#include <fenv.h>

#include "audio/levels.h"
#include "scenes/scheduler.h"

// Every level 0, newest row 0.
void ClearLevelHistory() {
    FillLevelHistory(0);
    LevelHistory.newestRow.store(0);
}

// Row rowsBack frames older than the newest.
void SetHistoryLevel(int32_t rowsBack, int band, int32_t level) {
    const int32_t row = (LevelHistory.newestRow.load() + rowsBack) & (LEVEL_ROWS - 1);
    LevelHistory.rows[row][band].store(level);
}

// Every level of every row.
void FillLevelHistory(int32_t level) {
    for (auto& row : LevelHistory.rows) {
        for (auto& value : row) value.store(level);
    }
}

// The fields the scenes read.
void SetSceneClock(float time, float frameDelta, float fadeIn, float fadeOut) {
    SceneClock.time = time;
    SceneClock.frameDelta = frameDelta;
    SceneClock.fadeIn = fadeIn;
    SceneClock.fadeOut = fadeOut;
    SceneClock.visibility = fadeIn < fadeOut ? fadeIn : fadeOut;
}

// Traps the faults that would make NaNs or infinities.
void TrapFloatingPointFaults(bool on) {
    constexpr int FAULTS = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;
    feclearexcept(FE_ALL_EXCEPT);
    if (on) {
        feenableexcept(FAULTS);
    } else {
        fedisableexcept(FAULTS);
    }
}

// Every component of every vertex.
bool AllFinite(const SceneVertex* vertices, int count) {
    for (int i = 0; i < count; i++) {
        const SceneVertex& v = vertices[i];
        const float values[6] = {v.nx, v.ny, v.nz, v.x, v.y, v.z};
        for (float value : values) {
            if (!std::isfinite(value)) return false;
        }
    }
    return true;
}
