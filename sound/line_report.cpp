/*
 * Turns one line of text and its PlayLine parse result into readable wording about length, ignored
 * characters and exceeded limits. LineTooltip parses the line once, then joins what the other
 * functions build from that result. Nothing is kept between calls. Positions in the parse result
 * count from 0, while the columns shown count from 1.
 */
#include "sound/line_report.h"

#include "sound/music.h"

#include <cstdio>

namespace {

constexpr size_t kIgnoredShown = 8; // characters listed before "and N more"

std::string Shown(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Control bytes, DEL and bytes from 0x80 up are shown as hex, so 0x07 becomes \x07. The
    // unsigned copy keeps high bytes from turning negative where char is signed, which would break
    // both the range test and the hex digits.
    if (u < 0x20 || u >= 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", u);
        return hex;
    }
    return std::string("'") + c + "'";
}

} // namespace

std::string CountText(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

LineProblems ProblemsOf(std::string_view line, const PlayLine& parsed) {
    // Filled by position, so this order must match LineProblems. A negative cutFrom means no text
    // was cut, since 0 is a valid position.
    return {static_cast<int64_t>(line.size()) > kZztEditorLineWidth, parsed.cutFrom >= 0,
            parsed.droppedEvents > 0};
}

std::vector<std::string> LineWarnings(std::string_view line, const PlayLine& parsed) {
    std::vector<std::string> warnings;
    const LineProblems problems = ProblemsOf(line, parsed);
    if (problems.cut) {
        warnings.push_back(std::to_string(line.size()) + " characters: ZZT's editor keeps " +
                           std::to_string(kZztEditorLineWidth) + " and cuts the rest");
    }
    if (problems.longText) {
        warnings.push_back("the game reads " + std::to_string(kMaxPlayText) +
                           " characters after PLAY and ignores those from column " +
                           std::to_string(parsed.cutFrom + 1) + " on");
    }
    if (problems.manyEvents) {
        warnings.push_back(std::to_string(kMaxPlayEvents + parsed.droppedEvents) +
                           " events: the game keeps " + std::to_string(kMaxPlayEvents) +
                           " and loses " + CountText(parsed.droppedEvents, "event", "events") +
                           " from column " + std::to_string(parsed.firstDroppedAt + 1) +
                           " on; the 128th event's code fills the sound buffer to 255 bytes, so the"
                           " game takes the line only when no music plays");
    }
    return warnings;
}

std::string LineLengthText(const PlayLine& parsed) {
    const uint64_t ticks = parsed.Ticks();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", TicksToSeconds(ticks));
    return CountText(parsed.events.size(), "event", "events") + ", " +
           CountText(ticks, "tick", "ticks") + ", " + seconds;
}

// The line must be the one that was parsed, because the ignored positions index straight into it.
// The result is empty when nothing was ignored, which LineTooltip uses to leave out its heading.
std::string IgnoredText(std::string_view line, const PlayLine& parsed) {
    int64_t spaces = 0;
    std::vector<int32_t> others;
    for (int32_t at : parsed.ignored) {
        if (line[static_cast<size_t>(at)] == ' ') {
            ++spaces;
        } else {
            others.push_back(at);
        }
    }
    std::string text;
    if (spaces > 0) {
        text = CountText(spaces, "space", "spaces");
    }
    for (size_t i = 0; i < others.size() && i < kIgnoredShown; ++i) {
        // Two spaces, then z at index 9 and q at index 11, give "2 spaces; 'z' at column 10, 'q'
        // at column 12".
        text += text.empty() ? "" : (i == 0 ? "; " : ", ");
        text += Shown(line[static_cast<size_t>(others[i])]) + " at column " +
                std::to_string(others[i] + 1);
    }
    if (others.size() > kIgnoredShown) {
        text += " and " + std::to_string(others.size() - kIgnoredShown) + " more";
    }
    return text;
}

std::string LineTooltip(std::string_view line) {
    const PlayLine parsed = ParsePlayLine(line);
    if (!parsed.isPlay) {
        return "Not a #PLAY command: the game plays nothing for this line";
    }
    std::string tip = LineLengthText(parsed);
    const std::string ignored = IgnoredText(line, parsed);
    if (!ignored.empty()) {
        tip += "\nIgnored by the game: " + ignored;
    }
    for (const std::string& warning : LineWarnings(line, parsed)) {
        tip += "\nWarning: " + warning;
    }
    return tip;
}
