/*
 * Turns the bytes of a MIDI file into a MidiFile and back, with libsmf doing the parsing and the
 * writing. Reading runs FrameMidi first, gives its cleaned bytes to libsmf, and sorts the events
 * into per-track lists and file-wide tempo and time signature lists. Writing gathers each track's
 * events as raw bytes, orders them, builds a libsmf song and saves it to a scratch file that is
 * read back as a string. Both directions declare the log catcher before the song, so it is still
 * installed while the song is deleted.
 */
#include "midi/midi_file.h"

#include "midi/midi_framing.h"

// smf.h includes glib inside its extern "C" block, which C++ headers cannot
// be; glib comes first so that block finds it included.
#include <glib.h>
#include <smf.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// libsmf reports through glib's log, which would print to the terminal:
// while one of these lives, its messages are kept here instead, so that the
// caller can say what went wrong in one line of its own.
class SmfLog {
public:
    // The two flag bits belong in the mask because glib compares a message's flags as well: one
    // marked fatal or recursive would otherwise pass this handler by. The handler holds `this`, so
    // the object must not move.
    SmfLog()
        : id_(g_log_set_handler("libsmf",
                                static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL |
                                                            G_LOG_FLAG_RECURSION),
                                &SmfLog::Keep, this)) {}
    ~SmfLog() { g_log_remove_handler("libsmf", id_); }
    // A copy would remove the same handler id a second time, while glib kept writing to the first
    // object.
    SmfLog(const SmfLog&) = delete;
    SmfLog& operator=(const SmfLog&) = delete;

    // The first warning or error libsmf gave, or empty.
    const std::string& First() const { return first_; }

private:
    static void Keep(const gchar* /*domain*/, GLogLevelFlags level, const gchar* message,
                     gpointer self) {
        auto* log = static_cast<SmfLog*>(self);
        // Lesser messages are swallowed and do not count as a failure.
        const bool complaint =
            (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0;
        if (complaint && log->first_.empty()) {
            // A null message must still leave first_ non-empty, since ReadMidiFile takes a
            // non-empty First() as a failed read.
            log->first_ = message != nullptr ? message : "an unnamed problem";
        }
    }

    guint id_;
    std::string first_;
};

// libsmf deletes a track's events one at a time, each time searching its
// event array from the front: quadratic in the track's length (a second for
// a track of 100,000 events). Its events are plain malloc'd blocks (the event
// and its MIDI bytes), so they are freed here in one pass first and the
// arrays emptied; smf_delete then frees what is left.
void FreeEvents(smf_t* smf) {
    // libsmf counts tracks from 1, so the last number is included.
    for (int number = 1; number <= smf->number_of_tracks; ++number) {
        smf_track_t* track = smf_get_track_by_number(smf, number);
        if (track == nullptr || track->events_array == nullptr) {
            continue;
        }
        for (guint i = 0; i < track->events_array->len; ++i) {
            auto* event = static_cast<smf_event_t*>(g_ptr_array_index(track->events_array, i));
            std::free(event->midi_buffer);
            std::free(event);
        }
        // Without this, smf_delete would free the same events again. The count is cleared too, so
        // that it agrees with the array.
        g_ptr_array_set_size(track->events_array, 0);
        track->number_of_events = 0;
    }
    // The tempo map points at nothing that was freed; its entries go with smf_delete.
}

// FreeEvents must run while the tracks still exist. unique_ptr does not call this for a null song,
// so no check is needed.
struct SmfDeleter {
    void operator()(smf_t* smf) const {
        FreeEvents(smf);
        smf_delete(smf);
    }
};
using SmfPointer = std::unique_ptr<smf_t, SmfDeleter>;

// A time signature's denominator from its power of two.
int32_t Denominator(uint8_t power) {
    // For example, 3 gives 1 << 3 = 8, as in 6/8.
    return int32_t{1} << power;
}

// Sorts by pulse and leaves one item at each pulse, the one that stood last in the list. This
// needs a stable sort: A at 96, B at 0 and C at 96 become B, A, C, then C overwrites A and B, C
// remain.
template <typename T> void KeepLastAtEachPulse(std::vector<T>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const T& a, const T& b) { return a.pulse < b.pulse; });
    std::vector<T> kept;
    for (const T& item : items) {
        if (!kept.empty() && kept.back().pulse == item.pulse) {
            kept.back() = item;
        } else {
            kept.push_back(item);
        }
    }
    items = std::move(kept);
}

