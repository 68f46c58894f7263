#include "song/song_file.h"

#include "fileio/file_io.h"
#include "song/list_widget.h"
#include "song/song_walk.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace {

constexpr std::string_view kLineEnd = "\r\n";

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

// White space as the reader takes it: space, tab, LF, VT, FF and CR.
constexpr std::array<bool, 256> kSpace = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        table[c] = true;
    }
    return table;
}();

bool IsSpace(char c) {
    return kSpace[static_cast<unsigned char>(c)];
}

// White space and NUL: where a word's scan stops to look closer.
constexpr std::array<bool, 256> kEndsWord = [] {
    std::array<bool, 256> table = kSpace;
    table[0] = true;
    return table;
}();

// Scans a song file's bytes for white-space separated items; the bytes must
// be followed by a NUL (as a std::string's are). Line numbers
// are worked out only for messages, from an item's place in the file: LF,
// CR LF and a CR alone each end a line, so files from any system are counted
// as their editors show them.
class Scanner {
public:
    explicit Scanner(std::string_view bytes)
        : begin_(bytes.data()), p_(begin_), end_(begin_ + bytes.size()), item_(begin_) {}

    // The next item, or an empty view at the end of the file.
    std::string_view Next() {
        SkipSpace();
        item_ = p_;
        SkipWord();
        return {item_, static_cast<size_t>(p_ - item_)};
    }

    // The line the last item (of Next or LineRecord) starts on. O(its offset).
    int ItemLine() const {
        int line = 1;
        for (const char* c = begin_; c != item_; ++c) {
            if (*c == '\n' || (*c == '\r' && (c + 1 == end_ || c[1] != '\n'))) {
                ++line;
            }
        }
        return line;
    }

    enum class Record { kRead, kNoWord, kNoMark };

    // Reads a line record: the words before the first word that begins with
    // "~!", joined by single spaces; that word ends the record and is dropped
    // whole. The text is a view of the file's bytes where they hold it as it
    // is (words apart by single spaces, as the writer leaves them), else a
    // copy in `arena`. kNoWord: the file ends before any word; kNoMark: it
    // ends before the "~!" word. The record's first word is the last item.
    Record LineRecord(LineArena& arena, std::string_view& text) {
        SkipSpace();
        item_ = p_;
        const char* const first = p_;
        const char* last = p_; // the end of the last word of the text
        bool asItStands = true;
        for (;;) {
            if (p_ == end_) {
                return p_ == first ? Record::kNoWord : Record::kNoMark;
            }
            if (*p_ == '~' && end_ - p_ >= 2 && p_[1] == '!') {
                SkipWord();
                break;
            }
            if (p_ != first && (p_ - last != 1 || *last != ' ')) {
                asItStands = false;
            }
            SkipWord();
            last = p_;
            SkipSpace();
        }
        const std::string_view words(first, static_cast<size_t>(last - first));
        text = asItStands ? words : arena.Copy(SongFileLineText(words));
        return Record::kRead;
    }

private:
    // Both loops stop at the NUL behind the bytes without testing for the end
    // on every byte; a NUL inside the file is an ordinary word byte.
    void SkipSpace() {
        while (IsSpace(*p_)) {
            ++p_;
        }
    }
    void SkipWord() {
        for (;;) {
            while (!kEndsWord[static_cast<unsigned char>(*p_)]) {
                ++p_;
            }
            if (*p_ != '\0' || p_ == end_) {
                return;
            }
            ++p_;
        }
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    const char* item_; // where the last item starts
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
bool ReadInt(Scanner& reader, Describe describe, bool allowNegative, int32_t& value,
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

std::string SongFileLineText(std::string_view line) {
    std::string joined;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i])) {
            ++i;
        }
        const size_t start = i;
        while (i < line.size() && !IsSpace(line[i])) {
            ++i;
        }
        if (i > start) {
            if (!joined.empty()) {
                joined += ' ';
            }
            joined.append(line.substr(start, i - start));
        }
    }
    return joined;
}

