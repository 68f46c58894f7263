#include "list_widget.h"

#include <algorithm>

void EmptyList(ListWidget& list) {
    while (list.DeleteString(0) != -1) {
    }
}

std::string TextAt(const ListWidget& list, int32_t index) {
    std::string text;
    list.GetText(index, text);
    return text;
}

int32_t MemoryListWidget::GetCount() const { return static_cast<int32_t>(entries_.size()); }

int32_t MemoryListWidget::GetText(int32_t index, std::string& out) const {
    if (index < 0 || index >= GetCount()) {
        return -1;
    }
    out = entries_[static_cast<size_t>(index)];
    return static_cast<int32_t>(out.size());
}

int32_t MemoryListWidget::InsertString(int32_t index, std::string_view text) {
    if (index == -1) {
        index = GetCount();
    }
    if (index < 0 || index > GetCount()) {
        return -1;
    }
    entries_.insert(entries_.begin() + index, std::string(text));
    if (selected_ != -1 && index <= selected_) {
        ++selected_;
    }
    return index;
}

int32_t MemoryListWidget::AddString(std::string_view text) {
    if (!sorted_) {
        return InsertString(-1, text);
    }
    // Byte order (std::string compares as unsigned char); equal texts keep
    // the order they came in.
    auto place = std::upper_bound(entries_.begin(), entries_.end(), text,
                                  [](std::string_view t, const std::string& e) { return t < e; });
    return InsertString(static_cast<int32_t>(place - entries_.begin()), text);
}

int32_t MemoryListWidget::DeleteString(int32_t index) {
    if (index < 0 || index >= GetCount()) {
        return -1;
    }
    entries_.erase(entries_.begin() + index);
    if (index == selected_) {
        selected_ = -1;
    } else if (index < selected_) {
        --selected_;
    }
    return GetCount();
}

void MemoryListWidget::SelectAsUser(int32_t index) {
    selected_ = (index >= 0 && index < GetCount()) ? index : -1;
}
