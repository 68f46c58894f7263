#include "fileio/file_replacer.h"

#include "fileio/printable.h"

#include <cerrno>
#include <cstring>
#include <random>

#ifndef _WIN32
#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif
#else
#include "fileio/windows_path.h"

#include "fileio/windows_api.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <process.h>
#include <sys/stat.h>
#endif

namespace {

// Pieces smaller than this are gathered before they reach the system.
constexpr size_t kBufferSize = 128 * 1024;

constexpr std::string_view kTempPrefix = ".orlano-tmp-";

std::string Problem(const std::string& verb, const std::string& path, int error) {
    return "cannot " + verb + " " + PrintableLine(path) + ": " + std::strerror(error);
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
    return FailWith(Problem(verb, target_, error));
}

std::optional<std::string> FileReplacer::FailWith(std::string message) {
    if (state_ != State::kFailed) {
        error_ = std::move(message);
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

// The number N when `link`, a symbolic link, is one of /proc's links to an open descriptor
// (/proc/self/fd/N, where /dev/stdout and /dev/fd/N lead); else -1. Such a link does not lead
// to a path that could be replaced: a pipe's reads "pipe:[1234]", and a file's is the file
// without the descriptor's position and append mode.
int DescriptorOfLink([[maybe_unused]] const std::string& link) {
#ifdef __linux__
    const size_t slash = link.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == link.size() || slash < 3 ||
        link.compare(slash - 3, 4, "/fd/") != 0) {
        return -1;
    }
    long number = 0;
    for (size_t i = slash + 1; i < link.size(); ++i) {
        if (link[i] < '0' || link[i] > '9' || number > INT_MAX / 10) {
            return -1;
        }
        number = number * 10 + (link[i] - '0');
    }
    constexpr long kProcMagic = 0x9FA0; // PROC_SUPER_MAGIC
    struct statfs where {};
    if (::statfs(FolderOf(link).c_str(), &where) != 0 ||
        static_cast<long>(where.f_type) != kProcMagic) {
        return -1;
    }
    return static_cast<int>(number);
#else
    return -1;
#endif
}

// Follows symbolic links from `path` to the file they lead to. Gives errno or 0; `exists`
// says whether that file exists, and `info` describes it when it does. Stops at a link to an
// open descriptor: then `descriptor` is its number and `out` the link.
int FollowLinks(std::string path, std::string& out, bool& exists, struct stat& info,
                int& descriptor) {
    descriptor = -1;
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
        if (int number = DescriptorOfLink(path); number >= 0) {
            exists = true;
            descriptor = number;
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

// Why a writer may not write an existing regular file, or empty when it may. A privileged
// writer passes every permission check, so for it only a file without any write bit counts.
std::string WriteProtection(const std::string& file, const struct stat& info) {
    if ((info.st_mode & 0222) == 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return std::string("the file is read-only (mode ") + mode + ")";
    }
    if (::access(file.c_str(), W_OK) != 0 && errno == EACCES) {
        return "the file is read-only for this user (Permission denied)";
    }
    return {};
}

// A temporary that cannot be made: the folder is at fault, not the file, when it is the
// folder that may not be written.
std::string CreateProblem(const std::string& target, const std::string& folder, int error) {
    if (error == EACCES || error == EPERM || error == EROFS) {
        return "cannot write " + PrintableLine(target) + ": its folder " + PrintableLine(folder) +
               (error == EROFS ? " is on a read-only file system" : " is not writable") + " (" +
               std::strerror(error) + ")";
    }
    return Problem("create", target, error);
}

#ifdef __linux__
constexpr const char* kAccessAcl = "system.posix_acl_access";

// The value of one extended attribute of `path`; nullopt (with errno) when it cannot be read.
std::optional<std::string> AttributeOf(const std::string& path, const char* name) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0);
        if (size < 0) {
            return std::nullopt;
        }
        std::string value(static_cast<size_t>(size), '\0');
        const ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<size_t>(got));
            return value;
        }
        if (errno != ERANGE) { // ERANGE: it grew in between
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The names of `path`'s extended attributes, or an empty list when it has none or the file
// system keeps none.
std::vector<std::string> AttributeNames(const std::string& path) {
    std::vector<std::string> names;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
        if (size <= 0) {
            return names;
        }
        std::string list(static_cast<size_t>(size), '\0');
        const ssize_t got = ::listxattr(path.c_str(), list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<size_t>(got));
            for (size_t at = 0; at < list.size();) {
                const size_t end = list.find('\0', at);
                const size_t stop = end == std::string::npos ? list.size() : end;
                if (stop > at) {
                    names.push_back(list.substr(at, stop - at));
                }
                at = stop + 1;
            }
            return names;
        }
        if (errno != ERANGE) {
            return names;
        }
    }
    return names;
}

// The permissions of the owning group that an access ACL (the kernel's form: a 4-byte version,
// then 8-byte entries of tag, permissions and id) really gives: its group entry limited by its
// mask. The mode's group bits hold the mask, which is not what the group may do.
std::optional<unsigned> AclGroupBits(std::string_view acl) {
    constexpr uint16_t kGroupObj = 0x04;
    constexpr uint16_t kMask = 0x10;
    if (acl.size() < 4 || (acl.size() - 4) % 8 != 0) {
        return std::nullopt;
    }
    auto u16 = [&](size_t at) {
        return static_cast<uint16_t>(static_cast<unsigned char>(acl[at]) |
                                     (static_cast<unsigned char>(acl[at + 1]) << 8));
    };
    std::optional<unsigned> group;
    unsigned mask = 7;
    for (size_t at = 4; at < acl.size(); at += 8) {
        if (u16(at) == kGroupObj) {
            group = u16(at + 2) & 7u;
        } else if (u16(at) == kMask) {
            mask = u16(at + 2) & 7u;
        }
    }
    if (!group) {
        return std::nullopt;
    }
    return *group & mask;
}
#endif

} // namespace

