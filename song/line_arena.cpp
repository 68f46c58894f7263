#include "line_arena.h"

#include <algorithm>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// Big blocks start on a 2 MiB boundary and ask the kernel for huge pages:
// a loaded song's lines are written once, front to back, and one fault per
// 2 MiB instead of one per 4 KiB is most of what filling them costs.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMaxBlock = size_t{8} << 20;

} // namespace

void LineArena::BlockDelete::operator()(char* block) const {
    ::operator delete (block, std::align_val_t{kHugePage});
}

void* LineArena::AllocateInNewBlock(size_t size, size_t align) {
    const size_t blockSize = std::max(nextBlockSize_, size + align);
    nextBlockSize_ = std::min(nextBlockSize_ * 2, kMaxBlock);
    // Left untouched here: pages are first touched when used.
    auto* block = static_cast<char*>(::operator new (blockSize, std::align_val_t{kHugePage}));
#ifdef __linux__
    if (blockSize >= kHugePage) {
        madvise(block, blockSize / kHugePage * kHugePage, MADV_HUGEPAGE); // a hint; may fail
    }
#endif
    blocks_.emplace_back(block);
    next_ = block;
    end_ = block + blockSize;
    return Allocate(size, align);
}

std::string_view LineArena::Copy(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    auto* at = static_cast<char*>(Allocate(text.size(), 1));
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
}

std::string_view LineArena::Adopt(std::string bytes) {
    adopted_.push_back(std::make_unique<std::string>(std::move(bytes)));
    return *adopted_.back();
}
