// Small builders for tests: songs written as tables, and their lines read back.
#pragma once

#include "song/song.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A song holding these modules, each given as its number and lines, in order.
inline std::unique_ptr<Song>
MakeSong(const std::vector<std::pair<int32_t, std::vector<std::string>>>& modules) {
    auto song = std::make_unique<Song>(Song::NoModules{});
    for (const auto& [number, lines] : modules) {
        auto* module = new ModuleBucket(number);
        for (const auto& l : lines) {
            module->lines->Append(new LineBucket(l));
        }
        song->modules.Append(module);
    }
    return song;
}

// The texts of a module's lines, in order.
inline std::vector<std::string> LinesOf(const ModuleBucket& module) {
    std::vector<std::string> texts;
    for (const LineBucket& line : Buckets<const LineBucket>(*module.lines)) {
        texts.emplace_back(line.text);
    }
    return texts;
}
