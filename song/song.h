// The song model: a song is a list of modules, a module a numbered list of
// ZZT-OOP lines. The song order is not held here; a SongDocument
// (song_document.h) holds the song with its order.
//
// Ownership runs in one line: a SongDocument owns the Song, the Song owns
// `modules` and `searchKey`, `modules` owns every ModuleBucket, each
// ModuleBucket owns its `lines`, and `lines` owns every LineBucket. A loaded
// song's lines lie in the song's `lineArena`, which the song owns too: the
// lists still own those lines (deleting one ends it), but their memory goes
// back all at once with the arena.
#pragma once

#include "container/glist.h"
#include "song/line_arena.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

class ListWidget;

// The line a new module starts with, and the line the editor's "New" adds.
inline constexpr std::string_view kDefaultLine = "#PLAY s.";

// One ZZT-OOP line. Every line equals every key: line lists are only
// appended to and walked, never searched.
//
// A line lives either on the heap (`new LineBucket(text)`, holding a copy of
// its text) or in a song's arena (PlaceIn, as the loader makes them, with no
// allocation of its own). `delete` works on both alike: it runs the
// destructor, and only a heap line gives its memory back then; an arena
// line's memory goes with its arena. An arena line is linked only into the
// modules of the song that owns the arena, which outlives it.
class LineBucket : public GBucket {
public:
    explicit LineBucket(std::string_view lineText = {});
    ~LineBucket() override;
    int Compare(const GBucket& key) const override;

    // A line in `arena` whose text is `arenaText`, which must lie in the same
    // arena (LineArena::Copy or Adopt). Allocates nothing but arena memory.
    static LineBucket* PlaceIn(LineArena& arena, std::string_view arenaText);

    // Ends a line: its destructor, then its memory back to the heap unless it
    // lies in an arena.
    static void operator delete(LineBucket* line, std::destroying_delete_t);

    const std::string_view text;

private:
    struct InArena {};
    LineBucket(std::string_view arenaText, InArena) noexcept : text(arenaText), inArena_(true) {}

    const bool inArena_ = false; // placed in an arena; the text is the arena's too
};

// One module: a number and its lines in playing order. Equal to a key when
// the numbers are equal.
class ModuleBucket : public GBucket {
public:
    explicit ModuleBucket(int32_t moduleNumber = 0);
    ~ModuleBucket() override;
    int Compare(const GBucket& key) const override;

    // Replaces the lines with the texts of the list's entries, in order.
    void TakeLines(const ListWidget& list);

    std::unique_ptr<GLList> lines; // never null
    int32_t number;
};

class Song {
public:
    // A new song: one module, number 1, holding the default line.
    Song();
    struct NoModules {};
    // A song whose `modules` is empty, as a load starts from.
    explicit Song(NoModules);
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;
    ~Song() = default;

    // Makes a module holding the default line under the smallest number, from
    // 1 up, that no module has, appends it to `modules` and gives its number.
    // One walk of `modules`: O(number of modules).
    int32_t NewModule();

    // The first module with that number in `modules` order, or null.
    ModuleBucket* FindModule(int32_t number) const;

    // Declared in this order so that `modules` is deleted before `searchKey`,
    // and both before the arena their lines may lie in.
    LineArena lineArena;
    ModuleBucket searchKey;
    GLList modules;
};

// The window's current song, for its handlers: an alias that never owns.
// The main window points it at its document's song when it is made and
// whenever it takes in another song (Load, a restored recovery copy, an
// import), and sets it to null when it goes; outside a window's life it is
// null. The application owns the document, and with it the song.
extern Song* g_pSong;

// The texts of a module's lines, in order, as strings of their own.
std::vector<std::string> LineTexts(const ModuleBucket& module);

// The list text of a module number: its decimal text with "0" in front
// below 10 (1 -> "01", 0 -> "00", 10 -> "10").
std::string NumberText(int32_t n);

// The leading decimal number of a list text, read as the C library's atoi
// reads it ("07" -> 7, "x" -> 0); values beyond 32 bits saturate.
int32_t LeadingNumber(std::string_view text);
