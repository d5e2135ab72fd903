#include "base/hashlist.h"

#include <cstdlib>
#include <memory>

HASHNODE::~HASHNODE() {
    if (next) next->prev = prev;
    if (prev) prev->next = next;
}

// Open addressing with linear probing; a slot whose first node is null is free. Keys are
// spread by a multiplicative hash, since callers' keys are often consecutive.
struct HASHLIST::Index {
    struct Slot {
        std::atomic<int> key;
        std::atomic<HASHNODE*> first;
    };

    explicit Index(int bits)
        : bits(bits), mask((1u << bits) - 1), slots(std::make_unique<Slot[]>(std::size_t{1} << bits)) {}

    std::uint32_t Home(int key) const { return (static_cast<std::uint32_t>(key) * 0x9E3779B9u) >> (32 - bits); }

    // The key's first node, or null. Safe to race a change: the probe is bounded, and
    // what it finds then is thrown away by the version check.
    HASHNODE* FirstOf(int key) const {
        std::uint32_t at = Home(key);
        for (std::uint32_t probes = 0; probes <= mask; ++probes, at = (at + 1) & mask) {
            HASHNODE* first = slots[at].first.load(std::memory_order_relaxed);
            if (!first) return nullptr;
            if (slots[at].key.load(std::memory_order_relaxed) == key) return first;
        }
        return nullptr;
    }

    // The rest is for the writer, under the table lock.
    Slot* SlotOf(int key) {
        std::uint32_t at = Home(key);
        for (std::uint32_t probes = 0; probes <= mask; ++probes, at = (at + 1) & mask) {
            if (!slots[at].first.load(std::memory_order_relaxed)) return nullptr;
            if (slots[at].key.load(std::memory_order_relaxed) == key) return &slots[at];
        }
        return nullptr;
    }

    // The free slot where a key not held goes; the index is never full.
    Slot* FreeSlotFor(int key) {
        std::uint32_t at = Home(key);
        while (slots[at].first.load(std::memory_order_relaxed)) at = (at + 1) & mask;
        return &slots[at];
    }

    // Frees the slot, moving later entries of its probe run back so that none is cut
    // off from its home by the gap.
    void Erase(Slot* slot) {
        std::uint32_t gap = static_cast<std::uint32_t>(slot - slots.get());
        for (std::uint32_t at = (gap + 1) & mask;; at = (at + 1) & mask) {
            HASHNODE* first = slots[at].first.load(std::memory_order_relaxed);
            if (!first) break;
            const int key = slots[at].key.load(std::memory_order_relaxed);
            // It moves into the gap unless its home lies between the gap and itself.
            if (((at - Home(key)) & mask) >= ((at - gap) & mask)) {
                slots[gap].key.store(key, std::memory_order_relaxed);
                slots[gap].first.store(first, std::memory_order_relaxed);
                gap = at;
            }
        }
        slots[gap].first.store(nullptr, std::memory_order_relaxed);
    }

    const int bits;
    const std::uint32_t mask;
    std::unique_ptr<Slot[]> slots;
    std::unique_ptr<Index> older;  // the index this one replaced
};

namespace {

constexpr int HashListFirstIndexBits = 4;
constexpr int HashListReadTries = 64;

void HashListPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The table lock for one operation, also when a predicate throws.
class HashListGuard {
public:
    explicit HashListGuard(CRITICAL_SECTION& lock) : lock(lock) { EnterCriticalSection(&lock); }
    ~HashListGuard() { LeaveCriticalSection(&lock); }
    HashListGuard(const HashListGuard&) = delete;
    HashListGuard& operator=(const HashListGuard&) = delete;

private:
    CRITICAL_SECTION& lock;
};

}  // namespace

HASHLIST::HASHLIST(int count) : bucketCount(count < 1 ? 1 : count) {
    InitializeCriticalSection(&lock);
    try {
        buckets = new HASHNODE*[static_cast<std::size_t>(bucketCount)]();
    } catch (...) {
        DeleteCriticalSection(&lock);
        throw;
    }
}

HASHLIST::~HASHLIST() {
    EnterCriticalSection(&lock);
    for (int b = 0; b < bucketCount; ++b) {
        HASHNODE* head = buckets[b];
        if (!head) continue;
        // The tail goes first; whatever a released object's destructor looks up meanwhile
        // is still there or already gone, never half gone.
        HASHNODE* tail = head;
        while (tail->next) tail = tail->next;
        while (tail) {
            HASHNODE* before = tail->prev;
            BeginChange();
            Unindex(tail);
            if (tail == buckets[b]) buckets[b] = nullptr;
            EndChange();
            tail->ReleaseData();
            delete tail;
            tail = before;
        }
    }
    delete[] buckets;
    delete index.exchange(nullptr, std::memory_order_relaxed);  // with every index it replaced
    LeaveCriticalSection(&lock);
    DeleteCriticalSection(&lock);
}

