// files.cpp - reading a whole file in pieces over POSIX open, fstat and read.
//
// Over: open (O_NONBLOCK, O_CLOEXEC), fstat, read, close, fcntl; the program's own
// directory from /proc/self/exe; the user's data directory from
// XDG_DATA_HOME or HOME, the system's from XDG_DATA_DIRS (the XDG base
// directory rules).
// Limitations: only a regular file is read; sizes are 64-bit, but the caller
// refuses what it cannot hold. Why an open failed is told in four kinds
// (missing, denied, not a regular file, other), from errno. Linux only for
// the program's directory.
// Depends on: POSIX and Linux's /proc; nothing of SDL.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

void KeepStandardStreamsOpen() {
    for (int descriptor = 0; descriptor <= 2; descriptor++) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: the one that is closed.
        int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != descriptor) close(opened);
    }
}

// An open file.
struct PlatformFile {
    int descriptor; // POSIX file descriptor
};

// Why the last open of this thread failed.
static thread_local FileOpenFailure LastFailure = FILE_OPEN_MISSING;

FileOpenFailure LastFileOpenFailure() {
    return LastFailure;
}

// The failure an open's errno stands for.
static FileOpenFailure FailureOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return FILE_OPEN_MISSING;
    case EACCES:
    case EPERM:
        return FILE_OPEN_DENIED;
    case ENXIO:
    case ENODEV:
        return FILE_OPEN_NOT_REGULAR;
    default:
        return FILE_OPEN_FAILED;
    }
}

// Opens a regular file for reading; null for anything else. The open never
// blocks (a named pipe without a writer would block a plain open for ever),
// and a directory, pipe, socket or device is refused like a missing file.
PlatformFile* OpenFileForReading(const char* name) {
    int descriptor = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        LastFailure = FailureOf(errno);
        return nullptr;
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        LastFailure = FILE_OPEN_NOT_REGULAR;
        close(descriptor);
        return nullptr;
    }
    return new PlatformFile{descriptor};
}

uint64_t GetFileSize64(PlatformFile* file) {
    struct stat status;
    if (fstat(file->descriptor, &status) != 0 || status.st_size < 0) return 0;
    return (uint64_t)status.st_size;
}

bool ReadFileChunk(PlatformFile* file, void* buffer, uint32_t bytesToRead, uint32_t* bytesRead) {
    ssize_t count;
    do {
        count = read(file->descriptor, buffer, bytesToRead);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        *bytesRead = 0;
        return false;
    }
    *bytesRead = (uint32_t)count;
    return true;
}

void CloseFile(PlatformFile* file) {
    close(file->descriptor);
    delete file;
}

bool GetExecutableDirectory(char* buffer, uint32_t bufferBytes) {
    if (bufferBytes == 0) return false;
    ssize_t length = readlink("/proc/self/exe", buffer, bufferBytes);
    // A result that fills the buffer may have been cut short.
    if (length <= 0 || (size_t)length >= bufferBytes) return false;
    buffer[length] = '\0';
    char* separator = strrchr(buffer, '/');
    if (!separator) return false;
    separator[1] = '\0';
    return true;
}

// $XDG_DATA_HOME/musicdisc/, or $HOME/.local/share/musicdisc/ when it is unset,
// empty or relative (the XDG base directories are absolute paths).
bool GetUserDataDirectory(char* buffer, uint32_t bufferBytes) {
    if (bufferBytes == 0) return false;
    buffer[0] = '\0';
    const char* dataHome = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    const char* base = nullptr;
    const char* below = "/musicdisc/";
    if (dataHome && dataHome[0] == '/') {
        base = dataHome;
    } else if (home && home[0] == '/') {
        base = home;
        below = "/.local/share/musicdisc/";
    } else {
        return false;
    }
    // A trailing separator of the base is not doubled.
    size_t baseLength = strlen(base);
    while (baseLength > 1 && base[baseLength - 1] == '/') baseLength--;
    if (baseLength == 1) baseLength = 0; // the root itself
    int length = snprintf(buffer, bufferBytes, "%.*s%s", (int)baseLength, base, below);
    if (length <= 0 || (uint32_t)length >= bufferBytes) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

// musicdisc/ in the index-th absolute directory of XDG_DATA_DIRS (relative
// entries are skipped, as the XDG rules say), or of its default.
bool GetSystemDataDirectory(uint32_t index, char* buffer, uint32_t bufferBytes) {
    if (bufferBytes == 0) return false;
    buffer[0] = '\0';
    const char* list = getenv("XDG_DATA_DIRS");
    if (!list || list[0] == '\0') list = "/usr/local/share/:/usr/share/";
    for (const char* entry = list;; entry++) {
        const char* end = strchr(entry, ':');
        size_t length = end ? (size_t)(end - entry) : strlen(entry);
        if (length > 0 && entry[0] == '/') {
            if (index == 0) {
                // A trailing separator is not doubled.
                while (length > 1 && entry[length - 1] == '/') length--;
                if (length == 1) length = 0; // the root itself
                int written = snprintf(buffer, bufferBytes, "%.*s/musicdisc/", (int)length, entry);
                if (written <= 0 || (uint32_t)written >= bufferBytes) {
                    buffer[0] = '\0';
                    return false;
                }
                return true;
            }
            index--;
        }
        if (!end) return false;
        entry = end;
    }
}
