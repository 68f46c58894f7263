#include "fileio/file_identity.h"

#include "fileio/file_io.h"
#include "fileio/printable.h"

#include <sys/stat.h>

#ifdef _WIN32
#include "fileio/windows_path.h"
#endif

uint64_t ContentHash(std::string_view bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool StatIdentity(const std::string& path, FileIdentity& identity) {
#ifdef _WIN32
    struct _stat64 info {};
    if (::_wstat64(WindowsName(path).c_str(), &info) != 0) {
        return false;
    }
    identity.modifiedNs = static_cast<int64_t>(info.st_mtime) * 1000000000;
#else
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    identity.modifiedNs =
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
#endif
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    identity.size = static_cast<uint64_t>(info.st_size);
    return true;
}

std::optional<std::string> CheckStillTheFileRead(const std::string& path, const FileIdentity& read,
                                                 const std::string& shownName) {
    const std::string refusal = "cannot write " + PrintableLine(shownName) + ": ";
    const std::string kept = "; it was left as it is (read it again and repeat the change)";
    FileIdentity now;
    if (!StatIdentity(path, now)) {
        return refusal + "it was removed or renamed since it was read" + kept;
    }
    if (now.device != read.device || now.inode != read.inode) {
        return refusal + "another program replaced it since it was read" + kept;
    }
    std::string bytes;
    const bool same = now.size == read.size && now.modifiedNs == read.modifiedNs &&
                      !ReadWholeFile(path, bytes) && ContentHash(bytes) == read.hash;
    if (!same) {
        return refusal + "another program changed it since it was read" + kept;
    }
    return std::nullopt;
}

std::optional<FileIdentity> CurrentIdentity(const std::string& path) {
    FileIdentity identity;
    std::string bytes;
    if (!StatIdentity(path, identity) || ReadWholeFile(path, bytes)) {
        return std::nullopt;
    }
    identity.hash = ContentHash(bytes);
    return identity;
}
