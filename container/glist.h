// The bucket list: an intrusive, singly linked list that owns its nodes.
//
// Ownership: a GLList owns every GBucket linked into it. Append takes ownership;
// PopFront and Remove unlink a bucket and hand ownership back to the caller,
// who deletes it. Deleting a bucket that is still linked deletes the whole
// chain behind it, so buckets leave a list unlinked (next null) before anyone
// deletes them one by one.
//
// Invariants, kept by every operation and watched by Append's diagnostics:
// head is null exactly when tail is null and count is 0; tail's next is null;
// walking next from head reaches tail after count - 1 steps.
//
// Diagnostics go to standard output as fixed texts and nothing else happens:
// no exception, no error code, the operation carries on.
//
// Checked builds (GLLIST_CHECKS, on unless NDEBUG is defined) also catch
// misuse that would otherwise corrupt memory: appending a bucket that is still
// in a list, deleting a bucket that is still in a list, changing a list while
// it is walked, walking a list as the wrong bucket class. Each prints one line
// on standard error saying how to fix the caller, then aborts. Release builds
// carry no extra fields and do no extra work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#ifndef GLLIST_CHECKS
#ifdef NDEBUG
#define GLLIST_CHECKS 0
#else
#define GLLIST_CHECKS 1
#endif
#endif

class GLList;

namespace glist_detail {
// Prints "GLList misuse: " + what on standard error and aborts.
[[noreturn]] void Misuse(const char* what);
} // namespace glist_detail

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
    friend class GLList;

    GBucket* next = nullptr;
#if GLLIST_CHECKS
    const GLList* owner = nullptr; // the list this bucket is linked into
#endif
};

// Walks a list from head to tail as buckets of class T (which may be const),
// without touching the list's cursor, so walks of one list may nest:
//     for (ModuleBucket& module : Buckets<ModuleBucket>(song.modules)) { ... }
// The list must not change during the walk; checked builds catch a change and
// a bucket that is not a T.
template <class T> class BucketRange {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        Iterator() = default;
        T& operator*() const;
        T* operator->() const { return &**this; }
        Iterator& operator++();
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return at == other.at; }

    private:
        friend class BucketRange;
        Iterator(const GLList* l, GBucket* b);

        const GLList* list = nullptr;
        GBucket* at = nullptr;
#if GLLIST_CHECKS
        uint32_t changesAtStart = 0;
#endif
    };

    explicit BucketRange(const GLList& walked) : list(walked) {}
    Iterator begin() const;
    Iterator end() const {
        return Iterator(&list, nullptr);
    }

private:
    const GLList& list;
};

template <class T> BucketRange<T> Buckets(const GLList& list) {
    return BucketRange<T>(list);
}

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
    // Links a fresh bucket (next null, in no list) behind tail and takes
    // ownership. A null bucket changes nothing. O(1).
    void Append(GBucket* bucket);
    // Unlinks head and gives it to the caller; when that was the last bucket
    // the list is empty again (tail null too). Null on an empty list. O(1).
    GBucket* PopFront();
    // Unlinks the first bucket whose Compare(key) is 0 and gives it to the
    // caller, or gives null and changes nothing. O(n).
    GBucket* Remove(const GBucket& key);

    // PopFront and Remove leave the cursor where it is, except that a cursor
    // on the bucket they unlink becomes null: the caller may delete that
    // bucket, and a later Next then ends the walk instead of reading it.

    // Typed forms of the walk and the search, for lists that hold only
    // buckets of class T: no cast at the caller, and checked builds verify
    // the class.
    template <class T> T* First() { return As<T>(First()); }
    template <class T> T* Next() { return As<T>(Next()); }
    template <class T> T* FindAs(const T& key) const { return As<T>(Find(key)); }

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
    template <class T> friend class BucketRange;

    template <class T> static T* As(GBucket* bucket);
    // Takes a bucket already cut out of the chain off the list's books:
    // count, the cursor, and in checked builds its owner.
    void Released(GBucket* bucket);

    GBucket* head = nullptr;
    GBucket* tail = nullptr;
    GBucket* cursor = nullptr;
    int32_t count = 0;
#if GLLIST_CHECKS
    uint32_t changes = 0;        // bumped by every Append, PopFront and Remove
    uint32_t changesAtFirst = 0; // changes when First last started a walk
#endif
};

template <class T> T* GLList::As(GBucket* bucket) {
#if GLLIST_CHECKS
    if (bucket != nullptr && dynamic_cast<T*>(bucket) == nullptr) {
        glist_detail::Misuse("a list was walked as a bucket class that one of its buckets does "
                             "not have; walk it as the class its buckets were made with");
    }
#endif
    return static_cast<T*>(bucket);
}

template <class T>
BucketRange<T>::Iterator::Iterator(const GLList* l, GBucket* b)
    : list(l), at(b)
#if GLLIST_CHECKS
      ,
      changesAtStart(l->changes)
#endif
{
}

template <class T> typename BucketRange<T>::Iterator BucketRange<T>::begin() const {
    return Iterator(&list, list.head);
}

template <class T> T& BucketRange<T>::Iterator::operator*() const {
    return *GLList::As<T>(at);
}

template <class T> typename BucketRange<T>::Iterator& BucketRange<T>::Iterator::operator++() {
#if GLLIST_CHECKS
    if (list->changes != changesAtStart) {
        glist_detail::Misuse("a list was changed while Buckets() walked it; collect what to "
                             "append or remove during the walk and change the list after it");
    }
#endif
    at = at->GetNext();
    return *this;
}
