// WAV files of 16-bit mono PCM, written as the samples are made: the header
// first, its sizes known up front from the synthesizer's length, then the
// samples block by block, so memory stays flat whatever the song's length.
#pragma once

#include "sound/synth.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Where a streamed file's bytes go, in order.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Takes the next bytes. Gives nullopt, or a message naming the problem,
    // after which the writer stops.
    virtual std::optional<std::string> Write(std::string_view bytes) = 0;
};

// The 44-byte header of a PCM WAV file holding `sampleCount` 16-bit mono
// samples.
std::string WavHeader(uint64_t sampleCount, int32_t sampleRate = kSampleRate);

// Largest sample count a WAV file's 32-bit sizes can describe (the RIFF size
// counts 36 header bytes besides the samples): just over 4 GiB of file,
// 12 h 25 min at 48 kHz.
inline constexpr uint64_t kMaxWavSamples = (0xFFFFFFFFull - 36) / 2;

// A whole WAV file of the samples.
std::string FormatWav(std::span<const int16_t> samples, int32_t sampleRate = kSampleRate);

// Writes the synthesizer's remaining output to `sink` as a WAV file, holding
// one block of samples at a time. A length beyond kMaxWavSamples is refused
// before anything is written. Gives nullopt, or the problem (the sink's own
// message when a write failed).
std::optional<std::string> StreamWav(Synthesizer& synth, ByteSink& sink);

// StreamWav into memory. Gives nullopt when the output would not fit a WAV
// file.
std::optional<std::string> RenderWav(Synthesizer& synth);
