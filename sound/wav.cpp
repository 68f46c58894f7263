/*
 * Builds 16-bit mono PCM WAV data either from samples already in memory or from a synthesizer that
 * is still producing them. Both routes share WavHeader and PutSamples, so the byte layout is set
 * in one place. StreamWav sends the header and then one converted block after another to a
 * ByteSink, and RenderWav is the same path with a sink that appends to a string. The sizes go out
 * before any sample and are not corrected afterwards, so they hold only if the synthesizer renders
 * exactly the count it announced.
 */
#include "sound/wav.h"

#include <array>

namespace {

void PutLe16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void PutLe32(std::string& out, uint32_t v) {
    // Lowest byte first: 0x12345678 goes out as 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
}

// Writes the samples little-endian at `p`, two bytes each.
void PutSamples(char* p, std::span<const int16_t> samples) {
    for (int16_t s : samples) {
        // Splitting the unsigned value keeps the sign out of the shift: -2 becomes 0xFFFE and is
        // stored as FE FF.
        const uint16_t u = static_cast<uint16_t>(s);
        *p++ = static_cast<char>(u & 0xFF);
        *p++ = static_cast<char>(u >> 8);
    }
}

class StringSink : public ByteSink {
public:
    // Keeps a reference, so the target string must outlive the sink.
    explicit StringSink(std::string& target) : out(target) {}
    std::optional<std::string> Write(std::string_view bytes) override {
        out.append(bytes);
        return std::nullopt;
    }

private:
    std::string& out;
};

} // namespace

std::string WavHeader(uint64_t sampleCount, int32_t sampleRate) {
    // For 1000 samples this is 2000, and the RIFF size below is 2036: the file's 2044 bytes less
    // the 8 of the RIFF tag and the size itself.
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
    const size_t at = out.size();
    out.resize(at + samples.size() * 2);
    PutSamples(out.data() + at, samples);
    return out;
}

std::optional<std::string> StreamWav(Synthesizer& synth, ByteSink& sink) {
    // Counts from the current position, so a synthesizer that has already played part gives a file
    // of the rest.
    const uint64_t count = synth.TotalSamples() - synth.Position();
    if (count > kMaxWavSamples) {
        return "the sound is too long for a WAV file: " + std::to_string(count) +
               " samples, at most " + std::to_string(kMaxWavSamples);
    }
    if (auto problem = sink.Write(WavHeader(count))) {
        return problem;
    }
    std::array<int16_t, 16384> block;
    std::array<char, 2 * block.size()> bytes;
    // A render of 0 samples ends the loop; a short block sends only its own 2 * n bytes, not what
    // an earlier block left behind them.
    for (size_t n; (n = synth.Render(block)) > 0;) {
        PutSamples(bytes.data(), std::span<const int16_t>(block.data(), n));
        if (auto problem = sink.Write(std::string_view(bytes.data(), 2 * n))) {
            return problem;
        }
    }
    return std::nullopt;
}

std::optional<std::string> RenderWav(Synthesizer& synth) {
    const uint64_t count = synth.TotalSamples() - synth.Position();
    // Checked here as well as in StreamWav, because the reserve below would otherwise ask for the
    // memory of a refused length first.
    if (count > kMaxWavSamples) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(44 + count * 2);
    StringSink sink(out);
    if (StreamWav(synth, sink)) {
        return std::nullopt;
    }
    return out;
}
