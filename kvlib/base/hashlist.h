// Chained hash table keyed by ready-made 32-bit keys, and a mutex-guarded listener list.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/list.h"
#include "base/object.h"
#include "base/owneddata.h"
#include "platform/win32/kernel.h"

// The table's destructor releases the data each node owns. A node is deleted by the
// table (Remove or its destructor), never directly while it is in a table.
class HASHNODE : public MEMOBJECT, public OWNEDDATA {
public:
    HASHNODE() = default;
    virtual ~HASHNODE();  // unlinks the node from its neighbours; the data is left alone
    HASHNODE(const HASHNODE&) = delete;
    HASHNODE& operator=(const HASHNODE&) = delete;

    int key = 0;
    HASHNODE* next = nullptr;
    HASHNODE* prev = nullptr;  // null at the bucket head

private:
    friend class HASHLIST;
    HASHNODE* nextOfKey = nullptr;  // the next node of the same key in chain order
};

// Several nodes may share a key; the predicate tells them apart. The chains, one per
// bucket of the count given, fix the walk order; beside them an index from each key to
// its first node grows with the keys held, so a look-up never walks a chain.
// Any operation may be called from any thread. Changes, walks and look-ups with a
// predicate hold the table lock (a predicate runs under it, so no node it is shown
// goes meanwhile); a look-up without a predicate takes no lock.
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
    // it, so a chain reads oldest, then newest to second oldest. Allocation failure
    // throws std::bad_alloc and leaves the table as it was: InsertNode's node stays the
    // caller's, and so does the data of the others.
    void Insert(void* data, int key);  // the table does not own data
    template <class T>
    void InsertOwned(T* object, int key) {
        auto* node = NewNode(object, key);
        node->SetOwnedData(object);
        PlaceOrDelete(node);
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
    // Slots of the key index: a power of two, at least twice the keys held (0 before the
    // first insert). It grows as keys come and does not shrink.
    std::uint32_t IndexCapacity() const;

private:
    struct Index;

    int BucketOf(int key) const;
    HASHNODE* NewNode(void* data, int key);
    void Place(HASHNODE* node);
    void PlaceOrDelete(HASHNODE* node);
    // Makes room in the index for one more key; called under the table lock.
    void Reserve();
    // Takes the node out of the index; called under the table lock inside a change.
    void Unindex(HASHNODE* node);
    void BeginChange();
    void EndChange();
    HASHNODE* FirstFrom(int bucket) const;  // caller holds the table lock

    HASHNODE** buckets;
    int bucketCount;
    CRITICAL_SECTION lock;
    // The index is read without the lock: a reader keeps what it found only when the
    // version, odd while a change is under way, was the same before and after. Grown
    // indexes replace the index whole; the old ones stay until the table goes, since
    // a reader may still be in one.
    std::atomic<Index*> index{nullptr};
    std::atomic<std::uint32_t> version{0};
    std::uint32_t keysHeld = 0;  // under the table lock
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
