/*
 * Reads a ticker output file as a stream and reports the frames that the message bar or ZZT's
 * editor would cut. CheckTikFile opens an InputFile, lets a TikLineReader split it and judges each
 * line by its head and its length, stopping at the first one that is no frame. The reader refills
 * its buffer in the middle of lines, so its state has to outlive each read. A failed read looks
 * like the end of input to it, so the file's error must be asked for after the last line.
 */
#include "ticker/tik_file.h"

#include "fileio/file_io.h"
#include "fileio/printable.h"
#include "ticker/message_bar.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

bool TikLineReader::Fill() {
    pos_ = 0;
    end_ = source_.Read(buffer_.data(), buffer_.size());
    return end_ > 0;
}

bool TikLineReader::Next(TikLine& line) {
    line.length = 0;
    line.head.clear();
    trailingCtrlZ_ = 0;
    bool started = false;
    for (;;) {
        if (pos_ == end_ && !Fill()) {
            // The input ends inside this line: its Ctrl-Z bytes end the file.
            line.length -= trailingCtrlZ_;
            // The head may have taken in Ctrl-Z bytes too: "/i B" and three of them give length 7,
            // then 4.
            if (line.head.size() > line.length) {
                line.head.resize(static_cast<std::size_t>(line.length));
            }
            if (started && line.length > 0) {
                line.number = ++number_;
                return true;
            }
            return false;
        }
        // The LF of a CR LF may only arrive with the next read, so it is dropped here, when the
        // next line is asked for.
        if (skipLf_) {
            skipLf_ = false;
            if (buffer_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        started = true;
        const char* begin = buffer_.data() + pos_;
        const char* end = buffer_.data() + end_;
        const char* stop = std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; });
        const std::size_t n = static_cast<std::size_t>(stop - begin);
        if (line.head.size() < TikLine::kHeadSize) {
            line.head.append(begin, std::min(n, TikLine::kHeadSize - line.head.size()));
        }
        line.length += n;
        pos_ += n;
        std::size_t ctrlZ = 0;
        while (ctrlZ < n && begin[n - 1 - ctrlZ] == '\x1A') {
            ++ctrlZ;
        }
        // A piece of nothing but Ctrl-Z lengthens the run from earlier pieces; any other piece
        // starts it anew. "A\x1A" then "\x1A\x1A" gives 1 + 2 = 3, while a following "." gives 0.
        trailingCtrlZ_ = ctrlZ == n ? trailingCtrlZ_ + ctrlZ : ctrlZ;
        if (stop != end) {
            skipLf_ = *stop == '\r';
            ++pos_;
            line.number = ++number_;
            return true;
        }
    }
}

InputFile::InputFile(const std::string& name) {
    errno = 0;
    file_ = OpenForReading(name);
    if (file_ == nullptr) {
        // Error() must not be 0 after a failed open, even when errno was left unset.
        error_ = errno != 0 ? errno : ENOENT;
    }
}

InputFile::~InputFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
    errno = 0;
    const std::size_t n = std::fread(buffer, 1, size, file_);
    if (n == 0 && std::ferror(file_)) {
        error_ = errno != 0 ? errno : EIO;
    }
    return n;
}

std::string NotAFrameMessage(const std::string& name, std::int64_t number) {
    return PrintableLine(name) + ": line " + std::to_string(number) +
           " is not a ticker frame (it does not start with /i)";
}

std::optional<std::string> CheckTikFile(const std::string& name, std::ostream& out) {
    InputFile file(name);
    if (!file.IsOpen()) {
        return "cannot open " + PrintableLine(name) + ": " +
               std::generic_category().message(file.Error());
    }
    TikLineReader lines(file);
    TikLine line;
    std::int64_t frames = 0;
    std::int64_t barCuts = 0;
    std::int64_t editorCuts = 0;
    while (lines.Next(line)) {
        if (!FrameText(line.head)) {
            return NotAFrameMessage(name, line.number);
        }
        ++frames;
        // Cannot wrap below zero: FrameText has accepted the line, so it has at least the two
        // characters "/i".
        const std::uint64_t text = line.length - 2;
        if (text > kMessageBarLimit) {
            ++barCuts;
            out << "frame " << line.number << ": message bar: " << text
                << " characters of text, the bar shows the first " << kMessageBarLimit << "\n";
        }
        if (line.length > kEditorLineLimit) {
            ++editorCuts;
            out << "frame " << line.number << ": editor: the line has " << line.length
                << " characters, ZZT's editor keeps " << kEditorLineLimit << "\n";
        }
    }
    if (file.Error() != 0) {
        return "cannot read " + PrintableLine(name) + ": " +
               std::generic_category().message(file.Error());
    }
    out << PrintableLine(name) << ": " << frames << (frames == 1 ? " frame" : " frames") << ", "
        << barCuts << " cut by the message bar (" << kMessageBarLimit << " characters), "
        << editorCuts << " by the editor (" << kEditorLineLimit << " characters)\n";
    return std::nullopt;
}
