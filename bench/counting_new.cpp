// counting_new.cpp - replaces the global operator new and delete to count
// the heap allocations the benchmarks make. Kept in its own unit so the
// replacements are never inlined next to the calls they serve.
#include <atomic>
#include <cstdint>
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
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

// Frees what the counting operator new gave.
void operator delete(void* p) noexcept {
    std::free(p);
}

// Frees what the counting operator new gave.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
