// Feeds arbitrary bytes, served in pieces whose size the first byte picks, to the reader of
// ticker files that --check and --preview use, and checks every line against a plain split of
// the same bytes; each frame then goes through the message bar as the preview draws it.
#include "ticker/message_bar.h"
#include "ticker/preview.h"
#include "ticker/ticker_input.h"
#include "ticker/tik_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// The lines as the game ends them: CR LF, a lone CR or a lone LF; a last line without an end
// counts too.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            lines.push_back(bytes.substr(start, i - start));
            i += bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < bytes.size()) {
        lines.push_back(bytes.substr(start));
    }
    return lines;
}

void DrawFrame(MessageBar& bar, std::string_view text, int cycle) {
    bar.Show(text);
    const std::string_view message = BarMessage(text);
    Check(message.size() <= kMessageBarLimit);
    const std::string row = BarRow(message);
    Check(row.size() == static_cast<std::size_t>(BarColumn(message.size())) + message.size() + 2);
    Check(row.compare(row.size() - message.size() - 1, message.size(), message) == 0);
    for (int tick = 0; tick < cycle; ++tick) {
        if (const std::optional<int> colour = bar.Colour()) {
            Check(*colour >= 9 && *colour <= 15);
        }
        AnsiBarRow(bar);
        bar.Tick();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t chunk = data[0] == 0 ? SIZE_MAX : data[0];
    const int speed = kFastestGameSpeed + data[0] % kSlowestGameSpeed;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Ctrl-Z bytes at the very end are DOS's end of file, no part of the last line.
    std::string_view content = bytes;
    while (!content.empty() && content.back() == '\x1a') {
        content.remove_suffix(1);
    }
    const std::vector<std::string_view> expected = SplitLines(content);

    StringSource source(bytes, chunk);
    TikLineReader reader(source);
    MessageBar bar(speed);
    TikLine line;
    std::size_t n = 0;
    while (reader.Next(line)) {
        Check(n < expected.size());
        const std::string_view want = expected[n];
        ++n;
        Check(line.number == static_cast<std::int64_t>(n));
        Check(line.length == want.size());
        Check(line.head == want.substr(0, TikLine::kHeadSize));
        if (const std::optional<std::string_view> text = FrameText(line.head)) {
            DrawFrame(bar, *text, 1 + data[0] % 4);
        }
    }
    Check(n == expected.size());
    Cp437ToUtf8(bytes.substr(0, 256));
    return 0;
}
