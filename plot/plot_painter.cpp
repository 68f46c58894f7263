/*
 * Paints one view of a song's music through a QPainter and turns the same drawing into an image,
 * PNG or SVG bytes, or a written file. A Painter object lives for one PaintPicture call: its
 * constructor gathers the lines the game drops, then Paint lays down the background, the module
 * bands, the rows in order and the seconds scale. PictureView supplies the places, and ticks
 * outside its range are skipped or trimmed before drawing. The SVG path depends on the bars' exact
 * colours, because BarColour tints each kind slightly and NameGroups later finds the groups by
 * that tint.
 */
#include "plot/plot_painter.h"

#include "fileio/file_io.h"
#include "window/cp437.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

namespace {

// Colours from a palette made for colour-blind readers (blue, vermillion,
// bluish green, orange, reddish purple), a shade apart per theme.
struct Palette {
    // PaletteOf fills these members by position, so a colour added or moved here has to be added
    // or moved in the dark and the light list alike.
    QColor background, text, faint, grid, bandA, bandB;
    QColor note, drum, warning, wait, fill, playhead;
};

Palette PaletteOf(PlotTheme theme) {
    if (theme == PlotTheme::kDark) {
        return {QColor(0x1e, 0x1e, 0x1e), QColor(0xe6, 0xe6, 0xe6), QColor(0x9a, 0x9a, 0x9a),
                QColor(0x3c, 0x3c, 0x3c), QColor(0x2c, 0x2c, 0x2c), QColor(0x38, 0x38, 0x38),
                QColor(0x56, 0xb4, 0xe9), QColor(0xcc, 0x79, 0xa7), QColor(0xf0, 0x7c, 0x3a),
                QColor(0x2f, 0xc5, 0x9b), QColor(0xf0, 0xe4, 0x42), QColor(0xff, 0xff, 0xff)};
    }
    return {QColor(0xff, 0xff, 0xff), QColor(0x22, 0x22, 0x22), QColor(0x70, 0x70, 0x70),
            QColor(0xdc, 0xdc, 0xdc), QColor(0xee, 0xee, 0xee), QColor(0xdd, 0xdd, 0xdd),
            QColor(0x00, 0x72, 0xb2), QColor(0xa0, 0x4a, 0x80), QColor(0xd5, 0x5e, 0x00),
            QColor(0x00, 0x9e, 0x73), QColor(0xc0, 0x80, 0x00), QColor(0x00, 0x00, 0x00)};
}

// The bar colour of a row: the palette's, its blue a step apart per row
// (0 to 2; 3 for the notes, 4 for the drums of dropped lines), so the SVG
// writer can name each kind's groups; the eye sees one colour.
constexpr int kDroppedNotes = 3;
constexpr int kDroppedDrums = 4;
// The step is taken off the blue when there is room for it and added otherwise, so it cannot leave
// 0 to 255. The light note blue 178 gives 178, 177 and 176 for rows 0 to 2, while the light
// warning has blue 0 and gives 3 for dropped notes and 4 for dropped drums. Rows after the third
// share the third row's tint.
QColor BarColour(QColor base, size_t row, int dropped = 0) {
    const int step = dropped != 0 ? dropped : static_cast<int>(std::min<size_t>(row, 2));
    return QColor(base.red(), base.green(),
                  base.blue() >= 8 ? base.blue() - step : base.blue() + step);
}

// These words become the second half of the SVG class names that the header promises, so changing
// one changes the written files.
const char* RowClass(RowKind kind) {
    switch (kind) {
    case RowKind::kWritten:
        return "written";
    case RowKind::kGame:
        return "game";
    case RowKind::kGameReady:
        return "game-ready";
    }
    return "";
}

// char16_t and QChar are both 16 bits wide, which is what the cast relies on. QString copies the
// characters, so the local string may go away on return.
QString Glyphs(std::string_view bytes) {
    const std::u16string glyphs = BytesToGlyphs(bytes);
    return QString(reinterpret_cast<const QChar*>(glyphs.data()),
                   static_cast<qsizetype>(glyphs.size()));
}

// Minutes are used only with steps of a whole second or more, as "m:ss" has no place for a
// fraction: 75 at a step of 5 reads "1:15", while 75.5 at a step of 0.5 reads "75.5 s". Rounding
// the whole value first keeps a sum a hair under 75 from showing as 1:14.
QString SecondsLabel(double seconds, double step) {
    if (seconds >= 60 && step >= 1) {
        const long whole = std::lround(seconds);
        return QString::asprintf("%ld:%02ld", whole / 60, whole % 60);
    }
    return QString::number(seconds, 'f', step < 1 ? 1 : 0) + " s";
}

// Pixel columns already drawn on, so that a song of many thousand lines
// draws one mark per column instead of one per line.
class Columns {
public:
    // True the first time column `x` is asked about.
    bool Take(double x) {
        const auto column = static_cast<int64_t>(std::floor(x));
        // Only the last column is remembered, so callers have to ask in rising order of x; going
        // back to an earlier column would answer true again.
        if (column == last_) {
            return false;
        }
        last_ = column;
        return true;
    }

private:
    // A value that no pixel column has, so the first call answers true.
    int64_t last_ = INT64_MIN;
};

// Diagonal lines across `rects` (of one band): the hatching that says
// "missing" without relying on colour. Drawn as lines, once over the band
// and clipped to the rects, so that every writer shows them and a song of
// many drops costs one pass.
void Hatch(QPainter& painter, const std::vector<QRect>& rects, const QColor& colour) {
    if (rects.empty()) {
        return;
    }
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    const QRectF band = region.boundingRect();
    painter.save();
    // Intersecting keeps a clip the caller has already set on the painter; replacing it would let
    // the hatching spill outside that area. The restore below takes this clip away again.
    painter.setClipRegion(region, Qt::IntersectClip);
    painter.setPen(QPen(colour, 1));
    constexpr double kStep = 5;
    // Each line climbs to the right by the height of the band, so the first one has to start that
    // far left of it to reach the top left corner. Rounding to a multiple of the step ties the
    // lines to the picture and not to the band's edge: left 100 and height 63 give 37, rounded
    // down to 35.
    const double start = std::floor((band.left() - band.height()) / kStep) * kStep;
    for (double x = start; x < band.right(); x += kStep) {
        painter.drawLine(QPointF(x, band.bottom()), QPointF(x + band.height(), band.top()));
    }
    painter.restore();
}

// Merges spans of pixels that overlap or touch.
std::vector<std::pair<double, double>> Merged(std::vector<std::pair<double, double>> spans) {
    // Sorting by start means each span need only be compared with the last merged one. A gap of up
    // to one pixel is closed: (0, 10) and (10.8, 12) become (0, 12). The maximum covers a span
    // lying inside the one before: (0, 10) and (2, 5) stay (0, 10).
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& span : spans) {
        if (!merged.empty() && span.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, span.second);
        } else {
            merged.push_back(span);
        }
    }
    return merged;
}