int HASHLIST::BucketOf(int key) const {
    // The magnitude as an unsigned value, so the most negative key has one too.
    const std::uint32_t raw = static_cast<std::uint32_t>(key);
    const std::uint32_t magnitude = key < 0 ? 0u - raw : raw;
    return static_cast<int>(magnitude % static_cast<std::uint32_t>(bucketCount));
}

std::uint32_t HASHLIST::IndexCapacity() const {
    const Index* current = index.load(std::memory_order_acquire);
    return current ? current->mask + 1 : 0;
}

HASHNODE* HASHLIST::NewNode(void* data, int key) {
    auto* node = new HASHNODE();
    node->key = key;
    node->data = data;
    return node;
}

void HASHLIST::Insert(void* data, int key) { PlaceOrDelete(NewNode(data, key)); }

void HASHLIST::InsertOwnedRaw(void* block, int key) {
    HASHNODE* node = NewNode(nullptr, key);
    node->SetOwnedRawData(block);
    PlaceOrDelete(node);
}

void HASHLIST::InsertNode(HASHNODE* node) {
    if (!node) return;
    Place(node);
}

void HASHLIST::PlaceOrDelete(HASHNODE* node) {
    try {
        Place(node);
    } catch (...) {
        delete node;  // leaves the data alone, owned or not
        throw;
    }
}

