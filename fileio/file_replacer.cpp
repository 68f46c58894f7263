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
#include "fileio/windows_path.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <mutex>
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

[[maybe_unused]] std::string FolderOf(const std::string& path) {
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

#else // _WIN32

// Windows has no unnamed files, no folder flush and no signals: the temporary is named, a
// console's Ctrl-C, Ctrl-Break or close removes it, and it takes the target's name with
// MoveFileExW and write-through, given the old file's attributes and creation time first. Names go
// to the system as UTF-16, absolute and with the
// \\?\ prefix, so paths past 260 characters work.

namespace {

// The temporaries that exist right now, for the console handler, which runs on a thread of
// its own. Each slot owns a copy of the name; whoever takes it out of the slot frees it.
constexpr int kConsoleSlots = 64;
std::atomic<wchar_t*> g_liveTemporaries[kConsoleSlots];

BOOL WINAPI RemoveTemporariesOnConsoleEvent(DWORD) {
    for (auto& slot : g_liveTemporaries) {
        if (wchar_t* path = slot.exchange(nullptr)) {
            // Opened with FILE_SHARE_DELETE, so it goes even while this process holds it.
            ::DeleteFileW(path);
        }
    }
    return FALSE; // the next handler, in the end the system's, ends the program as usual
}

int RegisterTemporary(const std::wstring& path) {
    static std::once_flag once;
    std::call_once(once, [] { ::SetConsoleCtrlHandler(RemoveTemporariesOnConsoleEvent, TRUE); });
    for (int i = 0; i < kConsoleSlots; ++i) {
        wchar_t* copy = new wchar_t[path.size() + 1];
        std::copy(path.c_str(), path.c_str() + path.size() + 1, copy);
        wchar_t* expected = nullptr;
        if (g_liveTemporaries[i].compare_exchange_strong(expected, copy)) {
            return i;
        }
        delete[] copy;
    }
    return -1;
}

void UnregisterTemporary(int& slot) {
    if (slot >= 0) {
        delete[] g_liveTemporaries[slot].exchange(nullptr);
        slot = -1;
    }
}

// The errno value closest to a Windows error, for the messages every platform shares.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIRECTORY:
        return EISDIR;
    default:
        return EIO;
    }
}

// The reason a user can act on; "busy" alone would not say what to do.
std::string ReasonOf(DWORD error) {
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return "the file is open in another program (close it there and try again)";
    default:
        return std::strerror(ErrnoOf(error));
    }
}

// Another program that has the target open only for a moment (a virus scanner, the search
// indexer) makes the replacement fail with these; it is tried again for about a second.
bool Transient(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED || error == ERROR_USER_MAPPED_FILE;
}