// Holds references to the QPainter, the picture and the view, so it must not outlive them. The
// drawing methods share the QPainter's pen and brush and leave them changed, so each sets what it
// needs before it draws.
class Painter {
public:
    Painter(QPainter& painter, const Picture& picture, const PictureView& view, PlotTheme theme)
        : p_(painter), picture_(picture), view_(view), colours_(PaletteOf(theme)),
          from_(static_cast<double>(view.From())), to_(static_cast<double>(view.To())) {
        // Only the game row counts here, not the game-ready one. Without a game row the set stays
        // empty, and the written row then gets neither hatching nor a pass in the warning colour.
        for (const PictureRow& row : picture.rows) {
            if (row.kind == RowKind::kGame) {
                for (const DropMark& drop : row.drops) {
                    dropped_.insert(drop.line);
                }
            }
        }
    }

    // The save and restore hand the caller's font, pen, brush and render hints back unchanged. The
    // background goes first because it covers the whole surface.
    void Paint() {
        p_.save();
        p_.setRenderHint(QPainter::Antialiasing, false);
        p_.fillRect(QRectF(0, 0, view_.Width(), view_.Height()), colours_.background);
        QFont font = p_.font();
        font.setFamily("DejaVu Sans");
        // A size in pixels, not points, keeps the text fitting the fixed pixel rects below
        // whatever resolution the paint device reports.
        font.setPixelSize(10);
        p_.setFont(font);
        ModuleBands();
        for (size_t row = 0; row < picture_.rows.size(); ++row) {
            Row(row);
        }
        Scale();
        p_.restore();
    }

private:
    double X(double tick) const { return view_.TickToX(tick); }
    QRectF Plot(const ViewBand& band) const {
        return QRectF(view_.PlotLeft(), band.top, view_.PlotRight() - view_.PlotLeft(),
                      band.bottom - band.top);
    }
    // The part of [start, end) in view, in pixels; false when none of it is.
    bool Span(uint64_t start, uint64_t end, double& x0, double& x1) const {
        // The range is half-open: in a view of ticks 100 to 200, a span of 50 to 100 is out and 50
        // to 150 is trimmed to 100 to 150. A span of no length inside the view still counts, with
        // x0 equal to x1, so callers widen what they draw. On false x0 and x1 are left as they
        // were.
        if (static_cast<double>(end) <= from_ || static_cast<double>(start) >= to_) {
            return false;
        }
        x0 = X(std::max(static_cast<double>(start), from_));
        x1 = X(std::min(static_cast<double>(end), to_));
        return true;
    }
    // Text too wide for the rect is shortened with an ellipsis. The pen keeps the text colour
    // afterwards, so a loop that draws lines as well has to set its pen again each time.
    void Text(const QRectF& rect, int flags, const QString& text, const QColor& colour) {
        p_.setPen(colour);
        const QFontMetricsF metrics(p_.font());
        p_.drawText(rect, flags, metrics.elidedText(text, Qt::ElideRight, rect.width()));
    }

