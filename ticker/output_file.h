// Writing the output file so that a failed run leaves any older file of that name untouched.
#pragma once

#include "line_sink.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ticker {

// A failed create, write or rename; what() names the file and the system's reason.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes blocks to an open C stream; throws OutputError when a write fails, for instance on a
// full disk.
class FileSink : public LineSink {
public:
    static constexpr std::size_t kBlockSize = 1 << 17;
    FileSink(std::FILE* file, std::string name, std::size_t blockSize = kBlockSize)
        : LineSink(blockSize), file_(file), name_(std::move(name)) {}

protected:
    void deliver(std::string_view bytes) override;

private:
    std::FILE* file_;
    std::string name_;
};

// A new file beside the target that takes the target's name only on commit; if it is never
// committed, the destructor removes it.
class ReplacingFile {
public:
    explicit ReplacingFile(std::string target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Binary and unbuffered: the sink hands over whole blocks, so the stream needs no buffer.
    std::FILE* file() const { return file_; }
    const std::string& target() const { return target_; }
    // Closes the file and renames it over the target; throws OutputError on failure.
    void commit();

private:
    std::string target_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

} // namespace ticker
