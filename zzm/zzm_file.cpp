#include "zzm_file.h"

#include "play_split.h"

#include <map>

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kMarker = "; $";
constexpr std::string_view kSongEnds = "SONG ENDS";

std::string LinePrefix(int32_t line) {
    return "line " + std::to_string(line) + ": ";
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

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

struct TitleSeen {
    std::string text;
    int32_t line = 0;
};

} // namespace

std::optional<ZzmFile> ParseZzm(std::string_view bytes, std::string& error) {
    ZzmFile file;
    std::map<int32_t, TitleSeen> titles;
    bool inSong = false;
    int32_t songStart = 0;
    int32_t lineNumber = 0;
    size_t pos = 0;
    while (pos < bytes.size()) {
        ++lineNumber;
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        std::string_view line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.find('\r') != std::string_view::npos) {
            error = LinePrefix(lineNumber) + "a carriage return inside the line";
            return std::nullopt;
        }

        if (inSong) {
            if (line.empty() || line.front() != ';') {
                ZzmSong& song = file.songs.back();
                if (song.noteLines.empty()) {
                    song.firstNoteLine = lineNumber;
                }
                song.noteLines.emplace_back(line);
                continue;
            }
            if (line.starts_with(kMarker) && TrimEnd(line.substr(kMarker.size())) == kSongEnds) {
                inSong = false;
                continue;
            }
            // Players stop a song at its first line that starts with ";".
            error = LinePrefix(songStart) + "song " + std::to_string(file.songs.size()) +
                    " ends at line " + std::to_string(lineNumber) + " without \"; $SONG ENDS\"";
            return std::nullopt;
        }

        if (!line.starts_with(kMarker)) {
            if (!line.empty() && line.front() == ';') {
                continue; // a comment, such as the "; ZZT Music File" line
            }
            if (TrimStart(line).empty()) {
                continue;
            }
            error =
                LinePrefix(lineNumber) + "note text outside a song (no \"; $SONG n\" before it)";
            return std::nullopt;
        }
        const std::string_view marker = TrimEnd(line.substr(kMarker.size()));
        if (marker.starts_with("SONG TITLE")) {
            std::string_view rest = TrimStart(marker.substr(10));
            const size_t space = rest.find(' ');
            const std::string_view number = rest.substr(0, space);
            const std::optional<int32_t> n = SongNumber(number);
            if (!n) {
                error = LinePrefix(lineNumber) + "a song title needs a song number from 1, found " +
                        Quoted(number);
                return std::nullopt;
            }
            // The title is the rest of the line as written, trailing blanks and all.
            std::string_view text;
            if (space != std::string_view::npos) {
                const auto from = static_cast<size_t>(rest.data() - line.data()) + space + 1;
                text = line.substr(from);
            }
            if (!titles.emplace(*n, TitleSeen{std::string(text), lineNumber}).second) {
                error = LinePrefix(lineNumber) + "a second title for song " + std::to_string(*n) +
                        " (the first is on line " + std::to_string(titles[*n].line) + ")";
                return std::nullopt;
            }
        } else if (marker == kSongEnds) {
            error = LinePrefix(lineNumber) + "\"; $SONG ENDS\" outside a song";
            return std::nullopt;
        } else if (marker.starts_with("SONG ") || marker == "SONG") {
            const std::string_view number = TrimStart(marker.substr(4));
            const std::optional<int32_t> n = SongNumber(number);
            const auto expected = static_cast<int32_t>(file.songs.size() + 1);
            if (!n) {
                error = LinePrefix(lineNumber) + "song " + std::to_string(expected) +
                        " needs its number, found " + Quoted(number);
                return std::nullopt;
            }
            if (*n != expected) {
                error = LinePrefix(lineNumber) + "song number " + std::to_string(*n) +
                        " where song " + std::to_string(expected) + " was expected";
                return std::nullopt;
            }
            file.songs.emplace_back();
            inSong = true;
            songStart = lineNumber;
        } else if (marker == "TITLE" || marker.starts_with("TITLE ")) {
            file.hasTitle = true;
            file.title = marker.size() > 5 ? std::string(line.substr(kMarker.size() + 6)) : "";
        } else if (marker == "EOF") {
            break;
        }
        // Other markers ("; $SONGS BEGIN", "; $SONGS END", ones this reader
        // does not know) say nothing about the music.
    }
    if (inSong) {
        error = LinePrefix(songStart) + "song " + std::to_string(file.songs.size()) +
                " has no \"; $SONG ENDS\" before the end of the file";
        return std::nullopt;
    }
    if (file.songs.empty()) {
        error = lineNumber == 0
                    ? std::string("the file is empty: no songs")
                    : LinePrefix(lineNumber) + "the file ends without a song (no \"; $SONG 1\")";
        return std::nullopt;
    }
    for (const auto& [n, title] : titles) {
        if (n > static_cast<int32_t>(file.songs.size())) {
            error = LinePrefix(title.line) + "a title for song " + std::to_string(n) +
                    ", but the file holds " + std::to_string(file.songs.size()) + " songs";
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
    if (file.hasTitle || !file.title.empty()) {
        line("; $TITLE " + file.title);
    }
    line("; $SONGS BEGIN");
    PlaySplitLimits limits;
    limits.maxChars = kEditorNoteChars;
    limits.noLeadingSemicolon = true;
    for (size_t i = 0; i < file.songs.size(); ++i) {
        const ZzmSong& song = file.songs[i];
        const std::string n = std::to_string(i + 1);
        if (hasBreak(song.title)) {
            error = "the title of song " + n + " holds a line break";
            return std::nullopt;
        }
        line("; $SONG TITLE " + n + (song.title.empty() ? "" : " " + song.title));
        line("; $SONG " + n);
        for (const std::string& notes : song.noteLines) {
            PlaySplit split = SplitPlayNotes(notes, limits);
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
