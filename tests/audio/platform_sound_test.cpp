// platform_sound_test.cpp - the platform services beneath the sound output:
// suspended threads with a timed wait, and the null backend's ring.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/null/null_sound.h"
#include "platform/platform.h"
#include "platform/sound_ring.h"

namespace {

// What a test thread does and has done.
struct Probe {
    std::atomic<int32_t> ran{0};     // set when the function runs
    std::atomic<int32_t> release{1}; // the function returns once this is set
};

// Marks the probe, then waits for its release.
uint32_t RunProbe(void* argument) {
    Probe* probe = (Probe*)argument;
    probe->ran.store(1);
    while (!probe->release.load()) SleepMilliseconds(1);
    return 7;
}

// Threads, like the program's own, are never released: one per test.
PlatformThread* Threads[2];

TEST(Threads, SuspendedThreadRunsOnlyOnceResumed) {
    Probe probe;
    PlatformThread*& thread = Threads[0];
    thread = CreateSuspendedThread(RunProbe, &probe);
    ASSERT_NE(thread, nullptr);
    SetThreadTimeCritical(thread);
    SleepMilliseconds(20);
    EXPECT_EQ(probe.ran.load(), 0);
    EXPECT_FALSE(WaitForThread(thread, 10)); // not started: it cannot end
    ResumeSuspendedThread(thread);
    EXPECT_TRUE(WaitForThread(thread, 5000));
    EXPECT_EQ(probe.ran.load(), 1);
}

TEST(Threads, WaitGivesUpAtItsLimitAndSeesALaterEnd) {
    Probe probe;
    probe.release.store(0);
    PlatformThread*& thread = Threads[1];
    thread = CreateSuspendedThread(RunProbe, &probe);
    ASSERT_NE(thread, nullptr);
    ResumeSuspendedThread(thread);
    EXPECT_FALSE(WaitForThread(thread, 30));
    EXPECT_EQ(probe.ran.load(), 1);
    probe.release.store(1);
    EXPECT_TRUE(WaitForThread(thread, 5000));
    EXPECT_TRUE(WaitForThread(thread, 0));
}

// The sample format of the disc's buffer.
const SoundFormat DiscFormat = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16};

