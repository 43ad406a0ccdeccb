// png_write.cpp - PNG output without a compression library: the image data
// goes into zlib "stored" deflate blocks (at most 65535 bytes each), framed by
// the zlib header and Adler-32, in IDAT chunks with their CRC-32.
#include "tools/assets/png_write.h"

#include <cstdio>
#include <vector>

namespace {

// The CRC-32 of PNG chunks (polynomial 0xEDB88320), bit by bit.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Adler-32 of the uncompressed zlib payload.
uint32_t Adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

// Appends a 32-bit big-endian value.
void PutBig32(std::vector<uint8_t>* out, uint32_t value) {
    out->push_back((uint8_t)(value >> 24));
    out->push_back((uint8_t)(value >> 16));
    out->push_back((uint8_t)(value >> 8));
    out->push_back((uint8_t)value);
}

// Appends one chunk: length, type, data, CRC over type and data.
void PutChunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
    PutBig32(out, (uint32_t)data.size());
    size_t typeAt = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    PutBig32(out, Crc32(out->data() + typeAt, data.size() + 4));
}

} // namespace

// Writes the image as a PNG with filter type 0 on every row.
bool WritePng(const char* path, int32_t width, int32_t height, int32_t channels,
              const uint8_t* pixels) {
    static const uint8_t colourTypes[5] = {0, 0, 4, 2, 6}; // by channel count
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4 || !pixels) return false;

    std::vector<uint8_t> raw; // filter byte + row, for every row
    size_t rowBytes = (size_t)width * (size_t)channels;
    raw.reserve((rowBytes + 1) * (size_t)height);
    for (int32_t y = 0; y < height; y++) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels + rowBytes * (size_t)y, pixels + rowBytes * (size_t)(y + 1));
    }

    std::vector<uint8_t> zlib = {0x78, 0x01}; // deflate, 32 KiB window, no preset dictionary
    for (size_t at = 0;;) {
        size_t size = raw.size() - at < 65535 ? raw.size() - at : 65535;
        bool last = at + size == raw.size();
        zlib.push_back(last ? 1 : 0); // BFINAL, BTYPE 00 (stored)
        zlib.push_back((uint8_t)size);
        zlib.push_back((uint8_t)(size >> 8));
        zlib.push_back((uint8_t)~size);
        zlib.push_back((uint8_t)(~size >> 8));
        zlib.insert(zlib.end(), raw.begin() + (long)at, raw.begin() + (long)(at + size));
        at += size;
        if (last) break;
    }
    PutBig32(&zlib, Adler32(raw));

    std::vector<uint8_t> header;
    PutBig32(&header, (uint32_t)width);
    PutBig32(&header, (uint32_t)height);
    header.push_back(8);                     // bits per sample
    header.push_back(colourTypes[channels]); // colour type
    header.push_back(0);                     // deflate
    header.push_back(0);                     // adaptive filtering
    header.push_back(0);                     // no interlace

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(&file, "IHDR", header);
    PutChunk(&file, "IDAT", zlib);
    PutChunk(&file, "IEND", {});

    FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && ok;
}
