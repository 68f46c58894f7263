// ZZT music collections (.ZZM): text in code page 437, CR LF or LF line ends,
// holding numbered songs of note lines (the text after "#play ").
//
//   ; ZZT Music File v1.0        optional
//   ; $TITLE text                the collection's title, optional
//   ; $SONGS BEGIN               optional
//   ; $SONG TITLE n text         the title of song n
//   ; $SONG n                    song n starts (1, 2, ... in order)
//   note lines                   never starting with ";"
//   ; $SONG ENDS                song n ends
//   ; $SONGS END                 optional
//   ; $EOF                       optional; nothing after it is read
//
// Bytes are kept as they are: no code page conversion anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ZzmSong {
    bool hasTitle = false;
    std::string title;
    std::vector<std::string> noteLines;
    // Where the reader found them (1-based; 0 for songs not read from a
    // file): the title line, and the first note line (the others follow it).
    int32_t titleLine = 0;
    int32_t firstNoteLine = 0;
};

struct ZzmFile {
    bool hasTitle = false;
    std::string title; // the collection's, as written ("~" for spaces in older files)
    std::vector<ZzmSong> songs;
    // What the reader passed over or read as players do rather than as the
    // format says, one line each ("line 7: ..."); the writer ignores them.
    std::vector<std::string> notes;
};

// Reads a whole ZZM file, as tolerant as the players where no music is at
// stake: markers in any case and with any blanks between ";", "$" and their
// words; a "; $SONG ENDS" outside a song is passed over, and noted; Ctrl-Z
// bytes that end the file, as DOS tools write them, are no part of it, nor
// is a UTF-8 byte-order mark that begins it (noted). On
// failure gives nullopt and sets `error` to the problem, beginning with the
// number of the line it stands on ("line 7: ..."), for a file without songs,
// a song number that is missing, malformed or out of order, a title for a
// song the file does not hold or a second title, a song without its
// "; $SONG ENDS" (players would stop it at its first line that starts with
// ";" or at the end of the file), note text outside a song (players would
// lose it), or a carriage return inside a line. Lines that start with ";"
// outside songs are comments. Linear in the size.
std::optional<ZzmFile> ParseZzm(std::string_view bytes, std::string& error);

// How messages about a ZZM file name its line: "line 12: ".
std::string ZzmLinePrefix(int32_t line);

// The bytes of a ZZM file, CR LF after every line, songs numbered from 1 with
// a title line each. Note lines longer than 36 characters are split into
// lines that play the same (see sound/play_split.h), and none starts with
// ";". Gives nullopt and sets `error` for a title that holds a line break.
std::optional<std::string> FormatZzm(const ZzmFile& file, std::string& error);
