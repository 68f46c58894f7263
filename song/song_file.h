// The song file and the text export: pure formats on bytes in memory, and
// the one load and the writers that tie them to the disk.
//
// Song file (text, CR LF after every record):
//   S                      number of song entries
//   n1 n2 ... nS           each followed by one space
//   M                      number of modules
//   M times: "L N", then L lines each "text ~!"
// The reader takes white-space separated items; a line record ends at the
// first word that begins with "~!".
#pragma once

#include "song/file_chooser.h"
#include "song/song.h"
#include "song/song_document.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ListWidget;

const FileRequest& SaveFileRequest();   // "Orlano - Save Orl File"
const FileRequest& LoadFileRequest();   // "Orlano - Load Orl File"
const FileRequest& ExportFileRequest(); // "Orlano - Export to TXT file"

// The song order as module numbers: the leading number of each entry.
std::vector<int32_t> SongOrder(const ListWidget& songList);

// The exact bytes of a song file for this song and order.
std::string FormatSongFile(const SongDocument& document);
std::string FormatSongFile(const Song& song, const std::vector<int32_t>& order);

// Reads and checks a whole song file. On failure gives nullopt and sets
// `error` to the problem with its line and item (the caller adds the file
// name). Counts are checked against the items actually present, never
// trusted for allocation.
std::optional<SongDocument> ParseSongFile(std::string_view bytes, std::string& error);

// The exact bytes of the export: for each order entry, the lines of the first
// module with that number; entries that name no module add nothing.
// Linear in the size of the output.
std::string FormatExport(const SongDocument& document, const ModuleIndex& index);
std::string FormatExport(const Song& song, const std::vector<int32_t>& order);

// A line as a song file gives it back: its words, as the reader splits them,
// joined by single spaces.
std::string SongFileLineText(std::string_view line);

// Where the first word of `line` that begins with "~!" starts, or npos: a
// song file's reader would end the line at that word.
size_t LineMarkWord(std::string_view line);

// A song file cannot hold a line with a word that begins with "~!": reading
// would end the line there. Gives a message naming the first such line (its
// number from 1 and its module) and the word, or nullopt when every line can
// be written. Save and Export refuse a song that holds one.
std::optional<std::string> UnwritableLine(const Song& song);

// The one way a song file is loaded, by the window and by every batch
// command: reads and checks the file at `path`. On failure gives nullopt and
// sets `error` to one line naming the file and the problem (with its line and
// item for a file that breaks the format).
std::optional<SongDocument> LoadSongFile(const std::string& path, std::string& error);

// LoadSongFile, with the module index made once the song is in.
std::optional<BatchSong> LoadBatchSong(const std::string& path, std::string& error);

// Replace `path` with the song file or the export through the project's file
// writer: nullopt on success, otherwise one line naming the file and the
// problem; the old file is then as it was. `warning` receives the writer's
// note for the user (empty when there is none).
std::optional<std::string> WriteSongFile(const Song& song, const std::vector<int32_t>& order,
                                         const std::string& path, std::string& warning);
std::optional<std::string> WriteSongFile(const SongDocument& document, const std::string& path,
                                         std::string& warning);
std::optional<std::string> WriteExport(const Song& song, const std::vector<int32_t>& order,
                                       const ModuleIndex& index, const std::string& path,
                                       std::string& warning);
