// Writes Standard MIDI File bytes for tests, byte by byte, so that fixtures
// can be exactly as a sequencer (or a broken one) would write them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace midi_bytes {

inline std::string Be32(uint32_t value) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>(value >> shift & 0xFF);
    }
    return out;
}

inline std::string Be16(uint32_t value) {
    return {static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)};
}

inline std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) {
        out += static_cast<char>(b);
    }
    return out;
}

// A variable-length number.
inline std::string Number(uint32_t value) {
    std::string groups;
    do {
        groups.insert(groups.begin(), static_cast<char>(value & 0x7F));
        value >>= 7;
    } while (value != 0);
    for (size_t i = 0; i + 1 < groups.size(); ++i) {
        groups[i] = static_cast<char>(groups[i] | 0x80);
    }
    return groups;
}

inline std::string Header(uint32_t format, uint32_t tracks, uint32_t division) {
    return "MThd" + Be32(6) + Be16(format) + Be16(tracks) + Be16(division);
}

inline std::string Chunk(const std::string& id, const std::string& body) {
    return id + Be32(static_cast<uint32_t>(body.size())) + body;
}

// One track's events at absolute pulses, given in time order.
class Track {
public:
    Track& Raw(uint32_t pulse, const std::string& event) {
        body_ += Number(pulse - last_) + event;
        last_ = pulse;
        return *this;
    }
    Track& On(uint32_t pulse, int channel, int key, int velocity = 100) {
        return Raw(pulse, Bytes({0x90 | (channel - 1), key, velocity}));
    }
    Track& Off(uint32_t pulse, int channel, int key) {
        return Raw(pulse, Bytes({0x80 | (channel - 1), key, 0}));
    }
    Track& Meta(uint32_t pulse, int type, const std::string& data) {
        return Raw(pulse, Bytes({0xFF, type}) + Number(static_cast<uint32_t>(data.size())) + data);
    }
    Track& Name(const std::string& name) { return Meta(last_, 0x03, name); }
    Track& Tempo(uint32_t pulse, uint32_t microseconds) {
        return Meta(pulse, 0x51,
                    Bytes({static_cast<int>(microseconds >> 16 & 0xFF),
                           static_cast<int>(microseconds >> 8 & 0xFF),
                           static_cast<int>(microseconds & 0xFF)}));
    }
    Track& TimeSignature(uint32_t pulse, int numerator, int power) {
        return Meta(pulse, 0x58, Bytes({numerator, power, 24, 8}));
    }
    Track& Bend(uint32_t pulse, int channel) {
        return Raw(pulse, Bytes({0xE0 | (channel - 1), 0, 0x50}));
    }
    // The chunk, ended by an end-of-track event at `end` (or the last event).
    std::string Chunk(uint32_t end = 0) const {
        std::string body = body_ + Number(end > last_ ? end - last_ : 0) + Bytes({0xFF, 0x2F, 0});
        return midi_bytes::Chunk("MTrk", body);
    }
    // The chunk without its end-of-track event.
    std::string ChunkWithoutEnd() const { return midi_bytes::Chunk("MTrk", body_); }
    uint32_t Last() const { return last_; }

private:
    std::string body_;
    uint32_t last_ = 0;
};

} // namespace midi_bytes
