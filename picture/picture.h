// The picture of a song's music in data units, for drawing and for clicks:
// time along x in timer ticks, pitch in semitone rows, drums in a lane of
// their own. Made from the models the preview and --analyze use: the
// parser's events for the song as written, the game model's run of the
// export pasted into one object (its drops and its buffer's fill), the line
// reports, and the game model's run of the game-ready text with its waits.
// Nothing of it knows pixels; picture_view.h places it on a surface.
#pragma once

#include "song/song_document.h"
#include "sound/game_model.h"
#include "sound/line_report.h"
#include "sound/music.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Pitch rows: octave 1's C is row 0, octave 6's B row 71.
inline constexpr int32_t kPictureOctaves = 6;
inline constexpr int32_t kPitchRows = 12 * kPictureOctaves;
// Drums 0 to 9 ("#PLAY 0" to "9").
inline constexpr int32_t kDrumKinds = 10;
// A picture holds the export's lines one by one; past this many it is
// refused rather than let memory follow a song that names a module a
// million times.
inline constexpr uint64_t kMaxPictureLines = 2'000'000;
// Where a mark comes from no line (the game's error tone).
inline constexpr uint64_t kNoLine = UINT64_MAX;

// The pitch row of an event code, or -1 for a rest, a drum, or a code
// outside the game's note table (the speaker stays silent for those).
int32_t PitchRowOf(uint8_t code);
// The drum of an event code, 0 to 9, or -1.
int32_t DrumOf(uint8_t code);

// One line of the export (the song order's modules, line by line), where it
// comes from and where its events lie on the written row.
struct PictureLine {
    uint32_t entry = 0;  // song entry, from 0
    int32_t module = 0;  // module number
    uint32_t line = 0;   // among the module's lines, from 0
    bool isPlay = false; // a #PLAY command
    uint64_t writtenStart = 0;
    uint64_t writtenEnd = 0;
    LineProblems problems; // cut by ZZT's editor, text past 255, events past 127
};

// A song entry's module along the top, on the written row's time.
struct ModuleBand {
    uint64_t start = 0;
    uint64_t end = 0;
    uint32_t entry = 0;
    int32_t module = 0;
    uint64_t firstLine = 0; // its first export line
    std::string title;      // the first line's text after "'" when it is a comment (code page 437)
};

// An event that sounds a tone: a bar over [start, end) on its pitch row.
struct NoteBar {
    uint64_t start = 0;
    uint64_t end = 0;
    int32_t pitch = 0;
    uint64_t line = kNoLine; // the export line it comes from
    bool operator==(const NoteBar&) const = default;
};

struct DrumMark {
    uint64_t start = 0;
    uint64_t end = 0;
    int32_t drum = 0;
    uint64_t line = kNoLine;
    bool operator==(const DrumMark&) const = default;
};

// Where a #PLAY line's sound starts on a row.
struct LineStart {
    uint64_t tick = 0;
    uint64_t line = 0;
    bool operator==(const LineStart&) const = default;
};

// A #PLAY line the game dropped (its buffer full), on a game row: the
// tick the object ran it, and the tick in the heard music where its notes
// would have come, where what the buffer held then ends. On the written row
// the line's own span (PictureLine) shows the notes the game loses.
struct DropMark {
    uint64_t tick = 0;
    uint64_t at = 0;
    uint64_t line = 0;
    bool operator==(const DropMark&) const = default;
};

// The bytes in the sound buffer from `tick` on (0 to 255).
struct FillPoint {
    uint64_t tick = 0;
    uint32_t bytes = 0;
    bool operator==(const FillPoint&) const = default;
};

// One "/i" of the game-ready text, at the tick the object takes it; `line`
// is the export line it was placed before.
struct WaitMark {
    uint64_t tick = 0;
    uint64_t line = 0;
    bool operator==(const WaitMark&) const = default;
};

enum class RowKind {
    kWritten,   // every line's events back to back
    kGame,      // the export pasted into one object, as the game plays it
    kGameReady, // the game-ready text (--export-game) pasted into one object
};

struct PictureRow {
    RowKind kind = RowKind::kWritten;
    std::vector<NoteBar> notes; // in time order, none overlapping another
    std::vector<DrumMark> drums;
    std::vector<LineStart> lineStarts;
    std::vector<DropMark> drops; // game rows: each line's first drop
    std::vector<FillPoint> fill; // game rows: each change of the buffer's fill
    std::vector<WaitMark> waits; // game-ready row
    uint64_t ticks = 0;          // where the row's sound ends
    int32_t waitCount = 0;       // game-ready row: "/i" steps in the text
    // Game-ready row: the reason the text cannot be made, when it is
    // refused (the row is then empty).
    std::string refused;
};

struct PictureOptions {
    bool asGame = false;   // add the game's rows: the export, and the game-ready text
    GameSettings settings; // the object's cycle and the game's speed for them
};

struct Picture {
    std::string error; // why there is no picture (too many lines); the rest is empty then
    std::vector<PictureLine> lines;
    std::vector<ModuleBand> modules;
    std::vector<PictureRow> rows; // the written row first, then the game's rows
    uint64_t ticks = 0;           // the longest row
    GameSettings settings;
};

// The picture of the song order's modules, as Orlano's export lays them.
// The index must be over the song the order's numbers name.
Picture MakePicture(const std::vector<int32_t>& order, const ModuleIndex& modules,
                    const PictureOptions& options = {});

// The lane below the pitch rows where drums lie, in pitch units.
inline constexpr double kDrumLaneTop = -0.5;
inline constexpr double kDrumLaneBottom = -4.5;

// What a click in data units finds: the bar (note or drum) under the
// point; else, on a game row, a drop whose place in the music lies within
// `slack` ticks; else the line whose sound holds that tick on the row.
struct PictureHit {
    uint64_t line = 0; // export line
    uint32_t entry = 0;
    int32_t module = 0;
    uint32_t moduleLine = 0; // from 0
};
std::optional<PictureHit> HitTest(const Picture& picture, size_t row, double tick, double pitch,
                                  double slack = 0);
