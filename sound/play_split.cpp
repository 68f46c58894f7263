/*
 * Cuts note text where an event begins and puts back, in front of a later piece, the octave and
 * duration in force there. Split walks the text once, turning it into units that carry the state
 * before them, then fills pieces greedily from those units under the character and event limits.
 * DurationTexts supplies the shortest characters that bring back a duration, from tables shared by
 * every split. RunningDuration applies the same duration rules to a text without splitting it.
 */
#include "sound/play_split.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <deque>

namespace {

int16_t Dotted(int16_t d) {
    // The game multiplies in 16 bits, wrapping, then halves toward zero.
    const auto tripled = static_cast<int16_t>(d * 3);
    // The wrap is where negative durations come from: 10923 triples to 32769, which becomes -32767
    // and halves to -16383.
    return static_cast<int16_t>(tripled / 2);
}

// 1 becomes 0, and neither "." nor "3" leads away from 0 again; only a letter does.
int16_t Third(int16_t d) {
    return static_cast<int16_t>(d / 3);
}

int16_t LetterDuration(char upper) {
    switch (upper) {
    case 'T':
        return 1;
    case 'S':
        return 2;
    case 'I':
        return 4;
    case 'Q':
        return 8;
    case 'H':
        return 16;
    case 'W':
        return 32;
    default:
        return -1;
    }
}

constexpr std::array<char, 6> kLetters = {'t', 's', 'i', 'q', 'h', 'w'};

// The shortest duration texts, found once by a breadth-first search over
// every running duration a line can reach from its start value of 1.
class DurationTexts {
public:
    DurationTexts() {
        bestForByte_.fill(-1);
        Search(full_, /*byteOnly=*/false);
        Search(inByte_, /*byteOnly=*/true);
        // Reads full_, so it must follow the searches. Only a strictly shorter text replaces a
        // state, so the lowest index wins a tie.
        for (int32_t s = 0; s < kStates; ++s) {
            if (full_.dist[s] < 0) {
                continue;
            }
            const auto low = static_cast<uint8_t>(s & 0xFF);
            const int32_t best = bestForByte_[low];
            if (best < 0 || full_.dist[s] < full_.dist[best]) {
                bestForByte_[low] = s;
            }
        }
    }

    // A text that sets the running duration to exactly `d`, and its length.
    std::string Exact(int16_t d) const {
        // `d` must be a duration the steps in Search can produce, or dist is -1 and there is no
        // text. ExactSize has to choose its tree by this same test, or the cost Split measures
        // would differ from the text it writes.
        if (d >= 0 && d <= 255 && inByte_.dist[Index(d)] >= 0) {
            return Text(inByte_, Index(d));
        }
        return Text(full_, Index(d));
    }
    size_t ExactSize(int16_t d) const {
        if (d >= 0 && d <= 255 && inByte_.dist[Index(d)] >= 0) {
            return static_cast<size_t>(inByte_.dist[Index(d)]);
        }
        return static_cast<size_t>(full_.dist[Index(d)]);
    }

    // A text that gives events the duration byte `b`, and its length.
    std::string ForByte(uint8_t b) const {
        // An event takes only the low byte, so a wide duration can be restated by a smaller one:
        // 364 needs the seven characters "w......", but its low byte is 108, which "w..." gives in
        // four.
        if (inByte_.dist[b] >= 0) {
            return Text(inByte_, b);
        }
        return Text(full_, bestForByte_[b]);
    }
    size_t ForByteSize(uint8_t b) const {
        if (inByte_.dist[b] >= 0) {
            return static_cast<size_t>(inByte_.dist[b]);
        }
        return static_cast<size_t>(full_.dist[bestForByte_[b]]);
    }

private:
    static constexpr int32_t kStates = 65536;
    // The unsigned cast sends negative durations to the upper half of the tables: -1 becomes
    // 65535.
    static int32_t Index(int16_t d) { return static_cast<uint16_t>(d); }

    struct Tree {
        std::array<int32_t, kStates> dist;
        std::array<int32_t, kStates> from;
        std::array<char, kStates> op;
    };

    // With byteOnly, only texts whose every step stays within 0..255: they
    // mean the same to a player that keeps the duration in a byte, so they
    // are preferred where one exists.
    static void Search(Tree& tree, bool byteOnly) {
        tree.dist.fill(-1);
        std::deque<int32_t> queue;
        auto reach = [&](int16_t d, int32_t from, char op, int32_t dist) {
            if (byteOnly && (d < 0 || d > 255)) {
                return;
            }
            const int32_t i = Index(d);
            // The queue yields states in order of text length, so the first arrival is a shortest
            // one and later arrivals are ignored.
            if (tree.dist[i] >= 0) {
                return;
            }
            tree.dist[i] = dist;
            tree.from[i] = from;
            tree.op[i] = op;
            queue.push_back(i);
        };
        // The start value needs no text, so duration 1 is restated by an empty string. Letters are
        // tried only here, because a letter overwrites the duration and would waste the characters
        // before it.
        reach(1, -1, 0, 0);
        for (char letter : kLetters) {
            reach(LetterDuration(AsciiUpper(letter)), -1, letter, 1);
        }
        while (!queue.empty()) {
            const int32_t i = queue.front();
            queue.pop_front();
            const auto d = static_cast<int16_t>(static_cast<uint16_t>(i));
            // Holds up to d = 170, which gives 510 / 2 = 255; 171 would give 256.
            if (!byteOnly || d * 3 <= 511) {
                reach(Dotted(d), i, '.', tree.dist[i] + 1);
            }
            reach(Third(d), i, '3', tree.dist[i] + 1);
        }
    }