size_t LineMarkWord(std::string_view line) {
    for (size_t at = line.find("~!"); at != std::string_view::npos; at = line.find("~!", at + 1)) {
        if (at == 0 || IsSpace(line[at - 1])) {
            return at;
        }
    }
    return std::string_view::npos;
}

std::optional<std::string> UnwritableLine(const Song& song) {
    for (const ModuleBucket& module : Buckets<const ModuleBucket>(song.modules)) {
        int32_t index = 0;
        for (const LineBucket& line : Buckets<const LineBucket>(*module.lines)) {
            ++index;
            const std::string_view text = line.text;
            if (const size_t at = LineMarkWord(text); at != std::string_view::npos) {
                size_t end = at;
                while (end < text.size() && !IsSpace(text[end])) {
                    ++end;
                }
                return "line " + std::to_string(index) + " of module " +
                       std::to_string(module.number) + " holds the word " +
                       Quoted(text.substr(at, end - at)) +
                       ", and a song file ends a line at a word that begins with \"~!\"";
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

namespace {

// The song file's bytes, handed to `out` (a callable taking string views) in
// pieces; one walk of the model.
template <typename Out>
void EmitSongFile(const Song& song, const std::vector<int32_t>& order, Out& out) {
    std::string head;
    AppendInt(head, static_cast<int64_t>(order.size()));
    head += kLineEnd;
    for (int32_t n : order) {
        AppendInt(head, n);
        head += ' ';
    }
    head += kLineEnd;
    AppendInt(head, song.modules.Count());
    head += kLineEnd;
    out(head);
    std::string record;
    for (const ModuleBucket& module : Buckets<const ModuleBucket>(song.modules)) {
        record.clear();
        AppendInt(record, module.lines->Count());
        record += ' ';
        AppendInt(record, module.number);
        record += kLineEnd;
        out(record);
        for (const LineBucket& line : Buckets<const LineBucket>(*module.lines)) {
            out(line.text);
            out(" ~!\r\n");
        }
    }
}

// The export's bytes, handed to `out` in pieces.
template <typename Out>
void EmitExport(const std::vector<int32_t>& order, const ModuleIndex& index, Out& out) {
    for (const SongEntry& entry : SongWalk(order, index)) {
        for (const LineBucket& line : entry.Lines()) {
            out(line.text);
            out(kLineEnd);
        }
    }
}

// Gathers pieces into blocks of about a megabyte for the file writer, so
// that a big file goes out in few large writes. The first failure stops
// the writing; later pieces are dropped.
class BlockWriter {
public:
    explicit BlockWriter(FileReplacer& file) : file_(file) { block_.reserve(kBlock + 4096); }

    void operator()(std::string_view piece) {
        block_.append(piece);
        if (block_.size() >= kBlock) {
            Flush();
        }
    }

    // Writes what is left and commits: nullopt, or the first failure.
    std::optional<std::string> Finish() {
        Flush();
        if (!error_) {
            error_ = file_.Commit();
        }
        return error_;
    }

private:
    static constexpr size_t kBlock = size_t{1} << 20;

    void Flush() {
        if (!error_ && !block_.empty()) {
            error_ = file_.Write(block_);
        }
        block_.clear();
    }

    FileReplacer& file_;
    std::string block_;
    std::optional<std::string> error_;
};

// Checks the song, opens `path` and streams what `emit` makes into it.
template <typename Emit>
std::optional<std::string> WriteChecked(const Song& song, const std::string& path,
                                        std::string& warning, Emit emit) {
    warning.clear();
    if (auto line = UnwritableLine(song)) {
        return path + ": not written: " + *line;
    }
    FileReplacer file(path);
    if (auto error = file.Open()) {
        return error;
    }
    warning = file.Warning();
    BlockWriter out(file);
    emit(out);
    return out.Finish();
}

} // namespace

std::string FormatSongFile(const Song& song, const std::vector<int32_t>& order) {
    std::string text;
    auto out = [&text](std::string_view piece) { text.append(piece); };
    EmitSongFile(song, order, out);
    return text;
}

std::string FormatSongFile(const SongDocument& document) {
    return FormatSongFile(*document.song, document.order);
}

namespace {

// Parses `bytes`, which lie in the arena of the song being made (Adopt), so
// that line texts can point into them, and are followed by a NUL.
std::optional<SongDocument> ParseInto(std::unique_ptr<Song> song, std::string_view bytes,
                                      std::string& error) {
    Scanner reader(bytes);
    SongDocument contents(std::move(song), {});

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
    Song& model = *contents.song;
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
        model.modules.Append(module);
        GLList& lines = *module->lines;
        for (int32_t l = 0; l < lineCount; ++l) {
            std::string_view text;
            switch (reader.LineRecord(model.lineArena, text)) {
            case Scanner::Record::kRead:
                lines.Append(LineBucket::PlaceIn(model.lineArena, text));
                continue;
            case Scanner::Record::kNoWord:
                error = "the file ends where line " + std::to_string(l + 1) + " of " + record() +
                        " (module " + std::to_string(number) + ") was expected";
                return std::nullopt;
            case Scanner::Record::kNoMark:
                error = "line " + std::to_string(reader.ItemLine()) + ": line " +
                        std::to_string(l + 1) + " of " + record() + " (module " +
                        std::to_string(number) + ") has no \"~!\" before the end of the file";
                return std::nullopt;
            }
        }
    }
    return contents;
}

std::optional<SongDocument> ParseOwned(std::string bytes, std::string& error) {
    auto song = std::make_unique<Song>(Song::NoModules{});
    const std::string_view kept = song->lineArena.Adopt(std::move(bytes));
    return ParseInto(std::move(song), kept, error);
}

} // namespace

std::optional<SongDocument> ParseSongFile(std::string_view bytes, std::string& error) {
    return ParseOwned(std::string(bytes), error);
}

ModuleIndex::ModuleIndex(const Song& song) {
    first_.reserve(static_cast<size_t>(song.modules.Count()));
    for (const ModuleBucket& module : Buckets<const ModuleBucket>(song.modules)) {
        first_.try_emplace(module.number, &module);
    }
}

std::string FormatExport(const SongDocument& document, const ModuleIndex& index) {
    std::string text;
    auto out = [&text](std::string_view piece) { text.append(piece); };
    EmitExport(document.order, index, out);
    return text;
}

std::string FormatExport(const Song& song, const std::vector<int32_t>& order) {
    std::string text;
    auto out = [&text](std::string_view piece) { text.append(piece); };
    EmitExport(order, ModuleIndex(song), out);
    return text;
}

std::optional<SongDocument> LoadSongFile(const std::string& path, std::string& error) {
    std::string bytes;
    if (auto problem = ReadWholeFile(path, bytes)) {
        error = *problem;
        return std::nullopt;
    }
    std::string problem;
    std::optional<SongDocument> document = ParseOwned(std::move(bytes), problem);
    if (!document) {
        error = path + ": " + problem;
    }
    return document;
}

std::optional<BatchSong> LoadBatchSong(const std::string& path, std::string& error) {
    std::optional<SongDocument> document = LoadSongFile(path, error);
    if (!document) {
        return std::nullopt;
    }
    return BatchSong(std::move(*document));
}

std::optional<std::string> WriteSongFile(const Song& song, const std::vector<int32_t>& order,
                                         const std::string& path, std::string& warning) {
    return WriteChecked(song, path, warning,
                        [&](BlockWriter& out) { EmitSongFile(song, order, out); });
}

std::optional<std::string> WriteSongFile(const SongDocument& document, const std::string& path,
                                         std::string& warning) {
    return WriteSongFile(*document.song, document.order, path, warning);
}

std::optional<std::string> WriteExport(const Song& song, const std::vector<int32_t>& order,
                                       const ModuleIndex& index, const std::string& path,
                                       std::string& warning) {
    return WriteChecked(song, path, warning,
                        [&](BlockWriter& out) { EmitExport(order, index, out); });
}
