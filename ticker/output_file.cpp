#include "output_file.h"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::string Failure(std::string_view what, const std::string& name, const std::error_code& why) {
    return std::string(what) + " " + name + ": " + why.message();
}

// The reason in errno; EIO for the C library calls that fail without setting it.
std::error_code LastError() {
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

int ProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

// Creates name as a new, empty file opened for binary writing; null with errno set (EEXIST
// when the name is taken) on failure. The C library's exclusive "x" mode is missing from older
// Windows run times, so each system's own exclusive create is used.
std::FILE* CreateNew(const std::string& name) {
#ifdef _WIN32
    const int fd =
        ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, "wb");
    if (file == nullptr) {
        ::_close(fd);
    }
#else
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
    }
#endif
    return file;
}

// Puts from in the place of to in one step, replacing any file there.
std::error_code Replace(const std::string& from, const std::string& to) {
#ifdef _WIN32
    // The run time's rename refuses an existing target; this call replaces it atomically.
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        return std::error_code(static_cast<int>(::GetLastError()), std::system_category());
    }
#else
    errno = 0;
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        return LastError();
    }
#endif
    return {};
}

} // namespace

std::optional<std::string> FileSink::Deliver(std::string_view bytes) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fflush(file_) != 0) {
        return Failure("cannot write", name_, LastError());
    }
    return std::nullopt;
}

std::optional<std::string> ReplacingFile::Open() {
    // The temporary shares the target's folder, so the rename stays on one file system.
    const std::string base = target_ + ".tmp" + std::to_string(ProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        errno = 0;
        if (std::FILE* file = CreateNew(name)) {
            std::setvbuf(file, nullptr, _IONBF, 0);
            file_ = file;
            temporary_ = std::move(name);
            return std::nullopt;
        }
        if (errno != EEXIST) {
            return Failure("cannot create", target_, LastError());
        }
    }
    return Failure("cannot create", target_, std::make_error_code(std::errc::file_exists));
}

ReplacingFile::~ReplacingFile() {
    // Closed first: an open file cannot be removed everywhere.
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    if (!committed_ && !temporary_.empty()) {
        std::remove(temporary_.c_str());
    }
}

std::optional<std::string> ReplacingFile::Commit() {
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) {
        return Failure("cannot write", target_, LastError());
    }
    if (const std::error_code error = Replace(temporary_, target_)) {
        return Failure("cannot replace", target_, error);
    }
    committed_ = true;
    return std::nullopt;
}
