/*
 * Exercises the bucket list through its public calls: order, count, cursor, unlinking, ownership
 * and the texts it prints. TestBucket notes its value in a multiset when it dies, so a bucket
 * freed twice or not at all shows up in the counts. Fill builds lists of such buckets, Walk reads
 * them back through First and Next and so moves the list's cursor, and AppendCapturing returns
 * what Append printed. GLListTestPeer sets head or tail alone, to reach half-empty states for the
 * diagnostics.
 */
#include "container/glist.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A friend of GLList. It writes one pointer and leaves the other, and count, as they were, so the
// list is inconsistent until the test repairs it.
struct GLListTestPeer {
    static void SetHead(GLList& list, GBucket* b) { list.head = b; }
    static void SetTail(GLList& list, GBucket* b) { list.tail = b; }
};

namespace {

// A bucket with a value that records its own deletion.
class TestBucket : public GBucket {
public:
    // The multiset must outlive the bucket, so tests declare it before the list that will free the
    // buckets. Null means the deletion is not recorded, as for search keys.
    TestBucket(int v, std::multiset<int>* deleted = nullptr) : value(v), deleted_(deleted) {}
    ~TestBucket() override {
        if (deleted_ != nullptr) {
            deleted_->insert(value);
        }
    }
    // The cast is unchecked, so the key has to be a TestBucket. The result tells equal from
    // unequal and gives no order.
    int Compare(const GBucket& key) const override {
        return static_cast<const TestBucket&>(key).value == value ? 0 : 1;
    }
    int value;

private:
    std::multiset<int>* deleted_;
};

// Restarts the list's cursor and leaves it null at the end, so a test that cares about the cursor
// must read it before calling this. The list may hold nothing but TestBuckets.
std::vector<int> Walk(GLList& list) {
    std::vector<int> values;
    for (GBucket* b = list.First(); b != nullptr; b = list.Next()) {
        values.push_back(static_cast<TestBucket*>(b)->value);
    }
    return values;
}

// The bucket must not be null; callers check that first or know that the list has one.
int ValueOf(GBucket* b) {
    return static_cast<TestBucket*>(b)->value;
}

// Appends and captures what the list printed.
std::string AppendCapturing(GLList& list, GBucket* bucket) {
    // Append's diagnostics go to standard output, so capturing that stream alone is enough, and an
    // empty result means that it printed nothing.
    testing::internal::CaptureStdout();
    list.Append(bucket);
    return testing::internal::GetCapturedStdout();
}

// The list owns the buckets made here and frees those that are not taken out again.
void Fill(GLList& list, std::initializer_list<int> values, std::multiset<int>* deleted = nullptr) {
    for (int v : values) {
        list.Append(new TestBucket(v, deleted));
    }
}

TEST(GLList, EmptyListGivesNullEverywhere) {
    GLList list;
    TestBucket key(1);
    EXPECT_EQ(list.First(), nullptr);
    // First left the cursor null on the empty list, so Next has nowhere to go and gives null.
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.Find(key), nullptr);
    EXPECT_EQ(list.Remove(key), nullptr);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
}

TEST(GLList, AppendKeepsOrderAndCountSilently) {
    GLList list;
    EXPECT_EQ(AppendCapturing(list, new TestBucket(1)), "");
    EXPECT_EQ(AppendCapturing(list, new TestBucket(2)), "");
    EXPECT_EQ(AppendCapturing(list, new TestBucket(3)), "");
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(ValueOf(list.Tail()), 3);
    EXPECT_EQ(list.Tail()->GetNext(), nullptr);
}

TEST(GLList, NextStaysNullAfterTheEndUntilFirst) {
    GLList list;
    Fill(list, {1, 2});
    ASSERT_EQ(ValueOf(list.First()), 1);
    ASSERT_EQ(ValueOf(list.Next()), 2);
    // This call steps off the last bucket; the next one starts from a null cursor and must stay
    // there.
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(ValueOf(list.First()), 1);
}

