// win32_platform_test.cpp - the Windows backend of the platform layer under
// Wine: files (only regular files open), the program's directory, threads,
// the tick, GDI glyphs, the DirectSound buffer (on the ALSA device that the
// test run gives Wine), the window with its messages and GL context, and the
// icon resource.
#include <gtest/gtest.h>

#include "assets/icon.h"
#include "platform/platform.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// >> Files

// A file in the temporary directory with the given bytes; removed at the end.
struct TemporaryFile {
    std::string path;
    explicit TemporaryFile(const std::vector<uint8_t>& bytes) {
        char directory[MAX_PATH], name[MAX_PATH];
        GetTempPathA(MAX_PATH, directory);
        GetTempFileNameA(directory, "mdt", 0, name);
        path = name;
        FILE* file = fopen(name, "wb");
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    ~TemporaryFile() { DeleteFileA(path.c_str()); }
};

TEST(Win32Files, RegularFileReadsWholeInPieces) {
    std::vector<uint8_t> bytes(150000);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (uint8_t)(i * 7 + i / 256);
    TemporaryFile temporary(bytes);
    PlatformFile* file = OpenFileForReading(temporary.path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetFileSize64(file), bytes.size());
    // Each read asks for no more than the buffer still holds: Windows (and
    // Wine) refuses a read into a buffer that is not writable to its whole
    // length, whatever the file has left.
    std::vector<uint8_t> read(bytes.size() + 10);
    uint32_t done = 0, count = 0;
    while (done < read.size() &&
           ReadFileChunk(file, read.data() + done,
                         (uint32_t)std::min<size_t>(65536, read.size() - done), &count) &&
           count > 0)
        done += count;
    EXPECT_EQ(done, bytes.size());
    read.resize(done);
    EXPECT_EQ(read, bytes);
    CloseFile(file);
}

TEST(Win32Files, OnlyRegularFilesOpen) {
    char directory[MAX_PATH];
    GetTempPathA(MAX_PATH, directory);
    HANDLE pipe = CreateNamedPipeA("\\\\.\\pipe\\musicdisc_test", PIPE_ACCESS_OUTBOUND,
                                   PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    struct Case {
        const char* name; // what is opened
        const char* what; // the case
        int32_t failure;  // the FileOpenFailure it must report, or -1 for any
    };
    const Case cases[] = {
        {directory, "a directory", FILE_OPEN_NOT_REGULAR},
        {"NUL", "a device", -1},
        {"\\\\.\\pipe\\musicdisc_test", "a named pipe", -1},
        {"no such file.mp3", "a missing file", FILE_OPEN_MISSING},
    };
    for (const Case& c : cases) {
        PlatformFile* file = OpenFileForReading(c.name);
        EXPECT_EQ(file, nullptr) << c.what;
        if (file) CloseFile(file);
        if (c.failure >= 0) {
            EXPECT_EQ(LastFileOpenFailure(), c.failure) << c.what;
        }
    }
    CloseHandle(pipe);
}

TEST(Win32Files, ExecutableDirectoryHoldsTheProgram) {
    char directory[MAX_PATH];
    ASSERT_TRUE(GetExecutableDirectory(directory, sizeof directory));
    std::string path = directory;
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), '\\');
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    EXPECT_EQ(std::string(program).rfind(path, 0), 0u) << program;
    EXPECT_EQ(std::string(program).find('\\', path.size()), std::string::npos);

    // Too small for the name: refused, and the buffer holds an empty text.
    char small[4] = "abc";
    EXPECT_FALSE(GetExecutableDirectory(small, sizeof small));
    EXPECT_EQ(small[0], 0);
}

// >> Threads and time

// What a test thread saw.
struct ThreadProbe {
    std::atomic<int> ran{0};       // 1 once the function ran
    std::atomic<int> priority{0};  // its priority as it ran
    uint32_t sleepMilliseconds{0}; // how long it sleeps before it returns
};

