// Feeds arbitrary bytes to the input reader, cut into pieces by the first byte, and writes the
// effect of every input that is read, with its width and parameter scaled up into the millions
// and billions by the first byte's high bits. The output is checked line by line as it streams
// and cut off after 256 KiB, so a run stays quick whatever the frame sizes; writing must not
// allocate memory that grows with the width or the parameter.
#include "ticker/effects.h"
#include "ticker/ticker_input.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#define TICKER_FUZZ_COUNTS_ALLOCATIONS 1
#endif

namespace {

// Bytes allocated while `counting` is set; the hooks see every allocation of the process.
bool counting = false;
std::size_t allocatedWhileWriting = 0;

#ifdef TICKER_FUZZ_COUNTS_ALLOCATIONS
void OnMalloc(const volatile void*, std::size_t size) {
    if (counting) {
        allocatedWhileWriting += size;
    }
}
void OnFree(const volatile void*) {}
#endif

constexpr std::int32_t kScales[] = {1, 1000, 1000000, 100000000};

std::int32_t Scaled(std::int32_t value, int scale) {
    const std::int64_t v = static_cast<std::int64_t>(value) * kScales[scale];
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// What lies between "/i " and the line end of every frame of an effect: its exact length, or
// for the centred spread and the rewind its greatest length; -1 where nothing is known.
std::int64_t LineContent(const TickerInput& in, bool& exact) {
    const std::int64_t w = in.width;
    exact = true;
    switch (in.effect) {
    case 0:
    case 6:
        return w + 1;
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
    case 12:
        return w + 3;
    case 5:
        return w + 5;
    case 8:
        return static_cast<std::int64_t>(in.message.size()) + 1;
    case 10:
        return std::max<std::int64_t>(w, 0) + 1;
    case 9:
        exact = false;
        return std::max<std::int64_t>(w, 0) + 1;
    case 11:
        exact = false; // the run back starts with the window partly past the text's end
        return w + 1;
    default:
        return -1;
    }
}

// Checks each line as its bytes go by and refuses everything after the first 256 KiB.
class CheckingSink : public LineSink {
public:
    CheckingSink(std::size_t blockSize, std::int64_t content, bool exact)
        : LineSink(blockSize), content_(content), exact_(exact) {}

protected:
    std::optional<std::string> Deliver(std::string_view bytes) override {
        for (char c : bytes) {
            Check(c);
        }
        total_ += bytes.size();
        if (total_ >= kLimit) {
            return "enough";
        }
        return std::nullopt;
    }

private:
    static constexpr std::size_t kLimit = 1 << 18;

    void Check(char c) {
        // CR appears nowhere but in a line end: the message and the pattern are words.
        if (sawCr_) {
            if (c != '\n' || column_ < 3) {
                std::abort();
            }
            const std::int64_t content = column_ - 3;
            if (content_ >= 0 && (exact_ ? content != content_ : content > content_)) {
                std::abort();
            }
            sawCr_ = false;
            column_ = 0;
            return;
        }
        if (column_ < 3 && c != "/i "[column_]) {
            std::abort();
        }
        if (c == '\r') {
            sawCr_ = true;
            return;
        }
        if (c == '\n') {
            std::abort();
        }
        ++column_;
    }

    std::int64_t content_;
    bool exact_;
    std::int64_t column_ = 0;
    bool sawCr_ = false;
    std::size_t total_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#ifdef TICKER_FUZZ_COUNTS_ALLOCATIONS
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    (void)hooked;
#endif
    if (size == 0) {
        return 0;
    }
    const std::size_t chunk = data[0] % 16 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    StringSource pieces(text, chunk);
    const InputResult cut = ReadTickerInput(pieces);
    const InputResult whole = ReadTickerInput(text);
    // The reader must not depend on how the bytes arrive.
    if (cut.problem != whole.problem || cut.input.message != whole.input.message ||
        cut.input.width != whole.input.width || cut.input.effect != whole.input.effect ||
        cut.input.casePattern != whole.input.casePattern ||
        cut.input.parameter != whole.input.parameter) {
        std::abort();
    }
    if (whole.problem != InputProblem::None) {
        return 0;
    }

    // The message is words joined by single spaces with one behind the last.
    const std::string& m = whole.input.message;
    if (!m.empty() && (m.back() != ' ' || IsSeparator(m.front()))) {
        std::abort();
    }
    for (std::size_t i = 0; i + 1 < m.size(); ++i) {
        if (IsSeparator(m[i]) && (m[i] != ' ' || m[i + 1] == ' ')) {
            std::abort();
        }
    }

    TickerInput in = whole.input;
    in.width = Scaled(in.width, (data[0] >> 4) & 3);
    in.parameter = Scaled(in.parameter, (data[0] >> 6) & 3);
    bool exact = true;
    const std::int64_t content = LineContent(in, exact);
    CheckingSink sink(97 + 4000 * (data[0] & 1), content, exact);
    allocatedWhileWriting = 0;
    counting = true;
    WriteEffect(in, sink);
    counting = false;
    // Writing needs no memory of its own beyond the sink's one block.
    if (allocatedWhileWriting > 4096) {
        std::abort();
    }
    return 0;
}