TEST(GLList, FindAndRemoveTakeTheFirstMatchAndFindLeavesTheCursor) {
    std::multiset<int> deleted;
    GLList list;
    Fill(list, {5, 2, 5}, &deleted);
    // Address of the 2, taken before the removal: it is where the cursor should stay and what head
    // should become.
    GBucket* second = list.First()->GetNext();
    list.Next(); // cursor on the 2
    TestBucket key(5);
    EXPECT_EQ(list.Find(key), list.Head());
    EXPECT_EQ(list.Cursor(), second);
    // Both 5s match, and the one at head goes first. That leaves 2, 5 with the cursor still on the
    // 2, since the cursor's bucket was not the one unlinked.
    GBucket* removed = list.Remove(key);
    EXPECT_EQ(removed->GetNext(), nullptr);
    EXPECT_EQ(list.Head(), second);
    EXPECT_EQ(list.Count(), 2);
    delete removed; // deletes that bucket alone
    EXPECT_EQ(deleted, (std::multiset<int>{5}));
}

// Remove at each position: what is left and where head and tail point.
struct RemoveCase {
    // Value of the key searched for; a value that is not in the list stands for a search without a
    // match.
    int removed;
    std::vector<int> left;
    int head, tail; // 0 for null
};

class GLListRemove : public testing::TestWithParam<RemoveCase> {};

// Checks the chain, count, head and tail after one Remove, then appends once more, because a stale
// tail would show up only when something is linked behind it.
TEST_P(GLListRemove, LeavesAConsistentList) {
    const RemoveCase& c = GetParam();
    GLList list;
    Fill(list, {1, 2, 3});
    TestBucket key(c.removed);
    GBucket* removed = list.Remove(key);
    // The list holds 1 to 3, so the value alone tells whether a match is due.
    if (c.removed >= 1 && c.removed <= 3) {
        ASSERT_NE(removed, nullptr);
        EXPECT_EQ(removed->GetNext(), nullptr);
        delete removed;
    } else {
        EXPECT_EQ(removed, nullptr);
    }
    EXPECT_EQ(Walk(list), c.left);
    EXPECT_EQ(list.Count(), static_cast<int>(c.left.size()));
    EXPECT_EQ(list.Head() ? ValueOf(list.Head()) : 0, c.head);
    EXPECT_EQ(list.Tail() ? ValueOf(list.Tail()) : 0, c.tail);
    // At most one of three buckets is gone, so tail cannot be null here.
    EXPECT_EQ(list.Tail()->GetNext(), nullptr);
    // The list stays usable: a following Append prints nothing and links last.
    EXPECT_EQ(AppendCapturing(list, new TestBucket(9)), "");
    EXPECT_EQ(ValueOf(list.Tail()), 9);
    EXPECT_EQ(Walk(list).back(), 9);
}

// Printed by GoogleTest in place of the case's raw bytes.
void PrintTo(const RemoveCase& c, std::ostream* os) {
    *os << "remove " << c.removed << " from [1, 2, 3]";
}

// Covers the different ways through Remove: 1 is at head and goes through PopFront, 2 has a
// neighbour on both sides, 3 makes tail step back to 2, and 7 matches nothing and leaves the list
// whole.
INSTANTIATE_TEST_SUITE_P(Positions, GLListRemove,
                         testing::Values(RemoveCase{1, {2, 3}, 2, 3}, RemoveCase{2, {1, 3}, 1, 3},
                                         RemoveCase{3, {1, 2}, 1, 2},
                                         RemoveCase{7, {1, 2, 3}, 1, 3}),
                         [](const testing::TestParamInfo<RemoveCase>& info) {
                             // GoogleTest wants unique names made of letters and digits here, so
                             // the cases become Bucket1, Bucket2, Bucket3 and NoMatch7.
                             const int v = info.param.removed;
                             return v >= 1 && v <= 3 ? "Bucket" + std::to_string(v)
                                                     : "NoMatch" + std::to_string(v);
                         });

