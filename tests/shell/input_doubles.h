// input_doubles.h - recording stand-ins for what the window procedure calls
// in the player, the shell's start-up unit, the scene clock and the window
// backend: each call is appended to one log so a test reads the effects of a
// message in order.
#pragma once

#include <string>
#include <vector>

// Every recorded call since ResetInputDoubles, e.g. "PlayerCommand 3",
// "ToggleDoubleSize", "SetWindowPlacement -1 0 0 0 0 3", "ShowMainWindow 6",
// "OpenWithShell open http://...".
extern std::vector<std::string> InputEvents;

// The recorded calls, without DefaultWindowProcedure.
std::vector<std::string> InputEffects();

// Clears the log and sets the process-wide values the window procedure reads
// to their start values (playing, 500 x 500 window at (0, 0), shader off).
void ResetInputDoubles();
