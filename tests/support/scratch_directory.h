// scratch_directory.h - a fresh, empty working directory for a test that
// writes the files the program reads from its working directory (the
// track): made under the system's temporary directory, entered, and left
// and removed with everything in it afterwards. The same on Linux and
// Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

// A test's own working directory and the one it came from.
struct ScratchDirectory {
    std::filesystem::path path;     // the fresh directory; empty when none was made
    std::filesystem::path previous; // the working directory before it was entered
};

// Makes a fresh directory named prefix and a random number under the
// temporary directory and makes it the working directory; false when it
// cannot.
inline bool EnterScratchDirectory(ScratchDirectory* scratch, const std::string& prefix) {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return false;
    std::random_device seed;
    std::mt19937_64 random(((uint64_t)seed() << 32) | seed());
    for (int attempt = 0; attempt < 100; attempt++) {
        std::filesystem::path path = base / (prefix + std::to_string(random() % 1000000000u));
        if (!std::filesystem::create_directory(path, error) || error) continue;
        scratch->previous = std::filesystem::current_path(error);
        if (error) return false;
        std::filesystem::current_path(path, error);
        if (error) return false;
        scratch->path = path;
        return true;
    }
    return false;
}

// Goes back to the working directory before and removes the scratch
// directory with all it holds; false when either fails.
inline bool LeaveScratchDirectory(ScratchDirectory* scratch) {
    if (scratch->path.empty()) return true;
    std::error_code error;
    std::filesystem::current_path(scratch->previous, error);
    if (error) return false;
    std::filesystem::remove_all(scratch->path, error);
    scratch->path.clear();
    return !error;
}

// Writes the bytes as the whole of the file at path; false when it cannot.
inline bool WriteWholeFile(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}