// Puts one libsmf event into its track or, for tempos and time signatures, into the file's lists,
// whichever track carried it. Key pressure, controllers, channel pressure and system messages
// other than meta events are dropped.
void ReadEvent(const smf_event_t& event, MidiTrack& track, MidiFile& file) {
    const unsigned char* data = event.midi_buffer;
    const int length = event.midi_buffer_length;
    if (data == nullptr || length < 1) {
        return;
    }
    const auto pulse = static_cast<uint32_t>(event.time_pulses);
    const uint8_t status = data[0];
    const uint8_t kind = status & 0xF0;
    if (status < 0xF0 && length >= 2) {
        MidiEvent midi;
        midi.pulse = pulse;
        midi.channel = status & 0x0F;
        midi.key = data[1];
        // The two fields hold the raw data bytes whatever the kind: key and velocity for notes,
        // low and high part for a pitch bend. A program change has its number in key and 0 here.
        // BytesOf writes them back the same way.
        midi.velocity = length >= 3 ? data[2] : 0;
        // In MIDI a note-on with velocity 0 ends the note, so it falls to the next branch.
        if (kind == 0x90 && midi.velocity > 0) {
            midi.kind = MidiEvent::kNoteOn;
        } else if (kind == 0x80 || kind == 0x90) {
            midi.kind = MidiEvent::kNoteOff;
        } else if (kind == 0xE0) {
            midi.kind = MidiEvent::kPitchBend;
            ++file.pitchBends;
        } else if (kind == 0xC0) {
            midi.kind = MidiEvent::kProgram;
        } else {
            return;
        }
        track.events.push_back(midi);
        return;
    }
    if (status != 0xFF || length < 3) {
        return;
    }
    // The copy libsmf reads has one-byte meta lengths.
    const uint8_t type = data[1];
    // Held to the bytes really present: a 5-byte event that claims 10 gives min(10, 5 - 3) = 2.
    const int size = std::min<int>(data[2], length - 3);
    const unsigned char* body = data + 3;
    // The first non-empty name wins; later ones are ignored.
    if (type == 0x03 && track.name.empty()) {
        track.name.assign(reinterpret_cast<const char*>(body), static_cast<size_t>(size));
    } else if (type == 0x51 && size == 3) {
        // High byte first: 07 A1 20 gives 0x07A120 = 500,000 microseconds a quarter, which is 120
        // quarters a minute.
        file.tempos.push_back(
            {pulse, static_cast<uint32_t>(body[0] << 16 | body[1] << 8 | body[2])});
    } else if (type == 0x58 && size >= 2) {
        // The body's third and fourth bytes are not kept; WriteMidiFile puts fixed values in their
        // place.
        file.timeSignatures.push_back({pulse, body[0], Denominator(body[1])});
    } else if (type == 0x2F) {
        track.endPulse = pulse;
    }
}

// A file that libsmf can write to by name and that is read back here: on
// Linux an unnamed file in memory, elsewhere a temporary file that is
// removed again.
class ScratchFile {
public:
    ScratchFile() {
#ifdef __linux__
        // The /proc path lets libsmf open the unnamed file by name, but only while fd_ stays open.
        // When memfd_create fails, the temporary file below is tried.
        fd_ = memfd_create("orlano-midi", MFD_CLOEXEC);
        if (fd_ >= 0) {
            path_ = "/proc/self/fd/" + std::to_string(fd_);
            return;
        }
#endif
        const char* folder = std::getenv("TMPDIR");
        std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                           "/orlano-midi-XXXXXX";
        // mkstemp replaces the X's in place, so name holds the real path afterwards. On failure
        // its errno is what WriteMidiFile reports.
        fd_ = mkstemp(name.data());
        if (fd_ >= 0) {
            path_ = name;
            named_ = true;
        }
    }
    ~ScratchFile() {
        if (fd_ >= 0) {
            close(fd_);
        }
        // Set only for the temporary file; the one in memory goes when its last descriptor closes.
        if (named_) {
            unlink(path_.c_str());
        }
    }
    // A copy would close the descriptor twice.
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool Ready() const {
        return fd_ >= 0;
    }
    const std::string& Path() const {
        return path_;
    }

    // Reads from offset 0 through the descriptor held since construction, whatever its position.
    // This depends on the writer filling that same file, not putting a new one under its name. On
    // false, bytes may hold a part of the content.
    bool ReadBack(std::string& bytes) const {
        bytes.clear();
        char block[65536];
        off_t at = 0;
        for (;;) {
            const ssize_t got = pread(fd_, block, sizeof block, at);
            if (got < 0 && errno == EINTR) {
                // An interrupted read has moved nothing, so it is tried again at the same offset.
                continue;
            }
            if (got < 0) {
                return false;
            }
            if (got == 0) {
                return true;
            }
            bytes.append(block, static_cast<size_t>(got));
            at += got;
        }
    }

private:
    int fd_ = -1;
    std::string path_;
    bool named_ = false;
};

