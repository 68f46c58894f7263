/*
 * Unsaved changes reach the recovery store by way of a one-shot timer: when it fires, the song as
 * shown is reduced to length and hash and compared first with the saved state, then with the copy
 * last known to be written, which leads to removing the copy, leaving it alone or queuing a
 * numbered write. The store's outcomes are passed on to the window's thread, where Learn matches
 * them to the queued hashes, so the members need no lock. Quitting and closing take the same steps
 * at once and flush the store instead of waiting for the timer.
 */
#include "editor/recovery_keeper.h"

#include "editor/composer_dlg.h"
#include "editor/recovery_store.h"
#include "song/song_file.h"
#include "window/services.h"

#include <QCoreApplication>
#include <QFile>

#include <functional>
#include <new>
#include <string_view>

namespace {

// The length rides along with the hash, so two songs that differ only in
// a collision of the hash still tell apart when their sizes differ.
std::pair<size_t, size_t> HashOf(const std::string& bytes) {
    // std::hash is only sure to give equal results within one run, which is enough here: the pairs
    // stay in memory and are never compared with anything from an earlier start.
    return {bytes.size(), std::hash<std::string_view>{}(bytes)};
}

} // namespace

RecoveryKeeper::RecoveryKeeper(CComposerDlg& window, RecoveryStore* store, int delayMs)
    : window_(window), store_(store) {
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    connect(&timer_, &QTimer::timeout, this,
            [this] { window_.RunGuarded([this] { KeepCopy(); }); });
    if (store_ != nullptr) {
        // Told on the store's thread, learned on the window's.
        store_->SetOutcome([this](uint64_t number, const std::optional<std::string>& error) {
            // The number and the error are captured by value because the call runs later, when the
            // reference passed in by the store may be gone.
            QMetaObject::invokeMethod(
                this, [this, number, error] { Learn(number, error); }, Qt::QueuedConnection);
        });
    }
}

RecoveryKeeper::~RecoveryKeeper() {
    if (store_ != nullptr) {
        // The callback holds this object, and the store outlives it. Calls already queued are
        // dropped by Qt along with their context object.
        store_->SetOutcome({});
    }
}

bool RecoveryKeeper::IsCurrent(const Hash& hash) const {
    // After a failed write even a matching hash does not count. If copy A is written, B fails and
    // the user goes back to A, A is written again rather than relied on.
    return !failed_ && written_ && *written_ == hash;
}

uint64_t RecoveryKeeper::WriteCopy(std::string bytes, const Hash& hash) {
    const uint64_t number = store_->Write(std::move(bytes), window_.SongFile(),
                                          window_.SongOrigin().toUtf8().toStdString());
    // Storing the hash after Write is early enough: the outcome arrives through the window's event
    // queue, so Learn cannot run before this line.
    pending_[number] = hash;
    return number;
}

void RecoveryKeeper::RemoveCopy() {
    store_->Remove();
    written_.reset();
    failed_ = false;
}

void RecoveryKeeper::Learn(uint64_t number, const std::optional<std::string>& error) {
    // Numbers must rise from 1, as learned_ starts at 0. After CopyMissing has learned write 5
    // directly, the queued report of 5 is dropped here, as is a late one of 4.
    if (number <= learned_) {
        return; // already known from a later write
    }
    learned_ = number;
    // A number that is not pending belongs to a copy left by LeaveCopy, or to a write queued
    // before it. Its failure is still told, but it changes neither written_ nor failed_.
    const auto own = pending_.find(number);
    const bool ofOwnCopy = own != pending_.end();
    std::optional<Hash> hash;
    if (ofOwnCopy) {
        hash = own->second;
    }
    // Earlier writes go too, since a later outcome supersedes theirs: hearing of 5 with 4, 5 and 6
    // pending leaves only 6.
    pending_.erase(pending_.begin(), pending_.upper_bound(number));
    if (!error) {
        if (ofOwnCopy) {
            written_ = hash;
            failed_ = false;
            toldFailure_ = false;
        }
        return;
    }
    if (ofOwnCopy) {
        failed_ = true;
    }
    // One box covers a run of failures: if 3 and 4 fail, only 3 is told; once 5 succeeds, a
    // failure of 6 is told again.
    if (toldFailure_) {
        return;
    }
    toldFailure_ = true;
    window_.MessageBox(
        QStringLiteral("No recovery copy of the song's unsaved changes could be written:\n\n%1"
                       "\n\nSave the song to keep them. Until a copy can be written, Quit, "
                       "Escape and the close box ask before discarding unsaved changes.")
            .arg(QString::fromLocal8Bit(error->c_str())),
        {}, MessageBoxes::Kind::kWarning);
}

std::optional<std::string> RecoveryKeeper::CopyMissing() {
    if (store_ == nullptr) {
        return std::nullopt;
    }
    std::string bytes = window_.SongAsShown();
    const Hash hash = HashOf(bytes);
    if (IsAsSaved(bytes) || IsCurrent(hash)) {
        return std::nullopt;
    }
    timer_.stop();
    const uint64_t number = WriteCopy(std::move(bytes), hash);
    // The flush has to come before LastWriteError, so that the error read is that of the write
    // just queued.
    store_->Flush();
    std::optional<std::string> error = store_->LastWriteError();
    // Learned at once, without a box: the question that follows says it.
    toldFailure_ = toldFailure_ || error.has_value();
    Learn(number, error);
    return error;
}

