/*
 * Checks HASHLIST, a table of integer keys kept in bucket chains, and MUTEXLIST, a listener list
 * guarded by a mutex. Most table tests insert addresses of local variables and compare the walk
 * through First and Next with the expected chain: a bucket's first node stays its head, and later
 * nodes go directly behind it. Others settle who destroys nodes and data, and what other threads
 * can do while a predicate runs. The listener tests let recorders write their calls to one shared
 * vector and probe the mutex from a second thread.
 */
#include "base/hashlist.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

bool AcceptAny(void*, void*) { return true; }
// The node whose data is the pointer given as context.
bool IsData(void* context, void* data) { return context == data; }

// Every node the walk visits, checking each chain's back links on the way.
std::vector<HASHNODE*> Walk(HASHLIST& table) {
    std::vector<HASHNODE*> nodes;
    for (HASHNODE* node = table.First(); node; node = table.Next(node)) {
        // A chain's head has no prev, so only the nodes behind it have a back link to check.
        if (node->prev) {
            EXPECT_EQ(node->prev->next, node) << "key " << node->key;
        }
        nodes.push_back(node);
        if (nodes.size() > 100000) break;  // a cycle would never end
    }
    return nodes;
}

std::vector<int> Keys(HASHLIST& table) {
    std::vector<int> keys;
    for (HASHNODE* node : Walk(table)) keys.push_back(node->key);
    return keys;
}

// Results are compared by address alone, which is why the tests can insert pointers to
// uninitialised variables.
std::vector<void*> Data(HASHLIST& table) {
    std::vector<void*> data;
    for (HASHNODE* node : Walk(table)) data.push_back(node->data);
    return data;
}

// Counts destructions in an int of the test, which must outlive the object. It tells whether the
// table released the data it was given.
struct Counted {
    explicit Counted(int* destroyed) : destroyed(destroyed) {}
    ~Counted() { ++*destroyed; }
    int* destroyed;
};

// The same count for the node itself, so that a test can tell the node's end from that of its
// data.
struct CountedNode : HASHNODE {
    explicit CountedNode(int* destroyed) : destroyed(destroyed) {}
    ~CountedNode() override { ++*destroyed; }
    int* destroyed;
};

TEST(HashList, ChainKeepsTheOldestFirstThenNewestToOldest) {
    HASHLIST table(1);
    int a, b, c, d;
    table.Insert(&a, 10);
    table.Insert(&b, 20);
    table.Insert(&c, 30);
    table.Insert(&d, 40);

    // Each insert goes directly behind the head: a, then a b, then a c b, then a d c b.
    EXPECT_EQ(Data(table), (std::vector<void*>{&a, &d, &c, &b}));
    HASHNODE* head = table.First();
    EXPECT_EQ(head->prev, nullptr);
    EXPECT_EQ(table.Next(table.Next(table.Next(head)))->next, nullptr);
}

TEST(HashList, WalkGoesThroughBucketsInOrderAndEndsWithNull) {
    HASHLIST table(8);
    EXPECT_EQ(table.First(), nullptr);
    for (int key : {5, 1, 3, 9, 7, 17}) table.Insert(nullptr, key);
    // Bucket 1 holds 1, then 17 (newest) and 9; then buckets 3, 5 and 7.
    EXPECT_EQ(Keys(table), (std::vector<int>{1, 17, 9, 3, 5, 7}));
    EXPECT_EQ(table.Next(nullptr), nullptr);
}

