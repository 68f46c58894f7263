// The bucket list: an intrusive, singly linked list that owns its nodes.
//
// Ownership: a GLList owns every GBucket linked into it. Append takes ownership;
// PopFront and Remove unlink a bucket and hand ownership back to the caller,
// who deletes it. Deleting a bucket that is still linked deletes the whole
// chain behind it, so buckets leave a list unlinked (next null) before anyone
// deletes them one by one.
//
// Invariants, watched by Append's diagnostics: head is null exactly when tail
// is null and count is 0; tail's next is null; walking next from head reaches
// tail after count - 1 steps.
//
// Diagnostics go to standard output as fixed texts and nothing else happens:
// no exception, no error code, the operation carries on.
#pragma once

#include <cstdint>

class GBucket {
public:
    GBucket() = default;
    GBucket(const GBucket&) = delete;
    GBucket& operator=(const GBucket&) = delete;

    // Deletes the chain behind this bucket too (iteratively: a long chain
    // cannot overflow the stack). Each bucket behind it is deleted once.
    virtual ~GBucket();

    // 0 when this bucket equals the key (a bucket of the same class), any
    // other value when it does not. Always called on the listed bucket.
    virtual int Compare(const GBucket& key) const = 0;

    GBucket* GetNext() const { return next; }
    void SetNext(GBucket* bucket) { next = bucket; }

    // Checked forms for callers that hold a possibly null bucket: a member
    // call through a null pointer is undefined in C++, so the null check has
    // to happen before the call. Each prints "Error, this (GBucket) is NULL"
    // (no line end) for a null bucket; GetNextOf then gives null and
    // SetNextOf does nothing.
    static GBucket* GetNextOf(const GBucket* bucket);
    static void SetNextOf(GBucket* bucket, GBucket* next);

private:
    GBucket* next = nullptr;
};

class GLList {
public:
    GLList() = default;
    GLList(const GLList&) = delete;
    GLList& operator=(const GLList&) = delete;

    // Deletes every linked bucket exactly once, unlinking each first.
    virtual ~GLList();

    // Sets the cursor to head and gives it. O(1).
    GBucket* First();
    // Moves the cursor on and gives it; null after the last bucket, and null
    // without change when the cursor is already null. O(1).
    GBucket* Next();
    // First bucket from head whose Compare(key) is 0, or null; the cursor is
    // not touched. O(n), one Compare per bucket passed.
    GBucket* Find(const GBucket& key) const;
    // Links a fresh bucket (next null) behind tail and takes ownership. O(1).
    void Append(GBucket* bucket);
    // Unlinks head and gives it to the caller. Does not touch tail: Remove
    // settles tail first. Must not be called on an empty list. O(1).
    GBucket* PopFront();
    // Unlinks the first bucket whose Compare(key) is 0 and gives it to the
    // caller, or gives null and changes nothing. O(n).
    GBucket* Remove(const GBucket& key);

    // Checked forms for a possibly null list (see GBucket::GetNextOf).
    // FirstOf prints "Error, this GLList is NULL\n" and gives null;
    // AppendTo prints "Error, this is NULL\n" and does nothing.
    static GBucket* FirstOf(GLList* list);
    static void AppendTo(GLList* list, GBucket* bucket);

    int32_t Count() const { return count; }
    GBucket* Head() const { return head; }
    GBucket* Tail() const { return tail; }
    GBucket* Cursor() const { return cursor; }

private:
    friend struct GLListTestPeer; // lets tests build the broken states Append reports

    GBucket* head = nullptr;
    GBucket* tail = nullptr;
    GBucket* cursor = nullptr;
    int32_t count = 0;
};
