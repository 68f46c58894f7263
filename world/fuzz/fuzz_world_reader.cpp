// Feeds arbitrary bytes to the world reader. A world that reads must keep
// reading after any stat's code is replaced, with that code in place and
// every other board's bytes as they were.
#include "world/world_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<World> world = ReadWorld(bytes, error);
    if (!world) {
        Check(!error.empty()); // a refusal always says why
        return 0;
    }
    const std::string code = "@fuzz\r#play c\r";
    for (size_t b = 0; b < world->boards.size(); ++b) {
        const WorldBoard& board = world->boards[b];
        for (const WorldStat& stat : board.stats) {
            ProgramLines(StatCode(bytes, board, stat));
            StatsNamed(bytes, board, ProgramName(StatCode(bytes, board, stat)));
            std::string out;
            if (ReplaceStatCode(bytes, *world, b, stat.index, code, SharedCode::kGiveOwnCode,
                                out)) {
                continue; // over the size limit
            }
            std::optional<World> again = ReadWorld(out, error);
            Check(again.has_value() && again->boards.size() == world->boards.size());
            const WorldBoard& changed = again->boards[b];
            Check(StatCode(out, changed, changed.stats[static_cast<size_t>(stat.index)]) == code);
            Check(out.substr(0, board.offset) == bytes.substr(0, board.offset));
            Check(out.substr(changed.End()) == bytes.substr(board.End()));
            for (int s : StatsSharingCode(board, stat.index)) {
                const auto i = static_cast<size_t>(s);
                Check(StatCode(out, changed, changed.stats[i]) ==
                      StatCode(bytes, board, board.stats[i]));
            }
        }
    }
    return 0;
}
