/*
 * Draws list rows with a gutter at the left for one row's mark, and note lines as coloured pieces.
 * A paint call fills in the entry from the model, moves its rectangle past the gutter and hands it
 * to the virtual PaintEntry, then adds the triangle if the row is the marked one. The note version
 * has the style draw everything but the text, then draws each span in the look that NoteStyleOf
 * gives for the palette. The marked row is the only state that changes between paints, and
 * changing it queues repaints of the rows concerned.
 */
#include "editor/note_colours.h"

#include "window/glyph_text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <array>

namespace {

bool IsDark(const QPalette& palette) {
    // Lightness runs from 0 to 255, so the split is at the middle. The base is what the text lies
    // on, so it decides, not a system theme setting.
    return palette.color(QPalette::Active, QPalette::Base).lightness() < 128;
}

// A zigzag under [x0, x1) with its top at y, as spelling checkers mark words.
void DrawWave(QPainter& painter, qreal x0, qreal x1, qreal y, const QColor& colour) {
    const qreal step = 2;
    QPainterPath wave(QPointF(x0, y));
    bool down = true;
    // Runs up to one step past x1 and clamps, so that the wave ends exactly there: from 0 to 5 the
    // points are 2, 4 and 5.
    for (qreal x = x0 + step; x < x1 + step; x += step) {
        wave.lineTo(std::min(x, x1), down ? y + step : y);
        down = !down;
    }
    QPen pen(colour);
    pen.setWidthF(1);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false); // a crisp line, at any size
    painter.setPen(pen);
    // With a brush left set, drawPath would fill the zigzag as well as stroke it.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(wave);
    painter.restore();
}

} // namespace

NoteStyle NoteStyleOf(NotePart part, const QPalette& palette) {
    const bool dark = IsDark(palette);
    // {light base, dark base}: each reads at a contrast of 4.5:1 or more.
    auto pick = [dark](const char* light, const char* darkBase) {
        return QColor(QString::fromLatin1(dark ? darkBase : light));
    };
    // Each case sets only what differs from the defaults: a duration, for one, keeps the regular
    // weight.
    NoteStyle style;
    switch (part) {
    case NotePart::kPlain:
        style.colour = palette.color(QPalette::Active, QPalette::Text);
        break;
    case NotePart::kNote:
        style.colour = pick("#0b3fa8", "#8ab4ff");
        style.bold = true;
        break;
    case NotePart::kAccidental:
        style.colour = pick("#7b1fa2", "#e1a6ff");
        style.bold = true;
        break;
    case NotePart::kOctave:
        style.colour = pick("#00695c", "#6fd6c6");
        style.bold = true;
        break;
    case NotePart::kDuration:
        style.colour = pick("#8d4e00", "#ffb964");
        break;
    case NotePart::kRest:
        style.colour = pick("#5f5f5f", "#b8b8b8");
        style.italic = true;
        break;
    case NotePart::kDrum:
        style.colour = pick("#1b6e20", "#8fdc8f");
        style.bold = true;
        break;
    case NotePart::kSkipped:
        style.colour = pick("#b00000", "#ff8f8f");
        style.wavyUnderline = true;
        break;
    case NotePart::kLost:
        // The same colours as a skipped character; the strike-out tells the two apart.
        style.colour = pick("#b00000", "#ff8f8f");
        style.wavyUnderline = true;
        style.strikeOut = true;
        break;
    }
    return style;
}

MarkDelegate::MarkDelegate(QAbstractItemView& view) : QStyledItemDelegate(&view), view_(view) {
    // setItemDelegate takes no ownership. The parent passed to the base class ties the delegate's
    // life to the view's, which the reference view_ relies on.
    view.setItemDelegate(this);
}

void MarkDelegate::SetMarkedRow(int row) {
    // The playback timer sets the mark at every tick, mostly to the same row, which must cost no
    // repaint.
    if (row == marked_) {
        return;
    }
    const int old = marked_;
    marked_ = row;
    RepaintRow(old);
    RepaintRow(row);
}

void MarkDelegate::RepaintRow(int row) {
    // Takes -1 for no mark, and also a row that was marked before the list became shorter.
    if (row < 0 || view_.model() == nullptr || row >= view_.model()->rowCount()) {
        return;
    }
    const QRect rect = view_.visualRect(view_.model()->index(row, 0));
    view_.viewport()->update(rect.adjusted(-rect.x(), 0, 0, 0)); // the gutter too
}

