// Dialog units: template coordinates that scale with the dialog's font, so a
// layout keeps its proportions at any font size. One horizontal unit is a
// quarter of the font's average character width, one vertical unit an
// eighth of its height.
#pragma once

#include <cstdint>

// The font's average character width (cx) and height (cy) in pixels.
struct BaseUnits {
    int cx = 0;
    int cy = 0;
};

struct UnitRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const UnitRect&) const = default;
};

// value * numerator / denominator, rounded half away from zero, computed
// without overflow in 64 bits. denominator must not be 0.
int MulDivRounded(int value, int numerator, int denominator);

// Base units from the width of the 52 letters "A".."Z" "a".."z" set in the
// font and the font's height: the average width is that width / 26, halved
// and rounded up, as the dialog templates were measured.
BaseUnits BaseUnitsFromAlphabet(int alphabetWidth, int fontHeight);

// Pixels of a template rectangle: x and w times cx / 4, y and h times
// cy / 8, each rounded on its own (so a control's width does not depend on
// where it stands).
UnitRect DialogUnitsToPixels(const UnitRect& units, const BaseUnits& base);

// Where a cxIcon x cyIcon icon goes to stand centred in a client area:
// (width - cxIcon + 1) / 2 and (height - cyIcon + 1) / 2 in signed integer
// arithmetic, truncating toward zero (-31 / 2 is -15).
struct IconOrigin {
    int x = 0;
    int y = 0;
    bool operator==(const IconOrigin&) const = default;
};
constexpr IconOrigin CentredIconOrigin(int clientWidth, int clientHeight, int cxIcon, int cyIcon) {
    return {(clientWidth - cxIcon + 1) / 2, (clientHeight - cyIcon + 1) / 2};
}
