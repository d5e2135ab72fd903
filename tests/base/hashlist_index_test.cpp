// The key index beside the chains: it grows with the keys held, keeps every node findable
// and leaves the walk order to the chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "base/hashlist.h"

// Named, so that its helpers stay apart from the other hash list tests in a unity build.
namespace hashlist_index_test {

bool IsData(void* context, void* data) { return context == data; }

std::vector<HASHNODE*> Walk(HASHLIST& table) {
    std::vector<HASHNODE*> nodes;
    for (HASHNODE* node = table.First(); node && nodes.size() <= 100000; node = table.Next(node)) nodes.push_back(node);
    return nodes;
}

// What the chains must hold: per bucket, the nodes' data in chain order.
class ChainModel {
public:
    explicit ChainModel(int buckets) : chains(static_cast<std::size_t>(buckets)) {}

    void Insert(int key, void* data) {
        std::vector<Entry>& chain = chains[Bucket(key)];
        chain.insert(chain.empty() ? chain.end() : chain.begin() + 1, Entry{key, data});
    }
    // The first node of the key in chain order whose data is wanted (any when null).
    void* Find(int key, void* wanted) const {
        for (const Entry& entry : chains[Bucket(key)])
            if (entry.key == key && (!wanted || entry.data == wanted)) return entry.data;
        return nullptr;
    }
    void Remove(int key, void* wanted) {
        std::vector<Entry>& chain = chains[Bucket(key)];
        for (auto at = chain.begin(); at != chain.end(); ++at) {
            if (at->key == key && (!wanted || at->data == wanted)) {
                chain.erase(at);
                return;
            }
        }
    }
    std::vector<void*> WalkData() const {
        std::vector<void*> data;
        for (const auto& chain : chains)
            for (const Entry& entry : chain) data.push_back(entry.data);
        return data;
    }

private:
    struct Entry {
        int key;
        void* data;
    };
    std::size_t Bucket(int key) const {
        const auto raw = static_cast<std::uint32_t>(key);
        return (key < 0 ? 0u - raw : raw) % chains.size();
    }
    std::vector<std::vector<Entry>> chains;
};

std::vector<void*> WalkData(HASHLIST& table) {
    std::vector<void*> data;
    for (HASHNODE* node : Walk(table)) data.push_back(node->data);
    return data;
}

// Keys of the kinds callers use: consecutive (resource keys), negative, and spread out
// so that they crowd the index's slots.
int KeyOf(int kind, int i) {
    switch (kind) {
        case 0: return 5000 + i;
        case 1: return -i * 7;
        default: return static_cast<int>(static_cast<std::uint32_t>(i) * 2654435761u);
    }
}

TEST(HashListIndex, EveryNodeStaysFindableAcrossTheGrowthPoints) {
    // Around each doubling of the first indexes (8, 16, 32 keys), and well past them.
    const int sizes[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 255, 256, 257, 4000};
    for (int kind = 0; kind < 3; ++kind) {
        for (int size : sizes) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << size << " keys");
            HASHLIST table(128);
            std::vector<int> values(static_cast<std::size_t>(size));
            for (int i = 0; i < size; ++i) table.Insert(&values[i], KeyOf(kind, i));

            for (int i = 0; i < size; ++i) {
                HASHNODE* node = table.Find(KeyOf(kind, i), nullptr, nullptr);
                ASSERT_NE(node, nullptr) << "key " << KeyOf(kind, i);
                EXPECT_EQ(node->data, &values[i]);
                EXPECT_EQ(node->key, KeyOf(kind, i));
            }
            EXPECT_EQ(table.Find(KeyOf(kind, size), nullptr, nullptr), nullptr);
            EXPECT_EQ(Walk(table).size(), static_cast<std::size_t>(size));

            // Sized to what it holds: room for every key at half load, no more than twice that.
            const std::uint32_t capacity = table.IndexCapacity();
            EXPECT_EQ(capacity & (capacity - 1), 0u) << capacity;
            if (size > 0) {
                EXPECT_GE(capacity, 2u * static_cast<std::uint32_t>(size));
                EXPECT_LE(capacity, std::max(16u, 4u * static_cast<std::uint32_t>(size)));
            }
            EXPECT_EQ(table.BucketCount(), 128);
        }
    }
}

