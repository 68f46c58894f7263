// The recovery folder: copies of songs with changes that were not saved,
// one per running editor, each a song file NAME.orl beside NAME.info (the
// absolute path of the file the song belongs to, empty for a song never
// saved, then a NUL and where a song of no file came from, if known) and
// NAME.lock, held by the editor that writes the copy. A copy whose lock no
// running editor holds is left from a quit, a crash or a kill, and is
// offered at the next start; so is one whose lock file cannot be read (left
// empty by a full disk, say), since no running editor can hold such a lock.
//
// A write that fails leaves the copy written before it, and marks it as
// older than the song: NAME.info gets the time of the failed write as its
// modification time (which needs no free space), later than NAME.orl's.
//
// Writing and removing run on a thread of the store's own, so that the
// flush to disk never holds the window; only the latest request waits, and
// requests are carried out in order. Every file is written through fileio's
// replace-on-commit writer, so a copy is always whole.
#pragma once

#include <QDateTime>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class QLockFile;

// A copy left by an editor that no longer runs. While it exists, its lock
// is held by this process, so no other editor offers it at the same time.
struct RecoveryCopy {
    QString name;          // the copy's name in the folder, without extension
    QString songPath;      // NAME.orl, a song file as Load reads it
    std::string belongsTo; // the song's own file; empty: never saved
    std::string origin;    // for a song never saved: "imported from X.ZZM"; may be empty
    QDateTime written;     // when the copy was last written
    // When a later change failed to be written, if one did: the copy is
    // older than the song was.
    std::optional<QDateTime> changedAfter;
    std::shared_ptr<QLockFile> lock;
};

class RecoveryStore {
public:
    // How a file of the copy is written: WriteFileAtomically, unless a test
    // stands in for a full disk.
    using Writer =
        std::function<std::optional<std::string>(const std::string& path, std::string_view bytes)>;
    // What became of a write: its number (as Write gave it) and the failure,
    // if it failed. Called on the store's thread.
    using Outcome = std::function<void(uint64_t write, const std::optional<std::string>& error)>;

    // `folder` is created when the first copy is written.
    explicit RecoveryStore(QString folder, Writer writer = {});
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
    // file `belongsTo` (made absolute here if it is not), or to none and
    // coming from `origin`. Gives the write's number, which the outcome of
    // the write names: later writes have greater numbers.
    uint64_t Write(std::string songBytes, const std::string& belongsTo, std::string origin = {});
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
    // The failure of the last write carried out (after Flush: of the last
    // write queued); none when it went through.
    std::optional<std::string> LastWriteError() const;
    // Tells `outcome` what became of each write carried out from now on
    // (a write replaced by a later one before it ran is not told); an empty
    // function stops it, and once this returns no call is running.
    void SetOutcome(Outcome outcome);

private:
    struct Request {
        enum Kind { kWrite, kRemove, kLetGo } kind;
        std::string songBytes;
        std::string belongsTo;
        std::string origin;
        uint64_t number = 0; // of a write
    };
    void Queue(Request request);
    void Run();
    void CarryOut(const Request& request);
    // Takes this editor's lock under a new name; gives why it cannot.
    std::optional<std::string> LockNewName();

    QString folder_;
    Writer writer_;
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
    std::optional<std::string> lastWriteError_;
    uint64_t writes_ = 0;
    Outcome outcome_;
    std::thread thread_; // last: starts once the rest exists
};
