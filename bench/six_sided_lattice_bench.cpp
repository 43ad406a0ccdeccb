// six_sided_lattice_bench.cpp - the per-frame CPU work of the speaker cube,
// the curling star, the honeycomb, the cube lattice and the twisted bar: a
// whole draw each, with the GL calls going to the tests' call recorder
// instead of a driver. Every benchmark also counts the heap allocations made
// while it runs and fails if there is any.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "audio/levels.h"
#include "harness/allocation_count.h"
#include "harness/gl_recorder.h"
#include "harness/scene_fixture.h"
#include "scenes/lattice_scenes.h"
#include "scenes/six_sided_scenes.h"

namespace {

// The five set-ups, and a busy, varied level history and waveform.
void SetUpScenes() {
    static bool done = false;
    if (done) return;
    done = true;
    SpeakerCubeSetUp();
    CurlingStarSetUp();
    HoneycombSetUp();
    CubeLatticeSetUp();
    TwistedBarSetUp();
    uint32_t r = 12345;
    for (int t = 0; t < LEVEL_ROWS; t++) {
        for (int b = 0; b < LEVEL_BANDS; b++) {
            r = r * 1664525u + 1013904223u;
            SetHistoryLevel(t, b, static_cast<int32_t>((r >> 9) % 32768));
        }
    }
    auto* wave = const_cast<std::atomic<int32_t>*>(VisibleWaveform.load());
    for (int k = 0; k < WAVEFORM_POINTS; k++) {
        r = r * 1664525u + 1013904223u;
        wave[k].store(static_cast<int32_t>((r >> 8) % 65536) - 32768);
    }
}

// Runs one scene's draws with the clock advancing 10 ms per frame, at full
// visibility; reports the draw calls per frame and the allocations.
void RunSceneFrames(benchmark::State& state, void (*draw)()) {
    SetUpScenes();
    float time = 10.0f;
    int64_t calls = 0;
    const int64_t before = AllocationCount();
    for (auto _ : state) {
        time += 0.01f;
        SetSceneClock(time, 0.01f, 1.0f, 1.0f);
        ResetGl(false);
        draw();
        calls += GlRecorder.callCount;
        benchmark::ClobberMemory();
    }
    const int64_t allocated = AllocationCount() - before;
    state.counters["glCalls"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
    state.counters["allocations"] = static_cast<double>(allocated);
    if (allocated != 0) state.SkipWithError("the scene allocated while drawing");
}

// One frame of each scene.
void BM_SpeakerCube(benchmark::State& s) {
    RunSceneFrames(s, SpeakerCubeDraw);
}
void BM_CurlingStar(benchmark::State& s) {
    RunSceneFrames(s, CurlingStarDraw);
}
void BM_Honeycomb(benchmark::State& s) {
    RunSceneFrames(s, HoneycombDraw);
}
void BM_TwistedBar(benchmark::State& s) {
    RunSceneFrames(s, TwistedBarDraw);
}

// The lattice tests all 9,261 points each frame; its draw calls grow with
// the sphere: level 0 (silence, radius 10/21) to 32767 (radius 10/21 + 2).
void BM_CubeLattice(benchmark::State& s) {
    SetUpScenes();
    FillLevelHistory(static_cast<int32_t>(s.range(0)));
    RunSceneFrames(s, CubeLatticeDraw);
}

} // namespace

BENCHMARK(BM_SpeakerCube)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurlingStar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Honeycomb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CubeLattice)->Arg(0)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwistedBar)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
