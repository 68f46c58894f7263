// The framing of a Standard MIDI File checked before libsmf sees it, and the
// plain copy of it that libsmf is given to read.
//
// libsmf 1.3 stops the program with a failed assertion on a track without its
// end-of-track event and on an escaped (0xF7) message, reads a meta event's
// length as one byte (so a text of 128 bytes or more breaks the track), and
// cuts a track short, reporting success, at any event it cannot read. So the
// chunks and the events' framing (delta times, status bytes, lengths) are
// checked here first, naming the byte offset of what is wrong, and libsmf
// reads a copy that holds only what is read from it (notes, pitch bends,
// program changes, the track's name cut to 127 bytes, tempos, time
// signatures and the end), every event with its status byte. The events
// themselves are read by libsmf.
#pragma once

#include "midi/midi_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FramedMidi {
    std::string clean; // a file libsmf reads whole
    int32_t format = 1;
    MidiDivision division;
    std::vector<uint64_t> trackOffsets; // where each track's chunk starts in the original
    uint64_t events = 0;
};

// Appends `value` as a MIDI variable-length number (7 bits a byte, the high bit set on all
// but the last).
void AppendMidiNumber(std::string& out, uint32_t value);

// Checks the header, every chunk's length and every track's events. On
// failure gives nullopt and sets `error` to one line naming the track and
// byte offset (from 0) of the fault.
std::optional<FramedMidi> FrameMidi(std::string_view bytes, std::string& error);
