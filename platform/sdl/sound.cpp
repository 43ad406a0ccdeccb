// sound.cpp (SDL) - the looping sound buffer over an SDL2 audio device.
//
// The device is opened once, 16-bit stereo at 44100 Hz, with a small device
// buffer of 512 sample frames so that the play cursor moves in fine steps
// (about 11.6 ms). SDL's audio thread calls FeedDevice, which copies the next
// bytes of the ring and then publishes the moved play cursor (see
// sound_ring.h). SDL_AUDIODRIVER=disk with SDL_DISKAUDIOFILE records exactly
// the bytes the callback hands over.
//
// Over: SDL_OpenAudioDevice (no format changes allowed), SDL_PauseAudioDevice,
// SDL_LockAudioDevice for the stop.
// Limitations: the play cursor moves one device buffer at a time; a sound
// server adds its own latency on top of the device buffer.
// Depends on: SDL2's audio subsystem; the ring of platform/sound_ring.h.
#include <SDL.h>

#include "platform/platform.h"
#include "platform/sound_ring.h"

// The default output device and the buffer it plays.
struct PlatformSoundDevice {
    SDL_AudioDeviceID id;                     // SDL's device number
    SoundFormat format;                       // the format the device was opened with
    std::atomic<PlatformSoundBuffer*> buffer; // the ring the callback plays; null before one exists
};

// The only format the device is opened with.
static const SoundFormat DeviceFormat = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16};

// Sample frames per callback.
constexpr int DEVICE_BUFFER_FRAMES = 512;

// SDL's audio thread: hands the device the next bytes of the ring, or silence.
static void FeedDevice(void* userdata, Uint8* stream, int length) {
    PlatformSoundDevice* device = (PlatformSoundDevice*)userdata;
    PlatformSoundBuffer* ring = device->buffer.load(std::memory_order_acquire);
    if (!ring || !ring->playing.load(std::memory_order_acquire) || length <= 0) {
        std::memset(stream, 0, length > 0 ? (size_t)length : 0);
        return;
    }
    ConsumeRing(ring, stream, (uint32_t)length, false);
}

// Opens the default output device, paused. Null when there is none.
PlatformSoundDevice* CreateSoundDevice(WindowHandle) {
    SDL_SetHint(SDL_HINT_APP_NAME, "musicdisc");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    PlatformSoundDevice* device = new (std::nothrow) PlatformSoundDevice{};
    if (!device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = (int)DeviceFormat.samplesPerSec;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = (Uint8)DeviceFormat.channels;
    wanted.samples = DEVICE_BUFFER_FRAMES;
    wanted.callback = FeedDevice;
    wanted.userdata = device;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware wants.
    device->id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device->id == 0) {
        delete device;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    device->format = DeviceFormat;
    return device;
}

// True when two formats describe the same samples.
static bool SameFormat(const SoundFormat* a, const SoundFormat* b) {
    return a->formatTag == b->formatTag && a->channels == b->channels &&
           a->samplesPerSec == b->samplesPerSec && a->blockAlign == b->blockAlign &&
           a->bitsPerSample == b->bitsPerSample;
}

// Creates the ring the device plays; only the device's own format is accepted.
PlatformSoundBuffer* CreateSoundBuffer(PlatformSoundDevice* device, const SoundFormat* format,
                                       uint32_t bufferBytes) {
    if (!device || !format || !SameFormat(format, &device->format)) return nullptr;
    PlatformSoundBuffer* ring = CreateRing(format, bufferBytes);
    if (!ring) return nullptr;
    ring->deviceId = device->id;
    device->buffer.store(ring, std::memory_order_release);
    return ring;
}

// Gives up to two writable regions of the ring.
bool LockSoundBuffer(PlatformSoundBuffer* buffer, uint32_t offset, uint32_t bytes, void** region1,
                     uint32_t* bytes1, void** region2, uint32_t* bytes2, uint32_t flags) {
    return LockRing(buffer, offset, bytes, region1, bytes1, region2, bytes2, flags);
}

// Hands the written regions to the callback.
void UnlockSoundBuffer(PlatformSoundBuffer* buffer, void*, uint32_t bytes1, void*,
                       uint32_t bytes2) {
    UnlockRing(buffer, bytes1, bytes2);
}

// Starts the device; the callback plays the ring round and round.
bool PlaySoundBufferLooping(PlatformSoundBuffer* buffer) {
    buffer->playing.store(1, std::memory_order_release);
    SDL_PauseAudioDevice(buffer->deviceId, 0);
    return true;
}

// Pauses the device; once this returns the callback no longer runs.
void StopSoundBuffer(PlatformSoundBuffer* buffer) {
    SDL_PauseAudioDevice(buffer->deviceId, 1);
    buffer->playing.store(0, std::memory_order_release);
}

// The offset the callback copies from next.
bool GetSoundPlayCursor(PlatformSoundBuffer* buffer, uint32_t* playCursor) {
    *playCursor = buffer->playCursor.load(std::memory_order_acquire);
    return true;
}