TEST(HashList, NegativeKeysGoToTheBucketOfTheirMagnitude) {
    // The bucket is the key's magnitude modulo the bucket count. INT_MIN has no positive int
    // counterpart, so its magnitude 2147483648 has to be taken as unsigned: modulo 1000 it gives
    // 648, modulo 3 it gives 2.
    const struct {
        int buckets;
        int key;
        int sameBucketAs;  // a positive key of the expected bucket
    } cases[] = {
        {16, -5, 5},
        {16, -16, 0},
        {1000, INT_MIN, 648},  // 2147483648 mod 1000
        {3, INT_MIN, 2},
        {7, -2147483647, 1},  // 2147483647 mod 7
    };
    for (const auto& c : cases) {
        HASHLIST table(c.buckets);
        // The positive key goes in first and becomes the head. The other key can only show up as
        // head->next if both fall into the same bucket.
        table.Insert(nullptr, c.sameBucketAs);
        table.Insert(nullptr, c.key);
        // One chain: the second node sits behind the head, not in a bucket of its own.
        HASHNODE* head = table.First();
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->key, c.sameBucketAs);
        ASSERT_NE(head->next, nullptr) << c.key << " with " << c.buckets << " buckets";
        EXPECT_EQ(head->next->key, c.key);
        HASHNODE* found = table.Find(c.key, nullptr, AcceptAny);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->key, c.key);
    }
}

TEST(HashList, FindMatchesKeyThenPredicateInChainOrder) {
    HASHLIST table(16);
    int oldest, middle, newest, other;
    table.Insert(&oldest, 7);
    table.Insert(&other, 23);  // same bucket, other key
    table.Insert(&middle, 7);
    table.Insert(&newest, 7);

    // The chain is now oldest, newest, middle, other. The first match for key 7 is therefore the
    // head, not the latest insert.
    EXPECT_EQ(table.Find(7, nullptr, AcceptAny)->data, &oldest);  // the head
    EXPECT_EQ(table.Find(7, nullptr, nullptr)->data, &oldest);
    EXPECT_EQ(table.Find(7, &middle, IsData)->data, &middle);
    EXPECT_EQ(table.Find(23, nullptr, AcceptAny)->data, &other);
    EXPECT_EQ(table.Find(7, &other, IsData), nullptr);  // data of another key
    EXPECT_EQ(table.Find(8, nullptr, AcceptAny), nullptr);

    table.Remove(7, &oldest, IsData);
    EXPECT_EQ(table.Find(7, nullptr, AcceptAny)->data, &newest);  // the newest after the head
}

TEST(HashList, PredicateSeesContextAndNodeData) {
    HASHLIST table(4);
    std::string wanted = "door";
    std::string door = "door", lamp = "lamp";
    table.Insert(&lamp, 1);
    table.Insert(&door, 1);
    // The context comes first, the node's data second. Both nodes have key 1 and lamp is the head,
    // so the search must go on after the predicate refuses it.
    auto sameText = [](void* context, void* data) {
        return *static_cast<std::string*>(context) == *static_cast<std::string*>(data);
    };
    HASHNODE* found = table.Find(1, &wanted, sameText);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->data, &door);
}

TEST(HashList, RemovingTheHeadMakesItsSuccessorTheHead) {
    HASHLIST table(1);
    int destroyed = 0;
    auto* first = new Counted(&destroyed);
    // Named by their place in the chain, not by insertion: third goes in before second, and second
    // then pushes it back.
    int second, third;
    table.Insert(first, 1);
    table.Insert(&third, 1);
    table.Insert(&second, 1);

    table.Remove(1, first, IsData);
    HASHNODE* head = table.First();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->data, &second);
    EXPECT_EQ(head->prev, nullptr);
    EXPECT_EQ(Data(table), (std::vector<void*>{&second, &third}));
    EXPECT_EQ(destroyed, 0);  // the data stays the caller's
    delete first;
}

TEST(HashList, RemovingInsideTheChainMendsBothLinks) {
    HASHLIST table(1);
    int a, b, c, d;
    for (int* p : {&a, &b, &c, &d}) table.Insert(p, 3);  // chain a, d, c, b
    table.Remove(3, &c, IsData);
    EXPECT_EQ(Data(table), (std::vector<void*>{&a, &d, &b}));
    table.Remove(3, &b, IsData);  // the tail
    EXPECT_EQ(Data(table), (std::vector<void*>{&a, &d}));
    // The new last node must not keep a link to the removed tail, which is destroyed.
    EXPECT_EQ(table.Next(table.First())->next, nullptr);
}

