#include "glist.h"

#include <iostream>

GBucket::~GBucket() {
    // Each successor is unlinked before it is deleted, so its own destructor
    // finds next null and the chain is freed by this loop, not by recursion.
    GBucket* rest = next;
    next = nullptr;
    while (rest != nullptr) {
        GBucket* after = rest->next;
        rest->next = nullptr;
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

GLList::~GLList() {
    while (head != nullptr) {
        GBucket* bucket = head;
        head = bucket->GetNext();
        bucket->SetNext(nullptr);
        delete bucket;
    }
}

GBucket* GLList::First() {
    cursor = head;
    return cursor;
}

GBucket* GLList::Next() {
    if (cursor == nullptr) {
        return nullptr;
    }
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
    if (tail != nullptr) {
        if (head == nullptr) {
            std::cout << "Error, First NULL, but last not\n";
        }
        if (tail->GetNext() != nullptr) {
            std::cout << "Error, Last bucket has a next\n";
        }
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
    head = taken->GetNext();
    taken->SetNext(nullptr);
    --count;
    return taken;
}

GBucket* GLList::Remove(const GBucket& key) {
    if (head == nullptr) {
        return nullptr;
    }
    GBucket* previous = nullptr;
    GBucket* match = head;
    while (match != nullptr && match->Compare(key) != 0) {
        previous = match;
        match = match->GetNext();
    }
    if (match == nullptr) {
        return nullptr;
    }
    if (match == head) {
        if (match->GetNext() == nullptr) {
            tail = nullptr;
        }
        return PopFront();
    }
    if (match->GetNext() == nullptr) {
        tail = previous;
    }
    previous->SetNext(match->GetNext());
    match->SetNext(nullptr);
    --count;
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
