/*
 * Takes a fingerprint of a file when it is read and compares it with the file on disk before a
 * write replaces it. CurrentIdentity records the stat fields and ContentHash of the bytes;
 * CheckStillTheFileRead repeats both steps and words the refusal. Both must derive each field
 * alike, or an untouched file would be refused.
 */
#include "fileio/file_identity.h"

#include "fileio/file_io.h"
#include "fileio/printable.h"

#include <sys/stat.h>

uint64_t ContentHash(std::string_view bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (char c : bytes) {
        // Without the cast, a signed char such as 0xE9 would sign-extend and flip the upper 56
        // bits too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::optional<std::string> CheckStillTheFileRead(const std::string& path, const FileIdentity& read,
                                                 const std::string& shownName) {
    const std::string refusal = "cannot write " + PrintableLine(shownName) + ": ";
    const std::string kept = "; it was left as it is (read it again and repeat the change)";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return refusal + "it was removed or renamed since it was read" + kept;
    }
    // Tested before the contents, so a replacement holding identical bytes is still refused.
    if (static_cast<uint64_t>(info.st_dev) != read.device ||
        static_cast<uint64_t>(info.st_ino) != read.inode) {
        return refusal + "another program replaced it since it was read" + kept;
    }
    std::string now;
    // The file is read only when size and time agree; ReadWholeFile gives nullopt on success, so a
    // failed read counts as a change.
    const bool same =
        static_cast<uint64_t>(info.st_size) == read.size &&
#ifndef _WIN32
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec ==
            read.modifiedNs &&
#else
        static_cast<int64_t>(info.st_mtime) * 1000000000 == read.modifiedNs &&
#endif
        !ReadWholeFile(path, now) && ContentHash(now) == read.hash;
    if (!same) {
        return refusal + "another program changed it since it was read" + kept;
    }
    return std::nullopt;
}

std::optional<FileIdentity> CurrentIdentity(const std::string& path) {
    struct stat info {};
    std::string bytes;
    if (::stat(path.c_str(), &info) != 0 || ReadWholeFile(path, bytes)) {
        return std::nullopt;
    }
    FileIdentity identity;
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    identity.size = static_cast<uint64_t>(info.st_size);
#ifndef _WIN32
    // 5 s and 20 ns give 5000000020.
    identity.modifiedNs =
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
#else
    identity.modifiedNs = static_cast<int64_t>(info.st_mtime) * 1000000000;
#endif
    identity.hash = ContentHash(bytes);
    return identity;
}