    void ModuleBands() {
        const ViewBand band = view_.Modules();
        p_.setPen(Qt::NoPen);
        for (const ModuleBand& module : picture_.modules) {
            double x0 = 0;
            double x1 = 0;
            if (!Span(module.start, module.end, x0, x1)) {
                continue;
            }
            // At least a pixel wide, so that a very short module still shows when the whole song
            // is in view.
            const QRectF rect(x0, band.top + 2, std::max(x1 - x0, 1.0), band.bottom - band.top - 4);
            // The shade follows the entry and not the module number, so two successive entries
            // differ even when they name the same module.
            p_.fillRect(rect, module.entry % 2 == 0 ? colours_.bandA : colours_.bandB);
            // The label rect is 5 pixels narrower than the band, so a smaller band would leave
            // fewer than 9 pixels for it.
            if (rect.width() >= 14) {
                QString label = QString::number(module.module);
                if (!module.title.empty()) {
                    label += "  " + Glyphs(module.title);
                }
                Text(rect.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, label,
                     colours_.text);
            }
        }
    }

    QString Title(const PictureRow& row) const {
        switch (row.kind) {
        case RowKind::kWritten:
            return QString("As written: %1 lines, %2 s")
                .arg(picture_.lines.size())
                .arg(TicksToSeconds(row.ticks), 0, 'f', 2);
        case RowKind::kGame:
            // The inner text has its own %1 and %2 filled in before it becomes the outer %2, so
            // the two sets of markers do not mix.
            return QString("As the game plays the export in one object (cycle %1): %2")
                .arg(picture_.settings.objectCycle)
                .arg(row.drops.empty() ? QString("nothing dropped")
                                       : QString("%1 of %2 lines dropped (hatched flags)")
                                             .arg(row.drops.size())
                                             .arg(picture_.lines.size()));
        case RowKind::kGameReady:
            // A refusal is looked at first, since the reason then takes the place of the counts.
            if (!row.refused.empty()) {
                return "Game-ready text (--export-game): refused: " +
                       QString::fromStdString(row.refused);
            }
            return QString("Game-ready text (--export-game): %1 waits (/i, green marks), %2")
                .arg(row.waitCount)
                .arg(row.drops.empty() ? QString("nothing dropped")
                                       : QString("%1 lines dropped").arg(row.drops.size()));
        }
        return {};
    }

    // The order of the calls is the order of the layers: the hatching lies under the line starts
    // and the bars, and the waits stand over the fill curve whose band they share.
    void Row(size_t index) {
        const PictureRow& row = picture_.rows[index];
        const ViewBand pitches = view_.Pitches(index);
        const ViewBand drums = view_.Drums(index);
        // Octave lines at every C, named on the left.
        for (int32_t octave = 0; octave < kPictureOctaves; ++octave) {
            // PitchToY gives the middle of a pitch row, so half a row further down is the lower
            // edge of the C, where the octave below ends. Octave 2 is pitch 24 and is named C3.
            const double y = view_.PitchToY(index, 12 * octave) + PictureView::kPitchHeight / 2;
            p_.setPen(QPen(colours_.grid, 1));
            p_.drawLine(QPointF(view_.PlotLeft(), y), QPointF(view_.PlotRight(), y));
            Text(QRectF(0, y - 9, view_.PlotLeft() - 4, 10), Qt::AlignRight | Qt::AlignBottom,
                 QString("C%1").arg(octave + 1), colours_.faint);
        }
        p_.setPen(QPen(colours_.grid, 1));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(Plot(pitches));
        p_.drawRect(Plot(drums));
        Text(QRectF(0, drums.top, view_.PlotLeft() - 4, drums.bottom - drums.top),
             Qt::AlignRight | Qt::AlignVCenter, "drums", colours_.faint);
        Drops(index, row);
        LineStarts(index, row);
        Bars(index, row);
        if (row.kind != RowKind::kWritten) {
            Fill(index, row);
        }
        Waits(index, row);
        // The problem marks are placed by the lines' written start, which has a meaning only on
        // the written row's time.
        if (row.kind == RowKind::kWritten) {
            Problems(index);
        }
        const ViewBand header = view_.Header(index);
        Text(QRectF(view_.PlotLeft(), header.top, view_.PlotRight() - view_.PlotLeft(),
                    header.bottom - header.top),
             Qt::AlignLeft | Qt::AlignVCenter, Title(row), colours_.text);
    }

