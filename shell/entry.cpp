// entry.cpp - the program's spine. Opens the one borderless window centred on
// the screen with its GL context, runs the start-up of every subsystem in its
// fixed order, turns the main loop (messages, player, scene clock, frame,
// swap, 10 ms sleep) while KeepRunning is set, and shuts the sound and the
// window down.
//
// A failed start-up step (missing track, no sound device) clears KeepRunning;
// the remaining set-up still runs, the main loop is skipped, the shutdown
// follows, and the program ends with a non-zero status. Without a window or
// a GL context nothing can be drawn or set up: the program says so and ends.
//
// The track is looked for in the working directory, then beside the program
// and then in the user's data directory (on Linux), since a program started
// from the desktop's menu starts in the user's home directory, and last in
// the system's data directories (on Linux), where the package puts the
// default track.
#include "shell/entry.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "assets/icon.h"
#include "audio/sound.h"
#include "gfx/frame_image.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/text.h"
#include "platform/gl.h"
#include "player/player.h"
#include "player/track.h"
#include "scenes/room.h"
#include "scenes/scheduler.h"
#include "shell/compose.h"
#include "shell/input.h"

// The rendering context on the main window; released at shutdown.
static PlatformGLContext* RenderingContext = nullptr;

static const char WindowClassName[] = "musicdisc";
static const char WindowTitle[] = "[velmar_038] jx :: droneclerk mix";
constexpr int WINDOW_SIZE = 500;

// Exit status after a start-up that failed.
constexpr int EXIT_STARTUP_FAILED = 1;

// Room for the program's directory and the track's name.
constexpr uint32_t PATH_BYTES = 4096;

// Where the desktop must do the dragging itself: a press on no control.
static bool PressOnEmptySpace(int x, int y) {
    return HitTest(x / SizeFactor, y / SizeFactor) == 0;
}

// >> Start-up

// Opens the window centred on the screen and makes a GL context current on it.
// Without a display to show it on, the class is not registered and no
// window is made.
static void OpenMainWindow() {
    if (!RegisterWindowClass(WindowClassName, WindowProc, ICON_RESOURCE_ID)) return;
    int screenWidth = 0, screenHeight = 0;
    GetScreenSize(&screenWidth, &screenHeight);
    WindowX = (int16_t)((screenWidth - WINDOW_SIZE) / 2);
    WindowY = (int16_t)((screenHeight - WINDOW_SIZE) / 2);
    MainWindow =
        CreateMainWindow(WindowClassName, WindowTitle, WindowX, WindowY, WINDOW_SIZE, WINDOW_SIZE);
    SetWindowDragTest(MainWindow, PressOnEmptySpace);
    RenderingContext = CreateGLContext(MainWindow);
    MakeGLContextCurrent(MainWindow, RenderingContext);
}

// True when the track can be opened in the directory ("" for the working
// directory; otherwise ending in the separator).
static bool TrackIsIn(const char* directory) {
    std::string path = std::string(directory) + TrackFileName;
    PlatformFile* file = OpenFileForReading(path.c_str());
    if (!file) return false;
    CloseFile(file);
    return true;
}

// What the terminal line says of a track that is there but did not open.
static const char* WhyNotOpened(FileOpenFailure failure) {
    switch (failure) {
    case FILE_OPEN_DENIED:
        return "may not be read (no permission)";
    case FILE_OPEN_NOT_REGULAR:
        return "is not a regular file";
    default:
        return "could not be opened";
    }
}

// Makes the first of the track's other places that holds it the working
// directory when the track is not in the working directory: the program's
// own directory, then the user's data directory, then the system's data
// directories where the platform has them (an installed disc's own track,
// which the user's track in any earlier place overrides). When it is in
// none, says on the terminal where it was looked for, or what was found in
// the working directory; the track loader then shows its message.
static void FindTrack() {
    if (TrackIsIn("")) return;
    FileOpenFailure failure = LastFileOpenFailure();
    char programDirectory[PATH_BYTES];
    char dataDirectory[PATH_BYTES];
    bool programKnown = GetExecutableDirectory(programDirectory, PATH_BYTES);
    bool dataKnown = GetUserDataDirectory(dataDirectory, PATH_BYTES);
    std::error_code error;
    for (const char* place :
         {programKnown ? programDirectory : nullptr, dataKnown ? dataDirectory : nullptr}) {
        if (!place || !TrackIsIn(place)) continue;
        std::filesystem::current_path(place, error);
        if (!error) return;
    }
    std::string systemDirectories;
    char systemDirectory[PATH_BYTES];
    for (uint32_t index = 0; GetSystemDataDirectory(index, systemDirectory, PATH_BYTES); index++) {
        systemDirectories += (index ? ", " : "") + std::string(systemDirectory);
        if (!TrackIsIn(systemDirectory)) continue;
        std::filesystem::current_path(systemDirectory, error);
        if (!error) return;
    }
    std::string workingDirectory = std::filesystem::current_path(error).string();
    const char* working = error ? "unknown" : workingDirectory.c_str();
    if (failure != FILE_OPEN_MISSING) {
        fprintf(stderr, "musicdisc: \"%s\" is in the working directory (%s) but %s\n",
                TrackFileName, working, WhyNotOpened(failure));
        return;
    }
    const char* program = programKnown ? programDirectory : "unknown";
    if (dataKnown) {
        fprintf(stderr,
                "musicdisc: \"%s\" is not in the working directory (%s), beside the program "
                "(%s), in the user's data directory (%s) or in the system's (%s)\n",
                TrackFileName, working, program, dataDirectory,
                systemDirectories.empty() ? "none" : systemDirectories.c_str());
    } else {
        fprintf(stderr,
                "musicdisc: \"%s\" is neither in the working directory (%s) nor beside the "
                "program (%s)\n",
                TrackFileName, working, program);
    }
}