TEST(HashListIndex, NodesSharingAKeyCountOnceAndKeepChainOrder) {
    HASHLIST table(4);
    ChainModel model(4);
    std::vector<int> values(300);
    // 100 keys, three nodes each, so the index holds 100 keys however many nodes.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i) {
            table.Insert(&values[round * 100 + i], i);
            model.Insert(i, &values[round * 100 + i]);
        }
    }
    EXPECT_EQ(table.IndexCapacity(), 256u);
    // A bucket's head keeps its oldest node first; a key behind another key's head has
    // its newest first.
    EXPECT_EQ(table.Find(0, nullptr, nullptr)->data, &values[0]);
    EXPECT_EQ(table.Find(4, nullptr, nullptr)->data, &values[204]);
    for (int i = 0; i < 100; ++i) {
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(table.Find(i, &values[round * 100 + i], IsData)->data, &values[round * 100 + i]);
        }
        for (int left = 3; left > 0; --left) {
            HASHNODE* first = table.Find(i, nullptr, nullptr);
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->data, model.Find(i, nullptr)) << "key " << i << ", " << left << " left";
            table.Remove(i, nullptr, nullptr);
            model.Remove(i, nullptr);
        }
        EXPECT_EQ(table.Find(i, nullptr, nullptr), nullptr);
    }
    EXPECT_EQ(table.First(), nullptr);
}

// Inserts and removals mixed, with keys repeated and unique, checked against the chain
// model after every step: removals meet the index as it grows, and free slots in the
// middle of probe runs.
TEST(HashListIndex, RemovalsDuringGrowthMatchTheChains) {
    for (int buckets : {1, 7, 128}) {
        SCOPED_TRACE(testing::Message() << buckets << " buckets");
        HASHLIST table(buckets);
        ChainModel model(buckets);
        std::vector<int> values(6000);
        std::vector<std::pair<int, void*>> held;
        std::mt19937 random(static_cast<unsigned>(buckets));
        int made = 0;
        for (int step = 0; step < 6000; ++step) {
            const unsigned roll = random() % 10;
            if (roll < 6 || held.empty()) {
                // Mostly new keys; some repeat a key held, some are crowding spread keys.
                int key = roll < 4 ? KeyOf(2, made) : (held.empty() ? made : held[random() % held.size()].first);
                if (roll == 5) key = -made;
                void* data = &values[static_cast<std::size_t>(made++)];
                table.Insert(data, key);
                model.Insert(key, data);
                held.emplace_back(key, data);
            } else {
                const std::size_t pick = random() % held.size();
                const auto [key, data] = held[pick];
                // By the node's data, or the key's first node whatever it holds.
                void* wanted = roll < 9 ? data : nullptr;
                void* removed = model.Find(key, wanted);
                table.Remove(key, wanted, wanted ? IsData : nullptr);
                model.Remove(key, wanted);
                held.erase(std::find(held.begin(), held.end(), std::make_pair(key, removed)));
            }
            if (step % 97 == 0 || step > 5900) {
                ASSERT_EQ(WalkData(table), model.WalkData()) << "step " << step;
            }
        }
        for (const auto& [key, data] : held) {
            HASHNODE* first = table.Find(key, nullptr, nullptr);
            ASSERT_NE(first, nullptr) << key;
            EXPECT_EQ(first->data, model.Find(key, nullptr));
            HASHNODE* exact = table.Find(key, data, IsData);
            ASSERT_NE(exact, nullptr) << key;
            EXPECT_EQ(exact->data, data);
        }
        // Emptied, the table finds nothing and takes new keys again.
        while (HASHNODE* node = table.First()) table.Remove(node->key, node->data, IsData);
        for (const auto& [key, data] : held) EXPECT_EQ(table.Find(key, nullptr, nullptr), nullptr);
        int again;
        table.Insert(&again, INT_MIN);
        EXPECT_EQ(table.Find(INT_MIN, nullptr, nullptr)->data, &again);
    }
}

// The inverse of the index's multiplier modulo 2^32: the keys j times it spread to
// consecutive hashes, so they share a home slot in every index size and form one long
// probe run, the worst case for a reader racing the moves of a removal.
constexpr std::uint32_t CrowdingStep() {
    constexpr std::uint32_t multiplier = 0x9E3779B9u;
    std::uint32_t inverse = multiplier;
    for (int i = 0; i < 5; ++i) inverse *= 2u - multiplier * inverse;
    return inverse;
}
static_assert(CrowdingStep() * 0x9E3779B9u == 1u);

