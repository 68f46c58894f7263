#include "picture/picture.h"

#include "convert/song_program.h"
#include "sound/game_model.h"
#include "sound/game_program.h"
#include "sound/game_ready.h"
#include "sound/play_text.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace {

// What the picture keeps of one song line, found once per module however
// often the order names it.
struct LineFacts {
    std::vector<SoundEvent> events;
    uint64_t ticks = 0;
    bool isPlay = false;
    LineProblems problems;
    uint32_t parts = 1; // export lines it becomes: more when it holds a line end
};

std::vector<LineFacts> FactsOf(const ModuleBucket& module) {
    std::vector<LineFacts> facts;
    for (const LineBucket& line : Buckets<const LineBucket>(*module.lines)) {
        const PlayLine parsed = ParsePlayLine(line.text);
        LineFacts f;
        f.events = parsed.events;
        f.ticks = parsed.Ticks();
        f.isPlay = parsed.isPlay;
        f.problems = ProblemsOf(line.text, parsed);
        if (line.text.find_first_of("\r\n") != std::string_view::npos) {
            // As the export's program splits it (SongProgram).
            f.parts = static_cast<uint32_t>(SplitLines(std::string(line.text) + "\r\n").size());
        }
        facts.push_back(std::move(f));
    }
    return facts;
}

// A module's title: its first line's text after "'", when that line is a
// comment, without the spaces around it.
std::string TitleOf(const ModuleBucket& module) {
    const GBucket* first = module.lines->Head();
    if (first == nullptr) {
        return {};
    }
    std::string_view text = static_cast<const LineBucket*>(first)->text;
    if (text.empty() || text[0] != '\'') {
        return {};
    }
    text.remove_prefix(1);
    const size_t from = text.find_first_not_of(' ');
    if (from == std::string_view::npos) {
        return {};
    }
    text = text.substr(from, text.find_last_not_of(' ') - from + 1);
    return std::string(text);
}

// Puts an event on a row: a bar for a tone, a mark for a drum; rests and
// silent codes leave a gap.
void Place(PictureRow& row, uint8_t code, uint64_t start, uint64_t end, uint64_t line) {
    if (const int32_t pitch = PitchRowOf(code); pitch >= 0) {
        row.notes.push_back({start, end, pitch, line});
    } else if (const int32_t drum = DrumOf(code); drum >= 0) {
        row.drums.push_back({start, end, drum, line});
    }
}

// Records a game run onto a row as the model tells it. Which line each
// heard event comes from follows the buffer: a queued line's bytes go in
// behind what is there, and each event that starts takes two bytes from
// the front.
class RowRecorder : public GameObserver {
public:
    // `exportLine` gives the export line of a program line; `waitLines`, when
    // given, says which program lines are waits.
    RowRecorder(PictureRow& row, const std::vector<PictureLine>& lines,
                std::function<uint64_t(uint64_t)> exportLine, const std::vector<bool>* waitLines)
        : row_(row), lines_(lines), exportLine_(std::move(exportLine)), waitLines_(waitLines) {}

    void Reached(uint64_t line, uint64_t tick) override {
        if (waitLines_ != nullptr && line < waitLines_->size() && (*waitLines_)[line]) {
            row_.waits.push_back({tick, exportLine_(line)});
        }
    }
    void Played(uint64_t line, LineFate::Kind kind, uint64_t /*tick*/) override {
        if (kind == LineFate::kQueued) {
            pending_ = line;
        }
    }
    void Dropped(uint64_t line, uint64_t tick) override {
        // Where its notes would have come is known once what the buffer
        // holds has been heard: after the last line queued before it.
        row_.drops.push_back({tick, tick, exportLine_(line)});
        dropAfter_.push_back(lastQueued_);
    }
    void Buffered(uint64_t bytes, uint64_t tick) override {
        if (!row_.fill.empty() && row_.fill.back().tick == tick) {
            row_.fill.back().bytes = static_cast<uint32_t>(bytes);
        } else {
            row_.fill.push_back({tick, static_cast<uint32_t>(bytes)});
        }
        if (bytes > fill_) {
            // A lone byte left at the front is never played: the next
            // pattern is laid behind it or, once the buffer stopped, over it.
            while (!queued_.empty() && queued_.front().bytes < 2) {
                queued_.pop_front();
            }
            queued_.push_back({pending_, bytes - fill_});
            if (pending_ != kNoLine) {
                lastQueued_ = exportLine_(pending_);
            }
            pending_ = kNoLine;
        } else if (bytes + 2 == fill_) {
            while (!queued_.empty() && queued_.front().bytes < 2) {
                queued_.pop_front();
            }
            uint64_t origin = kNoLine;
            if (!queued_.empty()) {
                origin = queued_.front().line;
                queued_.front().bytes -= 2;
            }
            starts_.push_back({tick, origin});
            if (!sounding_) {
                sounding_ = true;
                cursor_ = tick;
            }
        }
        fill_ = bytes;
    }
    void Heard(const TimedEvent& event) override {
        const uint64_t start = cursor_;
        cursor_ += event.ticks;
        uint64_t origin = kNoLine;
        if (!starts_.empty() && starts_.front().tick == start) {
            origin = starts_.front().line;
            starts_.pop_front();
        }
        const uint64_t line = origin == kNoLine ? kNoLine : exportLine_(origin);
        if (line != kNoLine) {
            if (started_.empty()) {
                started_.assign(lines_.size(), false);
                soundEnd_.assign(lines_.size(), 0);
            }
            soundEnd_[line] = cursor_;
            if (!started_[line]) {
                started_[line] = true;
                row_.lineStarts.push_back({start, line});
            }
        }
        Place(row_, event.code, start, cursor_, line);
    }