TEST(HashList, RemovingWhatIsNotThereChangesNothing) {
    HASHLIST table(4);
    int a, b, elsewhere;
    // Keys 1 and 5 share bucket 1 of 4, and 9 would fall there too, so the removals below meet
    // both an empty and a used bucket.
    table.Insert(&a, 1);
    table.Insert(&b, 5);
    table.Remove(2, nullptr, AcceptAny);               // empty bucket
    table.Remove(9, nullptr, AcceptAny);               // bucket in use, key absent
    table.Remove(1, &elsewhere, IsData);               // key present, predicate refuses
    EXPECT_EQ(Data(table), (std::vector<void*>{&a, &b}));
}

TEST(HashList, RemovalDuringAWalkTakingTheSuccessorFirst) {
    HASHLIST table(5);
    std::vector<int> values(40);
    // The keys run from -20 to 97 in steps of 3, all different, so the walk crosses all 5 buckets
    // and both signs.
    for (int i = 0; i < 40; ++i) table.Insert(&values[i], i * 3 - 20);

    int visited = 0;
    for (HASHNODE* node = table.First(); node;) {
        // Taken before the removal, because Remove destroys the node and its next link with it.
        HASHNODE* next = table.Next(node);
        // Visits 0, 2, 4 and so on up to 38 remove their node, which leaves 20 of the 40.
        if (visited % 2 == 0) table.Remove(node->key, node->data, IsData);
        node = next;
        ++visited;
    }
    EXPECT_EQ(visited, 40);
    EXPECT_EQ(Walk(table).size(), 20u);

    for (HASHNODE* node = table.First(); node;) {
        HASHNODE* next = table.Next(node);
        table.Remove(node->key, node->data, IsData);
        node = next;
    }
    EXPECT_EQ(table.First(), nullptr);
}

TEST(HashList, DestructorReleasesOwnedObjectsAndLeavesTheRest) {
    int owned = 0, lent = 0, nodes = 0;
    // Declared outside the table's block, so its own destructor counts in lent only after the
    // checks.
    Counted notOwned(&lent);
    {
        HASHLIST table(3);
        for (int i = 0; i < 10; ++i) table.InsertOwned(new Counted(&owned), i);
        table.Insert(&notOwned, 4);

        auto* node = new CountedNode(&nodes);
        // InsertNode takes no key, so the node must carry its key before it goes in. From then on
        // the table destroys the node, which therefore has to come from new.
        node->key = 4;
        node->SetOwnedData(new Counted(&owned));
        table.InsertNode(node);
        auto* plain = new CountedNode(&nodes);
        plain->key = 100;
        plain->SetData(&notOwned);
        table.InsertNode(plain);
        EXPECT_EQ(owned, 0);
    }
    // Ten objects from InsertOwned and one set on a node by SetOwnedData. The two lent entries
    // point to notOwned and must not touch it.
    EXPECT_EQ(owned, 11);
    EXPECT_EQ(nodes, 2);
    EXPECT_EQ(lent, 0);
}

TEST(HashList, RemoveDestroysTheNodeButNotItsOwnedData) {
    int owned = 0, nodes = 0;
    auto* object = new Counted(&owned);
    {
        HASHLIST table(2);
        auto* node = new CountedNode(&nodes);
        node->key = 6;
        node->SetOwnedData(object);
        table.InsertNode(node);
        // Removing a node gives its owned data back to the caller. The count is checked again
        // after the table is gone, so a late release would show as well, and the test then deletes
        // the object itself.
        table.Remove(6, object, IsData);
        EXPECT_EQ(nodes, 1);
        EXPECT_EQ(table.First(), nullptr);
    }
    EXPECT_EQ(owned, 0);
    delete object;
}

