// Feeds arbitrary bytes to the song file reader; a file that parses must
// write back to bytes that parse to the same song. The same bytes also make
// a song as the model may hold it (lines of any bytes): either the song file
// can hold it, and it saves and loads back identical (each line's words
// joined by single spaces, as the format reads them), or Save refuses it,
// and then it really holds a word that begins with "~!".
#include "song/song_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSpace(text[i])) {
            ++i;
        }
        const size_t start = i;
        while (i < text.size() && !IsSpace(text[i])) {
            ++i;
        }
        if (i > start) {
            words.emplace_back(text.substr(start, i - start));
        }
    }
    return words;
}

std::string AsRead(std::string_view text) {
    std::string joined;
    for (const std::string& w : Words(text)) {
        joined += joined.empty() ? "" : " ";
        joined += w;
    }
    return joined;
}

bool CannotBeWritten(std::string_view text) {
    for (const std::string& w : Words(text)) {
        if (w.compare(0, 2, "~!") == 0) {
            return true;
        }
    }
    return false;
}

// Byte 255 starts a module whose number is the next byte (signed); any other
// byte n is the length of a line whose n bytes follow. The order names each
// module once.
void CheckModelSong(std::string_view data) {
    SongDocument document(std::make_unique<Song>(Song::NoModules{}), {});
    ModuleBucket* module = nullptr;
    bool unwritable = false;
    size_t i = 0;
    while (i < data.size()) {
        const auto n = static_cast<unsigned char>(data[i++]);
        if (n == 255 || module == nullptr) {
            const int32_t number = i < data.size() ? static_cast<signed char>(data[i]) : 0;
            i += n == 255 ? 1 : 0;
            module = new ModuleBucket(number);
            document.song->modules.Append(module);
            document.order.push_back(number);
            if (n == 255) {
                continue;
            }
        }
        const std::string_view text = data.substr(i, n);
        i += text.size();
        unwritable = unwritable || CannotBeWritten(text);
        module->lines->Append(new LineBucket(std::string(text)));
    }
    const std::optional<std::string> refused = UnwritableLine(*document.song);
    if (refused.has_value() != unwritable || (refused && refused->empty())) {
        std::abort(); // Save refuses exactly the songs the file cannot hold, saying why
    }
    if (refused) {
        return;
    }
    std::string error;
    auto back = ParseSongFile(FormatSongFile(document), error);
    if (!back || back->order != document.order ||
        back->song->modules.Count() != document.song->modules.Count()) {
        std::abort();
    }
    auto held = Buckets<const ModuleBucket>(document.song->modules).begin();
    for (const ModuleBucket& read : Buckets<const ModuleBucket>(back->song->modules)) {
        if (read.number != held->number || read.lines->Count() != held->lines->Count()) {
            std::abort();
        }
        auto heldLine = Buckets<const LineBucket>(*held->lines).begin();
        for (const LineBucket& line : Buckets<const LineBucket>(*read.lines)) {
            if (line.text != AsRead(heldLine->text)) {
                std::abort();
            }
            ++heldLine;
        }
        ++held;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckModelSong(bytes);
    std::string error;
    auto parsed = ParseSongFile(bytes, error);
    if (!parsed) {
        if (error.empty()) {
            std::abort(); // a refusal always says why
        }
        return 0;
    }
    const std::string written = FormatSongFile(*parsed);
    auto again = ParseSongFile(written, error);
    if (!again || FormatSongFile(*again) != written) {
        std::abort();
    }
    FormatExport(*parsed->song, parsed->order);
    return 0;
}
