/*
 * Turns the bytes of a MIDI file into a second, simpler file image and refuses the input at the
 * first framing fault. FrameMidi has Header check the opening chunk, then walks the chunks and
 * hands each track to its own TrackFramer, whose Frame loop passes events to Channel and Meta.
 * Delta time and event bytes go through two counters: one sums absolute time for the limit, the
 * other holds time not yet written, so dropping an event never shifts the later ones. The event
 * count and the error text belong to FrameMidi and are shared by reference with every framer. A
 * failure at any depth sets the error and returns false up the chain, and the half-built copy is
 * dropped.
 */
#include "midi/midi_framing.h"

#include <cstdio>

namespace {

// Reads a big-endian number. The caller must already have checked that four bytes exist at this
// offset. Each byte passes through uint8_t because char may be signed, and a byte such as 0x80
// would otherwise spread its sign over the higher bits.
uint32_t Be32(std::string_view bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
}

uint32_t Be16(std::string_view bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1]));
}

void PutBe32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>(value >> shift & 0xFF);
    }
}

void PutBe16(std::string& out, uint32_t value) {
    out += static_cast<char>(value >> 8 & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

std::string Hex(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// What a meta event that carries nothing read here becomes: an empty text.
constexpr char kEmptyText[] = {'\xFF', '\x01', '\x00'};
// libsmf reads a meta event's length as one byte.
constexpr uint32_t kLongestMeta = 127;

// Walks one track chunk's events, writing the plain copy of each to `out`.
class TrackFramer {
public:
    // The view covers the whole file and begin and end are offsets into it, so positions in errors
    // are file offsets, not track offsets. The event counter, output and error must outlive the
    // framer.
    TrackFramer(std::string_view bytes, size_t begin, size_t end, int32_t track, uint64_t& events,
                std::string& out, std::string& error)
        : bytes_(bytes), pos_(begin), end_(end), track_(track), events_(events), out_(out),
          error_(error) {}

    bool Frame() {
        for (;;) {
            if (pos_ >= end_) {
                return Fail(end_, "the track ends without an end-of-track event");
            }
            // Errors about a whole event point here, at the first byte of its delta time.
            const size_t eventStart = pos_;
            uint32_t delta = 0;
            if (!Number(delta, "delta time")) {
                return false;
            }
            // Every delta counts towards the limit, also that of an event that is left out. The
            // sum is 64 bits wide and checked at each step, so it cannot wrap before the test.
            pulse_ += delta;
            if (pulse_ > kMaxMidiPulse) {
                return Fail(eventStart, "the delta times reach pulse " + std::to_string(pulse_) +
                                            ", past the " + std::to_string(kMaxMidiPulse) +
                                            " pulses this reader counts");
            }
            if (pos_ >= end_) {
                return Fail(eventStart, "the track ends inside this event");
            }
            // Counted before the event's kind is known, so dropped events and the end of track
            // count too. The counter runs on from track to track, which makes this a limit for the
            // file.
            if (++events_ > kMaxMidiEvents) {
                return Fail(eventStart, "the file holds more than " +
                                            std::to_string(kMaxMidiEvents) +
                                            " events, more than an import reads");
            }
            const auto first = static_cast<uint8_t>(bytes_[pos_]);
            uint8_t status = first;
            // Under running status the byte is already the event's first data byte. It is left
            // unread so that Channel takes it as data; only a real status byte is stepped over.
            if (first < 0x80) {
                if (running_ == 0) {
                    return Fail(pos_, "a data byte (" + Hex(first) +
                                          ") with no status byte before it for running status");
                }
                status = running_;
            } else {
                ++pos_;
            }
            pending_ += delta;
            bool ended = false;
            if (status < 0xF0) {
                if (!Channel(status, eventStart)) {
                    return false;
                }
                // Only channel events set this, so a system-exclusive or meta event in between
                // leaves the last channel status in force.
                running_ = status;
            } else if (status == 0xFF) {
                if (!Meta(eventStart, ended)) {
                    return false;
                }
            } else if (status == 0xF0 || status == 0xF7) {
                // The message is skipped whole and nothing is written, so its delta stays pending
                // for the next kept event.
                uint32_t length = 0;
                if (!Number(length, "system-exclusive length") || !Skip(length, eventStart)) {
                    return false;
                }
            } else {
                return Fail(pos_ - 1, "status byte " + Hex(status) +
                                          " is a system message, which a track cannot hold");
            }
            // Anything between the end-of-track event and the end of the chunk is ignored.
            if (ended) {
                return true;
            }
        }
    }

private:
    // Starts a kept event: the delta times of the events left out before it
    // are added to its own. A variable-length number holds 28 bits, so a
    // longer wait is written as empty text events.
    void Keep() {
        // For example, a pending 0x10000005 is over the limit: 0x0FFFFFFF goes out with an empty
        // text event, 6 remains, and that is written as the delta of the event itself. The caller
        // must append exactly one event straight afterwards, or the copy holds a delta with no
        // event.
        constexpr uint32_t kLongest = 0x0FFFFFFF;
        while (pending_ > kLongest) {
            AppendMidiNumber(out_, kLongest);
            out_.append(kEmptyText, sizeof kEmptyText);
            pending_ -= kLongest;
        }
        AppendMidiNumber(out_, static_cast<uint32_t>(pending_));
        pending_ = 0;
    }

    // Returns false so that callers can report and leave in one statement.
    bool Fail(size_t at, const std::string& problem) {
        error_ =
            "track " + std::to_string(track_) + ", byte " + std::to_string(at) + ": " + problem;
        return false;
    }

    // A variable-length number of at most four bytes.
    bool Number(uint32_t& value, const char* what) {
        // Each byte adds its low 7 bits, and a clear high bit ends the number. For example, 0x81
        // 0x48 gives 1, then 1 * 128 + 72 = 200. Four bytes hold at most 28 bits, so the shift
        // loses nothing.
        const size_t start = pos_;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= end_) {
                return Fail(start, std::string("the track ends inside a ") + what);
            }
            const auto byte = static_cast<uint8_t>(bytes_[pos_++]);
            value = value << 7 | (byte & 0x7F);
            if ((byte & 0x80) == 0) {
                return true;
            }
        }
        return Fail(start,
                    std::string("a ") + what + " longer than the 4 bytes a MIDI file allows");
    }

    bool Skip(uint32_t length, size_t eventStart) {
        // Compared with the bytes that remain, not by adding to the position, so a huge length
        // cannot overflow. The position never passes the end, so the subtraction does not wrap.
        if (length > end_ - pos_) {
            return Fail(eventStart, "an event of " + std::to_string(length) +
                                        " bytes runs past the end of the track at byte " +
                                        std::to_string(end_));
        }
        pos_ += length;
        return true;
    }

    bool Channel(uint8_t status, size_t eventStart) {
        const uint8_t kind = status & 0xF0;
        // Program change and channel pressure carry one data byte, the other channel messages two.
        const size_t count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (count > end_ - pos_) {
            return Fail(eventStart, "the track ends inside this event");
        }
        // Aftertouch, controllers and channel pressure are read by nothing here.
        const bool kept = kind == 0x80 || kind == 0x90 || kind == 0xC0 || kind == 0xE0;
        // The status is written even when the original relied on running status, so dropping an
        // event between two others cannot change how the copy reads.
        if (kept) {
            Keep();
            out_ += static_cast<char>(status);
        }
        // Data bytes of dropped events are checked as well, since a status byte among them means
        // the framing is lost.
        for (size_t i = 0; i < count; ++i) {
            const auto byte = static_cast<uint8_t>(bytes_[pos_]);
            if (byte >= 0x80) {
                return Fail(pos_, "status byte " + Hex(byte) + " where a data byte of " +
                                      Hex(status) + " belongs");
            }
            if (kept) {
                out_ += static_cast<char>(byte);
            }
            ++pos_;
        }
        return true;
    }

    bool Meta(size_t eventStart, bool& ended) {
        if (pos_ >= end_) {
            return Fail(eventStart, "the track ends inside this event");
        }
        const auto type = static_cast<uint8_t>(bytes_[pos_++]);
        uint32_t length = 0;
        if (!Number(length, "meta event length")) {
            return false;
        }
        const size_t data = pos_;
        if (!Skip(length, eventStart)) {
            return false;
        }
        const std::string_view body = bytes_.substr(data, length);
        if (type >= 0x80) {
            return Fail(eventStart + 1, "meta event type " + Hex(type) + " is not a MIDI file's");
        }
        // Only the track's name, tempos, time signatures and the end are read.
        if (type != 0x03 && type != 0x51 && type != 0x58 && type != 0x2F) {
            return true;
        }
        // From here the delta is written, so every path below must append one event. That is why a
        // malformed tempo or time signature becomes an empty text instead of just being left out.
        Keep();
        if (type == 0x2F) {
            // The length byte is appended separately because a zero inside the literal would end
            // the string there.
            out_ += "\xFF\x2F";
            out_ += '\0';
            ended = true;
            return true;
        }
        if (type == 0x51) {
            uint32_t tempo = 0;
            // With a length other than 3 the loop does not run and the tempo stays 0, so it is
            // treated like a tempo of 0. As an example, 07 A1 20 gives 500000 microseconds a
            // quarter note.
            for (size_t i = 0; length == 3 && i < 3; ++i) {
                tempo = tempo << 8 | static_cast<uint8_t>(body[i]);
            }
            if (tempo == 0) {
                out_.append(kEmptyText, sizeof kEmptyText);
                return true;
            }
        }
        if (type == 0x58) {
            // The second byte is the denominator's power of two: 6/8 is stored as 6 and 3. The
            // limit of 7 allows denominators up to 128.
            const bool valid = length >= 2 && body[0] != 0 && static_cast<uint8_t>(body[1]) <= 7;
            if (!valid) {
                out_.append(kEmptyText, sizeof kEmptyText);
                return true;
            }
            // The copy has four data bytes whatever the original had: a missing third or fourth is
            // filled with 24 or 8, and extra ones are dropped.
            out_ += "\xFF\x58\x04";
            out_ += body[0];
            out_ += body[1];
            out_ += length >= 3 ? body[2] : '\x18';
            out_ += length >= 4 ? body[3] : '\x08';
            return true;
        }
        // Only track names and valid tempos get here, and a tempo is 3 bytes, so only a name can
        // be cut. The cut counts bytes and may split a multibyte character.
        const size_t kept = length < kLongestMeta ? length : kLongestMeta;
        out_ += '\xFF';
        out_ += static_cast<char>(type);
        out_ += static_cast<char>(kept);
        out_.append(body.substr(0, kept));
        return true;
    }

    std::string_view bytes_;
    size_t pos_;
    size_t end_;
    int32_t track_;
    uint64_t& events_;
    std::string& out_;
    std::string& error_;
    uint64_t pulse_ = 0;
    uint64_t pending_ = 0; // delta time not yet written
    // 0 means no channel event yet. Each track gets a new framer, so running status does not carry
    // over between tracks.
    uint8_t running_ = 0;
};

// Fills in the format and division, the declared track count and the offset of the first chunk
// after the header. The file size limit must be checked before this, as it keeps the 32-bit sum
// for that offset from overflowing.
bool Header(std::string_view bytes, FramedMidi& framed, uint32_t& tracks, size_t& next,
            std::string& error) {
    if (bytes.size() < 8 || bytes.substr(0, 4) != "MThd") {
        error = "not a MIDI file: it does not start with \"MThd\"";
        return false;
    }
    const uint32_t length = Be32(bytes, 4);
    if (length < 6) {
        error = "byte 4: the header chunk is " + std::to_string(length) +
                " bytes long, less than the 6 it needs";
        return false;
    }
    // Together with the minimum of 6 this guarantees that bytes 8 to 13 exist for the fixed reads
    // below.
    if (length > bytes.size() - 8) {
        error = "byte 4: the header chunk's length (" + std::to_string(length) +
                " bytes) runs past the end of the file at byte " + std::to_string(bytes.size());
        return false;
    }
    const uint32_t format = Be16(bytes, 8);
    if (format == 2) {
        error = "byte 8: format 2 (independent sequences) is not read; only formats 0 and 1 are";
        return false;
    }
    if (format > 2) {
        error = "byte 8: format " + std::to_string(format) +
                " is no Standard MIDI File format (0, 1 or 2)";
        return false;
    }
    tracks = Be16(bytes, 10);
    if (tracks == 0) {
        error = "byte 10: the header declares no tracks";
        return false;
    }
    const uint32_t division = Be16(bytes, 12);
    // A set high bit marks SMPTE time, with the frame rate stored negated in the high byte. For
    // example, 0xE728 has 0xE7, which is -25 as a signed byte, so 25 frames a second, and 0x28, so
    // 40 pulses a frame.
    if (division & 0x8000) {
        const int32_t frames = -static_cast<int8_t>(division >> 8);
        const int32_t pulses = static_cast<int32_t>(division & 0xFF);
        if ((frames != 24 && frames != 25 && frames != 29 && frames != 30) || pulses == 0) {
            error = "byte 12: SMPTE division of " + std::to_string(frames) +
                    " frames a second and " + std::to_string(pulses) +
                    " pulses a frame (a file counts 24, 25, 29.97 or 30 frames)";
            return false;
        }
        framed.division = {0, frames, pulses};
    } else {
        if (division == 0) {
            error = "byte 12: the division is 0 pulses a quarter note";
            return false;
        }
        framed.division = {static_cast<int32_t>(division), 0, 0};
    }
    framed.format = static_cast<int32_t>(format);
    // A header longer than 6 bytes is accepted and its extra bytes are passed over.
    next = 8 + length;
    return true;
}

} // namespace

