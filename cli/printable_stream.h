// What the batch commands print, made safe for a terminal on its way out:
// names, titles and lines taken from files reach standard output and error
// through this, so an ESC or BEL in them is shown as \xNN (fileio's
// PrintableText) and cannot drive the terminal.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

// A stream buffer that passes whole lines to `target` with their control
// bytes escaped and their line ends kept. A line is held until it ends (or
// the stream is flushed), so that a control sequence is escaped whole.
class PrintableStreamBuf : public std::streambuf {
public:
    explicit PrintableStreamBuf(std::ostream& target) : target_(target) {}
    ~PrintableStreamBuf() override { sync(); }
    PrintableStreamBuf(const PrintableStreamBuf&) = delete;
    PrintableStreamBuf& operator=(const PrintableStreamBuf&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void PassLines();

    std::ostream& target_;
    std::string pending_; // the text since the last line end passed on
};
