// How the main window's lists draw their entries: room at the left of each
// for the mark of the entry that sounds now (a shape painted beside it, not
// a selection), and in the sequence list the note language in colour, each
// part of a line in its own style (NoteSpans, note_parts.h), the
// characters the game skips marked as errors by a wavy underline as well
// as by colour.
#pragma once

#include "editor/note_parts.h"

#include <QColor>
#include <QPalette>
#include <QStyledItemDelegate>

class QAbstractItemView;

// The look of one part of the note language on `palette`'s base: colours
// chosen for light and for dark bases alike.
struct NoteStyle {
    QColor colour;
    bool bold = false;
    bool italic = false;
    bool wavyUnderline = false; // an error
    bool strikeOut = false;     // never heard
};
NoteStyle NoteStyleOf(NotePart part, const QPalette& palette);

// Draws the entries as the view would, shifted right by a gutter that
// holds the mark of one row.
class MarkDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Installs itself as `view`'s delegate (the view owns it).
    explicit MarkDelegate(QAbstractItemView& view);

    // The row to mark, -1 for none; the view is repainted where it changes.
    void SetMarkedRow(int row);
    int MarkedRow() const { return marked_; }
    // The gutter's width for a font of these metrics.
    static int GutterWidth(const QStyleOptionViewItem& option);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // Draws the entry in `option` (its rectangle already past the gutter).
    virtual void PaintEntry(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const;

private:
    void RepaintRow(int row);

    QAbstractItemView& view_;
    int marked_ = -1;
};

// The sequence list's delegate: the mark, and each entry's text in the
// styles of its parts.
class NoteColourDelegate : public MarkDelegate {
    Q_OBJECT

public:
    explicit NoteColourDelegate(QAbstractItemView& view) : MarkDelegate(view) {}

protected:
    void PaintEntry(QPainter* painter, const QStyleOptionViewItem& option,
                    const QModelIndex& index) const override;
};