// The test thread: records that it ran and at which priority, then sleeps.
uint32_t ProbeThread(void* argument) {
    ThreadProbe* probe = (ThreadProbe*)argument;
    probe->priority = GetThreadPriority(GetCurrentThread());
    probe->ran = 1;
    SleepMilliseconds(probe->sleepMilliseconds);
    return 7;
}

TEST(Win32Threads, SuspendedUntilResumedAtTimeCriticalPriority) {
    ThreadProbe probe;
    PlatformThread* thread = CreateSuspendedThread(ProbeThread, &probe);
    ASSERT_NE(thread, nullptr);
    SetThreadTimeCritical(thread);
    SleepMilliseconds(50);
    EXPECT_EQ(probe.ran.load(), 0) << "ran before it was resumed";
    ResumeSuspendedThread(thread);
    EXPECT_TRUE(WaitForThread(thread, 5000));
    EXPECT_EQ(probe.ran.load(), 1);
    EXPECT_EQ(probe.priority.load(), THREAD_PRIORITY_TIME_CRITICAL);
}

TEST(Win32Threads, WaitGivesUpAtItsLimit) {
    ThreadProbe probe;
    probe.sleepMilliseconds = 1000;
    PlatformThread* thread = CreateSuspendedThread(ProbeThread, &probe);
    ASSERT_NE(thread, nullptr);
    ResumeSuspendedThread(thread);
    EXPECT_FALSE(WaitForThread(thread, 20));
    EXPECT_TRUE(WaitForThread(thread, 10000));
}

TEST(Win32Time, SleepMovesTheTick) {
    uint32_t before = GetTickCount32();
    SleepMilliseconds(40);
    EXPECT_GE(GetTickCount32() - before, 30u);
}

// >> Glyphs

TEST(Win32Glyphs, MetricsAndCoverageOfTheTitleFont) {
    PlatformGlyphFont* font = CreateGlyphFont("Trebuchet MS", 700);
    ASSERT_NE(font, nullptr);
    const double scale = 54613.0 / 65536.0;
    GlyphMetrics metrics;
    ASSERT_TRUE(GetGlyphMetrics(font, 'A', scale, &metrics));
    EXPECT_GT(metrics.blackBoxX, 0u);
    EXPECT_GT(metrics.blackBoxY, 0u);
    EXPECT_GT(metrics.cellIncX, 0);
    EXPECT_EQ(metrics.cellIncY, 0);
    EXPECT_GT(metrics.originY, 0) << "the box's top lies above the baseline";

    int32_t size = GetGlyphCoverage(font, 'A', scale, &metrics, nullptr, 0);
    uint32_t rowBytes = (metrics.blackBoxX + 3) & ~3u;
    EXPECT_EQ(size, (int32_t)(rowBytes * metrics.blackBoxY));
    std::vector<uint8_t> coverage((size_t)size);
    ASSERT_EQ(GetGlyphCoverage(font, 'A', scale, &metrics, coverage.data(), (uint32_t)size), size);
    uint8_t largest = 0;
    for (uint8_t value : coverage) largest = value > largest ? value : largest;
    EXPECT_LE(largest, 64) << "coverage runs from 0 to 64";
    EXPECT_GT(largest, 32);
    EXPECT_EQ(GetGlyphCoverage(font, 'A', scale, &metrics, coverage.data(), (uint32_t)size - 1), -1)
        << "a buffer too small";

    // The title scale makes glyphs smaller than at full size.
    GlyphMetrics full;
    ASSERT_TRUE(GetGlyphMetrics(font, 'A', 1.0, &full));
    EXPECT_LT(metrics.blackBoxY, full.blackBoxY);

    // The space advances the pen.
    ASSERT_TRUE(GetGlyphMetrics(font, ' ', scale, &metrics));
    EXPECT_GT(metrics.cellIncX, 0);
    DeleteGlyphFont(font);
}

// >> Sound

