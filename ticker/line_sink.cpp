#include "line_sink.h"

#include <algorithm>

namespace ticker {

LineSink::LineSink(std::size_t blockSize)
    : size_(std::clamp<std::size_t>(blockSize, 1, kMaxBlock)),
      block_(std::make_unique<char[]>(size_)), next_(block_.get()), end_(next_ + size_) {}

LineSink::~LineSink() = default;

void LineSink::drain() {
    if (next_ != block_.get()) {
        deliver(std::string_view(block_.get(), static_cast<std::size_t>(next_ - block_.get())));
        next_ = block_.get();
    }
}

void LineSink::putLong(std::string_view text) {
    while (!text.empty()) {
        if (room() == 0)
            drain();
        const std::size_t n = std::min(text.size(), room());
        std::memcpy(next_, text.data(), n);
        next_ += n;
        text.remove_prefix(n);
    }
}

void LineSink::putRepeatedLong(char c, std::uint64_t count) {
    while (count > 0) {
        if (room() == 0)
            drain();
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, room()));
        std::memset(next_, c, n);
        next_ += n;
        count -= n;
    }
}

} // namespace ticker
