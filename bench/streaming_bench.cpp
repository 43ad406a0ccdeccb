// streaming_bench.cpp - the streaming thread's work for one block: decode one
// frame, analyse it, ramp it. The time of one iteration is the time of one
// block, to hold against its real-time budget: a block plays 1152 pairs at
// 44100 Hz, 26.1 ms (38.3 blocks a second), and 16 of them are buffered.
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/levels.h"
#include "audio/sound.h"
#include "tests/audio/standins_decoder.h"

namespace {

// Stand-in frames of MPEG-1 size that the cursor runs through again and again.
std::vector<uint8_t> MakeTrack() {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 1000; i++)
        AppendStandinFrame(bytes, STANDIN_TAGGED, (uint8_t)(i % 250 + 1), 418);
    return bytes;
}

// Puts the cursor back at the start of the track once it has run out.
void Rewind(const std::vector<uint8_t>& track) {
    if (PlaybackCursor.remaining.load(std::memory_order_relaxed) > 418) return;
    PlaybackCursor.position.store(track.data());
    PlaybackCursor.remaining.store((int32_t)track.size());
}

// Fills one block per iteration; fading sets a ramp running in every block.
void FillOneBlock(benchmark::State& state, bool fading) {
    std::vector<uint8_t> track = MakeTrack();
    AudioStream.decoder = CreateDecoder();
    AudioStream.frameInfo.pcmBytes = SOUND_BLOCK_BYTES;
    BuildDecibelTable();
    PlaybackCursor.remaining.store(0);
    FadeRamp.level.store(65536);
    FadeRamp.step.store(1);
    std::vector<uint8_t> block(SOUND_BLOCK_BYTES);
    for (auto _ : state) {
        Rewind(track);
        if (fading) {
            FadeRamp.level.store(65536);
            FadeRamp.step.store(-6);
        }
        FillBlocks(block.data(), SOUND_BLOCK_BYTES);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations()); // blocks: 38.3 a second keep up
}

// A block at full volume: decode and analyse.
void BM_FillBlockFullVolume(benchmark::State& state) {
    FillOneBlock(state, false);
}
BENCHMARK(BM_FillBlockFullVolume);

// A block during a fade-out: decode, analyse and ramp every pair.
void BM_FillBlockFading(benchmark::State& state) {
    FillOneBlock(state, true);
}
BENCHMARK(BM_FillBlockFading);

// The analysis alone: 32 table look-ups and the 72-point waveform.
void BM_AnalyseFrame(benchmark::State& state) {
    BuildDecibelTable();
    std::vector<int16_t> samples(2304);
    for (size_t i = 0; i < samples.size(); i++) samples[i] = (int16_t)(i * 37);
    for (auto _ : state) {
        AnalyseFrame(samples.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AnalyseFrame);

} // namespace
