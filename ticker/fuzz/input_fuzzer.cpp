// Feeds arbitrary bytes to the input reader, cut into pieces by the first byte, and writes the
// effect of every small input that is read.
#include "effects.h"
#include "ticker_input.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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

    // Keep the written volume small so each run stays quick.
    const TickerInput& in = whole.input;
    if (m.size() <= 64 && in.width <= 64 && in.parameter <= 64) {
        StringSink sink(97);
        WriteEffect(in, sink);
        const std::string out = sink.Take();
        if (!out.empty() &&
            (out.compare(0, 3, "/i ") != 0 || out.compare(out.size() - 2, 2, "\r\n"))) {
            std::abort();
        }
    }
    return 0;
}