    // The written row: the spans of the lines the game drops, hatched, their
    // notes in the warning colour. A game row: a hatched flag where each
    // dropped line's notes would have come in the music heard.
    void Drops(size_t index, const PictureRow& row) {
        const ViewBand pitches = view_.Pitches(index);
        if (row.kind == RowKind::kWritten) {
            std::vector<std::pair<double, double>> spans;
            // The set has no order, which Merged makes up for by sorting. Each number is used as
            // an index, so a drop's line must lie within picture_.lines.
            for (uint64_t line : dropped_) {
                const PictureLine& l = picture_.lines[line];
                double x0 = 0;
                double x1 = 0;
                if (Span(l.writtenStart, l.writtenEnd, x0, x1)) {
                    spans.push_back({x0, x1});
                }
            }
            std::vector<QRect> rects;
            p_.setPen(QPen(colours_.warning, 1));
            for (const auto& [x0, x1] : Merged(std::move(spans))) {
                // QRegion works in whole pixels, so the rect is grown outwards to them: 10.3 to
                // 12.6 becomes 10 to 13.
                rects.push_back(
                    QRectF(x0, pitches.top, std::max(x1 - x0, 1.0), pitches.bottom - pitches.top)
                        .toAlignedRect());
                p_.drawLine(QPointF(x0, pitches.top), QPointF(x0, pitches.bottom));
            }
            Hatch(p_, rects, colours_.warning);
            return;
        }
        std::vector<double> places;
        for (const DropMark& drop : row.drops) {
            const double at = static_cast<double>(drop.at);
            // Unlike the line starts, a drop exactly at the end of the view is kept, so one at the
            // very end of the music still gets its flag.
            if (at >= from_ && at <= to_) {
                places.push_back(std::floor(X(at)));
            }
        }
        // Columns needs rising places, and the sort makes sure of that whatever order the drops
        // come in.
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
        Columns columns;
        std::vector<QRect> rects;
        std::vector<double> flags;
        for (double x : places) {
            // The first place in each cell of six pixels gets the flag: 13, 15 and 20 fall in
            // cells 2, 2 and 3 and give flags at 13 and 20.
            if (columns.Take(x / 6)) { // one flag in six pixels: as many as the eye tells apart
                rects.push_back(
                    QRectF(x - 3, pitches.top, 6, pitches.bottom - pitches.top).toAlignedRect());
                flags.push_back(x);
            }
        }
        Hatch(p_, rects, colours_.warning);
        // The flags come after the hatching so that its lines do not run across them.
        for (double x : flags) {
            QPolygonF flag;
            flag << QPointF(x - 5, pitches.top) << QPointF(x + 5, pitches.top)
                 << QPointF(x, pitches.top + 8);
            p_.setPen(Qt::NoPen);
            p_.setBrush(colours_.warning);
            p_.drawPolygon(flag);
            p_.setBrush(Qt::NoBrush);
        }
    }

    void LineStarts(size_t index, const PictureRow& row) {
        const ViewBand pitches = view_.Pitches(index);
        p_.setPen(QPen(colours_.faint, 1));
        Columns columns;
        for (const LineStart& start : row.lineStarts) {
            const double tick = static_cast<double>(start.tick);
            if (tick < from_ || tick >= to_) {
                continue;
            }
            // The half puts a line one pixel wide in the middle of its pixel column.
            const double x = std::floor(X(tick)) + 0.5;
            if (columns.Take(x)) {
                p_.drawLine(QPointF(x, pitches.top), QPointF(x, pitches.top + 5));
            }
        }
    }

    // A binary search for the first bar that ends after `from`, so a zoomed view does not walk the
    // song from its beginning. With ends 10, 20 and 30 and `from` 20 it gives the third bar. A bar
    // that began before the view but reaches into it is found too.
    template <typename Bar>
    static typename std::vector<Bar>::const_iterator FirstInView(const std::vector<Bar>& bars,
                                                                 double from) {
        // Bars lie in time order without overlapping, so their ends rise too.
        return std::upper_bound(bars.begin(), bars.end(), from, [](double f, const Bar& b) {
            return f < static_cast<double>(b.end);
        });
    }

