// Writing the output file so that a failed run leaves any older file of that name untouched.
#pragma once

#include "line_sink.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace ticker {

// A failed create, write or rename; what() names the file and the system's reason.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes blocks to an open file descriptor; throws OutputError when a write fails, for
// instance on a full disk.
class FdSink : public LineSink {
public:
    static constexpr std::size_t kBlockSize = 1 << 17;
    FdSink(int fd, std::string name, std::size_t blockSize = kBlockSize)
        : LineSink(blockSize), fd_(fd), name_(std::move(name)) {}

protected:
    void deliver(std::string_view bytes) override;

private:
    int fd_;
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

    int fd() const { return fd_; }
    const std::string& target() const { return target_; }
    // Closes the file and renames it over the target; throws OutputError on failure.
    void commit();

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

} // namespace ticker
