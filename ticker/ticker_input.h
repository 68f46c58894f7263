// Reading a ticker input file: message words up to the end marker, the window width, the
// effect type and the one extra field that effect types 6, 9 and 10 take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct TickerInput {
    std::string message;        // the message words, each followed by exactly one space
    std::int32_t width = 0;     // window width as read (effect type 8 ignores it)
    std::int32_t effect = 0;    // effect type
    std::string casePattern;    // effect type 6 only
    std::int32_t parameter = 0; // effect types 9 and 10 only
};

enum class InputProblem {
    None,
    NoEndMarker,
    MissingWidth,
    BadWidth,
    MissingEffect,
    BadEffect,
    MissingCasePattern,
    MissingParameter,
    BadParameter,
    WidthBelowOne,
};

// A short sentence that names the problem, for the one line of the error report.
std::string_view DescribeInputProblem(InputProblem problem);

struct InputResult {
    InputProblem problem = InputProblem::None;
    TickerInput input; // complete only when problem is None
};

// Where the reader takes its bytes from; lets the same reader run on files and strings.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to size bytes into buffer and returns how many; 0 means the end of input.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// Serves a string in pieces of at most chunk bytes, so tests can cut words anywhere.
class StringSource : public ByteSource {
public:
    explicit StringSource(std::string_view text, std::size_t chunk = SIZE_MAX)
        : text_(text), chunk_(chunk == 0 ? 1 : chunk) {}
    std::size_t Read(char* buffer, std::size_t size) override;
    std::string_view Remaining() const { return text_; }

private:
    std::string_view text_;
    std::size_t chunk_;
};

// True for the bytes that separate words: space, tab, line feed, vertical tab, form feed and
// carriage return.
constexpr bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the fields in order and stops after the last one the effect type needs; nothing behind
// it is taken from the source.
InputResult ReadTickerInput(ByteSource& source);
InputResult ReadTickerInput(std::string_view text);
