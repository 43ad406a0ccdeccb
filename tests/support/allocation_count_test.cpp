// allocation_count_test.cpp - every form of the global operator new is
// counted, and what each gives is freed by its matching delete (in the
// sanitizer build a form that is not replaced is AddressSanitizer's, and its
// memory freed here is an alloc-dealloc mismatch).
#include "harness/allocation_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace {

// One form of operator new with its matching delete: allocates `bytes`,
// writes them, frees them, and says whether the allocation had memory.
struct AllocationForm {
    const char* name;
    bool (*allocateAndFree)(std::size_t bytes);
};

// Writes every byte of p and tells whether p had memory.
bool Touch(void* p, std::size_t bytes) {
    if (!p) return false;
    for (std::size_t i = 0; i < bytes; i++) static_cast<volatile uint8_t*>(p)[i] = (uint8_t)i;
    return true;
}

constexpr std::align_val_t Wide = std::align_val_t(64);

const AllocationForm Forms[] = {
    {"new / delete",
     [](std::size_t n) {
         void* p = ::operator new(n);
         bool ok = Touch(p, n);
         ::operator delete(p);
         return ok;
     }},
    {"new[] / delete[] with size",
     [](std::size_t n) {
         void* p = ::operator new[](n);
         bool ok = Touch(p, n);
         ::operator delete[](p, n);
         return ok;
     }},
    {"new(nothrow) / delete",
     [](std::size_t n) {
         void* p = ::operator new(n, std::nothrow);
         bool ok = Touch(p, n);
         ::operator delete(p);
         return ok;
     }},
    {"new[](nothrow) / delete[]",
     [](std::size_t n) {
         void* p = ::operator new[](n, std::nothrow);
         bool ok = Touch(p, n);
         ::operator delete[](p);
         return ok;
     }},
    {"new(nothrow) / delete(nothrow)",
     [](std::size_t n) {
         void* p = ::operator new(n, std::nothrow);
         bool ok = Touch(p, n);
         ::operator delete(p, std::nothrow);
         return ok;
     }},
    {"aligned new / aligned delete",
     [](std::size_t n) {
         void* p = ::operator new(n, Wide);
         bool ok = Touch(p, n) && reinterpret_cast<uintptr_t>(p) % 64 == 0;
         ::operator delete(p, Wide);
         return ok;
     }},
    {"aligned new[] / aligned delete[] with size",
     [](std::size_t n) {
         void* p = ::operator new[](n, Wide);
         bool ok = Touch(p, n) && reinterpret_cast<uintptr_t>(p) % 64 == 0;
         ::operator delete[](p, n, Wide);
         return ok;
     }},
    {"aligned new(nothrow) / aligned delete(nothrow)",
     [](std::size_t n) {
         void* p = ::operator new(n, Wide, std::nothrow);
         bool ok = Touch(p, n) && reinterpret_cast<uintptr_t>(p) % 64 == 0;
         ::operator delete(p, Wide, std::nothrow);
         return ok;
     }},
    {"aligned new[](nothrow) / aligned delete[]",
     [](std::size_t n) {
         void* p = ::operator new[](n, Wide, std::nothrow);
         bool ok = Touch(p, n) && reinterpret_cast<uintptr_t>(p) % 64 == 0;
         ::operator delete[](p, Wide);
         return ok;
     }},
};

TEST(AllocationCount, CountsEveryFormOfNew) {
    for (const AllocationForm& form : Forms) {
        for (std::size_t bytes : {0, 1, 100}) {
            const int64_t before = AllocationCount();
            EXPECT_TRUE(form.allocateAndFree(bytes)) << form.name << ", " << bytes << " bytes";
            EXPECT_EQ(AllocationCount() - before, 1) << form.name << ", " << bytes << " bytes";
        }
    }
}

} // namespace
