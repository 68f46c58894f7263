// The song file and the text export: formats on strings, plus the file
// operations that tie them to a chooser and the disk.
//
// Song file (text, CR LF after every record):
//   S                      number of song entries
//   n1 n2 ... nS           each followed by one space
//   M                      number of modules
//   M times: "L N", then L lines each "text ~!"
// The reader takes white-space separated items; a line record ends at the
// first word that begins with "~!".
#pragma once

#include "file_chooser.h"
#include "song.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

const FileRequest& SaveFileRequest();   // "Orlano - Save Orl File"
const FileRequest& LoadFileRequest();   // "Orlano - Load Orl File"
const FileRequest& ExportFileRequest(); // "Orlano - Export to TXT file"

// The song order as module numbers: the leading number of each entry.
std::vector<int32_t> SongOrder(const ListWidget& songList);

// The exact bytes of a song file for this song and order.
std::string FormatSongFile(const Song& song, const std::vector<int32_t>& order);

// A song file read completely; `song` holds the modules in file order.
struct SongFileContents {
    std::vector<int32_t> order;
    std::unique_ptr<Song> song;
};

// Parses a whole song file. On failure gives nullopt and sets `error` to the
// problem with its line and item number (the caller adds the file name).
// Counts are checked against the items actually present, never trusted for
// allocation.
std::optional<SongFileContents> ParseSongFile(std::string_view bytes, std::string& error);

// The exact bytes of the export: for each order entry, the lines of the first
// module with that number; entries that name no module add nothing.
// Linear in the size of the output.
std::string FormatExport(const Song& song, const std::vector<int32_t>& order);
