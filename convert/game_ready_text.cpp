/*
 * Makes a song's pasteable text in a given order, and words what in that order would give no
 * music. The functions only read the song, and each call that looks modules up by number builds
 * its own index, so nothing is kept between calls.
 */
#include "convert/game_ready_text.h"

#include "song/song_document.h"
#include "song/song_file.h"
#include "sound/music.h"
#include "sound/play_text.h"

#include <algorithm>

GameReadyText SongGameReadyText(const Song& song, const std::vector<int32_t>& order,
                                const GameReadyOptions& options) {
    // Through the export's own bytes, so that a line holding a line end is
    // split exactly as the pasted export would be.
    return MakeGameReady(SplitLines(FormatExport(song, order)), options);
}

// Entries are counted from 1, and a missing module named twice gives two warnings.
std::vector<std::string> MissingModuleWarnings(const Song& song,
                                               const std::vector<int32_t>& order) {
    const ModuleIndex modules(song);
    std::vector<std::string> warnings;
    for (size_t e = 0; e < order.size(); ++e) {
        if (modules.Find(order[e]) == nullptr) {
            warnings.push_back("song entry " + std::to_string(e + 1) + " names module " +
                               std::to_string(order[e]) +
                               ", which does not exist: the export has nothing for it");
        }
    }
    return warnings;
}

// Stops at the first #PLAY line in a module the order names; modules outside the order don't
// count.
std::string NoMusicProblem(const Song& song, const std::vector<int32_t>& order) {
    const std::string none = "the song has no music to put into an object: ";
    if (order.empty()) {
        return none + "its song order is empty";
    }
    const ModuleIndex modules(song);
    bool anyModule = false;
    for (int32_t number : order) {
        const ModuleBucket* module = modules.Find(number);
        if (module == nullptr) {
            continue;
        }
        // Set for a module without #PLAY lines too, which decides between the last two messages.
        anyModule = true;
        for (const LineBucket& line : Buckets<const LineBucket>(*module->lines)) {
            if (IsPlayCommand(line.text)) {
                return {};
            }
        }
    }
    if (!anyModule) {
        // Each number once, the first few: an order can name one missing module many times.
        constexpr size_t kNamed = 8;
        std::vector<int32_t> named;
        for (int32_t number : order) {
            if (std::find(named.begin(), named.end(), number) == named.end()) {
                named.push_back(number);
            }
            // One number beyond the eight is enough to know that more follow: eight different
            // numbers are listed in full, while nine or more give the first eight and ", ...".
            if (named.size() > kNamed) {
                break;
            }
        }
        std::string list;
        for (size_t i = 0; i < named.size() && i < kNamed; ++i) {
            list += (i == 0 ? "" : ", ") + std::to_string(named[i]);
        }
        if (named.size() > kNamed) {
            list += ", ...";
        }
        return none + "no module its song order names exists (it names " +
               (named.size() == 1 ? "module " : "modules ") + list + ")";
    }
    return none + "the modules of its song order hold no #PLAY line";
}
