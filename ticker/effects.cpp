#include "ticker/effects.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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

    Slice At(Index pos, Index count) const {
        const Index begin = std::clamp<Index>(pos, 0, size);
        const Index end = std::clamp<Index>(pos + std::max<Index>(count, 0), begin, size);
        const Index messageBegin = lead;
        const Index messageEnd = lead + static_cast<Index>(message.size());
        Slice s;
        s.spacesBefore = std::max<Index>(0, std::min(end, messageBegin) - begin);
        const Index textBegin = std::max(begin, messageBegin);
        const Index textEnd = std::min(end, messageEnd);
        if (textEnd > textBegin) {
            s.text = message.substr(static_cast<std::size_t>(textBegin - lead),
                                    static_cast<std::size_t>(textEnd - textBegin));
        }
        s.spacesAfter = std::max<Index>(0, end - std::max(begin, messageEnd));
        return s;
    }
};

void PutSlice(LineSink& out, const PaddedText::Slice& s) {
    out.PutRepeated(' ', s.spacesBefore);
    out.Put(s.text);
    out.PutRepeated(' ', s.spacesAfter);
}

constexpr char ToLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
constexpr char ToUpperAscii(char c) {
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

Writer WriterFor(std::int32_t effect) {
    if (effect < 0 || effect >= static_cast<std::int32_t>(std::size(kWriters))) {
        return Writer::None;
    }
    return kWriters[effect];
}

void WriteBracketed(LineSink& out, const Brackets& b, const PaddedText::Slice& window) {
    out.Put("/i ");
    out.Put(b.open);
    PutSlice(out, window);
    out.Put(b.close);
    out.Put(' ');
    out.EndLine();
}

// Puts text, which stands at window column `column`, with each byte's case set by the pattern.
// The bytes go straight into the sink's block, a block at a time, so a frame of any width
// costs no memory of its own.
void PutCased(LineSink& out, std::string_view text, std::size_t column, std::string_view pattern) {
    while (!text.empty() && !out.Failed()) {
        const std::size_t room = out.Room() > 0 ? out.Room() : out.BlockSize();
        const std::size_t n = std::min(text.size(), room);
        char* to = out.Reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = column + i;
            // Columns past the end of the pattern take upper case, like any character but "0".
            to[i] = at < pattern.size() && pattern[at] == '0' ? ToLowerAscii(text[i])
                                                              : ToUpperAscii(text[i]);
        }
        out.Advance(n);
        text.remove_prefix(n);
        column += n;
    }
}

// Spaces have no case, so only the message part of the window goes through the pattern.
void WriteCasePattern(LineSink& out, const PaddedText::Slice& window, std::string_view pattern) {
    out.Put("/i ");
    out.PutRepeated(' ', window.spacesBefore);
    PutCased(out, window.text, static_cast<std::size_t>(window.spacesBefore), pattern);
    out.PutRepeated(' ', window.spacesAfter);
    out.Put(' ');
    out.EndLine();
}

void WriteBoxFrame(LineSink& out, const BoxStyle& style, Index width,
                   const PaddedText::Slice& window) {
    auto edge = [&](char left, char fill, char right) {
        out.Put("/i ");
        out.Put(left);
        out.PutRepeated(fill, width);
        out.Put(right);
        out.Put(' ');
        out.EndLine();
    };
    edge('-', '-', '-');
    edge(style.upperLeft, '=', style.upperRight);
    for (Index i = 0; i < width / 2 && !out.Failed(); ++i) {
        WriteBracketed(out, style.text, window);
    }
    edge(style.lowerLeft, '=', style.lowerRight);
}

// The plain scroll's line, the commonest by far, without the empty brackets.
void WritePlain(LineSink& out, const PaddedText::Slice& window) {
    out.Put("/i ");
    PutSlice(out, window);
    out.Put(' ');
    out.EndLine();
}

// Calls frame for each window position of the forward pass, until the sink fails; a frame
// returns how many positions it covers (1, or a whole window for the box pages).
template <class Frame>
void ForwardPass(const PaddedText& text, Index width, const LineSink& out, Frame frame) {
    for (Index pos = 0; pos < text.size - width && !out.Failed();) {
        pos += frame(text.At(pos, width));
    }
}

