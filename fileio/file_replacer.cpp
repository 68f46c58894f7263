#include "fileio/file_replacer.h"

#include <cerrno>
#include <cstring>
#include <random>

#ifndef _WIN32
#include <atomic>
#include <climits>
#include <csignal>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <cstdio>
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
#endif

namespace {

// Pieces smaller than this are gathered before they reach the system.
constexpr size_t kBufferSize = 128 * 1024;

constexpr std::string_view kTempPrefix = ".orlano-tmp-";

std::string Problem(const std::string& verb, const std::string& path, int error) {
    return "cannot " + verb + " " + path + ": " + std::strerror(error);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// ".orlano-tmp-PID-XXXXXX": the process id lets a later run tell a dead writer's leftover
// from a live writer's file.
std::string TempName(long pid) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::string name(kTempPrefix);
    name += std::to_string(pid);
    name += '-';
    for (int i = 0; i < 6; ++i) {
        name += kLetters[random() % (sizeof kLetters - 1)];
    }
    return name;
}

} // namespace

FileReplacer::FileReplacer(std::string target, Temporary temporary)
    : target_(std::move(target)), temporary_(temporary) {}

FileReplacer::~FileReplacer() {
    if (state_ != State::kCommitted) {
        Discard();
    }
}

std::optional<std::string> FileReplacer::Fail(const std::string& verb, int error) {
    if (state_ != State::kFailed) {
        error_ = Problem(verb, target_, error);
        state_ = State::kFailed;
        Discard();
    }
    return error_;
}

#ifndef _WIN32

namespace {

// Named temporaries that exist right now, for the signal handler. A process-wide table is
// the only way a handler can find them; it holds pointers into the owners' strings, which
// each owner clears before it lets its string go.
constexpr int kSignalSlots = 64;
std::atomic<const char*> g_liveTemporaries[kSignalSlots];

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporariesAndResignal(int signal) {
    for (auto& slot : g_liveTemporaries) {
        if (const char* path = slot.exchange(nullptr)) {
            ::unlink(path);
        }
    }
    // The signal stays blocked until this handler returns; then its default action runs.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// Installs the handler for the signals the program leaves at their default action; a
// program that handles or ignores a signal itself keeps its choice.
void InstallSignalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signal : kCleanedSignals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
                (current.sa_flags & SA_SIGINFO) != 0) {
                continue;
            }
            struct sigaction handler {};
            handler.sa_handler = RemoveTemporariesAndResignal;
            sigemptyset(&handler.sa_mask);
            for (int other : kCleanedSignals) {
                sigaddset(&handler.sa_mask, other);
            }
            ::sigaction(signal, &handler, nullptr);
        }
    });
}

// Gives the slot now holding `path`, or -1 when all are taken (the leftover is then cleaned
// by a later run instead).
int RegisterTemporary(const char* path) {
    InstallSignalHandlers();
    for (int i = 0; i < kSignalSlots; ++i) {
        const char* expected = nullptr;
        if (g_liveTemporaries[i].compare_exchange_strong(expected, path)) {
            return i;
        }
    }
    return -1;
}

void UnregisterTemporary(int& slot) {
    if (slot >= 0) {
        g_liveTemporaries[slot].store(nullptr);
        slot = -1;
    }
}

// Writes all of `bytes` to `fd`, retrying short writes; gives errno or 0.
int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return EIO;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

// Follows symbolic links from `path` to the file they lead to. Gives errno or 0; `exists`
// says whether that file exists, and `info` describes it when it does.
int FollowLinks(std::string path, std::string& out, bool& exists, struct stat& info) {
    for (int hops = 0; hops < 40; ++hops) {
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                return errno;
            }
            exists = false;
            out = std::move(path);
            return 0;
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            out = std::move(path);
            return 0;
        }
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0) {
            return n < 0 ? errno : ENOENT;
        }
        link.resize(static_cast<size_t>(n));
        path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
    }
    return ELOOP;
}

// Removes the temporaries in `folder` whose writer is no longer running.
void RemoveLeftovers(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const long self = static_cast<long>(::getpid());
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name.substr(0, kTempPrefix.size()) != kTempPrefix) {
            continue;
        }
        name.remove_prefix(kTempPrefix.size());
        const size_t dash = name.find('-');
        if (dash == 0 || dash == std::string_view::npos || dash > 10 || name.size() != dash + 7) {
            continue;
        }
        long pid = 0;
        bool digits = true;
        for (char c : name.substr(0, dash)) {
            digits = digits && c >= '0' && c <= '9';
            pid = pid * 10 + (c - '0');
        }
        if (!digits || pid == self || pid <= 0 || pid > INT_MAX) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// Naming an unnamed file goes through /proc (linkat with AT_EMPTY_PATH needs a privilege).
