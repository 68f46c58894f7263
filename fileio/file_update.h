// Reading a file in order to write it back changed (read, modify, write) without losing an
// update that another run or program makes meanwhile.
#pragma once

#include "fileio/file_identity.h"
#include "fileio/file_io.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Holds one file from the read to the write. Read opens the file `path` leads to, takes an
// exclusive advisory lock on it (flock: another FileUpdate of the same file, in this process
// or another, waits for it) and reads it whole; Commit replaces it through a FileReplacer,
// but only when it is still the file that was read (FileIdentity), so a change by a program
// that does not lock is refused rather than overwritten. The lock is held until the object
// is destroyed. A file that is not a regular file (a FIFO, a device) is refused: it cannot be
// rewritten in place. One object updates one file once.
class FileUpdate {
public:
    FileUpdate() = default;
    ~FileUpdate();
    FileUpdate(const FileUpdate&) = delete;
    FileUpdate& operator=(const FileUpdate&) = delete;

    // Gives nullopt or one line naming the file. Waits up to `wait` for another holder's lock
    // to go; a file that was replaced while waiting is opened again under its name.
    std::optional<std::string> Read(const std::string& path, const ReadLimit& limit = {},
                                    std::chrono::milliseconds wait = std::chrono::seconds(10));

    const std::string& Bytes() const { return bytes_; }
    const FileIdentity& Identity() const { return identity_; }

    // Replaces the file with `bytes` (FileReplacer's rules), or refuses in one line and
    // leaves it as it is when it is no longer the file read. `warning` gets the replacer's
    // warning.
    std::optional<std::string> Commit(std::string_view bytes, std::string* warning = nullptr);

private:
    void Close();

    std::string path_;
    std::string bytes_;
    FileIdentity identity_;
    int fd_ = -1; // the file read, holding the lock
    bool read_ = false;
};