void RecoveryKeeper::NoteChange() {
    // A running timer is not restarted, so steady editing cannot put the copy off: with a delay of
    // 2000 ms, changes at 0 and 1500 ms both go into the write at 2000 ms.
    if (store_ != nullptr && !timer_.isActive()) {
        timer_.start();
    }
}

void RecoveryKeeper::MarkClean() {
    if (store_ == nullptr) {
        return;
    }
    cleanHash_ = HashOf(window_.SongAsShown());
    RemoveCopy();
}

void RecoveryKeeper::MarkUnsaved() {
    // Without a clean hash IsAsSaved is false for any content, so the copy is kept until MarkClean
    // sets a new one.
    cleanHash_.reset();
    NoteChange();
}

bool RecoveryKeeper::IsAsSaved(const std::string& bytes) const {
    return cleanHash_ && HashOf(bytes) == *cleanHash_;
}

std::optional<std::string> RecoveryKeeper::UnsavedSong() {
    if (store_ == nullptr) {
        return std::nullopt;
    }
    std::string bytes = window_.SongAsShown();
    if (IsAsSaved(bytes)) {
        return std::nullopt;
    }
    return bytes;
}

void RecoveryKeeper::LeaveCopy(const std::optional<std::string>& song,
                               const std::string& belongsTo) {
    if (store_ != nullptr && song) {
        // Not the window's own copy any more: its outcome is told, but it
        // says nothing of the copy of the song that follows.
        store_->Write(*song, belongsTo, window_.SongOrigin().toUtf8().toStdString());
        // The file comes from the caller, but the origin is read from the window at the time of
        // the call. Clearing pending_ keeps outcomes of the old song's writes from being taken for
        // the next song's copy.
        store_->LetGo();
        pending_.clear();
        written_.reset();
        failed_ = false;
    }
}

void RecoveryKeeper::KeepCopy() {
    if (store_ == nullptr) {
        return;
    }
    std::string bytes = window_.SongAsShown();
    const Hash hash = HashOf(bytes);
    // This test comes first, so undoing back to the saved state removes the copy even when it
    // matches what is shown.
    if (IsAsSaved(bytes)) {
        RemoveCopy(); // as saved or loaded: nothing to recover
    } else if (!IsCurrent(hash)) {
        WriteCopy(std::move(bytes), hash);
    }
}

void RecoveryKeeper::Close() {
    if (store_ == nullptr) {
        return;
    }
    timer_.stop();
    try {
        KeepCopy();
    } catch (const std::bad_alloc&) {
        // The copy written last stays.
    }
    store_->Flush();
}

void RecoveryKeeper::OfferRecovery() {
    if (store_ == nullptr) {
        return;
    }
    const QString timeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    for (RecoveryCopy& copy : store_->Orphans()) {
        // A path stands on a line of its own, so that the box breaks the
        // sentence around it rather than the path after its first '/'.
        const QString origin = QString::fromUtf8(copy.origin.c_str());
        const QString belongs =
            !copy.belongsTo.empty() ? QStringLiteral("belongs to the file\n%1\n")
                                          .arg(QFile::decodeName(copy.belongsTo.c_str()))
            : !origin.isEmpty()
                ? QStringLiteral("belongs to a song %1, which was never saved.").arg(origin)
                : QStringLiteral("belongs to a new song that was never saved.");
        // Both values go in with a single arg call, so a path that itself contains "%1" is not
        // taken for a placeholder.
        QString text =
            QStringLiteral("A recovery copy of a song with changes that were not saved was "
                           "found. It was written on %1 and %2")
                .arg(copy.written.toString(timeFormat), belongs);
        if (copy.changedAfter) {
            text += QStringLiteral("\n\nThe copy is older than the last change: the song was "
                                   "changed until %1, but those changes could not be written "
                                   "(the disk was full or the folder could not be written).")
                        .arg(copy.changedAfter->toString(timeFormat));
        }
        text += QStringLiteral("\n\nRestore it as an unsaved song, or discard it? Later keeps "
                               "it for the next start.");
        const int answer = window_.Messages().Ask(
            &window_, text, QCoreApplication::applicationName(),
            {QStringLiteral("Restore"), QStringLiteral("Discard"), QStringLiteral("Later")});
        if (answer == 0) {
            const std::string copyPath = QFile::encodeName(copy.songPath).toStdString();
            std::string error;
            std::optional<SongDocument> restored = LoadSongFile(copyPath, error);
            if (!restored) {
                // The copy is neither adopted nor discarded, and the loop goes on to offer the
                // next one.
                window_.ReportFailure("The recovery copy was not restored; it is kept.",
                                      FileErrorText(error, copyPath));
                continue;
            }
            window_.ReplaceSong(
                std::move(*restored),
                SongArrival{copy.belongsTo, false, {}, QString::fromUtf8(copy.origin.c_str())});
            // Adopt comes after ReplaceSong because it moves from copy, whose file and origin are
            // read above.
            store_->Adopt(std::move(copy)); // later writes replace it
            return;                         // the others wait for the next start
        }
        // Any answer other than 0 or 1 leaves the copy untouched.
        if (answer == 1) {
            store_->Discard(copy);
        }
    }
}
