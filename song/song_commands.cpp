/*
 * Carries a save or export from choosing a path to its outcome, and fills the list widgets from a
 * document. Both writers share one template and differ in the request, the replace check and the
 * callback that writes.
 */
#include "song/song_commands.h"

#include "song/list_widget.h"
#include "song/song_file.h"

namespace {

// Asks for a path, then writes what `write` makes of it.
template <typename Write>
Outcome WriteChosenFile(FileChooser& chooser, const FileRequest& request, Write write,
                        const ReplaceCheck& mayReplace = {}) {
    std::optional<std::string> path = chooser.Choose(request);
    // An empty check must be skipped, since calling an empty std::function throws; export passes
    // none.
    if (!path || (mayReplace && !mayReplace(*path))) {
        return Outcome::Cancelled();
    }
    std::string warning;
    // An error returned here drops the warning, which travels only with a success.
    if (auto error = write(*path, warning)) {
        return Outcome::Failure(*error);
    }
    Outcome done = Outcome::Success();
    done.warning = std::move(warning);
    return done;
}

} // namespace

Outcome SaveSong(const Song& song, const ListWidget& songList, FileChooser& chooser,
                 const ReplaceCheck& mayReplace) {
    return WriteChosenFile(
        chooser, SaveFileRequest(),
        [&](const std::string& path, std::string& warning) {
            // The order is read from the list only once a path is chosen and the check has passed.
            return WriteSongFile(song, SongOrder(songList), path, warning);
        },
        mayReplace);
}

Outcome ExportSong(const Song& song, const ListWidget& songList, FileChooser& chooser) {
    return WriteChosenFile(
        chooser, ExportFileRequest(), [&](const std::string& path, std::string& warning) {
            return WriteExport(song, SongOrder(songList), ModuleIndex(song), path, warning);
        });
}

void ShowDocument(const SongDocument& document, ListWidget& songList, ListWidget& moduleList,
                  ListWidget& sequenceList) {
    EmptyList(songList);
    EmptyList(moduleList);
    EmptyList(sequenceList);
    // In a sorted list these compare as text: "09" comes before "10", but "100" before "11".
    for (int32_t n : document.order) {
        songList.AddString(NumberText(n));
    }
    for (const ModuleBucket& module : Buckets<const ModuleBucket>(document.song->modules)) {
        moduleList.AddString(NumberText(module.number));
    }
}
