#include "window/list_box.h"

#include "window/glyph_text.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// An entry keeps its bytes beside the text it shows, so reading an entry
// gives back exactly what was put in.
class ListEntry : public QListWidgetItem {
public:
    explicit ListEntry(std::string_view text) : QListWidgetItem(GlyphText(text)), bytes(text) {}
    std::string bytes;
};

// Marks the span of one input event of the user.
class UserInputScope {
public:
    explicit UserInputScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~UserInputScope() { flag_ = false; }
    UserInputScope(const UserInputScope&) = delete;
    UserInputScope& operator=(const UserInputScope&) = delete;

private:
    bool& flag_;
};

bool IsLeftButtonEvent(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
    case QEvent::MouseMove:
        return (static_cast<const QMouseEvent*>(event)->buttons() & Qt::LeftButton) != 0;
    default:
        return true; // not a mouse event
    }
}

bool IsMovingKey(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

ListBox::ListBox(bool sorted, QWidget* parent) : QListWidget(parent), sorted_(sorted) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every entry is one line of the same font: the view need not measure
    // 20,000 entries one by one.
    setUniformItemSizes(true);
}

int32_t ListBox::GetCount() const {
    return count();
}

std::string_view ListBox::BytesAt(int row) const {
    return static_cast<const ListEntry*>(item(row))->bytes;
}

int32_t ListBox::GetText(int32_t index, std::string& out) const {
    if (index < 0 || index >= count()) {
        return -1;
    }
    out = BytesAt(index);
    return static_cast<int32_t>(out.size());
}

int32_t ListBox::InsertString(int32_t index, std::string_view text) {
    if (index == -1) {
        index = count();
    }
    if (index < 0 || index > count()) {
        return -1;
    }
    insertItem(index, new ListEntry(text));
    return index;
}

int32_t ListBox::AddString(std::string_view text) {
    if (!sorted_) {
        return InsertString(-1, text);
    }
    // First entry greater than text; string_view compares bytes as unsigned.
    int low = 0;
    int high = count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (text < BytesAt(mid)) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return InsertString(low, text);
}

int32_t ListBox::DeleteString(int32_t index) {
    if (index < 0 || index >= count()) {
        return -1;
    }
    delete takeItem(index);
    return count();
}

int32_t ListBox::GetCurSel() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

bool ListBox::SetString(int32_t index, std::string_view text) {
    if (index < 0 || index >= count()) {
        return false;
    }
    auto* entry = static_cast<ListEntry*>(item(index));
    entry->bytes = text;
    entry->setText(GlyphText(text));
    return true;
}

void ListBox::DeleteAll() {
    clear();
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index,
                                                              const QEvent* event) const {
    // The toolkit also selects when the program moves the current entry
    // (for instance off a deleted one); only the user's own input may.
    if (!userInput_ || !index.isValid() || (event != nullptr && !IsLeftButtonEvent(event))) {
        return QItemSelectionModel::NoUpdate;
    }
    // Never a toggle: the user cannot take the selection away, only move it.
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

void ListBox::mousePressEvent(QMouseEvent* event) {
    const bool onEntry = indexAt(event->position().toPoint()).isValid();
    {
        UserInputScope scope(userInput_);
        QListWidget::mousePressEvent(event);
    }
    if (event->button() == Qt::LeftButton) {
        pressedOnEntry_ = onEntry;
        doubleClicked_ = false;
    }
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    const bool onEntry = indexAt(event->position().toPoint()).isValid();
    {
        UserInputScope scope(userInput_);
        QListWidget::mouseDoubleClickEvent(event);
    }
    if (event->button() == Qt::LeftButton) {
        pressedOnEntry_ = onEntry;
        doubleClicked_ = onEntry;
    }
}

void ListBox::mouseMoveEvent(QMouseEvent* event) {
    UserInputScope scope(userInput_);
    QListWidget::mouseMoveEvent(event);
}

void ListBox::mouseReleaseEvent(QMouseEvent* event) {
    {
        UserInputScope scope(userInput_);
        QListWidget::mouseReleaseEvent(event);
    }
    // The notice comes when the click is complete, once per click, after a
    // drag only for the entry where the button came up.
    if (event->button() == Qt::LeftButton && pressedOnEntry_) {
        pressedOnEntry_ = false;
        const bool doubleClick = doubleClicked_;
        doubleClicked_ = false;
        if (GetCurSel() != -1) {
            emit SelectionMadeByUser();
            // After the selection's notice, so that a handler of the double
            // click finds the entry selected and handled.
            if (doubleClick) {
                emit EntryDoubleClickedByUser();
            }
        }
    }
}

void ListBox::keyPressEvent(QKeyEvent* event) {
    const int32_t before = GetCurSel();
    {
        UserInputScope scope(userInput_);
        QListWidget::keyPressEvent(event);
        // A moving key always leaves an entry selected, also when the
        // current entry could not move (the only entry, or the last one
        // after the selection was deleted).
        if (GetCurSel() == -1 && currentIndex().isValid() && IsMovingKey(event->key())) {
            selectionModel()->select(currentIndex(), selectionCommand(currentIndex(), event));
        }
    }
    const int32_t after = GetCurSel();
    if (after != -1 && after != before) {
        emit SelectionMadeByUser();
    }
}
