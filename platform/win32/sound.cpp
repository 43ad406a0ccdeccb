// sound.cpp (Win32) - the looping sound buffer over DirectSound: the default
// device at DSSCL_PRIORITY, one secondary buffer with
// DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS, two-region locks, looping
// play, stop, the play cursor, and the release of both at the end.
//
// DirectSound mixes the buffer itself; its play cursor moves as the sound is
// played. COM is initialised on the thread that opens the device.
//
// Over: CoInitialize, DirectSoundCreate, SetCooperativeLevel,
// CreateSoundBuffer, Lock, Unlock, Play(DSBPLAY_LOOPING), Stop,
// GetCurrentPosition, Release.
// Limitations: one device, one buffer; the play cursor's step is the driver's.
// Depends on: dsound, ole32.
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <dsound.h>
#include <mmreg.h>
#include <new>
#include <objbase.h>

// The opened device.
struct PlatformSoundDevice {
    IDirectSound* device; // DirectSoundCreate's object
};

// The one secondary buffer.
struct PlatformSoundBuffer {
    IDirectSoundBuffer* buffer; // the looping buffer
};

// CoInitialize, DirectSoundCreate on the default device, DSSCL_PRIORITY with
// the window as owner (its result is not examined).
PlatformSoundDevice* CreateSoundDevice(WindowHandle owner) {
    CoInitialize(nullptr);
    IDirectSound* device = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &device, nullptr)) || !device) return nullptr;
    device->SetCooperativeLevel(reinterpret_cast<HWND>(owner), DSSCL_PRIORITY);
    PlatformSoundDevice* record = new (std::nothrow) PlatformSoundDevice{device};
    if (!record) device->Release();
    return record;
}

// The secondary buffer of the given size and format.
PlatformSoundBuffer* CreateSoundBuffer(PlatformSoundDevice* device, const SoundFormat* format,
                                       uint32_t bufferBytes) {
    if (!device || !format) return nullptr;
    WAVEFORMATEX wave = {};
    wave.wFormatTag = format->formatTag;
    wave.nChannels = format->channels;
    wave.nSamplesPerSec = format->samplesPerSec;
    wave.nAvgBytesPerSec = format->avgBytesPerSec;
    wave.nBlockAlign = format->blockAlign;
    wave.wBitsPerSample = format->bitsPerSample;
    wave.cbSize = 0;
    DSBUFFERDESC description = {};
    // The record's own size: 36 bytes in a 32-bit program, 40 in a 64-bit one.
    description.dwSize = sizeof description;
    description.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    description.dwBufferBytes = bufferBytes;
    description.dwReserved = 0;
    description.lpwfxFormat = &wave;
    description.guid3DAlgorithm = GUID{};
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(device->device->CreateSoundBuffer(&description, &buffer, nullptr)) || !buffer)
        return nullptr;
    PlatformSoundBuffer* record = new (std::nothrow) PlatformSoundBuffer{buffer};
    if (!record) buffer->Release();
    return record;
}

// Lock; a buffer whose memory was lost is restored and locked once more.
bool LockSoundBuffer(PlatformSoundBuffer* buffer, uint32_t offset, uint32_t bytes, void** region1,
                     uint32_t* bytes1, void** region2, uint32_t* bytes2, uint32_t flags) {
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
    buffer->buffer->Unlock(region1, bytes1, region2, bytes2);
}

// Play with DSBPLAY_LOOPING.
bool PlaySoundBufferLooping(PlatformSoundBuffer* buffer) {
    return SUCCEEDED(buffer->buffer->Play(0, 0, DSBPLAY_LOOPING));
}

// Stop; the play cursor stays where it is.
void StopSoundBuffer(PlatformSoundBuffer* buffer) {
    buffer->buffer->Stop();
}

// GetCurrentPosition: the play cursor only.
bool GetSoundPlayCursor(PlatformSoundBuffer* buffer, uint32_t* playCursor) {
    DWORD play = 0;
    if (FAILED(buffer->buffer->GetCurrentPosition(&play, nullptr))) return false;
    *playCursor = play;
    return true;
}

// Release of the buffer, then of the device. Until then DirectSound keeps its
// stream of the system's sound open, and with it the threads that feed it:
// under Wine, the PulseAudio driver's timer thread of a stream still open
// when the process ends is cut off inside a system call and crashed the
// process as it ended.
void CloseSoundDevice(PlatformSoundDevice* device, PlatformSoundBuffer* buffer) {
    if (buffer) {
        buffer->buffer->Release();
        delete buffer;
    }
    if (device) {
        device->device->Release();
        delete device;
    }
}
