// write_icon SIZE OUT.png - writes the program's icon as an RGBA PNG of
// SIZE x SIZE pixels (a whole multiple of the icon's 32, each pixel repeated)
// for the desktop's icon theme.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "assets/icon.h"
#include "tools/assets/png_write.h"

// Reads the size, scales the icon up and writes it.
int main(int argc, char** argv) {
    int size = argc == 3 ? atoi(argv[1]) : 0;
    if (size < ICON_SIZE || size % ICON_SIZE != 0 || size > 16 * ICON_SIZE) {
        fprintf(stderr, "usage: write_icon SIZE OUT.png (SIZE a multiple of %d up to %d)\n",
                ICON_SIZE, 16 * ICON_SIZE);
        return 1;
    }
    uint8_t icon[ICON_SIZE * ICON_SIZE * 4];
    BuildIconPixels(icon);
    const int scale = size / ICON_SIZE;
    std::vector<uint8_t> pixels((size_t)size * size * 4);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            for (int c = 0; c < 4; c++)
                pixels[((size_t)y * size + x) * 4 + c] =
                    icon[((y / scale) * ICON_SIZE + x / scale) * 4 + c];
    if (!WritePng(argv[2], size, size, 4, pixels.data())) {
        fprintf(stderr, "write_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
