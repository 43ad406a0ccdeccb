// scenes_bench.cpp - the per-frame CPU work of each scene: the vertex and
// normal updates from the clock and the level history, without a GL driver
// (the draws go to a call recorder). Every benchmark also counts the heap
// allocations made while it runs and fails if there is any.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "audio/levels.h"
#include "harness/allocation_count.h"
#include "harness/gl_recorder.h"
#include "harness/scene_fixture.h"
#include "scenes/knot_tube.h"
#include "scenes/lathe_scenes.h"
#include "scenes/scheduler.h"
#include "scenes/torus_scenes.h"

namespace {

// Start-up as the program does it, and a busy, varied level history.
void SetUpScenes() {
    static bool done = false;
    if (done) return;
    done = true;
    for (int row = 0; SceneTable[row].setUp != nullptr; row++) SceneTable[row].setUp();
    uint32_t r = 12345;
    for (int t = 0; t < LEVEL_ROWS; t++) {
        for (int b = 0; b < LEVEL_BANDS; b++) {
            r = r * 1664525u + 1013904223u;
            SetHistoryLevel(t, b, static_cast<int32_t>((r >> 9) % 32768));
        }
    }
}

// Runs one scene's frame work with the clock advancing 10 ms per frame, at
// full visibility, and reports allocations.
void RunSceneFrames(benchmark::State& state, void (*frame)()) {
    SetUpScenes();
    float time = 10.0f;
    const int64_t before = AllocationCount();
    for (auto _ : state) {
        time += 0.01f;
        SetSceneClock(time, 0.01f, 1.0f, 1.0f);
        ResetGl(false);
        frame();
        benchmark::ClobberMemory();
    }
    const int64_t allocated = AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocated);
    if (allocated != 0) state.SkipWithError("the scene allocated while drawing");
}

// One frame of each scene.
void BM_KnotTube(benchmark::State& s) {
    RunSceneFrames(s, UpdateKnotTube);
}
void BM_RingStack(benchmark::State& s) {
    RunSceneFrames(s, UpdateRingStack);
}
void BM_NestedRings(benchmark::State& s) {
    RunSceneFrames(s, NestedRingsDraw);
}
void BM_SpectrumLens(benchmark::State& s) {
    RunSceneFrames(s, UpdateSpectrumLens);
}
void BM_BassHistorySphere(benchmark::State& s) {
    RunSceneFrames(s, UpdateBassHistorySphere);
}
void BM_SpectrumSphere(benchmark::State& s) {
    RunSceneFrames(s, UpdateSpectrumSphere);
}
void BM_SpectrumSpindle(benchmark::State& s) {
    RunSceneFrames(s, UpdateSpectrumSpindle);
}

// A whole draw through the recorder, for comparison with the bare update.
void BM_KnotTubeDraw(benchmark::State& s) {
    RunSceneFrames(s, KnotTubeDraw);
}

} // namespace

BENCHMARK(BM_KnotTube)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RingStack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NestedRings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectrumLens)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BassHistorySphere)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectrumSphere)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectrumSpindle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KnotTubeDraw)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
