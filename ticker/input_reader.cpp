/*
 * Reads a ticker input from a byte source: message words up to an end marker, then a width, an
 * effect number and, for types 6, 9 and 10, one more word. WordScanner pulls the bytes through one
 * buffer and hands out words in order; ReadTickerInput joins them into the message, then parses
 * the rest from the same scanner, so its steps must follow the input's order. The first problem
 * met ends the reading and is returned beside whatever was filled in before it.
 */
#include "ticker/ticker_input.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

std::size_t StringSource::Read(char* buffer, std::size_t size) {
    // The result is 0 once text_ is used up, which the scanner takes as the end of the input.
    const std::size_t n = std::min({size, chunk_, text_.size()});
    std::memcpy(buffer, text_.data(), n);
    text_.remove_prefix(n);
    return n;
}

std::string_view DescribeInputProblem(InputProblem problem) {
    switch (problem) {
    case InputProblem::None:
        return "no problem";
    case InputProblem::NoEndMarker:
        return "the input ends before the end marker (a word beginning with <~>)";
    case InputProblem::MissingWidth:
        return "the window width is missing after the end marker";
    case InputProblem::BadWidth:
        return "the window width is not a decimal integer";
    case InputProblem::MissingEffect:
        return "the effect type is missing after the window width";
    case InputProblem::BadEffect:
        return "the effect type is not a decimal integer";
    case InputProblem::MissingCasePattern:
        return "effect type 6 needs a case pattern after the effect type";
    case InputProblem::MissingParameter:
        return "effect types 9 and 10 need an effect parameter after the effect type";
    case InputProblem::BadParameter:
        return "the effect parameter is not a decimal integer";
    case InputProblem::WidthBelowOne:
        return "the window width must be at least 1 for this effect type";
    }
    return "unknown problem";
}

namespace {

// IsSeparator for every byte value, looked up instead of compared six times per byte.
struct SeparatorTable {
    bool separator[256] = {};
    constexpr SeparatorTable() {
        for (int c = 0; c < 256; ++c) {
            separator[c] = IsSeparator(static_cast<char>(c));
        }
    }
    // The cast keeps bytes from 0x80 up, which are negative where char is signed, inside the
    // table.
    bool operator()(char c) const { return separator[static_cast<unsigned char>(c)]; }
};
constexpr SeparatorTable kSeparator;

// Splits the source into words without holding more than one buffer of it.
class WordScanner {
public:
    explicit WordScanner(ByteSource& source) : source_(source), buffer_(64 * 1024) {}

    // Appends the next word to out; false when the input ends before another word starts.
    bool AppendWord(std::string& out) {
        if (!SkipSeparators()) {
            return false;
        }
        for (;;) {
            const char* begin = buffer_.data() + pos_;
            const char* end = buffer_.data() + end_;
            const char* stop = begin;
            while (stop != end && !kSeparator(*stop)) {
                ++stop;
            }
            out.append(begin, static_cast<std::size_t>(stop - begin));
            pos_ = static_cast<std::size_t>(stop - buffer_.data());
            // A stop before the end is a separator, so the word is complete. Otherwise it may go
            // on in the next read: with "ab" and then " c", the first pass appends "ab", the
            // second appends nothing and returns true.
            if (stop != end || !Fill()) {
                return true;
            }
        }
    }

private:
    bool SkipSeparators() {
        for (;;) {
            while (pos_ < end_ && kSeparator(buffer_[pos_])) {
                ++pos_;
            }
            if (pos_ < end_) {
                return true;
            }
            if (!Fill()) {
                return false;
            }
        }
    }

    // Overwrites the buffer from its start, so it may be called only when pos_ has reached end_.
    bool Fill() {
        pos_ = 0;
        end_ = source_.Read(buffer_.data(), buffer_.size());
        return end_ > 0;
    }

    ByteSource& source_;
    std::vector<char> buffer_;
    // Unread bytes run from pos_ up to end_; both start at 0, so the first word triggers a read.
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// A decimal integer with an optional sign that fits 32 bits, or nothing.
std::optional<std::int32_t> ParseInteger(std::string_view word) {
    bool negative = false;
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
        negative = word.front() == '-';
        word.remove_prefix(1);
    }
    // A lone sign is refused here too.
    if (word.empty()) {
        return std::nullopt;
    }
    // The largest magnitude allowed: 2147483648 after a minus sign, 2147483647 otherwise.
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Checking after every digit keeps value at 2147483648 or less before the next
        // multiplication, so a word of any length cannot overflow 64 bits.
        if (value > limit) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

constexpr std::string_view kEndMarker = "<~>";

bool NeedsWidth(std::int32_t effect) {
    return (effect >= 0 && effect <= 7) || effect == 11 || effect == 12;
}

} // namespace

InputResult ReadTickerInput(ByteSource& source) {
    InputResult result;
    TickerInput& in = result.input;
    WordScanner words(source);

    // Each word goes straight into the message; a word that turns out to be the end marker is
    // cut off again, which spares a copy of every word.
    for (;;) {
        const std::size_t start = in.message.size();
        if (!words.AppendWord(in.message)) {
            in.message.resize(start);
            result.problem = InputProblem::NoEndMarker;
            return result;
        }
        // Only the start of the word is compared: "<~>x" ends the message and its "x" is dropped,
        // while "x<~>" is an ordinary word.
        if (std::string_view(in.message).substr(start, kEndMarker.size()) == kEndMarker) {
            in.message.resize(start);
            break;
        }
        // Leaves one space behind every word, the last included: "a   b <~>" gives "a b ".
        in.message.push_back(' ');
    }

    // Writes value only on success, so a failed read leaves the field as it was.
    auto readInteger = [&](std::int32_t& value, InputProblem missing, InputProblem bad) {
        std::string word;
        if (!words.AppendWord(word)) {
            return missing;
        }
        const auto parsed = ParseInteger(word);
        if (!parsed) {
            return bad;
        }
        value = *parsed;
        return InputProblem::None;
    };

    result.problem = readInteger(in.width, InputProblem::MissingWidth, InputProblem::BadWidth);
    if (result.problem != InputProblem::None) {
        return result;
    }
    result.problem = readInteger(in.effect, InputProblem::MissingEffect, InputProblem::BadEffect);
    if (result.problem != InputProblem::None) {
        return result;
    }

    if (in.effect == 6) {
        if (!words.AppendWord(in.casePattern)) {
            result.problem = InputProblem::MissingCasePattern;
        }
    } else if (in.effect == 9 || in.effect == 10) {
        result.problem =
            readInteger(in.parameter, InputProblem::MissingParameter, InputProblem::BadParameter);
    }
    // Checked last, so a type 6 input with width 0 and no pattern reports the missing pattern.
    if (result.problem == InputProblem::None && NeedsWidth(in.effect) && in.width < 1) {
        result.problem = InputProblem::WidthBelowOne;
    }
    return result;
}

InputResult ReadTickerInput(std::string_view text) {
    StringSource source(text);
    return ReadTickerInput(source);
}
