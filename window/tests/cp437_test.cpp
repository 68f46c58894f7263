/*
 * Checks the code page conversion in both directions, first for all 256 bytes together and then
 * against fixed pairs. The round trip alone would still pass with two glyphs swapped, so the pairs
 * pin particular bytes to particular characters. The remaining tests cover characters that must be
 * refused, and lowering, which must not lead out of the code page.
 */
#include "window/cp437.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>

TEST(Cp437, EveryByteHasItsOwnGlyphAndComesBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::u16string glyphs = BytesToGlyphs(all);
    ASSERT_EQ(glyphs.size(), 256u);
    // 256 distinct glyphs mean that no two bytes share one, which is what makes the way back
    // unambiguous.
    EXPECT_EQ(std::set<char16_t>(glyphs.begin(), glyphs.end()).size(), 256u);
    EXPECT_EQ(GlyphsToBytes(glyphs), all);
}

struct KnownGlyph {
    uint8_t byte;
    char16_t glyph;
};

// GoogleTest finds this by argument-dependent lookup, so it belongs in the namespace of
// KnownGlyph; a failing pair then prints as numbers rather than raw bytes.
void PrintTo(const KnownGlyph& g, std::ostream* os) {
    *os << "byte " << static_cast<int>(g.byte) << " glyph U+" << std::hex
        << static_cast<int>(g.glyph);
}

class Cp437Glyphs : public testing::TestWithParam<KnownGlyph> {};

TEST_P(Cp437Glyphs, MapBothWays) {
    EXPECT_EQ(Cp437ToUnicode(GetParam().byte), GetParam().glyph);
    EXPECT_EQ(UnicodeToCp437(GetParam().glyph), GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P(ZztCharacters, Cp437Glyphs,
                         testing::Values(KnownGlyph{0x00, u'\u2400'}, // visible NUL sign
                                         KnownGlyph{0x01, u'\u263A'}, // smiley
                                         KnownGlyph{0x0D, u'\u266A'}, // note
                                         KnownGlyph{0x20, u' '}, KnownGlyph{'#', u'#'},
                                         KnownGlyph{0x7F, u'\u2302'},   // house
                                         KnownGlyph{0x80, u'\u00C7'},   // C cedilla
                                         KnownGlyph{0x9E, u'\u20A7'},   // peseta
                                         KnownGlyph{0xB0, u'\u2591'},   // light shade
                                         KnownGlyph{0xDB, u'\u2588'},   // full block
                                         KnownGlyph{0xE1, u'\u00DF'},   // sharp s
                                         KnownGlyph{0xFE, u'\u25A0'},   // square
                                         KnownGlyph{0xFF, u'\u00A0'})); // no-break space

TEST(Cp437, RefusesCharactersTheCodePageLacks) {
    for (char32_t c : {U'\u20AC', U'\u03B3', U'\u0001', U'\u000A', U'\U0001F600'}) {
        EXPECT_EQ(UnicodeToCp437(c), std::nullopt) << static_cast<uint32_t>(c);
    }
    EXPECT_EQ(GlyphsToBytes(u"ab\u20ACc"), std::nullopt);
    // One character, U+1F600, in two UTF-16 units; the whole text must be refused, as with the
    // euro sign above.
    const char16_t surrogatePair[] = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(GlyphsToBytes(surrogatePair), std::nullopt);
}

TEST(Cp437, LowerCaseStaysInsideTheCodePage) {
    const std::pair<char16_t, char16_t> cases[] = {
        {u'A', u'a'},           {u'Z', u'z'},           {u'a', u'a'},
        {u'1', u'1'},           {u'\u00C4', u'\u00E4'}, {u'\u00D1', u'\u00F1'},
        {u'\u03A3', u'\u03C3'}, {u'\u0393', u'\u0393'}, // Gamma: no lower case in the code page
        {u'\u00DF', u'\u00DF'}, {u'#', u'#'},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(LowerCaseGlyph(in), out) << static_cast<int>(in);
    }
    // LineEditBox lowers typed text before converting it to bytes, so a lowered glyph without a
    // byte would make a valid letter impossible to type.
    for (int b = 0; b < 256; ++b) {
        const char16_t lowered = LowerCaseGlyph(Cp437ToUnicode(static_cast<uint8_t>(b)));
        EXPECT_TRUE(UnicodeToCp437(lowered).has_value()) << b;
    }
}
