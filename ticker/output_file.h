// Writing the output file so that a failed run leaves any older file of that name untouched.
#pragma once

#include "line_sink.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// Writes blocks to an open C stream; a failed write (for instance on a full disk) is the
// sink's error, "cannot write NAME: reason".
class FileSink : public LineSink {
public:
    static constexpr std::size_t kBlockSize = 1 << 17;
    FileSink(std::FILE* file, std::string name, std::size_t blockSize = kBlockSize)
        : LineSink(blockSize), file_(file), name_(std::move(name)) {}

protected:
    std::optional<std::string> Deliver(std::string_view bytes) override;

private:
    std::FILE* file_;
    std::string name_;
};

// A new file beside the target that takes the target's name only on commit; if it is never
// committed, the destructor removes it. Errors are messages that name the target and the
// system's reason ("cannot create NAME: ...", "cannot write NAME: ...", "cannot replace ...").
class ReplacingFile {
public:
    explicit ReplacingFile(std::string target) : target_(std::move(target)) {}
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file; File() is valid only after it succeeded.
    std::optional<std::string> Open();

    // Binary and unbuffered: the sink hands over whole blocks, so the stream needs no buffer.
    std::FILE* File() const { return file_; }
    const std::string& Target() const { return target_; }
    // Closes the file and renames it over the target.
    std::optional<std::string> Commit();

private:
    std::string target_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};
