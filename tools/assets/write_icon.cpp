// write_icon SIZE OUT.png - writes the program's icon as an RGBA PNG of
// SIZE x SIZE pixels for the desktop's icon theme: the 32 x 32 character
// table itself, and any other size drawn at that size (icon_drawing.h).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/assets/icon_drawing.h"
#include "tools/assets/png_write.h"

// Reads the size, draws the icon and writes it.
int main(int argc, char** argv) {
    int size = argc == 3 ? atoi(argv[1]) : 0;
    if (size < ICON_DRAWN_MIN || size > ICON_DRAWN_MAX) {
        fprintf(stderr, "usage: write_icon SIZE OUT.png (SIZE from %d to %d)\n", ICON_DRAWN_MIN,
                ICON_DRAWN_MAX);
        return 1;
    }
    std::vector<uint8_t> pixels((size_t)size * size * 4);
    DrawIcon(size, pixels.data());
    if (!WritePng(argv[2], size, size, 4, pixels.data())) {
        fprintf(stderr, "write_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