TEST(Win32Sound, LoopingBufferLocksInTwoRegionsAndPlays) {
    const SoundFormat format = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16};
    PlatformSoundDevice* device = CreateSoundDevice(nullptr, &format);
    ASSERT_NE(device, nullptr) << "no sound device (is the ALSA device there?)";
    const uint32_t bytes = 16 * 4608;
    PlatformSoundBuffer* buffer = CreateSoundBuffer(device, &format, bytes);
    ASSERT_NE(buffer, nullptr);

    void *region1 = nullptr, *region2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    ASSERT_TRUE(LockSoundBuffer(buffer, 0, 0, &region1, &bytes1, &region2, &bytes2,
                                SOUND_LOCK_ENTIRE_BUFFER));
    EXPECT_EQ(bytes1, bytes);
    EXPECT_EQ(bytes2, 0u);
    memset(region1, 0, bytes1);
    UnlockSoundBuffer(buffer, region1, bytes1, region2, bytes2);

    // A span across the end comes back as its two pieces.
    ASSERT_TRUE(
        LockSoundBuffer(buffer, bytes - 4608, 2 * 4608, &region1, &bytes1, &region2, &bytes2, 0));
    EXPECT_EQ(bytes1, 4608u);
    EXPECT_EQ(bytes2, 4608u);
    EXPECT_NE(region2, nullptr);
    UnlockSoundBuffer(buffer, region1, bytes1, region2, bytes2);

    uint32_t start = 0, later = 0;
    ASSERT_TRUE(GetSoundPlayCursor(buffer, &start));
    ASSERT_TRUE(PlaySoundBufferLooping(buffer));
    for (int i = 0; i < 200 && later == start; i++) {
        SleepMilliseconds(10);
        ASSERT_TRUE(GetSoundPlayCursor(buffer, &later));
    }
    EXPECT_NE(later, start) << "the play cursor stands still";
    EXPECT_LT(later, bytes);
    StopSoundBuffer(buffer);
}

// >> Window

// The messages the window procedure was given, in order.
std::vector<WindowMessage> Received;

// A window procedure that records each message and passes it on.
LRESULT RecordingProcedure(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    Received.push_back({window, message, wParam, lParam});
    return DefaultWindowProcedure(window, message, wParam, lParam);
}

// The last message of the kind the procedure received; false if none.
bool LastReceived(uint32_t message, WindowMessage* found) {
    for (auto it = Received.rbegin(); it != Received.rend(); ++it) {
        if (it->message == message) {
            *found = *it;
            return true;
        }
    }
    return false;
}

