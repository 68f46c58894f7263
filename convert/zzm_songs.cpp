#include "convert/zzm_songs.h"

#include "song/song_file.h"
#include "song/song_walk.h"
#include "sound/play_split.h"
#include "sound/play_text.h"
#include "zzm/zzm_file.h"

#include <memory>

namespace {

constexpr char kTitleMark = '\'';

// "line 3", "lines 3 and 9", "lines 3, 9 and 15".
std::string LinesText(const std::vector<int32_t>& lines) {
    std::string text = lines.size() == 1 ? "line " : "lines ";
    for (size_t i = 0; i < lines.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == lines.size() ? " and " : ", ") + std::to_string(lines[i]);
    }
    return text;
}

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
    std::vector<int32_t> respacedTitles; // their line numbers, told in one note
    for (size_t i = 0; i < file->songs.size(); ++i) {
        const ZzmSong& song = file->songs[i];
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
            // As the song file gives it back, so that the window shows
            // what --import-zzm writes.
            std::string stored = SongFileLineText(line);
            if (stored != line) {
                respacedTitles.push_back(song.titleLine);
            }
            module->lines->Append(new LineBucket(std::move(stored)));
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
        result.document.song->modules.Append(module.release());
        result.document.order.push_back(number);
    }
    if (!respacedTitles.empty()) {
        result.notes.push_back(LinesText(respacedTitles) + ": the song file keeps " +
                               (respacedTitles.size() == 1 ? "the title's" : "the titles'") +
                               " spaces as single spaces");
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
