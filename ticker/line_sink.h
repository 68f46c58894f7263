// Where effect writers put their frame lines: pieces of the current line, then its CR LF end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Copies a short piece with inline 16-byte moves, the last one overlapping, instead of a call
// into the library: frame lines are a few dozen bytes, and the call cost more than the copy.
inline void CopyShort(char* to, const char* from, std::size_t count) {
    if (count < 16 || count > 256) {
        std::memcpy(to, from, count);
        return;
    }
    const std::size_t whole = (count - 1) / 16;
    for (std::size_t i = 0; i < whole; ++i) {
        std::memcpy(to + 16 * i, from + 16 * i, 16);
    }
    std::memcpy(to + count - 16, from + count - 16, 16);
}

// Collects output in one block and hands it on when the block is full, so that a line costs a
// few copies into memory and no call into the system. Pieces of any length are split across
// blocks, so memory stays at one block however wide a frame is.
//
// The first failed delivery is kept as the sink's error; from then on output is dropped, and
// writers may ask Failed() to stop early. Flush() gives that error.
class LineSink {
public:
    static constexpr std::size_t kMaxBlock = 1 << 20;

    explicit LineSink(std::size_t blockSize);
    virtual ~LineSink();
    LineSink(const LineSink&) = delete;
    LineSink& operator=(const LineSink&) = delete;

    void Put(char c) {
        if (next_ == end_) {
            Drain();
        }
        *next_++ = c;
    }

    void Put(std::string_view text) {
        if (text.empty()) {
            return; // an empty view may hold no pointer at all, which memcpy must not get
        }
        if (text.size() <= Room()) {
            CopyShort(next_, text.data(), text.size());
            next_ += text.size();
        } else {
            PutLong(text);
        }
    }

    void PutRepeated(char c, std::int64_t count) {
        if (count <= 0) {
            return;
        }
        if (static_cast<std::uint64_t>(count) <= Room()) {
            std::memset(next_, c, static_cast<std::size_t>(count));
            next_ += count;
        } else {
            PutRepeatedLong(c, static_cast<std::uint64_t>(count));
        }
    }

    void EndLine() {
        if (Room() < 2) {
            Put('\r'); // a line end may straddle two blocks
            Put('\n');
            return;
        }
        next_[0] = '\r';
        next_[1] = '\n';
        next_ += 2;
    }

    // Room for count bytes in the block, to be filled and then passed to Advance; null when
    // count exceeds a whole block, in which case the pieces have to go through Put.
    char* Reserve(std::size_t count) {
        if (count > Room()) {
            if (count > size_) {
                return nullptr;
            }
            Drain();
        }
        return next_;
    }
    void Advance(std::size_t count) { next_ += count; }

    // Room left in the block: pieces of up to this many bytes go in without a delivery.
    std::size_t Room() const { return static_cast<std::size_t>(end_ - next_); }
    std::size_t BlockSize() const { return size_; }

    // True once a delivery has failed; everything put since then is dropped.
    bool Failed() const { return error_.has_value(); }

    // Hands on whatever is still in the block; gives the first delivery error, if any.
    std::optional<std::string> Flush() {
        Drain();
        return error_;
    }

protected:
    // Takes one block of output; gives a message naming the problem when it fails.
    virtual std::optional<std::string> Deliver(std::string_view bytes) = 0;

private:
    void Drain();
    void PutLong(std::string_view text);
    void PutRepeatedLong(char c, std::uint64_t count);

    std::size_t size_;
    std::unique_ptr<char[]> block_;
    char* next_;
    char* end_;
    std::optional<std::string> error_;
};

// Keeps all output in memory; the block size only decides how often it is moved over.
class StringSink : public LineSink {
public:
    explicit StringSink(std::size_t blockSize = 4096) : LineSink(blockSize) {}
    std::string Take() {
        Flush();
        return std::move(text_);
    }

protected:
    std::optional<std::string> Deliver(std::string_view bytes) override {
        text_.append(bytes);
        return std::nullopt;
    }

private:
    std::string text_;
};
