// dsound_counter.cpp - the disc's DirectSound protocol and nothing else: one
// looping secondary buffer of 73,728 bytes (16 blocks of 4608), 16-bit
// stereo at 44100 Hz, refilled every 10 ms with whole blocks behind the play
// cursor, as the disc's streaming thread does. What it writes is a count:
// sample pair n holds left = n mod 32767 + 1 and right = n / 32767 mod 32767
// + 1, so a recording of what was played shows every pair that went missing
// or came twice ("check_recording --counter RECORDING.raw"), with no decoder,
// ramp or scene in the way.
//
// usage: dsound_counter.exe SECONDS
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dsound.h>
#include <mmreg.h>

namespace {

constexpr DWORD BLOCK_BYTES = 4608;
constexpr DWORD BUFFER_BYTES = 16 * BLOCK_BYTES;

// The next pair's count.
unsigned long NextPair;

// Writes the next pairs of the count into a region.
void FillCount(void* region, DWORD bytes) {
    short* samples = static_cast<short*>(region);
    for (DWORD i = 0; i < bytes / 4; i++, NextPair++) {
        samples[2 * i] = (short)(NextPair % 32767 + 1);
        samples[2 * i + 1] = (short)(NextPair / 32767 % 32767 + 1);
    }
}

} // namespace

// Plays the count for the given seconds, then stops.
int main(int argc, char** argv) {
    int seconds = argc > 1 ? atoi(argv[1]) : 30;
    CoInitialize(nullptr);
    IDirectSound* device = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &device, nullptr))) {
        fprintf(stderr, "dsound_counter: no sound device\n");
        return 1;
    }
    device->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY);
    WAVEFORMATEX wave = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    DSBUFFERDESC description = {};
    description.dwSize = sizeof description;
    description.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    description.dwBufferBytes = BUFFER_BYTES;
    description.lpwfxFormat = &wave;
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(device->CreateSoundBuffer(&description, &buffer, nullptr))) {
        fprintf(stderr, "dsound_counter: no sound buffer\n");
        return 1;
    }
    void* region1;
    void* region2;
    DWORD bytes1, bytes2;
    if (FAILED(buffer->Lock(0, 0, &region1, &bytes1, &region2, &bytes2, DSBLOCK_ENTIREBUFFER)))
        return 1;
    FillCount(region1, bytes1);
    buffer->Unlock(region1, bytes1, region2, 0);
    DWORD writeCursor = 0;
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    for (DWORD start = GetTickCount(); GetTickCount() - start < (DWORD)seconds * 1000;) {
        DWORD play = 0;
        if (SUCCEEDED(buffer->GetCurrentPosition(&play, nullptr))) {
            DWORD target = play / BLOCK_BYTES * BLOCK_BYTES;
            DWORD length = (target + BUFFER_BYTES - writeCursor) % BUFFER_BYTES;
            if (length && SUCCEEDED(buffer->Lock(writeCursor, length, &region1, &bytes1, &region2,
                                                 &bytes2, 0))) {
                FillCount(region1, bytes1);
                if (region2) FillCount(region2, bytes2);
                buffer->Unlock(region1, bytes1, region2, region2 ? bytes2 : 0);
            }
            writeCursor = target;
        }
        Sleep(10);
    }
    buffer->Stop();
    // Released before the process ends: with the stream still open, Wine's
    // PulseAudio driver's timer thread is cut off inside a system call as
    // the process ends, and the process crashed.
    buffer->Release();
    device->Release();
    CoUninitialize();
    printf("dsound_counter: wrote %lu pairs\n", NextPair);
    return 0;
}
