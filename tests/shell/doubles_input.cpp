// doubles_input.cpp - recording doubles of the player command, the window-size
// toggle and the scene schedule's hold and skip, and the start values of the
// process-wide values, for the window procedure's tests (see input_doubles.h).
#include <string>

#include "common/shared_values.h"
#include "gfx/shader.h"
#include "input_doubles.h"
#include "platform/null/null_window.h"
#include "player/player.h"
#include "scenes/scheduler.h"
#include "shell/input.h"
#include "shell/window_size.h"

std::vector<std::string> InputEvents;

// Records the command.
void PlayerCommand(int32_t command) {
    InputEvents.push_back("PlayerCommand " + std::to_string(command));
}
// Records the toggle.
void ToggleDoubleSize() {
    InputEvents.push_back("ToggleDoubleSize");
}
// Records the hold.
void HoldScene() {
    InputEvents.push_back("HoldScene");
}
// Records the skip.
void SkipToNextScene() {
    InputEvents.push_back("SkipToNextScene");
}

// The recorded calls, then what the null window backend was asked.
std::vector<std::string> InputEffects() {
    std::vector<std::string> effects = InputEvents;
    for (const NullPlacementRecord& p : NullWindow.placements)
        effects.push_back("SetWindowPlacement " + std::to_string(p.insertAfter) + " " +
                          std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                          std::to_string(p.width) + " " + std::to_string(p.height) + " " +
                          std::to_string(p.flags));
    for (int command : NullWindow.showCommands)
        effects.push_back("ShowMainWindow " + std::to_string(command));
    for (const std::string& link : NullWindow.openedLinks)
        effects.push_back("OpenWithShell " + link);
    return effects;
}

// Start values for every case.
void ResetInputDoubles() {
    InputEvents.clear();
    KeepRunning.store(1);
    SizeFactor = 1;
    WindowX = 0;
    WindowY = 0;
    NullResetWindow();
    RegisterWindowClass("musicdisc", WindowProc, 0x1337);
    MainWindow = CreateMainWindow("musicdisc", "input test", 0, 0, 500, 500);
    PlayerState = PS_PLAYING;
    SceneClock = {};
    ShaderEnabled = 0;
    ReflectionProgram = 0;
    HoveredId = 0;
    PressedId = 0;
    Dragging = 0;
    TopMost = 0;
    MouseDownX = 0;
    MouseDownY = 0;
    MouseHeld = 0;
    LastControlTime = 0;
    InitControlColours();
}
