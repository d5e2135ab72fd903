// The world's actor look-up against the table's own rules: ids that share a key, actors
// renamed while listed, removals, and the world's teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/hashlist.h"
#include "gamebase/actorkeyindex.h"
#include "gamebase/worldmgr.h"
#include "net/connectionmgr.h"
#include "tests/support/logfolder.h"
#include "tests/support/networld.h"

namespace {

using testsupport::NetWorld;
using testsupport::NetWorldActor;

// The world files an actor under (id >> 8) + (id & 0xFF).
int worldmgr_actors_test_Key(std::uint32_t id) { return static_cast<int>((id >> 8) + (id & 0xFF)); }

// n ids that share the key 300.
std::vector<std::uint32_t> worldmgr_actors_test_SharedIds(int n) {
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t low = 10u + 10u * static_cast<std::uint32_t>(i);
        ids.push_back(((300u - low) << 8) | low);
    }
    return ids;
}

// [17][u32 id][class 5][mask 255][slot 0: u32][slot 1: u8]
std::vector<BYTE> worldmgr_actors_test_Update(std::uint32_t id, std::uint32_t value) {
    std::vector<BYTE> out{17};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(id >> (8 * i)));
    out.push_back(5);
    out.push_back(255);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
    out.push_back(0);
    return out;
}

class WorldMgrActors : public ::testing::Test {
protected:
    testfiles::LogFolder logs;
    std::unique_ptr<NetWorld> net = std::make_unique<NetWorld>();
};

TEST_F(WorldMgrActors, IdsSharingAKeyAreEachFoundAndUpdatedTillTheyLeave) {
    // Up to three actors of a key are held beside the table, more are asked of it.
    for (const int n : {1, 2, 3, 4, 6}) {
        SCOPED_TRACE(std::to_string(n) + " actors under one key");
        net = std::make_unique<NetWorld>();
        const std::vector<std::uint32_t> ids = worldmgr_actors_test_SharedIds(n + 1);  // the last one stays out
        std::vector<NetWorldActor*> listed;
        for (int i = 0; i < n; ++i) listed.push_back(net->Add(ids[std::size_t(i)]));
        ASSERT_EQ(std::count(listed.begin(), listed.end(), nullptr), 0);

        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(net->world->GetActor(ids[std::size_t(i)]), listed[std::size_t(i)]);
            EXPECT_EQ(net->Route(worldmgr_actors_test_Update(ids[std::size_t(i)], 1000u + unsigned(i))), 1);
            EXPECT_EQ(listed[std::size_t(i)]->Slot0(), 1000u + unsigned(i));
        }
        EXPECT_EQ(net->world->GetActor(ids[std::size_t(n)]), nullptr);

        // Out from the middle, then the first, then the rest from the back.
        std::vector<int> order;
        for (int i = 0; i < n; ++i) order.push_back(i);
        std::rotate(order.begin(), order.begin() + n / 2, order.end());
        std::vector<bool> gone(std::size_t(n), false);
        for (const int leaving : order) {
            net->world->RemoveActor(listed[std::size_t(leaving)]);
            delete listed[std::size_t(leaving)];
            gone[std::size_t(leaving)] = true;
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(net->world->GetActor(ids[std::size_t(i)]), gone[std::size_t(i)] ? nullptr : listed[std::size_t(i)])
                    << "id " << i << " after " << leaving << " left";
        }
        EXPECT_EQ(net->world->GetActorCount(), 0u);
    }
}

// The table's own answer, from a plain table given the same inserts and removals.
struct worldmgr_actors_test_Mirror {
    HASHLIST table{WORLDMGR::ActorBuckets};

    static bool SameId(void* wanted, void* data) {
        return static_cast<BASEWORLDACTOR*>(data)->GetId() == *static_cast<const std::uint32_t*>(wanted);
    }
    static bool SameActor(void* wanted, void* data) { return wanted == data; }

    BASEWORLDACTOR* Get(std::uint32_t id) {
        HASHNODE* node = table.Find(worldmgr_actors_test_Key(id), &id, SameId);
        return node ? static_cast<BASEWORLDACTOR*>(node->data) : nullptr;
    }
};

TEST_F(WorldMgrActors, LookUpsGiveTheTablesFirstMatchThroughAddsRenamesAndRemovals) {
    // Nine ids over three keys, two of them in one bucket of the table, so chains of
    // several actors form; renames move actors to ids of their own key and of others,
    // as the session's sync does.
    std::vector<std::uint32_t> ids;
    for (const std::uint32_t key : {300u, 301u, 300u + WORLDMGR::ActorBuckets})
        for (const std::uint32_t low : {44u, 45u, 200u}) ids.push_back(((key - low) << 8) | low);
    struct Listed {
        NetWorldActor* actor;
        std::uint32_t filedAs;
    };
    std::vector<Listed> listed;
    worldmgr_actors_test_Mirror mirror;
    std::mt19937 random(4242);
    for (int step = 0; step < 3000; ++step) {
        const unsigned pick = random() % 10;
        const std::uint32_t id = ids[random() % ids.size()];
        if (pick < 4 || listed.empty()) {
            const bool taken = net->world->GetActor(id) != nullptr;
            NetWorldActor* actor = net->Add(id);
            ASSERT_EQ(actor == nullptr, taken) << "step " << step;  // an id in use is refused
            if (actor) {
                mirror.table.Insert(actor, worldmgr_actors_test_Key(id));
                listed.push_back({actor, id});
            }
        } else if (pick < 7) {
            // Out under the key of its current id, as the world removes; a renamed actor
            // sometimes goes back to the id it was filed under first.
            const std::size_t at = random() % listed.size();
            Listed& leaving = listed[at];
            if (random() % 2) leaving.actor->SetId(leaving.filedAs);
            const int key = worldmgr_actors_test_Key(leaving.actor->GetId());
            const bool held = mirror.table.Find(key, leaving.actor, worldmgr_actors_test_Mirror::SameActor) != nullptr;
            net->world->RemoveActor(leaving.actor);
            mirror.table.Remove(key, leaving.actor, worldmgr_actors_test_Mirror::SameActor);
            if (held) {
                delete leaving.actor;
                listed.erase(listed.begin() + static_cast<std::ptrdiff_t>(at));
            }
        } else {
            listed[random() % listed.size()].actor->SetId(id);  // may repeat another actor's id
        }
        for (const std::uint32_t wanted : ids)
            ASSERT_EQ(net->world->GetActor(wanted), mirror.Get(wanted)) << "id " << wanted << " at step " << step;
    }
    // The world deletes what it still holds; the mirror owns none of it.
}

