// text.h - the textures the times and section titles are drawn from.
#pragma once

// Builds the digit and section-title textures.
void BuildTextTextures();
