// The window's recovery copy. While the song has changes that were not
// saved, the window keeps a copy of it as shown (CComposerDlg::SongAsShown)
// in the recovery store, written within seconds of each change; a save
// removes it, a song that is replaced leaves its copy for the next start, and
// the next start offers the copies left by editors that ended without saving.
//
// A copy that cannot be written (a full disk, a folder that may not be
// written) is told once in a box, with the reason; until one is written
// again, the window asks before a quit discards unsaved changes.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

class CComposerDlg;
class RecoveryStore;

// How long after a change the recovery copy is written; well within five
// seconds, and changes in between go into the same write.
inline constexpr int kRecoveryDelayMs = 2000;

class RecoveryKeeper : public QObject {
public:
    // Keeps the copies of `window`'s song in `store`, each written `delayMs` after the change
    // that starts it; a null store keeps none, and every call then does nothing. Both must
    // outlive this.
    RecoveryKeeper(CComposerDlg& window, RecoveryStore* store, int delayMs = kRecoveryDelayMs);
    ~RecoveryKeeper() override;
    RecoveryKeeper(const RecoveryKeeper&) = delete;
    RecoveryKeeper& operator=(const RecoveryKeeper&) = delete;

    // The song changed: the copy is written within the delay.
    void NoteChange();
    // The song is as its file holds it (just saved or loaded): the copy goes.
    void MarkClean();
    // The song was never saved as it stands (an import, a restored copy):
    // a copy is kept until it is.
    void MarkUnsaved();

    // The song as the window shows it, when it is about to be replaced and
    // holds changes that were not saved; none otherwise.
    std::optional<std::string> UnsavedSong();
    // Leaves `song` (of UnsavedSong), which belongs to the file `belongsTo`,
    // in a copy of its own for the next start; later copies are new ones.
    void LeaveCopy(const std::optional<std::string>& song, const std::string& belongsTo);

    // Asks, copy by copy, what to do with the copies that editors which
    // ended left: Restore replaces the window's song by the first one the
    // user takes (the others wait for the next start), Discard deletes one,
    // Later keeps it for the next start.
    void OfferRecovery();
    // As the window closes: the copy as it shows the song, every write
    // carried out.
    void Close();

    // Before a quit: none when quitting loses nothing (the song is as saved,
    // or its copy is written as the window shows it, which this waits for);
    // otherwise why no copy could be written.
    std::optional<std::string> CopyMissing();

private:
    using Hash = std::pair<size_t, size_t>;
    void KeepCopy();
    bool IsAsSaved(const std::string& bytes) const;
    bool IsCurrent(const Hash& hash) const;
    // Queues the copy of `bytes`, whose hash is `hash`.
    uint64_t WriteCopy(std::string bytes, const Hash& hash);
    void RemoveCopy();
    // What became of write `number`: the window's own copy, or a copy left
    // for the next start.
    void Learn(uint64_t number, const std::optional<std::string>& error);

    CComposerDlg& window_;
    RecoveryStore* store_;
    QTimer timer_;
    // Length and hash of SongAsShown() when saved or loaded.
    std::optional<Hash> cleanHash_;
    // The window's own copy: the writes queued and not yet heard of, the
    // song the copy on disk holds, and whether the last write of it failed.
    std::map<uint64_t, Hash> pending_;
    uint64_t learned_ = 0; // the last write heard of
    std::optional<Hash> written_;
    bool failed_ = false;
    bool toldFailure_ = false; // since the last write that went through
};
