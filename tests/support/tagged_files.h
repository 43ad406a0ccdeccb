// tagged_files.h - what tag writers and damage leave in MP3 files, for the
// tests of the loader, mp3decode and the sound path: ID3v2 tags (v2.3 and
// v2.4, with a footer, with a size a faulty writer stored as a plain number),
// text and cover-picture frames whose pictures are full of sync-like words,
// damaged headers, junk; and tracks made with make_track.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

// >> tags

// An ID3v2 tag of the given version around body: its size sync-safe, or as
// a plain 32-bit number (as a faulty writer stores it); with a footer when asked.
inline std::vector<uint8_t> Id3v2Tag(uint8_t version, const std::vector<uint8_t>& body,
                                     bool plainSize = false, bool footer = false) {
    const uint32_t n = (uint32_t)body.size();
    uint8_t size[4];
    for (int i = 0; i < 4; i++) {
        size[i] = plainSize ? (uint8_t)(n >> (24 - 8 * i)) : (uint8_t)(n >> (21 - 7 * i) & 0x7F);
    }
    const uint8_t flags = footer ? 0x10 : 0;
    std::vector<uint8_t> tag;
    tag.reserve(body.size() + 20);
    for (uint8_t b : {(uint8_t)'I', (uint8_t)'D', (uint8_t)'3', version, (uint8_t)0, flags})
        tag.push_back(b);
    for (uint8_t b : size) tag.push_back(b);
    tag.insert(tag.end(), body.begin(), body.end());
    if (footer) {
        for (uint8_t b : {(uint8_t)'3', (uint8_t)'D', (uint8_t)'I', version, (uint8_t)0, flags})
            tag.push_back(b);
        for (uint8_t b : size) tag.push_back(b);
    }
    return tag;
}

// A text frame (TIT2) of an ID3v2.3 tag.
inline std::vector<uint8_t> TitleFrame(const char* title) {
    const uint32_t n = (uint32_t)strlen(title) + 1;
    std::vector<uint8_t> frame;
    for (char c : {'T', 'I', 'T', '2'}) frame.push_back((uint8_t)c);
    for (int i = 0; i < 4; i++) frame.push_back((uint8_t)(n >> (24 - 8 * i)));
    for (int i = 0; i < 3; i++) frame.push_back(0); // flags, text encoding
    for (uint32_t i = 0; i + 1 < n; i++) frame.push_back((uint8_t)title[i]);
    return frame;
}

// An attached-picture frame (APIC) of a picture of bytes bytes that looks
// like compressed data to the frame search: sync-like words everywhere, and
// now and then two false headers a frame apart.
inline std::vector<uint8_t> PictureFrame(size_t bytes) {
    std::vector<uint8_t> picture = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::mt19937 random(77);
    while (picture.size() < bytes) picture.push_back((uint8_t)random());
    for (size_t at = 100; at + 4 < bytes; at += 509) {
        const uint8_t word[4] = {0xFF, 0xFB, 0x90, 0x44};
        for (int i = 0; i < 4; i++) picture[at + i] = word[i];
        if (at % 7 == 0 && at + 417 + 4 < bytes) {
            for (int i = 0; i < 4; i++) picture[at + 417 + i] = word[i];
        }
    }
    const char mime[] = "image/png";
    const uint32_t n = (uint32_t)(1 + sizeof mime + 2 + picture.size());
    std::vector<uint8_t> frame;
    for (char c : {'A', 'P', 'I', 'C'}) frame.push_back((uint8_t)c);
    for (int i = 0; i < 4; i++) frame.push_back((uint8_t)(n >> (24 - 8 * i)));
    for (int i = 0; i < 3; i++) frame.push_back(0); // flags, text encoding
    for (char c : mime) frame.push_back((uint8_t)c);
    frame.push_back(3); // front cover
    frame.push_back(0); // no description
    frame.insert(frame.end(), picture.begin(), picture.end());
    return frame;
}

// a then b.
inline std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// >> damage and junk

// Offsets of the frame headers of an MP3 file without tags, walked by their
// lengths (MPEG-1 Layer III, as make_track writes them) up to an ID3v1 tag.
inline std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& file) {
    static const int32_t kbps[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                     112, 128, 160, 192, 224, 256, 320, 0};
    static const int32_t rates[4] = {44100, 48000, 32000, 0};
    std::vector<size_t> offsets;
    for (size_t p = 0; p + 4 <= file.size() && file[p] == 0xFF && (file[p + 1] & 0xFE) == 0xFA;) {
        const int32_t bitRate = kbps[file[p + 2] >> 4], rate = rates[(file[p + 2] >> 2) & 3];
        if (bitRate == 0 || rate == 0) break;
        offsets.push_back(p);
        p += (size_t)(144000 * bitRate / rate + ((file[p + 2] >> 1) & 1));
    }
    return offsets;
}