    // Note bars on their pitch rows, drums in their lane. Bars narrower than
    // a pixel share it: one rect per pixel column and row.
    void Bars(size_t index, const PictureRow& row) {
        const bool written = row.kind == RowKind::kWritten;
        p_.setPen(Qt::NoPen);
        // Ordinary bars are drawn first and those of dropped lines second, each pass with one
        // brush, so that the SVG gets separate groups for them. A game row needs only the first
        // pass, which takes all its bars.
        for (bool droppedPass : {false, true}) {
            if (droppedPass && (!written || dropped_.empty())) {
                break;
            }
            // The right edge painted so far on each pitch row, starting left of any pixel. The
            // note's pitch is the index, so it must be from 0 to kPitchRows - 1.
            std::vector<double> drawnTo(kPitchRows, -1e300);
            // Per pitch row: the last rect, when it is a pixel-wide one that
            // a bar in the next column can widen instead of adding another.
            std::vector<int64_t> narrow(kPitchRows, -1);
            std::vector<QRectF> rects;
            p_.setBrush(droppedPass ? BarColour(colours_.warning, index, kDroppedNotes)
                                    : BarColour(colours_.note, index));
            for (auto it = FirstInView(row.notes, from_); it != row.notes.end(); ++it) {
                const NoteBar& note = *it;
                if (static_cast<double>(note.start) >= to_) {
                    break;
                }
                // Leaves to each pass its own bars; on a game row the test is false for every
                // note.
                if (written && (dropped_.count(note.line) != 0) != droppedPass) {
                    continue;
                }
                double x0 = 0;
                double x1 = 0;
                // The result needs no check: the search skipped the bars that end before the view,
                // and the loop stops at the first that starts after it.
                Span(note.start, note.end, x0, x1);
                // A gap at the end of a bar that has room for one keeps repeated notes apart.
                if (x1 - x0 >= 4) {
                    x1 -= 1;
                }
                const bool thin = x1 - x0 < 1;
                // Snapping to whole columns makes bars in the same column equal, so the test
                // against the drawn edge below can drop the repeats.
                if (thin) {
                    x0 = std::floor(x0);
                    x1 = x0 + 1;
                }
                const auto pitch = static_cast<size_t>(note.pitch);
                double& to = drawnTo[pitch];
                if (x1 <= to) {
                    continue;
                }
                // Traced on one pitch: 10.2 to 10.6 snaps to 10 to 11 and adds a rect. 10.7 to
                // 10.9 snaps to the same column and was skipped above. 11.3 to 11.8 snaps to 11 to
                // 12, touches the edge at 11 and widens the first rect to 10 to 12.
                if (thin && narrow[pitch] >= 0 && x0 <= to) {
                    rects[static_cast<size_t>(narrow[pitch])].setRight(x1);
                    to = x1;
                    continue;
                }
                // Starts the bar where the last one ended, so that a column taken by a snapped bar
                // is not covered twice.
                x0 = std::max(x0, to);
                to = x1;
                const double y = view_.PitchToY(index, note.pitch) - PictureView::kPitchHeight / 2;
                // An index and not a pointer, because the vector may move its rects as it grows. A
                // wider bar sets -1, so that later thin bars start a new rect instead of
                // stretching it.
                narrow[pitch] = thin ? static_cast<int64_t>(rects.size()) : -1;
                rects.emplace_back(x0, y, x1 - x0, PictureView::kPitchHeight);
            }
            p_.drawRects(rects.data(), static_cast<int>(rects.size()));
        }
        const ViewBand lane = view_.Drums(index);
        for (bool droppedPass : {false, true}) {
            if (droppedPass && (!written || dropped_.empty())) {
                break;
            }
            p_.setBrush(droppedPass ? BarColour(colours_.warning, index, kDroppedDrums)
                                    : BarColour(colours_.drum, index));
            // One edge serves the whole lane, not one per drum, so a mark that adds no new pixels
            // is skipped whichever drum it is.
            double drumTo = -1e300;
            for (auto it = FirstInView(row.drums, from_); it != row.drums.end(); ++it) {
                const DrumMark& drum = *it;
                if (static_cast<double>(drum.start) >= to_) {
                    break;
                }
                if (written && (dropped_.count(drum.line) != 0) != droppedPass) {
                    continue;
                }
                double x0 = 0;
                double x1 = 0;
                Span(drum.start, drum.end, x0, x1);
                // A mark reaches at least two columns from the one it starts in, so that short
                // drums stay visible: 10.3 to 10.9 ends at 12. From 4 pixels on, one is left free
                // as a gap, as with the notes.
                x1 = std::max(x1 - (x1 - x0 >= 4 ? 1 : 0), std::floor(x0) + 2);
                if (x1 <= drumTo) {
                    continue;
                }
                x0 = std::max(x0, drumTo);
                drumTo = x1;
                // Each drum a little higher than the one before it in the lane.
                const double y = lane.bottom - 3 - drum.drum;
                p_.drawRect(QRectF(x0, y - 2, x1 - x0, 4));
            }
        }
    }

