// sound.cpp (SDL) - the looping sound buffer over an SDL2 audio device.
//
// The device is opened once, 16-bit stereo at 44100 Hz. SDL's audio thread
// calls FeedDevice, which copies the next bytes of the ring and then
// publishes the moved play cursor (see sound_ring.h). SDL_AUDIODRIVER=disk
// with SDL_DISKAUDIOFILE records exactly the bytes the callback hands over.
//
// The device buffer is 4096 sample frames (93 ms). A sound server is handed
// one such buffer at a time and asked to hold about that much (SDL's
// PulseAudio driver makes it the stream's target length). pipewire-pulse
// keeps a quarter of that target as the stream's latency, which sets the
// graph's quantum, and holds the rest: with 2048 frames it took 512 frames
// and held 1536 (35 ms), and a headless PipeWire on a loaded machine played
// a quantum of silence now and then, mostly while the disc's graphics were
// starting; with 4096 it takes 1166 and holds 2930 (66 ms), and such gaps
// became rare (README). PulseAudio holds the whole target. With 512 frames a
// PulseAudio server held about 6 ms and played a gap whenever the callback
// was a little late. The ring (16 blocks, 0.42 s) stays the reserve behind
// it; the play cursor moves 3.6 blocks at a time, and it is reported one
// device buffer late, where the sound is being heard, so the streaming
// thread, refilling every 10 ms, has the ring's other 8.9 blocks (0.23 s)
// written ahead of what the device takes next.
//
// Over: SDL_OpenAudioDevice (no format changes allowed), SDL_PauseAudioDevice,
// SDL_CloseAudioDevice.
// Limitations: the play cursor moves one device buffer at a time, and where
// the sound is heard is estimated as one device buffer behind the copy; a
// sound server adds its own latency on top of the device buffer.
// Depends on: SDL2's audio subsystem; the ring of platform/sound_ring.h; the
// time-critical rule of platform/posix/scheduling.h for the threads the
// device's start creates; POSIX dup2 for quieting the sound libraries while
// the device is opened.
#include <SDL.h>

#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/scheduling.h"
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
constexpr int DEVICE_BUFFER_FRAMES = 4096;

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

static PlatformSoundDevice* OpenSoundDevice();

// Sends the standard error stream to /dev/null; the saved stream, or -1.
static int SilenceStandardError() {
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
    return saved;
}

// Gives the standard error stream back.
static void RestoreStandardError(int saved) {
    if (saved < 0) return;
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

// Says on the terminal, in one line, which audio drivers were tried and that
// the disc needs a sound device or a sound server.
static void ReportNoSound(const char* error) {
    std::string tried;
    const char* asked = SDL_getenv("SDL_AUDIODRIVER");
    if (asked && *asked) {
        tried = asked;
    } else {
        for (int i = 0; i < SDL_GetNumAudioDrivers(); i++) {
            std::string name = SDL_GetAudioDriver(i);
            if (name == "disk" || name == "dummy") continue; // only when asked for by name
            tried += (tried.empty() ? "" : ", ") + name;
        }
    }
    fprintf(stderr,
            "musicdisc: no sound output could be opened (tried SDL's audio drivers: %s; %s); "
            "the disc needs a sound device or a sound server such as PulseAudio or PipeWire\n",
            tried.empty() ? "none" : tried.c_str(), error && *error ? error : "no reason given");
    fflush(stderr);
}

// Opens the default output device, paused. Null when there is none. The
// sound libraries SDL tries on the way print pages about every device that is
// not there; that goes to /dev/null, and a failure is told in one line.
PlatformSoundDevice* CreateSoundDevice(WindowHandle) {
    SDL_SetHint(SDL_HINT_APP_NAME, "musicdisc");
    int savedError = SilenceStandardError();
    // The threads SDL's audio start creates inherit the calling thread's
    // scheduling, so it is time-critical (scheduling.h) while the device is
    // opened: they are the threads the sound passes through (for PulseAudio,
    // libpulse's own thread that hands the server each buffer, besides SDL's
    // audio thread); at normal priority a busy machine held that one up long
    // enough for the server to run dry.
    const pthread_t self = pthread_self();
    const pid_t selfId = CallingThreadKernelId();
    ThreadScheduling scheduling = RaiseToTimeCritical(self, selfId);
    PlatformSoundDevice* device = OpenSoundDevice();
    RestoreScheduling(self, selfId, scheduling);
    std::string error = device ? "" : SDL_GetError();
    RestoreStandardError(savedError);
    if (!device) ReportNoSound(error.c_str());
    return device;
}

// Opens the device: CreateSoundDevice without its reporting.
static PlatformSoundDevice* OpenSoundDevice() {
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

// The offset being heard: one device buffer behind the offset the callback
// copies from next, since the device and a sound server hold about that much
// before it sounds. So a block is refilled once it has been heard, as with a
// device whose play cursor is what it plays, and what is decoded is heard a
// ring's length later whatever the device buffer (the scenes draw the levels
// a fixed number of frames after decoding). Until one device buffer has been
// consumed the cursor stays at 0.
bool GetSoundPlayCursor(PlatformSoundBuffer* buffer, uint32_t* playCursor) {
    uint32_t cursor = buffer->playCursor.load(std::memory_order_acquire);
    uint32_t played = buffer->playedBytes.load(std::memory_order_relaxed);
    uint32_t lag = DEVICE_BUFFER_FRAMES * buffer->format.blockAlign % buffer->size;
    *playCursor = played < lag ? 0 : (cursor + buffer->size - lag) % buffer->size;
    return true;
}

// Closes the device, which ends SDL's audio thread, then frees the ring.
void CloseSoundDevice(PlatformSoundDevice* device, PlatformSoundBuffer* buffer) {
    if (device) {
        SDL_CloseAudioDevice(device->id);
        delete device;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (buffer) DestroyRing(buffer);
}
