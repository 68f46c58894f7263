#include "fileio/file_io.h"

#include "fileio/printable.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#else
#include "fileio/windows_path.h"

#include "fileio/windows_api.h"

#include <shellapi.h> // needs windows.h first
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

std::string Problem(const std::string& verb, const std::string& path, int error) {
    return "cannot " + verb + " " + PrintableLine(path) + ": " + std::strerror(error);
}

std::string Grouped(size_t value) {
    std::string digits = std::to_string(value);
    for (size_t i = digits.size(); i > 3; i -= 3) {
        digits.insert(i - 3, ",");
    }
    return digits;
}

// Asks for huge pages for the whole 2 MiB pages inside a fresh buffer of a
// big file: one page fault per 2 MiB instead of per 4 KiB is most of what
// first touching it costs. A hint; nothing depends on it.
[[maybe_unused]] void HugePagesFor([[maybe_unused]] char* buffer, [[maybe_unused]] size_t size) {
#ifdef __linux__
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    const uintptr_t address = reinterpret_cast<uintptr_t>(buffer);
    const uintptr_t start = (address + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (address + size) & ~(kHuge - 1);
    if (end > start) {
        // An offset from the buffer rather than a pointer made from a number.
        madvise(buffer + (start - address), end - start, MADV_HUGEPAGE);
    }
#endif
}
} // namespace

std::string TooLargeMessage(const std::string& path, const ReadLimit& limit) {
    std::string message =
        PrintableLine(path) + ": larger than " + Grouped(limit.maxBytes) + " bytes";
    if (!limit.what.empty()) {
        message += ", the most a " + std::string(limit.what) + " can hold";
    }
    return message;
}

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

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& out,
                                         const ReadLimit& limit) {
    std::FILE* file = OpenForReading(path);
    if (file == nullptr) {
        return Problem("open", path, errno);
    }
    std::string bytes;
    bool tooLarge = false;
    bool failed = false;
    int error = 0;
    try {
#ifndef _WIN32
        // A regular file is read in one piece of its size; what it may have
        // grown by meanwhile follows in the loop below.
        struct stat info {};
        if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            if (static_cast<uintmax_t>(info.st_size) > limit.maxBytes) {
                std::fclose(file);
                return TooLargeMessage(path, limit);
            }
            bytes.reserve(static_cast<size_t>(info.st_size));
            HugePagesFor(bytes.data(), bytes.capacity());
            bytes.resize(static_cast<size_t>(info.st_size));
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        }
#endif
        char buffer[1 << 16];
        size_t got = 0;
        while (!tooLarge && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            tooLarge = got > limit.maxBytes - std::min(bytes.size(), limit.maxBytes);
            if (!tooLarge) {
                bytes.append(buffer, got);
            }
        }
        failed = !tooLarge && std::ferror(file) != 0;
        error = errno;
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        return PrintableLine(path) + ": not enough memory";
    }
    std::fclose(file);
    if (tooLarge) {
        return TooLargeMessage(path, limit);
    }
    if (failed) {
        return Problem("read", path, error);
    }
    out = std::move(bytes);
    return std::nullopt;
}

std::optional<std::string> WriteFileAtomically(const std::string& path, std::string_view bytes,
                                               std::string* warning) {
    FileReplacer replacer(path);
    return ReplaceWith(replacer, bytes, warning);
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
