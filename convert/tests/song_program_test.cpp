#include "convert/song_program.h"

#include "song/song_file.h"
#include "sound/game_program.h"
#include "sound/music.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::unique_ptr<Song> SongOf(const std::vector<std::pair<int32_t, std::vector<std::string>>>& m) {
    auto song = std::make_unique<Song>(Song::NoModules{});
    for (const auto& [number, lines] : m) {
        auto* module = new ModuleBucket(number);
        for (const std::string& line : lines) {
            module->lines->Append(new LineBucket(line));
        }
        song->modules.Append(module);
    }
    return song;
}

std::vector<std::string> ProgramLinesOf(PieceProgram& program) {
    std::vector<std::string> lines;
    ProgramLineSource source(program);
    for (std::string_view line; source.Next(line);) {
        lines.emplace_back(line);
    }
    return lines;
}

// The game model must read what the user pastes: the export's lines, each
// module of the order in turn, a line holding a line end split as the
// pasted text splits it.
TEST(SongProgram, IsTheExportAsPasted) {
    const auto song = SongOf({{1, {"#PLAY c", "#PLAY d\r\n/i", ":loop"}},
                              {2, {"#PLAY e\nx", ""}},
                              {1, {"#PLAY shadowed"}}});
    const std::vector<std::vector<int32_t>> orders = {{1, 2, 1}, {2, 5, 2}, {}, {5}, {1}};
    for (const std::vector<int32_t>& order : orders) {
        SCOPED_TRACE(order.size());
        const ModuleIndex modules(*song);
        const std::unique_ptr<PieceProgram> program = SongProgram(order, modules);
        const std::vector<std::string> exported = SplitLines(FormatExport(*song, order));
        EXPECT_EQ(ProgramLinesOf(*program), exported);
        EXPECT_EQ(program->LineCount(), exported.size());
    }
}

TEST(ExportLines, SplitsOnlyLinesThatHoldALineEnd) {
    const auto song = SongOf({{1, {"#PLAY c", "a\r\nb", "", "last\n"}}});
    const ExportLines lines(*song->FindModule(1));
    EXPECT_EQ(lines.Lines(), (std::vector<std::string_view>{"#PLAY c", "a", "b", "", "last", ""}));
    EXPECT_EQ(lines.Bytes(), 7u + 2u + 4u);
    // A line without a line end is the module's own text, not a copy.
    EXPECT_EQ(lines.Lines()[0].data(),
              song->FindModule(1)->lines->First<LineBucket>()->text.data());
}

} // namespace
