/*
 * Notes a song file's identity when it is loaded or saved, and later compares it with the file on
 * disk to describe a change made in between.
 */
#include "editor/song_file_watch.h"

#include "fileio/file_io.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

void SongFileWatch::Remember(const std::string& path, bool saved) {
    path_ = path;
    identity_ = CurrentIdentity(path);
    saved_ = saved;
}

void SongFileWatch::Forget() {
    path_.clear();
    identity_.reset();
}

std::optional<QString> SongFileWatch::ChangeSince(const std::string& path) const {
    // The cheap text comparison comes first; SameFile covers one file reached by two spellings.
    if (!identity_ || (path != path_ && !SameFile(path, path_))) {
        return std::nullopt;
    }
    const std::optional<FileIdentity> now = CurrentIdentity(path);
    // A file that is now gone counts as no change.
    if (!now || *now == *identity_) {
        return std::nullopt;
    }
    // Saving by rename gives a new inode; rewriting in place keeps it.
    const bool replaced = now->device != identity_->device || now->inode != identity_->inode;
    const QString when = QDateTime::fromMSecsSinceEpoch(now->modifiedNs / 1000000)
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QLocale numbers(QLocale::English);
    return QStringLiteral("%1 was changed by another program since this editor %2 it: %3 on %4 "
                          "(%5 bytes then, %6 now).")
        .arg(QFile::decodeName(path.c_str()),
             saved_ ? QStringLiteral("saved") : QStringLiteral("loaded"),
             replaced ? QStringLiteral("another file was saved under its name")
                      : QStringLiteral("its contents were rewritten"),
             when, numbers.toString(static_cast<qulonglong>(identity_->size)),
             numbers.toString(static_cast<qulonglong>(now->size)));
}