// Adds the bytes in use inside the heap to those in separately mapped blocks. The allocator may
// serve a large request either way, so one figure alone could miss it.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST(HashList, DestructorFreesOwnedMallocBlocks) {
    // 4 MiB a block, 12 MiB in all, so large that the table's own small allocations do not matter
    // beside it.
    constexpr std::size_t kBlock = 4u << 20;
    const std::size_t empty = HeapInUse();
    std::size_t before;
    {
        HASHLIST table(8);
        for (int i = 0; i < 3; ++i) {
            void* block = std::malloc(kBlock);
            ASSERT_NE(block, nullptr);
            table.InsertOwnedRaw(block, i);
        }
        before = HeapInUse();
        // Sanitizers keep their own heap, which these statistics do not see.
        if (before - empty < 3 * kBlock) GTEST_SKIP() << "heap statistics do not follow malloc here";
    }
    // Measured after the table's block has ended, so the drop shows what the destructor freed.
    EXPECT_GE(before - HeapInUse(), 3 * kBlock);
}

TEST(HashList, BucketCountBelowOneGivesOneBucket) {
    HASHLIST table(0);
    EXPECT_EQ(table.BucketCount(), 1);
    table.Insert(nullptr, -7);
    table.Insert(nullptr, 12);
    EXPECT_EQ(Keys(table), (std::vector<int>{-7, 12}));
}

