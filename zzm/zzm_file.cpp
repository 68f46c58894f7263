/*
 * Turns the bytes of a song collection into songs and writes such a collection back out as text.
 * Reading is one pass over the lines with a single state, inside a song or outside: outside,
 * marker lines steer the parse, while inside, lines are stored as notes until one starts with ";".
 * Song titles wait in a map until the pass ends, because only then is the number of songs known.
 * Harmless oddities become notes on the result; the first real problem ends the read with an
 * error. Writing walks the songs in order and splits long note lines on the way.
 */
#include "zzm/zzm_file.h"

#include "sound/play_split.h"
#include "sound/play_text.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <utility>

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The result is a view into the caller's bytes, not a copy, so it lasts only as long as they do.
std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view TrimStart(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

// A song number: decimal digits from 1 up, with nothing else; nullopt for
// anything else or a number past nine digits.
std::optional<int32_t> SongNumber(std::string_view text) {
    // Nine digits reach at most 999999999, so the sum below cannot overflow an int32_t. Leading
    // zeros count towards the length: "007" gives 7, but ten characters such as "0000000001" are
    // refused.
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    int32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    if (n < 1) {
        return std::nullopt;
    }
    return n;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// A marker line: ";", blanks, "$", then words, which are kept upper case
// since markers are read in any case.
struct Marker {
    std::vector<std::string> words;
    // Runs parallel to words. The offsets lead back to the line as it was written, which titles
    // and messages need since words holds upper case.
    std::vector<size_t> offsets; // where each word starts in the line

    bool Is(std::initializer_list<std::string_view> expected) const {
        // The four-iterator form of std::equal also compares lengths, so a marker with an extra
        // word, such as "SONG ENDS NOW", does not match {"SONG", "ENDS"}.
        return std::equal(words.begin(), words.end(), expected.begin(), expected.end());
    }
};

std::optional<Marker> ReadMarker(std::string_view line) {
    if (line.empty() || line.front() != ';') {
        return std::nullopt;
    }
    size_t at = 1;
    while (at < line.size() && IsBlank(line[at])) {
        ++at;
    }
    if (at == line.size() || line[at] != '$') {
        return std::nullopt;
    }
    Marker marker;
    // For "; $SONG 3" the "$" is at 2, so the words are "SONG" at offset 3 and "3" at offset 8.
    size_t i = at + 1;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        const size_t from = i;
        while (i < line.size() && !IsBlank(line[i])) {
            ++i;
        }
        // Blanks at the end of the line leave i equal to from; without this test they would add an
        // empty word.
        if (i > from) {
            std::string word(line.substr(from, i - from));
            for (char& c : word) {
                c = AsciiUpper(c);
            }
            marker.words.push_back(std::move(word));
            marker.offsets.push_back(from);
        }
    }
    // A bare "; $" counts as a comment. Callers may therefore use words[0] without checking.
    if (marker.words.empty()) {
        return std::nullopt;
    }
    return marker;
}

struct TitleSeen {
    std::string text;
    int32_t line = 0;
};

} // namespace

