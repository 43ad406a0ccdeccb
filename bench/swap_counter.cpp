// swap_counter.cpp - a library preloaded into the disc (LD_PRELOAD) by
// bench/startup_and_frames.sh: it counts the program's buffer swaps, the
// frames it presents, in the first 8 bytes of the file SWAP_COUNT_FILE names,
// and hands each swap on to SDL.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The shared counter, mapped from the file; null when there is none.
std::atomic<uint64_t>* MapCounter() {
    const char* path = getenv("SWAP_COUNT_FILE");
    if (!path) return nullptr;
    int descriptor = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) return nullptr;
    void* mapped = nullptr;
    if (ftruncate(descriptor, 4096) == 0)
        mapped = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    close(descriptor);
    return mapped == MAP_FAILED ? nullptr : static_cast<std::atomic<uint64_t>*>(mapped);
}

} // namespace

extern "C" void SDL_GL_SwapWindow(void* window) {
    using Swap = void (*)(void*);
    static Swap next = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    static std::atomic<uint64_t>* counter = MapCounter();
    if (next) next(window);
    if (counter) counter->fetch_add(1);
}
