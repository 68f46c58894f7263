/*
 * Runs an owning, singly linked list whose links sit inside the buckets themselves. Append links
 * at the tail; PopFront and Remove cut a bucket out, then call Released to settle the count and
 * the cursor, and the list's destructor frees whatever is left. First and Next share one cursor
 * per list, so a walk starts with First, while Find follows the chain without it. With
 * GLLIST_CHECKS on, a bucket also records its owner and the list counts its changes, and misuse
 * ends in an abort.
 */
#include "container/glist.h"

#include <cstdlib>
#include <iostream>

void glist_detail::Misuse(const char* what) {
    std::cerr << "GLList misuse: " << what << std::endl;
    std::abort();
}

GBucket::~GBucket() {
#if GLLIST_CHECKS
    // Released and ~GLList both clear owner, so a bucket that left its list through them passes
    // this test.
    if (owner != nullptr) {
        glist_detail::Misuse("a bucket was deleted while it is still in a list; take it out "
                             "with PopFront or Remove first, or let the list delete it");
    }
#endif
    // Each successor is unlinked before it is deleted, so its own destructor
    // finds next null and the chain is freed by this loop, not by recursion.
    GBucket* rest = next;
    next = nullptr;
    while (rest != nullptr) {
        // Read before the delete below frees rest.
        GBucket* after = rest->next;
        rest->next = nullptr;
#if GLLIST_CHECKS
        // Tested ahead of the delete so that the message names the chain; the bucket's own
        // destructor would report a plain delete of a linked bucket.
        if (rest->owner != nullptr) {
            glist_detail::Misuse("a bucket's chain reached a bucket that is still in a list; "
                                 "clear a bucket's next before deleting it");
        }
#endif
        delete rest;
        rest = after;
    }
}

GBucket* GBucket::GetNextOf(const GBucket* bucket) {
    if (bucket == nullptr) {
        std::cout << "Error, this (GBucket) is NULL";
        return nullptr;
    }
    return bucket->GetNext();
}

void GBucket::SetNextOf(GBucket* bucket, GBucket* next) {
    if (bucket == nullptr) {
        std::cout << "Error, this (GBucket) is NULL";
        return;
    }
    bucket->SetNext(next);
}

// Moves head on and cuts the link before each delete. Without the cut, the first delete would free
// the whole chain and leave head pointing at a freed bucket.
GLList::~GLList() {
    while (head != nullptr) {
        GBucket* bucket = head;
        head = bucket->GetNext();
        bucket->SetNext(nullptr);
#if GLLIST_CHECKS
        bucket->owner = nullptr;
#endif
        delete bucket;
    }
}

GBucket* GLList::First() {
#if GLLIST_CHECKS
    // A new walk accepts the list as it is now; only changes after this point stop Next.
    changesAtFirst = changes;
#endif
    cursor = head;
    return cursor;
}

GBucket* GLList::Next() {
    // Comes before the change check, so a walk that has ended may be followed by changes and Next
    // still gives null.
    if (cursor == nullptr) {
        return nullptr;
    }
#if GLLIST_CHECKS
    if (changes != changesAtFirst) {
        glist_detail::Misuse("Next was called after the list changed during its walk; change "
                             "the list after the walk, or start the walk again with First");
    }
#endif
    cursor = cursor->GetNext();
    return cursor;
}

GBucket* GLList::Find(const GBucket& key) const {
    for (GBucket* b = head; b != nullptr; b = b->GetNext()) {
        if (b->Compare(key) == 0) {
            return b;
        }
    }
    return nullptr;
}

void GLList::Append(GBucket* bucket) {
    if (bucket == nullptr) {
#if GLLIST_CHECKS
        glist_detail::Misuse("Append was given a null bucket; append a bucket made with new");
#endif
        return; // linking nothing would leave count one ahead of the chain
    }
#if GLLIST_CHECKS
    if (bucket->owner != nullptr) {
        glist_detail::Misuse("Append was given a bucket that is still in a list; take it out "
                             "with PopFront or Remove first");
    }
    // The bucket becomes tail and count rises by one, so a chain behind it would break both.
    if (bucket->next != nullptr) {
        glist_detail::Misuse("Append was given a bucket whose next is set; clear it with "
                             "SetNext(nullptr) before appending");
    }
    bucket->owner = this;
    ++changes;
#endif
    if (tail != nullptr) {
        if (head == nullptr) {
            std::cout << "Error, First NULL, but last not\n";
        }
        if (tail->GetNext() != nullptr) {
            std::cout << "Error, Last bucket has a next\n";
        }
        // Overwrites whatever tail linked to; buckets that hung there drop out of the chain
        // without being deleted.
        tail->SetNext(bucket);
    } else if (head != nullptr) {
        std::cout << "Error, Last NULL, but first not\n";
    }
    tail = bucket;
    if (head == nullptr) {
        head = bucket;
    }
    ++count;
}

GBucket* GLList::PopFront() {
    GBucket* taken = head;
    if (taken == nullptr) {
        return nullptr;
    }
    head = taken->GetNext();
    if (head == nullptr) {
        tail = nullptr; // else the next Append would link behind a bucket the caller owns
    }
    // Cut after head has taken the link. The caller can then delete this bucket without deleting
    // the rest of the list.
    taken->SetNext(nullptr);
    Released(taken);
    return taken;
}

void GLList::Released(GBucket* bucket) {
    if (cursor == bucket) {
        cursor = nullptr;
    }
    --count;
#if GLLIST_CHECKS
    bucket->owner = nullptr;
    ++changes;
#endif
}

GBucket* GLList::Remove(const GBucket& key) {
    if (head == nullptr) {
        return nullptr;
    }
    // There is no back link, so previous trails one bucket behind match for the relinking below.
    GBucket* previous = nullptr;
    GBucket* match = head;
    while (match != nullptr && match->Compare(key) != 0) {
        previous = match;
        match = match->GetNext();
    }
    if (match == nullptr) {
        return nullptr;
    }
    // previous is null here, and PopFront also resets tail when this was the only bucket.
    if (match == head) {
        return PopFront();
    }
    // Removing 3 from 1, 2, 3 makes 2 the tail.
    if (match->GetNext() == nullptr) {
        tail = previous;
    }
    previous->SetNext(match->GetNext());
    match->SetNext(nullptr);
    Released(match);
    return match;
}

GBucket* GLList::FirstOf(GLList* list) {
    if (list == nullptr) {
        std::cout << "Error, this GLList is NULL\n";
        return nullptr;
    }
    return list->First();
}

void GLList::AppendTo(GLList* list, GBucket* bucket) {
    if (list == nullptr) {
        std::cout << "Error, this is NULL\n";
        return;
    }
    list->Append(bucket);
}