    static std::string Text(const Tree& tree, int32_t i) {
        std::string text(static_cast<size_t>(tree.dist[i]), ' ');
        // Writes the text from its end, following the links back. For 6 it writes ".", moves to 4
        // and writes "i". The count k ends the walk before a letter's from, which is -1, is used
        // as an index.
        for (int32_t at = i, k = tree.dist[i] - 1; k >= 0; at = tree.from[at], --k) {
            text[static_cast<size_t>(k)] = tree.op[at];
        }
        return text;
    }

    Tree full_;
    Tree inByte_;
    std::array<int32_t, 256> bestForByte_; // the shortest state with that low byte
};

const DurationTexts& Durations() {
    // The two trees take more than a megabyte, so they must not become a local object on the
    // stack.
    static const DurationTexts texts; // immutable once built
    return texts;
}

enum class Kind { kNote, kEvent, kLetter, kScale, kOctave, kSkipped };

// One character, or a note with its accidental.
struct Unit {
    int32_t begin = 0;
    int32_t end = 0;
    Kind kind = Kind::kSkipped;
    int octave = 3;       // before the unit
    int16_t duration = 1; // before the unit
};

bool IsEvent(Kind kind) {
    return kind == Kind::kNote || kind == Kind::kEvent;
}

// What a piece needs restated of the duration in force at its start.
enum class Need { kNothing, kByte, kExact };

std::string OctaveText(int octave) {
    return octave >= 3 ? std::string(static_cast<size_t>(octave - 3), '+')
                       : std::string(static_cast<size_t>(3 - octave), '-');
}

PlaySplit Split(std::string_view notes, int32_t keepChars, const PlaySplitLimits& limits) {
    PlaySplit result;
    if (limits.maxChars < 1 || limits.maxEvents < 1 || limits.maxEvents > kMaxPlayEvents) {
        result.error = "a piece must hold at least one character and 1 to 127 events";
        return result;
    }
    size_t kept = notes.find_first_of("\r\n");
    if (kept == std::string_view::npos) {
        kept = notes.size();
    }
    if (kept > static_cast<size_t>(keepChars)) {
        kept = static_cast<size_t>(keepChars);
    }
    // Counts the line break too; 300 characters with keepChars 254 give 46.
    result.cutChars = static_cast<int32_t>(notes.size() - kept);
    std::string_view text = notes.substr(0, kept);
    // Stripping the front of the text is enough: later pieces begin with a restated mark or with
    // an event.
    if (limits.noLeadingSemicolon) {
        // The game skips a ";", so dropping the leading ones keeps the music.
        while (!text.empty() && text.front() == ';') {
            text.remove_prefix(1);
        }
    }

    std::vector<Unit> units;
    int octave = 3;
    int16_t duration = 1;
    int32_t events = 0;
    const auto size = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < size;) {
        Unit unit{i, i + 1, Kind::kSkipped, octave, duration};
        const char c = AsciiUpper(text[static_cast<size_t>(i)]);
        if (LetterDuration(c) > 0) {
            unit.kind = Kind::kLetter;
            duration = LetterDuration(c);
        } else if (c == '.') {
            unit.kind = Kind::kScale;
            duration = Dotted(duration);
        } else if (c == '3') {
            unit.kind = Kind::kScale;
            duration = Third(duration);
        } else if (c == '+') {
            unit.kind = Kind::kOctave;
            octave = octave < 6 ? octave + 1 : octave;
        } else if (c == '-') {
            unit.kind = Kind::kOctave;
            octave = octave > 1 ? octave - 1 : octave;
        } else if (c >= 'A' && c <= 'G') {
            unit.kind = Kind::kNote;
            if (i + 1 < size && (text[static_cast<size_t>(i) + 1] == '#' ||
                                 text[static_cast<size_t>(i) + 1] == '!')) {
                unit.end = i + 2;
            }
        } else if (c == 'X' || (c >= '0' && c <= '9')) {
            unit.kind = Kind::kEvent;
        }
        // Advanced before the limit check, or the `continue` below would read the same unit
        // forever.
        i = unit.end;
        if (IsEvent(unit.kind)) {
            if (events == kMaxPlayEvents) {
                ++result.droppedEvents; // the game keeps no event past the 127th
                continue;
            }
            ++events;
        }
        // Units end with the first dropped event, as nothing behind it is heard; the loop goes on
        // only to count.
        if (result.droppedEvents == 0) {
            units.push_back(unit);
        }
    }

