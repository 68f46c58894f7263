#include "editor/recovery_store.h"

#include "fileio/file_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr const char* kSongSuffix = ".orl";
constexpr const char* kInfoSuffix = ".info";
constexpr const char* kLockSuffix = ".lock";

std::string Local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A lock that is stale only when its process is gone, never by its age: an
// editor may run for days.
std::shared_ptr<QLockFile> MakeLock(const QString& path) {
    auto lock = std::make_shared<QLockFile>(path);
    lock->setStaleLockTime(0);
    return lock;
}

// An editor writes its lock file whole as it takes the lock; one that is
// empty or unreadable this long after it was last written belongs to no
// running editor (a full disk or a crash left it so).
constexpr qint64 kUnreadableLockAgeMs = 10000;

bool LockIsUnreadable(const QString& path) {
    QLockFile reader(path);
    qint64 pid = 0;
    QString host;
    QString application;
    if (reader.getLockInfo(&pid, &host, &application)) {
        return false;
    }
    const QFileInfo info(path);
    return info.exists() &&
           info.lastModified().msecsTo(QDateTime::currentDateTime()) >= kUnreadableLockAgeMs;
}

// The copy's song file and NAME.info's text: the file it belongs to, and
// where a song of no file came from after a NUL (no path holds one).
void ReadInfo(const QString& path, RecoveryCopy& copy) {
    QFile info(path);
    if (!info.open(QIODevice::ReadOnly)) {
        return;
    }
    std::string text = info.readAll().toStdString();
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    const size_t nul = text.find('\0');
    copy.belongsTo = text.substr(0, nul);
    if (nul != std::string::npos) {
        copy.origin = text.substr(nul + 1);
    }
}

// Marks the copy at `base` as older than the song: NAME.info's time becomes
// now. Changing a time needs no free space and no write to the folder.
void MarkOlderThanTheSong(const QString& base) {
    ::utimensat(AT_FDCWD, Local(base + kInfoSuffix).c_str(), nullptr, 0);
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') {
        return path;
    }
    return Local(QFileInfo(QFile::decodeName(path.c_str())).absoluteFilePath());
}

} // namespace

RecoveryStore::RecoveryStore(QString folder, Writer writer)
    : folder_(std::move(folder)),
      writer_(writer ? std::move(writer)
                     : Writer([](const std::string& path, std::string_view bytes) {
                           std::string warning;
                           return WriteFileAtomically(path, bytes, &warning);
                       })),
      thread_([this] { Run(); }) {}

RecoveryStore::~RecoveryStore() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    // The own lock goes with the store: a copy still there (changes that
    // were not saved) is offered at the next start.
}

QString RecoveryStore::DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/recovery");
}

QString RecoveryStore::OwnSongPath() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return ownName_.isEmpty() ? QString() : folder_ + "/" + ownName_ + kSongSuffix;
}

std::optional<std::string> RecoveryStore::FirstError() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return firstError_;
}

std::optional<std::string> RecoveryStore::LastWriteError() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return lastWriteError_;
}

void RecoveryStore::SetOutcome(Outcome outcome) {
    std::lock_guard<std::mutex> hold(mutex_);
    outcome_ = std::move(outcome);
}

std::vector<RecoveryCopy> RecoveryStore::Orphans() {
    Flush();
    QString own;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        own = ownName_;
    }
    const QDir dir(folder_);
    std::vector<RecoveryCopy> found;
    for (const QString& file :
         dir.entryList({QStringLiteral("*") + kSongSuffix}, QDir::Files, QDir::Name)) {
        RecoveryCopy copy;
        copy.name =
            file.chopped(static_cast<qsizetype>(std::char_traits<char>::length(kSongSuffix)));
        if (copy.name == own) {
            continue;
        }
        const QString lockPath = dir.filePath(copy.name + kLockSuffix);
        copy.lock = MakeLock(lockPath);
        if (!copy.lock->tryLock(0)) {
            if (!LockIsUnreadable(lockPath) || !QFile::remove(lockPath) || !copy.lock->tryLock(0)) {
                continue; // its editor still runs
            }
        }
        copy.songPath = dir.filePath(file);
        copy.written = QFileInfo(copy.songPath).lastModified();
        const QString infoPath = dir.filePath(copy.name + kInfoSuffix);
        ReadInfo(infoPath, copy);
        const QDateTime infoTime = QFileInfo(infoPath).lastModified();
        if (infoTime.isValid() && infoTime > copy.written) {
            copy.changedAfter = infoTime;
        }
        found.push_back(std::move(copy));
    }
    // Locks whose editor is gone and that guard no copy.
    for (const QString& file :
         dir.entryList({QStringLiteral("*") + kLockSuffix}, QDir::Files | QDir::Hidden)) {
        const QString name =
            file.chopped(static_cast<qsizetype>(std::char_traits<char>::length(kLockSuffix)));
        if (name == own || QFile::exists(dir.filePath(name + kSongSuffix))) {
            continue;
        }
        const std::shared_ptr<QLockFile> stale = MakeLock(dir.filePath(file));
        if (stale->tryLock(0)) {
            QFile::remove(dir.filePath(name + kInfoSuffix));
            stale->unlock();
        }
    }
    std::sort(found.begin(), found.end(),
              [](const RecoveryCopy& a, const RecoveryCopy& b) { return a.written > b.written; });
    return found;
}

