#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ticker {
namespace {

OutputError failure(std::string_view what, const std::string& name, int error) {
    return OutputError(std::string(what) + " " + name + ": " + std::strerror(error));
}

} // namespace

void FdSink::deliver(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw failure("cannot write", name_, errno);
        }
        if (n == 0)
            throw failure("cannot write", name_, EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)) {
    // The temporary shares the target's folder, so the rename stays on one file system.
    const std::string base = target_ + ".tmp" + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = std::move(name);
            return;
        }
        if (errno != EEXIST)
            throw failure("cannot create", target_, errno);
    }
    throw failure("cannot create", target_, EEXIST);
}

ReplacingFile::~ReplacingFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(temporary_.c_str());
}

void ReplacingFile::commit() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throw failure("cannot write", target_, errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw failure("cannot replace", target_, errno);
    committed_ = true;
}

} // namespace ticker