// Look-ups without a predicate take no lock: a reader thread runs against a writer that
// keeps inserting and removing other keys, through every growth of the index. Keys held
// all along are always found with their own data; keys never inserted never are.
TEST(HashListIndex, ReaderWithoutLockAgainstAWriter) {
    const struct {
        const char* name;
        std::uint32_t step;  // key j is j times this
        int held;            // how many writes a key of the writer stays
        int writes;          // per round
    } cases[] = {
        {"spread keys", 1, 5000, 40000},
        {"keys in one probe run", CrowdingStep(), 300, 6000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int kStable = 64;
        // The reader's keys are the even j, the writer's the odd ones.
        auto keyOf = [&c](int j) { return static_cast<int>(static_cast<std::uint32_t>(j) * c.step); };
        auto churnKey = [&](int round, int i) { return keyOf((round * c.writes + i) * 2 + 1); };
        HASHLIST table(128);
        std::vector<int> stable(kStable), churn(static_cast<std::size_t>(c.writes));
        // The writer's first keys go in ahead of the reader's, so that removing them moves
        // the reader's keys within their probe run.
        for (int i = 0; i < c.held; ++i) table.Insert(&churn[i], churnKey(0, i));
        for (int i = 0; i < kStable; ++i) table.Insert(&stable[i], keyOf(i * 2));

        std::atomic<bool> done{false};
        std::atomic<int> wrong{0};
        std::atomic<std::uint32_t> lookups{0};
        std::thread reader([&] {
            // Bounded: it stops with the writer, or after a fixed count should the writer stall.
            for (std::uint32_t i = 0; !done.load(std::memory_order_acquire) && i < 50000000u; ++i) {
                const int key = keyOf(static_cast<int>(i % kStable) * 2);
                HASHNODE* node = table.Find(key, nullptr, nullptr);
                if (!node || node->key != key || node->data != &stable[i % kStable]) ++wrong;
                if (table.Find(keyOf(-2 - static_cast<int>(i % 1000) * 2), nullptr, nullptr)) ++wrong;
                lookups.store(i + 1, std::memory_order_relaxed);
            }
        });
        // The writer starts once the reader is reading, so that the growths meet it.
        for (int spins = 0; lookups.load(std::memory_order_relaxed) == 0 && spins < 100000000; ++spins)
            std::this_thread::yield();
        const std::uint32_t before = lookups.load(std::memory_order_relaxed);
        // Rounds go on until the reader has read through enough of them.
        int rounds = 0, writerMisses = 0;
        for (; rounds < 200 && (rounds < 2 || lookups.load(std::memory_order_relaxed) - before < 100000); ++rounds) {
            for (int i = rounds == 0 ? c.held : 0; i < c.writes; ++i) {
                table.Insert(&churn[i], churnKey(rounds, i));
                if (i >= c.held) table.Remove(churnKey(rounds, i - c.held), &churn[i - c.held], IsData);
            }
            for (int i = c.writes - c.held; i < c.writes; ++i) {
                HASHNODE* node = table.Find(churnKey(rounds, i), nullptr, nullptr);
                if (!node || node->data != &churn[i]) ++writerMisses;
                table.Remove(churnKey(rounds, i), nullptr, nullptr);
            }
        }
        const std::uint32_t during = lookups.load(std::memory_order_relaxed) - before;
        done = true;
        reader.join();

        EXPECT_GT(before, 0u) << "the reader never started";
        EXPECT_GT(during, 0u) << "no look-up met the writer in " << rounds << " rounds";
        EXPECT_EQ(wrong.load(), 0) << "of " << during << " look-ups in " << rounds << " rounds";
        EXPECT_EQ(writerMisses, 0);
        EXPECT_EQ(Walk(table).size(), static_cast<std::size_t>(kStable));
        EXPECT_EQ(table.Find(churnKey(0, 0), nullptr, nullptr), nullptr);
    }
}

// The destructor takes each node out of the index before its data goes: an owned
// object's destructor, run while the table goes, finds exactly the nodes still left.
TEST(HashListIndex, DestructorTakesEachNodeOutBeforeItsDataGoes) {
    struct Looker {
        HASHLIST* table;
        std::vector<int>* stillFound;
        ~Looker() {
            int found = 0;
            for (int key = 0; key < 20; ++key) found += table->Find(key, nullptr, nullptr) != nullptr;
            stillFound->push_back(found);
        }
    };
    std::vector<int> stillFound;
    auto* table = new HASHLIST(2);
    for (int i = 0; i < 20; ++i) table->InsertOwned(new Looker{table, &stillFound}, i);
    delete table;
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[i] = 19 - i;
    EXPECT_EQ(stillFound, expected);
}

}  // namespace hashlist_index_test
