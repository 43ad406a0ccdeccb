// sound.cpp (Win32) - the looping sound buffer over DirectSound: the default
// device at DSSCL_PRIORITY, one secondary buffer with
// DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS, two-region locks, looping
// play, stop, the play cursor, and the release of both at the end.
//
// DirectSound mixes the buffer itself; its play cursor moves as the sound is
// played. COM is initialised on the thread that opens the device. A device
// that goes away is let go and opened again (see "a device that goes away").
//
// Over: CoInitialize, DirectSoundCreate, SetCooperativeLevel,
// CreateSoundBuffer, Lock, Unlock, Play(DSBPLAY_LOOPING), Stop,
// GetCurrentPosition, Restore, SetCurrentPosition, Release.
// Limitations: one device, one buffer; the play cursor's step is the driver's;
// a device that goes away is found by its failing calls only; a play cursor
// that stands still is waited for, since a busy machine can hold a mixer up
// for seconds (a Wine run on busy cores that took a still cursor for a
// device gone played the ring's old blocks again).
// Depends on: dsound, ole32.
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#include <dsound.h>
#include <mmreg.h>
#include <new>
#include <objbase.h>

// The opened device.
struct PlatformSoundDevice {
    IDirectSound* device; // DirectSoundCreate's object; null while the device is gone
    HWND owner;           // the window given to SetCooperativeLevel
};

// The one secondary buffer, and what it takes to make it again.
struct PlatformSoundBuffer {
    IDirectSoundBuffer* buffer;  // the looping buffer; null while the device is gone
    PlatformSoundDevice* device; // the device it was made on
    WAVEFORMATEX wave;           // its format
    DSBUFFERDESC description;    // its description (lpwfxFormat points at wave)
    CRITICAL_SECTION lock;       // keeps the main thread's play and stop apart from a reopen
    bool playing;                // between Play and Stop
    // The last play cursor read, and when it last moved (GetTickCount).
    DWORD lastCursor;
    DWORD movedTick;
    // While the device is gone (streaming thread only, in GetSoundPlayCursor):
    uint8_t* shadow; // the buffer's bytes meanwhile: locks write here
    DWORD lostTick;  // when the clock took over the play cursor
    DWORD triedTick; // the last attempt to open the device again
};

// How often a device that went away is looked for again.
constexpr DWORD REOPEN_PERIOD_MS = 1000;

// CoInitialize, DirectSoundCreate on the default device, DSSCL_PRIORITY with
// the window as owner (its result is not examined).
// DirectSound takes the format with the buffer (CreateSoundBuffer), so the
// device needs none of it.
PlatformSoundDevice* CreateSoundDevice(WindowHandle owner, const SoundFormat*) {
    CoInitialize(nullptr);
    IDirectSound* device = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &device, nullptr)) || !device) return nullptr;
    HWND window = reinterpret_cast<HWND>(owner);
    device->SetCooperativeLevel(window, DSSCL_PRIORITY);
    PlatformSoundDevice* record = new (std::nothrow) PlatformSoundDevice{device, window};
    if (!record) device->Release();
    return record;
}

// The secondary buffer of the given size and format.
PlatformSoundBuffer* CreateSoundBuffer(PlatformSoundDevice* device, const SoundFormat* format,
                                       uint32_t bufferBytes) {
    if (!device || !device->device || !format) return nullptr;
    PlatformSoundBuffer* record = new (std::nothrow) PlatformSoundBuffer{};
    if (!record) return nullptr;
    record->device = device;
    record->wave.wFormatTag = format->formatTag;
    record->wave.nChannels = format->channels;
    record->wave.nSamplesPerSec = format->samplesPerSec;
    record->wave.nAvgBytesPerSec = format->avgBytesPerSec;
    record->wave.nBlockAlign = format->blockAlign;
    record->wave.wBitsPerSample = format->bitsPerSample;
    record->wave.cbSize = 0;
    // The record's own size: 36 bytes in a 32-bit program, 40 in a 64-bit one.
    record->description.dwSize = sizeof record->description;
    record->description.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    record->description.dwBufferBytes = bufferBytes;
    record->description.dwReserved = 0;
    record->description.lpwfxFormat = &record->wave;
    record->description.guid3DAlgorithm = GUID{};
    if (FAILED(device->device->CreateSoundBuffer(&record->description, &record->buffer, nullptr)) ||
        !record->buffer) {
        delete record;
        return nullptr;
    }
    InitializeCriticalSection(&record->lock);
    record->movedTick = GetTickCount();
    return record;
}

