// track.cpp - reading the track. LoadTrack reads the file whole into memory
// with a loading bar on screen, has it indexed (track_index.cpp: tags, first
// frame, frames, sections, seek points, with the bar fading as the seek walk
// runs) and asks the player to start at the first section. A file that
// cannot be opened, that is too large for the image's lengths (2 GiB less
// 4097 bytes), that finds no memory to be held in, or that holds no frame the
// disc can play, ends the program with a message.
//
// Bad input is bounded: the image carries TRACK_PADDING_BYTES zeroed bytes
// past its end, a file too large for 32-bit lengths is refused unread, and what is
// not a regular file is refused by the open (it never blocks).
#include "player/track.h"

#include <new>

#include "common/shared_values.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "player/player.h"

const char TrackFileName[] = "[velmar_038]_brindlex_[jx]_-_droneclerk_mix.mp3";

// >> Loading bar

// Draws one frame of the loading bar and swaps buffers.
static void PresentLoadingBar(int32_t done, int32_t faded) {
    float length = (float)TrackImage.length;
    float dim = 1.0f;
    float right = -0.75f;
    if (length > 0.0f) {
        dim = 1.0f - (float)faded / length;
        right = (float)done * 1.5f / length - 0.75f;
    }
    float red = dim * 0.5f;
    float greenBlue = dim * dim * 0.5f;
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(red, greenBlue, greenBlue);
    glBegin(GL_QUADS);
    glVertex2f(-0.75f, -0.015625f);
    glVertex2f(right, -0.015625f);
    glVertex2f(right, 0.015625f);
    glVertex2f(-0.75f, 0.015625f);
    glEnd();
    SwapWindowBuffers(MainWindow);
}

// The bar is shown at most once per display refresh, by the tick: the image
// is read in hundreds of pieces and walked past 241 seek points, and under a
// software GL driver each swap costs milliseconds (980 swaps for a 48 MB
// track were about 3 s of the start).
constexpr uint32_t LOADING_BAR_FRAME_MS = 16;

// The bar of this load: when it was last shown, and the newest state not yet
// shown (done < 0 for none).
static struct {
    bool shown;
    uint32_t shownTick;
    int32_t done, faded;
} LoadingBar = {false, 0, -1, 0};

void DrawLoadingBar(int32_t done, int32_t faded) {
    uint32_t now = GetTickCount32();
    if (LoadingBar.shown && now - LoadingBar.shownTick < LOADING_BAR_FRAME_MS) {
        LoadingBar.done = done;
        LoadingBar.faded = faded;
        return;
    }
    PresentLoadingBar(done, faded);
    LoadingBar = {true, now, -1, 0};
}

// Shows the newest state of the bar if it is still waiting for its turn: the
// last picture before a message or the scenes is the bar as it ended.
static void ShowLastLoadingBar() {
    if (LoadingBar.done < 0) return;
    PresentLoadingBar(LoadingBar.done, LoadingBar.faded);
    LoadingBar = {true, GetTickCount32(), -1, 0};
}

// >> Loading

// What an image without bytes points at: padding only.
static uint8_t EmptyImage[TRACK_PADDING_BYTES];

// Files whose length does not fit the 32-bit counts with the padding are not read.
constexpr uint64_t LARGEST_TRACK_BYTES = (uint64_t)(INT32_MAX - TRACK_PADDING_BYTES);

// Makes an image for a file of fileSize bytes (at most LARGEST_TRACK_BYTES)
// and its padding, zeroed; false, with the empty image, when there is not
// the memory for it.
static bool MakeTrackImage(uint64_t fileSize) {
    TrackImage.data = EmptyImage;
    TrackImage.length = 0;
    uint8_t* data = new (std::nothrow) uint8_t[(size_t)fileSize + TRACK_PADDING_BYTES]();
    if (!data) return false;
    TrackImage.data = data;
    TrackImage.length = (int32_t)fileSize;
    return true;
}