    // The buffer's fill as a step curve from 0 (bottom) to 255 (top), with
    // the full line dashed: lines are dropped where the curve meets it.
    void Fill(size_t index, const PictureRow& row) {
        const ViewBand band = view_.Fill(index);
        const double top = band.top + 3;
        const double height = band.bottom - band.top - 6;
        // 0 bytes lie at the bottom of the inner area, 255 exactly on the dashed line, and 51, a
        // fifth of the buffer, at 0.8 of the height below it.
        auto y = [&](uint32_t bytes) { return top + height * (1.0 - bytes / 255.0); };
        p_.setPen(QPen(colours_.faint, 1, Qt::DashLine));
        p_.drawLine(QPointF(view_.PlotLeft(), top), QPointF(view_.PlotRight(), top));
        Text(QRectF(0, band.top, view_.PlotLeft() - 4, band.bottom - band.top),
             Qt::AlignRight | Qt::AlignVCenter, "buffer", colours_.faint);
        // The first point after the left edge. The point before it holds the level at which the
        // view opens, and with none before it the buffer is empty. The points must be in tick
        // order for the search.
        const auto first = std::upper_bound(
            row.fill.begin(), row.fill.end(), from_,
            [](double f, const FillPoint& p) { return f < static_cast<double>(p.tick); });
        uint32_t bytes = first == row.fill.begin() ? 0 : std::prev(first)->bytes;
        // Per pixel column the lowest and highest fill, joined in order.
        QPolygonF curve;
        double column = std::floor(view_.PlotLeft());
        uint32_t low = bytes;
        uint32_t high = bytes;
        // Adds the finished column as an upright stroke from its lowest to its highest fill, then
        // moves on to column x. The caller resets low and high.
        auto flush = [&](double x) {
            curve << QPointF(column, y(low)) << QPointF(column, y(high));
            column = x;
        };
        curve << QPointF(view_.PlotLeft(), y(bytes));
        for (auto it = first; it != row.fill.end(); ++it) {
            const double tick = static_cast<double>(it->tick);
            if (tick >= to_) {
                break;
            }
            const double x = std::floor(X(tick));
            if (x != column) {
                flush(x);
                // A new column starts from the level carried into it, so that its stroke includes
                // the step. A level of 25 that falls to 10 gives a stroke from 10 to 25.
                low = high = bytes;
            }
            bytes = it->bytes;
            low = std::min(low, bytes);
            high = std::max(high, bytes);
        }
        // The last column has no successor to push it out, so it is added here. The point after it
        // brings the curve back to the current level before the flat run to the end.
        flush(column);
        curve << QPointF(column, y(bytes));
        // The curve stops where the row's music ends, or at the plot's edge if that comes first.
        // When the music ended left of the last column, no run is added and the curve does not
        // turn back.
        const double end = std::min(X(static_cast<double>(row.ticks)), view_.PlotRight());
        if (end > column) {
            curve << QPointF(end, y(bytes));
        }
        // A cosmetic pen: a curve of a point or two per pixel column needs no
        // smoothing, and the thin pen's fast path keeps big songs quick.
        QPen pen(colours_.fill, 1);
        pen.setCosmetic(true);
        p_.setPen(pen);
        p_.setBrush(Qt::NoBrush);
        p_.drawPolyline(curve);
    }

    // Each "/i" of the game-ready text: a green post with a square foot in
    // the buffer lane, where the object waits for room.
    void Waits(size_t index, const PictureRow& row) {
        // Row calls this for every row, and those without waits leave here.
        if (row.waits.empty()) {
            return;
        }
        const ViewBand band = view_.Fill(index);
        p_.setPen(QPen(colours_.wait, 1));
        p_.setBrush(colours_.wait);
        Columns columns;
        for (const WaitMark& wait : row.waits) {
            const double tick = static_cast<double>(wait.tick);
            if (tick < from_ || tick >= to_) {
                continue;
            }
            const double x = std::floor(X(tick)) + 0.5;
            if (columns.Take(x)) {
                p_.drawLine(QPointF(x, band.top), QPointF(x, band.bottom - 6));
                p_.drawRect(QRectF(x - 1.5, band.bottom - 6, 3, 3));
            }
        }
    }

