// Save and Export as the window runs them, and the lists a loaded song
// fills: a song shown through the list-widget interface, and paths asked of
// a file chooser. No globals: the caller owns the document and points
// g_pSong at its song.
//
// While the window runs, the song order lives in the song list; Save and
// Export read it from there (SongOrder) as they write.
#pragma once

#include "song/file_chooser.h"
#include "song/song_document.h"

#include <functional>
#include <string>

class ListWidget;

// Asked before Save replaces the chosen file: false leaves the file as it is
// and the save is cancelled. (The window asks when another program changed
// the file since the window loaded or saved it.)
using ReplaceCheck = std::function<bool(const std::string& path)>;

// Asks for a path and writes the song with the song list's order as a song
// file (Save) or as the export text (Export).
Outcome SaveSong(const Song& song, const ListWidget& songList, FileChooser& chooser,
                 const ReplaceCheck& mayReplace = {});
Outcome ExportSong(const Song& song, const ListWidget& songList, FileChooser& chooser);

// Empties the three lists (song, module, sequence, in that order), then adds
// the order's numbers to the song list and the modules' numbers, in `modules`
// order, to the module list (NumberText): what Load shows of a song that
// LoadSongFile read whole.
void ShowDocument(const SongDocument& document, ListWidget& songList, ListWidget& moduleList,
                  ListWidget& sequenceList);
