// Where a picture's parts go on a surface of a given width, in pixels, for
// a stretch of ticks: the painter draws by it, a window maps its clicks and
// its playhead through it. Plain arithmetic, no toolkit.
#pragma once

#include "picture/picture.h"

#include <cstdint>
#include <optional>

// A band of the surface from `top` down to `bottom`, in pixels.
struct ViewBand {
    double top = 0;
    double bottom = 0;
    bool Holds(double y) const { return y >= top && y < bottom; }
};

class PictureView {
public:
    // The margins and heights every picture has, in pixels.
    static constexpr double kNamesWidth = 40; // note names on the left
    static constexpr double kRightMargin = 12;
    static constexpr double kModuleHeight = 30; // module bands with number and title
    static constexpr double kHeaderHeight = 16; // a row's name and figures
    static constexpr double kPitchHeight = 3;   // one semitone row
    static constexpr double kDrumHeight = 14;   // the drum lane
    static constexpr double kFillHeight = 30;   // the buffer's fill, on game rows
    static constexpr double kRowGap = 8;
    static constexpr double kScaleHeight = 22; // the scale of seconds along the bottom
    static constexpr int32_t kMinWidth = 200;
    static constexpr int32_t kMaxWidth = 32000;

    // Ticks [from, to) across `width` pixels (clamped to kMinWidth..kMaxWidth);
    // `to` at or before `from` shows the whole picture.
    PictureView(const Picture& picture, int32_t width, uint64_t from = 0, uint64_t to = 0);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    uint64_t From() const { return from_; }
    uint64_t To() const { return to_; }
    size_t Rows() const { return rows_; }

    // The playhead's place, and its inverse; ticks outside the stretch map
    // beyond the plotting area.
    double TickToX(double tick) const;
    double XToTick(double x) const;
    double PlotLeft() const { return kNamesWidth; }
    double PlotRight() const { return width_ - kRightMargin; }

    ViewBand Modules() const { return {0, kModuleHeight}; }
    ViewBand Row(size_t row) const; // header to fill lane
    ViewBand Header(size_t row) const;
    ViewBand Pitches(size_t row) const;
    ViewBand Drums(size_t row) const;
    ViewBand Fill(size_t row) const; // empty on the written row
    ViewBand Scale() const;

    // The centre line of a pitch row (fractional pitches between), and its
    // inverse; the drum lane maps to pitches kDrumLaneTop..kDrumLaneBottom.
    double PitchToY(size_t row, double pitch) const;
    double YToPitch(size_t row, double y) const;

    // The row, tick and pitch under a point of the plotting area, for
    // HitTest; nullopt outside every row's pitches and drums.
    struct Spot {
        size_t row = 0;
        double tick = 0;
        double pitch = 0;
    };
    std::optional<Spot> SpotAt(double x, double y) const;

private:
    double RowTop(size_t row) const;
    double RowHeight(size_t row) const;

    size_t rows_;
    std::vector<bool> hasFill_;
    int32_t width_;
    int32_t height_;
    uint64_t from_;
    uint64_t to_;
};