// Runs work on another thread and tells whether it finished within a generous bound;
// the bound only matters when it would never finish, so no passing run waits for it.
template <class Work>
bool FinishesOnAnotherThread(std::future<void>& running, Work work) {
    // The future is kept by the caller because one from std::async waits for its work when
    // destroyed; as a local it would make this function hang instead of returning false. The async
    // policy is needed too: deferred work would not start on its own.
    running = std::async(std::launch::async, work);
    return running.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

// A predicate runs under the table lock, so a writer on another thread cannot take away
// the node it is shown; a look-up without a predicate answers meanwhile. Nothing stays
// locked afterwards.
TEST(HashList, PredicateRunsUnderTheTableLockWhileLookupsWithoutOneGoOn) {
    HASHLIST table(1);
    int a, b, c, other;
    for (int* p : {&a, &b, &c}) table.Insert(p, 2);  // chain a, c, b
    table.Insert(&other, 9);

    // Shared by the predicate and its two helper threads. The futures live here so that the writer
    // can go on after the predicate has returned.
    struct Probe {
        HASHLIST* table;
        int* b;
        std::vector<void*> shown;
        std::future<void> lookup, writer;
        bool lookupAnswered = false;
        void* lookupFound = nullptr;
        std::atomic<bool> writerStarted{false}, writerDone{false};
        // Starts as true, so the test fails if the predicate never gets as far as b.
        bool writerDoneWhileShown = true;
    } probe{&table, &b, {}, {}, {}};
    auto record = [](void* context, void* data) {
        auto* p = static_cast<Probe*>(context);
        p->shown.push_back(data);
        // Refusing a and c leads the search on to b, the last node of the chain. The node with key
        // 9 is passed over without being shown.
        if (data != p->b) return false;
        // The table lock is held at this point, so the look-up can only finish if it does not wait
        // for that lock.
        p->lookupAnswered = FinishesOnAnotherThread(p->lookup, [p] {
            if (HASHNODE* node = p->table->Find(9, nullptr, nullptr)) p->lookupFound = node->data;
        });
        // Removes the very node being shown. It cannot be waited for in here: it needs the lock
        // that this predicate's caller holds until the predicate returns.
        p->writer = std::async(std::launch::async, [p] {
            p->writerStarted = true;
            p->table->Remove(2, p->b, IsData);
            p->writerDone = true;
        });
        for (int spins = 0; !p->writerStarted && spins < 10000000; ++spins) std::this_thread::yield();
        // Gives the started writer time to reach the lock. A removal that did not wait for it
        // would most likely be done by the next line.
        for (int spins = 0; spins < 1000; ++spins) std::this_thread::yield();
        p->writerDoneWhileShown = p->writerDone;
        return true;
    };
    HASHNODE* found = table.Find(2, &probe, record);
    // Only compared with null: once Find has returned, the writer may destroy the node at any
    // moment, so it must not be read.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(probe.shown, (std::vector<void*>{&a, &c, &b}));  // chain order, key 2 only
    EXPECT_TRUE(probe.lookupAnswered);
    EXPECT_EQ(probe.lookupFound, &other);
    EXPECT_TRUE(probe.writerStarted);
    EXPECT_FALSE(probe.writerDoneWhileShown);
    // The removal has to be finished before the next look-up can expect b to be gone.
    probe.writer.wait();
    EXPECT_EQ(table.Find(2, &b, IsData), nullptr);

    // A predicate that throws leaves the table free for the next thread.
    auto throwing = [](void*, void*) -> bool { throw std::runtime_error("predicate failed"); };
    EXPECT_THROW(table.Find(2, nullptr, throwing), std::runtime_error);
    EXPECT_THROW(table.Remove(2, nullptr, throwing), std::runtime_error);
    std::future<void> after;
    // Done on another thread, since a lock left held might still let in the thread that holds it.
    EXPECT_TRUE(FinishesOnAnotherThread(after, [&] {
        table.Insert(&b, 2);
        table.Remove(9, nullptr, nullptr);
    }));
    // After b was removed the chain was a, other, c. The insert puts b behind a, and removing key
    // 9 takes out other.
    EXPECT_EQ(Data(table), (std::vector<void*>{&a, &b, &c}));
}

TEST(HashList, TwoThreadsInsertAndFindConcurrently) {
    constexpr int kPerThread = 3000;
    HASHLIST table(13);
    std::vector<int> values(2 * kPerThread);
    std::atomic<int> misses{0};
    std::atomic<int> inserted[2] = {0, 0};

    auto work = [&](int id) {
        const int other = 1 - id;
        for (int i = 0; i < kPerThread; ++i) {
            // Each thread has its own range of slots, 0 to 2999 and 3000 to 5999, so no value is
            // inserted twice although the 97 keys are shared.
            const int slot = id * kPerThread + i;
            table.Insert(&values[slot], slot % 97);  // shared keys, so chains interleave
            // Published only after the insert and with release order. A reader that acquires the
            // count n can rely on the other thread's first n slots being in the table.
            inserted[id].store(i + 1, std::memory_order_release);
            if (table.Find(slot % 97, &values[slot], IsData) == nullptr) ++misses;
            // Whatever the other thread has finished inserting must be there too.
            const int done = inserted[other].load(std::memory_order_acquire);
            if (done > 0) {
                // Picks one of the finished slots; the check above keeps the modulo from dividing
                // by zero. For thread 0 with i = 10 and done = 4 this is 3000 + 2 = 3002, stored
                // under key 92.
                const int theirs = other * kPerThread + (i % done);
                if (table.Find(theirs % 97, &values[theirs], IsData) == nullptr) ++misses;
            }
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();

    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(Walk(table).size(), static_cast<std::size_t>(2 * kPerThread));
    for (int slot = 0; slot < 2 * kPerThread; ++slot) {
        ASSERT_NE(table.Find(slot % 97, &values[slot], IsData), nullptr) << slot;
    }
}

// This subclass reaches the mutex to check that every round releases it.
class ListenedList : public MUTEXLIST {
public:
    void Add(MUTEXLISTENER* listener) { ASSERT_TRUE(AddListener(listener)); }
    HANDLE Mutex() const { return mutex; }
};

// The arguments of one OnNotify call and the id of the recorder that got it. All recorders of a
// test append to the same vector, so its order is the order of notification.
struct Call {
    MUTEXLIST* list;
    std::uint32_t a, b;
    void* data;
    int listener;
};

class Recorder : public MUTEXLISTENER {
public:
    Recorder(int id, std::vector<Call>* calls, bool throws = false) : id(id), calls(calls), throws(throws) {}
    void OnNotify(MUTEXLIST* list, std::uint32_t a, std::uint32_t b, void* data) override {
        // Recorded before the throw, so a failing listener's call is counted too.
        calls->push_back({list, a, b, data, id});
        if (throws) throw std::runtime_error("listener failed");
    }
    int id;
    std::vector<Call>* calls;
    bool throws;
};

// Asks from a new thread because a mutex lets its owner in again: the calling thread would succeed
// even if it still held it. The wait of 0 ms reports a held mutex at once.
bool MutexFreeForOtherThreads(HANDLE mutex) {
    DWORD result = WAIT_FAILED;
    std::thread probe([&] {
        result = WaitForSingleObject(mutex, 0);
        // Released by the thread that took it, as a mutex requires; otherwise the probe would end
        // as its owner and leave it abandoned.
        if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
    });
    probe.join();
    return result == WAIT_OBJECT_0;
}

TEST(MutexList, NotifyReachesListenersInOrder) {
    std::vector<Call> calls;
    Recorder one(1, &calls), two(2, &calls);
    auto* list = new ListenedList();
    list->Add(&one);
    list->Add(&two);
    int payload;
    list->Notify(7, 9, &payload);
    ASSERT_EQ(calls.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(calls[i].listener, i + 1);
        EXPECT_EQ(calls[i].list, list);
        EXPECT_EQ(calls[i].a, 7u);
        EXPECT_EQ(calls[i].b, 9u);
        EXPECT_EQ(calls[i].data, &payload);
    }
    EXPECT_TRUE(MutexFreeForOtherThreads(list->Mutex()));
    calls.clear();
    // The destructor sends a farewell round with a = 1, b = 0 and no data, so the listeners still
    // registered must be alive at this point. The list is on the heap so that the test can look at
    // the calls afterwards.
    delete list;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].a, 1u);
    EXPECT_EQ(calls[0].b, 0u);
    EXPECT_EQ(calls[0].data, nullptr);
}

TEST(MutexList, ThrowingListenerEndsTheRoundAndReleasesTheMutex) {
    std::vector<Call> calls;
    Recorder one(1, &calls), failing(2, &calls, true), three(3, &calls);
    auto* list = new ListenedList();
    list->Add(&one);
    list->Add(&failing);
    list->Add(&three);

    // The exception stays inside Notify: the round ends at the second listener, the third hears
    // nothing, and the caller simply goes on.
    list->Notify(5, 6, nullptr);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].listener, 2);
    EXPECT_TRUE(MutexFreeForOtherThreads(list->Mutex()));

    // The farewell goes on past the failing listener.
    calls.clear();
    delete list;
    ASSERT_EQ(calls.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].listener, i + 1);
        EXPECT_EQ(calls[i].a, 1u);
    }
}

