/*
 * Keeps all entries of a hash on one circular list sorted by bucket number, with an array pointing
 * at the first node of each occupied bucket, and keeps pointer stacks as single chains behind a
 * fixed head node. Both take their nodes from pools shared by the whole process. List_Start must
 * succeed before a table or stack is created, and the last matching List_Stop destroys the pools
 * with every node still in them. Nothing here takes a lock around the pools or the start count.
 */
#include "engine/Engine/containers.h"

#include <cstdlib>

#include "engine/Engine/blockpool.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"

namespace {

constexpr const char* kModule = "kvlib/engine/Engine/containers";

constexpr std::int32_t kBuckets = 1009;
constexpr std::int32_t kSlots = kBuckets + 2;
constexpr std::int32_t kHeadBucket = 0;
constexpr std::int32_t kTailBucket = kBuckets + 1;
constexpr std::int32_t kHeadSlot = kSlots - 1;  // the head sentinel is kept in the last slot

// Process-wide node pools: A is kept for callers outside these containers, B holds
// stack nodes, C hash nodes.
kvBlockPool* poolA = nullptr;
kvBlockPool* poolB = nullptr;
kvBlockPool* poolC = nullptr;
std::int32_t startCount = 0;

// List_Start passes the element sizes as plain numbers, so a node that outgrew its size would run
// into the next element.
static_assert(sizeof(PtrStack) <= 16, "stack nodes must fit pool B");
static_assert(sizeof(HashNode) <= 32, "hash nodes must fit pool C");

void LogError(int line, const char* message) {
    kvErrorLog_Record(-1, kModule, "RELEASE", line, message, nullptr);
}

// Leaves an existing pool as it is, so repeating a start after a partial failure creates only the
// pools still lacking.
bool CreatePool(kvBlockPool*& pool, std::int32_t elementSize, std::int32_t elements) {
    if (!pool) pool = kvBlockPool_Create(elementSize, elements, static_cast<std::uint32_t>(elements));
    return pool != nullptr;
}

// Folds higher address bits into the lower ones, then maps to 1..1009, leaving 0 and 1010 to the
// sentinels. Address 65536 gives 65536 ^ 2 = 65538, remainder 962, bucket 963. A null key is legal
// and lands in bucket 1.
std::int32_t BucketOf(const void* key) {
    const auto k = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    return static_cast<std::int32_t>((k ^ (k >> 15)) % kBuckets) + 1;
}

HashNode* NewHashNode(const void* key, std::int32_t value, std::int32_t bucket) {
    auto* node = static_cast<HashNode*>(kvBlockPool_Alloc(poolC));
    if (!node) return nullptr;
    // Linked to itself until LinkBefore or Hash_Create puts it on a ring.
    node->Next = node;
    node->Prev = node;
    node->Key = key;
    node->Value = value;
    node->Bucket = bucket;
    return node;
}

// Links node in front of before on the ring.
void LinkBefore(HashNode* node, HashNode* before) {
    node->Next = before;
    node->Prev = before->Prev;
    before->Prev->Next = node;
    before->Prev = node;
}

HashNode* Head(const Hash* table) { return table->Slots[kHeadSlot]; }

}  // namespace

int List_Start() {
    if (startCount == 0) {
        // A pool made by an earlier, failed start is kept and used.
        if (!CreatePool(poolA, 24, 1024) || !CreatePool(poolB, 16, 128) || !CreatePool(poolC, 32, 128)) {
            LogError(__LINE__, "List_Start: could not create a node pool");
            return 0;
        }
    }
    // Counted only on success, so a failed start must not be paired with a stop.
    ++startCount;
    return 1;
}

int List_Stop() {
    // An unmatched stop must not drive the counter below zero.
    if (startCount <= 0) return 1;
    if (--startCount == 0) {
        kvBlockPool_Destroy(&poolA);
        kvBlockPool_Destroy(&poolB);
        kvBlockPool_Destroy(&poolC);
    }
    return 1;
}

Hash* Hash_Create() {
    if (!poolC) {
        LogError(__LINE__, "Hash_Create: node pools not started");
        return nullptr;
    }
    auto* table = static_cast<Hash*>(Ram_AllocClear(sizeof(Hash)));
    if (!table) {
        LogError(__LINE__, "Hash_Create: out of memory");
        return nullptr;
    }
    table->Slots = static_cast<HashNode**>(Ram_AllocClear(kSlots * sizeof(HashNode*)));
    // Each allocation is tried only if the one before succeeded, so a null head stands for any of
    // the three failing and the cleanup frees whatever was obtained.
    HashNode* tail = table->Slots ? NewHashNode(nullptr, 0, kTailBucket) : nullptr;
    HashNode* head = tail ? NewHashNode(nullptr, 0, kHeadBucket) : nullptr;
    if (!head) {
        if (tail) kvBlockPool_Free(poolC, tail);
        std::free(table->Slots);
        std::free(table);
        LogError(__LINE__, "Hash_Create: out of memory");
        return nullptr;
    }
    // An empty ring is just the two sentinels pointing at each other. The tail is therefore
    // head->Prev, which Hash_WalkNext relies on.
    head->Next = tail;
    head->Prev = tail;
    tail->Next = head;
    tail->Prev = head;
    table->Slots[kHeadSlot] = head;
    return table;
}