void InitGraphics() {
    if (ShaderEnabled == 1) {
        ReflectionProgram = BuildReflectionProgram();
        if (ReflectionProgram != 0) {
            ReflexLocation = ShaderEntryPoints.glGetUniformLocation(ReflectionProgram, "reflex");
        } else {
            ShaderEnabled = 0;
        }
        ShaderEntryPoints.glUseProgram(0);
    }

    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);

    SetUpBackgroundRoom();
    BuildFrameImage();
    InitControlColours();
    BuildTextTextures();

    for (const SceneEntry* row = SceneTable; row->setUp; row++) {
        row->setUp();
        SceneClock.sceneCount++;
    }

    SetAmbientLight(0.1f);
    glEnable(GL_LIGHT0);
    SetLightColours(GL_LIGHT0, 0.3f, 0.5f);
    glEnable(GL_LIGHT1);
    SetLightColours(GL_LIGHT1, 0.15f, 0.3f);

    SceneClock.startTick = GetTickCount32();
    SeedRandom();
    StartSceneSchedule();
}

// >> Main loop

void PumpMessages() {
    WindowMessage message;
    while (PeekWindowMessage(MainWindow, &message)) DispatchWindowMessage(&message);
}

// One turn: messages, player, scene clock, and a frame unless minimised.
static void RunLoopTurn() {
    PumpMessages();
    UpdatePlayer();
    UpdateSceneClock();
    if (!IsWindowMinimised(MainWindow)) {
        ComposeFrame();
        SwapWindowBuffers(MainWindow);
    }
    SleepMilliseconds(10);
}

// >> Whole run

int RunMusicDisc() {
    OpenMainWindow();
    if (!MainWindow || !RenderingContext) {
        // Without a window the program could neither be seen nor ended;
        // without a context every GL call of the set-up would act on nothing.
        ShowMessageBox(MainWindow,
                       MainWindow ? "The graphics driver could not make an OpenGL context."
                                  : "The window could not be opened.",
                       "Ouch!", MB_ICONERROR);
        KeepRunning.store(0);
        DestroyMainWindow(MainWindow);
        return EXIT_STARTUP_FAILED;
    }
    ShowMainWindow(MainWindow, SW_SHOWDEFAULT);

    ShaderEnabled = LoadShaderEntryPoints() == nullptr ? 1 : 0;
    // The loading bar's swaps do not wait for the vertical retrace.
    if (ShaderEntryPoints.wglSwapIntervalEXT) ShaderEntryPoints.wglSwapIntervalEXT(0);

    FindTrack();
    LoadTrack();
    InitGraphics();
    StartSound();

    // From now on every swap waits for one vertical retrace.
    if (ShaderEntryPoints.wglSwapIntervalEXT) ShaderEntryPoints.wglSwapIntervalEXT(1);

    // Nothing has pumped messages yet, so only a failed step can have cleared it.
    bool startedUp = KeepRunning.load() != 0;

    while (KeepRunning.load() != 0) RunLoopTurn();

    // Nothing more is drawn: the window goes at once, while the sound may
    // still play out the rest of the quit's fade.
    ShowMainWindow(MainWindow, SW_HIDE);
    StopSound();
    MakeGLContextCurrent(nullptr, nullptr);
    DeleteGLContext(RenderingContext);
    // The window may already be gone (a close destroys it); then this is 0.
    DestroyMainWindow(MainWindow);
    return startedUp ? 0 : EXIT_STARTUP_FAILED;
}
