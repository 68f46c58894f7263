// Feeds arbitrary bytes to the ZZM import. A song it makes must be one a
// song file holds and gives back line for line (spacing made single, as the
// song file keeps it), and its ZZM export, when there is one, must read again
// with a song for every entry.
#include "convert/zzm_songs.h"
#include "song/song_file.h"
#include "zzm/zzm_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// Each module's lines, as a song file gives them back.
std::vector<std::vector<std::string>> StoredLines(const Song& song) {
    std::vector<std::vector<std::string>> modules;
    for (const ModuleBucket& module : Buckets<const ModuleBucket>(song.modules)) {
        std::vector<std::string>& lines = modules.emplace_back();
        for (const LineBucket& line : Buckets<const LineBucket>(*module.lines)) {
            lines.push_back(SongFileLineText(line.text));
        }
    }
    return modules;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<ZzmImport> imported = ImportZzm(input, error);
    if (!imported) {
        Check(!error.empty());
        return 0;
    }
    const SongDocument& document = imported->document;
    Check(!UnwritableLine(*document.song).has_value());
    const std::optional<SongDocument> back = ParseSongFile(FormatSongFile(document), error);
    Check(back.has_value());
    Check(back->order == document.order);
    Check(StoredLines(*back->song) == StoredLines(*document.song));

    const std::optional<ZzmExport> exported = ExportZzm(*document.song, document.order, error);
    if (!exported) {
        Check(!error.empty());
        return 0;
    }
    const std::optional<ZzmFile> again = ParseZzm(exported->bytes, error);
    Check(again.has_value());
    Check(again->songs.size() == document.order.size());
    return 0;
}
