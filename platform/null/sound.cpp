// sound.cpp (null) - a sound device without hardware: the buffer is a plain
// ring (sound_ring.h) whose play cursor the test moves; see null_sound.h.
//
// Limitations: no time passes by itself; the test moves the cursor.
// Depends on: the ring of platform/sound_ring.h.
#include <atomic>

#include "platform/null/null_sound.h"
#include "platform/platform.h"
#include "platform/sound_ring.h"

// The pretend output device.
struct PlatformSoundDevice {
    int32_t opened;     // 1 once created
    SoundFormat format; // the format it was opened for
};

// What the tests have asked to fail, and the last buffer made.
struct NullSoundRecord {
    std::atomic<int32_t> failDevice;              // CreateSoundDevice returns null
    std::atomic<int32_t> failBuffer;              // CreateSoundBuffer returns null
    std::atomic<int32_t> failLock;                // LockSoundBuffer returns false
    std::atomic<uint32_t> unlockCount;            // Unlock calls on the last buffer
    std::atomic<PlatformSoundBuffer*> lastBuffer; // the buffer created last
    std::atomic<int32_t> closed;                  // 1 once the last buffer was released
    std::atomic<uint32_t> deviceRate;             // samplesPerSec of the device opened last
};
static NullSoundRecord NullSound;

// Every buffer made, newest first: a released buffer is only marked so, and
// each stays reachable for the test that reads it afterwards.
struct MadeBuffer {
    PlatformSoundBuffer* buffer; // one buffer
    MadeBuffer* earlier;         // the one made before it
};
static MadeBuffer* MadeBuffers;

// Makes device creation fail or succeed.
void NullSoundFailDevice(bool fail) {
    NullSound.failDevice.store(fail ? 1 : 0);
}

// Makes buffer creation fail or succeed.
void NullSoundFailBuffer(bool fail) {
    NullSound.failBuffer.store(fail ? 1 : 0);
}

// Makes locks fail or succeed.
void NullSoundFailLock(bool fail) {
    NullSound.failLock.store(fail ? 1 : 0);
}

// The ring of the buffer created last.
const uint8_t* NullSoundRing(uint32_t* bytes) {
    PlatformSoundBuffer* ring = NullSound.lastBuffer.load();
    if (bytes) *bytes = ring ? ring->size : 0;
    return ring ? ring->bytes : nullptr;
}

// The rate the device was opened at last.
uint32_t NullSoundDeviceRate() {
    return NullSound.deviceRate.load();
}

// Starts the counts of bytes played and unlocked of the last buffer at start.
void NullSoundStartByteCounts(uint32_t start) {
    PlatformSoundBuffer* ring = NullSound.lastBuffer.load();
    if (ring) StartRingCounts(ring, start);
}

// Puts the play cursor where the test wants it.
void NullSoundSetPlayCursor(uint32_t offset) {
    PlatformSoundBuffer* ring = NullSound.lastBuffer.load();
    if (ring) ring->playCursor.store(offset % ring->size, std::memory_order_release);
}

// Consumes the ring as a device that never runs dry.
uint32_t NullSoundPlay(uint8_t* destination, uint32_t bytes) {
    PlatformSoundBuffer* ring = NullSound.lastBuffer.load();
    if (!ring || !ring->playing.load(std::memory_order_acquire)) return 0;
    return ConsumeRing(ring, destination, bytes, true);
}

// Consumes the ring as a device that plays on whatever it holds.
uint32_t NullSoundPlayOn(uint8_t* destination, uint32_t bytes) {
    PlatformSoundBuffer* ring = NullSound.lastBuffer.load();
    if (!ring || !ring->playing.load(std::memory_order_acquire)) return 0;
    return ConsumeRing(ring, destination, bytes, false);
}

// True while the buffer created last is playing.
bool NullSoundPlaying() {
    PlatformSoundBuffer* ring = NullSound.lastBuffer.load();
    return ring && ring->playing.load() != 0;
}

// True once the buffer created last was released.
bool NullSoundClosed() {
    return NullSound.closed.load() != 0;
}

// Unlock calls on the buffer created last.
uint32_t NullSoundUnlockCount() {
    return NullSound.unlockCount.load();
}

// The pretend device; null when the test asked it to fail.
PlatformSoundDevice* CreateSoundDevice(WindowHandle, const SoundFormat* format) {
    if (NullSound.failDevice.load() || !format) return nullptr;
    static PlatformSoundDevice device;
    device = {1, *format};
    NullSound.deviceRate.store(format->samplesPerSec);
    return &device;
}

// A silent, stopped ring; null when the test asked it to fail.
PlatformSoundBuffer* CreateSoundBuffer(PlatformSoundDevice* device, const SoundFormat* format,
                                       uint32_t bufferBytes) {
    if (!device || !format || NullSound.failBuffer.load()) return nullptr;
    PlatformSoundBuffer* ring = CreateRing(format, bufferBytes);
    if (!ring) return nullptr;
    MadeBuffers = new MadeBuffer{ring, MadeBuffers};
    NullSound.unlockCount.store(0);
    NullSound.closed.store(0);
    NullSound.lastBuffer.store(ring);
    return ring;
}

// Gives up to two writable regions; fails when the test asked it to.
bool LockSoundBuffer(PlatformSoundBuffer* buffer, uint32_t offset, uint32_t bytes, void** region1,
                     uint32_t* bytes1, void** region2, uint32_t* bytes2, uint32_t flags) {
    if (NullSound.failLock.load()) return false;
    return LockRing(buffer, offset, bytes, region1, bytes1, region2, bytes2, flags);
}

// Counts the written regions for the consumer.
void UnlockSoundBuffer(PlatformSoundBuffer* buffer, void*, uint32_t bytes1, void*,
                       uint32_t bytes2) {
    UnlockRing(buffer, bytes1, bytes2);
    NullSound.unlockCount.fetch_add(1);
}

// Marks the buffer playing.
bool PlaySoundBufferLooping(PlatformSoundBuffer* buffer) {
    buffer->playing.store(1, std::memory_order_release);
    return true;
}

// Marks the buffer stopped.
void StopSoundBuffer(PlatformSoundBuffer* buffer) {
    buffer->playing.store(0, std::memory_order_release);
}

// The offset the test's consumer plays next.
bool GetSoundPlayCursor(PlatformSoundBuffer* buffer, uint32_t* playCursor) {
    *playCursor = buffer->playCursor.load(std::memory_order_acquire);
    return true;
}

// Marks the buffer stopped and released; the pretend device needs no closing.
void CloseSoundDevice(PlatformSoundDevice*, PlatformSoundBuffer* buffer) {
    if (!buffer) return;
    buffer->playing.store(0, std::memory_order_release);
    if (buffer == NullSound.lastBuffer.load()) NullSound.closed.store(1);
}
