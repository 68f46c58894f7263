// Code page 437, the character set ZZT draws, as the editor shows list and
// box texts. Entry texts are bytes; the window shows each byte as the glyph
// ZZT gives it and maps typed characters back to the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The glyph of a byte. Every byte has its own glyph, so the mapping can be
// undone: 0x01-0x1F and 0x7F are ZZT's pictures (smiley, hearts, arrows,
// house), 0x00 is shown as U+2400 (a visible "NUL" sign) and 0xFF as a
// no-break space, so neither collides with the ordinary space.
char16_t Cp437ToUnicode(uint8_t byte);

// The byte whose glyph is `c`, or nullopt when code page 437 has no such
// character (the box refuses it).
std::optional<uint8_t> UnicodeToCp437(char32_t c);

// The glyphs of a byte string, as UTF-16. One code unit per byte.
std::u16string BytesToGlyphs(std::string_view bytes);

// The bytes of a glyph string, or nullopt when one of its characters is not
// in code page 437. A surrogate pair counts as one (refused) character.
std::optional<std::string> GlyphsToBytes(std::u16string_view glyphs);

// The lower-case form of a glyph when code page 437 also holds it
// ('A' -> 'a', 0x8E 'Ä' -> 0x84 'ä'); anything else is given back as it is.
char16_t LowerCaseGlyph(char16_t c);
