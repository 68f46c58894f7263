#include "song/song_commands.h"

#include "song/list_widget.h"
#include "song/song_file.h"

namespace {

// Asks for a path, then writes what `write` makes of it.
template <typename Write>
Outcome WriteChosenFile(FileChooser& chooser, const FileRequest& request, Write write) {
    std::optional<std::string> path = chooser.Choose(request);
    if (!path) {
        return Outcome::Cancelled();
    }
    std::string warning;
    if (auto error = write(*path, warning)) {
        return Outcome::Failure(*error);
    }
    Outcome done = Outcome::Success();
    done.warning = std::move(warning);
    return done;
}

} // namespace

Outcome SaveDocument(SongDocument& document, const ListWidget& songList, FileChooser& chooser) {
    return WriteChosenFile(chooser, SaveFileRequest(),
                           [&](const std::string& path, std::string& warning) {
                               document.order = SongOrder(songList);
                               return WriteSongFile(document, path, warning);
                           });
}

Outcome ExportDocument(SongDocument& document, const ListWidget& songList, FileChooser& chooser) {
    return WriteChosenFile(
        chooser, ExportFileRequest(), [&](const std::string& path, std::string& warning) {
            document.order = SongOrder(songList);
            return WriteExport(document, ModuleIndex(*document.song), path, warning);
        });
}

Outcome LoadDocument(SongDocument& document, ListWidget& songList, ListWidget& moduleList,
                     ListWidget& sequenceList, FileChooser& chooser) {
    std::optional<std::string> path = chooser.Choose(LoadFileRequest());
    if (!path) {
        return Outcome::Cancelled();
    }
    // The whole file is read and checked before anything is replaced, so a
    // bad file leaves the document and the lists as they were.
    std::string error;
    std::optional<SongDocument> loaded = LoadSongFile(*path, error);
    if (!loaded) {
        return Outcome::Failure(error);
    }
    document = std::move(*loaded);
    ShowDocument(document, songList, moduleList, sequenceList);
    return Outcome::Success();
}

void ShowDocument(const SongDocument& document, ListWidget& songList, ListWidget& moduleList,
                  ListWidget& sequenceList) {
    EmptyList(songList);
    EmptyList(moduleList);
    EmptyList(sequenceList);
    for (int32_t n : document.order) {
        songList.AddString(NumberText(n));
    }
    for (const ModuleBucket& module : Buckets<const ModuleBucket>(document.song->modules)) {
        moduleList.AddString(NumberText(module.number));
    }
}
