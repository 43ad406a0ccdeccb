// allocation_count.cpp - the counting replacements of the global operator new
// and delete (see allocation_count.h). Kept in a unit of their own so the
// replacements are never inlined next to the calls they serve.
#include "harness/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int64_t> Allocations; // operator new calls since the start

} // namespace

// Heap allocations of the process so far.
int64_t AllocationCount() {
    return Allocations.load(std::memory_order_relaxed);
}

// Counts every allocation of the process.
void* operator new(std::size_t size) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(size ? size : 1);
    if (!p) std::abort();
    return p;
}
// Arrays are counted the same way.
void* operator new[](std::size_t size) {
    return operator new(size);
}
// Frees what the counting operator new gave.
void operator delete(void* p) noexcept {
    std::free(p);
}
// Frees an array.
void operator delete[](void* p) noexcept {
    std::free(p);
}
// Frees, size known.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
// Frees an array, size known.
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
