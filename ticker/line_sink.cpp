/*
 * Holds the sink's slow paths for a piece that does not fit the block: fill the room left, deliver
 * the full block through Drain, and go on from its start until the piece is used up.
 */
#include "ticker/line_sink.h"

#include <algorithm>

LineSink::LineSink(std::size_t blockSize)
    : size_(std::clamp<std::size_t>(blockSize, 1, kMaxBlock)),
      block_(std::make_unique<char[]>(size_)), next_(block_.get()), end_(next_ + size_) {}

LineSink::~LineSink() = default;

void LineSink::Drain() {
    if (next_ != block_.get() && !error_) {
        error_ =
            Deliver(std::string_view(block_.get(), static_cast<std::size_t>(next_ - block_.get())));
    }
    // Rewinds after a failure too, so Put has room for its byte even when output is dropped.
    next_ = block_.get();
}

void LineSink::PutLong(std::string_view text) {
    while (!text.empty()) {
        if (Room() == 0) {
            Drain();
            if (error_) {
                return; // dropped anyway; a piece of gigabytes need not be copied
            }
        }
        // Never 0 here, since an emptied block has room for at least one byte.
        const std::size_t n = std::min(text.size(), Room());
        std::memcpy(next_, text.data(), n);
        next_ += n;
        text.remove_prefix(n);
    }
}

void LineSink::PutRepeatedLong(char c, std::uint64_t count) {
    while (count > 0) {
        if (Room() == 0) {
            Drain();
            if (error_) {
                return;
            }
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, Room()));
        std::memset(next_, c, n);
        next_ += n;
        count -= n;
    }
}
