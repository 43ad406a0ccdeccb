// sound.cpp (SDL) - the looping sound buffer over an SDL2 audio device.
//
// The device is opened once, 16-bit stereo at 44100 Hz. SDL's audio thread
// calls FeedDevice, which copies the next bytes of the ring and then
// publishes the moved play cursor (see sound_ring.h). SDL_AUDIODRIVER=disk
// with SDL_DISKAUDIOFILE records exactly the bytes the callback hands over.
//
// The device buffer is 2048 sample frames (46 ms). A sound server is handed
// one such buffer at a time and asked to hold about that much (SDL's
// PulseAudio driver makes it the stream's target length), so it always has
// tens of milliseconds queued: with 512 frames a PulseAudio server held about
// 6 ms and played a gap whenever the callback was a little late. The ring
// (16 blocks, 0.42 s) stays the reserve behind it; the play cursor moves 1.8
// blocks at a time, well inside the streaming thread's 10 ms refill.
//
// Stopping plays out what was written first: the blocks in the ring ahead of
// the play cursor (the end of a fade-out when the disc quits) and then a
// little silence, so the last sound reaches the listener before the device
// is paused.
#include <SDL.h>

#include "platform/platform.h"
#include "platform/sdl/sound_ring.h"

// The default output device and the buffer it plays.
struct PlatformSoundDevice {
    SDL_AudioDeviceID id;                     // SDL's device number
    SoundFormat format;                       // the format the device was opened with
    std::atomic<PlatformSoundBuffer*> buffer; // the ring the callback plays; null before one exists
    uint32_t callbackBytes;                   // bytes the callback hands over at a time
    std::atomic<int32_t> draining;            // 1 while a stop plays out what was written
    std::atomic<uint32_t> drainedSilence;     // bytes of silence handed over while draining
};

// The one opened device; null before it is opened.
static PlatformSoundDevice* OpenDevice;

// The only format the device is opened with.
static const SoundFormat DeviceFormat = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16};

// Sample frames per callback.
constexpr int DEVICE_BUFFER_FRAMES = 2048;
// Device buffers of silence a stop hands over after the last written byte,
// for what the server still holds to be heard.
constexpr uint32_t DRAIN_SILENT_BUFFERS = 3;

// SDL's audio thread: hands the device the next bytes of the ring, or silence.
static void FeedDevice(void* userdata, Uint8* stream, int length) {
    PlatformSoundDevice* device = (PlatformSoundDevice*)userdata;
    PlatformSoundBuffer* ring = device->buffer.load(std::memory_order_acquire);
    if (!ring || !ring->playing.load(std::memory_order_acquire) || length <= 0) {
        std::memset(stream, 0, length > 0 ? (size_t)length : 0);
        return;
    }
    if (!device->draining.load(std::memory_order_acquire)) {
        ConsumeRing(ring, stream, (uint32_t)length, false);
        return;
    }
    // Draining: what is written and not yet played, then silence.
    int32_t ahead = (int32_t)(ring->unlockedBytes.load(std::memory_order_acquire) -
                              ring->playedBytes.load(std::memory_order_relaxed));
    uint32_t played = ahead > 0 ? (uint32_t)ahead : 0;
    if (played > (uint32_t)length) played = (uint32_t)length;
    played -= played % ring->format.blockAlign;
    ConsumeRing(ring, stream, played, false);
    std::memset(stream + played, 0, (size_t)length - played);
    device->drainedSilence.fetch_add((uint32_t)length - played, std::memory_order_release);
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
    device->callbackBytes = obtained.size;
    OpenDevice = device;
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

// Plays out what was written, then pauses the device; once this returns the
// callback no longer runs. The wait is bounded by the ring's length and a few
// device buffers, should the device stop taking sound.
void StopSoundBuffer(PlatformSoundBuffer* buffer) {
    PlatformSoundDevice* device = OpenDevice;
    if (device && device->id == buffer->deviceId &&
        buffer->playing.load(std::memory_order_acquire)) {
        device->drainedSilence.store(0, std::memory_order_relaxed);
        device->draining.store(1, std::memory_order_release);
        uint32_t silence = DRAIN_SILENT_BUFFERS * device->callbackBytes;
        uint32_t limit = (buffer->size + 2 * silence) * 1000 / buffer->format.avgBytesPerSec + 100;
        for (uint32_t start = SDL_GetTicks(); SDL_GetTicks() - start < limit;) {
            if (device->drainedSilence.load(std::memory_order_acquire) >= silence) break;
            SDL_Delay(5);
        }
    }
    SDL_PauseAudioDevice(buffer->deviceId, 1);
    buffer->playing.store(0, std::memory_order_release);
    if (device) device->draining.store(0, std::memory_order_release);
}

// The offset the callback copies from next.
bool GetSoundPlayCursor(PlatformSoundBuffer* buffer, uint32_t* playCursor) {
    *playCursor = buffer->playCursor.load(std::memory_order_acquire);
    return true;
}