std::optional<ZzmFile> ParseZzm(std::string_view bytes, std::string& error) {
    // DOS tools end a text file with Ctrl-Z bytes, which are no part of it.
    while (!bytes.empty() && bytes.back() == '\x1A') {
        bytes.remove_suffix(1);
    }
    ZzmFile file;
    // A text editor that saves UTF-8 may begin the file with a byte-order mark: not a byte of
    // the first line, which players would then not read as a marker.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // This must come before the line loop: ReadMarker looks for ";" as the very first byte of a
    // line.
    if (bytes.starts_with(kByteOrderMark)) {
        bytes.remove_prefix(kByteOrderMark.size());
        file.notes.push_back(ZzmLinePrefix(1) +
                             "a UTF-8 byte-order mark begins the file; it was passed over (the "
                             "file was saved as UTF-8, so characters beyond ASCII may not be the "
                             "code page 437 ones the game shows)");
    }
    // Titles may stand before or after their songs. The map is ordered, so when several titles
    // lack a song, the lowest number is the one reported.
    std::map<int32_t, TitleSeen> titles;
    bool inSong = false;
    int32_t songStart = 0;
    int32_t lineNumber = 0;
    size_t pos = 0;
    // Counts the songs at the time of the call. As songs are numbered in order, that count is the
    // number of the song opened last.
    auto songText = [&file] { return "song " + std::to_string(file.songs.size()); };
    while (pos < bytes.size()) {
        ++lineNumber;
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        std::string_view line = bytes.substr(pos, end - pos);
        // When the last line has no line feed, pos becomes one past the size, which ends the loop.
        // A final line feed does not produce an extra empty line.
        pos = end + 1;
        // Only one carriage return belongs to the line end. A second one stays in the line and
        // fails the check below.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.find('\r') != std::string_view::npos) {
            error = ZzmLinePrefix(lineNumber) + "a carriage return inside the line";
            return std::nullopt;
        }
        const std::optional<Marker> marker = ReadMarker(line);

        if (inSong) {
            if (line.empty() || line.front() != ';') {
                ZzmSong& song = file.songs.back();
                // Blank lines inside a song are stored too, so noteLines[k] stands on line
                // firstNoteLine + k.
                if (song.noteLines.empty()) {
                    song.firstNoteLine = lineNumber;
                }
                song.noteLines.emplace_back(line);
                continue;
            }
            inSong = false;
            if (marker && marker->Is({"SONG", "ENDS"})) {
                continue;
            }
            // Players stop a song at its first line that starts with ";", so
            // a song whose end marker is missing may not be what its author
            // meant: say where rather than guess.
            error = ZzmLinePrefix(lineNumber) + songText() + " (from line " +
                    std::to_string(songStart) + ") has no \"; $SONG ENDS\" before this line";
            return std::nullopt;
        }

        if (!marker) {
            if (!line.empty() && line.front() == ';') {
                // A comment. The format's own first line is written again by
                // the export; any other has no place in a song.
                if (lineNumber != 1 || line.find("ZZT Music File") == std::string_view::npos) {
                    file.notes.push_back(ZzmLinePrefix(lineNumber) + "the comment " + Quoted(line) +
                                         " is not kept: a song has no place for it");
                }
                continue;
            }
            // Outside a song, lines that are empty or hold only blanks are skipped without a note.
            if (TrimStart(line).empty()) {
                continue;
            }
            error =
                ZzmLinePrefix(lineNumber) + "note text outside a song (no \"; $SONG n\" before it)";
            return std::nullopt;
        }
        const std::vector<std::string>& words = marker->words;
        if (marker->Is({"SONG", "ENDS"})) {
            // It closes nothing, and no notes are at stake.
            file.notes.push_back(ZzmLinePrefix(lineNumber) +
                                 "\"; $SONG ENDS\" outside a song, passed over");
        } else if (words.size() >= 2 && words[0] == "SONG" && words[1] == "TITLE") {
            // This branch comes before the plain SONG one, which would otherwise take "TITLE" for
            // a malformed song number.
            const std::string_view number = words.size() > 2 ? words[2] : std::string_view();
            const std::optional<int32_t> n = SongNumber(number);
            if (!n) {
                const std::string_view found =
                    words.size() > 2 ? line.substr(marker->offsets[2]) : std::string_view();
                error = ZzmLinePrefix(lineNumber) +
                        "a song title needs a song number from 1, found " +
                        Quoted(TrimEnd(found.substr(0, found.find(' '))));
                return std::nullopt;
            }
            // The title is the rest of the line after one blank, as written,
            // trailing blanks and all.
            const size_t from = marker->offsets[2] + number.size() + 1;
            // In "; $SONG TITLE 2 Foo" the number is at offset 14, so the text starts at 14 + 1 +
            // 1 = 16. With no fourth word the start may lie past the end of the line, where substr
            // would throw, so the title is then empty.
            const std::string_view text = words.size() > 3 ? line.substr(from) : "";
            // emplace leaves an existing entry alone, so the message can still look up the line of
            // the first title. An empty title counts as a title here.
            if (!titles.emplace(*n, TitleSeen{std::string(text), lineNumber}).second) {
                error = ZzmLinePrefix(lineNumber) + "a second title for song " +
                        std::to_string(*n) + " (the first is on line " +
                        std::to_string(titles[*n].line) + ")";
                return std::nullopt;
            }
        } else if (words[0] == "SONG") {
            // Takes the whole rest of the line, not just one word, so "; $SONG 1 extra" is refused
            // with "1 extra" as what was found.
            const std::string_view number =
                words.size() > 1 ? TrimEnd(line.substr(marker->offsets[1])) : std::string_view();
            const std::optional<int32_t> n = SongNumber(number);
            const auto expected = static_cast<int32_t>(file.songs.size() + 1);
            if (!n) {
                error = ZzmLinePrefix(lineNumber) + "song " + std::to_string(expected) +
                        " needs its number, found " + Quoted(number);
                return std::nullopt;
            }
            if (*n != expected) {
                error = ZzmLinePrefix(lineNumber) + "song number " + std::to_string(*n) +
                        " where song " + std::to_string(expected) + " was expected";
                return std::nullopt;
            }
            // The song is added before its notes are read, and the note branch above appends to
            // songs.back(). Song n always sits at index n - 1.
            file.songs.emplace_back();
            inSong = true;
            songStart = lineNumber;
        } else if (words[0] == "TITLE") {
            file.hasTitle = true;
            const size_t from = marker->offsets[0] + 6;
            // Skips the five letters of "TITLE" and one blank: in "; $TITLE Foo" that is 3 + 6 =
            // 9. The length test covers a marker with nothing after it. A later title marker
            // replaces an earlier one.
            file.title = from < line.size() ? std::string(line.substr(from)) : "";
        } else if (marker->Is({"EOF"})) {
            // pos is already past this line's end, so a note is made only if more bytes follow.
            if (pos < bytes.size()) {
                file.notes.push_back(ZzmLinePrefix(lineNumber + 1) +
                                     "what follows \"; $EOF\" is not read");
            }
            break;
        } else if (!marker->Is({"SONGS", "BEGIN"}) && !marker->Is({"SONGS", "END"})) {
            // "; $GENDATE", "; $GENTIME" and the like say nothing about the
            // music, and the song file keeps nothing of them.
            file.notes.push_back(ZzmLinePrefix(lineNumber) + Quoted(line) +
                                 " is not kept: a song has no place for it");
        }
        // "; $SONGS BEGIN" and "; $SONGS END" are written again by the export.
    }
    // Only running out of bytes leads here with a song open; a "; $EOF" inside a song has already
    // failed as a line starting with ";".
    if (inSong) {
        error = ZzmLinePrefix(songStart) + songText() +
                " has no \"; $SONG ENDS\" before the end of the file";
        return std::nullopt;
    }
    // lineNumber is still 0 only if no bytes were left to read, for instance in a file of nothing
    // but Ctrl-Z bytes.
    if (file.songs.empty()) {
        error = lineNumber == 0
                    ? std::string("the file is empty: no songs")
                    : ZzmLinePrefix(lineNumber) + "the file ends without a song (no \"; $SONG 1\")";
        return std::nullopt;
    }
    for (const auto& [n, title] : titles) {
        // SongNumber gives nothing below 1 and songs have no gaps, so this upper bound is all that
        // the index below needs.
        if (n > static_cast<int32_t>(file.songs.size())) {
            error = ZzmLinePrefix(title.line) + "a title for song " + std::to_string(n) +
                    ", but the file holds " + std::to_string(file.songs.size()) +
                    (file.songs.size() == 1 ? " song" : " songs");
            return std::nullopt;
        }
        ZzmSong& song = file.songs[static_cast<size_t>(n - 1)];
        song.hasTitle = true;
        song.title = title.text;
        song.titleLine = title.line;
    }
    return file;
}

