// sdl_sound_test.cpp - the SDL sound backend on SDL's disk audio driver:
// what the device is handed is exactly the ring, in order, and the play
// cursor moves in steps of the device buffer, which is large enough for a
// sound server to hold tens of milliseconds. Run with
// SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE set; with a driver that does not
// exist the device cannot be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"
#include "tests/support/mp3_test_util.h"

namespace {

const SoundFormat DiscFormat = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16};
constexpr uint32_t RING_BYTES = 73728;
// The device buffer: 4096 sample frames of 4 bytes. pipewire-pulse holds
// three quarters of it for the stream; with 2048 frames that was 35 ms, and
// a headless PipeWire on a loaded machine played gaps.
constexpr uint32_t DEVICE_BUFFER_BYTES = 4096 * 4;

TEST(SdlSound, DiskDriverRecordsTheRingInOrder) {
    const char* path = std::getenv("SDL_DISKAUDIOFILE");
    ASSERT_NE(path, nullptr);
    PlatformSoundDevice* device = CreateSoundDevice(nullptr, &DiscFormat);
    ASSERT_NE(device, nullptr);
    const SoundFormat other = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16};
    EXPECT_EQ(CreateSoundBuffer(device, &other, RING_BYTES), nullptr);
    PlatformSoundBuffer* buffer = CreateSoundBuffer(device, &DiscFormat, RING_BYTES);
    ASSERT_NE(buffer, nullptr);

    // Every byte non-zero, so the recording's start is found after the
    // silence the paused device wrote.
    void* region1;
    void* region2;
    uint32_t bytes1, bytes2;
    ASSERT_TRUE(LockSoundBuffer(buffer, 0, 0, &region1, &bytes1, &region2, &bytes2,
                                SOUND_LOCK_ENTIRE_BUFFER));
    std::vector<uint8_t> ring(RING_BYTES);
    for (uint32_t i = 0; i < RING_BYTES; i++) ring[i] = (uint8_t)(i % 251 + 1);
    std::copy(ring.begin(), ring.end(), (uint8_t*)region1);
    UnlockSoundBuffer(buffer, region1, bytes1, region2, bytes2);

    uint32_t cursor = 1;
    ASSERT_TRUE(GetSoundPlayCursor(buffer, &cursor));
    EXPECT_EQ(cursor, 0u);
    ASSERT_TRUE(PlaySoundBufferLooping(buffer));
    // About 0.3 s of sound; the disk driver plays in real time.
    for (int wait = 0; wait < 500 && cursor < 13000 * 4; wait++) {
        SleepMilliseconds(10);
        ASSERT_TRUE(GetSoundPlayCursor(buffer, &cursor));
        // 4096 sample frames (93 ms) at a time: a server asked to hold one
        // device buffer holds tens of milliseconds, PipeWire's too.
        EXPECT_EQ(cursor % DEVICE_BUFFER_BYTES, 0u);
    }
    StopSoundBuffer(buffer);
    uint32_t stopped;
    ASSERT_TRUE(GetSoundPlayCursor(buffer, &stopped));
    SleepMilliseconds(50);
    ASSERT_TRUE(GetSoundPlayCursor(buffer, &cursor));
    EXPECT_EQ(cursor, stopped); // stopped: the cursor stays

    std::vector<uint8_t> recorded = LoadFile(path);
    size_t start = 0;
    while (start < recorded.size() && recorded[start] == 0) start++;
    ASSERT_GE(recorded.size() - start, (size_t)stopped);
    for (uint32_t i = 0; i < stopped; i++) ASSERT_EQ(recorded[start + i], ring[i]) << i;

    // Closed, the device can be opened again (and closed without a buffer).
    CloseSoundDevice(device, buffer);
    device = CreateSoundDevice(nullptr, &DiscFormat);
    ASSERT_NE(device, nullptr);
    CloseSoundDevice(device, nullptr);
}

// The device runs at the rate it is opened for, the track's: a buffer of
// that rate is taken, one of another rate (which the device would play at
// the wrong speed) is not.
TEST(SdlSound, DeviceRunsAtTheRateItIsOpenedFor) {
    for (uint32_t rate : {48000u, 32000u}) {
        SCOPED_TRACE(rate);
        const SoundFormat format = {WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16};
        PlatformSoundDevice* device = CreateSoundDevice(nullptr, &format);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(CreateSoundBuffer(device, &DiscFormat, RING_BYTES), nullptr);
        PlatformSoundBuffer* buffer = CreateSoundBuffer(device, &format, RING_BYTES);
        EXPECT_NE(buffer, nullptr);
        CloseSoundDevice(device, buffer);
    }
}

TEST(SdlSound, NoUsableDeviceGivesNull) {
    // Only where SDL_AUDIODRIVER names a driver that does not exist.
    if (std::getenv("SDL_DISKAUDIOFILE")) GTEST_SKIP();
    EXPECT_EQ(CreateSoundDevice(nullptr, &DiscFormat), nullptr);
}

} // namespace
