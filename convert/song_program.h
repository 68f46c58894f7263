// A song as the program of one game object: the export pasted into it, read
// without building the export's text. --render --as-game and --analyze run
// the game model on it; F5 plays the same lines as written.
#pragma once

#include "song/song.h"
#include "song/song_document.h"
#include "sound/game_program.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The lines of the export text that one module's lines become. A line
// holding a line end (no song file gives one; a list entry can) is split as
// the pasted export would be; the others are views of the module's lines, so
// the module must outlive this.
class ExportLines {
public:
    explicit ExportLines(const ModuleBucket& module);
    ExportLines(const ExportLines&) = delete;
    ExportLines& operator=(const ExportLines&) = delete;

    const std::vector<std::string_view>& Lines() const { return lines_; }
    // The bytes of all the lines, without line ends.
    size_t Bytes() const { return bytes_; }

private:
    std::deque<std::string> parts_; // the split lines' pieces; a deque keeps them in place
    std::vector<std::string_view> lines_;
    size_t bytes_ = 0;
};

// The export of the song in `order` as the game model reads it: each module
// the order reaches once, laid end to end by the order.
std::unique_ptr<PieceProgram> SongProgram(const std::vector<int32_t>& order,
                                          const ModuleIndex& modules);
