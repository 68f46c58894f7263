/*
 * Checks the arithmetic that turns dialog units into pixels, from the bottom up: the rounded
 * multiply-and-divide, the base units taken from an alphabet's width, whole rectangles, and last
 * the centring of an icon. The expected values are literals, so a change in rounding shows as a
 * failure.
 */
#include "window/dialog_units.h"

#include <gtest/gtest.h>

#include <ostream>

struct MulDivCase {
    int value, numerator, denominator, expected;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing parameter with it,
// instead of as raw bytes.
void PrintTo(const MulDivCase& c, std::ostream* os) {
    *os << c.value << " * " << c.numerator << " / " << c.denominator;
}

class MulDiv : public testing::TestWithParam<MulDivCase> {};

TEST_P(MulDiv, RoundsHalfAwayFromZero) {
    const MulDivCase& c = GetParam();
    EXPECT_EQ(MulDivRounded(c.value, c.numerator, c.denominator), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MulDiv,
                         testing::Values(MulDivCase{262, 6, 4, 393}, MulDivCase{231, 13, 8, 375},
                                         MulDivCase{1, 6, 4, 2},   // 1.5
                                         MulDivCase{3, 5, 8, 2},   // 1.875
                                         MulDivCase{5, 13, 8, 8},  // 8.125
                                         MulDivCase{-1, 6, 4, -2}, // -1.5
                                         MulDivCase{7, 1, -2, -4}, // -3.5
                                         MulDivCase{0, 7, 4, 0},
                                         MulDivCase{2000000000, 3, 4, 1500000000}));

TEST(BaseUnits, AverageWidthIsHalfOfTheLetterWidthRoundedUp) {
    // A width of 286 over 26 letters is 11, and half of that, 5.5, becomes 6; 260 gives 10 and so
    // 5.
    const std::pair<int, int> cases[] = {{300, 6}, {311, 6}, {286, 6}, {260, 5}, {338, 7}};
    for (const auto& [alphabet, cx] : cases) {
        EXPECT_EQ(BaseUnitsFromAlphabet(alphabet, 13).cx, cx) << alphabet;
        EXPECT_EQ(BaseUnitsFromAlphabet(alphabet, 13).cy, 13);
    }
}

TEST(DialogUnits, EachCoordinateIsScaledAndRoundedOnItsOwn) {
    // The sequence list at the classic 6 x 13 base units.
    EXPECT_EQ(DialogUnitsToPixels({20, 122, 171, 66}, {6, 13}), (UnitRect{30, 198, 257, 107}));
    // At twice the font the layout doubles, up to rounding.
    EXPECT_EQ(DialogUnitsToPixels({262, 231, 262, 231}, {12, 26}), (UnitRect{786, 751, 786, 751}));
}

// The values follow (client - icon + 1) / 2 in integers: client 0 and icon 32 give -31 / 2 = -15,
// where rounding down would give -16.
TEST(IconOrigin, CentresWithTruncationTowardZero) {
    struct Case {
        int client, icon, expected;
    };
    for (const Case& c : {Case{36, 32, 2}, Case{33, 32, 1}, Case{0, 32, -15}, Case{32, 32, 0},
                          Case{1, 32, -15}, Case{-4, 32, -17}}) {
        EXPECT_EQ(CentredIconOrigin(c.client, 100, c.icon, 32).x, c.expected) << c.client;
        EXPECT_EQ(CentredIconOrigin(100, c.client, 32, c.icon).y, c.expected) << c.client;
    }
}
