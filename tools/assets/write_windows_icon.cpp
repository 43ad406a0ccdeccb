// write_windows_icon.cpp - writes the program's window icon as a Windows icon file
// (.ico) for the resource compiler: one 32 x 32 image of 32-bit BGRA pixels
// with its alpha, rows from the bottom, and the 1-bit mask of the clear
// pixels after it.
//
//   write_windows_icon OUT.ico
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/icon.h"

namespace {

// Appends a little-endian value of the given byte count.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back((uint8_t)(value >> (8 * i)));
}

// The whole icon file of the given RGBA pixels (rows from the top).
std::vector<uint8_t> IconFile(const uint8_t* rgba) {
    constexpr int size = ICON_SIZE;
    constexpr uint32_t maskRowBytes = ((size + 31) / 32) * 4;
    constexpr uint32_t imageBytes = 40 + size * size * 4 + maskRowBytes * size;
    std::vector<uint8_t> out;
    // ICONDIR: reserved, type 1 (icon), one image.
    Put(out, 0, 2);
    Put(out, 1, 2);
    Put(out, 1, 2);
    // ICONDIRENTRY: width, height, colours, reserved, planes, bits, bytes, offset.
    Put(out, size, 1);
    Put(out, size, 1);
    Put(out, 0, 1);
    Put(out, 0, 1);
    Put(out, 1, 2);
    Put(out, 32, 2);
    Put(out, imageBytes, 4);
    Put(out, 6 + 16, 4);
    // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
    Put(out, 40, 4);
    Put(out, size, 4);
    Put(out, size * 2, 4);
    Put(out, 1, 2);
    Put(out, 32, 2);
    Put(out, 0, 4); // BI_RGB
    Put(out, size * size * 4 + maskRowBytes * size, 4);
    Put(out, 0, 4);
    Put(out, 0, 4);
    Put(out, 0, 4);
    Put(out, 0, 4);
    for (int y = size - 1; y >= 0; y--) {
        for (int x = 0; x < size; x++) {
            const uint8_t* p = rgba + (y * size + x) * 4;
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            out.push_back(p[3]);
        }
    }
    // The mask: a set bit is a clear pixel.
    for (int y = size - 1; y >= 0; y--) {
        std::vector<uint8_t> row(maskRowBytes, 0);
        for (int x = 0; x < size; x++) {
            if (rgba[(y * size + x) * 4 + 3] == 0) row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

} // namespace

// Writes the icon file named on the command line.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_windows_icon OUT.ico\n");
        return 2;
    }
    static uint8_t rgba[ICON_SIZE * ICON_SIZE * 4];
    BuildIconPixels(rgba);
    std::vector<uint8_t> file = IconFile(rgba);
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "write_windows_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "write_windows_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
