#include "base/list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Stack nodes are declared in chain order, so each one's destructor unlinks it
// from neighbours that are still alive.
namespace {

// Order of the chain from node along next, checked against the prev links.
std::vector<LIST*> Chain(LIST* node) {
    std::vector<LIST*> nodes;
    for (LIST* walk = node; walk; walk = walk->next) {
        if (!nodes.empty()) {
            EXPECT_EQ(walk->prev, nodes.back()) << "prev link broken";
        }
        nodes.push_back(walk);
    }
    return nodes;
}

// An allocator that counts the bytes it hands out, so a test can see a string freed.
long liveBytes = 0;
template <class T>
struct CountingAllocator {
    using value_type = T;
    CountingAllocator() = default;
    template <class U>
    CountingAllocator(const CountingAllocator<U>&) {}
    T* allocate(std::size_t n) {
        liveBytes += static_cast<long>(n * sizeof(T));
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) {
        liveBytes -= static_cast<long>(n * sizeof(T));
        ::operator delete(p);
    }
    bool operator==(const CountingAllocator&) const { return true; }
};
using CountedString = std::basic_string<char, std::char_traits<char>, CountingAllocator<char>>;

struct Payload {
    explicit Payload(int* destroyed, const char* text) : destroyed(destroyed), text(text) {}
    ~Payload() { ++*destroyed; }
    int* destroyed;
    CountedString text;
};

struct CountedNode : LIST {
    explicit CountedNode(int* destroyed) : destroyed(destroyed) {}
    ~CountedNode() override { ++*destroyed; }
    int* destroyed;
};

TEST(List, CountIncludesTheNodeItself) {
    LIST head, a, b;
    EXPECT_EQ(head.Count(), 1u);
    EXPECT_FALSE(head.HasNext());
    head.Append(&a);
    head.Append(&b);
    EXPECT_EQ(head.Count(), 3u);
    EXPECT_EQ(a.Count(), 2u);
    EXPECT_TRUE(head.HasNext());
}

TEST(List, AppendWalksToTheEndFromAnyNode) {
    LIST head, a, b, c;
    head.Append(&a);
    a.Append(&b);     // a is the last node
    head.Append(&c);  // walks past a and b
    EXPECT_EQ(Chain(&head), (std::vector<LIST*>{&head, &a, &b, &c}));
    EXPECT_EQ(head.prev, nullptr);
    EXPECT_EQ(c.next, nullptr);
}

TEST(List, InsertAfterPutsTheNodeDirectlyBehind) {
    LIST head, a, b, c;
    head.InsertAfter(&a);  // on an empty head: the first entry
    head.InsertAfter(&b);  // on a head: the new first entry
    b.InsertAfter(&c);     // in the middle
    EXPECT_EQ(Chain(&head), (std::vector<LIST*>{&head, &b, &c, &a}));
}

TEST(List, RemoveFindsOnlyNodesAtOrBehindItself) {
    LIST head, a, b;
    head.Append(&a);
    head.Append(&b);

    LIST stranger;
    head.Remove(&stranger);
    EXPECT_EQ(Chain(&head), (std::vector<LIST*>{&head, &a, &b}));
    b.Remove(&a);  // a lies before b: not found, nothing changes
    EXPECT_EQ(Chain(&head), (std::vector<LIST*>{&head, &a, &b}));

    head.Remove(&a);
    EXPECT_EQ(Chain(&head), (std::vector<LIST*>{&head, &b}));
    EXPECT_EQ(a.prev, nullptr);
    EXPECT_EQ(a.next, nullptr);

    b.Remove(nullptr);  // acts on b itself
    EXPECT_EQ(Chain(&head), (std::vector<LIST*>{&head}));
    EXPECT_EQ(b.prev, nullptr);
}

TEST(List, UnlinkJoinsTheNeighbours) {
    LIST head, a, b;
    head.Append(&a);
    head.Append(&b);
    a.Unlink();
    EXPECT_EQ(Chain(&head), (std::vector<LIST*>{&head, &b}));
    EXPECT_EQ(a.prev, nullptr);
    EXPECT_EQ(a.next, nullptr);
}

TEST(List, DestructorUnlinksTheNode) {
    LIST head, b;
    head.Append(new LIST);
    head.Append(&b);
    delete head.next;
    EXPECT_EQ(Chain(&head), (std::vector<LIST*>{&head, &b}));
}

TEST(List, DeleteAllDestroysOwnedObjectsAndTheirMembers) {
    int payloadsDestroyed = 0;
    int nodesDestroyed = 0;
    long bytesBefore = liveBytes;

    LIST* head = new CountedNode(&nodesDestroyed);
    for (int i = 0; i < 3; ++i) {
        auto* node = new CountedNode(&nodesDestroyed);
        // Long enough to live on the heap, not in the string's own buffer.
        node->SetOwnedData(new Payload(&payloadsDestroyed, "a text well beyond the short-string buffer"));
        head->Append(node);
    }
    EXPECT_GT(liveBytes, bytesBefore);

    head->DeleteAll();
    EXPECT_EQ(payloadsDestroyed, 3);
    EXPECT_EQ(nodesDestroyed, 4);  // the entries and the head, through the virtual destructor
    EXPECT_EQ(liveBytes, bytesBefore);
}

TEST(List, DeleteAllLeavesUnownedDataAndTheHeadsDataAlone) {
    int destroyed = 0;
    int nodesDestroyed = 0;
    Payload onStack(&destroyed, "kept");
    Payload* headData = new Payload(&destroyed, "the head's own");
    Payload* disowned = new Payload(&destroyed, "handed over and taken back");

    auto* head = new CountedNode(&nodesDestroyed);
    head->SetOwnedData(headData);  // the head's data is never released
    head->Append(new LIST(&onStack));
    auto* viaSetData = new LIST;
    viaSetData->SetData(&onStack);
    head->Append(viaSetData);
    auto* retaken = new LIST;
    retaken->SetOwnedData(disowned);
    retaken->SetData(disowned);  // no longer owned
    head->Append(retaken);
    auto* raw = new LIST;
    void* block = std::malloc(64);
    std::memset(block, 0, 64);
    raw->SetOwnedRawData(block);
    head->Append(raw);

    head->DeleteAll();
    EXPECT_EQ(nodesDestroyed, 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(onStack.text, "kept");
    EXPECT_EQ(headData->text, "the head's own");
    EXPECT_EQ(disowned->text, "handed over and taken back");
    delete headData;
    delete disowned;
}

TEST(List, DeleteAllOnALoneNodeDeletesOnlyIt) {
    int nodesDestroyed = 0;
    (new CountedNode(&nodesDestroyed))->DeleteAll();
    EXPECT_EQ(nodesDestroyed, 1);
}

}  // namespace
