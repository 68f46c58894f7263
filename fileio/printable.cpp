/*
 * Makes control bytes visible in one left-to-right pass. Both public functions share that loop and
 * differ only in the flag that lets line ends through.
 */
#include "fileio/printable.h"

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

std::string Printable(std::string_view text, bool keepLines) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Without the cast, a byte from 0x80 up would be negative where char is signed and would
        // pass the < 0x20 test.
        const auto byte = static_cast<unsigned char>(text[i]);
        // In CR CR LF only the second CR belongs to the line end, so the first is escaped.
        const bool lineEnd =
            keepLines &&
            (byte == '\n' || (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n'));
        if ((byte < 0x20 && byte != '\t' && !lineEnd) || byte == 0x7F) {
            AppendEscaped(out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // A C1 control: terminals that read UTF-8 take U+009B as CSI, like ESC [.
            AppendEscaped(out, byte);
            // Stepping i here consumes the second byte too: C2 9B becomes \xC2\x9B.
            AppendEscaped(out, static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

} // namespace

std::string PrintableText(std::string_view text) {
    return Printable(text, true);
}

std::string PrintableLine(std::string_view text) {
    return Printable(text, false);
}
