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
    return {bytes.size(), std::hash<std::string_view>{}(bytes)};
}

} // namespace

RecoveryKeeper::RecoveryKeeper(CComposerDlg& window, RecoveryStore* store, int delayMs)
    : window_(window), store_(store) {
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    connect(&timer_, &QTimer::timeout, this,
            [this] { window_.RunGuarded([this] { KeepCopy(); }); });
}

void RecoveryKeeper::NoteChange() {
    if (store_ != nullptr && !timer_.isActive()) {
        timer_.start();
    }
}

void RecoveryKeeper::MarkClean() {
    if (store_ == nullptr) {
        return;
    }
    cleanHash_ = HashOf(window_.SongAsShown());
    store_->Remove();
}

void RecoveryKeeper::MarkUnsaved() {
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
        store_->Write(*song, belongsTo);
        store_->LetGo();
    }
}

void RecoveryKeeper::KeepCopy() {
    if (store_ == nullptr) {
        return;
    }
    std::string bytes = window_.SongAsShown();
    if (IsAsSaved(bytes)) {
        store_->Remove(); // as saved or loaded: nothing to recover
    } else {
        store_->Write(std::move(bytes), window_.SongFile());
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
    for (RecoveryCopy& copy : store_->Orphans()) {
        const QString belongs =
            copy.belongsTo.empty()
                ? QStringLiteral("a new song that was never saved")
                : QStringLiteral("the file %1").arg(QFile::decodeName(copy.belongsTo.c_str()));
        const QString text =
            QStringLiteral("A recovery copy of a song with changes that were not saved was "
                           "found. It was written on %1 and belongs to %2.\n\nRestore it as "
                           "an unsaved song, or discard it? Later keeps it for the next start.")
                .arg(copy.written.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), belongs);
        const int answer = window_.Messages().Ask(
            &window_, text, QCoreApplication::applicationName(),
            {QStringLiteral("Restore"), QStringLiteral("Discard"), QStringLiteral("Later")});
        if (answer == 0) {
            const std::string copyPath = QFile::encodeName(copy.songPath).toStdString();
            std::string error;
            std::optional<SongDocument> restored = LoadSongFile(copyPath, error);
            if (!restored) {
                window_.ReportFailure("The recovery copy was not restored; it is kept.",
                                      FileErrorText(error, copyPath));
                continue;
            }
            window_.ReplaceSong(std::move(*restored), SongArrival{copy.belongsTo, false, {}});
            store_->Adopt(std::move(copy)); // later writes replace it
            return;                         // the others wait for the next start
        }
        if (answer == 1) {
            store_->Discard(copy);
        }
    }
}
