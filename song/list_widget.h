// The editor's list boxes as the rest of the program sees them: six
// operations over an ordered list of byte-string entries with at most one
// selected entry. The window adapts a real list box to this interface; the
// model and the file code use nothing else of the window.
//
// Selection rules every implementation keeps: only the user selects an
// entry (the program never does); the selection stays with its entry, so
// inserting or deleting before it moves its index and appending after it
// leaves it alone; deleting the selected entry leaves no selection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ListWidget {
public:
    virtual ~ListWidget() = default;

    // Number of entries.
    virtual int32_t GetCount() const = 0;
    // Copies entry `index` into `out` and gives its length; gives -1 and
    // leaves `out` alone when the index lies outside the list.
    virtual int32_t GetText(int32_t index, std::string& out) const = 0;
    // Puts `text` before entry `index`; -1 (or the count) appends. An index
    // beyond the end fails with -1 and no effect. Never sorts. Gives the
    // index of the new entry.
    virtual int32_t InsertString(int32_t index, std::string_view text) = 0;
    // Appends `text`; a sorted list places it in byte order, after equal
    // texts. Gives the index of the new entry.
    virtual int32_t AddString(std::string_view text) = 0;
    // Removes entry `index` and gives the number left; -1 and no effect
    // when the index lies outside the list.
    virtual int32_t DeleteString(int32_t index) = 0;
    // Index of the selected entry, or -1.
    virtual int32_t GetCurSel() const = 0;
};

// Deletes entry 0 until that fails.
void EmptyList(ListWidget& list);
// The text of entry `index`, empty outside the list.
std::string TextAt(const ListWidget& list, int32_t index);
// Every entry's text, in order.
std::vector<std::string> ListTexts(const ListWidget& list);

// An in-memory list box with the same rules, for batch work and tests.
// Entries are kept in blocks of bounded size, so inserting anywhere (as a
// sorted list does) and reading by index cost O(sqrt n) rather than O(n):
// loading tens of thousands of modules stays fast.
class MemoryListWidget : public ListWidget {
public:
    explicit MemoryListWidget(bool sorted = false) : sorted_(sorted) {}

    int32_t GetCount() const override;
    int32_t GetText(int32_t index, std::string& out) const override;
    int32_t InsertString(int32_t index, std::string_view text) override;
    int32_t AddString(std::string_view text) override;
    int32_t DeleteString(int32_t index) override;
    int32_t GetCurSel() const override { return selected_; }

    // What a click by the user does: selects `index`, or clears the
    // selection for -1 or an index outside the list.
    void SelectAsUser(int32_t index);

    // All entries in order.
    std::vector<std::string> Entries() const;

private:
    struct Place {
        size_t block;
        size_t offset;
    };
    // Where entry `index` (0 <= index <= count) lives; index == count gives
    // the end of the last block.
    Place Locate(int32_t index) const;

    std::vector<std::vector<std::string>> blocks_;
    int32_t count_ = 0;
    bool sorted_;
    int32_t selected_ = -1;
};