// One event to write: its bytes, at its pulse; at one pulse, meta events
// come first and note-offs before note-ons.
struct Outgoing {
    uint32_t pulse;
    int rank;
    std::string bytes;
};

// Order within one pulse; 0 is left to meta events. A program change and a pitch bend precede the
// notes they should affect. A note-off precedes a note-on, or a key repeated at that pulse would
// have its new note ended at once.
int RankOf(const MidiEvent& event) {
    switch (event.kind) {
    case MidiEvent::kProgram:
        return 1;
    case MidiEvent::kNoteOff:
        return 2;
    case MidiEvent::kPitchBend:
        return 3;
    case MidiEvent::kNoteOn:
        return 4;
    }
    return 4;
}

// The masks keep data bytes below 0x80, where they cannot be taken for a status byte: key 200 is
// written as 72. A program change has one data byte, the others two.
std::string BytesOf(const MidiEvent& event) {
    const auto channel = static_cast<char>(event.channel & 0x0F);
    switch (event.kind) {
    case MidiEvent::kNoteOn:
        return {static_cast<char>(0x90 | channel), static_cast<char>(event.key & 0x7F),
                static_cast<char>(event.velocity & 0x7F)};
    case MidiEvent::kNoteOff:
        return {static_cast<char>(0x80 | channel), static_cast<char>(event.key & 0x7F),
                static_cast<char>(event.velocity & 0x7F)};
    case MidiEvent::kPitchBend:
        return {static_cast<char>(0xE0 | channel), static_cast<char>(event.key & 0x7F),
                static_cast<char>(event.velocity & 0x7F)};
    case MidiEvent::kProgram:
        return {static_cast<char>(0xC0 | channel), static_cast<char>(event.key & 0x7F)};
    }
    return {};
}

// Undoes Denominator: 8 gives 3. A value that is no power of two goes up to the next one (6 also
// gives 3), values above 128 stop at 7, and 1 or less gives 0.
int PowerOf(int32_t denominator) {
    int power = 0;
    while (power < 7 && (int32_t{1} << power) < denominator) {
        ++power;
    }
    return power;
}

} // namespace

std::optional<MidiFile> ReadMidiFile(std::string_view bytes, std::string& error) {
    std::optional<FramedMidi> framed = FrameMidi(bytes, error);
    if (!framed) {
        return std::nullopt;
    }
    SmfLog log;
    SmfPointer smf(
        smf_load_from_memory(framed->clean.data(), static_cast<int>(framed->clean.size())));
    // A song is refused after any complaint, even if libsmf returned one. The track count must
    // also match what FrameMidi found, so that libsmf has neither lost nor added a track.
    if (!smf || !log.First().empty() ||
        smf->number_of_tracks != static_cast<int>(framed->trackOffsets.size())) {
        error = "libsmf could not read the file (" +
                (log.First().empty() ? std::string("it gave no reason") : log.First()) + ")";
        return std::nullopt;
    }
    MidiFile file;
    file.format = framed->format;
    file.division = framed->division;
    file.tracks.reserve(framed->trackOffsets.size());
    for (int number = 1; number <= smf->number_of_tracks; ++number) {
        const smf_track_t* smfTrack = smf_get_track_by_number(smf.get(), number);
        MidiTrack& track = file.tracks.emplace_back();
        track.number = number;
        // The empty entry stays, so that track number n is at index n - 1.
        if (smfTrack == nullptr) {
            continue;
        }
        for (int i = 1; i <= smfTrack->number_of_events; ++i) {
            const smf_event_t* event = smf_track_get_event_by_number(smfTrack, i);
            if (event != nullptr) {
                ReadEvent(*event, track, file);
            }
        }
    }
    // Has to wait for the last track: the lists were filled track by track, so their pulses may
    // run backwards until now.
    KeepLastAtEachPulse(file.tempos);
    KeepLastAtEachPulse(file.timeSignatures);
    return file;
}