bool CanNameUnnamedFiles() {
#ifdef O_TMPFILE
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
#else
    return false;
#endif
}

} // namespace

void FileReplacer::Discard() {
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        UnregisterTemporary(signalSlot_);
        tempPath_.clear();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
}

std::optional<std::string> FileReplacer::Open() {
    if (state_ == State::kFailed) {
        return error_;
    }
    if (state_ != State::kNew) {
        return Fail("open", EALREADY);
    }
    if (target_.empty()) {
        return Fail("write", ENOENT);
    }
    bool exists = false;
    struct stat info {};
    if (int error = FollowLinks(target_, file_, exists, info); error != 0) {
        return Fail("write", error);
    }
    if (exists && S_ISDIR(info.st_mode)) {
        return Fail("write", EISDIR);
    }
    if (!exists && file_.back() == '/') {
        return Fail("write", EISDIR);
    }
    if (exists && !S_ISREG(info.st_mode)) {
        fd_ = ::open(file_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) {
            return Fail("open", errno);
        }
        inPlace_ = true;
        state_ = State::kOpen;
        return std::nullopt;
    }
    folder_ = FolderOf(file_);
    RemoveLeftovers(folder_);
    existed_ = exists;
    if (auto error = OpenTemporary(exists ? 0600 : 0666)) {
        return error;
    }
    if (exists) {
        // The new file is the creator's; give it the old one's owner where that is allowed.
        if ((info.st_uid != ::geteuid() || info.st_gid != ::getegid()) &&
            ::fchown(fd_, info.st_uid, info.st_gid) != 0) {
            // Not allowed (an ordinary user): the file stays the writer's, as a new one would.
        }
        if (::fchmod(fd_, info.st_mode & 0777) != 0) {
            return Fail("write", errno);
        }
        if (info.st_nlink > 1) {
            const auto others = static_cast<unsigned long>(info.st_nlink - 1);
            warning_ = target_ + ": replaced by a new file; its " + std::to_string(others) +
                       (others == 1 ? " other hard link keeps" : " other hard links keep") +
                       " the old contents";
        }
    }
    state_ = State::kOpen;
    return std::nullopt;
}

std::optional<std::string> FileReplacer::OpenTemporary(unsigned mode) {
#ifdef O_TMPFILE
    if (temporary_ == Temporary::kUnnamedWherePossible && CanNameUnnamedFiles()) {
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            unnamed_ = true;
            return std::nullopt;
        }
        // These say the file system has no unnamed files; anything else is a real failure.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return Fail("create", errno);
        }
    }
#endif
    const long pid = static_cast<long>(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath_ = folder_ + "/" + TempName(pid);
        // Registered before it exists, so that no instant has it on disk but unknown to the
        // handler.
        signalSlot_ = RegisterTemporary(tempPath_.c_str());
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     static_cast<mode_t>(mode));
        if (fd_ >= 0) {
            return std::nullopt;
        }
        const int error = errno;
        UnregisterTemporary(signalSlot_);
        tempPath_.clear();
        if (error != EEXIST) {
            return Fail("create", error);
        }
    }
    return Fail("create", EEXIST);
}

std::optional<std::string> FileReplacer::Flush() {
    if (int error = WriteAll(fd_, buffer_); error != 0) {
        return Fail("write", error);
    }
    buffer_.clear();
    return std::nullopt;
}

std::optional<std::string> FileReplacer::Write(std::string_view bytes) {
    if (state_ == State::kFailed) {
        return error_;
    }
    if (state_ != State::kOpen) {
        return Fail("write", EBADF);
    }
    if (buffer_.size() + bytes.size() < kBufferSize) {
        if (buffer_.capacity() < kBufferSize) {
            buffer_.reserve(kBufferSize);
        }
        buffer_.append(bytes);
        return std::nullopt;
    }
    if (auto error = Flush()) {
        return error;
    }
    if (bytes.size() >= kBufferSize) {
        if (int error = WriteAll(fd_, bytes); error != 0) {
            return Fail("write", error);
        }
        return std::nullopt;
    }
    buffer_.append(bytes);
    return std::nullopt;
}

