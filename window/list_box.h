// The list widget on a real list box: the six operations over a QListWidget
// whose entries are byte strings, shown in code page 437.
//
// Only the user selects an entry. Selections the program's own changes would
// cause in the toolkit (moving the selection off a deleted entry) are
// refused, and SelectionMadeByUser() is emitted for every selection the user
// makes, by mouse or keyboard, also for a click on the entry that already was
// selected, and never for a change the program makes.
#pragma once

#include "song/list_widget.h"

#include <QListWidget>

#include <cstdint>
#include <string>
#include <string_view>

class ListBox : public QListWidget, public ListWidget {
    Q_OBJECT

public:
    // A sorted list box keeps its entries in byte order: AddString finds
    // the place by binary search, after equal texts.
    explicit ListBox(bool sorted, QWidget* parent = nullptr);

    int32_t GetCount() const override;
    int32_t GetText(int32_t index, std::string& out) const override;
    int32_t InsertString(int32_t index, std::string_view text) override;
    // O(log n) comparisons to find the place in a sorted list.
    int32_t AddString(std::string_view text) override;
    int32_t DeleteString(int32_t index) override;
    int32_t GetCurSel() const override;

    // Replaces the text of entry `index` in place: the entry keeps its place
    // and its selection. false (and no effect) outside the list.
    bool SetString(int32_t index, std::string_view text);
    // Deletes every entry at once: the same as deleting entry 0 until that
    // fails, without shifting the rest once per entry.
    void DeleteAll();
    bool IsSorted() const { return sorted_; }

signals:
    void SelectionMadeByUser();
    // The user double-clicked an entry with the left button; it is the
    // selected one by then (the first click selected it).
    void EntryDoubleClickedByUser();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string_view BytesAt(int row) const;

    bool sorted_;
    bool userInput_ = false;      // an input event of the user is being handled
    bool pressedOnEntry_ = false; // the left button went down on an entry
    bool doubleClicked_ = false;  // the press was the second of a double click
};