int MarkDelegate::GutterWidth(const QStyleOptionViewItem& option) {
    // Scales with the font: a height of 16 gives 32 / 3 = 10, plus 2, so 12 pixels.
    return option.fontMetrics.height() * 2 / 3 + 2;
}

QSize MarkDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Without this the view would reckon entries too narrow by the gutter, and the end of the
    // longest could not be scrolled into sight.
    size.rwidth() += GutterWidth(option);
    return size;
}

void MarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem entry = option;
    // Fills in the text and font from the model; PaintEntry reads them from the option and not
    // from the index.
    initStyleOption(&entry, index);
    const int gutter = GutterWidth(entry);
    entry.rect.setLeft(entry.rect.left() + gutter);
    PaintEntry(painter, entry, index);
    if (index.row() != marked_) {
        return;
    }
    // A triangle pointing at the entry, in the text's colour.
    const QRect rect = option.rect;
    // A gutter of 12 gives a side of 9 and a width of 9 * 0.87, about 7.8: nearly equilateral, and
    // clear of the entry.
    const qreal side = gutter - 3;
    const qreal left = rect.left() + 1;
    const qreal middle = rect.top() + rect.height() / 2.0;
    const std::array<QPointF, 3> triangle = {QPointF(left, middle - side / 2),
                                             QPointF(left + side * 0.87, middle),
                                             QPointF(left, middle + side / 2)};
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(option.palette.color(QPalette::Active, QPalette::Text));
    painter->drawPolygon(triangle.data(), static_cast<int>(triangle.size()));
    painter->restore();
}

void MarkDelegate::PaintEntry(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex&) const {
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // Goes straight to the style, because QStyledItemDelegate::paint would call initStyleOption
    // again and bring back the text that NoteColourDelegate has cleared.
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
}

void NoteColourDelegate::PaintEntry(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // The background, the selection and the focus as the style draws them;
    // the text in parts after.
    QStyleOptionViewItem frame = option;
    const QString text = frame.text;
    frame.text.clear();
    MarkDelegate::PaintEntry(painter, frame, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // Asked with `option`, which still holds the text, since the style lays out this rectangle for
    // it. The added margin is the one Qt's common style leaves beside item text.
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget)
                           .adjusted(style->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1, 0, 0, 0);
    // The list shows one glyph a byte, so byte indices are character indices.
    const std::string bytes = GlyphTextBytes(text).value_or(std::string());
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    painter->save();
    // Clipped to the entry, not the text's own rectangle, so that the wave
    // under the baseline shows whole.
    painter->setClipRect(QRect(area.left(), option.rect.top(), area.width(), option.rect.height()));
    const QFontMetricsF plain(option.font);
    // One baseline from the plain font serves all pieces, so bold and italic ones stand level with
    // the rest.
    const qreal baseline = area.top() + (area.height() - plain.height()) / 2 + plain.ascent();
    qreal x = area.left();
    for (const NoteSpan& span : NoteSpans(bytes)) {
        const NoteStyle look = NoteStyleOf(span.part, option.palette);
        // Starts from the entry's font for each span, so that no style carries over to the next.
        QFont font = option.font;
        font.setBold(look.bold);
        font.setItalic(look.italic);
        font.setStrikeOut(look.strikeOut);
        const QColor colour =
            selected ? option.palette.color(QPalette::Active, QPalette::HighlightedText)
                     : look.colour;
        const QString piece = text.mid(span.start, span.end - span.start);
        // Measured in the piece's own font, as bold may be wider than plain; x adds up these
        // widths.
        const qreal width = QFontMetricsF(font).horizontalAdvance(piece);
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(QPointF(x, baseline), piece);
        if (look.wavyUnderline) {
            // At least 3 pixels wide, so that a fault in a very narrow glyph still shows.
            DrawWave(*painter, x, x + std::max<qreal>(width, 3), baseline + 1, colour);
        }
        x += width;
        // Pieces further right would be clipped anyway.
        if (x > area.right()) {
            break;
        }
    }
    painter->restore();
}
