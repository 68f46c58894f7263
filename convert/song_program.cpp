/*
 * Turns a song's order into a program that stores a module's lines once, as a piece, and appends
 * that piece wherever the order plays the module.
 */
#include "convert/song_program.h"

#include "song/song_walk.h"
#include "sound/music.h"

ExportLines::ExportLines(const ModuleBucket& module) {
    lines_.reserve(static_cast<size_t>(module.lines->Count()));
    for (const LineBucket& line : Buckets<const LineBucket>(*module.lines)) {
        const std::string_view text = line.text;
        if (text.find_first_of("\r\n") == std::string_view::npos) {
            lines_.push_back(text);
            bytes_ += text.size();
            continue;
        }
        for (std::string& part : SplitLines(std::string(text) + "\r\n")) {
            bytes_ += part.size();
            // The view points into the string parts_ now owns, so that string must neither move
            // nor die while lines_ is in use.
            lines_.push_back(parts_.emplace_back(std::move(part)));
        }
    }
}

std::unique_ptr<PieceProgram> SongProgram(const std::vector<int32_t>& order,
                                          const ModuleIndex& modules) {
    auto program = std::make_unique<PieceProgram>();
    std::vector<size_t> pieces; // per module the walk reaches, its piece
    for (const SongEntry& entry : SongWalk(order, modules)) {
        if (entry.module == nullptr) {
            continue;
        }
        if (entry.firstVisit) {
            pieces.push_back(program->AddPiece(ExportLines(*entry.module).Lines()));
        }
        // With modules A, B, A, the visits 0, 1, 0 append pieces 0, 1, 0; a first visit must add
        // its piece before this lookup.
        program->Append(pieces[entry.visit]);
    }
    return program;
}
