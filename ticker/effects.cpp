#include "effects.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace ticker {
namespace {

using Index = std::int64_t;

// The text the window slides over: lead spaces, the message, then spaces up to size. The spaces
// are never stored, so a wide window costs no memory beyond the message.
struct PaddedText {
    std::string_view message;
    Index lead = 0;
    Index size = 0;

    // The part of [pos, pos + count) that lies inside the text, as spaces, message bytes and
    // spaces again.
    struct Slice {
        Index spacesBefore = 0;
        std::string_view text;
        Index spacesAfter = 0;
    };

    Slice slice(Index pos, Index count) const {
        const Index begin = std::clamp<Index>(pos, 0, size);
        const Index end = std::clamp<Index>(pos + std::max<Index>(count, 0), begin, size);
        const Index messageBegin = lead;
        const Index messageEnd = lead + static_cast<Index>(message.size());
        Slice s;
        s.spacesBefore = std::max<Index>(0, std::min(end, messageBegin) - begin);
        const Index textBegin = std::max(begin, messageBegin);
        const Index textEnd = std::min(end, messageEnd);
        if (textEnd > textBegin)
            s.text = message.substr(static_cast<std::size_t>(textBegin - lead),
                                    static_cast<std::size_t>(textEnd - textBegin));
        s.spacesAfter = std::max<Index>(0, end - std::max(begin, messageEnd));
        return s;
    }
};

void put(LineSink& out, const PaddedText::Slice& s) {
    out.putRepeated(' ', s.spacesBefore);
    out.put(s.text);
    out.putRepeated(' ', s.spacesAfter);
}

constexpr char toLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
constexpr char toUpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

struct Brackets {
    std::string_view open;
    std::string_view close;
};

// Effect types 0 to 4: the window text between these, then one space.
constexpr Brackets kScrollBrackets[] = {{"", ""}, {"[", "]"}, {"{", "}"}, {"(", ")"}, {"<", ">"}};

// Effect type 5 takes these in turn, one frame each, starting again after the last.
constexpr Brackets kCyclingBrackets[] = {{"| ", " |"}, {"( ", " )"}, {"< ", " >"}, {"( ", " )"}};

struct BoxStyle {
    char upperLeft, upperRight;
    Brackets text;
    char lowerLeft, lowerRight;
};

constexpr BoxStyle kBoxPages = {'<', '>', {"(", ")"}, '<', '>'};
constexpr BoxStyle kSlantedBoxPages = {'/', '/', {"|", "|"}, '\\', '\\'};

enum class Writer { None, Scroll, Cycling, CasePattern, Box, LetterSlide, Spread, Rewind };

// Which writer each effect type from 0 up selects; any type outside the table writes nothing.
constexpr Writer kWriters[] = {
    Writer::Scroll,  Writer::Scroll,      Writer::Scroll, Writer::Scroll,      Writer::Scroll,
    Writer::Cycling, Writer::CasePattern, Writer::Box,    Writer::LetterSlide, Writer::Spread,
    Writer::Spread,  Writer::Rewind,      Writer::Box,
};

Writer writerFor(std::int32_t effect) {
    if (effect < 0 || effect >= static_cast<std::int32_t>(std::size(kWriters)))
        return Writer::None;
    return kWriters[effect];
}

void writeBracketed(LineSink& out, const Brackets& b, const PaddedText::Slice& window) {
    out.put("/i ");
    out.put(b.open);
    put(out, window);
    out.put(b.close);
    out.put(' ');
    out.endLine();
}

void writeCasePattern(LineSink& out, const PaddedText::Slice& window, std::string_view pattern,
                      std::string& scratch) {
    scratch.assign(static_cast<std::size_t>(window.spacesBefore), ' ');
    scratch.append(window.text);
    scratch.append(static_cast<std::size_t>(window.spacesAfter), ' ');
    // Columns past the end of the pattern take upper case, like any character but "0".
    for (std::size_t i = 0; i < scratch.size(); ++i)
        scratch[i] = i < pattern.size() && pattern[i] == '0' ? toLowerAscii(scratch[i])
                                                             : toUpperAscii(scratch[i]);
    out.put("/i ");
    out.put(scratch);
    out.put(' ');
    out.endLine();
}

void writeBoxFrame(LineSink& out, const BoxStyle& style, Index width,
                   const PaddedText::Slice& window) {
    auto edge = [&](char left, char fill, char right) {
        out.put("/i ");
        out.put(left);
        out.putRepeated(fill, width);
        out.put(right);
        out.put(' ');
        out.endLine();
    };
    edge('-', '-', '-');
    edge(style.upperLeft, '=', style.upperRight);
    for (Index i = 0; i < width / 2; ++i)
        writeBracketed(out, style.text, window);
    edge(style.lowerLeft, '=', style.lowerRight);
}

// Both passes of the window over the padded message, for every writer but the letter slide
// and the spreads.
void writeSlidingPasses(const TickerInput& in, Writer writer, LineSink& out) {
    const Index width = in.width;
    const PaddedText text{in.message, width, 2 * width - 1 + static_cast<Index>(in.message.size())};
    const BoxStyle& box = in.effect == 12 ? kSlantedBoxPages : kBoxPages;
    std::size_t phase = 0;
    std::string scratch;

    for (Index pos = 0; pos < text.size - width; ++pos) {
        const PaddedText::Slice window = text.slice(pos, width);
        switch (writer) {
        case Writer::Scroll:
            writeBracketed(out, kScrollBrackets[in.effect], window);
            break;
        case Writer::Rewind:
            writeBracketed(out, kScrollBrackets[0], window);
            break;
        case Writer::Cycling:
            writeBracketed(out, kCyclingBrackets[phase], window);
            phase = (phase + 1) % std::size(kCyclingBrackets);
            break;
        case Writer::CasePattern:
            writeCasePattern(out, window, in.casePattern, scratch);
            break;
        case Writer::Box:
            writeBoxFrame(out, box, width, window);
            pos += width - 1; // the next page starts a whole window further on
            break;
        default:
            break;
        }
    }

    if (writer != Writer::Rewind)
        return;
    // The message runs back, faster step by step up to a quarter of the window per frame.
    const Index maxStep = width / 4;
    Index step = 0;
    for (Index pos = text.size + 1 - width; pos >= 0; --pos) {
        writeBracketed(out, kScrollBrackets[0], text.slice(pos, width));
        pos -= step;
        step = std::min(step + 1, maxStep);
    }
}

// One line of the letter slide: the first k characters, then character k after the spaces that
// put it at column k + (L - 1 - s), then spaces to L + 1 characters.
void writeSlideLine(LineSink& out, std::string_view message, Index k, Index s) {
    const Index length = static_cast<Index>(message.size());
    out.put("/i ");
    out.put(message.substr(0, static_cast<std::size_t>(k)));
    out.putRepeated(' ', length - 1 - s);
    out.put(message[static_cast<std::size_t>(k)]);
    out.putRepeated(' ', s - k + 1);
    out.endLine();
}

void writeLetterSlide(std::string_view message, LineSink& out) {
    const Index length = static_cast<Index>(message.size());
    for (Index k = 0; k < length; ++k)
        for (Index s = k; s < length; ++s)
            writeSlideLine(out, message, k, s);
    // The backward pass starts at L + 1 and L, where there is no character to move.
    for (Index k = length - 1; k >= 0; --k)
        for (Index s = length - 1; s >= k; --s)
            writeSlideLine(out, message, k, s);
}

// Appends up to count characters of the spread text, in which every message character owns a
// cell of `cell` bytes (itself and cell - 1 spaces), starting at offset within cell `index`.
// It stops at the end of the spread text, which is never built.
void appendSpread(std::string& out, std::string_view message, Index cell, std::size_t index,
                  Index offset, Index count) {
    if (cell == 1) {
        if (index < message.size())
            out.append(message.substr(index, static_cast<std::size_t>(count)));
        return;
    }
    while (count > 0 && index < message.size()) {
        if (offset == 0) {
            out.push_back(message[index]);
            --count;
            offset = 1;
        }
        const Index spaces = std::min(cell - offset, count);
        out.append(static_cast<std::size_t>(spaces), ' ');
        count -= spaces;
        offset += spaces;
        if (offset == cell) {
            offset = 0;
            ++index;
        }
    }
}

// The frame text of one spread frame, in O(width): the centred spread starts at
// (L >> 1) - (W >> 1) of the spread text of length L = M * cell, the left spread at 0.
void spreadFrame(std::string& frame, std::string_view message, bool centred, Index width,
                 Index gap) {
    frame.clear();
    if (width <= 0)
        return;
    const Index cell = gap + 1;
    std::size_t index = 0;
    Index offset = 0;
    if (centred) {
        // Half of M * cell as a cell index and offset, so that L itself is never formed.
        index = message.size() >> 1;
        offset = (message.size() & 1) != 0 ? cell >> 1 : 0;
        const Index back = width >> 1;
        if (offset >= back) {
            offset -= back;
        } else {
            const Index missing = back - offset;
            const Index cells = (missing + cell - 1) / cell;
            if (static_cast<std::size_t>(cells) > index) {
                index = 0; // the start falls before the text and counts as 0
                offset = 0;
            } else {
                index -= static_cast<std::size_t>(cells);
                offset = cells * cell - missing;
            }
        }
    }
    appendSpread(frame, message, cell, index, offset, width);
    if (!centred)
        frame.append(static_cast<std::size_t>(width) - frame.size(), ' ');
}

void writeSpread(const TickerInput& in, LineSink& out) {
    const Index param = in.parameter;
    if (param < 0)
        return;
    const bool centred = in.effect == 9;
    std::string frame;
    auto line = [&] {
        out.put("/i ");
        out.put(frame);
        out.put(' ');
        out.endLine();
    };
    for (Index gap = param; gap >= 0; --gap) {
        spreadFrame(frame, in.message, centred, in.width, gap);
        line();
    }
    for (Index hold = param >> 1; hold > 0; --hold)
        line(); // the gathered frame, still in `frame`
    for (Index gap = 0; gap <= param; ++gap) {
        spreadFrame(frame, in.message, centred, in.width, gap);
        line();
    }
}

} // namespace

void writeEffect(const TickerInput& input, LineSink& out) {
    const Writer writer = writerFor(input.effect);
    switch (writer) {
    case Writer::None:
        return;
    case Writer::LetterSlide:
        writeLetterSlide(input.message, out);
        return;
    case Writer::Spread:
        writeSpread(input, out);
        return;
    default:
        writeSlidingPasses(input, writer, out);
        return;
    }
}

} // namespace ticker