// PopFront until the list is empty: after each pop the list is consistent,
// and once it is empty, appending works as on a new list.
TEST(GLList, PopFrontKeepsTheInvariantsDownToEmpty) {
    std::multiset<int> deleted;
    GLList list;
    Fill(list, {1, 2, 3}, &deleted);
    const std::vector<std::vector<int>> left = {{2, 3}, {3}, {}};
    for (size_t i = 0; i < left.size(); ++i) {
        GBucket* taken = list.PopFront();
        ASSERT_NE(taken, nullptr);
        // Values start at 1 and the index at 0, so the pop at index 0 gives 1 and the one at index
        // 2 gives 3.
        EXPECT_EQ(ValueOf(taken), static_cast<int>(i) + 1);
        EXPECT_EQ(taken->GetNext(), nullptr);
        delete taken;
        EXPECT_EQ(Walk(list), left[i]);
        EXPECT_EQ(list.Count(), static_cast<int>(left[i].size()));
        EXPECT_EQ(list.Head() == nullptr, list.Tail() == nullptr);
        // After the third pop head and tail are null and ValueOf would read through them.
        if (!left[i].empty()) {
            EXPECT_EQ(ValueOf(list.Head()), left[i].front());
            // Pops take from the front, so tail stays on the 3 until that bucket itself is popped.
            EXPECT_EQ(ValueOf(list.Tail()), 3);
            EXPECT_EQ(list.Tail()->GetNext(), nullptr);
        }
    }
    EXPECT_EQ(deleted, (std::multiset<int>{1, 2, 3}));
    EXPECT_EQ(list.PopFront(), nullptr); // empty: nothing to give, nothing changes
    EXPECT_EQ(list.Count(), 0);
}

// Pop the only bucket, delete it, append again: the list must not link the
// new bucket behind the freed one (AddressSanitizer builds see the write).
TEST(GLList, AppendAfterPoppingAndDeletingTheOnlyBucket) {
    GLList list;
    Fill(list, {1});
    delete list.PopFront();
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    auto* fresh = new TestBucket(2);
    EXPECT_EQ(AppendCapturing(list, fresh), "");
    EXPECT_EQ(list.Head(), fresh);
    EXPECT_EQ(list.Tail(), fresh);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(Walk(list), (std::vector<int>{2}));
}

// The cursor survives changes elsewhere in the list, and never points at a
// bucket that was handed back to the caller.
TEST(GLList, UnlinkingTheCursorsBucketClearsTheCursor) {
    // The lambdas capture nothing, which lets them convert to the plain function pointer unlink.
    struct Case {
        const char* name;
        int cursorOn; // value the cursor is moved onto
        GBucket* (*unlink)(GLList&);
        bool cursorCleared;
    };
    const Case cases[] = {
        {"PopFront of the cursor's bucket", 1, [](GLList& l) { return l.PopFront(); }, true},
        {"PopFront of another bucket", 2, [](GLList& l) { return l.PopFront(); }, false},
        {"Remove of the cursor's bucket", 2, [](GLList& l) { return l.Remove(TestBucket(2)); },
         true},
        {"Remove of another bucket", 2, [](GLList& l) { return l.Remove(TestBucket(3)); }, false},
    };
    for (const Case& c : cases) {
        GLList list;
        Fill(list, {1, 2, 3});
        // Stops with the cursor on the wanted bucket. The value must be in the list, or ValueOf
        // would be handed null at the end.
        for (GBucket* b = list.First(); ValueOf(b) != c.cursorOn; b = list.Next()) {
        }
        GBucket* cursorBefore = list.Cursor();
        // The unlinked bucket is freed before the cursor is looked at; the comparison below uses
        // addresses and does not read the bucket.
        delete c.unlink(list);
        EXPECT_EQ(list.Cursor(), c.cursorCleared ? nullptr : cursorBefore) << c.name;
        // Next is tried only on a cleared cursor. On a surviving one a checked build would abort,
        // because the list has changed since First.
        if (c.cursorCleared) {
            EXPECT_EQ(list.Next(), nullptr) << c.name;
        }
    }
}

TEST(GLList, AppendingANullBucketChangesNothing) {
    // The macro is 0 or 1, so both kinds of build compile the rest of the test and only unchecked
    // ones run it.
    if (GLLIST_CHECKS) {
        GTEST_SKIP() << "checked builds stop the program on a null bucket";
    }
    GLList list;
    Fill(list, {1});
    EXPECT_EQ(AppendCapturing(list, nullptr), "");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(ValueOf(list.Tail()), 1);
    // Shows that the null bucket left tail alone: the 2 still lands behind the 1.
    EXPECT_EQ(AppendCapturing(list, new TestBucket(2)), "");
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 2}));
}

