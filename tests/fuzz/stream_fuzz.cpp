// stream_fuzz.cpp - libFuzzer target over the streaming path: a fuzzed image
// is indexed as the loader does, the player starts it, and then the input's
// script of commands (play, pause, previous, next, stop, close, seeks) drives
// restart requests while FillBlocks decodes, analyses and ramps blocks and
// UpdatePlayer follows. The input starts with a section table
// (fuzz_input.h) and the script, then the image. The cursor must stay on the
// indexed frames; every sample comes out of the decoder or the ramp.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "audio/levels.h"
#include "audio/sound.h"
#include "common/shared_values.h"
#include "player/player.h"
#include "player/track.h"
#include "tests/fuzz/fuzz_input.h"

// Steps of the script, one byte each.
constexpr size_t SCRIPT_BYTES = 5;

// The cursor lies on the indexed frames, its count reaching their end.
static void CheckCursor() {
    const uint8_t* position = PlaybackCursor.position.load();
    if (!position) return;
    const int32_t offset = static_cast<int32_t>(position - TrackImage.data);
    if (offset < 0 || offset > TrackEnd) __builtin_trap();
    if (offset + PlaybackCursor.remaining.load() != TrackEnd) __builtin_trap();
}

// Carries out one step: a command (or a seek), then one block and a player turn.
static void Step(uint8_t step, uint8_t* blocks) {
    if (step & 0x80)
        PlayerCommand(CMD_SEEK + (step & 0x7F) * 2);
    else if (step & 0x07)
        PlayerCommand(step & 0x07);
    FillBlocks(blocks, SOUND_BLOCK_BYTES);
    CheckCursor();
    UpdatePlayer();
}

// Plays the image under the script.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        AudioStream.decoder = CreateDecoder();
        BuildDecibelTable();
        ready = true;
    }
    if (size < FUZZ_SECTION_BYTES + SCRIPT_BYTES || size > (1u << 20)) return 0;
    SetFuzzSections(data);
    const uint8_t* script = data + FUZZ_SECTION_BYTES;
    SetFuzzImage(script + SCRIPT_BYTES, size - FUZZ_SECTION_BYTES - SCRIPT_BYTES);
    IndexTrackImage(nullptr);
    if (TotalFrames > 0) {
        std::memset(AudioStream.decoder, 0, sizeof(Mp3Decoder));
        AudioStream.frameInfo.pcmBytes = SOUND_BLOCK_BYTES;
        PlaybackCursor.position.store(nullptr);
        PlaybackCursor.remaining.store(0);
        PlaybackCursor.frame.store(0);
        FadeRamp.level.store(65536);
        FadeRamp.step.store(1);
        FadeRamp.fadeInStep.store(1);
        PlayerPosition = {};
        KeepRunning.store(1);
        StartPlaybackAt(SectionTable[0].byteOffset, SectionTable[0].startFrame, 0, PS_STARTING);
        static uint8_t blocks[SOUND_BLOCK_BYTES];
        for (size_t i = 0; i < SCRIPT_BYTES; i++) Step(script[i], blocks);
        // Whatever the script did, a close ends the program.
        RequestRestart(0, 0, nullptr, 0, 0);
        FillBlocks(blocks, SOUND_BLOCK_BYTES);
        if (PlaybackCursor.position.load()) __builtin_trap();
    }
    FreeFuzzImage();
    RestoreSections();
    return 0;
}
