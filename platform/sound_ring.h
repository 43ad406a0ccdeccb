// sound_ring.h - the looping sound buffer as a ring of bytes, shared by the
// SDL backend (whose audio callback consumes it) and the null backend (whose
// test hooks consume it).
//
// Glossary
//   ring         the buffer's own bytes, played round and round.
//   play cursor  the offset the consumer copies from next; it moves only
//                after the bytes it passed have been copied.
//   filler       the thread that locks regions behind the play cursor and
//                writes them.
//
// Threading: the filler writes the locked regions and then counts them in
// unlockedBytes with release; the consumer loads unlockedBytes with acquire
// before it copies, so it sees every byte unlocked so far. The consumer
// publishes the play cursor with release after its copy; the filler loads it
// with acquire, so the bytes it may now overwrite have been read.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/platform.h"

// The one looping buffer.
struct PlatformSoundBuffer {
    uint8_t* bytes;                     // the ring, size bytes long
    uint32_t size;                      // bytes in the ring
    SoundFormat format;                 // the format it was created with
    std::atomic<uint32_t> playCursor;   // offset of the next byte to play (consumer writes)
    std::atomic<uint32_t> playedBytes;  // bytes consumed since creation, wrapping (consumer writes)
    std::atomic<uint32_t> startedBytes; // bytes consumed since creation, held at RING_STARTED_LIMIT
                                        // (consumer writes): never wraps
    std::atomic<uint32_t> unlockedBytes; // bytes unlocked since creation, wrapping (filler writes)
    std::atomic<int32_t> playing;        // 1 between play and stop
    uint32_t deviceId;                   // the backend's device number; 0 when there is none
};

// Where startedBytes stops counting: far past any lag a backend reports,
// far from the end of 32 bits.
constexpr uint32_t RING_STARTED_LIMIT = 0x40000000;

// A silent, stopped ring of size bytes; null when memory runs out or the size
// is no whole number of sample frames.
inline PlatformSoundBuffer* CreateRing(const SoundFormat* format, uint32_t size) {
    if (format->blockAlign == 0 || size == 0 || size % format->blockAlign != 0) return nullptr;
    PlatformSoundBuffer* ring = new (std::nothrow) PlatformSoundBuffer{};
    if (!ring) return nullptr;
    ring->bytes = new (std::nothrow) uint8_t[size]();
    if (!ring->bytes) {
        delete ring;
        return nullptr;
    }
    ring->size = size;
    ring->format = *format;
    return ring;
}

// Frees a ring that CreateRing made; no consumer or filler may use it any more.
inline void DestroyRing(PlatformSoundBuffer* ring) {
    delete[] ring->bytes;
    delete ring;
}

// Gives the span of bytes from offset as up to two regions of the ring.
inline bool LockRing(PlatformSoundBuffer* ring, uint32_t offset, uint32_t bytes, void** region1,
                     uint32_t* bytes1, void** region2, uint32_t* bytes2, uint32_t flags) {
    if (flags & SOUND_LOCK_ENTIRE_BUFFER) {
        offset = 0;
        bytes = ring->size;
    }
    if (offset >= ring->size || bytes == 0 || bytes > ring->size) return false;
    uint32_t first = ring->size - offset < bytes ? ring->size - offset : bytes;
    *region1 = ring->bytes + offset;
    *bytes1 = first;
    *region2 = first < bytes ? ring->bytes : nullptr;
    *bytes2 = bytes - first;
    return true;
}

// Counts the unlocked regions as written, for the consumer to see.
inline void UnlockRing(PlatformSoundBuffer* ring, uint32_t bytes1, uint32_t bytes2) {
    ring->unlockedBytes.fetch_add(bytes1 + bytes2, std::memory_order_release);
}

// Copies up to bytes bytes from the play cursor into destination (null: the
// bytes are passed over) and moves the cursor past them. With holdBack set,
// it plays only what the filler has written, as a device that never runs dry
// would, and keeps the last sample frame of it back: a play cursor that came
// round to the write position would look to the filler as if nothing had
// been played. Returns the bytes consumed.
inline uint32_t ConsumeRing(PlatformSoundBuffer* ring, uint8_t* destination, uint32_t bytes,
                            bool holdBack) {
    uint32_t unlocked = ring->unlockedBytes.load(std::memory_order_acquire);
    uint32_t played = ring->playedBytes.load(std::memory_order_relaxed);
    if (holdBack) {
        uint32_t ahead = unlocked - played;
        uint32_t playable = ahead > ring->format.blockAlign ? ahead - ring->format.blockAlign : 0;
        if (playable < bytes) bytes = playable;
    }
    uint32_t cursor = ring->playCursor.load(std::memory_order_relaxed);
    for (uint32_t done = 0; done < bytes;) {
        uint32_t piece = ring->size - cursor < bytes - done ? ring->size - cursor : bytes - done;
        if (destination) std::memcpy(destination + done, ring->bytes + cursor, piece);
        done += piece;
        cursor = (cursor + piece) % ring->size;
    }
    ring->playedBytes.store(played + bytes, std::memory_order_relaxed);
    uint32_t started = ring->startedBytes.load(std::memory_order_relaxed);
    if (started < RING_STARTED_LIMIT)
        ring->startedBytes.store(RING_STARTED_LIMIT - started > bytes ? started + bytes
                                                                      : RING_STARTED_LIMIT,
                                 std::memory_order_relaxed);
    ring->playCursor.store(cursor, std::memory_order_release);
    return bytes;
}

// The offset being heard when the sound is heard lagBytes after it was
// consumed: lagBytes behind the play cursor, and 0 until lagBytes have been
// consumed since the ring was made. The count of the start never wraps, so
// the cursor never falls back to 0 once it has moved (the wrapping count of
// bytes played comes round below the lag every 2^32 bytes, 6.8 hours of
// sound at 44100 Hz).
inline uint32_t RingHeardOffset(const PlatformSoundBuffer* ring, uint32_t lagBytes) {
    uint32_t cursor = ring->playCursor.load(std::memory_order_acquire);
    uint32_t started = ring->startedBytes.load(std::memory_order_relaxed);
    uint32_t lag = lagBytes % ring->size;
    return started < lagBytes ? 0 : (cursor + ring->size - lag) % ring->size;
}

// Test hook: starts the wrapping counts of bytes played and unlocked at
// start, as if that many had passed before, so a test can run them across
// their wrap. Only before the ring is played or filled.
inline void StartRingCounts(PlatformSoundBuffer* ring, uint32_t start) {
    ring->playedBytes.store(start, std::memory_order_relaxed);
    ring->unlockedBytes.store(start, std::memory_order_release);
}
