/*
 * Lays the picture out from the top down: the module strip, then for each row its header, pitches,
 * drums and fill, then the scale. Each band inside a row starts at the bottom of the one before
 * it, so a changed height moves what lies below. The constructor settles the tick range and which
 * rows have a fill lane, and the later mappings only read these. The mappings come in inverse
 * pairs, so a change to one direction needs the same change in the other.
 */
#include "picture/picture_view.h"

#include <algorithm>

PictureView::PictureView(const Picture& picture, int32_t width, uint64_t from, uint64_t to)
    : rows_(picture.rows.size()), width_(std::clamp(width, kMinWidth, kMaxWidth)) {
    for (const PictureRow& row : picture.rows) {
        hasFill_.push_back(row.kind != RowKind::kWritten);
    }
    if (to <= from) {
        // A picture without ticks still gets a span of 1, which keeps TickToX from dividing by
        // zero.
        from = 0;
        to = std::max<uint64_t>(picture.ticks, 1);
    }
    from_ = from;
    to_ = to;
    // RowTop reads hasFill_, so this must come after the loop that fills it.
    height_ = static_cast<int32_t>(RowTop(rows_) + kScaleHeight);
}

double PictureView::RowHeight(size_t row) const {
    return kHeaderHeight + kPitchHeight * kPitchRows + kDrumHeight +
           (row < hasFill_.size() && hasFill_[row] ? kFillHeight : 0);
}

double PictureView::RowTop(size_t row) const {
    double top = kModuleHeight + kRowGap;
    // Passing rows_ gives the place just under the last row and its gap, where the scale goes.
    for (size_t r = 0; r < row && r < rows_; ++r) {
        top += RowHeight(r) + kRowGap;
    }
    return top;
}

double PictureView::TickToX(double tick) const {
    const double span = static_cast<double>(to_ - from_);
    // With width 1000 and ticks 100 to 200, tick 150 lands at 40 + 50 * 948 / 100 = 514.
    return PlotLeft() + (tick - static_cast<double>(from_)) * (PlotRight() - PlotLeft()) / span;
}

double PictureView::XToTick(double x) const {
    const double span = static_cast<double>(to_ - from_);
    return static_cast<double>(from_) + (x - PlotLeft()) * span / (PlotRight() - PlotLeft());
}

ViewBand PictureView::Row(size_t row) const {
    const double top = RowTop(row);
    return {top, top + RowHeight(row)};
}

ViewBand PictureView::Header(size_t row) const {
    const double top = RowTop(row);
    return {top, top + kHeaderHeight};
}

ViewBand PictureView::Pitches(size_t row) const {
    const double top = Header(row).bottom;
    return {top, top + kPitchHeight * kPitchRows};
}

ViewBand PictureView::Drums(size_t row) const {
    const double top = Pitches(row).bottom;
    return {top, top + kDrumHeight};
}

ViewBand PictureView::Fill(size_t row) const {
    const double top = Drums(row).bottom;
    // Without a fill lane top equals bottom, and Holds is then false for every y.
    return {top, row < hasFill_.size() && hasFill_[row] ? top + kFillHeight : top};
}

ViewBand PictureView::Scale() const {
    const double top = RowTop(rows_);
    return {top, top + kScaleHeight};
}

double PictureView::PitchToY(size_t row, double pitch) const {
    if (pitch < kDrumLaneTop) {
        const ViewBand drums = Drums(row);
        return drums.top + (kDrumLaneTop - pitch) * (drums.bottom - drums.top) /
                               (kDrumLaneTop - kDrumLaneBottom);
    }
    // Row 0 at the bottom: pitch p's centre is p + 0.5 rows up from the bottom edge.
    return Pitches(row).bottom - (pitch + 0.5) * kPitchHeight;
}

double PictureView::YToPitch(size_t row, double y) const {
    const ViewBand drums = Drums(row);
    // This also takes points below the lane, which give pitches beyond kDrumLaneBottom; SpotAt
    // checks the bands first.
    if (y >= drums.top) {
        return kDrumLaneTop -
               (y - drums.top) * (kDrumLaneTop - kDrumLaneBottom) / (drums.bottom - drums.top);
    }
    return (Pitches(row).bottom - y) / kPitchHeight - 0.5;
}

std::optional<PictureView::Spot> PictureView::SpotAt(double x, double y) const {
    if (x < PlotLeft() || x >= PlotRight()) {
        return std::nullopt;
    }
    for (size_t row = 0; row < rows_; ++row) {
        if (Pitches(row).Holds(y) || Drums(row).Holds(y)) {
            return Spot{row, XToTick(x), YToPitch(row, y)};
        }
    }
    return std::nullopt;
}
