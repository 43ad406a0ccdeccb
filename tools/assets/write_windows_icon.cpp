// write_windows_icon.cpp - writes the program's window icon as a Windows icon
// file (.ico) for the resource compiler, with an image at each size Windows
// asks for (16 for small icons and the title bar, 24, 32 for the task bar and
// Alt+Tab, 48 and 64 for Explorer's views, 256 for its large ones), so that
// Windows never has to scale one itself. Each image is 32-bit BGRA with its
// alpha, rows from the bottom, followed by the 1-bit mask of the clear pixels.
// The 32 x 32 image is the icon itself; the larger ones are drawn at their
// own size (icon_drawing.h, as the desktop's PNG icons are), not its pixels
// blown up; the smaller ones average the icon's pixels they cover (alpha-
// weighted).
//
//   write_windows_icon OUT.ico
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/icon.h"
#include "tools/assets/icon_drawing.h"

namespace {

// The sizes of the images, in the order they are written.
constexpr int ImageSizes[] = {16, 24, 32, 48, 64, 256};
constexpr int IMAGE_COUNT = sizeof ImageSizes / sizeof ImageSizes[0];

// Appends a little-endian value of the given byte count.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back((uint8_t)(value >> (8 * i)));
}

// The length of the overlap of [a0, a1) and [b0, b1).
double Overlap(double a0, double a1, double b0, double b1) {
    double low = a0 > b0 ? a0 : b0, high = a1 < b1 ? a1 : b1;
    return high > low ? high - low : 0;
}

// The icon's RGBA pixels (rows from the top) resampled to size x size: each
// pixel is the area-weighted mean of the icon pixels it covers, colours
// weighted by their alpha so that clear pixels lend no colour.
std::vector<uint8_t> Resample(const uint8_t* rgba, int size) {
    std::vector<uint8_t> out((size_t)size * size * 4);
    const double scale = (double)ICON_SIZE / size; // icon pixels per image pixel
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            double sum[4] = {0, 0, 0, 0}, area = 0;
            for (int sy = (int)(y * scale); sy < ICON_SIZE && sy < (y + 1) * scale; sy++) {
                double wy = Overlap(y * scale, (y + 1) * scale, sy, sy + 1);
                for (int sx = (int)(x * scale); sx < ICON_SIZE && sx < (x + 1) * scale; sx++) {
                    double w = wy * Overlap(x * scale, (x + 1) * scale, sx, sx + 1);
                    const uint8_t* p = rgba + (sy * ICON_SIZE + sx) * 4;
                    for (int c = 0; c < 3; c++) sum[c] += w * p[3] * p[c];
                    sum[3] += w * p[3];
                    area += w;
                }
            }
            uint8_t* q = out.data() + ((size_t)y * size + x) * 4;
            double alpha = sum[3] / area;
            for (int c = 0; c < 3; c++) q[c] = sum[3] > 0 ? (uint8_t)(sum[c] / sum[3] + 0.5) : 0;
            q[3] = (uint8_t)(alpha + 0.5);
        }
    }
    return out;
}

// One image as the icon file stores it: the bitmap header (whose height
// counts the colour rows and the mask rows), the BGRA rows from the bottom,
// the mask rows (a set bit is a clear pixel).
std::vector<uint8_t> ImageData(const std::vector<uint8_t>& rgba, int size) {
    const uint32_t maskRowBytes = ((size + 31) / 32) * 4;
    std::vector<uint8_t> out;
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
            const uint8_t* p = rgba.data() + ((size_t)y * size + x) * 4;
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            out.push_back(p[3]);
        }
    }
    for (int y = size - 1; y >= 0; y--) {
        std::vector<uint8_t> row(maskRowBytes, 0);
        for (int x = 0; x < size; x++) {
            if (rgba[((size_t)y * size + x) * 4 + 3] == 0) row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The whole icon file: the directory of the images, then the images.
std::vector<uint8_t> IconFile(const uint8_t* rgba) {
    std::vector<std::vector<uint8_t>> images;
    for (int size : ImageSizes) {
        if (size > ICON_SIZE) {
            std::vector<uint8_t> drawn((size_t)size * size * 4);
            DrawIcon(size, drawn.data());
            images.push_back(ImageData(drawn, size));
        } else {
            images.push_back(ImageData(Resample(rgba, size), size));
        }
    }
    std::vector<uint8_t> out;
    // ICONDIR: reserved, type 1 (icon), the image count.
    Put(out, 0, 2);
    Put(out, 1, 2);
    Put(out, IMAGE_COUNT, 2);
    uint32_t offset = 6 + 16 * IMAGE_COUNT;
    for (int i = 0; i < IMAGE_COUNT; i++) {
        // ICONDIRENTRY: width and height (0 for 256), colours, reserved,
        // planes, bits per pixel, bytes, offset.
        Put(out, ImageSizes[i] & 0xFF, 1);
        Put(out, ImageSizes[i] & 0xFF, 1);
        Put(out, 0, 1);
        Put(out, 0, 1);
        Put(out, 1, 2);
        Put(out, 32, 2);
        Put(out, (uint32_t)images[i].size(), 4);
        Put(out, offset, 4);
        offset += (uint32_t)images[i].size();
    }
    for (const std::vector<uint8_t>& image : images)
        out.insert(out.end(), image.begin(), image.end());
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