    // Once the run is over: each drop's place in the music.
    uint64_t Finish() {
        for (size_t i = 0; i < row_.drops.size(); ++i) {
            const uint64_t before = dropAfter_[i];
            if (before != kNoLine && before < soundEnd_.size() && soundEnd_[before] > 0) {
                row_.drops[i].at = soundEnd_[before];
            }
        }
        return cursor_;
    }

private:
    struct Queued {
        uint64_t line;
        uint64_t bytes; // not yet started
    };
    struct Start {
        uint64_t tick;
        uint64_t line;
    };
    PictureRow& row_;
    const std::vector<PictureLine>& lines_;
    std::function<uint64_t(uint64_t)> exportLine_;
    const std::vector<bool>* waitLines_;
    uint64_t pending_ = kNoLine; // the line just queued, whose bytes come next
    uint64_t fill_ = 0;
    std::deque<Queued> queued_; // the buffer's bytes by the line they came from
    std::deque<Start> starts_;  // events started and not yet heard
    bool sounding_ = false;
    uint64_t cursor_ = 0;             // where the next heard event starts
    std::vector<bool> started_;       // per export line: its first sound is placed
    std::vector<uint64_t> soundEnd_;  // per export line: where its last sound heard ends
    uint64_t lastQueued_ = kNoLine;   // the export line queued last
    std::vector<uint64_t> dropAfter_; // per drop: the export line queued last before it
};

// A line of the game-ready text that only waits: "/i" and nothing else.
bool IsWaitLine(std::string_view line) {
    if (line.empty() || line.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < line.size(); i += 2) {
        if (line[i] != '/' || (line[i + 1] != 'i' && line[i + 1] != 'I')) {
            return false;
        }
    }
    return true;
}

PictureRow GameRow(ProgramText& program, const GameSettings& settings,
                   const std::vector<PictureLine>& lines) {
    PictureRow row;
    row.kind = RowKind::kGame;
    const uint64_t count = lines.size();
    RowRecorder recorder(
        row, lines, [count](uint64_t l) { return l < count ? l : kNoLine; }, nullptr);
    GameModel model(program, settings, &recorder);
    model.Finish();
    row.ticks = recorder.Finish();
    return row;
}

PictureRow GameReadyRow(ProgramText& exportProgram, const GameSettings& settings,
                        const std::vector<PictureLine>& lines) {
    PictureRow row;
    row.kind = RowKind::kGameReady;
    GameReadyOptions ready;
    ready.objectCycle = settings.objectCycle;
    ProgramLineSource source(exportProgram);
    const GameReadyText text = MakeGameReady(source, ready, /*keepLines=*/true);
    if (!text.error.empty()) {
        row.refused = text.error;
        return row;
    }
    row.waitCount = text.waits;
    std::vector<bool> waits(text.lines.size(), false);
    for (size_t i = 0; i < text.lines.size(); ++i) {
        waits[i] = IsWaitLine(text.lines[i]);
    }
    const std::vector<size_t>& origins = text.origins;
    const uint64_t count = lines.size();
    RowRecorder recorder(
        row, lines,
        [&origins, count](uint64_t l) {
            return l < origins.size() && origins[l] < count ? origins[l] : kNoLine;
        },
        &waits);
    // The text says "#cycle N" itself where it needs it, so it starts at the
    // object's own cycle, as the game-ready check runs it.
    GameSettings start = settings;
    start.objectCycle = ready.startCycle;
    const std::unique_ptr<PieceProgram> program = ProgramOfLines(text.lines);
    GameModel model(*program, start, &recorder);
    model.Finish();
    row.ticks = recorder.Finish();
    return row;
}

} // namespace

int32_t PitchRowOf(uint8_t code) {
    const int32_t octave = code / 16;
    const int32_t tone = code % 16;
    if (code >= kFirstDrumCode || octave < 1 || octave > kPictureOctaves || tone >= 12) {
        return -1;
    }
    return 12 * (octave - 1) + tone;
}

int32_t DrumOf(uint8_t code) {
    return code >= kFirstDrumCode && code < kFirstDrumCode + kDrumKinds ? code - kFirstDrumCode
                                                                        : -1;
}

