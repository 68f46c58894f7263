// Writes a large type-1 MIDI file for the import's benchmark: a conductor
// track with tempo changes and 15 tracks of notes (chords, running status,
// pitch bends, one drum track on channel 10).
// Usage: make_big_midi OUT.MID [NOTES_PER_TRACK]
#include "fileio/file_io.h"
#include "midi/midi_framing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Be32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) {
        out += static_cast<char>(v >> s & 0xFF);
    }
}

std::string Chunk(const std::string& body) {
    std::string out = "MTrk";
    Be32(out, static_cast<uint32_t>(body.size()));
    return out + body;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_big_midi OUT.MID [NOTES_PER_TRACK]\n");
        return 2;
    }
    const int notes = argc > 2 ? std::atoi(argv[2]) : 4000;
    const uint32_t ppq = 480;
    std::string file = "MThd";
    Be32(file, 6);
    file += std::string("\0\1\0\x10", 4);
    file += static_cast<char>(ppq >> 8);
    file += static_cast<char>(ppq & 0xFF);
    std::string conductor;
    conductor += std::string("\0\xFF\x58\x04\x04\x02\x18\x08", 8);
    for (int i = 0; i < notes / 16; ++i) {
        AppendMidiNumber(conductor, i == 0 ? 0 : 16 * ppq);
        const uint32_t tempo = 400000 + static_cast<uint32_t>(i % 7) * 25000;
        conductor += std::string("\xFF\x51\x03", 3);
        conductor += static_cast<char>(tempo >> 16);
        conductor += static_cast<char>(tempo >> 8 & 0xFF);
        conductor += static_cast<char>(tempo & 0xFF);
    }
    conductor += std::string("\0\xFF\x2F\0", 4);
    file += Chunk(conductor);
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int t = 1; t < 16; ++t) {
        const int channel = t == 9 ? 9 : t % 16;
        std::string body = std::string("\0\xFF\x03\x05", 4) + "Track";
        uint32_t pending = 0;
        // Notes of a quarter, an eighth or a sixteenth, as pairs of on and
        // off under running status (the off as a note-on of velocity 0).
        bool first = true;
        for (int n = 0; n < notes; ++n) {
            const uint32_t length = ppq / (1u << next(3));
            const auto key = static_cast<char>(channel == 9 ? 35 + next(20) : 36 + next(60));
            AppendMidiNumber(body, pending);
            if (first) {
                body += static_cast<char>(0x90 | channel);
            }
            first = false;
            body += key;
            body += static_cast<char>(64 + next(60));
            AppendMidiNumber(body, length);
            body += key;
            body += '\0';
            pending = next(4) == 0 ? ppq / 4 : 0;
            if (n % 50 == 0) {
                AppendMidiNumber(body, 0);
                body += static_cast<char>(0xE0 | channel);
                body += std::string("\0\x40", 2);
                first = true; // the next note restates its status after the bend
            }
        }
        body += std::string("\0\xFF\x2F\0", 4);
        file += Chunk(body);
    }
    if (auto problem = WriteFileAtomically(argv[1], file)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    std::printf("%s: %zu bytes, %d notes on each of 15 tracks\n", argv[1], file.size(), notes);
    return 0;
}