TEST(ActorKeyIndex, KeysComeAndGoThroughGrowthAndCrowdedProbesAsAPlainMapSays) {
    // Stand-in actors: the index stores and answers them, never reads them.
    std::vector<BASEWORLDACTOR*> fake;
    for (std::uintptr_t i = 1; i <= 8; ++i) fake.push_back(reinterpret_cast<BASEWORLDACTOR*>(i * 64));
    ACTORKEYINDEX index;
    std::map<int, std::vector<BASEWORLDACTOR*>> plain;
    std::mt19937 random(77);
    for (int step = 0; step < 20000; ++step) {
        // Keys 64 apart crowd the same homes of a small index; negative keys too.
        const int key = static_cast<int>(random() % 300) * 64 - 6400;
        const std::size_t count = random() % 3 == 0 ? 0 : 1 + random() % 5;
        std::vector<BASEWORLDACTOR*> actors(fake.begin(), fake.begin() + static_cast<std::ptrdiff_t>(count));
        std::shuffle(actors.begin(), actors.end(), random);
        index.Reserve();
        index.Set(key, count, actors.data());
        if (count == 0)
            plain.erase(key);
        else
            plain[key] = actors;
        if (step % 97 != 0) continue;
        for (int probe = -6400; probe < 300 * 64 - 6400; probe += 64) {
            bool complete = false;
            const ACTORKEYINDEX::Found found = index.Find(probe, &complete);
            std::vector<BASEWORLDACTOR*> given;
            if (found.count > 0) given.push_back(found.first);
            for (std::size_t i = 1; i < found.count; ++i) given.push_back(found.more[i - 1]);
            const auto held = plain.find(probe);
            if (held == plain.end()) {
                ASSERT_TRUE(complete && given.empty()) << "key " << probe << " at step " << step;
            } else if (held->second.size() > ACTORKEYINDEX::Inline) {
                ASSERT_TRUE(!complete && given.empty()) << "key " << probe << " at step " << step;
            } else {
                ASSERT_TRUE(complete) << "key " << probe;
                ASSERT_EQ(given, held->second) << "key " << probe << " at step " << step;
            }
        }
    }
    index.Clear();
    bool complete = false;
    EXPECT_EQ(index.Find(-6400, &complete).count, 0u);
    EXPECT_TRUE(complete);
}

// Looks another actor up from its destructor, as actors leaving together do.
class worldmgr_actors_test_Watcher : public NetWorldActor {
public:
    worldmgr_actors_test_Watcher(HOSTCONTEXT* context, WORLDMGR** world, std::uint32_t other, BASEWORLDACTOR** seen)
        : NetWorldActor(context, 5), world(world), other(other), seen(seen) {}
    ~worldmgr_actors_test_Watcher() override { *seen = (*world)->GetActor(other); }

private:
    WORLDMGR** world;
    std::uint32_t other;
    BASEWORLDACTOR** seen;
};

TEST_F(WorldMgrActors, AnActorLeavingWithTheWorldFindsOnlyThoseStillThere) {
    // Both under one key and in other keys' company, so that the teardown unfiles one
    // of a shared key first.
    const std::vector<std::uint32_t> ids = worldmgr_actors_test_SharedIds(3);
    WORLDMGR* world = net->world.get();
    BASEWORLDACTOR* seenByFirst = reinterpret_cast<BASEWORLDACTOR*>(1);
    BASEWORLDACTOR* seenBySecond = reinterpret_cast<BASEWORLDACTOR*>(1);
    auto* first = new worldmgr_actors_test_Watcher(&net->context, &world, ids[1], &seenByFirst);
    auto* second = new worldmgr_actors_test_Watcher(&net->context, &world, ids[0], &seenBySecond);
    first->SetId(ids[0]);
    second->SetId(ids[1]);
    ASSERT_TRUE(world->AddActor(first));
    ASSERT_TRUE(world->AddActor(second));
    ASSERT_NE(net->Add(ids[2]), nullptr);
    BASEWORLDACTOR* const firstSeen = first;
    BASEWORLDACTOR* const secondSeen = second;

    net.reset();
    // Whichever went first still saw the other; the other then saw nothing.
    const bool firstWentFirst = seenByFirst == secondSeen;
    EXPECT_TRUE(firstWentFirst || seenBySecond == firstSeen);
    EXPECT_EQ(firstWentFirst ? seenBySecond : seenByFirst, nullptr);
}

}  // namespace