// Gives up to two regions of the shadow bytes, as Lock would of the buffer.
static void LockShadow(PlatformSoundBuffer* buffer, uint32_t offset, uint32_t bytes, void** region1,
                       uint32_t* bytes1, void** region2, uint32_t* bytes2, uint32_t flags) {
    const uint32_t size = buffer->description.dwBufferBytes;
    if (flags & SOUND_LOCK_ENTIRE_BUFFER) offset = 0, bytes = size;
    offset %= size;
    if (bytes > size) bytes = size;
    const uint32_t first = size - offset < bytes ? size - offset : bytes;
    *region1 = buffer->shadow + offset;
    *bytes1 = first;
    *region2 = first < bytes ? buffer->shadow : nullptr;
    *bytes2 = bytes - first;
}

// Lock; a buffer whose memory was lost is restored and locked once more.
bool LockSoundBuffer(PlatformSoundBuffer* buffer, uint32_t offset, uint32_t bytes, void** region1,
                     uint32_t* bytes1, void** region2, uint32_t* bytes2, uint32_t flags) {
    if (buffer->shadow) {
        LockShadow(buffer, offset, bytes, region1, bytes1, region2, bytes2, flags);
        return true;
    }
    DWORD size1 = 0, size2 = 0;
    void* first = nullptr;
    void* second = nullptr;
    HRESULT result = buffer->buffer->Lock(offset, bytes, &first, &size1, &second, &size2, flags);
    if (result == DSERR_BUFFERLOST && SUCCEEDED(buffer->buffer->Restore()))
        result = buffer->buffer->Lock(offset, bytes, &first, &size1, &second, &size2, flags);
    if (FAILED(result)) return false;
    *region1 = first;
    *bytes1 = size1;
    *region2 = second;
    *bytes2 = second ? size2 : 0;
    return true;
}

// Unlock of the regions that Lock gave.
void UnlockSoundBuffer(PlatformSoundBuffer* buffer, void* region1, uint32_t bytes1, void* region2,
                       uint32_t bytes2) {
    if (!buffer->shadow) buffer->buffer->Unlock(region1, bytes1, region2, bytes2);
}

// Play with DSBPLAY_LOOPING.
bool PlaySoundBufferLooping(PlatformSoundBuffer* buffer) {
    EnterCriticalSection(&buffer->lock);
    buffer->playing = true;
    buffer->movedTick = GetTickCount();
    bool played = !buffer->buffer || SUCCEEDED(buffer->buffer->Play(0, 0, DSBPLAY_LOOPING));
    LeaveCriticalSection(&buffer->lock);
    return played;
}

// Stop; the play cursor stays where it is.
void StopSoundBuffer(PlatformSoundBuffer* buffer) {
    EnterCriticalSection(&buffer->lock);
    buffer->playing = false;
    if (buffer->buffer) buffer->buffer->Stop();
    LeaveCriticalSection(&buffer->lock);
}

// >> a device that goes away
//
// A buffer whose memory was lost is restored and played again. A device that
// is gone (removed, or no longer the default one, where its buffer's calls
// fail) is let go: from then on
// the clock moves the play cursor and locks write into a shadow of the
// buffer, so the streaming thread decodes on in real time, in silence. Once
// a second the default device is opened again with a buffer of the same
// description; the shadow's bytes are copied into it and it plays on from
// the clock's cursor.

// Releases a buffer and device that are gone; the shadow takes their place.
static void LetDeviceGo(PlatformSoundBuffer* buffer, DWORD now) {
    uint8_t* shadow = new (std::nothrow) uint8_t[buffer->description.dwBufferBytes]();
    if (!shadow) return; // no memory for it: the buffer is kept, failing
    EnterCriticalSection(&buffer->lock);
    buffer->buffer->Stop();
    buffer->buffer->Release();
    buffer->buffer = nullptr;
    if (buffer->device->device) buffer->device->device->Release();
    buffer->device->device = nullptr;
    buffer->shadow = shadow;
    // The clock goes on from where the cursor last moved.
    buffer->lostTick = buffer->playing ? buffer->movedTick : now;
    buffer->triedTick = now;
    LeaveCriticalSection(&buffer->lock);
}