std::optional<std::string> FileReplacer::Commit() {
    if (state_ == State::kFailed) {
        return error_;
    }
    if (state_ != State::kOpen) {
        return Fail("write", EBADF);
    }
    if (auto error = Flush()) {
        return error;
    }
    if (inPlace_) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            return Fail("close", errno);
        }
        state_ = State::kCommitted;
        return std::nullopt;
    }
    if (::fsync(fd_) != 0) {
        return Fail("sync", errno);
    }
    if (unnamed_) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        const long pid = static_cast<long>(::getpid());
        // The file gets a name only now, for the instant between linking and renaming; a
        // leftover of a kill -9 in that instant has the named temporaries' form.
        // A new target can be linked in under its own name at once: nothing else is named.
        int error =
            existed_
                ? EEXIST
                : (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, file_.c_str(), AT_SYMLINK_FOLLOW) == 0
                       ? 0
                       : errno);
        if (error == 0) {
            const int fd = fd_;
            fd_ = -1;
            if (::close(fd) != 0) {
                // The complete contents are in place already; the close only reports.
                error_ = Problem("close", target_, errno);
                state_ = State::kCommitted;
                return error_;
            }
            state_ = State::kCommitted;
            return SyncFolder();
        }
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            tempPath_ = folder_ + "/" + TempName(pid);
            signalSlot_ = RegisterTemporary(tempPath_.c_str());
            error = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tempPath_.c_str(),
                             AT_SYMLINK_FOLLOW) == 0
                        ? 0
                        : errno;
            if (error != 0) {
                UnregisterTemporary(signalSlot_);
                tempPath_.clear();
            }
        }
        if (error != 0) {
            return Fail("create", error);
        }
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        return Fail("close", errno);
    }
    if (::rename(tempPath_.c_str(), file_.c_str()) != 0) {
        return Fail("replace", errno);
    }
    UnregisterTemporary(signalSlot_);
    tempPath_.clear();
    state_ = State::kCommitted;
    return SyncFolder();
}

std::optional<std::string> FileReplacer::SyncFolder() {
    buffer_.clear();
    buffer_.shrink_to_fit();
    // Makes the new name itself survive a power loss. Some file systems cannot sync a folder
    // (EINVAL); the new contents are on the disk in any case.
    const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        const int error = ::fsync(dir) == 0 ? 0 : errno;
        ::close(dir);
        if (error != 0 && error != EINVAL) {
            error_ =
                Problem("sync the folder of", target_, error) + " (the new contents are in place)";
            return error_;
        }
    }
    return std::nullopt;
}

#else // _WIN32: a named temporary, replaced with MoveFileEx; no unnamed files, no signals.

void FileReplacer::Discard() {
    if (fd_ >= 0) {
        ::_close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::_unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    buffer_.clear();
}

std::optional<std::string> FileReplacer::Open() {
    if (state_ != State::kNew) {
        return state_ == State::kFailed ? error_ : Fail("open", EALREADY);
    }
    file_ = target_;
    struct _stat info {};
    const bool exists = ::_stat(file_.c_str(), &info) == 0;
    if (exists && (info.st_mode & _S_IFDIR) != 0) {
        return Fail("write", EISDIR);
    }
    const size_t slash = file_.find_last_of("/\\");
    folder_ = slash == std::string::npos ? "." : file_.substr(0, slash == 0 ? 1 : slash);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath_ = folder_ + "/" + TempName(::_getpid());
        fd_ = ::_open(tempPath_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                      _S_IREAD | _S_IWRITE);
        if (fd_ >= 0) {
            state_ = State::kOpen;
            return std::nullopt;
        }
        const int error = errno;
        tempPath_.clear();
        if (error != EEXIST) {
            return Fail("create", error);
        }
    }
    return Fail("create", EEXIST);
}

std::optional<std::string> FileReplacer::OpenTemporary(unsigned) {
    return std::nullopt;
}

std::optional<std::string> FileReplacer::Flush() {
    std::string_view rest = buffer_;
    while (!rest.empty()) {
        const int n = ::_write(fd_, rest.data(), static_cast<unsigned>(rest.size()));
        if (n <= 0) {
            return Fail("write", n < 0 ? errno : EIO);
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    buffer_.clear();
    return std::nullopt;
}

std::optional<std::string> FileReplacer::Write(std::string_view bytes) {
    if (state_ != State::kOpen) {
        return state_ == State::kFailed ? error_ : Fail("write", EBADF);
    }
    buffer_.append(bytes);
    return buffer_.size() >= kBufferSize ? Flush() : std::nullopt;
}

std::optional<std::string> FileReplacer::Commit() {
    if (state_ != State::kOpen) {
        return state_ == State::kFailed ? error_ : Fail("write", EBADF);
    }
    if (auto error = Flush()) {
        return error;
    }
    if (::_commit(fd_) != 0) {
        return Fail("sync", errno);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::_close(fd) != 0) {
        return Fail("close", errno);
    }
    if (::MoveFileExA(tempPath_.c_str(), file_.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        return Fail("replace", EACCES);
    }
    tempPath_.clear();
    state_ = State::kCommitted;
    return std::nullopt;
}

#endif
