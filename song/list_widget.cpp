/*
 * Keeps an ordered list of strings in blocks that split at 512 entries, and offers helpers that
 * work through the ListWidget interface alone. Reading, inserting and deleting check the index
 * first, then share Locate to turn it into a block and offset. Inserts and deletes keep the
 * blocks, the entry count and the selected index in step. Sorting happens only in AddString, whose
 * search relies on entries already being in byte order, an order InsertString does not enforce.
 */
#include "song/list_widget.h"

#include <algorithm>
#include <cstddef>

void EmptyList(ListWidget& list) {
    // DeleteString gives the number left, so removing the last entry yields 0 and the loop runs
    // once more; the call on the empty list then gives -1.
    while (list.DeleteString(0) != -1) {
    }
}

std::string TextAt(const ListWidget& list, int32_t index) {
    std::string text;
    list.GetText(index, text);
    return text;
}

std::vector<std::string> ListTexts(const ListWidget& list) {
    std::vector<std::string> texts(static_cast<size_t>(list.GetCount()));
    for (size_t i = 0; i < texts.size(); ++i) {
        list.GetText(static_cast<int32_t>(i), texts[i]);
    }
    return texts;
}

namespace {
constexpr size_t kBlockSize = 512; // a full block splits in two
}

int32_t MemoryListWidget::GetCount() const {
    return count_;
}

// Takes block sizes off the index until the rest fits. With blocks of 256 and 300 entries, index
// 260 gives block 1, offset 4. The last block accepts any rest, so index == count becomes an
// append position.
MemoryListWidget::Place MemoryListWidget::Locate(int32_t index) const {
    auto rest = static_cast<size_t>(index);
    for (size_t b = 0; b < blocks_.size(); ++b) {
        if (rest < blocks_[b].size() || b + 1 == blocks_.size()) {
            return {b, rest};
        }
        rest -= blocks_[b].size();
    }
    return {0, 0};
}

std::vector<std::string> MemoryListWidget::Entries() const {
    std::vector<std::string> all;
    all.reserve(static_cast<size_t>(count_));
    for (const auto& block : blocks_) {
        all.insert(all.end(), block.begin(), block.end());
    }
    return all;
}

int32_t MemoryListWidget::GetText(int32_t index, std::string& out) const {
    if (index < 0 || index >= count_) {
        return -1;
    }
    const Place p = Locate(index);
    out = blocks_[p.block][p.offset];
    return static_cast<int32_t>(out.size());
}

int32_t MemoryListWidget::InsertString(int32_t index, std::string_view text) {
    if (index == -1) {
        index = count_;
    }
    if (index < 0 || index > count_) {
        return -1;
    }
    if (blocks_.empty()) {
        blocks_.emplace_back();
    }
    const Place p = Locate(index);
    auto& block = blocks_[p.block];
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(p.offset), std::string(text));
    // The upper 256 entries move to a new block right after this one. The resize must come before
    // that insertion, which can invalidate `block`.
    if (block.size() >= kBlockSize) {
        std::vector<std::string> upper(std::make_move_iterator(block.begin() + kBlockSize / 2),
                                       std::make_move_iterator(block.end()));
        block.resize(kBlockSize / 2);
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(p.block) + 1,
                       std::move(upper));
    }
    ++count_;
    // Inserting at the selected index pushes that entry back: with 3 selected, an insert at 3
    // makes it 4, an insert at 4 changes nothing.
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
    // the order they came in. The blocks are in order, so the place is in the
    // first block whose last entry sorts after the text.
    int32_t index = 0;
    for (const auto& block : blocks_) {
        if (!block.empty() && text < block.back()) {
            auto place =
                std::upper_bound(block.begin(), block.end(), text,
                                 [](std::string_view t, const std::string& e) { return t < e; });
            return InsertString(index + static_cast<int32_t>(place - block.begin()), text);
        }
        index += static_cast<int32_t>(block.size());
    }
    return InsertString(-1, text);
}

int32_t MemoryListWidget::DeleteString(int32_t index) {
    if (index < 0 || index >= count_) {
        return -1;
    }
    const Place p = Locate(index);
    auto& block = blocks_[p.block];
    block.erase(block.begin() + static_cast<std::ptrdiff_t>(p.offset));
    // The last block stays even when empty, which is why AddString tests for an empty block before
    // calling back().
    if (block.empty() && blocks_.size() > 1) {
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(p.block));
    }
    --count_;
    if (index == selected_) {
        selected_ = -1;
    } else if (index < selected_) {
        --selected_;
    }
    return count_;
}

void MemoryListWidget::SelectAsUser(int32_t index) {
    selected_ = (index >= 0 && index < count_) ? index : -1;
}