TEST(Win32Window, WindowProcedureGetsWindowsOwnMessages) {
    ASSERT_TRUE(RegisterWindowClass("musicdisc_test", RecordingProcedure, ICON_RESOURCE_ID));
    WindowHandle window = CreateMainWindow("musicdisc_test", "platform test", 100, 120, 200, 150);
    ASSERT_NE(window, nullptr);
    WindowMessage message;
    ASSERT_TRUE(LastReceived(WM_MOVE, &message)) << "no WM_MOVE while the window was made";
    EXPECT_EQ(LowWord(message.lParam), 100);
    EXPECT_EQ(HighWord(message.lParam), 120);

    WindowRect rect;
    ASSERT_TRUE(GetWindowRectangle(window, &rect));
    EXPECT_EQ(rect.right - rect.left, 200);
    EXPECT_EQ(rect.bottom - rect.top, 150);

    // A move reports the new client position at once, as WM_MOVE.
    Received.clear();
    ASSERT_TRUE(
        SetWindowPlacement(window, HWND_NO_INSERT, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    ASSERT_TRUE(LastReceived(WM_MOVE, &message));
    EXPECT_EQ(LowWord(message.lParam), 30);
    EXPECT_EQ(HighWord(message.lParam), 40);

    // A new size keeps the window's corner on the screen's work area, where
    // its title and close control can be reached; a move alone goes where
    // it is asked to.
    RECT work;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    struct PlacementCase {
        int x, y, width, height;
        uint32_t flags;
        int movedX, movedY; // the WM_MOVE expected
    };
    const PlacementCase placements[] = {
        {(int)work.left - 126, (int)work.top - 40, 300, 200, SWP_NOZORDER, (int)work.left,
         (int)work.top},
        {(int)work.left - 20, (int)work.top + 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER,
         (int)work.left - 20, (int)work.top + 50},
        {0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER, (int)work.left, (int)work.top + 50},
        {30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER, 30, 40},
    };
    for (const PlacementCase& c : placements) {
        Received.clear();
        ASSERT_TRUE(
            SetWindowPlacement(window, HWND_NO_INSERT, c.x, c.y, c.width, c.height, c.flags));
        ASSERT_TRUE(LastReceived(WM_MOVE, &message)) << c.x << "," << c.y;
        EXPECT_EQ((int16_t)LowWord(message.lParam), c.movedX) << c.x << "," << c.y;
        EXPECT_EQ((int16_t)HighWord(message.lParam), c.movedY) << c.x << "," << c.y;
    }

    // A posted key arrives through the pump with its virtual-key code.
    Received.clear();
    PostMessageA((HWND)window, WM_KEYDOWN, 'D', 1);
    while (PeekWindowMessage(window, &message)) DispatchWindowMessage(&message);
    ASSERT_TRUE(LastReceived(WM_KEYDOWN, &message));
    EXPECT_EQ(message.wParam, (WPARAM)'D');
    EXPECT_EQ(message.window, window);

    // The GL context and its entry points.
    PlatformGLContext* context = CreateGLContext(window);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(MakeGLContextCurrent(window, context));
    EXPECT_NE(GetGLProcAddress("glCreateShader"), nullptr);
    EXPECT_EQ(GetGLProcAddress("glNoSuchEntryPoint"), nullptr);
    SwapWindowBuffers(window);
    EXPECT_TRUE(MakeGLContextCurrent(nullptr, nullptr));
    DeleteGLContext(context);

    EXPECT_FALSE(IsWindowMinimised(window));
    ShowMainWindow(window, SW_MINIMIZE);
    EXPECT_TRUE(IsWindowMinimised(window));

    Received.clear();
    EXPECT_EQ(DestroyMainWindow(window), 1);
    EXPECT_TRUE(LastReceived(WM_DESTROY, &message));
    EXPECT_EQ(DestroyMainWindow(window), 0) << "destroyed twice";
    EXPECT_TRUE(IsWindowMinimised(window)) << "a destroyed window has nothing to draw into";
}

// >> Icon

TEST(Win32Icon, ResourceHoldsTheProgramsIcon) {
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(ICON_RESOURCE_ID));
    ASSERT_NE(icon, nullptr);
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = ICON_SIZE;
    header.bmiHeader.biHeight = -ICON_SIZE; // rows from the top
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    std::vector<uint8_t> bgra(ICON_SIZE * ICON_SIZE * 4);
    HDC dc = GetDC(nullptr);
    int rows = GetDIBits(dc, info.hbmColor, 0, ICON_SIZE, bgra.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    ASSERT_EQ(rows, ICON_SIZE);
    static uint8_t rgba[ICON_SIZE * ICON_SIZE * 4];
    BuildIconPixels(rgba);
    int opaque = 0, same = 0;
    for (int i = 0; i < ICON_SIZE * ICON_SIZE; i++) {
        if (rgba[i * 4 + 3] != 255) continue;
        opaque++;
        if (bgra[i * 4 + 2] == rgba[i * 4] && bgra[i * 4 + 1] == rgba[i * 4 + 1] &&
            bgra[i * 4] == rgba[i * 4 + 2])
            same++;
    }
    EXPECT_GT(opaque, 500);
    EXPECT_EQ(same, opaque) << "the resource's pixels are not the icon's";
}

} // namespace
