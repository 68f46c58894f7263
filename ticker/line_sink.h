// Where effect writers put their frame lines: pieces of the current line, then its CR LF end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace ticker {

// Copies a short piece with inline 16-byte moves, the last one overlapping, instead of a call
// into the library: frame lines are a few dozen bytes, and the call cost more than the copy.
inline void copyShort(char* to, const char* from, std::size_t count) {
    if (count < 16 || count > 256) {
        std::memcpy(to, from, count);
        return;
    }
    const std::size_t whole = (count - 1) / 16;
    for (std::size_t i = 0; i < whole; ++i)
        std::memcpy(to + 16 * i, from + 16 * i, 16);
    std::memcpy(to + count - 16, from + count - 16, 16);
}

// Collects output in one block and hands it on when the block is full, so that a line costs a
// few copies into memory and no call into the system. Pieces of any length are split across
// blocks, so memory stays at one block however wide a frame is.
class LineSink {
public:
    static constexpr std::size_t kMaxBlock = 1 << 20;

    explicit LineSink(std::size_t blockSize);
    virtual ~LineSink();
    LineSink(const LineSink&) = delete;
    LineSink& operator=(const LineSink&) = delete;

    void put(char c) {
        if (next_ == end_)
            drain();
        *next_++ = c;
    }

    void put(std::string_view text) {
        if (text.empty())
            return; // an empty view may hold no pointer at all, which memcpy must not get
        if (text.size() <= room()) {
            copyShort(next_, text.data(), text.size());
            next_ += text.size();
        } else {
            putLong(text);
        }
    }

    void putRepeated(char c, std::int64_t count) {
        if (count <= 0)
            return;
        if (static_cast<std::uint64_t>(count) <= room()) {
            std::memset(next_, c, static_cast<std::size_t>(count));
            next_ += count;
        } else {
            putRepeatedLong(c, static_cast<std::uint64_t>(count));
        }
    }

    void endLine() {
        if (room() < 2) {
            put('\r'); // a line end may straddle two blocks
            put('\n');
            return;
        }
        next_[0] = '\r';
        next_[1] = '\n';
        next_ += 2;
    }

    // Room for count bytes in the block, to be filled and then passed to advance; null when
    // count exceeds a whole block, in which case the pieces have to go through put.
    char* reserve(std::size_t count) {
        if (count > room()) {
            if (count > size_)
                return nullptr;
            drain();
        }
        return next_;
    }
    void advance(std::size_t count) { next_ += count; }

    // Hands on whatever is still in the block.
    void flush() { drain(); }

protected:
    // Takes one block of output; reports a failure by throwing.
    virtual void deliver(std::string_view bytes) = 0;

private:
    std::size_t room() const { return static_cast<std::size_t>(end_ - next_); }

    void drain();
    void putLong(std::string_view text);
    void putRepeatedLong(char c, std::uint64_t count);

    std::size_t size_;
    std::unique_ptr<char[]> block_;
    char* next_;
    char* end_;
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