std::optional<std::string> FormatZzm(const ZzmFile& file, std::string& error) {
    // A break inside a title would start a new line in the output, and its text could then be read
    // as a marker or as stray notes.
    auto hasBreak = [](std::string_view text) {
        return text.find_first_of("\r\n") != std::string_view::npos;
    };
    if (hasBreak(file.title)) {
        error = "the collection's title holds a line break";
        return std::nullopt;
    }
    std::string out;
    auto line = [&out](std::string_view text) {
        out += text;
        out += kLineEnd;
    };
    line("; ZZT Music File v1.0");
    // Either sign of a title is enough: a flagged but empty title still gets its line, and so does
    // text set without the flag.
    if (file.hasTitle || !file.title.empty()) {
        line("; $TITLE " + file.title);
    }
    line("; $SONGS BEGIN");
    PlaySplitLimits limits;
    limits.maxChars = kEditorNoteChars;
    // A piece starting with ";" would end the song when the file is read again.
    limits.noLeadingSemicolon = true;
    for (size_t i = 0; i < file.songs.size(); ++i) {
        const ZzmSong& song = file.songs[i];
        const std::string n = std::to_string(i + 1);
        if (hasBreak(song.title)) {
            error = "the title of song " + n + " holds a line break";
            return std::nullopt;
        }
        // An untitled song gets "; $SONG TITLE 2" with nothing after the number. Read back, it has
        // an empty title but hasTitle set.
        line("; $SONG TITLE " + n + (song.title.empty() ? "" : " " + song.title));
        line("; $SONG " + n);
        for (const std::string& notes : song.noteLines) {
            PlaySplit split = SplitPlayNotes(notes, limits);
            // One stored line may become several here, so line numbers kept from reading need not
            // match the written file.
            for (const std::string& piece : split.pieces) {
                line(piece);
            }
        }
        line("; $SONG ENDS");
    }
    line("; $SONGS END");
    line("; $EOF");
    return out;
}

std::string ZzmLinePrefix(int32_t line) {
    return "line " + std::to_string(line) + ": ";
}