std::wstring FolderOfWide(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// Removes the temporaries in `folder` whose writer is no longer running.
void RemoveLeftovers(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const std::wstring pattern = folder + L"\\" + WindowsName(std::string(kTempPrefix)) + L"*";
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    const DWORD self = ::GetCurrentProcessId();
    do {
        const std::wstring name = found.cFileName;
        std::wstring rest = name.substr(kTempPrefix.size());
        const size_t dash = rest.find(L'-');
        if (dash == 0 || dash == std::wstring::npos || dash > 10 || rest.size() != dash + 7) {
            continue;
        }
        unsigned long long pid = 0;
        bool digits = true;
        for (wchar_t c : rest.substr(0, dash)) {
            digits = digits && c >= L'0' && c <= L'9';
            pid = pid * 10 + static_cast<unsigned>(c - L'0');
        }
        if (!digits || pid == self || pid == 0 || pid > 0xFFFFFFFFull) {
            continue;
        }
        HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
        bool gone = process == nullptr && ::GetLastError() == ERROR_INVALID_PARAMETER;
        if (process != nullptr) {
            gone = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
            ::CloseHandle(process);
        }
        if (gone) {
            ::DeleteFileW((folder + L"\\" + name).c_str());
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

} // namespace

void FileReplacer::Discard() {
    if (fd_ >= 0) {
        ::_close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::DeleteFileW(WindowsName(tempPath_).c_str());
        UnregisterTemporary(signalSlot_);
        tempPath_.clear();
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
}

std::optional<std::string> FileReplacer::Open() {
    if (state_ != State::kNew) {
        return state_ == State::kFailed ? error_ : Fail("open", EALREADY);
    }
    if (target_.empty()) {
        return Fail("write", ENOENT);
    }
    const auto failWith = [this](const std::string& verb, DWORD error) {
        Fail(verb, ErrnoOf(error));
        error_ = "cannot " + verb + " " + target_ + ": " + ReasonOf(error);
        return std::optional<std::string>(error_);
    };
    DWORD keptAttributes = 0;
    FILETIME created{};
    std::wstring file = LongWindowsPath(target_);
    if (file.empty()) {
        return failWith("write", ::GetLastError());
    }
    // Opened for nothing but questions: links followed, folders too (to refuse them).
    HANDLE existing =
        ::CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    existed_ = existing != INVALID_HANDLE_VALUE;
    if (!existed_) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            return failWith("write", error);
        }
        if (target_.back() == '/' || target_.back() == '\\') {
            return Fail("write", EISDIR);
        }
    } else {
        BY_HANDLE_FILE_INFORMATION info{};
        const bool known = ::GetFileInformationByHandle(existing, &info) != 0;
        const DWORD type = ::GetFileType(existing);
        // The file a link leads to, spelt as it is on disk: a target given in another case
        // ("SONG.ORL" for song.orl) replaces the file under its own name.
        std::wstring final(32768, L'\0');
        const DWORD length =
            ::GetFinalPathNameByHandleW(existing, final.data(), static_cast<DWORD>(final.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        ::CloseHandle(existing);
        if (type != FILE_TYPE_DISK) {
            // A device (NUL, CON) cannot be renamed over: it is written in place.
            HANDLE device =
                ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
            if (device == INVALID_HANDLE_VALUE) {
                return failWith("open", ::GetLastError());
            }
            fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(device), _O_WRONLY | _O_BINARY);
            inPlace_ = true;
            state_ = State::kOpen;
            return std::nullopt;
        }
        if (!known) {
            return failWith("write", ::GetLastError());
        }
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return Fail("write", EISDIR);
        }
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
            // Windows refuses to replace a read-only file; say so before anything is written.
            Fail("replace", EACCES);
            error_ = "cannot replace " + target_ + ": the file is read-only";
            return error_;
        }
        if (length > 0 && length < final.size()) {
            final.resize(length);
            file = final;
        }
        keptAttributes =
            info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        created = info.ftCreationTime;
        if (info.nNumberOfLinks > 1) {
            const unsigned long others = info.nNumberOfLinks - 1;
            warning_ = target_ + ": replaced by a new file; its " + std::to_string(others) +
                       (others == 1 ? " other hard link keeps" : " other hard links keep") +
                       " the old contents";
        }
    }
    file_ = Utf8Name(file);
    const std::wstring folder = FolderOfWide(file);
    folder_ = Utf8Name(folder);
    RemoveLeftovers(folder);
    const DWORD pid = ::GetCurrentProcessId();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring temp = folder + L"\\" + WindowsName(TempName(static_cast<long>(pid)));
        // Registered before it exists, so that no instant has it on disk but unknown to the
        // console handler.
        signalSlot_ = RegisterTemporary(temp);
        HANDLE handle = ::CreateFileW(
            temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
            keptAttributes != 0 ? keptAttributes : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            if (existed_) {
                // The replaced file's own creation time, as an edit in place would keep it.
                ::SetFileTime(handle, &created, nullptr, nullptr);
            }
            tempPath_ = Utf8Name(temp);
            fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
            if (fd_ < 0) {
                ::CloseHandle(handle);
                return Fail("create", EMFILE);
            }
            state_ = State::kOpen;
            return std::nullopt;
        }
        const DWORD error = ::GetLastError();
        UnregisterTemporary(signalSlot_);
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return failWith("create", error);
        }
    }
    return Fail("create", EEXIST);
}

std::optional<std::string> FileReplacer::OpenTemporary(unsigned) {
    return std::nullopt; // Open makes the named temporary itself
}

std::optional<std::string> FileReplacer::Flush() {
    std::string_view rest = buffer_;
    while (!rest.empty()) {
        const unsigned piece = static_cast<unsigned>(std::min<size_t>(rest.size(), 1u << 30));
        const int n = ::_write(fd_, rest.data(), piece);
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
    if (buffer_.capacity() < kBufferSize) {
        buffer_.reserve(kBufferSize);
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
    if (!inPlace_ && ::FlushFileBuffers(HandleOf(fd_)) == 0) {
        return Fail("sync", ErrnoOf(::GetLastError()));
    }
    const int fd = fd_;
    fd_ = -1;
    if (::_close(fd) != 0) {
        return Fail("close", errno);
    }
    if (inPlace_) {
        state_ = State::kCommitted;
        return std::nullopt;
    }
    const std::wstring temp = WindowsName(tempPath_);
    const std::wstring file = WindowsName(file_);
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 20; ++attempt) {
        // One rename, which either leaves the old file whole or puts the new one in its place.
        // (ReplaceFileW would keep more of the old file, but where it fails it can leave
        // backup files of its own behind.)
        const bool done = ::MoveFileExW(temp.c_str(), file.c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        error = done ? ERROR_SUCCESS : ::GetLastError();
        if (done || !Transient(error)) {
            break;
        }
        ::Sleep(50);
    }
    if (error == ERROR_ACCESS_DENIED) {
        // Windows says "access denied" for a target that another program holds open without
        // letting it be deleted; asking for just that tells the two apart.
        HANDLE probe = ::CreateFileW(file.c_str(), DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            ::CloseHandle(probe);
        } else if (::GetLastError() == ERROR_SHARING_VIOLATION) {
            error = ERROR_SHARING_VIOLATION;
        }
    }
    if (error != ERROR_SUCCESS) {
        Fail("replace", ErrnoOf(error));
        error_ = "cannot replace " + target_ + ": " + ReasonOf(error);
        return error_;
    }
    UnregisterTemporary(signalSlot_);
    tempPath_.clear();
    state_ = State::kCommitted;
    buffer_.shrink_to_fit();
    return std::nullopt;
}

#endif