// Gives the temporary the old file's permission bits and extended attributes, its access ACL
// among them. Nothing here stops the write; what cannot be kept is named in the warning.
std::optional<std::string> FileReplacer::KeepPermissions(const struct stat& info) {
    mode_t mode = info.st_mode & 0777;
#ifdef __linux__
    std::vector<std::string> names = AttributeNames(file_);
    std::optional<std::string> acl;
    if (std::find(names.begin(), names.end(), kAccessAcl) != names.end()) {
        acl = AttributeOf(file_, kAccessAcl);
    }
    if (acl) {
        // Until the ACL is on the new file its group bits mean the owning group; they get
        // what the ACL lets that group do, so nobody gains if the ACL cannot follow.
        if (std::optional<unsigned> group = AclGroupBits(*acl)) {
            mode = (mode & ~static_cast<mode_t>(070)) | static_cast<mode_t>(*group << 3);
        }
    } else if (::fremovexattr(fd_, kAccessAcl) != 0) {
        // None inherited from the folder's default ACL (ENODATA), or no ACLs here at all.
    }
#endif
    if (::fchmod(fd_, mode) != 0) {
        return Fail("write", errno);
    }
#ifdef __linux__
    std::string lost;
    for (const std::string& name : names) {
        if (name == "security.capability") {
            continue; // a privilege, like the set-id bits
        }
        std::optional<std::string> value =
            name == kAccessAcl ? acl : AttributeOf(file_, name.c_str());
        int error = value ? 0 : errno;
        if (value) {
            std::string mine(value->size() + 1, '\0');
            const ssize_t n = ::fgetxattr(fd_, name.c_str(), mine.data(), mine.size());
            if (n >= 0 && static_cast<size_t>(n) == value->size() &&
                mine.compare(0, value->size(), *value) == 0) {
                continue; // the new file got it already (a security label)
            }
            error =
                ::fsetxattr(fd_, name.c_str(), value->data(), value->size(), 0) == 0 ? 0 : errno;
        }
        if (error != 0) {
            lost += (lost.empty() ? "" : ", ") + PrintableLine(name) + " (" + std::strerror(error) +
                    ")";
        }
    }
    if (!lost.empty()) {
        AddWarning(PrintableLine(target_) + ": replaced without its extended attributes " + lost);
    }
#endif
    return std::nullopt;
}

void FileReplacer::AddWarning(const std::string& note) {
    warning_ += (warning_.empty() ? "" : "; ") + note;
}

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
    int descriptor = -1;
    if (int error = FollowLinks(target_, file_, exists, info, descriptor); error != 0) {
        return Fail("write", error);
    }
    if (descriptor >= 0) {
        return OpenDescriptor(descriptor);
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
    if (exists) {
        if (std::string why = WriteProtection(file_, info); !why.empty()) {
            return FailWith("cannot write " + PrintableLine(target_) + ": " + why);
        }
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
        if (auto error = KeepPermissions(info)) {
            return error;
        }
        if (info.st_nlink > 1) {
            const auto others = static_cast<unsigned long>(info.st_nlink - 1);
            AddWarning(PrintableLine(target_) + ": replaced by a new file; its " +
                       std::to_string(others) +
                       (others == 1 ? " other hard link keeps" : " other hard links keep") +
                       " the old contents");
        }
    }
    state_ = State::kOpen;
    return std::nullopt;
}

// A name for an open descriptor: this process's own descriptor is written through a copy of
// it, which shares its position and append mode; another process's (or one of ours open only
// for reading) is opened anew, for appending when it is a regular file.
std::optional<std::string> FileReplacer::OpenDescriptor(int descriptor) {
    struct stat behind {};
    if (::stat(file_.c_str(), &behind) != 0) {
        return Fail("open", errno);
    }
    if (S_ISDIR(behind.st_mode)) {
        return Fail("write", EISDIR);
    }
    struct stat own {};
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(descriptor, &own) == 0 &&
        own.st_dev == behind.st_dev && own.st_ino == behind.st_ino) {
        fd_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    } else {
        fd_ = ::open(file_.c_str(),
                     O_WRONLY | O_CLOEXEC | O_NOCTTY | (S_ISREG(behind.st_mode) ? O_APPEND : 0));
    }
    if (fd_ < 0) {
        return Fail("open", errno);
    }
    inPlace_ = true;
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
            return FailWith(CreateProblem(target_, folder_, errno));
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
            return FailWith(CreateProblem(target_, folder_, error));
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
    // As late as it can be: what another program writes after this is lost all the same, but
    // everything it wrote before is seen.
    if (required_) {
        if (auto changed = CheckStillTheFileRead(file_, *required_, target_)) {
            return FailWith(*changed);
        }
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
            return FailWith(CreateProblem(target_, folder_, error));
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

std::optional<std::string> ReplaceWith(FileReplacer& replacer, std::string_view bytes,
                                       std::string* warning) {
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