// Shares no class with TestBucket except GBucket, which makes it a wrong type for the lists filled
// here.
class OtherBucket : public GBucket {
public:
    int Compare(const GBucket&) const override { return 0; }
};

TEST(GLList, BucketsWalksInOrderWithoutTouchingTheCursor) {
    GLList list;
    Fill(list, {1, 2, 3});
    list.First();
    GBucket* cursor = list.Next(); // on the 2
    std::vector<std::pair<int, int>> pairs;
    // Two walks of one list run at once, which works because each iterator holds its own position.
    // Outer 1 pairs with 2 and 3, outer 2 with 3, and outer 3 with nothing.
    for (TestBucket& outer : Buckets<TestBucket>(list)) {
        for (const TestBucket& inner : Buckets<const TestBucket>(list)) {
            if (inner.value > outer.value) {
                pairs.emplace_back(outer.value, inner.value);
            }
        }
    }
    for (TestBucket& b : Buckets<TestBucket>(list)) {
        b.value *= 10; // the walk gives the listed buckets, not copies
    }
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{1, 2}, {1, 3}, {2, 3}}));
    EXPECT_EQ(Walk(list), (std::vector<int>{10, 20, 30}));
    list.First();
    list.Next();
    EXPECT_EQ(list.Cursor(), cursor);

    GLList empty;
    // An empty list's head is null, the same position that end holds, so the loop body would not
    // run.
    EXPECT_EQ(Buckets<TestBucket>(empty).begin(), Buckets<TestBucket>(empty).end());
}

TEST(GLList, TypedWalkAndFindGiveTheBucketClass) {
    GLList list;
    Fill(list, {4, 5});
    std::vector<int> values;
    for (TestBucket* b = list.First<TestBucket>(); b != nullptr; b = list.Next<TestBucket>()) {
        values.push_back(b->value);
    }
    EXPECT_EQ(values, (std::vector<int>{4, 5}));
    EXPECT_EQ(list.Next<TestBucket>(), nullptr);
    // The temporary key lasts until the end of this statement, which is enough because the result
    // is the listed bucket and not the key.
    TestBucket* found = list.FindAs(TestBucket(5));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, list.Tail());
    EXPECT_EQ(list.FindAs(TestBucket(6)), nullptr);
    GLList empty;
    // With no bucket there is no class to check, so even an unrelated type gives null and does not
    // abort.
    EXPECT_EQ(empty.First<OtherBucket>(), nullptr);
}

TEST(GLList, RemovingTheOnlyBucketEmptiesTheList) {
    GLList list;
    Fill(list, {4});
    TestBucket key(4);
    // The match is at head, so Remove hands over to PopFront, which has to clear tail as well.
    delete list.Remove(key);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    EXPECT_EQ(list.Count(), 0);
    auto* fresh = new TestBucket(8);
    EXPECT_EQ(AppendCapturing(list, fresh), "");
    EXPECT_EQ(list.Head(), fresh);
    EXPECT_EQ(list.Tail(), fresh);
}

TEST(GLList, AppendBehindATailWithANextWarnsAndReplacesTheLink) {
    std::multiset<int> deleted;
    GLList list;
    Fill(list, {1}, &deleted);
    auto* stray = new TestBucket(50, &deleted);
    // Leaves the list with 1 as tail and 50 hanging behind it, uncounted and without an owner.
    // Checked builds let the next Append through, because they examine the bucket being appended
    // and not the one behind tail.
    list.Tail()->SetNext(stray);
    EXPECT_EQ(AppendCapturing(list, new TestBucket(2, &deleted)),
              "Error, Last bucket has a next\n");
    // The new link replaced the old one, so the chain is 1, 2 and the 50 can no longer be reached
    // from the list.
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 2}));
    // No longer linked, so the list will not free it.
    delete stray;
}

