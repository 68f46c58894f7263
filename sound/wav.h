// WAV files of 16-bit mono PCM, built in memory so they can be written in
// one atomic step.
#pragma once

#include "synth.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The 44-byte header of a PCM WAV file holding `sampleCount` 16-bit mono
// samples.
std::string WavHeader(uint64_t sampleCount, int32_t sampleRate = kSampleRate);

// Largest sample count a WAV file's 32-bit sizes can describe.
inline constexpr uint64_t kMaxWavSamples = (0xFFFFFFFFull - 36) / 2;

// A whole WAV file of the samples.
std::string FormatWav(std::span<const int16_t> samples, int32_t sampleRate = kSampleRate);

// Renders the synthesizer's remaining output straight into a WAV file's
// bytes. Gives nullopt when the output would not fit a WAV file.
std::optional<std::string> RenderWav(Synthesizer& synth);
