#include "song_file.h"

#include "file_io.h"
#include "list_widget.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kLineMark = " ~!";

FileRequest MakeRequest(std::string title, std::string description, std::string pattern,
                        bool mustExist, bool forSaving) {
    FileRequest r;
    r.title = std::move(title);
    r.filterDescription = std::move(description);
    r.filterPattern = std::move(pattern);
    r.mustExist = mustExist;
    r.forSaving = forSaving;
    return r;
}

void AppendInt(std::string& out, int64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Splits the file into white-space separated items, keeping the line number
// of each for messages. LF, CR LF and a CR alone each end a line, so files
// from any system are counted as their editors show them.
class ItemReader {
public:
    explicit ItemReader(std::string_view bytes) : bytes_(bytes) {}

    // The next item, or an empty view at the end of the file.
    std::string_view Next() {
        while (pos_ < bytes_.size() && IsSpace(bytes_[pos_])) {
            if (bytes_[pos_] == '\n' ||
                (bytes_[pos_] == '\r' && (pos_ + 1 == bytes_.size() || bytes_[pos_ + 1] != '\n'))) {
                ++line_;
            }
            ++pos_;
        }
        itemLine_ = line_;
        const size_t start = pos_;
        while (pos_ < bytes_.size() && !IsSpace(bytes_[pos_])) {
            ++pos_;
        }
        return bytes_.substr(start, pos_ - start);
    }

    // The line the last item given by Next stands on (items hold no line end).
    int ItemLine() const { return itemLine_; }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
    int line_ = 1;
    int itemLine_ = 1;
};

std::string Quoted(std::string_view item) {
    constexpr size_t kShown = 40;
    std::string q = "\"";
    q.append(item.substr(0, kShown));
    if (item.size() > kShown) {
        q.append("...");
    }
    q.append("\"");
    return q;
}

// Reads one decimal integer item (optional sign, 32-bit range); on failure
// sets `error` naming the item, which `describe` gives (made only then: the
// reader runs once per line of a large file).
template <typename Describe>
bool ReadInt(ItemReader& reader, Describe describe, bool allowNegative, int32_t& value,
             std::string& error) {
    const std::string_view item = reader.Next();
    if (item.empty()) {
        const std::string what = describe();
        error = "the file ends where " + what + " was expected";
        return false;
    }
    std::string_view digits = item;
    const bool negative = digits.front() == '-';
    if (negative || digits.front() == '+') {
        digits.remove_prefix(1);
    }
    int64_t magnitude = 0;
    bool wellFormed = !digits.empty();
    for (char c : digits) {
        if (c < '0' || c > '9') {
            wellFormed = false;
            break;
        }
        magnitude = std::min<int64_t>(magnitude * 10 + (c - '0'), int64_t{1} << 32);
    }
    auto where = [&] { return "line " + std::to_string(reader.ItemLine()) + ": "; };
    if (!wellFormed) {
        const std::string what = describe();
        error = where() + what + " must be a whole number, found " + Quoted(item);
        return false;
    }
    const int64_t parsed = negative ? -magnitude : magnitude;
    if (parsed < std::numeric_limits<int32_t>::min() ||
        parsed > std::numeric_limits<int32_t>::max()) {
        const std::string what = describe();
        error = where() + what + " " + Quoted(item) + " is out of range";
        return false;
    }
    if (!allowNegative && parsed < 0) {
        const std::string what = describe();
        error = where() + what + " is negative (" + std::to_string(parsed) + ")";
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

} // namespace

std::optional<std::string> UnwritableLine(const Song& song) {
    for (const GBucket* b = song.modules.Head(); b != nullptr; b = b->GetNext()) {
        const auto* module = static_cast<const ModuleBucket*>(b);
        int32_t index = 0;
        for (const GBucket* l = module->lines->Head(); l != nullptr; l = l->GetNext()) {
            ++index;
            const std::string_view text = static_cast<const LineBucket*>(l)->text;
            for (size_t at = text.find("~!"); at != std::string_view::npos;
                 at = text.find("~!", at + 1)) {
                if (at == 0 || IsSpace(text[at - 1])) {
                    size_t end = at;
                    while (end < text.size() && !IsSpace(text[end])) {
                        ++end;
                    }
                    return "line " + std::to_string(index) + " of module " +
                           std::to_string(module->number) + " holds the word " +
                           Quoted(text.substr(at, end - at)) +
                           ", and a song file ends a line at a word that begins with \"~!\"";
                }
            }
        }
    }
    return std::nullopt;
}

const FileRequest& SaveFileRequest() {
    static const FileRequest r =
        MakeRequest("Orlano - Save Orl File", "OrlFile(*.ORL)", "*.ORL", false, true);
    return r;
}

const FileRequest& LoadFileRequest() {
    static const FileRequest r =
        MakeRequest("Orlano - Load Orl File", "OrlFile(*.ORL)", "*.ORL", true, false);
    return r;
}

const FileRequest& ExportFileRequest() {
    static const FileRequest r = MakeRequest("Orlano - Export to TXT file", "TextFile(*.TXT,*.*)",
                                             "*.TXT;*.*;", false, true);
    return r;
}

std::vector<int32_t> SongOrder(const ListWidget& songList) {
    std::vector<int32_t> order;
    std::string text;
    for (int32_t i = 0; i < songList.GetCount(); ++i) {
        text.clear();
        songList.GetText(i, text);
        order.push_back(LeadingNumber(text));
    }
    return order;
}

std::string FormatSongFile(const Song& song, const std::vector<int32_t>& order) {
    std::string out;
    AppendInt(out, static_cast<int64_t>(order.size()));
    out += kLineEnd;
    for (int32_t n : order) {
        AppendInt(out, n);
        out += ' ';
    }
    out += kLineEnd;
    AppendInt(out, song.modules.Count());
    out += kLineEnd;
    for (const GBucket* b = song.modules.Head(); b != nullptr; b = b->GetNext()) {
        const auto* module = static_cast<const ModuleBucket*>(b);
        AppendInt(out, module->lines->Count());
        out += ' ';
        AppendInt(out, module->number);
        out += kLineEnd;
        for (const GBucket* l = module->lines->Head(); l != nullptr; l = l->GetNext()) {
            out += static_cast<const LineBucket*>(l)->text;
            out += kLineMark;
            out += kLineEnd;
        }
    }
    return out;
}

std::string FormatSongFile(const SongDocument& document) {
    return FormatSongFile(*document.song, document.order);
}

std::optional<SongDocument> ParseSongFile(std::string_view bytes, std::string& error) {
    ItemReader reader(bytes);
    SongDocument contents(std::make_unique<Song>(Song::NoModules{}), {});

    // Nothing is reserved from a count: a huge count in a small file must
    // end at the file's end, not in an allocation.
    int32_t songCount = 0;
    if (!ReadInt(
            reader, [] { return std::string("the song count"); }, false, songCount, error)) {
        return std::nullopt;
    }
    for (int32_t i = 0; i < songCount; ++i) {
        int32_t n = 0;
        auto entry = [&] {
            return "song entry " + std::to_string(i + 1) + " of " + std::to_string(songCount);
        };
        if (!ReadInt(reader, entry, true, n, error)) {
            return std::nullopt;
        }
        contents.order.push_back(n);
    }

    int32_t moduleCount = 0;
    if (!ReadInt(
            reader, [] { return std::string("the module count"); }, false, moduleCount, error)) {
        return std::nullopt;
    }
    for (int32_t m = 0; m < moduleCount; ++m) {
        auto record = [m] { return "module record " + std::to_string(m + 1); };
        int32_t lineCount = 0;
        int32_t number = 0;
        if (!ReadInt(
                reader, [&] { return "the line count of " + record(); }, false, lineCount, error) ||
            !ReadInt(
                reader, [&] { return "the module number of " + record(); }, true, number, error)) {
            return std::nullopt;
        }
        auto* module = new ModuleBucket(number);
        contents.song->modules.Append(module);
        for (int32_t l = 0; l < lineCount; ++l) {
            std::string_view word = reader.Next();
            const int startLine = reader.ItemLine();
            if (word.empty()) {
                error = "the file ends where line " + std::to_string(l + 1) + " of " + record() +
                        " (module " + std::to_string(number) + ") was expected";
                return std::nullopt;
            }
            std::string text;
            bool ended = false;
            for (; !word.empty(); word = reader.Next()) {
                if (word.substr(0, 2) == "~!") {
                    ended = true;
                    break;
                }
                if (!text.empty()) {
                    text += ' ';
                }
                text.append(word);
            }
            if (!ended) {
                error = "line " + std::to_string(startLine) + ": line " + std::to_string(l + 1) +
                        " of " + record() + " (module " + std::to_string(number) +
                        ") has no \"~!\" before the end of the file";
                return std::nullopt;
            }
            module->lines->Append(new LineBucket(std::move(text)));
        }
    }
    return contents;
}

ModuleIndex::ModuleIndex(const Song& song) {
    first_.reserve(static_cast<size_t>(song.modules.Count()));
    for (const GBucket* b = song.modules.Head(); b != nullptr; b = b->GetNext()) {
        const auto* module = static_cast<const ModuleBucket*>(b);
        first_.try_emplace(module->number, module);
    }
}

namespace {

std::string ExportOf(const std::vector<int32_t>& order, const ModuleIndex& index) {
    std::string out;
    for (int32_t n : order) {
        const ModuleBucket* module = index.Find(n);
        if (module == nullptr) {
            continue;
        }
        for (const GBucket* l = module->lines->Head(); l != nullptr; l = l->GetNext()) {
            out += static_cast<const LineBucket*>(l)->text;
            out += kLineEnd;
        }
    }
    return out;
}

} // namespace

std::string FormatExport(const SongDocument& document, const ModuleIndex& index) {
    return ExportOf(document.order, index);
}

std::string FormatExport(const Song& song, const std::vector<int32_t>& order) {
    return ExportOf(order, ModuleIndex(song));
}

std::optional<SongDocument> LoadSongFile(const std::string& path, std::string& error) {
    std::string bytes;
    if (auto problem = ReadWholeFile(path, bytes)) {
        error = *problem;
        return std::nullopt;
    }
    std::string problem;
    std::optional<SongDocument> document = ParseSongFile(bytes, problem);
    if (!document) {
        error = path + ": " + problem;
    }
    return document;
}

std::optional<std::string> WriteSongFile(const SongDocument& document, const std::string& path,
                                         std::string& warning) {
    if (auto line = UnwritableLine(*document.song)) {
        return path + ": not written: " + *line;
    }
    return WriteFileAtomically(path, FormatSongFile(document), &warning);
}

std::optional<std::string> WriteExport(const SongDocument& document, const ModuleIndex& index,
                                       const std::string& path, std::string& warning) {
    if (auto line = UnwritableLine(*document.song)) {
        return path + ": not written: " + *line;
    }
    return WriteFileAtomically(path, FormatExport(document, index), &warning);
}
