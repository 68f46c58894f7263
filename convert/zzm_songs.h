// ZZM music files and songs: bytes of a ZZM file in, a song out; a song in,
// the bytes of a ZZM file out. --import-zzm, --export-zzm and the window's
// "Import ZZM" and "Export ZZM" all convert through these.
//
// A song's title lives in its module as the module's first line, a ZZT-OOP
// comment "'" + title: the game skips it, the song file holds it like any
// line, and older readers see an ordinary line.
#pragma once

#include "song/song.h"
#include "song/song_document.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What an import or export could not keep exactly, one message each (the
// music is kept in every case).
using ZzmNotes = std::vector<std::string>;

struct ZzmImport {
    SongDocument document; // module n is song n, in file order; the order lists them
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
