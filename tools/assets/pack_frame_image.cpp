// pack_frame_image.cpp - build-time tool: turns the player picture, a
// 500 x 500 PAM image of tuple type GRAYSCALE_ALPHA, into the C++ source of
// the two delta-coded arrays the program carries (FrameImageLuminance and
// FrameImageAlpha). Each coded byte is the difference modulo 256 between a
// pixel and the one before it, running on across rows from 0.
//
// Usage: pack_frame_image IN.pam OUT.cpp
// Any image that is not exactly that shape is refused with a message and a
// non-zero exit status, so the build stops instead of carrying a wrong picture.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int PICTURE_SIZE = 500;                           // pixels per side
constexpr int PICTURE_PIXELS = PICTURE_SIZE * PICTURE_SIZE; // pixels in total

// What the PAM header says.
struct PamHeader {
    long width;           // WIDTH
    long height;          // HEIGHT
    long depth;           // DEPTH
    long maxval;          // MAXVAL
    std::string tupltype; // TUPLTYPE
};

// Prints a message about the input and ends the tool with status 1.
[[noreturn]] void Fail(const char* path, const char* what) {
    std::fprintf(stderr, "pack_frame_image: %s: %s\n", path, what);
    std::exit(1);
}

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Parses the header lines up to ENDHDR; returns the offset of the first
// pixel byte, or 0 when the header is malformed.
size_t ParsePamHeader(const std::vector<uint8_t>& bytes, PamHeader* header) {
    if (bytes.size() < 3 || std::memcmp(bytes.data(), "P7\n", 3) != 0) return 0;
    *header = PamHeader{-1, -1, -1, -1, ""};
    size_t at = 3;
    while (at < bytes.size()) {
        size_t end = at;
        while (end < bytes.size() && bytes[end] != '\n') end++;
        if (end == bytes.size()) return 0; // header not finished
        std::string line(bytes.begin() + (long)at, bytes.begin() + (long)end);
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line == "ENDHDR") return at;
        size_t space = line.find(' ');
        if (space == std::string::npos) return 0;
        std::string key = line.substr(0, space);
        std::string value = line.substr(space + 1);
        char* rest = nullptr;
        long number = std::strtol(value.c_str(), &rest, 10);
        bool isNumber = !value.empty() && rest && *rest == '\0';
        if (key == "TUPLTYPE") {
            header->tupltype = value;
        } else if (!isNumber) {
            return 0;
        } else if (key == "WIDTH") {
            header->width = number;
        } else if (key == "HEIGHT") {
            header->height = number;
        } else if (key == "DEPTH") {
            header->depth = number;
        } else if (key == "MAXVAL") {
            header->maxval = number;
        } else {
            return 0;
        }
    }
    return 0;
}

// Writes one coded array as a constant definition, 40 values per line.
void WriteArray(FILE* out, const char* name, const std::vector<uint8_t>& pixels, int channel) {
    std::fprintf(out, "const uint8_t %s[FRAME_IMAGE_BYTES] = {\n", name);
    uint8_t previous = 0;
    for (int i = 0; i < PICTURE_PIXELS; i++) {
        uint8_t value = pixels[(size_t)i * 2 + (size_t)channel];
        std::fprintf(out, "%u,", (unsigned)(uint8_t)(value - previous));
        previous = value;
        if (i % 40 == 39) std::fputc('\n', out);
    }
    std::fprintf(out, "};\n");
}

} // namespace

// Reads the picture, checks its shape and writes the coded arrays.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pack_frame_image IN.pam OUT.cpp\n");
        return 2;
    }
    const char* inPath = argv[1];
    const char* outPath = argv[2];

    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(inPath, &bytes)) Fail(inPath, "cannot be read");
    PamHeader header;
    size_t start = ParsePamHeader(bytes, &header);
    if (start == 0) Fail(inPath, "not a PAM (P7) image with a complete header");
    if (header.width != PICTURE_SIZE || header.height != PICTURE_SIZE) {
        Fail(inPath, "the picture must be 500 x 500 pixels");
    }
    if (header.depth != 2 || header.maxval != 255 || header.tupltype != "GRAYSCALE_ALPHA") {
        Fail(inPath, "the picture must be GRAYSCALE_ALPHA with depth 2 and maxval 255");
    }
    if (bytes.size() - start != (size_t)PICTURE_PIXELS * 2) {
        Fail(inPath, "the pixel data is not exactly 500 x 500 x 2 bytes");
    }
    std::vector<uint8_t> pixels(bytes.begin() + (long)start, bytes.end());

    FILE* out = std::fopen(outPath, "wb");
    if (!out) Fail(outPath, "cannot be written");
    std::fprintf(out, "// Generated by pack_frame_image from the player picture; do not edit.\n");
    std::fprintf(out, "#include \"gfx/frame_image.h\"\n\n");
    WriteArray(out, "FrameImageLuminance", pixels, 0);
    WriteArray(out, "FrameImageAlpha", pixels, 1);
    if (std::fclose(out) != 0) Fail(outPath, "cannot be written");
    return 0;
}
