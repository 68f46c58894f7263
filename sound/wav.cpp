#include "wav.h"

#include <array>

namespace {

void PutLe16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void PutLe32(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
}

void AppendSamples(std::string& out, std::span<const int16_t> samples) {
    const size_t at = out.size();
    out.resize(at + samples.size() * 2);
    char* p = out.data() + at;
    for (int16_t s : samples) {
        const uint16_t u = static_cast<uint16_t>(s);
        *p++ = static_cast<char>(u & 0xFF);
        *p++ = static_cast<char>(u >> 8);
    }
}

} // namespace

std::string WavHeader(uint64_t sampleCount, int32_t sampleRate) {
    const uint32_t dataBytes = static_cast<uint32_t>(sampleCount * 2);
    std::string h;
    h.reserve(44);
    h += "RIFF";
    PutLe32(h, 36 + dataBytes);
    h += "WAVE";
    h += "fmt ";
    PutLe32(h, 16);                                    // size of the format chunk
    PutLe16(h, 1);                                     // PCM
    PutLe16(h, 1);                                     // mono
    PutLe32(h, static_cast<uint32_t>(sampleRate));     // frames per second
    PutLe32(h, static_cast<uint32_t>(sampleRate) * 2); // bytes per second
    PutLe16(h, 2);                                     // bytes per frame
    PutLe16(h, 16);                                    // bits per sample
    h += "data";
    PutLe32(h, dataBytes);
    return h;
}

std::string FormatWav(std::span<const int16_t> samples, int32_t sampleRate) {
    std::string out = WavHeader(samples.size(), sampleRate);
    AppendSamples(out, samples);
    return out;
}

std::optional<std::string> RenderWav(Synthesizer& synth) {
    const uint64_t count = synth.TotalSamples() - synth.Position();
    if (count > kMaxWavSamples) {
        return std::nullopt;
    }
    std::string out = WavHeader(count);
    out.reserve(out.size() + count * 2);
    std::array<int16_t, 8192> chunk;
    for (size_t n; (n = synth.Render(chunk)) > 0;) {
        AppendSamples(out, std::span<const int16_t>(chunk.data(), n));
    }
    return out;
}
