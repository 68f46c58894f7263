#include "fileio/file_io.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#else
#include "fileio/windows_path.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h> // needs windows.h first
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

std::string Problem(const std::string& verb, const std::string& path, int error) {
    return "cannot " + verb + " " + path + ": " + std::strerror(error);
}

// Asks for huge pages for the whole 2 MiB pages inside a fresh buffer of a
// big file: one page fault per 2 MiB instead of per 4 KiB is most of what
// first touching it costs. A hint; nothing depends on it.
[[maybe_unused]] void HugePagesFor([[maybe_unused]] char* buffer, [[maybe_unused]] size_t size) {
#ifdef __linux__
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(buffer) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + size) & ~(kHuge - 1);
    if (end > start) {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
#endif
}
} // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        std::vector<std::string> args;
        for (int i = 1; i < count; ++i) {
            args.push_back(Utf8Name(wide[i]));
        }
        ::LocalFree(wide);
        return args;
    }
#endif
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::FILE* OpenForReading(const std::string& path) {
#ifdef _WIN32
    return OpenForReadingOnWindows(path);
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& out) {
    std::FILE* file = OpenForReading(path);
    if (file == nullptr) {
        return Problem("open", path, errno);
    }
    std::string bytes;
#ifndef _WIN32
    // A regular file is read in one piece of its size; what it may have
    // grown by meanwhile follows in the loop below.
    struct stat info {};
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        bytes.reserve(static_cast<size_t>(info.st_size));
        HugePagesFor(bytes.data(), bytes.capacity());
        bytes.resize(static_cast<size_t>(info.st_size));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    }
#endif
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
    // The same volume and file index, whatever the spelling, case or link.
    std::error_code ec;
    return std::filesystem::equivalent(LongWindowsPath(a), LongWindowsPath(b), ec);
#endif
}
