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

} // namespace

RecoveryStore::RecoveryStore(QString folder)
    : folder_(std::move(folder)), thread_([this] { Run(); }) {}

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
        copy.lock = MakeLock(dir.filePath(copy.name + kLockSuffix));
        if (!copy.lock->tryLock(0)) {
            continue; // its editor still runs
        }
        copy.songPath = dir.filePath(file);
        copy.written = QFileInfo(copy.songPath).lastModified();
        QFile info(dir.filePath(copy.name + kInfoSuffix));
        if (info.open(QIODevice::ReadOnly)) {
            copy.belongsTo = info.readAll().toStdString();
            while (!copy.belongsTo.empty() && copy.belongsTo.back() == '\n') {
                copy.belongsTo.pop_back();
            }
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

void RecoveryStore::Write(std::string songBytes, std::string belongsTo) {
    Queue({Request::kWrite, std::move(songBytes), std::move(belongsTo)});
}

void RecoveryStore::Remove() {
    Queue({Request::kRemove, {}, {}});
}

void RecoveryStore::LetGo() {
    Queue({Request::kLetGo, {}, {}});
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

bool RecoveryStore::LockNewName() {
    // Process id and a random part: two editors, or one editor after a
    // let-go, never share a name.
    const QString name = QStringLiteral("song-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate64(), 16, 16, QChar(u'0'));
    std::shared_ptr<QLockFile> lock = MakeLock(folder_ + "/" + name + kLockSuffix);
    if (!lock->tryLock(0)) {
        return false;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    ownName_ = name;
    ownLock_ = std::move(lock);
    return true;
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
            if (!QDir().mkpath(folder_) || !LockNewName()) {
                error = Local(folder_) + ": the recovery folder cannot be used";
                break;
            }
            std::lock_guard<std::mutex> hold(mutex_);
            name = ownName_;
        }
        const QString base = folder_ + "/" + name;
        std::string warning;
        error = WriteFileAtomically(Local(base + kInfoSuffix), request.belongsTo + "\n", &warning);
        if (!error) {
            error = WriteFileAtomically(Local(base + kSongSuffix), request.songBytes, &warning);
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
    if (error) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!firstError_) {
            firstError_ = error;
        }
    }
}
