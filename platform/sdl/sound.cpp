// sound.cpp (SDL) - the looping sound buffer over an SDL2 audio device.
//
// The device is opened 16-bit stereo at the track's own rate (the format
// CreateSoundDevice is given; the buffer must have the same one), and again
// whenever it went away (see "a device that goes away"). SDL's audio thread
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
// SDL_CloseAudioDevice, SDL_GetAudioDeviceStatus (a device that went away is
// stopped), SDL_InitSubSystem and SDL_QuitSubSystem (a server connection
// made anew).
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
#include <mutex>
#include <pthread.h>
#include <string>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/scheduling.h"
#include "platform/sound_ring.h"

// The default output device and the buffer it plays.
struct PlatformSoundDevice {
    SDL_AudioDeviceID id;                     // SDL's device number; 0 while none is open
    SoundFormat format;                       // the format the device was opened with
    std::atomic<PlatformSoundBuffer*> buffer; // the ring the callback plays; null before one exists
    std::atomic<uint64_t> fedTick; // SDL_GetTicks64 when the callback last played the ring
    std::atomic<bool> warming;     // opened again: the clock still plays the ring
    std::atomic<bool> asked;       // warming, and the callback has asked for sound
    std::string driver;            // SDL's audio driver it was opened through
    bool audioStarted;             // SDL's audio subsystem is started for it
    // While the device is gone (streaming thread only, in GetSoundPlayCursor):
    bool lost;             // true from the loss until a device is open again
    uint64_t lostTick;     // SDL_GetTicks64 when the clock took over the ring
    uint64_t clockedBytes; // bytes the clock has passed over since then
    uint64_t triedTick;    // SDL_GetTicks64 of the last attempt to open a device again
};

// The device whose callback plays the ring, for the calls that are given the
// ring only. Its id changes when the device is opened again; DeviceLock keeps
// that change apart from the main thread's play and stop.
static PlatformSoundDevice* RingDevice;
static std::mutex DeviceLock;

// How often a device that went away is looked for again.
constexpr uint64_t REOPEN_PERIOD_MS = 1000;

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
    // A device opened again plays silence until the streaming thread has
    // seen it ask for sound and stopped the clock (KeepRingPlaying).
    if (device->warming.load(std::memory_order_acquire)) {
        std::memset(stream, 0, (size_t)length);
        device->asked.store(true, std::memory_order_release);
        return;
    }
    ConsumeRing(ring, stream, (uint32_t)length, false);
    device->fedTick.store(SDL_GetTicks64(), std::memory_order_relaxed);
}

static PlatformSoundDevice* OpenSoundDevice(const SoundFormat* format);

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
PlatformSoundDevice* CreateSoundDevice(WindowHandle, const SoundFormat* format) {
    // The device plays 16-bit samples only (AUDIO_S16LSB).
    if (!format || format->bitsPerSample != 16) return nullptr;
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
    PlatformSoundDevice* device = OpenSoundDevice(format);
    RestoreScheduling(self, selfId, scheduling);
    std::string error = device ? "" : SDL_GetError();
    RestoreStandardError(savedError);
    if (!device) ReportNoSound(error.c_str());
    return device;
}

// Opens the device: CreateSoundDevice without its reporting.
static PlatformSoundDevice* OpenSoundDevice(const SoundFormat* format) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    PlatformSoundDevice* device = new (std::nothrow) PlatformSoundDevice{};
    if (!device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = (int)format->samplesPerSec;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = (Uint8)format->channels;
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
    device->format = *format;
    device->audioStarted = true;
    const char* driver = SDL_GetCurrentAudioDriver();
    device->driver = driver ? driver : "";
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
    RingDevice = device;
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
    std::lock_guard<std::mutex> hold(DeviceLock);
    buffer->playing.store(1, std::memory_order_release);
    if (buffer->deviceId != 0) SDL_PauseAudioDevice(buffer->deviceId, 0);
    return true;
}

// Pauses the device; once this returns the callback no longer runs.
void StopSoundBuffer(PlatformSoundBuffer* buffer) {
    std::lock_guard<std::mutex> hold(DeviceLock);
    if (buffer->deviceId != 0) SDL_PauseAudioDevice(buffer->deviceId, 1);
    buffer->playing.store(0, std::memory_order_release);
}

// >> a device that goes away
//
// A sound server that ends (PulseAudio or PipeWire restarted) takes the
// device with it: SDL marks it stopped and its callback no longer plays the
// ring. From then on the clock plays the ring in its place, in silence, as
// fast as the device would have, so the streaming thread goes on decoding
// the track as it passes and the picture and the times go on with it. Once a
// second SDL's audio is started again through the same driver (its server
// connection died with the server) and the device is opened anew; the new
// callback plays the ring from where the clock left it, so the sound comes
// back where the track now is.