// A writer bumps the version to odd before it touches the index and back to even after.
void HASHLIST::BeginChange() {
    version.store(version.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

void HASHLIST::EndChange() { version.store(version.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

void HASHLIST::Reserve() {
    Index* current = index.load(std::memory_order_relaxed);
    const std::uint64_t capacity = current ? current->mask + 1u : 0u;
    if ((std::uint64_t{keysHeld} + 1) * 2 <= capacity) return;
    auto grown = std::make_unique<Index>(current ? current->bits + 1 : HashListFirstIndexBits);
    if (current) {
        for (std::uint32_t at = 0; at <= current->mask; ++at) {
            HASHNODE* first = current->slots[at].first.load(std::memory_order_relaxed);
            if (!first) continue;
            const int key = current->slots[at].key.load(std::memory_order_relaxed);
            Index::Slot* slot = grown->FreeSlotFor(key);
            slot->key.store(key, std::memory_order_relaxed);
            slot->first.store(first, std::memory_order_relaxed);
        }
    }
    // The old index is never written again, so a reader still in it sees a state that
    // held until this change's version bump tells it to look again.
    grown->older.reset(current);
    index.store(grown.release(), std::memory_order_release);
}

void HASHLIST::Place(HASHNODE* node) {
    HashListGuard guard(lock);
    Index* current = index.load(std::memory_order_relaxed);
    if (!current || !current->SlotOf(node->key)) {
        Reserve();  // may throw; nothing has changed yet
        current = index.load(std::memory_order_relaxed);
    }
    node->next = nullptr;
    node->prev = nullptr;
    node->nextOfKey = nullptr;

    BeginChange();
    HASHNODE*& head = buckets[BucketOf(node->key)];
    Index::Slot* slot = current->SlotOf(node->key);
    if (!head) {
        head = node;
    } else {
        node->next = head->next;
        if (node->next) node->next->prev = node;
        node->prev = head;
        head->next = node;
    }
    if (!slot) {
        slot = current->FreeSlotFor(node->key);
        slot->key.store(node->key, std::memory_order_relaxed);
        slot->first.store(node, std::memory_order_relaxed);
        ++keysHeld;
    } else if (head->key == node->key) {
        // The head is the key's first node; the new one comes right behind it.
        node->nextOfKey = head->nextOfKey;
        head->nextOfKey = node;
    } else {
        // Right behind a head of another key: ahead of every node of its own.
        node->nextOfKey = slot->first.load(std::memory_order_relaxed);
        slot->first.store(node, std::memory_order_relaxed);
    }
    EndChange();
}

void HASHLIST::Unindex(HASHNODE* node) {
    Index* current = index.load(std::memory_order_relaxed);
    Index::Slot* slot = current ? current->SlotOf(node->key) : nullptr;
    if (!slot) return;
    HASHNODE* before = nullptr;
    HASHNODE* walk = slot->first.load(std::memory_order_relaxed);
    while (walk && walk != node) {
        before = walk;
        walk = walk->nextOfKey;
    }
    if (!walk) return;
    if (before) {
        before->nextOfKey = node->nextOfKey;
    } else if (node->nextOfKey) {
        slot->first.store(node->nextOfKey, std::memory_order_relaxed);
    } else {
        current->Erase(slot);
        --keysHeld;
    }
    node->nextOfKey = nullptr;
}

HASHNODE* HASHLIST::Find(int key, void* context, Predicate predicate) {
    if (!predicate) {
        // A change holds the version odd for a few stores only, so a reader that meets one
        // tries again; one that keeps meeting changes waits for the lock instead.
        for (int attempt = 0; attempt < HashListReadTries; ++attempt) {
            const std::uint32_t before = version.load(std::memory_order_acquire);
            if (before & 1u) {
                HashListPause();
                continue;
            }
            const Index* current = index.load(std::memory_order_acquire);
            HASHNODE* found = current ? current->FirstOf(key) : nullptr;
            std::atomic_thread_fence(std::memory_order_acquire);
            if (version.load(std::memory_order_relaxed) == before) return found;
        }
    }
    HashListGuard guard(lock);
    const Index* current = index.load(std::memory_order_relaxed);
    HASHNODE* walk = current ? current->FirstOf(key) : nullptr;
    while (walk && predicate && !predicate(context, walk->data)) walk = walk->nextOfKey;
    return walk;
}

void HASHLIST::Remove(int key, void* context, Predicate predicate) {
    HashListGuard guard(lock);
    const Index* current = index.load(std::memory_order_relaxed);
    HASHNODE* found = current ? current->FirstOf(key) : nullptr;
    while (found && predicate && !predicate(context, found->data)) found = found->nextOfKey;
    if (!found) return;
    BeginChange();
    Unindex(found);
    HASHNODE*& head = buckets[BucketOf(key)];
    if (head == found) head = found->next;
    EndChange();
    delete found;  // its destructor unlinks it from its neighbours
}

HASHNODE* HASHLIST::FirstFrom(int bucket) const {
    for (int b = bucket; b < bucketCount; ++b) {
        if (buckets[b]) return buckets[b];
    }
    return nullptr;
}

HASHNODE* HASHLIST::First() {
    HashListGuard guard(lock);
    return FirstFrom(0);
}

HASHNODE* HASHLIST::Next(HASHNODE* node) {
    if (!node) return nullptr;
    HashListGuard guard(lock);
    return node->next ? node->next : FirstFrom(BucketOf(node->key) + 1);
}

MUTEXLIST::MUTEXLIST() : mutex(CreateMutexA(nullptr, FALSE, nullptr)) {}

void MUTEXLIST::Notify(std::uint32_t a, std::uint32_t b, void* data) {
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return;
    try {
        for (LIST* entry = listeners.next; entry; entry = entry->next) {
            if (auto* listener = static_cast<MUTEXLISTENER*>(entry->data)) listener->OnNotify(this, a, b, data);
        }
    } catch (...) {
        // A failing listener ends the round; the mutex must still be released.
    }
    ReleaseMutex(mutex);
}

bool MUTEXLIST::AddListener(MUTEXLISTENER* listener) {
    if (!listener) return false;
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return false;
    LIST* last = &listeners;
    bool listed = false;
    for (LIST* entry = listeners.next; entry; entry = entry->next) {
        if (entry->data == listener) listed = true;
        last = entry;
    }
    if (!listed) {
        last->Append(new LIST(listener));
        ++count;
    }
    ReleaseMutex(mutex);
    return !listed;
}

bool MUTEXLIST::RemoveListener(MUTEXLISTENER* listener) {
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return false;
    bool found = false;
    for (LIST* entry = listeners.next; entry; entry = entry->next) {
        if (entry->data != listener) continue;
        delete entry;  // unlinks itself
        --count;
        found = true;
        break;
    }
    ReleaseMutex(mutex);
    return found;
}

MUTEXLIST::~MUTEXLIST() {
    // Emptied under the mutex so no later round reaches a listener; the farewells run
    // without it so that one cannot hold up a notifier on another thread.
    LIST local;
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    local.next = listeners.next;
    if (local.next) local.next->prev = &local;
    listeners.next = nullptr;
    count = 0;
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(mutex);

    for (LIST* entry = local.next; entry; entry = entry->next) {
        auto* listener = static_cast<MUTEXLISTENER*>(entry->data);
        if (!listener) continue;
        try {
            listener->OnNotify(this, 1, 0, nullptr);
        } catch (...) {
            // The others are still owed their notice.
        }
    }
    CloseHandle(mutex);
    while (local.next) delete local.next;  // each unlinks itself; the listeners are not owned
}
