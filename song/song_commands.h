// Save, Export and Load as the window runs them: a document shown through
// the list-widget interface, and paths asked of a file chooser. No globals:
// the caller owns the document and points g_pSong at its song.
//
// While the window runs, the song order lives in the song list; Save and
// Export copy it into the document (SongOrder) before they write.
#pragma once

#include "song/file_chooser.h"
#include "song/song_document.h"

class ListWidget;

// Asks for a path and writes the document's song with the song list's order
// as a song file (Save) or as the export text (Export).
Outcome SaveDocument(SongDocument& document, const ListWidget& songList, FileChooser& chooser);
Outcome ExportDocument(SongDocument& document, const ListWidget& songList, FileChooser& chooser);

// Asks for a path and loads it through LoadSongFile. Only when the whole file
// is sound does it replace the document and refill the lists (ShowDocument);
// on any failure the document and the lists stay exactly as they were.
Outcome LoadDocument(SongDocument& document, ListWidget& songList, ListWidget& moduleList,
                     ListWidget& sequenceList, FileChooser& chooser);

// Empties the three lists (song, module, sequence, in that order), then adds
// the order's numbers to the song list and the modules' numbers, in `modules`
// order, to the module list (NumberText).
void ShowDocument(const SongDocument& document, ListWidget& songList, ListWidget& moduleList,
                  ListWidget& sequenceList);