// The file with the bit-rate index of every every-th frame's header (from
// frame first on) set to 15, which no header has; the damaged frames' indexes.
inline std::vector<size_t> DamageHeaders(std::vector<uint8_t>* file, size_t first, size_t every) {
    std::vector<size_t> damaged;
    const std::vector<size_t> offsets = FrameOffsets(*file);
    for (size_t i = first; i < offsets.size(); i += every) {
        (*file)[offsets[i] + 2] |= 0xF0;
        damaged.push_back(i);
    }
    return damaged;
}

// bytes of pseudo-random junk.
inline std::vector<uint8_t> Junk(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> junk(bytes);
    std::mt19937 random(seed);
    for (uint8_t& b : junk) b = (uint8_t)random();
    return junk;
}

// >> made tracks

#ifndef _WIN32
// Makes a track of frames frames with make_track (in the build directory) at
// path; false when it could not (make_track or lame missing). make_track is
// built for Linux only.
inline bool MakeTrackFile(int frames, const std::string& path) {
    const std::string command = std::string(TEST_BINARY_DIR) + "/make_track --frames " +
                                std::to_string(frames) + " '" + path + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

// The bytes of a file, empty when it cannot be read.
inline std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(in);
    return bytes;
}

// Writes bytes to path; false when it could not.
inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

// >> what damage may cost

// How the decode of a file with damaged frames compares with the decode of
// the same file undamaged (samplesPerFrame samples a frame in both): each
// damaged frame is missing from it, as the frame walk skips it.
struct DamageComparison {
    size_t frames = 0;         // frames in the damaged decode
    size_t expectedFrames = 0; // frames of the clean decode less the damaged ones
    size_t louder = 0;         // frames with a sample louder than the clean music within 3 frames
    size_t unsettled = 0;      // frames 3 or more after a damage that differ from the clean ones
                               // by more than the synthesis' rounding (2 LSB)
    int32_t loudest = 0;       // the largest magnitude in the damaged decode
};

// Compares the damaged decode with the clean one; damaged holds the indexes
// (in the clean file) of the damaged frames, in order.
inline DamageComparison CompareDamaged(const std::vector<int16_t>& clean,
                                       const std::vector<int16_t>& decoded,
                                       const std::vector<size_t>& damaged, size_t samplesPerFrame) {
    DamageComparison result;
    const size_t cleanFrames = clean.size() / samplesPerFrame;
    result.frames = decoded.size() / samplesPerFrame;
    result.expectedFrames = cleanFrames - damaged.size();
    std::vector<int32_t> cleanPeak(cleanFrames, 0);
    for (size_t i = 0; i < cleanFrames * samplesPerFrame; i++) {
        const int32_t v = std::abs((int32_t)clean[i]);
        if (v > cleanPeak[i / samplesPerFrame]) cleanPeak[i / samplesPerFrame] = v;
    }
    size_t c = 0, next = 0;
    size_t lastDamage = (size_t)-1;
    for (size_t j = 0; j < result.frames && c < cleanFrames; j++, c++) {
        while (next < damaged.size() && damaged[next] == c) {
            lastDamage = c++;
            next++;
        }
        if (c >= cleanFrames) break;
        int32_t peak = 0;
        for (size_t k = 0; k < samplesPerFrame; k++) {
            peak = std::max(peak, std::abs((int32_t)decoded[j * samplesPerFrame + k]));
        }
        result.loudest = std::max(result.loudest, peak);
        int32_t around = 0;
        for (size_t k = c < 3 ? 0 : c - 3; k <= c + 3 && k < cleanFrames; k++) {
            around = std::max(around, cleanPeak[k]);
        }
        // The synthesis carries its rounding error on from slot to slot, so
        // after a lost frame the output may differ from the clean one by 1 LSB.
        if (peak > around + 2) result.louder++;
        const bool settled = lastDamage == (size_t)-1 || c >= lastDamage + 3;
        int32_t difference = 0;
        for (size_t k = 0; k < samplesPerFrame; k++) {
            difference = std::max(difference, std::abs((int32_t)decoded[j * samplesPerFrame + k] -
                                                       clean[c * samplesPerFrame + k]));
        }
        if (settled && difference > 2) result.unsettled++;
    }
    return result;
}