TEST(GLList, AppendReportsAHalfEmptyListAndCarriesOn) {
    {
        // tail set, head null: the new bucket goes behind tail and becomes head.
        TestBucket orphan(1);
        // Declared after orphan and so destroyed before it. The list frees the added bucket, while
        // orphan, which never became head, is left to its scope.
        GLList list;
        GLListTestPeer::SetTail(list, &orphan);
        auto* added = new TestBucket(2);
        EXPECT_EQ(AppendCapturing(list, added), "Error, First NULL, but last not\n");
        EXPECT_EQ(orphan.GetNext(), added);
        EXPECT_EQ(list.Head(), added);
        EXPECT_EQ(list.Tail(), added);
        // Otherwise orphan's destructor would follow its next and delete the added bucket a second
        // time.
        orphan.SetNext(nullptr);
    }
    {
        // head set, tail null: the new bucket becomes tail only.
        TestBucket first(1);
        GLList list;
        GLListTestPeer::SetHead(list, &first);
        auto* added = new TestBucket(2);
        EXPECT_EQ(AppendCapturing(list, added), "Error, Last NULL, but first not\n");
        EXPECT_EQ(list.Head(), &first);
        EXPECT_EQ(list.Tail(), added);
        GLListTestPeer::SetHead(list, added); // let the list free only what it owns
    }
}

TEST(GLList, ChainDeleteOfALinkedBucketDeletesEveryFollowerOnce) {
    std::multiset<int> deleted;
    // The chain is linked by hand with SetNext and no GLList, so the buckets have no owner and
    // checked builds allow the delete.
    auto* first = new TestBucket(1, &deleted);
    GBucket* last = first;
    // Long enough that a recursive chain delete would overflow the stack.
    for (int i = 2; i <= 1'000'000; ++i) {
        auto* b = new TestBucket(i, &deleted);
        last->SetNext(b);
        last = b;
    }
    delete first;
    EXPECT_EQ(deleted.size(), 1'000'000u);
    EXPECT_EQ(deleted.count(1), 1u);
    EXPECT_EQ(deleted.count(1'000'000), 1u);
    // The multiset counts repeats and the set does not. Both holding 1,000,000 entries means that
    // no bucket was deleted twice.
    EXPECT_EQ(std::set<int>(deleted.begin(), deleted.end()).size(), 1'000'000u);
}

TEST(GLList, DeletingAListDeletesEachBucketOnce) {
    std::multiset<int> deleted;
    {
        // The inner scope ends the list's life before the deletions are compared.
        GLList list;
        Fill(list, {1, 2, 3}, &deleted);
    }
    EXPECT_EQ(deleted, (std::multiset<int>{1, 2, 3}));
}

TEST(GLList, NullReferenceDiagnostics) {
    struct Case {
        const char* name;
        void (*call)();
        const char* printed;
    };
    const Case cases[] = {
        {"GetNextOf", [] { EXPECT_EQ(GBucket::GetNextOf(nullptr), nullptr); },
         "Error, this (GBucket) is NULL"},
        {"SetNextOf", [] { GBucket::SetNextOf(nullptr, nullptr); },
         "Error, this (GBucket) is NULL"},
        {"FirstOf", [] { EXPECT_EQ(GLList::FirstOf(nullptr), nullptr); },
         "Error, this GLList is NULL\n"},
        {"AppendTo",
         [] {
             // May live on the stack: with a null list nobody takes ownership, and the scope
             // destroys it.
             TestBucket b(1);
             GLList::AppendTo(nullptr, &b);
         },
         "Error, this is NULL\n"},
    };
    for (const Case& c : cases) {
        // Capture starts and ends within one case, so each text is compared on its own, including
        // whether it ends its line.
        testing::internal::CaptureStdout();
        c.call();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.name;
    }
    // The checked forms act normally on real objects, silently.
    GLList list;
    // Made with new because AppendTo hands it to the list, which frees it at the end of the test.
    auto* b = new TestBucket(1);
    testing::internal::CaptureStdout();
    GLList::AppendTo(&list, b);
    EXPECT_EQ(GLList::FirstOf(&list), b);
    EXPECT_EQ(GBucket::GetNextOf(b), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