    // Returning here, before Durations() is called, spares a text that fits the cost of the
    // search.
    if (result.cutChars == 0 && result.droppedEvents == 0 && size <= limits.maxChars &&
        events <= limits.maxEvents) {
        result.pieces.emplace_back(text);
        return result;
    }

    const DurationTexts& durations = Durations();
    size_t u = 0;
    bool first = true;
    while (u < units.size()) {
        // The opening piece starts at octave 3 and duration 1 as the original does, so its
        // restatement is empty and its leading characters stay.
        if (!first) {
            // What lies before the next event only changes the state, which
            // the piece restates.
            while (u < units.size() && !IsEvent(units[u].kind)) {
                ++u;
            }
            if (u == units.size()) {
                break;
            }
        }
        const Unit& start = units[u];
        const auto octaveSize = static_cast<size_t>(std::abs(start.octave - 3));
        const size_t byteSize = durations.ForByteSize(static_cast<uint8_t>(start.duration));
        const size_t exactSize = durations.ExactSize(start.duration);

        bool needOctave = false;
        Need need = Need::kNothing;
        bool letterSeen = false;
        int32_t pieceEvents = 0;
        size_t v = u;
        // The "After" values describe the piece with this unit added. They are stored only once it
        // fits, so a rejected unit leaves the needs unchanged.
        for (; v < units.size(); ++v) {
            const Unit& unit = units[v];
            // A note needs the starting octave even when octave marks precede it in the piece,
            // because those marks are relative.
            bool octaveAfter = needOctave || unit.kind == Kind::kNote;
            Need needAfter = need;
            // A letter makes the starting duration irrelevant to what follows it. Before one, an
            // event needs just the low byte, but "." and "3" need the whole value: 364 and 108
            // store the same byte, yet a dot makes them 546 and 162, stored as 34 and 162.
            if (!letterSeen) {
                if (IsEvent(unit.kind) && need == Need::kNothing) {
                    needAfter = Need::kByte;
                } else if (unit.kind == Kind::kScale) {
                    needAfter = Need::kExact;
                }
            }
            const int32_t eventsAfter = pieceEvents + (IsEvent(unit.kind) ? 1 : 0);
            const size_t restated =
                (octaveAfter ? octaveSize : 0) + (needAfter == Need::kExact  ? exactSize
                                                  : needAfter == Need::kByte ? byteSize
                                                                             : 0);
            const size_t cost = restated + static_cast<size_t>(unit.end - start.begin);
            if (cost > static_cast<size_t>(limits.maxChars) || eventsAfter > limits.maxEvents) {
                break;
            }
            needOctave = octaveAfter;
            need = needAfter;
            pieceEvents = eventsAfter;
            letterSeen = letterSeen || unit.kind == Kind::kLetter;
        }
        // Not even one unit fits, and another round would never advance u, so the whole split
        // fails and earlier pieces are discarded.
        if (v == u) {
            result.pieces.clear();
            result.error = "a piece of " + std::to_string(limits.maxChars) +
                           " characters cannot restate the octave and duration at character " +
                           std::to_string(start.begin + 1);
            return result;
        }
        // Only the opening run can end up here, since later pieces start at an event.
        if (pieceEvents == 0) {
            u = v; // nothing to play yet: the next piece restates what this one set
            first = false;
            continue;
        }
        std::string piece;
        if (needOctave) {
            piece += OctaveText(start.octave);
        }
        if (need == Need::kExact) {
            piece += durations.Exact(start.duration);
        } else if (need == Need::kByte) {
            piece += durations.ForByte(static_cast<uint8_t>(start.duration));
        }
        const Unit& last = units[v - 1];
        piece.append(text.substr(static_cast<size_t>(start.begin),
                                 static_cast<size_t>(last.end - start.begin)));
        result.pieces.push_back(std::move(piece));
        u = v;
        first = false;
    }
    return result;
}

} // namespace

PlaySplit SplitPlayNotes(std::string_view notes, const PlaySplitLimits& limits) {
    // "#PLAY " + notes: the space after the word is the first of the game's
    // 255 characters.
    return Split(notes, kMaxPlayText - 1, limits);
}

PlaySplit SplitPlayLine(std::string_view line, const PlaySplitLimits& limits) {
    int32_t start = 0;
    if (!IsPlayCommand(line, &start)) {
        return {};
    }
    std::string_view text = line.substr(static_cast<size_t>(start));
    if (!text.empty() && text.front() == ' ') {
        return SplitPlayNotes(text.substr(1), limits);
    }
    // Notes joined to the word, as in "#PLAY+c", have no space to count, so the full 255
    // characters are theirs.
    return Split(text, kMaxPlayText, limits);
}

// A letter discards what came before it: "w.i.3" goes 1, 32, 48, 4, 6, 2.
int16_t RunningDuration(std::string_view text) {
    int16_t d = 1;
    for (char c : text) {
        const char u = AsciiUpper(c);
        if (LetterDuration(u) > 0) {
            d = LetterDuration(u);
        } else if (u == '.') {
            d = Dotted(d);
        } else if (u == '3') {
            d = Third(d);
        }
    }
    return d;
}
