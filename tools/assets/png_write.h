// png_write.h - a small PNG writer for previews and screenshots: 8-bit grey,
// grey + alpha, RGB or RGBA, stored without compression.
#pragma once

#include <cstdint>

// Writes rows of width x channels bytes (channels 1 grey, 2 grey + alpha,
// 3 RGB, 4 RGBA), top row first. Returns false when the file cannot be
// written or the arguments make no image.
bool WritePng(const char* path, int32_t width, int32_t height, int32_t channels,
              const uint8_t* pixels);