void RecoveryStore::Adopt(RecoveryCopy copy) {
    Flush();
    std::lock_guard<std::mutex> hold(mutex_);
    if (ownLock_ != nullptr) {
        ownLock_->unlock(); // a copy of its own, if any, is left for the next start
    }
    ownName_ = copy.name;
    ownLock_ = std::move(copy.lock);
}

void RecoveryStore::Discard(RecoveryCopy& copy) {
    const QDir dir(folder_);
    QFile::remove(dir.filePath(copy.name + kSongSuffix));
    QFile::remove(dir.filePath(copy.name + kInfoSuffix));
    if (copy.lock != nullptr) {
        copy.lock->unlock();
        copy.lock.reset();
    }
}

uint64_t RecoveryStore::Write(std::string songBytes, const std::string& belongsTo,
                              std::string origin) {
    uint64_t number = 0;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        number = ++writes_;
    }
    Queue({Request::kWrite, std::move(songBytes), AbsolutePath(belongsTo), std::move(origin),
           number});
    return number;
}

void RecoveryStore::Remove() {
    Queue({Request::kRemove, {}, {}, {}});
}

void RecoveryStore::LetGo() {
    Queue({Request::kLetGo, {}, {}, {}});
}

void RecoveryStore::Flush() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return queue_.empty() && !busy_; });
}

void RecoveryStore::Queue(Request request) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // A write or a removal sets the copy's whole state, so it replaces
        // the writes and removals queued since the last let-go.
        if (request.kind != Request::kLetGo) {
            while (!queue_.empty() && queue_.back().kind != Request::kLetGo) {
                queue_.pop_back();
            }
        }
        queue_.push_back(std::move(request));
    }
    changed_.notify_all();
}

void RecoveryStore::Run() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        changed_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            return; // stopping, with nothing left to do
        }
        Request request = std::move(queue_.front());
        queue_.erase(queue_.begin());
        busy_ = true;
        hold.unlock();
        CarryOut(request);
        hold.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

std::optional<std::string> RecoveryStore::LockNewName() {
    // Process id and a random part: two editors, or one editor after a
    // let-go, never share a name.
    const QString name = QStringLiteral("song-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate64(), 16, 16, QChar(u'0'));
    std::shared_ptr<QLockFile> lock = MakeLock(folder_ + "/" + name + kLockSuffix);
    if (!lock->tryLock(0)) {
        switch (lock->error()) {
        case QLockFile::PermissionError:
            return std::string("its lock file cannot be made (permission denied)");
        case QLockFile::LockFailedError:
            return std::string("its lock file is held by another program");
        default:
            return std::string("its lock file cannot be made (a full disk, or another error)");
        }
    }
    std::lock_guard<std::mutex> hold(mutex_);
    ownName_ = name;
    ownLock_ = std::move(lock);
    return std::nullopt;
}

void RecoveryStore::CarryOut(const Request& request) {
    QString name;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        name = ownName_;
    }
    std::optional<std::string> error;
    switch (request.kind) {
    case Request::kWrite: {
        if (name.isEmpty()) {
            std::error_code made;
            std::filesystem::create_directories(Local(folder_), made);
            if (made) {
                error = "cannot use the recovery folder " + Local(folder_) + ": " + made.message();
                break;
            }
            if (std::optional<std::string> refused = LockNewName()) {
                error = "cannot use the recovery folder " + Local(folder_) + ": " + *refused;
                break;
            }
            std::lock_guard<std::mutex> hold(mutex_);
            name = ownName_;
        }
        const QString base = folder_ + "/" + name;
        std::string info = request.belongsTo;
        if (!request.origin.empty()) {
            info += '\0' + request.origin;
        }
        error = writer_(Local(base + kInfoSuffix), info + "\n");
        if (!error) {
            error = writer_(Local(base + kSongSuffix), request.songBytes);
        }
        if (error) {
            MarkOlderThanTheSong(base);
        }
        break;
    }
    case Request::kRemove:
        if (!name.isEmpty()) {
            const QString base = folder_ + "/" + name;
            QFile::remove(base + kSongSuffix);
            QFile::remove(base + kInfoSuffix);
        }
        break;
    case Request::kLetGo: {
        std::lock_guard<std::mutex> hold(mutex_);
        if (ownLock_ != nullptr) {
            ownLock_->unlock();
            ownLock_.reset();
        }
        ownName_.clear();
        break;
    }
    }
    std::lock_guard<std::mutex> hold(mutex_);
    if (error && !firstError_) {
        firstError_ = error;
    }
    if (request.kind == Request::kWrite) {
        lastWriteError_ = error;
        if (outcome_) {
            outcome_(request.number, error);
        }
    }
}