Picture MakePicture(const std::vector<int32_t>& order, const ModuleIndex& modules,
                    const PictureOptions& options) {
    Picture picture;
    picture.settings = options.settings;
    uint64_t exportLines = 0;
    for (int32_t number : order) {
        if (const ModuleBucket* module = modules.Find(number)) {
            exportLines += static_cast<uint64_t>(module->lines->Count());
        }
        if (exportLines > kMaxPictureLines) {
            picture.error = "the export has over " + std::to_string(kMaxPictureLines) +
                            " lines, more than a picture holds";
            return picture;
        }
    }
    picture.lines.reserve(exportLines);
    PictureRow written;
    written.kind = RowKind::kWritten;
    std::unordered_map<const ModuleBucket*, std::vector<LineFacts>> known;
    uint64_t tick = 0;
    for (size_t entry = 0; entry < order.size(); ++entry) {
        const ModuleBucket* module = modules.Find(order[entry]);
        if (module == nullptr) {
            continue; // the export has nothing for it
        }
        auto found = known.find(module);
        if (found == known.end()) {
            found = known.emplace(module, FactsOf(*module)).first;
        }
        ModuleBand band{tick,
                        tick,
                        static_cast<uint32_t>(entry),
                        module->number,
                        picture.lines.size(),
                        TitleOf(*module)};
        uint32_t index = 0;
        for (const LineFacts& facts : found->second) {
            const uint64_t line = picture.lines.size();
            PictureLine pictured{
                static_cast<uint32_t>(entry), module->number, index, facts.isPlay, tick,
                tick + facts.ticks,           facts.problems};
            picture.lines.push_back(pictured);
            for (uint32_t part = 1; part < facts.parts; ++part) {
                pictured.writtenStart = pictured.writtenEnd;
                picture.lines.push_back(pictured);
            }
            if (facts.isPlay) {
                written.lineStarts.push_back({tick, line});
            }
            for (const SoundEvent& event : facts.events) {
                const uint64_t end = tick + EventTicks(event);
                Place(written, event.code, tick, end, line);
                tick = end;
            }
            ++index;
        }
        band.end = tick;
        picture.modules.push_back(std::move(band));
    }
    written.ticks = tick;
    picture.rows.push_back(std::move(written));
    if (options.asGame) {
        const std::unique_ptr<PieceProgram> program = SongProgram(order, modules);
        picture.rows.push_back(GameRow(*program, options.settings, picture.lines));
        picture.rows.push_back(GameReadyRow(*program, options.settings, picture.lines));
    }
    for (const PictureRow& row : picture.rows) {
        picture.ticks = std::max(picture.ticks, row.ticks);
    }
    return picture;
}

namespace {

// The bar of `bars` (in time order, none overlapping) that holds `tick`.
template <typename Bar> const Bar* BarAt(const std::vector<Bar>& bars, double tick) {
    const auto after = std::upper_bound(bars.begin(), bars.end(), tick,
                                        [](double t, const Bar& b) { return t < b.start; });
    if (after == bars.begin()) {
        return nullptr;
    }
    const Bar& bar = *std::prev(after);
    return tick < static_cast<double>(bar.end) ? &bar : nullptr;
}

} // namespace

std::optional<PictureHit> HitTest(const Picture& picture, size_t row, double tick, double pitch,
                                  double slack) {
    if (row >= picture.rows.size() || tick < 0) {
        return std::nullopt;
    }
    const PictureRow& r = picture.rows[row];
    const NoteBar* note = BarAt(r.notes, tick);
    const DrumMark* drum = BarAt(r.drums, tick);
    const bool inDrumLane = pitch < kDrumLaneTop && pitch >= kDrumLaneBottom;
    uint64_t line = kNoLine;
    if (inDrumLane && drum != nullptr) {
        line = drum->line;
    } else if (!inDrumLane && note != nullptr && std::abs(note->pitch - pitch) < 1.5) {
        line = note->line;
    } else if (const DropMark* drop = [&]() -> const DropMark* {
                   const DropMark* nearest = nullptr;
                   for (const DropMark& d : r.drops) {
                       const double off = std::abs(static_cast<double>(d.at) - tick);
                       if (off <= slack &&
                           (nearest == nullptr ||
                            off < std::abs(static_cast<double>(nearest->at) - tick))) {
                           nearest = &d;
                       }
                   }
                   return nearest;
               }()) {
        line = drop->line;
    } else if (note != nullptr || drum != nullptr) {
        line = note != nullptr ? note->line : drum->line;
    } else if (r.kind == RowKind::kWritten) {
        const auto after = std::upper_bound(
            picture.lines.begin(), picture.lines.end(), tick,
            [](double t, const PictureLine& l) { return t < static_cast<double>(l.writtenStart); });
        for (auto it = after; it != picture.lines.begin();) {
            --it;
            if (tick < static_cast<double>(it->writtenEnd)) {
                line = static_cast<uint64_t>(it - picture.lines.begin());
                break;
            }
            if (it->writtenEnd > it->writtenStart) {
                break; // the line before the tick ended before it: a gap
            }
        }
    }
    if (line == kNoLine || line >= picture.lines.size()) {
        return std::nullopt;
    }
    const PictureLine& l = picture.lines[line];
    return PictureHit{line, l.entry, l.module, l.line};
}
