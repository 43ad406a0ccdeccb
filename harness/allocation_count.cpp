// allocation_count.cpp - the counting replacements of the global operator new
// and delete (see allocation_count.h), every form of them: the plain and the
// array forms, their nothrow and aligned kinds, and the deletes that match.
// Kept in a unit of their own so the replacements are never inlined next to
// the calls they serve.
//
// Every form is replaced, not only the plain ones: a form left out is the
// C++ library's or, in a sanitizer build, AddressSanitizer's own, which
// neither counts nor frees with std::free what it gave, so a nothrow new
// (GoogleTest's, the program's) freed by the delete here was an
// alloc-dealloc mismatch, and its allocation went uncounted.
#include "harness/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>
#ifdef _WIN32
#include <malloc.h> // _aligned_malloc: the C runtime of Windows has no aligned_alloc
#endif

namespace {

std::atomic<int64_t> Allocations; // operator new calls since the start

// A counted allocation of at least one byte; null when there is no memory.
void* Allocate(std::size_t size) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

// A counted allocation aligned to alignment (a power of two); null when
// there is no memory. Freed by FreeAligned.
void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = ((size ? size : 1) + align - 1) / align * align;
#ifdef _WIN32
    return _aligned_malloc(rounded, align);
#else
    return std::aligned_alloc(align, rounded);
#endif
}

// Frees what AllocateAligned gave.
void FreeAligned(void* p) {
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}

} // namespace

// Heap allocations of the process so far.
int64_t AllocationCount() {
    return Allocations.load(std::memory_order_relaxed);
}

// Counts every allocation of the process; no memory ends the process.
void* operator new(std::size_t size) {
    void* p = Allocate(size);
    if (!p) std::abort();
    return p;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    void* p = AllocateAligned(size, alignment);
    if (!p) std::abort();
    return p;
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}

// Frees what the counting forms gave, each kind by its own kind of delete.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    FreeAligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    FreeAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    FreeAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    FreeAligned(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    FreeAligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    FreeAligned(p);
}
