// Feeds arbitrary bytes to the song file reader; a file that parses must
// write back to bytes that parse to the same song.
#include "song_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto parsed = ParseSongFile(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!parsed) {
        if (error.empty()) {
            std::abort(); // a refusal always says why
        }
        return 0;
    }
    const std::string written = FormatSongFile(*parsed->song, parsed->order);
    auto again = ParseSongFile(written, error);
    if (!again || FormatSongFile(*again->song, again->order) != written) {
        std::abort();
    }
    FormatExport(*parsed->song, parsed->order);
    return 0;
}
