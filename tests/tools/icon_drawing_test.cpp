// icon_drawing_test.cpp - the desktop's icons at each size they are shipped
// in: the 32 x 32 one is the character table, and the larger ones are drawn
// at their size (smooth rings, not the small picture's pixels blown up) and
// still show the same picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "assets/icon.h"
#include "tools/assets/icon_drawing.h"

namespace {

std::vector<uint8_t> Drawn(int size) {
    std::vector<uint8_t> pixels((size_t)size * size * 4);
    DrawIcon(size, pixels.data());
    return pixels;
}

TEST(IconDrawing, ThirtyTwoIsTheCharacterTable) {
    uint8_t art[ICON_SIZE * ICON_SIZE * 4];
    BuildIconPixels(art);
    std::vector<uint8_t> drawn = Drawn(ICON_SIZE);
    EXPECT_EQ(std::vector<uint8_t>(art, art + sizeof art), drawn);
}

TEST(IconDrawing, LargerSizesAreDrawnAtTheirSizeAndShowTheSamePicture) {
    uint8_t art[ICON_SIZE * ICON_SIZE * 4];
    BuildIconPixels(art);
    for (int size : {48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> drawn = Drawn(size);
        // Blown up, every block of size/32 pixels (for 48: the 32-grid's
        // cells rounded) would hold one colour; drawn, the rings' edges run
        // through many of them.
        int step = size / ICON_SIZE;
        int mixedBlocks = 0;
        for (int by = 0; by + step <= size; by += step) {
            for (int bx = 0; bx + step <= size; bx += step) {
                const uint8_t* first = &drawn[((size_t)by * size + bx) * 4];
                bool mixed = false;
                for (int y = by; y < by + step && !mixed; y++) {
                    for (int x = bx; x < bx + step && !mixed; x++) {
                        const uint8_t* pixel = &drawn[((size_t)y * size + x) * 4];
                        for (int c = 0; c < 4; c++) mixed = mixed || pixel[c] != first[c];
                    }
                }
                mixedBlocks += mixed;
            }
        }
        if (size % ICON_SIZE == 0) {
            EXPECT_GT(mixedBlocks, 100) << "blocky";
        }
        // Averaged down to 32 x 32 (alpha-weighted), it is the art: inside
        // each ring (a cell whose neighbours in the art are all of its
        // colour), the alpha and colour close to the art's. The rings' edges
        // are where a drawn circle and the hand-set pixels rightly differ.
        int far = 0, inside = 0;
        for (int y = 1; y + 1 < ICON_SIZE; y++) {
            for (int x = 1; x + 1 < ICON_SIZE; x++) {
                bool uniform = true;
                for (int ny = y - 1; ny <= y + 1; ny++) {
                    for (int nx = x - 1; nx <= x + 1; nx++) {
                        uniform = uniform && IconArt[ny][nx] == IconArt[y][x];
                    }
                }
                if (!uniform) continue;
                inside++;
                double sum[4] = {0, 0, 0, 0};
                int count = 0;
                for (int dy = 0; dy < size; dy++) {
                    if (dy * ICON_SIZE / size != y) continue;
                    for (int dx = 0; dx < size; dx++) {
                        if (dx * ICON_SIZE / size != x) continue;
                        const uint8_t* pixel = &drawn[((size_t)dy * size + dx) * 4];
                        double alpha = pixel[3] / 255.0;
                        for (int c = 0; c < 3; c++) sum[c] += pixel[c] * alpha;
                        sum[3] += alpha;
                        count++;
                    }
                }
                const uint8_t* want = &art[(y * ICON_SIZE + x) * 4];
                double alpha = sum[3] / count * 255.0;
                bool close = std::abs(alpha - want[3]) < 100;
                for (int c = 0; c < 3 && want[3] == 255 && sum[3] > 0; c++) {
                    close = close && std::abs(sum[c] / sum[3] - want[c]) < 60;
                }
                far += !close;
            }
        }
        EXPECT_GT(inside, 150);
        EXPECT_LT(far, inside / 50) << "not the icon's picture";
        // The hole in the middle and the corners are clear; the disc is opaque.
        EXPECT_EQ(drawn[((size_t)(size / 2) * size + size / 2) * 4 + 3], 0);
        EXPECT_EQ(drawn[3], 0);
        EXPECT_EQ(drawn[((size_t)(size / 2) * size + size / 2 + size * 7 / 32) * 4 + 3], 255);
    }
}

} // namespace
