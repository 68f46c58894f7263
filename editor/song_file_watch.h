// What the window knows of its song's file as it last loaded or saved it, so
// that Save does not replace in silence what another program (another
// editor's Save) wrote there since.
#pragma once

#include "fileio/file_identity.h"

#include <QString>

#include <optional>
#include <string>

class SongFileWatch {
public:
    // The file at `path` as it is now, just loaded (`saved` false) or saved.
    void Remember(const std::string& path, bool saved);
    // No file: a song of none, or one whose file's state is not known.
    void Forget();

    // When `path` names the remembered file and that file changed since it
    // was remembered: the change, as a question's first sentence names it.
    // None for another file, an unchanged one, and a removed one (a save
    // then loses nothing).
    std::optional<QString> ChangeSince(const std::string& path) const;

private:
    std::string path_;
    std::optional<FileIdentity> identity_;
    bool saved_ = false;
};
