#include "list_widget.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

MemoryListWidget Make(std::initializer_list<const char*> texts, bool sorted = false) {
    MemoryListWidget list(sorted);
    for (const char* t : texts) {
        list.InsertString(-1, t);
    }
    return list;
}

struct InsertCase {
    int32_t index;
    int32_t result;
    std::vector<std::string> after;
};

class InsertString : public testing::TestWithParam<InsertCase> {};

TEST_P(InsertString, PlacesTheTextOrFailsWithoutEffect) {
    MemoryListWidget list = Make({"A", "B"});
    EXPECT_EQ(list.InsertString(GetParam().index, "X"), GetParam().result);
    EXPECT_EQ(list.Entries(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Indices, InsertString,
    testing::Values(InsertCase{-1, 2, {"A", "B", "X"}}, InsertCase{0, 0, {"X", "A", "B"}},
                    InsertCase{1, 1, {"A", "X", "B"}}, InsertCase{2, 2, {"A", "B", "X"}},
                    InsertCase{3, -1, {"A", "B"}}, InsertCase{5, -1, {"A", "B"}},
                    InsertCase{-2, -1, {"A", "B"}}));

TEST(MemoryListWidget, TextAndDeleteOutsideTheListFail) {
    MemoryListWidget list = Make({"A"});
    std::string out = "untouched";
    EXPECT_EQ(list.GetText(1, out), -1);
    EXPECT_EQ(list.GetText(-1, out), -1);
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(list.DeleteString(1), -1);
    EXPECT_EQ(list.DeleteString(-1), -1);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetText(0, out), 1);
    EXPECT_EQ(out, "A");
    EXPECT_EQ(list.DeleteString(0), 0);
}

TEST(MemoryListWidget, SelectionStaysWithItsEntry) {
    MemoryListWidget list = Make({"A", "B", "C"});
    EXPECT_EQ(list.GetCurSel(), -1); // nothing is selected until the user selects
    list.SelectAsUser(1);
    list.DeleteString(0); // before it: moves the index
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_EQ(TextAt(list, 0), "B");
    list.InsertString(0, "Z"); // before it again
    EXPECT_EQ(list.GetCurSel(), 1);
    list.InsertString(-1, "Y"); // appended after it: no change
    list.DeleteString(3);       // deleted after it: no change
    EXPECT_EQ(list.GetCurSel(), 1);
    list.DeleteString(1); // the selected entry itself
    EXPECT_EQ(list.GetCurSel(), -1);
}

TEST(MemoryListWidget, InsertingAtTheSelectedIndexPushesTheSelectionOn) {
    MemoryListWidget list = Make({"A", "B"});
    list.SelectAsUser(1);
    list.InsertString(1, "X");
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_EQ(TextAt(list, 2), "B");
}

TEST(MemoryListWidget, SortedAddUsesByteOrderAfterEqualTexts) {
    MemoryListWidget list(/*sorted=*/true);
    for (const char* t : {"11", "01", "100", "10", "\x80", "z", "10"}) {
        list.AddString(t);
    }
    EXPECT_EQ(list.Entries(),
              (std::vector<std::string>{"01", "10", "10", "100", "11", "z", "\x80"}));
    // An equal text goes after the ones already there, so a selection on the
    // first "10" is not moved by adding another.
    list.SelectAsUser(1);
    EXPECT_EQ(list.AddString("10"), 3);
    EXPECT_EQ(list.GetCurSel(), 1);
    // InsertString never sorts, not even in a sorted list.
    list.InsertString(0, "zz");
    EXPECT_EQ(TextAt(list, 0), "zz");
}

TEST(MemoryListWidget, LongEntriesAreKeptWhole) {
    MemoryListWidget list;
    const std::string line = "#PLAY " + std::string(1000, 'c');
    list.AddString(line);
    EXPECT_EQ(TextAt(list, 0), line);
}

TEST(MemoryListWidget, EmptyListDeletesEverything) {
    MemoryListWidget list = Make({"A", "B", "C"});
    EmptyList(list);
    EXPECT_EQ(list.GetCount(), 0);
}

} // namespace

namespace {

// The block storage must behave like one flat list, also across block
// boundaries: compare against a plain vector through a long mixed run.
TEST(MemoryListWidget, ManyEditsMatchAFlatList) {
    MemoryListWidget list;
    MemoryListWidget sorted(/*sorted=*/true);
    std::vector<std::string> flat;
    std::vector<std::string> flatSorted;
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int step = 0; step < 20000; ++step) {
        const std::string text = std::to_string(next() % 5000);
        const uint32_t op = next() % 10;
        if (op < 6) {
            const auto at = static_cast<int32_t>(next() % (flat.size() + 1));
            ASSERT_EQ(list.InsertString(at, text), at);
            flat.insert(flat.begin() + at, text);
        } else if (!flat.empty()) {
            const auto at = static_cast<int32_t>(next() % flat.size());
            ASSERT_EQ(list.DeleteString(at), static_cast<int32_t>(flat.size()) - 1);
            flat.erase(flat.begin() + at);
        }
        sorted.AddString(text);
        flatSorted.insert(std::upper_bound(flatSorted.begin(), flatSorted.end(), text), text);
    }
    EXPECT_EQ(list.Entries(), flat);
    EXPECT_EQ(sorted.Entries(), flatSorted);
    for (size_t i = 0; i < flat.size(); i += 97) {
        EXPECT_EQ(TextAt(list, static_cast<int32_t>(i)), flat[i]);
    }
    EmptyList(list);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.InsertString(0, "again"), 0);
}

} // namespace

namespace {

TEST(ListTexts, GivesEveryEntryInOrder) {
    MemoryListWidget list;
    EXPECT_TRUE(ListTexts(list).empty());
    for (const char* t : {"b", "", "a"}) {
        list.InsertString(-1, t);
    }
    EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"b", "", "a"}));
}

} // namespace
