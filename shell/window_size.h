// window_size.h - the window's two sizes: 500 x 500 and the double-size
// 1000 x 1000, switched by the window procedure (SizeFactor in
// common/shared_values.h says which is shown).
#pragma once

// Switches between the 500 x 500 and the 1000 x 1000 window, keeping its centre.
void ToggleDoubleSize();