    // A line ZZT's editor cuts (over 42 characters), text past 255, events
    // past 127: an orange triangle with its letter (C, T, E) at the line's
    // start, above the pitches.
    void Problems(size_t index) {
        const ViewBand pitches = view_.Pitches(index);
        Columns columns;
        for (size_t line = 0; line < picture_.lines.size(); ++line) {
            const PictureLine& l = picture_.lines[line];
            if (!l.problems.Any()) {
                continue;
            }
            const double tick = static_cast<double>(l.writtenStart);
            // The mark belongs to the line's start, so a line that began before the view gets
            // none, even when the rest of it is visible.
            if (tick < from_ || tick >= to_) {
                continue;
            }
            const double x = X(tick);
            // Where several lines share a pixel column, only the first one's letters are shown.
            if (!columns.Take(x)) {
                continue;
            }
            QString letters;
            // The letters add up, so a line that is cut and has too many events reads "CE".
            letters += l.problems.cut ? "C" : "";
            letters += l.problems.longText ? "T" : "";
            letters += l.problems.manyEvents ? "E" : "";
            QPolygonF triangle;
            triangle << QPointF(x - 4, pitches.top) << QPointF(x + 4, pitches.top)
                     << QPointF(x, pitches.top + 7);
            p_.setPen(Qt::NoPen);
            p_.setBrush(colours_.warning);
            p_.drawPolygon(triangle);
            Text(QRectF(x + 4, pitches.top, 30, 10), Qt::AlignLeft | Qt::AlignTop, letters,
                 colours_.warning);
        }
    }

    // Seconds along the bottom, at a step that leaves room for each label.
    void Scale() {
        const ViewBand band = view_.Scale();
        const double span = TicksToSeconds(view_.To() - view_.From());
        const double width = view_.PlotRight() - view_.PlotLeft();
        static constexpr double kSteps[] = {0.01, 0.02, 0.05, 0.1,  0.2,   0.5,   1,    2,
                                            5,    10,   15,   30,   60,    120,   300,  600,
                                            900,  1800, 3600, 7200, 18000, 36000, 86400};
        // The longest step stands when no step leaves enough room.
        double step = kSteps[std::size(kSteps) - 1];
        for (double s : kSteps) {
            // The left side is the width of one step in pixels, and 70 is also the width of a
            // label's rect, so neighbouring labels do not overlap. For 60 seconds on 700 pixels a
            // step of 5 gives about 58 and is passed over, while 10 gives about 117 and is taken.
            if (s * width / span >= 70) {
                step = s;
                break;
            }
        }
        const double secondsPerTick = TicksToSeconds(1);
        const double fromSeconds = static_cast<double>(view_.From()) * secondsPerTick;
        p_.setPen(QPen(colours_.faint, 1));
        p_.drawLine(QPointF(view_.PlotLeft(), band.top + 0.5),
                    QPointF(view_.PlotRight(), band.top + 0.5));
        // Marks stand on multiples of the step, not at the view's edge: a view from 12.3 seconds
        // with a step of 5 begins at 15. The small allowance keeps the last mark when the repeated
        // addition ends a hair past the right edge.
        for (double s = std::ceil(fromSeconds / step) * step; s <= fromSeconds + span + 1e-9;
             s += step) {
            const double x = X(s / secondsPerTick);
            p_.setPen(QPen(colours_.faint, 1));
            p_.drawLine(QPointF(x, band.top), QPointF(x, band.top + 4));
            Text(QRectF(x - 35, band.top + 4, 70, 14), Qt::AlignHCenter | Qt::AlignTop,
                 SecondsLabel(s, step), colours_.text);
        }
    }

    QPainter& p_;
    const Picture& picture_;
    const PictureView& view_;
    const Palette colours_;
    const double from_;
    const double to_;
    std::unordered_set<uint64_t> dropped_; // export lines the game's row drops
};

// QSvgGenerator writes no classes: each bar kind has its own colour (see
// BarColour), so its groups are named here by their fill.
QByteArray NameGroups(QByteArray svg, const Picture& picture) {
    // Has to be the theme PlotSvg paints with, which is the light default; with another palette no
    // fill would match and the groups would stay unnamed.
    const Palette colours = PaletteOf(PlotTheme::kLight);
    struct Name {
        QColor colour;
        QByteArray name;
    };
    std::vector<Name> names;
    for (size_t row = 0; row < picture.rows.size(); ++row) {
        const QByteArray kind = RowClass(picture.rows[row].kind);
        names.push_back({BarColour(colours.note, row), "note-bars " + kind});
        names.push_back({BarColour(colours.drum, row), "drum-marks " + kind});
    }
    // The flags and triangles use the plain warning colour, which differs from these two in its
    // blue, so they are not taken for bars.
    names.push_back({BarColour(colours.warning, 0, kDroppedNotes), "note-bars dropped"});
    names.push_back({BarColour(colours.warning, 0, kDroppedDrums), "drum-marks dropped"});
    for (const Name& n : names) {
        // Matches groups that have the fill as their first attribute. A renamed group starts with
        // its class and no longer matches, so where two names share a colour the first one stays.
        const QByteArray fill = "<g fill=\"" + n.colour.name().toLatin1() + "\"";
        svg.replace(fill,
                    "<g class=\"" + n.name + "\" fill=\"" + n.colour.name().toLatin1() + "\"");
    }
    return svg;
}