// Both passes of the window over the padded message, for every writer but the letter slide
// and the spreads. The writer is chosen once, outside the loop over positions.
void WriteSlidingPasses(const TickerInput& in, Writer writer, LineSink& out) {
    const Index width = in.width;
    if (width < 1) {
        return; // rejected by the reader; the box pages would never move on
    }
    const PaddedText text{in.message, width, 2 * width - 1 + static_cast<Index>(in.message.size())};

    switch (writer) {
    case Writer::Scroll:
        if (in.effect == 0) {
            ForwardPass(text, width, out, [&](const PaddedText::Slice& w) {
                WritePlain(out, w);
                return Index{1};
            });
        } else {
            const Brackets& brackets = kScrollBrackets[in.effect];
            ForwardPass(text, width, out, [&](const PaddedText::Slice& w) {
                WriteBracketed(out, brackets, w);
                return Index{1};
            });
        }
        return;
    case Writer::Cycling: {
        std::size_t phase = 0;
        ForwardPass(text, width, out, [&](const PaddedText::Slice& w) {
            WriteBracketed(out, kCyclingBrackets[phase], w);
            phase = (phase + 1) % std::size(kCyclingBrackets);
            return Index{1};
        });
        return;
    }
    case Writer::CasePattern: {
        ForwardPass(text, width, out, [&](const PaddedText::Slice& w) {
            WriteCasePattern(out, w, in.casePattern);
            return Index{1};
        });
        return;
    }
    case Writer::Box: {
        const BoxStyle& box = in.effect == 12 ? kSlantedBoxPages : kBoxPages;
        ForwardPass(text, width, out, [&](const PaddedText::Slice& w) {
            WriteBoxFrame(out, box, width, w);
            return width; // the next page starts a whole window further on
        });
        return;
    }
    case Writer::Rewind: {
        ForwardPass(text, width, out, [&](const PaddedText::Slice& w) {
            WritePlain(out, w);
            return Index{1};
        });
        // The message runs back, faster step by step up to a quarter of the window per frame.
        const Index maxStep = width / 4;
        Index step = 0;
        for (Index pos = text.size + 1 - width; pos >= 0 && !out.Failed(); --pos) {
            WritePlain(out, text.At(pos, width));
            pos -= step;
            step = std::min(step + 1, maxStep);
        }
        return;
    }
    default:
        return; // the letter slide and the spreads do not slide a window
    }
}

// One line of the letter slide: the first k characters, then character k after the spaces that
// put it at column k + (L - 1 - s), then spaces to L + 1 characters.
void WriteSlideLine(LineSink& out, std::string_view message, Index k, Index s) {
    const Index length = static_cast<Index>(message.size());
    out.Put("/i ");
    out.Put(message.substr(0, static_cast<std::size_t>(k)));
    out.PutRepeated(' ', length - 1 - s);
    out.Put(message[static_cast<std::size_t>(k)]);
    out.PutRepeated(' ', s - k + 1);
    out.EndLine();
}

void WriteLetterSlide(std::string_view message, LineSink& out) {
    const Index length = static_cast<Index>(message.size());
    for (Index k = 0; k < length && !out.Failed(); ++k) {
        for (Index s = k; s < length; ++s) {
            WriteSlideLine(out, message, k, s);
        }
    }
    // The backward pass starts at L + 1 and L, where there is no character to move.
    for (Index k = length - 1; k >= 0 && !out.Failed(); --k) {
        for (Index s = length - 1; s >= k; --s) {
            WriteSlideLine(out, message, k, s);
        }
    }
}

// Where a spread frame starts in the spread text, in which every message character owns a cell
// of `cell` bytes (itself, then cell - 1 spaces): the cell's index and the offset inside it.
struct SpreadPos {
    std::size_t index = 0;
    Index offset = 0;
};

// The centred spread starts at (L >> 1) - (W >> 1) of the spread text of length L = M * cell,
// or at 0 if that is negative; worked out per cell so that L itself is never formed.
SpreadPos CentredStart(std::size_t length, Index cell, Index width) {
    SpreadPos p{length >> 1, (length & 1) != 0 ? cell >> 1 : 0};
    const Index back = width >> 1;
    if (p.offset >= back) {
        p.offset -= back;
        return p;
    }
    const Index missing = back - p.offset;
    // Wide gaps, the usual case, need no division.
    const Index cells = missing <= cell ? 1 : (missing + cell - 1) / cell;
    if (static_cast<std::size_t>(cells) > p.index) {
        return {};
    }
    p.index -= static_cast<std::size_t>(cells);
    p.offset = cells * cell - missing;
    return p;
}