// Reads the open file into the image in 64 KiB pieces with the loading bar;
// returns the bytes read, which is less than the file size after a failure.
static int32_t ReadTrackImage(PlatformFile* file) {
    int32_t done = 0;
    int32_t length = TrackImage.length;
    while (length - done > 0) {
        DrawLoadingBar(done, 0);
        int32_t piece = length - done < 65536 ? length - done : 65536;
        uint32_t delivered = 0;
        if (!ReadFileChunk(file, TrackImage.data + done, (uint32_t)piece, &delivered) ||
            delivered == 0) {
            break;
        }
        done += (int32_t)delivered;
    }
    DrawLoadingBar(done, 0);
    return done;
}

// The loading bar during the seek walk: full, fading as offset runs through the image.
static void FadeLoadingBar(int32_t offset) {
    DrawLoadingBar(TrackImage.length, offset);
}

void LoadTrack() {
    PlatformFile* file = OpenFileForReading(TrackFileName);
    if (!file) {
        ShowMessageBox(MainWindow,
                       "The MP3 file is missing!\n\nPlease download the music disc again.", "Ouch!",
                       MB_ICONERROR);
        KeepRunning.store(0);
        return;
    }
    uint64_t fileSize = GetFileSize64(file);
    if (fileSize > LARGEST_TRACK_BYTES) {
        // Refused before a byte is read: the image's lengths are 32-bit, and
        // a read would only end in the incomplete-read message and then the
        // no-music one.
        CloseFile(file);
        ShowMessageBox(MainWindow,
                       "The MP3 file is too large for the music disc.\n\nIt can hold a file "
                       "of at most 2,147,479,551 bytes (2 GiB less 4097 bytes).",
                       "Ouch!", MB_ICONERROR);
        KeepRunning.store(0);
        return;
    }
    if (!MakeTrackImage(fileSize)) {
        // Nothing can be read into memory the system did not give: one box
        // that says so, not the incomplete-read box and then a search of
        // nothing.
        CloseFile(file);
        ShowMessageBox(MainWindow,
                       "The MP3 file could not be held in memory.\n\nThere is not enough "
                       "memory free for it. Close other programs and start the music disc "
                       "again.",
                       "Ouch!", MB_ICONERROR);
        KeepRunning.store(0);
        return;
    }
    LoadingBar = {false, 0, -1, 0};
    int32_t done = ReadTrackImage(file);
    CloseFile(file);
    if ((uint64_t)done != fileSize) {
        ShowLastLoadingBar();
        ShowMessageBox(MainWindow,
                       "The was an error while reading the MP3 file.\nThe music may be incomplete.",
                       "Oops!", MB_ICONERROR);
        TrackImage.length = done;
    }

    IndexTrackImage(FadeLoadingBar);
    ShowLastLoadingBar();
    if (TotalFrames == 0) {
        // Nothing the decoder would be given is music. The box says which:
        // frames of another kind (mono, MPEG-2), or none at all (random
        // bytes, tags only). Not a sample is played.
        ShowMessageBox(MainWindow,
                       ImageHoldsLayer3Frames()
                           ? "The MP3 file holds no music the disc can play.\n\nIt needs "
                             "MPEG-1 Layer III in stereo or joint stereo."
                           : "The MP3 file holds no music the disc can play.\n\nNo MP3 frame "
                             "was found in it.",
                       "Ouch!", MB_ICONERROR);
        KeepRunning.store(0);
        return;
    }
    StartPlaybackAt(SectionTable[0].byteOffset, SectionTable[0].startFrame, 0, PS_STARTING);
}

void ReleaseTrackImage() {
    if (TrackImage.data != EmptyImage) delete[] TrackImage.data;
    TrackImage = {nullptr, 0};
    TotalFrames = 0;
    TrackSampleRate = 44100;
    TrackEnd = 0;
    TrackGapCount = 0;
    for (TrackSection& section : SectionTable) section.byteOffset = 0;
    SeekTable = {};
}