// The generator gives the size in millimetres; the file says it in pixels,
// as it was asked for.
QByteArray PixelSize(QByteArray svg, const PictureView& view) {
    const qsizetype start = svg.indexOf("<svg width=\"");
    const qsizetype end = start < 0 ? -1 : svg.indexOf('\n', start);
    // Text without the expected opening tag or line end is given back unchanged. Otherwise
    // everything from the tag to the end of its line is replaced, which relies on that line
    // holding only the width and height.
    if (start < 0 || end < 0) {
        return svg;
    }
    const QByteArray size = QByteArray("<svg width=\"") + QByteArray::number(view.Width()) +
                            "\" height=\"" + QByteArray::number(view.Height()) + "\"";
    svg.replace(start, end - start, size);
    return svg;
}

} // namespace

void PaintPicture(QPainter& painter, const Picture& picture, const PictureView& view,
                  PlotTheme theme) {
    Painter(painter, picture, view, theme).Paint();
}

void PaintPlayhead(QPainter& painter, const PictureView& view, double tick, PlotTheme theme) {
    const double x = view.TickToX(tick);
    // Checked in pixels, so a tick that falls exactly on either edge of the plot is still drawn.
    if (x < view.PlotLeft() || x > view.PlotRight()) {
        return;
    }
    painter.save();
    painter.setPen(QPen(PaletteOf(theme).playhead, 1));
    painter.drawLine(QPointF(x, view.Modules().bottom), QPointF(x, view.Scale().top));
    painter.restore();
}

QImage PlotImage(const Picture& picture, const PictureView& view, PlotTheme theme) {
    // The new image's pixels are not set to anything; the background that PaintPicture fills over
    // the full size gives each of them a value.
    QImage image(view.Width(), view.Height(), QImage::Format_RGB32);
    QPainter painter(&image);
    PaintPicture(painter, picture, view, theme);
    // The painter has to let go of the image before it is handed out.
    painter.end();
    return image;
}

QByteArray PlotPng(const Picture& picture, const PictureView& view) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!PlotImage(picture, view).save(&buffer, "PNG")) {
        // Empty bytes stand for a failure, which WritePlot turns into its message.
        return {};
    }
    return bytes;
}

QByteArray PlotSvg(const Picture& picture, const PictureView& view) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(view.Width(), view.Height()));
    // A view box equal to the size makes one SVG unit one pixel of the view, so the painter's
    // coordinates need no scaling.
    generator.setViewBox(QRect(0, 0, view.Width(), view.Height()));
    generator.setTitle("The music of a song");
    generator.setDescription("Made by Orlano --plot");
    QPainter painter(&generator);
    PaintPicture(painter, picture, view);
    // The generator completes the document when painting ends, so the bytes may be read only after
    // this.
    painter.end();
    return PixelSize(NameGroups(std::move(bytes), picture), view);
}

std::optional<PlotFormat> PlotFormatOf(const std::string& path) {
    auto endsWith = [&path](std::string_view ending) {
        // A path that is only the ending, such as ".png", has no name before it and is not
        // accepted.
        if (path.size() <= ending.size()) {
            return false;
        }
        for (size_t i = 0; i < ending.size(); ++i) {
            const char c = path[path.size() - ending.size() + i];
            // Folds only the letters A to Z, whatever the locale, so the endings passed in must be
            // in lower case. "Song.PNG" is taken as a PNG.
            if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != ending[i]) {
                return false;
            }
        }
        return true;
    };
    if (endsWith(".png")) {
        return PlotFormat::kPng;
    }
    if (endsWith(".svg")) {
        return PlotFormat::kSvg;
    }
    return std::nullopt;
}

std::optional<std::string> WritePlot(const std::string& path, PlotFormat format,
                                     const Picture& picture, const PictureView& view,
                                     std::string* warning) {
    // The whole picture is encoded in memory first, so a failure to encode returns before the path
    // is touched.
    const QByteArray bytes =
        format == PlotFormat::kPng ? PlotPng(picture, view) : PlotSvg(picture, view);
    if (bytes.isEmpty()) {
        return path + ": the picture could not be encoded";
    }
    return WriteFileAtomically(path, std::string_view(bytes.constData(), bytes.size()), warning);
}
