// window_pixels.h - a window's pixels as the X server holds them, for the
// end-to-end tests of both programs (link with X11).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// The pixels of a window, 0xRRGGBB.
struct WindowPixels {
    int width = 0, height = 0; // 0 when the window could not be read
    std::vector<uint32_t> rgb; // rows from the top
    // The pixel at (x, y).
    uint32_t At(int x, int y) const { return rgb[(size_t)y * width + x]; }
};

// Reads the pixels of the window with the id ("0x..."); empty when it cannot.
inline WindowPixels ReadWindowPixels(const std::string& id) {
    WindowPixels pixels;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return pixels;
    Window window = (Window)strtoul(id.c_str(), nullptr, 16);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes)) {
        XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height,
                                  AllPlanes, ZPixmap);
        if (image) {
            pixels.width = attributes.width;
            pixels.height = attributes.height;
            pixels.rgb.reserve((size_t)pixels.width * pixels.height);
            for (int y = 0; y < pixels.height; y++)
                for (int x = 0; x < pixels.width; x++)
                    pixels.rgb.push_back((uint32_t)XGetPixel(image, x, y) & 0xFFFFFF);
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return pixels;
}

// The red, green and blue bytes of a pixel.
inline int Red(uint32_t pixel) {
    return (int)(pixel >> 16) & 0xFF;
}
inline int Green(uint32_t pixel) {
    return (int)(pixel >> 8) & 0xFF;
}
inline int Blue(uint32_t pixel) {
    return (int)pixel & 0xFF;
}
