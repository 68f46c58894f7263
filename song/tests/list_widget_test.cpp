/*
 * Checks the in-memory list widget through the shared rule cases, a long seeded run of edits, and
 * small direct tests of the selection and of ListTexts. A shared case reports its problem as text,
 * with nullopt for success. The edit run keeps a plain vector beside each list and changes both in
 * the same step, so the two must agree at the end.
 */
#include "song/list_widget.h"
#include "testsupport/list_widget_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace {

// The rules every list widget keeps (list_widget_cases.h), on the in-memory
// list.
class MemoryListRules : public testing::TestWithParam<ListCase> {};

TEST_P(MemoryListRules, HoldsForTheInMemoryList) {
    MemoryListWidget list(GetParam().sorted);
    const std::optional<std::string> problem =
        RunListCase(GetParam(), list, [&](int32_t row) { list.SelectAsUser(row); });
    EXPECT_EQ(problem, std::nullopt);
}

// GoogleTest accepts just letters, digits and underscores in a parameter name, so "a b-c" becomes
// "a_b_c". Names must stay distinct after this, since duplicates are rejected.
std::string CaseName(const testing::TestParamInfo<ListCase>& info) {
    std::string name;
    for (char c : info.param.name) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryListRules, testing::ValuesIn(ListWidgetCases()), CaseName);

TEST(MemoryListWidget, SelectAsUserOutsideTheListClearsTheSelection) {
    MemoryListWidget list;
    list.InsertString(-1, "A");
    list.SelectAsUser(0);
    list.SelectAsUser(1);
    EXPECT_EQ(list.GetCurSel(), -1);
    list.SelectAsUser(0);
    list.SelectAsUser(-1);
    EXPECT_EQ(list.GetCurSel(), -1);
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
            // The + 1 lets a position equal the size, which appends, and keeps the modulus above
            // zero while the list is empty.
            const auto at = static_cast<int32_t>(next() % (flat.size() + 1));
            ASSERT_EQ(list.InsertString(at, text), at);
            flat.insert(flat.begin() + at, text);
        } else if (!flat.empty()) {
            const auto at = static_cast<int32_t>(next() % flat.size());
            // DeleteString gives the number of entries left, so the expected value is taken from
            // the model before its own erase.
            ASSERT_EQ(list.DeleteString(at), static_cast<int32_t>(flat.size()) - 1);
            flat.erase(flat.begin() + at);
        }
        sorted.AddString(text);
        // Entries sort as text, so "10" comes before "9"; upper_bound puts an equal text after
        // those already there.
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
