/*
 * Replaces the program's global operator new and delete with malloc and free, so that a living
 * LargeAllocationsFail can make big requests throw through the shared threshold g_failFrom.
 */
#include "testsupport/large_allocations.h"

#include <cstdlib>
#include <new>

namespace {

std::size_t g_failFrom = 0; // 0: every allocation succeeds

} // namespace

LargeAllocationsFail::LargeAllocationsFail(std::size_t bytes) {
    g_failFrom = bytes;
}

LargeAllocationsFail::~LargeAllocationsFail() {
    g_failFrom = 0;
}

void* operator new(std::size_t size) {
    if (g_failFrom != 0 && size >= g_failFrom) {
        throw std::bad_alloc();
    }
    // malloc(0) may give null, which would look like exhausted memory, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
