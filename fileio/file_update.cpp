/*
 * Implements a read-then-replace cycle for one regular file. On POSIX systems Read takes an
 * exclusive advisory lock, confirms that the name still leads to the locked file, then keeps its
 * bytes and identity. The descriptor stays open after a successful Read, so the lock still holds
 * while Commit passes the identity and the new bytes to a FileReplacer. Windows has no lock here
 * and relies on comparing identities.
 */
#include "fileio/file_update.h"

#include "fileio/file_replacer.h"
#include "fileio/printable.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

std::string Problem(const std::string& verb, const std::string& path, int error) {
    return "cannot " + verb + " " + PrintableLine(path) + ": " + std::strerror(error);
}

#ifndef _WIN32
std::string KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "a pipe (FIFO)";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    return "not a regular file";
}

// The time is folded into one count: 2 s and 5 ns become 2000000005. The hash covers the bytes
// actually read, so a rewrite that keeps size and time can still show.
FileIdentity IdentityOf(const struct stat& info, std::string_view bytes) {
    FileIdentity identity;
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    identity.size = static_cast<uint64_t>(info.st_size);
    identity.modifiedNs =
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.hash = ContentHash(bytes);
    return identity;
}

// Reads all of a regular file from its start; gives errno or 0.
int ReadAll(int fd, size_t size, std::string& out) {
    out.clear();
    out.resize(size);
    size_t got = 0;
    for (;;) {
        // There must be room before each pread, because a zero-length read also returns 0 and
        // would pass for the end of the file. A 10-byte file fills its buffer, grows it to 65546,
        // reads 0 and is trimmed back to 10.
        if (got == out.size()) {
            out.resize(out.size() + (1 << 16)); // it may have grown since the size was taken
        }
        const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return 0;
}
#endif

} // namespace

FileUpdate::~FileUpdate() {
    Close();
}

void FileUpdate::Close() {
#ifndef _WIN32
    // Resetting fd_ makes a second Close harmless, as when the destructor follows a failed Read.
    if (fd_ >= 0) {
        ::close(fd_); // and with it the lock
        fd_ = -1;
    }
#endif
}

std::optional<std::string> FileUpdate::Read(const std::string& path, const ReadLimit& limit,
                                            std::chrono::milliseconds wait) {
    if (read_) {
        return Problem("read", path, EALREADY);
    }
    path_ = path;
#ifdef _WIN32
    // No advisory locks here: the identity check at the commit is what guards the file.
    if (auto error = ReadWholeFile(path, bytes_, limit)) {
        return error;
    }
    struct _stat info {};
    if (::_stat(path.c_str(), &info) != 0) {
        return Problem("read", path, errno);
    }
    identity_.device = static_cast<uint64_t>(info.st_dev);
    identity_.inode = static_cast<uint64_t>(info.st_ino);
    identity_.size = static_cast<uint64_t>(info.st_size);
    // The time has whole seconds only, so two edits within one second can differ just in size or
    // hash.
    identity_.modifiedNs = static_cast<int64_t>(info.st_mtime) * 1000000000;
    identity_.hash = ContentHash(bytes_);
    read_ = true;
    return std::nullopt;
#else
    // One deadline spans all attempts, so finding a new file under the name does not restart the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) {
            return Problem("open", path, errno);
        }
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            // Saved first, since closing the descriptor may overwrite errno.
            const int error = errno;
            Close();
            return Problem("read", path, error);
        }
        if (!S_ISREG(info.st_mode)) {
            Close();
            return PrintableLine(path) + " is " + KindOf(info.st_mode) +
                   ", not a regular file; only a regular file can be changed in place";
        }
        // flock has no timeout, so the lock is polled. With a wait of 12 ms the tries fall at
        // about 0, 5, 10 and 15 ms, and the last gives up; a wait of zero gives up at the first
        // refusal.
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            if (error != EWOULDBLOCK) {
                Close();
                return Problem("lock", path, error);
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                Close();
                return "cannot change " + PrintableLine(path) +
                       ": another program is changing it (it holds its lock); try again when "
                       "it is done";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The lock is on the file that was opened; a holder may have put a new file under
        // the name meanwhile, and that one is what the name means now.
        struct stat named {};
        // A failed stat also leads to a retry; if the name is really gone, the next open reports
        // it.
        if (::stat(path.c_str(), &named) != 0 || named.st_dev != info.st_dev ||
            named.st_ino != info.st_ino) {
            Close();
            continue;
        }
        // Taken again under the lock, because the previous holder may have written to this same
        // file during the wait.
        if (::fstat(fd_, &info) != 0) {
            const int error = errno;
            Close();
            return Problem("read", path, error);
        }
        if (static_cast<uint64_t>(info.st_size) > limit.maxBytes) {
            Close();
            return TooLargeMessage(path, limit);
        }
        try {
            if (int error = ReadAll(fd_, static_cast<size_t>(info.st_size), bytes_); error != 0) {
                Close();
                return Problem("read", path, error);
            }
            // The lock is only advisory, so the file can still grow past the size checked above:
            // with a limit of 100, 90 bytes pass there but 120 read are refused here.
            if (bytes_.size() > limit.maxBytes) {
                Close();
                bytes_.clear();
                return TooLargeMessage(path, limit);
            }
        } catch (const std::bad_alloc&) {
            Close();
            bytes_.clear();
            bytes_.shrink_to_fit();
            return PrintableLine(path) + ": not enough memory";
        }
        identity_ = IdentityOf(info, bytes_);
        read_ = true;
        return std::nullopt;
    }
    // Reached only when the name led elsewhere after all 100 locks.
    return Problem("open", path, ESTALE);
#endif
}

std::optional<std::string> FileUpdate::Commit(std::string_view bytes, std::string* warning) {
    if (!read_) {
        return Problem("write", path_, EBADF);
    }
    // Cleared before the attempt, so a failed commit uses up the read too.
    read_ = false; // one commit per read
#ifdef _WIN32
    if (auto changed = CheckStillTheFileRead(path_, identity_, path_)) {
        return changed;
    }
#endif
    // Replacing by rename puts a new inode under the name, so a FileUpdate waiting on the old
    // file's lock sees the mismatch and opens the new one.
    FileReplacer replacer(path_);
    replacer.RequireUnchanged(identity_);
    return ReplaceWith(replacer, bytes, warning);
}
