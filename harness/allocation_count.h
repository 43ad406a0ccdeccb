// allocation_count.h - a count of the heap allocations of a test program or
// benchmark: linking allocation_count.cpp replaces the global operator new
// and delete with ones that count, so a check can show that drawing code
// allocates nothing.
#pragma once

#include <cstdint>

// Number of operator new calls since the process started.
int64_t AllocationCount();
