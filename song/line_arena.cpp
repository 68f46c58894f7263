#include "song/line_arena.h"

#include <algorithm>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// Blocks of 2 MiB and more start on a 2 MiB boundary and ask for huge pages:
// a loaded song's lines are written once, front to back, and one fault per
// 2 MiB instead of one per 4 KiB is most of what filling them costs.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMaxBlock = size_t{8} << 20;

} // namespace

LineArena::~LineArena() {
    for (const Block& block : blocks_) {
        if (block.huge) {
            ::operator delete (block.memory, std::align_val_t{kHugePage});
        } else {
            ::operator delete(block.memory);
        }
    }
}

void* LineArena::AllocateInNewBlock(size_t size, size_t align) {
    const size_t blockSize = std::max(nextBlockSize_, size + align);
    nextBlockSize_ = std::min(nextBlockSize_ * 2, kMaxBlock);
    blocks_.reserve(blocks_.size() + 1); // so that the push below cannot throw and leak
    // Left untouched here: pages are first touched when used.
    const bool huge = blockSize >= kHugePage;
    auto* memory = static_cast<char*>(huge ? ::operator new (blockSize, std::align_val_t{kHugePage})
                                           : ::operator new(blockSize));
#ifdef __linux__
    if (huge) {
        madvise(memory, blockSize / kHugePage * kHugePage, MADV_HUGEPAGE); // a hint; may fail
    }
#endif
    blocks_.push_back({memory, huge});
    next_ = memory;
    end_ = memory + blockSize;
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
