/*
 * Cuts a text into lines and turns their notes into one timeline of codes and ticks. The events
 * are laid end to end in line order, so nothing here models queueing or dropped lines.
 */
#include "sound/music.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>

uint64_t Timeline::TotalTicks() const {
    // The 64-bit start value sets the type of the sum, so it does not wrap at 32 bits as the ticks
    // field would.
    return std::accumulate(events.begin(), events.end(), uint64_t{0},
                           [](uint64_t sum, const TimedEvent& e) { return sum + e.ticks; });
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        size_t stop = end;
        // Takes off one CR at most. On an empty line stop equals start, and text[stop - 1] would
        // lie before this line.
        if (stop > start && text[stop - 1] == '\r') {
            --stop;
        }
        lines.emplace_back(text.substr(start, stop - start));
        // After a final LF start equals the size and the loop ends, so "a\n" gives one line, not
        // an empty second one.
        start = end + 1;
    }
    return lines;
}

Timeline WrittenTimeline(const std::vector<std::string>& lines) {
    Timeline timeline;
    for (const std::string& text : lines) {
        const PlayLine line = ParsePlayLine(text);
        for (SoundEvent e : line.events) {
            timeline.events.push_back({e.code, EventTicks(e)});
        }
    }
    return timeline;
}
