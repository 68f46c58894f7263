// A test's way to run out of memory: while a LargeAllocationsFail lives, every allocation of
// at least its size throws std::bad_alloc, as a machine out of memory fails the big ones. The
// program's operator new is replaced (in large_allocations.cpp) to do it.
#pragma once

#include <cstddef>

struct LargeAllocationsFail {
    explicit LargeAllocationsFail(std::size_t bytes);
    ~LargeAllocationsFail();
    LargeAllocationsFail(const LargeAllocationsFail&) = delete;
    LargeAllocationsFail& operator=(const LargeAllocationsFail&) = delete;
};
