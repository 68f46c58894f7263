/*
 * Builds the modules and lines of a song, and converts between module numbers and their list
 * texts. A line either owns a heap copy of its text or borrows text from an arena, and a flag
 * fixed at construction tells its destructor and its delete what to give back. The first module of
 * a new song comes from NewModule, like later ones added through it. FindModule searches with a
 * temporary module as key, so equality rests on the number alone.
 */
#include "song/song.h"

#include "song/list_widget.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <vector>

Song* g_pSong = nullptr;

namespace {

// A heap copy of `text`, which the line deletes with delete[]; none for an empty text.
std::string_view HeapCopy(std::string_view text) {
    // A default view has a null data pointer, on which the destructor's delete[] does nothing.
    if (text.empty()) {
        return {};
    }
    char* copy = new char[text.size()];
    std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
}

} // namespace

LineBucket::LineBucket(std::string_view lineText) : text(HeapCopy(lineText)) {}

LineBucket::~LineBucket() {
    if (!inArena_) {
        delete[] text.data();
    }
}

LineBucket* LineBucket::PlaceIn(LineArena& arena, std::string_view arenaText) {
    void* at = arena.Allocate(sizeof(LineBucket), alignof(LineBucket));
    return new (at) LineBucket(arenaText, InArena{});
}

void LineBucket::operator delete(LineBucket* line, std::destroying_delete_t) {
    // Read before the destructor runs, because the member may not be read afterwards. With a
    // destroying delete the language leaves the destructor call to this function.
    const bool inArena = line->inArena_;
    line->~LineBucket();
    if (!inArena) {
        ::operator delete(line);
    }
}

int LineBucket::Compare(const GBucket&) const {
    return 0;
}

ModuleBucket::ModuleBucket(int32_t moduleNumber)
    : lines(std::make_unique<GLList>()), number(moduleNumber) {}

ModuleBucket::~ModuleBucket() = default;

// Gives 0 for equal. The cast is unchecked, so the key must really be a ModuleBucket.
int ModuleBucket::Compare(const GBucket& key) const {
    return static_cast<const ModuleBucket&>(key).number == number ? 0 : 1;
}

void ModuleBucket::TakeLines(const ListWidget& list) {
    // Built aside and swapped in, so that running out of memory midway
    // leaves the module's old lines whole.
    auto taken = std::make_unique<GLList>();
    std::string text;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        // GetText leaves its output alone on failure, so without this a failed read would repeat
        // the previous entry's text.
        text.clear();
        list.GetText(i, text);
        taken->Append(new LineBucket(text));
    }
    lines = std::move(taken);
}

Song::Song() {
    NewModule();
}

Song::Song(NoModules) {}

int32_t Song::NewModule() {
    auto* module = new ModuleBucket();
    module->lines->Append(new LineBucket(kDefaultLine));

    // Among count + 1 candidates 1..count+1 at least one is free, so one walk
    // marking the numbers in that range finds the smallest free one. The walk
    // does not use First/Next: the list's cursor belongs to its callers.
    const auto candidates = static_cast<size_t>(modules.Count()) + 1;
    std::vector<bool> taken(candidates + 1, false);
    for (const ModuleBucket& module : Buckets<const ModuleBucket>(modules)) {
        // Numbers outside the range cannot affect the answer and are skipped; duplicates just mark
        // the same slot again. Modules 1, 2 and 4 give four candidates, and the search below stops
        // at 3.
        const int32_t n = module.number;
        if (n >= 1 && static_cast<size_t>(n) <= candidates) {
            taken[static_cast<size_t>(n)] = true;
        }
    }
    size_t free = 1;
    while (taken[free]) {
        ++free;
    }
    searchKey.number = static_cast<int32_t>(free);
    module->number = searchKey.number;
    modules.Append(module);
    return module->number;
}

ModuleBucket* Song::FindModule(int32_t number) const {
    ModuleBucket key(number);
    return modules.FindAs(key);
}

std::vector<std::string> LineTexts(const ModuleBucket& module) {
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(module.lines->Count()));
    for (const LineBucket& line : Buckets<const LineBucket>(*module.lines)) {
        texts.emplace_back(line.text);
    }
    return texts;
}

std::string NumberText(int32_t n) {
    std::string digits = std::to_string(n);
    return n < 10 ? "0" + digits : digits;
}

int32_t LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    // One above the largest int32_t, so that "-2147483648" keeps its exact value while a positive
    // number this large ends as 2147483647. Clamping after each digit also keeps the next
    // multiplication well inside 64 bits, however long the text.
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > limit) {
            value = limit;
        }
    }
    if (negative) {
        return static_cast<int32_t>(-value);
    }
    return static_cast<int32_t>(value == limit ? limit - 1 : value);
}
