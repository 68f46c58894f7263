#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

std::string Problem(const std::string& verb, const std::string& path, int error) {
    return "cannot " + verb + " " + path + ": " + std::strerror(error);
}

} // namespace

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return Problem("open", path, errno);
    }
    std::string bytes;
    char buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, got);
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        return Problem("read", path, error);
    }
    out = std::move(bytes);
    return std::nullopt;
}

std::optional<std::string> WriteFileAtomically(const std::string& path, std::string_view bytes,
                                               std::string* warning) {
    FileReplacer replacer(path);
    std::optional<std::string> error = replacer.Open();
    if (warning != nullptr) {
        *warning = replacer.Warning();
    }
    if (!error) {
        error = replacer.Write(bytes);
    }
    if (!error) {
        error = replacer.Commit();
    }
    return error;
}

bool SameFile(const std::string& a, const std::string& b) {
#ifndef _WIN32
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#else
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
#endif
}
