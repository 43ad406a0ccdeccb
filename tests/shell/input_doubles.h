// input_doubles.h - recording stand-ins for what the window procedure calls
// in the player, the window's double size and the scene schedule, appended to
// one log; the window calls are recorded by the null window backend.
#pragma once

#include <string>
#include <vector>

// Every recorded call since ResetInputDoubles, e.g. "PlayerCommand 3",
// "ToggleDoubleSize", "HoldScene".
extern std::vector<std::string> InputEvents;

// The recorded calls followed by what the null window backend was asked, in
// the order placements ("SetWindowPlacement -1 0 0 0 0 3"), show commands
// ("ShowMainWindow 6"), links ("OpenWithShell http://...").
std::vector<std::string> InputEffects();

// Clears the log, opens the null backend's window with WindowProc as its
// procedure and sets the process-wide values the window procedure reads to
// their start values (playing, 500 x 500 window at (0, 0), shader off).
void ResetInputDoubles();