// Opens the device again after it went away; true when it is open.
static bool ReopenDevice(PlatformSoundDevice* device, PlatformSoundBuffer* ring) {
    if (device->audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device->audioStarted = false;
    if (!device->driver.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, device->driver.c_str());
    int savedError = SilenceStandardError();
    // The threads the device's start creates are time-critical, as at the
    // first opening (the streaming thread, which calls this, already is).
    const pthread_t self = pthread_self();
    const pid_t selfId = CallingThreadKernelId();
    ThreadScheduling scheduling = RaiseToTimeCritical(self, selfId);
    SDL_AudioDeviceID id = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        // Kept started for the close at the end, whether the device opens or not.
        device->audioStarted = true;
        SDL_AudioSpec wanted{};
        wanted.freq = (int)device->format.samplesPerSec;
        wanted.format = AUDIO_S16LSB;
        wanted.channels = (Uint8)device->format.channels;
        wanted.samples = DEVICE_BUFFER_FRAMES;
        wanted.callback = FeedDevice;
        wanted.userdata = device;
        SDL_AudioSpec obtained{};
        id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    }
    RestoreScheduling(self, selfId, scheduling);
    RestoreStandardError(savedError);
    if (id == 0) return false;
    std::lock_guard<std::mutex> hold(DeviceLock);
    device->id = id;
    ring->deviceId = id;
    return true;
}

// Hands the ring to the callback of the device opened again.
static void AttachRing(PlatformSoundDevice* device, PlatformSoundBuffer* ring) {
    std::lock_guard<std::mutex> hold(DeviceLock);
    device->asked.store(false, std::memory_order_relaxed);
    device->warming.store(true, std::memory_order_relaxed);
    device->buffer.store(ring, std::memory_order_release);
    if (ring->playing.load(std::memory_order_acquire)) SDL_PauseAudioDevice(device->id, 0);
}

// Streaming thread: notices a device that went away, plays the ring by the
// clock meanwhile, and opens the device again once a second.
static void KeepRingPlaying(PlatformSoundBuffer* ring) {
    PlatformSoundDevice* device = RingDevice;
    if (!device || (!device->lost && device->buffer.load(std::memory_order_relaxed) != ring))
        return;
    uint64_t now = SDL_GetTicks64();
    if (!device->lost) {
        if (SDL_GetAudioDeviceStatus(device->id) != SDL_AUDIO_STOPPED) return;
        // The device is closed (which ends its callback) before the clock
        // takes the ring over.
        {
            std::lock_guard<std::mutex> hold(DeviceLock);
            if (device->id != 0) SDL_CloseAudioDevice(device->id);
            device->id = 0;
            ring->deviceId = 0;
            device->buffer.store(nullptr, std::memory_order_release);
        }
        // The clock goes on from where the last device buffer the callback
        // was handed would have ended: the server that went away stopped
        // asking for sound before SDL found it gone.
        uint64_t ended = device->fedTick.load(std::memory_order_relaxed) +
                         DEVICE_BUFFER_FRAMES * 1000 / ring->format.samplesPerSec;
        device->lost = true;
        device->lostTick = ended < now ? ended : now;
        device->clockedBytes = 0;
        device->triedTick = now;
    }
    uint64_t due = (now - device->lostTick) * ring->format.avgBytesPerSec / 1000;
    due -= due % ring->format.blockAlign;
    if (due > device->clockedBytes) {
        // At most half the ring at a time, so that the streaming thread,
        // which refills what the cursor has left, never loses count of it.
        uint64_t step = due - device->clockedBytes;
        uint32_t most = ring->size / 2 - ring->size / 2 % ring->format.blockAlign;
        if (step > most) step = most;
        if (ring->playing.load(std::memory_order_acquire))
            ConsumeRing(ring, nullptr, (uint32_t)step, false);
        device->clockedBytes += step;
    }
    // A device opened again is handed the ring once the clock has caught up
    // with the time the opening took, and takes it over from the clock once
    // it asks for sound: a new stream of a server that has just started may
    // take a second before it does.
    if (device->id != 0) {
        if (device->clockedBytes < due) return;
        if (device->buffer.load(std::memory_order_relaxed) != ring) {
            AttachRing(device, ring);
        } else if (device->asked.load(std::memory_order_acquire)) {
            device->warming.store(false, std::memory_order_release);
            device->lost = false;
        }
        return;
    }
    if (now - device->triedTick < REOPEN_PERIOD_MS) return;
    device->triedTick = now;
    ReopenDevice(device, ring);
}

// The offset being heard: one device buffer behind the offset the callback
// copies from next, since the device and a sound server hold about that much
// before it sounds. So a block is refilled once it has been heard, as with a
// device whose play cursor is what it plays, and what is decoded is heard a
// ring's length later whatever the device buffer (the scenes draw the levels
// a fixed number of frames after decoding). Until one device buffer has been
// consumed the cursor stays at 0.
bool GetSoundPlayCursor(PlatformSoundBuffer* buffer, uint32_t* playCursor) {
    KeepRingPlaying(buffer);
    *playCursor = RingHeardOffset(buffer, DEVICE_BUFFER_FRAMES * buffer->format.blockAlign);
    return true;
}

// Closes the device, which ends SDL's audio thread, then frees the ring.
void CloseSoundDevice(PlatformSoundDevice* device, PlatformSoundBuffer* buffer) {
    if (device) {
        if (device->id != 0) SDL_CloseAudioDevice(device->id);
        if (RingDevice == device) RingDevice = nullptr;
        if (device->audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        delete device;
    }
    if (buffer) DestroyRing(buffer);
}
