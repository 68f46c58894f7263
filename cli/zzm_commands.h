// ZZM music files and songs: the conversions (bytes in, model out; model in,
// bytes out, so that the window can call them as well) and the commands
// --import-zzm and --export-zzm built on them.
//
// A song's title lives in its module as the module's first line, a ZZT-OOP
// comment "'" + title: the game skips it, the song file holds it like any
// line, and older readers see an ordinary line.
#pragma once

#include "song/song.h"
#include "song/song_file.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// What an import or export could not keep exactly, one message each (the
// music is kept in every case).
using ZzmNotes = std::vector<std::string>;

struct ZzmImport {
    SongFileContents contents; // module n is song n, in file order; the order lists them
    ZzmNotes notes;
};

// Turns the bytes of a ZZM file into a song: song n becomes module n with
// its title line (when the file titles it) and "#PLAY " + each note line,
// bytes as they are. Gives nullopt and sets `error` ("line N: ...") for a
// broken file and for a title or note line that the song file cannot hold
// (a word that begins with "~!").
std::optional<ZzmImport> ImportZzm(std::string_view zzmBytes, std::string& error);

struct ZzmExport {
    std::string bytes;
    ZzmNotes notes;
};

// The ZZM bytes of a song: one ZZM song per order entry, titled by its
// module's title line or else "Module NN", holding the notes of its #PLAY
// lines split to 36 characters. Lines that are not #PLAY commands are left
// out, and an entry that names no module gives an empty song (both noted).
std::optional<ZzmExport> ExportZzm(const Song& song, const std::vector<int32_t>& order,
                                   std::string& error);

// args are the words after the command name. Each gives an exit status.
int RunImportZzmCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunExportZzmCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