TEST(MutexList, ListenersAreAddedOnceAndRemoved) {
    std::vector<Call> calls;
    Recorder one(1, &calls), two(2, &calls);
    // Declared after the recorders, so it is destroyed before them.
    ListenedList list;
    EXPECT_FALSE(list.AddListener(nullptr));
    list.Add(&one);
    EXPECT_FALSE(list.AddListener(&one)) << "already listed";
    list.Add(&two);
    list.Notify(1, 2, nullptr);
    // A listener entered twice would have made this three calls.
    ASSERT_EQ(calls.size(), 2u);

    EXPECT_TRUE(list.RemoveListener(&one));
    EXPECT_FALSE(list.RemoveListener(&one));
    calls.clear();
    list.Notify(3, 4, nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].listener, 2);
    // With both removed, the list's destructor has nobody left to notify.
    EXPECT_TRUE(list.RemoveListener(&two));
    EXPECT_TRUE(MutexFreeForOtherThreads(list.Mutex()));
    calls.clear();
}

// Passes if neither the rounds nor the destructor's farewell fail without a listener.
TEST(MutexList, EmptyListNotifiesNobody) {
    MUTEXLIST list;
    list.Notify(1, 2, nullptr);
    list.Notify(3, 4, nullptr);
}

}  // namespace
