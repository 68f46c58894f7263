// What tells "the file I read" from a file that another program has written since.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A file as it was read: which file (device and inode), and what it held then (size,
// modification time, a hash of the bytes). A rename over the name gives another inode; a
// write in place changes the time, the size or the hash.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0; // nanoseconds since 1970
    uint64_t hash = 0;      // ContentHash of the bytes read

    bool operator==(const FileIdentity& other) const = default;
};

// A 64-bit hash of the bytes (FNV-1a): not for security, only to notice a change in place
// that kept the size and the modification time.
uint64_t ContentHash(std::string_view bytes);

// Whether the file `path` leads to is still `read`: the same file, size and time, and the
// same bytes (it is read again). Gives nullopt when it is, else the one line that refuses the
// write, naming `shownName` (the path as the user gave it).
std::optional<std::string> CheckStillTheFileRead(const std::string& path, const FileIdentity& read,
                                                 const std::string& shownName);

// The identity of the file `path` leads to as it is now (stat, then its bytes read); nullopt
// when it cannot be read (removed, say).
std::optional<FileIdentity> CurrentIdentity(const std::string& path);
