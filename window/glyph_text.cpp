/*
 * Passes UTF-16 units between the code page functions and QString with explicit lengths, so
 * neither direction looks for a terminator to find the end.
 */
#include "window/glyph_text.h"

#include "window/cp437.h"

QString GlyphText(std::string_view bytes) {
    const std::u16string glyphs = BytesToGlyphs(bytes);
    return QString::fromUtf16(glyphs.data(), static_cast<qsizetype>(glyphs.size()));
}

std::optional<std::string> GlyphTextBytes(const QString& text) {
    return GlyphsToBytes(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                             static_cast<size_t>(text.size())));
}
