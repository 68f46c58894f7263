/*
 * Converts between the bytes of a ZZM file and a song in memory, one function for each direction.
 * Importing parses the bytes, then builds a module per ZZM song, testing each line before
 * appending it. Exporting walks the order list, splits the #PLAY lines of each entry's module into
 * shorter note lines and formats the collected songs at the end. Losses the music survives are
 * gathered as notes; anything worse sets `error` and gives up the whole conversion.
 */
#include "convert/zzm_songs.h"

#include "song/song_file.h"
#include "song/song_walk.h"
#include "sound/play_split.h"
#include "sound/play_text.h"
#include "zzm/zzm_file.h"

#include <memory>

namespace {

// Import puts this mark before a title and export strips it, so both must use the same one for
// titles to survive a round trip.
constexpr char kTitleMark = '\'';

} // namespace

std::optional<ZzmImport> ImportZzm(std::string_view zzmBytes, std::string& error) {
    std::optional<ZzmFile> file = ParseZzm(zzmBytes, error);
    if (!file) {
        return std::nullopt;
    }
    ZzmImport result;
    result.notes = file->notes;
    result.document.song = std::make_unique<Song>(Song::NoModules{});
    if (file->hasTitle) {
        result.notes.push_back("the collection's title \"" + file->title +
                               "\" is not kept: a song file has no place for it");
    }
    for (size_t i = 0; i < file->songs.size(); ++i) {
        const ZzmSong& song = file->songs[i];
        // Counts from 1: songs[0] becomes module 1, and the order names it by that number.
        const auto number = static_cast<int32_t>(i + 1);
        auto module = std::make_unique<ModuleBucket>(number);
        if (song.hasTitle) {
            const std::string line = kTitleMark + song.title;
            if (LineMarkWord(line) != std::string_view::npos) {
                error = ZzmLinePrefix(song.titleLine) +
                        "the title holds a word that begins with \"~!\", which a song file "
                        "cannot hold";
                return std::nullopt;
            }
            // This only adds a note. The module still gets the title with its spaces as they were.
            if (SongFileLineText(line) != line) {
                result.notes.push_back(ZzmLinePrefix(song.titleLine) +
                                       "the song file keeps the title's spaces as single spaces");
            }
            module->lines->Append(new LineBucket(line));
        }
        for (size_t k = 0; k < song.noteLines.size(); ++k) {
            std::string line = std::string(kPlayPrefix) + song.noteLines[k];
            if (LineMarkWord(line) != std::string_view::npos) {
                error = ZzmLinePrefix(song.firstNoteLine + static_cast<int32_t>(k)) +
                        "the notes hold a word that begins with \"~!\", which a song file "
                        "cannot hold";
                return std::nullopt;
            }
            module->lines->Append(new LineBucket(std::move(line)));
        }
        // The module list takes over the module here. On the early returns above, the unique_ptr
        // still frees it.
        result.document.song->modules.Append(module.release());
        result.document.order.push_back(number);
    }
    return result;
}

std::optional<ZzmExport> ExportZzm(const Song& song, const std::vector<int32_t>& order,
                                   std::string& error) {
    ZzmExport result;
    ZzmFile file;
    PlaySplitLimits limits;
    limits.maxChars = kEditorNoteChars;
    limits.noLeadingSemicolon = true;
    const ModuleIndex modules(song);
    for (const SongEntry& entry : SongWalk(order, modules)) {
        const int32_t number = entry.number;
        ZzmSong zzmSong;
        zzmSong.hasTitle = true;
        zzmSong.title = "Module " + NumberText(number);
        if (entry.module == nullptr) {
            result.notes.push_back("song entry " + std::to_string(entry.index + 1) +
                                   " names module " + NumberText(number) +
                                   ", which the song does not hold: an empty song");
            // The empty song keeps its place, so song n of the file still stands for order entry
            // n.
            file.songs.push_back(std::move(zzmSong));
            continue;
        }
        size_t lineNumber = 0; // from 1
        for (const LineBucket& bucket : entry.Lines()) {
            const std::string_view line = bucket.text;
            ++lineNumber;
            if (lineNumber == 1 && !line.empty() && line[0] == kTitleMark) {
                zzmSong.title = std::string(line.substr(1));
                continue;
            }
            const std::string where =
                "module " + NumberText(number) + ", line " + std::to_string(lineNumber) + ": ";
            if (!IsPlayCommand(line)) {
                result.notes.push_back(where + "not a #PLAY line, left out (a ZZM file holds "
                                               "only notes)");
                continue;
            }
            PlaySplit split = SplitPlayLine(line, limits);
            if (!split.error.empty()) {
                error = where + split.error;
                return std::nullopt;
            }
            if (split.cutChars > 0 || split.droppedEvents > 0) {
                result.notes.push_back(where + "the game ignores the end of this line; so does "
                                               "the ZZM file");
            }
            // One #PLAY line may become several note lines, so importing the result can give a
            // module more lines than it had.
            for (std::string& piece : split.pieces) {
                zzmSong.noteLines.push_back(std::move(piece));
            }
        }
        file.songs.push_back(std::move(zzmSong));
    }
    std::optional<std::string> bytes = FormatZzm(file, error);
    if (!bytes) {
        return std::nullopt;
    }
    result.bytes = std::move(*bytes);
    return result;
}
