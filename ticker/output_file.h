// The sink that writes the output file through the project's replace-on-commit writer, so that a
// failed run leaves any older file of that name untouched.
#pragma once

#include "fileio/file_replacer.h"
#include "ticker/line_sink.h"

#include <optional>
#include <string>
#include <string_view>

// Hands each block to the replacer, which the caller opens before and commits after; a failed
// write (for instance on a full disk) is the sink's error, "cannot write NAME: reason".
class FileSink : public LineSink {
public:
    // Whole blocks of this size go to the replacer without being copied again.
    static constexpr std::size_t kBlockSize = 1 << 17;
    explicit FileSink(FileReplacer& output, std::size_t blockSize = kBlockSize)
        : LineSink(blockSize), output_(output) {}

protected:
    std::optional<std::string> Deliver(std::string_view bytes) override {
        return output_.Write(bytes);
    }

private:
    FileReplacer& output_;
};