// The clock's play cursor while the device is gone.
static DWORD ClockCursor(const PlatformSoundBuffer* buffer, DWORD now) {
    if (!buffer->playing) return buffer->lastCursor;
    const uint64_t moved = (uint64_t)(now - buffer->lostTick) * buffer->wave.nAvgBytesPerSec / 1000;
    const uint64_t size = buffer->description.dwBufferBytes;
    return (DWORD)((buffer->lastCursor + moved - moved % buffer->wave.nBlockAlign) % size);
}

// Opens the default device again with a buffer like the lost one, filled
// from the shadow and playing from the clock's cursor.
static void ReopenDevice(PlatformSoundBuffer* buffer, DWORD now) {
    static bool comStarted = false; // on the streaming thread, which makes this call
    if (!comStarted) comStarted = SUCCEEDED(CoInitialize(nullptr));
    IDirectSound* device = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &device, nullptr)) || !device) return;
    device->SetCooperativeLevel(buffer->device->owner, DSSCL_PRIORITY);
    IDirectSoundBuffer* made = nullptr;
    if (FAILED(device->CreateSoundBuffer(&buffer->description, &made, nullptr)) || !made) {
        device->Release();
        return;
    }
    void* first = nullptr;
    void* second = nullptr;
    DWORD size1 = 0, size2 = 0;
    if (SUCCEEDED(made->Lock(0, 0, &first, &size1, &second, &size2, DSBLOCK_ENTIREBUFFER))) {
        std::memcpy(first, buffer->shadow, size1);
        if (second) std::memcpy(second, buffer->shadow + size1, size2);
        made->Unlock(first, size1, second, size2);
    }
    EnterCriticalSection(&buffer->lock);
    const DWORD cursor = ClockCursor(buffer, now);
    made->SetCurrentPosition(cursor);
    if (buffer->playing) made->Play(0, 0, DSBPLAY_LOOPING);
    buffer->buffer = made;
    buffer->device->device = device;
    delete[] buffer->shadow;
    buffer->shadow = nullptr;
    buffer->lastCursor = cursor;
    buffer->movedTick = now;
    LeaveCriticalSection(&buffer->lock);
}

// GetCurrentPosition: the play cursor only; the clock's while the device is
// gone, which is looked for again once a second.
bool GetSoundPlayCursor(PlatformSoundBuffer* buffer, uint32_t* playCursor) {
    const DWORD now = GetTickCount();
    if (!buffer->shadow) {
        DWORD play = 0;
        HRESULT result = buffer->buffer->GetCurrentPosition(&play, nullptr);
        if (result == DSERR_BUFFERLOST && SUCCEEDED(buffer->buffer->Restore())) {
            EnterCriticalSection(&buffer->lock);
            if (buffer->playing) buffer->buffer->Play(0, 0, DSBPLAY_LOOPING);
            LeaveCriticalSection(&buffer->lock);
            result = buffer->buffer->GetCurrentPosition(&play, nullptr);
        }
        if (SUCCEEDED(result)) {
            if (play != buffer->lastCursor || !buffer->playing) buffer->movedTick = now;
            buffer->lastCursor = play;
            *playCursor = play;
            return true;
        }
        LetDeviceGo(buffer, now);
        if (!buffer->shadow) return false;
    }
    *playCursor = ClockCursor(buffer, now);
    if (now - buffer->triedTick >= REOPEN_PERIOD_MS) {
        buffer->triedTick = now;
        ReopenDevice(buffer, now);
    }
    return true;
}

// Release of the buffer, then of the device. Until then DirectSound keeps its
// stream of the system's sound open, and with it the threads that feed it:
// under Wine, the PulseAudio driver's timer thread of a stream still open
// when the process ends is cut off inside a system call and crashed the
// process as it ended.
void CloseSoundDevice(PlatformSoundDevice* device, PlatformSoundBuffer* buffer) {
    if (buffer) {
        if (buffer->buffer) buffer->buffer->Release();
        delete[] buffer->shadow;
        DeleteCriticalSection(&buffer->lock);
        delete buffer;
    }
    if (device) {
        if (device->device) device->device->Release();
        delete device;
    }
}
