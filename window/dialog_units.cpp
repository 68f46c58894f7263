/*
 * Converts template coordinates to pixels in integer arithmetic, with one rounding rule for all
 * four values of a rectangle.
 */
#include "window/dialog_units.h"

#include <cstdlib>

int MulDivRounded(int value, int numerator, int denominator) {
    const int64_t product = int64_t{value} * numerator;
    // Adding half the divisor before dividing rounds to nearest: 10 / 4 gives (10 + 2) / 4 = 3,
    // and -10 gives -3.
    const int64_t half = std::llabs(denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const int64_t magnitude = (std::llabs(product) + half) / std::llabs(denominator);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

BaseUnits BaseUnitsFromAlphabet(int alphabetWidth, int fontHeight) {
    return {(alphabetWidth / 26 + 1) / 2, fontHeight};
}

UnitRect DialogUnitsToPixels(const UnitRect& units, const BaseUnits& base) {
    return {MulDivRounded(units.x, base.cx, 4), MulDivRounded(units.y, base.cy, 8),
            MulDivRounded(units.w, base.cx, 4), MulDivRounded(units.h, base.cy, 8)};
}
