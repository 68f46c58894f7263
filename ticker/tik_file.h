// Reading a ticker output file line by line, in memory bounded by one read buffer however long
// its lines are, and the check of what the game would cut.
#pragma once

#include "ticker/ticker_input.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// One line of the file: its number (from 1), its whole length without the line end, and its
// first bytes, enough for anything the message bar shows.
struct TikLine {
    static constexpr std::size_t kHeadSize = 64;
    std::int64_t number = 0;
    std::uint64_t length = 0;
    std::string head; // at most kHeadSize bytes
};

// Splits a byte source into lines. A line ends at CR LF, at a lone CR (where the game ends a
// program line) or at a lone LF; a last line without an end counts too. Ctrl-Z bytes at the
// very end of the input are the end-of-file mark of DOS tools, no part of the file (as the
// ZZM reader takes them): they are dropped, and a last line of nothing else is no line.
class TikLineReader {
public:
    explicit TikLineReader(ByteSource& source) : source_(source), buffer_(64 * 1024) {}

    // The next line; false at the end of the input.
    bool Next(TikLine& line);

private:
    bool Fill();

    ByteSource& source_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool skipLf_ = false; // the last line ended at CR, so an LF right after it belongs to it
    std::uint64_t trailingCtrlZ_ = 0; // Ctrl-Z bytes at the end of the line read so far
    std::int64_t number_ = 0;
};

// Owns a C stream opened for binary reading and serves it as a byte source; a failed read ends
// the input and is remembered.
class InputFile : public ByteSource {
public:
    explicit InputFile(const std::string& name);
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    int Error() const { return error_; } // an errno value, 0 when nothing failed

    std::size_t Read(char* buffer, std::size_t size) override;

private:
    std::FILE* file_ = nullptr;
    int error_ = 0;
};

// The one line of a frame that is no ticker line, for both --check and --preview.
std::string NotAFrameMessage(const std::string& name, std::int64_t number);

// Writes one line per limit a frame breaks ("frame N: message bar: ..." for more than 58
// characters of text, "frame N: editor: ..." for a line of more than 50), then a summary line,
// to out. Gives nullopt, or the one error line (without "ticker: ") when the file cannot be
// read or holds a line that is not "/i" and a frame.
std::optional<std::string> CheckTikFile(const std::string& name, std::ostream& out);
