// Chained hash table keyed by ready-made 32-bit keys, and a mutex-guarded listener list.
#pragma once

#include <cstdint>

#include "base/list.h"
#include "base/object.h"
#include "base/owneddata.h"
#include "platform/win32/kernel.h"

// The table's destructor releases the data each node owns.
class HASHNODE : public MEMOBJECT, public OWNEDDATA {
public:
    HASHNODE();
    virtual ~HASHNODE();  // unlinks the node from its neighbours; the data is left alone
    HASHNODE(const HASHNODE&) = delete;
    HASHNODE& operator=(const HASHNODE&) = delete;

    int key = 0;
    HASHNODE* next = nullptr;
    HASHNODE* prev = nullptr;  // null at the bucket head
    CRITICAL_SECTION lock;
};

// Several nodes may share a key; the predicate tells them apart. Locks: the table's
// first, then node locks from the bucket head down the chain.
class HASHLIST {
public:
    // Answers whether the node holding data is the one sought.
    using Predicate = bool (*)(void* context, void* data);

    // A count below 1 gives one bucket. Allocation failure throws std::bad_alloc.
    explicit HASHLIST(int bucketCount);
    // Deletes every node, releasing the data each one owns.
    ~HASHLIST();
    HASHLIST(const HASHLIST&) = delete;
    HASHLIST& operator=(const HASHLIST&) = delete;

    // The first node of an empty bucket stays its head; later ones go directly behind
    // it, so a chain reads oldest, then newest to second oldest.
    void Insert(void* data, int key);  // the table does not own data
    template <class T>
    void InsertOwned(T* object, int key) {
        auto* node = NewNode(object, key);
        node->SetOwnedData(object);
        Place(node);
    }
    void InsertOwnedRaw(void* block, int key);  // malloc memory, freed by the destructor
    void InsertNode(HASHNODE* node);            // the table takes the node; keyed by its key

    // First node in chain order with this key whose data the predicate accepts; a null
    // predicate accepts any. The node is not locked when it is returned.
    HASHNODE* Find(int key, void* context, Predicate predicate);
    // Deletes the first such node; its data is not released, whoever owned it.
    void Remove(int key, void* context, Predicate predicate);

    // Walk: chain order inside a bucket, buckets in ascending order; null at the end.
    // Take the successor before removing the current node.
    HASHNODE* First();
    HASHNODE* Next(HASHNODE* node);

    int BucketCount() const { return bucketCount; }

private:
    int BucketOf(int key) const;
    HASHNODE* NewNode(void* data, int key);
    void Place(HASHNODE* node);
    HASHNODE* FirstFrom(int bucket) const;  // caller holds the table lock

    HASHNODE** buckets;
    int bucketCount;
    CRITICAL_SECTION lock;
};

class MUTEXLIST;

// Receives what a MUTEXLIST announces; a list being destroyed sends (list, 1, 0, null).
class MUTEXLISTENER {
public:
    virtual ~MUTEXLISTENER() = default;
    virtual void OnNotify(MUTEXLIST* list, std::uint32_t a, std::uint32_t b, void* data) = 0;
};

// Announces events to listeners, one round at a time under a mutex. The client itself
// adds no listeners, so a notification reaches nobody unless a test listens.
class MUTEXLIST {
public:
    MUTEXLIST();
    // Hands each listener (this, 1, 0, null), going on past a listener that throws.
    virtual ~MUTEXLIST();
    MUTEXLIST(const MUTEXLIST&) = delete;
    MUTEXLIST& operator=(const MUTEXLIST&) = delete;

    // Appends the listener (not owned); null or one already listed is refused.
    bool AddListener(MUTEXLISTENER* listener);
    // False when it was not listed.
    bool RemoveListener(MUTEXLISTENER* listener);

    // Calls each listener in list order with the mutex held; a listener that throws
    // ends the round.
    void Notify(std::uint32_t a, std::uint32_t b, void* data);

protected:
    LIST listeners;  // head node; entries carry MUTEXLISTENER pointers, not owned
    int count = 0;
    HANDLE mutex;
};