std::optional<std::string> WriteMidiFile(const MidiFile& file, std::string& error) {
    // The file's division field has 15 bits for the pulses; its top bit marks SMPTE time, which is
    // refused here.
    if (file.tracks.empty() || file.division.Smpte() || file.division.pulsesPerQuarter <= 0 ||
        file.division.pulsesPerQuarter > 0x7FFF) {
        error = "a MIDI file is written with at least one track and 1 to 32767 pulses a quarter";
        return std::nullopt;
    }
    SmfLog log;
    SmfPointer smf(smf_new());
    // The format follows from the number of tracks; file.format is not consulted.
    if (!smf || smf_set_format(smf.get(), file.tracks.size() > 1 ? 1 : 0) != 0 ||
        smf_set_ppqn(smf.get(), file.division.pulsesPerQuarter) != 0) {
        error = "libsmf could not start a file (" + log.First() + ")";
        return std::nullopt;
    }
    for (size_t t = 0; t < file.tracks.size(); ++t) {
        const MidiTrack& track = file.tracks[t];
        std::vector<Outgoing> events;
        if (!track.name.empty()) {
            // 127 is the largest length that fits MIDI's variable-length number in one byte.
            const std::string name = track.name.substr(0, 127);
            events.push_back(
                {0, 0, std::string{'\xFF', '\x03', static_cast<char>(name.size())} + name});
        }
        // Tempos and time signatures belong to the whole file, so they are written once, in the
        // first track.
        if (t == 0) {
            for (const MidiTimeSignature& signature : file.timeSignatures) {
                events.push_back(
                    {signature.pulse,
                     0,
                     {'\xFF', '\x58', '\x04', static_cast<char>(signature.numerator),
                      static_cast<char>(PowerOf(signature.denominator)), '\x18', '\x08'}});
            }
            for (const MidiTempo& tempo : file.tempos) {
                // The event has room for three bytes, so higher bits are dropped. 500,000 is
                // written as 07 A1 20.
                const uint32_t us = tempo.microsecondsPerQuarter & 0xFFFFFF;
                events.push_back(
                    {tempo.pulse,
                     0,
                     {'\xFF', '\x51', '\x03', static_cast<char>(us >> 16),
                      static_cast<char>(us >> 8 & 0xFF), static_cast<char>(us & 0xFF)}});
            }
        }
        // Starting from the stored end keeps silence after the last note. The loop over the events
        // moves it later where needed: an end of 0 with a last event at 960 becomes 960.
        uint32_t end = track.endPulse;
        for (const MidiEvent& event : track.events) {
            events.push_back({event.pulse, RankOf(event), BytesOf(event)});
        }
        // Being stable, this keeps the order of insertion at equal pulse and rank: at pulse 0 of
        // the first track the name, then time signatures, then tempos.
        std::stable_sort(events.begin(), events.end(), [](const Outgoing& a, const Outgoing& b) {
            return a.pulse != b.pulse ? a.pulse < b.pulse : a.rank < b.rank;
        });
        smf_track_t* smfTrack = smf_track_new();
        if (smfTrack == nullptr) {
            error = "libsmf could not make a track";
            return std::nullopt;
        }
        // The track joins the song before it gets events: libsmf needs the song to turn pulses
        // into time, and from here an early return frees the track with the song.
        smf_add_track(smf.get(), smfTrack);
        for (const Outgoing& outgoing : events) {
            smf_event_t* event = smf_event_new_from_pointer(
                const_cast<char*>(outgoing.bytes.data()), static_cast<int>(outgoing.bytes.size()));
            if (event == nullptr) {
                error = "libsmf could not make an event (" + log.First() + ")";
                return std::nullopt;
            }
            smf_track_add_event_pulses(smfTrack, event, static_cast<int>(outgoing.pulse));
            end = std::max(end, outgoing.pulse);
        }
        // libsmf refuses an end that lies before the last event, which the maximum taken above
        // rules out.
        if (smf_track_add_eot_pulses(smfTrack, static_cast<int>(end)) != 0) {
            error = "libsmf could not end a track (" + log.First() + ")";
            return std::nullopt;
        }
    }
    ScratchFile scratch;
    if (!scratch.Ready()) {
        error = std::string("no scratch file for libsmf's writer (") + std::strerror(errno) + ")";
        return std::nullopt;
    }
    std::string bytes;
    // smf_save writes only to a named file, hence the scratch file. ReadBack runs only once the
    // save has succeeded, and a failure of either gives the same message.
    if (smf_save(smf.get(), scratch.Path().c_str()) != 0 || !scratch.ReadBack(bytes)) {
        error = "libsmf could not write the file (" +
                (log.First().empty() ? std::string("it gave no reason") : log.First()) + ")";
        return std::nullopt;
    }
    return bytes;
}
