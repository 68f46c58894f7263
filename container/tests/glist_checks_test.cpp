// The misuse checks of a checked build: each misuse stops the program with a
// line that says how to fix the caller, and proper use never trips them.
#include "container/glist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

static_assert(GLLIST_CHECKS, "this test is built against the checked list");

namespace {

class NumberBucket : public GBucket {
public:
    explicit NumberBucket(int v) : value(v) {}
    int Compare(const GBucket& key) const override {
        return static_cast<const NumberBucket&>(key).value == value ? 0 : 1;
    }
    int value;
};

class OtherBucket : public GBucket {
public:
    int Compare(const GBucket&) const override { return 0; }
};

void Fill(GLList& list, std::initializer_list<int> values) {
    for (int v : values) {
        list.Append(new NumberBucket(v));
    }
}

struct MisuseCase {
    const char* name;
    void (*misuse)();
    const char* message; // a regular expression for the line on standard error
};

class GLListMisuse : public testing::TestWithParam<MisuseCase> {};

TEST_P(GLListMisuse, StopsWithAMessageForTheCaller) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(GetParam().misuse(), std::string("GLList misuse: .*") + GetParam().message);
}

void PrintTo(const MisuseCase& c, std::ostream* os) {
    *os << c.name;
}

// The buckets the misuse leaves behind are never freed: the process dies.
const MisuseCase kMisuses[] = {
    {"AppendTwice",
     [] {
         GLList list;
         auto* b = new NumberBucket(1);
         list.Append(b);
         list.Append(b); // would link the tail to itself
     },
     "Append was given a bucket that is still in a list; take it out with PopFront or Remove"},
    {"AppendTheTailOfAnotherList",
     [] {
         GLList first;
         GLList second;
         Fill(first, {1});
         second.Append(first.Tail());
     },
     "still in a list"},
    {"AppendABucketWithANext",
     [] {
         GLList list;
         auto* a = new NumberBucket(1);
         a->SetNext(new NumberBucket(2));
         list.Append(a);
     },
     "Append was given a bucket whose next is set; clear it with SetNext\\(nullptr\\)"},
    {"AppendNull",
     [] {
         GLList list;
         list.Append(nullptr);
     },
     "Append was given a null bucket"},
    {"DeleteALinkedBucket",
     [] {
         GLList list;
         Fill(list, {1, 2});
         delete list.Tail();
     },
     "a bucket was deleted while it is still in a list; take it out with PopFront or Remove"},
    {"NextAfterRemoveDuringTheWalk",
     [] {
         GLList list;
         Fill(list, {1, 2, 3});
         for (GBucket* b = list.First(); b != nullptr; b = list.Next()) {
             delete list.Remove(NumberBucket(2));
         }
     },
     "Next was called after the list changed during its walk"},
    {"NextAfterPopFrontOfAnotherBucket",
     [] {
         GLList list;
         Fill(list, {1, 2, 3});
         list.First();
         list.Next();
         delete list.PopFront();
         list.Next();
     },
     "Next was called after the list changed"},
    {"NextAfterAppendDuringTheWalk",
     [] {
         GLList list;
         Fill(list, {1});
         for (GBucket* b = list.First(); b != nullptr; b = list.Next()) {
             list.Append(new NumberBucket(9));
         }
     },
     "Next was called after the list changed"},
    {"RemoveInsideBuckets",
     [] {
         GLList list;
         Fill(list, {1, 2, 3});
         for (NumberBucket& b : Buckets<NumberBucket>(list)) {
             if (b.value == 1) {
                 delete list.Remove(b); // the walk would read the freed bucket next
             }
         }
     },
     "a list was changed while Buckets\\(\\) walked it"},
    {"BucketsOfTheWrongClass",
     [] {
         GLList list;
         Fill(list, {1});
         for (OtherBucket& b : Buckets<OtherBucket>(list)) {
             (void)b;
         }
     },
     "a list was walked as a bucket class that one of its buckets does not have"},
    {"FirstOfTheWrongClass",
     [] {
         GLList list;
         Fill(list, {1});
         list.First<OtherBucket>();
     },
     "walked as a bucket class"},
};

INSTANTIATE_TEST_SUITE_P(Checks, GLListMisuse, testing::ValuesIn(kMisuses),
                         [](const testing::TestParamInfo<MisuseCase>& info) {
                             return std::string(info.param.name);
                         });

// Everything the song code does with its lists passes the checks.
TEST(GLListChecks, ProperUseIsNotStopped) {
    GLList list;
    Fill(list, {1, 2, 3});

    // Remove, then a new walk from First.
    for (GBucket* b = list.First(); b != nullptr; b = list.Next()) {
        if (static_cast<NumberBucket*>(b)->value == 2) {
            delete list.Remove(NumberBucket(2));
            break;
        }
    }
    std::vector<int> values;
    for (NumberBucket* b = list.First<NumberBucket>(); b != nullptr;
         b = list.Next<NumberBucket>()) {
        values.push_back(b->value);
    }
    EXPECT_EQ(values, (std::vector<int>{1, 3}));

    // A walk that ended may be followed by changes, and Next stays null.
    list.Append(new NumberBucket(4));
    EXPECT_EQ(list.Next(), nullptr);

    // A bucket moves from one list to another through PopFront and Append.
    GLList other;
    other.Append(list.PopFront());
    EXPECT_EQ(other.Count(), 1);
    EXPECT_EQ(list.Count(), 2);

    // A popped or removed bucket may be deleted alone, and a key is never linked.
    delete list.PopFront();
    NumberBucket key(4);
    delete list.Remove(key);
    EXPECT_EQ(list.Count(), 0);
    list.Append(new NumberBucket(5)); // the list is as new, and the list frees it
    EXPECT_EQ(list.Head(), list.Tail());

    // Changes between two typed walks.
    values.clear();
    for (const NumberBucket& b : Buckets<const NumberBucket>(other)) {
        values.push_back(b.value);
    }
    other.Append(new NumberBucket(6));
    for (const NumberBucket& b : Buckets<const NumberBucket>(other)) {
        values.push_back(b.value);
    }
    EXPECT_EQ(values, (std::vector<int>{1, 1, 6}));
}

} // namespace
