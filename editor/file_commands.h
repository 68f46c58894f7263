// The window menu's file commands: Export for the game, Import ZZM, Export
// ZZM, Put into a world and Take from a world. Each asks for its file, runs
// its conversion (convert/) on the window's song and tells the outcome in a
// box; an import replaces the song through the window's ReplaceSong.
#pragma once

#include "convert/world_songs.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class CComposerDlg;
class FileChooser;
struct FileRequest;

// `path` with its extension replaced by `extension` (added without one);
// empty for an empty path.
std::string WithExtension(const std::string& path, std::string_view extension);

class FileCommands {
public:
    // `window` and `files` must outlive this object.
    FileCommands(CComposerDlg& window, FileChooser& files);

    void OnExportGame();
    void OnImportZzm();
    void OnExportZzm();
    void OnPutIntoWorld();
    void OnTakeFromWorld();

private:
    // Writes `bytes` to a file the user chooses with `request`; a box tells a
    // failure or the writer's warning. Gives the path written, if any.
    std::optional<std::string> WriteChosen(const FileRequest& request, const std::string& bytes,
                                           const std::string& what);
    // An object of a world the user chooses: a file chooser titled `title`,
    // then the world dialog headed by `prompt`. A world that cannot be read
    // is told in a box; none when the user cancels.
    struct WorldObject {
        std::string path;
        LoadedWorld loaded;
        size_t board = 0;
        int stat = 0;
    };
    std::optional<WorldObject> ChooseWorldObject(const std::string& title, const QString& prompt);

    CComposerDlg& window_;
    FileChooser& files_;
    std::string worldFile_; // the world last chosen, proposed next time
};