TEST(NullSound, LocksGiveTheSpanInUpToTwoRegions) {
    PlatformSoundBuffer* buffer =
        CreateSoundBuffer(CreateSoundDevice(nullptr, &DiscFormat), &DiscFormat, 4000);
    ASSERT_NE(buffer, nullptr);
    uint32_t size;
    const uint8_t* ring = NullSoundRing(&size);
    EXPECT_EQ(size, 4000u);
    struct {
        uint32_t offset, bytes, flags;
        bool ok;
        uint32_t at1, bytes1, bytes2; // bytes2 > 0: the second region starts the ring
    } const cases[] = {
        {0, 4000, 0, true, 0, 4000, 0},
        {1000, 2000, 0, true, 1000, 2000, 0},
        {3000, 2000, 0, true, 3000, 1000, 1000},
        {123, 5, SOUND_LOCK_ENTIRE_BUFFER, true, 0, 4000, 0},
        {4000, 4, 0, false, 0, 0, 0},
        {0, 4001, 0, false, 0, 0, 0},
        {0, 0, 0, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.bytes);
        void* region1 = nullptr;
        void* region2 = nullptr;
        uint32_t bytes1 = 0, bytes2 = 0;
        ASSERT_EQ(LockSoundBuffer(buffer, c.offset, c.bytes, &region1, &bytes1, &region2, &bytes2,
                                  c.flags),
                  c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(region1, ring + c.at1);
        EXPECT_EQ(bytes1, c.bytes1);
        EXPECT_EQ(region2, c.bytes2 ? ring : nullptr);
        EXPECT_EQ(bytes2, c.bytes2);
        UnlockSoundBuffer(buffer, region1, bytes1, region2, bytes2);
    }
    // A size that is no whole number of sample frames makes no buffer.
    EXPECT_EQ(CreateSoundBuffer(CreateSoundDevice(nullptr, &DiscFormat), &DiscFormat, 4002),
              nullptr);
}

TEST(NullSound, ListenerPlaysWhatWasWrittenAndNeverLapsTheFiller) {
    PlatformSoundBuffer* buffer =
        CreateSoundBuffer(CreateSoundDevice(nullptr, &DiscFormat), &DiscFormat, 400);
    ASSERT_NE(buffer, nullptr);
    uint8_t out[1000];
    EXPECT_EQ(NullSoundPlay(out, 100), 0u); // stopped: nothing plays
    PlaySoundBufferLooping(buffer);
    EXPECT_EQ(NullSoundPlay(out, 100), 0u); // nothing written yet
    void* region1;
    void* region2;
    uint32_t bytes1, bytes2;
    ASSERT_TRUE(LockSoundBuffer(buffer, 0, 0, &region1, &bytes1, &region2, &bytes2,
                                SOUND_LOCK_ENTIRE_BUFFER));
    for (uint32_t i = 0; i < bytes1; i++) ((uint8_t*)region1)[i] = (uint8_t)i;
    UnlockSoundBuffer(buffer, region1, bytes1, region2, bytes2);
    // All but the last sample frame written.
    EXPECT_EQ(NullSoundPlay(out, 1000), 396u);
    EXPECT_EQ(out[395], (uint8_t)395);
    uint32_t cursor;
    ASSERT_TRUE(GetSoundPlayCursor(buffer, &cursor));
    EXPECT_EQ(cursor, 396u);
    // Refill the first 200 bytes: play on across the end of the ring.
    ASSERT_TRUE(LockSoundBuffer(buffer, 0, 200, &region1, &bytes1, &region2, &bytes2, 0));
    std::memset(region1, 0xAB, bytes1);
    UnlockSoundBuffer(buffer, region1, bytes1, region2, bytes2);
    EXPECT_EQ(NullSoundPlay(out, 1000), 200u);
    EXPECT_EQ(out[3], (uint8_t)399);
    EXPECT_EQ(out[4], 0xAB);
    ASSERT_TRUE(GetSoundPlayCursor(buffer, &cursor));
    EXPECT_EQ(cursor, 196u);
    StopSoundBuffer(buffer);
    EXPECT_FALSE(NullSoundPlaying());
}

// Fills the whole ring with bytes counting up from first, and unlocks it.
void FillRing(PlatformSoundBuffer* buffer, uint8_t first) {
    void* region1;
    void* region2;
    uint32_t bytes1, bytes2;
    ASSERT_TRUE(LockSoundBuffer(buffer, 0, 0, &region1, &bytes1, &region2, &bytes2,
                                SOUND_LOCK_ENTIRE_BUFFER));
    for (uint32_t i = 0; i < bytes1; i++) ((uint8_t*)region1)[i] = (uint8_t)(first + i);
    UnlockSoundBuffer(buffer, region1, bytes1, region2, bytes2);
}

// The counts of bytes played and unlocked wrap at 2^32 (6.8 hours of sound
// at 44100 Hz): the listener neither stops nor laps the filler there.
TEST(NullSound, ListenerPlaysOnAcrossTheWrapOfTheByteCounts) {
    for (uint32_t start : {0u, 0xFFFFFFFFu - 399u, 0xFFFFFFFFu - 99u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(start);
        PlatformSoundBuffer* buffer =
            CreateSoundBuffer(CreateSoundDevice(nullptr, &DiscFormat), &DiscFormat, 400);
        ASSERT_NE(buffer, nullptr);
        NullSoundStartByteCounts(start);
        PlaySoundBufferLooping(buffer);
        uint8_t out[1000];
        uint32_t played = 0;
        for (int round = 0; round < 5; round++) {
            FillRing(buffer, (uint8_t)round);
            // All but the last sample frame of what was written, then the rest
            // once more is written.
            uint32_t got = NullSoundPlay(out, 1000);
            EXPECT_EQ(got, round == 0 ? 396u : 400u) << round;
            EXPECT_EQ(out[0], (uint8_t)(round == 0 ? 0 : round + 396)) << round;
            played += got;
        }
        uint32_t cursor;
        ASSERT_TRUE(GetSoundPlayCursor(buffer, &cursor));
        EXPECT_EQ(cursor, played % 400);
    }
}

// Where the sound is heard a lag behind the copy (the SDL backend), the
// heard offset is 0 until the lag has been consumed, and then never falls
// back to 0, also where the wrapping count of bytes played comes round
// below the lag (once every 2^32 bytes: at 20.3, 27.1, 47.3 h of play ...).
TEST(SoundRing, HeardOffsetLagsTheCursorAcrossTheWrap) {
    const uint32_t size = 73728, lag = 16384, step = 16384;
    for (uint32_t start : {0u, 0xFFFFFFFFu - 3 * step + 1, 0xFFFFFFFFu - lag + 4, 0xFFFFFFFFu}) {
        SCOPED_TRACE(start);
        PlatformSoundBuffer* ring = CreateRing(&DiscFormat, size);
        ASSERT_NE(ring, nullptr);
        StartRingCounts(ring, start);
        EXPECT_EQ(RingHeardOffset(ring, lag), 0u); // nothing heard yet
        uint32_t consumed = 0;
        for (int callback = 0; callback < 40; callback++) {
            ConsumeRing(ring, nullptr, step, false);
            consumed += step;
            EXPECT_EQ(RingHeardOffset(ring, lag), (consumed - lag) % size) << callback;
        }
        DestroyRing(ring);
    }
}

} // namespace