void AppendMidiNumber(std::string& out, uint32_t value) {
    // Groups are collected from the lowest up and written in reverse. For example, 200 gives 0x48
    // and 0x01, written as 0x81 0x48. Five groups cover all 32 bits, but a value above 0x0FFFFFFF
    // takes five bytes, more than a MIDI file allows, so callers must stay below that. Zero still
    // writes one byte.
    char groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) {
        out += static_cast<char>(groups[--count] | 0x80);
    }
    out += groups[0];
}

std::optional<FramedMidi> FrameMidi(std::string_view bytes, std::string& error) {
    if (bytes.size() > kMaxMidiFileBytes) {
        error = std::to_string(bytes.size()) + " bytes, more than the " +
                std::to_string(kMaxMidiFileBytes >> 20) + " MiB a MIDI file is read up to";
        return std::nullopt;
    }
    FramedMidi framed;
    uint32_t tracks = 0;
    size_t at = 0;
    if (!Header(bytes, framed, tracks, at, error)) {
        return std::nullopt;
    }
    // libsmf reads only what the copy's header says: six bytes, format 1 for
    // several tracks, and a stand-in division for SMPTE time (whose pulses
    // are converted here, not by libsmf).
    std::string& out = framed.clean;
    out = "MThd";
    PutBe32(out, 6);
    // A file that claims format 0 with several tracks is thus copied as format 1, while the
    // result's own format field keeps what the file said.
    PutBe16(out, tracks > 1 ? 1 : static_cast<uint32_t>(framed.format));
    PutBe16(out, tracks);
    PutBe16(out,
            framed.division.Smpte() ? 96 : static_cast<uint32_t>(framed.division.pulsesPerQuarter));
    // Each track is built apart because its length, which comes first in the chunk, is known only
    // once the events have been rewritten.
    std::string track;
    // Only track chunks count towards the declared number, and whatever follows the last of them
    // is not looked at.
    while (framed.trackOffsets.size() < tracks) {
        const auto number = static_cast<int32_t>(framed.trackOffsets.size() + 1);
        // The offset never passes the file's size, as each chunk's length is checked before moving
        // on, so this subtraction and the one below do not wrap.
        if (bytes.size() - at < 8) {
            error = "byte " + std::to_string(at) + ": the header declares " +
                    std::to_string(tracks) + " tracks, but the file ends after " +
                    std::to_string(number - 1) +
                    (at == bytes.size() ? "" : " and part of a chunk header");
            return std::nullopt;
        }
        const uint32_t length = Be32(bytes, at + 4);
        const bool isTrack = bytes.substr(at, 4) == "MTrk";
        if (length > bytes.size() - at - 8) {
            error = "byte " + std::to_string(at) + ": " +
                    (isTrack ? "track " + std::to_string(number) + "'s chunk"
                             : std::string("a chunk")) +
                    " declares " + std::to_string(length) + " bytes, but the file ends " +
                    std::to_string(bytes.size() - at - 8) + " bytes after its header";
            return std::nullopt;
        }
        const size_t begin = at + 8;
        const size_t end = begin + length;
        if (isTrack) {
            // Chunks of other kinds are skipped, as the format asks.
            track.clear();
            TrackFramer framer(bytes, begin, end, number, framed.events, track, error);
            if (!framer.Frame()) {
                return std::nullopt;
            }
            out += "MTrk";
            PutBe32(out, static_cast<uint32_t>(track.size()));
            out += track;
            // Offsets are added in the order the tracks are copied, so the index of an entry is
            // also the track's index in the copy.
            framed.trackOffsets.push_back(at);
        }
        at = end;
    }
    return framed;
}
