#include "base/hashlist.h"

#include <cstdlib>

HASHNODE::HASHNODE() { InitializeCriticalSection(&lock); }

HASHNODE::~HASHNODE() {
    DeleteCriticalSection(&lock);
    if (next) next->prev = prev;
    if (prev) prev->next = next;
}

namespace {

bool Matches(const HASHNODE* node, int key, void* context, HASHLIST::Predicate predicate) {
    return node->key == key && (predicate == nullptr || predicate(context, node->data));
}

// Leaves the node locks a walk took, from the deepest back up to the bucket head.
void LeaveChain(HASHNODE* deepest) {
    for (HASHNODE* walk = deepest; walk; walk = walk->prev) LeaveCriticalSection(&walk->lock);
}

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
        // Each node is locked before the rest of its chain goes; the tail goes first.
        HASHNODE* tail = head;
        EnterCriticalSection(&tail->lock);
        while (tail->next) {
            tail = tail->next;
            EnterCriticalSection(&tail->lock);
        }
        while (tail) {
            HASHNODE* before = tail->prev;
            tail->ReleaseData();
            LeaveCriticalSection(&tail->lock);
            delete tail;
            tail = before;
        }
        buckets[b] = nullptr;
    }
    delete[] buckets;
    LeaveCriticalSection(&lock);
    DeleteCriticalSection(&lock);
}

int HASHLIST::BucketOf(int key) const {
    // The magnitude as an unsigned value, so the most negative key has one too.
    const std::uint32_t raw = static_cast<std::uint32_t>(key);
    const std::uint32_t magnitude = key < 0 ? 0u - raw : raw;
    return static_cast<int>(magnitude % static_cast<std::uint32_t>(bucketCount));
}

HASHNODE* HASHLIST::NewNode(void* data, int key) {
    auto* node = new HASHNODE();
    node->key = key;
    node->data = data;
    return node;
}

void HASHLIST::Insert(void* data, int key) { Place(NewNode(data, key)); }

void HASHLIST::InsertOwnedRaw(void* block, int key) {
    HASHNODE* node = NewNode(nullptr, key);
    node->SetOwnedRawData(block);
    Place(node);
}

void HASHLIST::InsertNode(HASHNODE* node) {
    if (!node) return;
    node->next = nullptr;
    node->prev = nullptr;
    Place(node);
}

void HASHLIST::Place(HASHNODE* node) {
    EnterCriticalSection(&lock);
    HASHNODE*& head = buckets[BucketOf(node->key)];
    if (!head) {
        head = node;
    } else {
        EnterCriticalSection(&head->lock);
        node->next = head->next;
        if (node->next) node->next->prev = node;
        node->prev = head;
        head->next = node;
        LeaveCriticalSection(&head->lock);
    }
    LeaveCriticalSection(&lock);
}

HASHNODE* HASHLIST::Find(int key, void* context, Predicate predicate) {
    EnterCriticalSection(&lock);
    HASHNODE* found = nullptr;
    HASHNODE* deepest = nullptr;
    for (HASHNODE* walk = buckets[BucketOf(key)]; walk; walk = walk->next) {
        EnterCriticalSection(&walk->lock);
        deepest = walk;
        if (Matches(walk, key, context, predicate)) {
            found = walk;
            break;
        }
    }
    LeaveChain(deepest);
    LeaveCriticalSection(&lock);
    return found;
}

void HASHLIST::Remove(int key, void* context, Predicate predicate) {
    EnterCriticalSection(&lock);
    HASHNODE*& head = buckets[BucketOf(key)];
    if (head) {
        EnterCriticalSection(&head->lock);
        if (Matches(head, key, context, predicate)) {
            HASHNODE* old = head;
            head = old->next;
            LeaveCriticalSection(&old->lock);
            delete old;  // its destructor leaves the new head without a previous node
        } else {
            HASHNODE* deepest = head;
            HASHNODE* found = nullptr;
            for (HASHNODE* walk = head->next; walk; walk = walk->next) {
                EnterCriticalSection(&walk->lock);
                if (Matches(walk, key, context, predicate)) {
                    found = walk;
                    break;
                }
                deepest = walk;
            }
            if (found) {
                LeaveCriticalSection(&found->lock);
                delete found;  // its predecessor is still held, so it is relinked under its lock
            }
            LeaveChain(deepest);
        }
    }
    LeaveCriticalSection(&lock);
}

HASHNODE* HASHLIST::FirstFrom(int bucket) const {
    for (int b = bucket; b < bucketCount; ++b) {
        if (buckets[b]) return buckets[b];
    }
    return nullptr;
}

HASHNODE* HASHLIST::First() {
    EnterCriticalSection(&lock);
    HASHNODE* node = FirstFrom(0);
    LeaveCriticalSection(&lock);
    return node;
}

HASHNODE* HASHLIST::Next(HASHNODE* node) {
    if (!node) return nullptr;
    EnterCriticalSection(&lock);
    HASHNODE* successor = node->next ? node->next : FirstFrom(BucketOf(node->key) + 1);
    LeaveCriticalSection(&lock);
    return successor;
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