void Hash_Destroy(Hash* Table) {
    if (!Table) return;
    HashNode* head = Head(Table);
    HashNode* node = head->Next;
    while (node != head) {
        // Read before the free, which zeroes the node. The loop also frees the tail; the head goes
        // last because it ends the walk.
        HashNode* next = node->Next;
        kvBlockPool_Free(poolC, node);
        node = next;
    }
    kvBlockPool_Free(poolC, head);
    std::free(Table->Slots);
    std::free(Table);
}

// Does not look for an existing entry: adding a key twice makes two nodes, and removing the newer
// one uncovers the older.
HashNode* Hash_Add(Hash* Table, const void* Key, std::int32_t Value) {
    if (!Table) return nullptr;
    const std::int32_t bucket = BucketOf(Key);
    HashNode* node = NewHashNode(Key, Value, bucket);
    if (!node) {
        LogError(__LINE__, "Hash_Add: out of nodes");
        return nullptr;
    }
    HashNode* at = Table->Slots[bucket];
    if (!at) {
        // An empty bucket goes in front of the first later bucket; the tail always is one.
        at = Head(Table)->Next;
        while (at->Bucket <= bucket) at = at->Next;
    }
    // In either case the node goes in front of at, which keeps the ring sorted. With buckets 5 and
    // 9 in use, a node for bucket 7 is linked before the first node of 9; a second one for 7 goes
    // before the first.
    LinkBefore(node, at);
    Table->Slots[bucket] = node;
    return node;
}

HashNode* Hash_Get(Hash* Table, const void* Key, std::int32_t* Value) {
    if (!Table) return nullptr;
    const std::int32_t bucket = BucketOf(Key);
    // Nodes of one bucket are adjacent, so the first different bucket number ends the search, at
    // the latest the tail's. On a miss Value is left untouched.
    for (HashNode* node = Table->Slots[bucket]; node && node->Bucket == bucket; node = node->Next) {
        if (node->Key == Key) {
            if (Value) *Value = node->Value;
            return node;
        }
    }
    return nullptr;
}

void Hash_Remove(Hash* Table, HashNode* Node) {
    if (!Table || !Node) return;
    // The sentinels hold the ring together.
    if (Node->Bucket <= kHeadBucket || Node->Bucket >= kTailBucket) return;
    // Done while the links are intact: the slot moves to the next node if that is in the same
    // bucket, else becomes empty.
    if (Table->Slots[Node->Bucket] == Node)
        Table->Slots[Node->Bucket] = Node->Next->Bucket == Node->Bucket ? Node->Next : nullptr;
    Node->Prev->Next = Node->Next;
    Node->Next->Prev = Node->Prev;
    Node->Next = Node;
    Node->Prev = Node;
    kvBlockPool_Free(poolC, Node);
}

// Visits entries in bucket order, not in the order added. Fetch the following node before removing
// the current one, whose links are gone afterwards.
HashNode* Hash_WalkNext(Hash* Table, HashNode* Node) {
    if (!Table) return nullptr;
    HashNode* head = Head(Table);
    HashNode* next = (Node ? Node : head)->Next;
    return next == head->Prev ? nullptr : next;
}

void HashNode_GetContents(HashNode* Node, const void** Key, std::int32_t* Value) {
    if (!Node) return;
    if (Key) *Key = Node->Key;
    if (Value) *Value = Node->Value;
}

void HashNode_SetValue(HashNode* Node, std::int32_t Value) {
    if (Node) Node->Value = Value;
}

// The returned node is a head without data, so the caller's pointer stays the same through pushes
// and pops; empty means Next is null.
PtrStack* PtrStack_Create() {
    auto* head = static_cast<PtrStack*>(kvBlockPool_Alloc(poolB));
    if (!head) {
        LogError(__LINE__, poolB ? "PtrStack_Create: out of nodes" : "PtrStack_Create: node pools not started");
        return nullptr;
    }
    head->Next = nullptr;
    head->Data = nullptr;
    return head;
}

// Frees the nodes only; the pointers they hold remain the caller's.
void PtrStack_Destroy(PtrStack* Stack) {
    while (Stack) {
        PtrStack* next = Stack->Next;
        kvBlockPool_Free(poolB, Stack);
        Stack = next;
    }
}

void PtrStack_Push(PtrStack* Stack, void* Pointer) {
    if (!Stack) return;
    auto* node = static_cast<PtrStack*>(kvBlockPool_Alloc(poolB));
    // The caller is not told: the pointer is simply not stacked.
    if (!node) {
        LogError(__LINE__, "PtrStack_Push: out of nodes");
        return;
    }
    node->Data = Pointer;
    node->Next = Stack->Next;
    Stack->Next = node;
}

void* PtrStack_Pop(PtrStack* Stack) {
    if (!Stack || !Stack->Next) return nullptr;
    PtrStack* top = Stack->Next;
    // Taken out before the node is freed, since freeing zeroes it.
    void* data = top->Data;
    Stack->Next = top->Next;
    kvBlockPool_Free(poolB, top);
    return data;
}

void* PtrStack_Peek(PtrStack* Stack) {
    if (!Stack || !Stack->Next) return nullptr;
    return Stack->Next->Data;
}
