// Memory for a song's loaded lines: many small pieces handed out in one
// pass, all given back at once when the arena goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Owns blocks of raw memory and the byte buffers it adopts. Nothing handed
// out is given back before the arena itself goes; then everything goes at
// once, with no walk over what was placed in it (what lives there must not
// need its destructor run for its memory, as LineBucket arranges).
class LineArena {
public:
    LineArena() = default;
    ~LineArena();
    LineArena(const LineArena&) = delete;
    LineArena& operator=(const LineArena&) = delete;

    // `size` bytes aligned to `align` (a power of two at most
    // alignof(std::max_align_t)). Amortised O(1); the blocks grow from
    // 16 KiB to 8 MiB, so a small song takes little and a big one few blocks.
    void* Allocate(size_t size, size_t align) {
        // The padding is added to next_, not made into a pointer from a
        // number, so the compiler still knows which block the result is in.
        const size_t pad = (0 - reinterpret_cast<uintptr_t>(next_)) & (uintptr_t{align} - 1);
        if (next_ == nullptr || pad + size > static_cast<size_t>(end_ - next_)) {
            return AllocateInNewBlock(size, align);
        }
        char* at = next_ + pad;
        next_ = at + size;
        return at;
    }

    // A copy of `text` that lives as long as the arena.
    std::string_view Copy(std::string_view text);

    // Keeps `bytes` as long as the arena, unmoved: views into the returned
    // text stay valid (a loader's file bytes, which line texts point into).
    std::string_view Adopt(std::string bytes);

private:
    void* AllocateInNewBlock(size_t size, size_t align);

    struct Block {
        char* memory;
        bool huge; // allocated on a huge-page boundary
    };
    std::vector<Block> blocks_;
    std::vector<std::unique_ptr<std::string>> adopted_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    size_t nextBlockSize_ = size_t{16} << 10;
};
