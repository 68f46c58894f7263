// The recovery folder: copies of songs with changes that were not saved,
// one per running editor, each a song file NAME.orl beside NAME.info (the
// path of the file the song belongs to, empty for a song never saved) and
// NAME.lock, held by the editor that writes the copy. A copy whose lock no
// running editor holds is left from a quit, a crash or a kill, and is
// offered at the next start.
//
// Writing and removing run on a thread of the store's own, so that the
// flush to disk never holds the window; only the latest request waits, and
// requests are carried out in order. Every file is written through fileio's
// replace-on-commit writer, so a copy is always whole.
#pragma once

#include <QDateTime>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QLockFile;

// A copy left by an editor that no longer runs. While it exists, its lock
// is held by this process, so no other editor offers it at the same time.
struct RecoveryCopy {
    QString name;          // the copy's name in the folder, without extension
    QString songPath;      // NAME.orl, a song file as Load reads it
    std::string belongsTo; // the song's own file; empty: never saved
    QDateTime written;     // when the copy was last written
    std::shared_ptr<QLockFile> lock;
};

class RecoveryStore {
public:
    // `folder` is created when the first copy is written.
    explicit RecoveryStore(QString folder);
    // Waits for the requests still queued.
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

    // The folder in the user's application-data location.
    static QString DefaultFolder();

    // Copies that no running editor holds, newest first; stale locks without
    // a copy are cleaned away.
    std::vector<RecoveryCopy> Orphans();
    // Makes `copy` this editor's own: later writes replace it and a removal
    // deletes it. The copy's lock stays held.
    void Adopt(RecoveryCopy copy);
    // Deletes the copy's files and frees its lock.
    void Discard(RecoveryCopy& copy);

    // Queues writing `songBytes` as this editor's copy, belonging to the
    // file `belongsTo`.
    void Write(std::string songBytes, std::string belongsTo);
    // Queues removing this editor's copy.
    void Remove();
    // Leaves this editor's copy where it is, for the next start to offer;
    // later writes go to a new copy.
    void LetGo();
    // Waits until every queued request has been carried out.
    void Flush();

    QString Folder() const { return folder_; }
    // This editor's copy's song file (it may not exist yet).
    QString OwnSongPath() const;
    // The first failure of a write or a removal, if any.
    std::optional<std::string> FirstError() const;

private:
    struct Request {
        enum Kind { kWrite, kRemove, kLetGo } kind;
        std::string songBytes;
        std::string belongsTo;
    };
    void Queue(Request request);
    void Run();
    void CarryOut(const Request& request);
    // Takes this editor's lock under a new name; false when it cannot.
    bool LockNewName();

    QString folder_;
    // Used on the store's thread only, apart from construction and Adopt,
    // which happen while the thread is idle (Flush first).
    QString ownName_;
    std::shared_ptr<QLockFile> ownLock_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Request> queue_; // at most one write, the latest
    bool busy_ = false;
    bool stopping_ = false;
    std::optional<std::string> firstError_;
    std::thread thread_; // last: starts once the rest exists
};