// How many of the next `width` bytes from p lie inside the spread text.
Index SpreadAvailable(std::size_t length, Index cell, SpreadPos p, Index width) {
    const std::size_t cellsLeft = length - std::min(length, p.index);
    // More whole cells than the window can span: the window is full, and this avoids forming
    // cellsLeft * cell, which need not fit.
    const Index spanned = cell > width ? 1 : width / cell + 1;
    if (cellsLeft > static_cast<std::size_t>(spanned)) {
        return width;
    }
    return std::min(width, static_cast<Index>(cellsLeft) * cell - p.offset);
}

// Fills frame[0, count) from the spread text at p; count must not pass the text's end.
void FillSpread(char* frame, std::string_view message, Index cell, SpreadPos p, Index count) {
    if (cell == 1) {
        std::memcpy(frame, message.data() + p.index, static_cast<std::size_t>(count));
        return;
    }
    std::memset(frame, ' ', static_cast<std::size_t>(count));
    // Only the first byte of each cell holds a character; the rest are the gap's spaces.
    Index at = p.offset == 0 ? 0 : cell - p.offset;
    std::size_t index = p.offset == 0 ? p.index : p.index + 1;
    for (; at < count; at += cell, ++index) {
        frame[at] = message[index];
    }
}

// p moved on by count bytes of the spread text.
SpreadPos Advanced(SpreadPos p, Index cell, Index count) {
    const Index offset = p.offset + count; // both below 2^31, so no overflow
    p.index += static_cast<std::size_t>(offset / cell);
    p.offset = offset % cell;
    return p;
}

// Puts count bytes of the spread text from p, a block at a time, for frames wider than a block.
void PutSpread(LineSink& out, std::string_view message, Index cell, SpreadPos p, Index count) {
    while (count > 0 && !out.Failed()) {
        const std::size_t room = out.Room() > 0 ? out.Room() : out.BlockSize();
        const Index n = std::min(count, static_cast<Index>(room));
        FillSpread(out.Reserve(static_cast<std::size_t>(n)), message, cell, p, n);
        out.Advance(static_cast<std::size_t>(n));
        p = Advanced(p, cell, n);
        count -= n;
    }
}

// One frame line of a spread effect, written in O(width) straight from the message text.
void WriteSpreadFrame(LineSink& out, std::string_view message, bool centred, Index width,
                      Index gap) {
    Index count = 0;
    Index padding = 0;
    const Index cell = gap + 1;
    SpreadPos start;
    if (width > 0) {
        if (centred) {
            start = CentredStart(message.size(), cell, width);
        }
        count = SpreadAvailable(message.size(), cell, start, width);
        padding = centred ? 0 : width - count; // the left spread always shows width bytes
    }
    const Index lineSize = 3 + count + padding + 1 + 2;
    if (char* line = out.Reserve(static_cast<std::size_t>(lineSize))) {
        std::memcpy(line, "/i ", 3);
        FillSpread(line + 3, message, cell, start, count);
        std::memset(line + 3 + count, ' ', static_cast<std::size_t>(padding + 1));
        std::memcpy(line + lineSize - 2, "\r\n", 2);
        out.Advance(static_cast<std::size_t>(lineSize));
        return;
    }
    out.Put("/i ");
    PutSpread(out, message, cell, start, count);
    out.PutRepeated(' ', padding + 1);
    out.EndLine();
}

void WriteSpread(const TickerInput& in, LineSink& out) {
    const Index param = in.parameter;
    if (param < 0) {
        return;
    }
    const bool centred = in.effect == 9;
    for (Index gap = param; gap >= 0 && !out.Failed(); --gap) {
        WriteSpreadFrame(out, in.message, centred, in.width, gap);
    }
    // The hold lines repeat the gathered frame; writing it again costs no more than a copy.
    for (Index hold = param >> 1; hold > 0 && !out.Failed(); --hold) {
        WriteSpreadFrame(out, in.message, centred, in.width, 0);
    }
    for (Index gap = 0; gap <= param && !out.Failed(); ++gap) {
        WriteSpreadFrame(out, in.message, centred, in.width, gap);
    }
}

} // namespace

void WriteEffect(const TickerInput& input, LineSink& out) {
    const Writer writer = WriterFor(input.effect);
    switch (writer) {
    case Writer::None:
        return;
    case Writer::LetterSlide:
        WriteLetterSlide(input.message, out);
        return;
    case Writer::Spread:
        WriteSpread(input, out);
        return;
    default:
        WriteSlidingPasses(input, writer, out);
        return;
    }
}
