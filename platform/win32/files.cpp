// files.cpp (Win32) - whole-file reading over CreateFileA and ReadFile, and
// the directory of the running program.
//
// Only a regular file on a disk is opened: a directory cannot be opened this
// way, and a device, pipe or console (GetFileType other than FILE_TYPE_DISK)
// is refused like a missing file, so a read never blocks on one.
//
// Over: CreateFileA, GetFileType, GetFileAttributesA, GetFileSizeEx,
// ReadFile, CloseHandle, GetModuleFileNameA.
// Limitations: ANSI paths (the track's name is ASCII); no user's data
// directory for the track (it lies beside the program). Why an open failed
// is told from GetLastError; a directory, which refuses the open as access
// denied, is told apart by GetFileAttributesA.
// Depends on: kernel32.
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <new>

// An open file.
struct PlatformFile {
    HANDLE handle; // the Win32 file handle
};

// Why the last open of this thread failed.
static thread_local FileOpenFailure LastFailure = FILE_OPEN_MISSING;

FileOpenFailure LastFileOpenFailure() {
    return LastFailure;
}

// The failure of a CreateFileA on the name, from its last error. A directory
// refuses the open as access denied; it is told apart by its attributes.
static FileOpenFailure FailureOf(const char* name, DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return FILE_OPEN_MISSING;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: {
        DWORD attributes = GetFileAttributesA(name);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return FILE_OPEN_NOT_REGULAR;
        return FILE_OPEN_DENIED;
    }
    default:
        return FILE_OPEN_FAILED;
    }
}

// A Windows program of the GUI subsystem writes its messages to no console:
// a missing standard handle takes nothing else's place.
void KeepStandardStreamsOpen() {}

// CreateFileA: GENERIC_READ, shared for reading, the file must exist.
PlatformFile* OpenFileForReading(const char* name) {
    if (!name) {
        LastFailure = FILE_OPEN_MISSING;
        return nullptr;
    }
    HANDLE handle =
        CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        LastFailure = FailureOf(name, GetLastError());
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        LastFailure = FILE_OPEN_NOT_REGULAR;
        CloseHandle(handle);
        return nullptr;
    }
    PlatformFile* file = new (std::nothrow) PlatformFile{handle};
    if (!file) {
        LastFailure = FILE_OPEN_FAILED;
        CloseHandle(handle);
    }
    return file;
}

// GetFileSizeEx: the size in full 64 bits; 0 when it cannot be had.
uint64_t GetFileSize64(PlatformFile* file) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file->handle, &size) || size.QuadPart < 0) return 0;
    return (uint64_t)size.QuadPart;
}

// ReadFile of up to bytesToRead bytes; 0 bytes at the end of the file.
bool ReadFileChunk(PlatformFile* file, void* buffer, uint32_t bytesToRead, uint32_t* bytesRead) {
    DWORD count = 0;
    BOOL ok = ReadFile(file->handle, buffer, bytesToRead, &count, nullptr);
    *bytesRead = ok ? (uint32_t)count : 0;
    return ok != 0;
}

// CloseHandle and the record.
void CloseFile(PlatformFile* file) {
    CloseHandle(file->handle);
    delete file;
}

// GetModuleFileNameA of the program, cut after the last backslash.
bool GetExecutableDirectory(char* buffer, uint32_t bufferBytes) {
    if (!buffer || bufferBytes == 0) return false;
    DWORD length = GetModuleFileNameA(nullptr, buffer, bufferBytes);
    // A name that filled the buffer may have been cut short.
    if (length == 0 || length >= bufferBytes) {
        buffer[0] = 0;
        return false;
    }
    for (DWORD i = length; i > 0; i--) {
        if (buffer[i - 1] == '\\') {
            buffer[i] = 0;
            return true;
        }
    }
    buffer[0] = 0;
    return false;
}

// Windows has no such place for the disc: the track lies beside the program
// or in the working directory.
bool GetUserDataDirectory(char* buffer, uint32_t bufferBytes) {
    if (buffer && bufferBytes > 0) buffer[0] = 0;
    return false;
}

// Nor a system-wide one: the Windows package puts the track beside the program.
bool GetSystemDataDirectory(uint32_t, char* buffer, uint32_t bufferBytes) {
    if (buffer && bufferBytes > 0) buffer[0] = 0;
    return false;
}
