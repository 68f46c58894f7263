// Where effect writers put their frame lines: pieces of the current line, then its CR LF end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace ticker {

// Collects output in one buffer and hands it on in large blocks, so that a line costs a few
// appends and no call into the system.
class LineSink {
public:
    explicit LineSink(std::size_t blockSize) : blockSize_(std::max<std::size_t>(blockSize, 1)) {
        buffer_.reserve(std::min<std::size_t>(blockSize_, 1 << 20) + 64);
    }
    virtual ~LineSink() = default;
    LineSink(const LineSink&) = delete;
    LineSink& operator=(const LineSink&) = delete;

    void put(char c) { buffer_.push_back(c); }

    void put(std::string_view text) {
        if (text.size() >= blockSize_) {
            // A piece of a very wide frame skips the buffer, so memory stays at one block.
            drain();
            deliver(text);
            return;
        }
        buffer_.append(text);
        if (buffer_.size() >= blockSize_)
            drain();
    }

    void putRepeated(char c, std::int64_t count) {
        while (count > 0) {
            // Fill the block up and pass it on, so a run of any length costs one block of memory.
            const std::size_t room = blockSize_ > buffer_.size() ? blockSize_ - buffer_.size() : 1;
            const std::size_t n = std::min(static_cast<std::size_t>(count), room);
            buffer_.append(n, c);
            count -= static_cast<std::int64_t>(n);
            if (buffer_.size() >= blockSize_)
                drain();
        }
    }

    void endLine() {
        buffer_.append("\r\n", 2);
        if (buffer_.size() >= blockSize_)
            drain();
    }

    // Hands on whatever is still buffered.
    void flush() { drain(); }

protected:
    // Takes one block of output; reports a failure by throwing.
    virtual void deliver(std::string_view bytes) = 0;

private:
    void drain() {
        if (!buffer_.empty()) {
            deliver(buffer_);
            buffer_.clear();
        }
    }

    std::size_t blockSize_;
    std::string buffer_;
};

// Keeps all output in memory; the block size only decides how often it is moved over.
class StringSink : public LineSink {
public:
    explicit StringSink(std::size_t blockSize = 4096) : LineSink(blockSize) {}
    std::string take() {
        flush();
        return std::move(text_);
    }

protected:
    void deliver(std::string_view bytes) override { text_.append(bytes); }

private:
    std::string text_;
};

} // namespace ticker
