/*
 * Checks the registry that finds a creator for a type id and has it make a component. Makers hand
 * in records of a create function and a function listing type ids; RegisterAll enters each listed
 * id into a hash table of 1024 buckets, and CreateComponent walks a bucket's chain from the key's
 * entry until a creator answers with an object. Test creators write every call to a shared log, so
 * the tests can check the order of the walk as well as its result. The process-wide registry is
 * tested in child processes, because its first use and its release happen only once.
 */
#include "gamebase/componentfactory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gamebase/objectfactories.h"
#include "host/hostcontext.h"
#include "tests/support/logfolder.h"

namespace {

// Every creator call, in the order the registry made them.
struct componentfactory_test_Call {
    std::string creator;
    std::uint32_t category;
    std::uint32_t typeId;
    bool operator==(const componentfactory_test_Call&) const = default;
};
// Shared by all creators, which are free functions without state of their own. The fixture clears
// it before each test, and a test clears it between lookups whose calls it compares.
std::vector<componentfactory_test_Call> componentfactory_test_calls;

class componentfactory_test_Made : public COMPONENT {
public:
    // Keeps the label of the creator that made it, which is how a test tells which entry of a
    // chain answered.
    componentfactory_test_Made(std::string creator, std::uint32_t typeId) : creator(std::move(creator)), typeId(typeId) {}
    void* QueryInterface(std::uint32_t kind) override { return kind == 1 ? this : nullptr; }
    std::string creator;
    std::uint32_t typeId;
};

std::string componentfactory_test_Name(std::int32_t tag) { return "id" + std::to_string(tag); }

// A creator that makes category 3 objects for its own type id only, as an object
// factory does for the ids it knows.
template <std::int32_t Id>
COMPONENT* componentfactory_test_OnlyOwn(HOSTCONTEXT*, std::uint32_t category, std::uint32_t typeId, std::uint32_t,
                                          std::int32_t, const std::byte*, float) {
    // Logged before the decision, so that refused calls show up too.
    componentfactory_test_calls.push_back({componentfactory_test_Name(Id), category, typeId});
    // Type ids arrive unsigned while Id may be negative, so Id is cast: -1 is compared as
    // 4294967295.
    if (category != 3 || typeId != static_cast<std::uint32_t>(Id)) return nullptr;
    return new componentfactory_test_Made(componentfactory_test_Name(Id), typeId);
}

// A creator that makes anything of category 99, whatever the type id.
template <std::int32_t Id>
COMPONENT* componentfactory_test_AnyOf99(HOSTCONTEXT*, std::uint32_t category, std::uint32_t typeId, std::uint32_t,
                                          std::int32_t, const std::byte*, float) {
    componentfactory_test_calls.push_back({"any" + std::to_string(Id), category, typeId});
    // The type id is deliberately not looked at, so this creator gives itself away whenever the
    // walk reaches it for a category 99 request.
    if (category != 99) return nullptr;
    return new componentfactory_test_Made("any" + std::to_string(Id), typeId);
}

template <std::int32_t... Ids>
bool componentfactory_test_List(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    // An array cannot have length 0, so at least one id must be given.
    const std::int32_t listed[] = {Ids...};
    count = static_cast<std::int32_t>(sizeof...(Ids));
    // The array passes to the caller through the unique_ptr, and count tells how many entries it
    // has.
    ids = std::make_unique<std::int32_t[]>(sizeof...(Ids));
    for (std::int32_t i = 0; i < count; ++i) ids[i] = listed[i];
    return true;
}

// One creator for one type id.
template <std::int32_t Id>
CREATORRECORD* componentfactory_test_MakeOwn() {
    // The record is allocated for whoever calls the maker: RegisterAll, or a test that frees it
    // with DestroyCreatorRecord.
    return new CREATORRECORD{componentfactory_test_OnlyOwn<Id>, componentfactory_test_List<Id>};
}

template <std::int32_t Id>
CREATORRECORD* componentfactory_test_MakeAny() {
    return new CREATORRECORD{componentfactory_test_AnyOf99<Id>, componentfactory_test_List<Id>};
}

// A registry of its own per test; the process's registry is left to the tests that
// run in a child process.
class ComponentFactoryTest : public ::testing::Test {
protected:
    ComponentFactoryTest() : registry(new COMPONENTFACTORY()) { componentfactory_test_calls.clear(); }
    // Destroy sets the pointer to null and accepts null, so a test may destroy the registry itself
    // before this runs.
    ~ComponentFactoryTest() override { COMPONENTFACTORY::Destroy(registry); }

    // The creator that made the object for the pair, "" when nothing was made.
    std::string Made(std::uint32_t category, std::uint32_t typeId) {
        // The object is owned here and freed on return, so only a copy of its label leaves the
        // method.
        std::unique_ptr<COMPONENT> made(CreateComponent(registry, nullptr, category, typeId, 0, 0, nullptr, 0.0f));
        if (!made) return "";
        // An object of another class gives "?" and a failed check, not a read of fields it does
        // not have.
        auto* object = dynamic_cast<componentfactory_test_Made*>(made.get());
        EXPECT_NE(object, nullptr);
        return object ? object->creator : "?";
    }

    COMPONENTFACTORY* registry;
};

TEST_F(ComponentFactoryTest, IdsSharingABucketEachReachTheirOwnCreator) {
    // All of these land in bucket 1 (the bucket is the magnitude mod 1024).
    const CREATORMAKER makers[] = {
        componentfactory_test_MakeOwn<1>,    componentfactory_test_MakeOwn<1025>, componentfactory_test_MakeOwn<2049>,
        componentfactory_test_MakeOwn<-1>,   componentfactory_test_MakeOwn<-1025>,
    };
    registry->RegisterAll(makers);
    // 1025 is 1024 + 1 and 2049 is 2 * 1024 + 1, and the negative ids count by magnitude, so all
    // five share one chain and only the full key tells them apart.
    const std::int32_t ids[] = {1, 1025, 2049, -1, -1025};
    for (const std::int32_t id : ids) {
        // The request carries the id as unsigned, and a negative one must still find the entry
        // under its signed key.
        EXPECT_EQ(Made(3, static_cast<std::uint32_t>(id)), componentfactory_test_Name(id)) << id;
    }
}

TEST_F(ComponentFactoryTest, AnIdWithoutACreatorGivesNothingThoughItsBucketHoldsOthers) {
    const CREATORMAKER makers[] = {componentfactory_test_MakeOwn<1>, componentfactory_test_MakeAny<1025>};
    registry->RegisterAll(makers);
    // 2049 shares bucket 1 with both, and the second would make anything of category 99.
    EXPECT_EQ(Made(99, 2049), "");
    // Category 3 is tried as well, so neither of the two neighbours' categories can lead to an
    // object.
    EXPECT_EQ(Made(3, 2049), "");
    EXPECT_EQ(Made(3, 7), "");  // an empty bucket
    EXPECT_TRUE(componentfactory_test_calls.empty()) << "no entry has the key, so no creator is asked";
}

TEST_F(ComponentFactoryTest, ACreatorRefusingTheCategoryGivesNothing) {
    const CREATORMAKER makers[] = {componentfactory_test_MakeOwn<22>};
    registry->RegisterAll(makers);
    EXPECT_EQ(Made(7, 22), "");
    // The creator was found and asked exactly once; the empty result comes from its refusal, not
    // from a failed lookup.
    EXPECT_EQ(componentfactory_test_calls, (std::vector<componentfactory_test_Call>{{"id22", 7, 22}}));
    EXPECT_EQ(Made(3, 22), "id22");
}

TEST_F(ComponentFactoryTest, TheWalkStartsAtTheKeysEntryAndGoesOnInChainOrderToTheBucketsEnd) {
    // Inserted 1, 1025, 2049: the chain reads 1 (head), 2049, 1025. Bucket 2 behind it
    // holds a creator that would make anything of category 99.
    const CREATORMAKER makers[] = {componentfactory_test_MakeOwn<1>, componentfactory_test_MakeOwn<1025>,
                                   componentfactory_test_MakeOwn<2049>, componentfactory_test_MakeAny<2>};
    // A new key goes in right behind the head: first 1, then 1, 1025, then 1, 2049, 1025.
    registry->RegisterAll(makers);

    // Nobody in this chain makes category 99, so the walk runs to its end. The creator of 1025 is
    // also asked, with the type id 2049 as requested and not its own key.
    EXPECT_EQ(Made(99, 2049), "");
    EXPECT_EQ(componentfactory_test_calls,
              (std::vector<componentfactory_test_Call>{{"id2049", 99, 2049}, {"id1025", 99, 2049}}))
        << "the head lies before the key's entry, and the walk ends with the bucket";

    componentfactory_test_calls.clear();
    // The key of the head starts the walk at the front, so the same refusal now takes three calls.
    EXPECT_EQ(Made(99, 1), "");
    EXPECT_EQ(componentfactory_test_calls, (std::vector<componentfactory_test_Call>{
                                               {"id1", 99, 1}, {"id2049", 99, 1}, {"id1025", 99, 1}}));

    componentfactory_test_calls.clear();
    // 1025 is last in the chain; the two entries before it are skipped by key and their creators
    // are not called.
    EXPECT_EQ(Made(3, 1025), "id1025");
    EXPECT_EQ(componentfactory_test_calls, (std::vector<componentfactory_test_Call>{{"id1025", 3, 1025}}));
}

TEST_F(ComponentFactoryTest, AnEntryFurtherAlongTheChainMayMakeTheObject) {
    // The chain reads 1, then the catch-all under 1025; asking for 1 in category 99
    // passes the refusing head and takes what the next entry makes.
    const CREATORMAKER makers[] = {componentfactory_test_MakeOwn<1>, componentfactory_test_MakeAny<1025>};
    registry->RegisterAll(makers);
    EXPECT_EQ(Made(99, 1), "any1025");
    // Here the walk starts at the catch-all itself, so the result is the same without the head
    // being asked.
    EXPECT_EQ(Made(99, 1025), "any1025");
}

TEST_F(ComponentFactoryTest, TwoCreatorsOfOneIdAreAskedInChainOrder) {
    const CREATORMAKER makers[] = {componentfactory_test_MakeAny<5>, componentfactory_test_MakeOwn<5>};
    registry->RegisterAll(makers);
    EXPECT_EQ(Made(3, 5), "id5");
    EXPECT_EQ(Made(99, 5), "any5");
    // The first request passes the refusing catch-all and reaches the second creator. The other
    // ends at the catch-all, so id5 is not asked again, which makes three calls and not four.
    EXPECT_EQ(componentfactory_test_calls,
              (std::vector<componentfactory_test_Call>{{"any5", 3, 5}, {"id5", 3, 5}, {"any5", 99, 5}}));
}

TEST_F(ComponentFactoryTest, OneRegistrationPerListedIdEvenARepeatedOne) {
    // The list names 1 twice with 30 in between.
    registry->RegisterAll(std::vector<CREATORMAKER>{[]() -> CREATORRECORD* {
        return new CREATORRECORD{componentfactory_test_OnlyOwn<1>, componentfactory_test_List<1, 30, 1>};
    }});
    std::vector<std::int32_t> keys;
    for (HASHNODE* node = registry->First(); node; node = registry->Next(node)) keys.push_back(node->key);
    // The iteration goes bucket by bucket, so both entries of 1 come before 30 although they were
    // not listed side by side.
    EXPECT_EQ(keys, (std::vector<std::int32_t>{1, 1, 30}));
    EXPECT_EQ(Made(99, 1), "");
    EXPECT_EQ(componentfactory_test_calls.size(), 2u) << "the creator sits twice in the chain of 1";
}

TEST_F(ComponentFactoryTest, CreatorReceivesAllSevenValues) {
    struct Seen {
        HOSTCONTEXT* context;
        std::uint32_t category, typeId, id;
        std::int32_t size;
        const std::byte* data;
        float time;
    };
    // Static, so that the lambda can write to it without a capture, as a plain function pointer
    // has no room for one.
    static Seen seen;
    seen = {};
    registry->RegisterAll(std::vector<CREATORMAKER>{[]() -> CREATORRECORD* {
        return new CREATORRECORD{[](HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                    std::uint32_t id, std::int32_t size, const std::byte* data,
                                    float time) -> COMPONENT* {
                                     seen = {context, category, typeId, id, size, data, time};
                                     return new componentfactory_test_Made("seen", typeId);
                                 },
                                 componentfactory_test_List<65554>};
    }});
    const std::byte record[32]{};
    // Only the pointer's value counts: the creator stores it, and the test compares it without
    // reading through it.
    auto* context = reinterpret_cast<HOSTCONTEXT*>(0x1000);
    // The number arguments all differ, so two of them passed in the wrong order would be noticed
    // below.
    std::unique_ptr<COMPONENT> made(CreateComponent(registry, context, 7, 65554, 0x80000401u, 32, record, 2.5f));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->QueryInterface(1), made.get());
    EXPECT_EQ(seen.context, context);
    EXPECT_EQ(seen.category, 7u);
    EXPECT_EQ(seen.typeId, 65554u);
    EXPECT_EQ(seen.id, 0x80000401u);
    EXPECT_EQ(seen.size, 32);
    EXPECT_EQ(seen.data, record);
    EXPECT_EQ(seen.time, 2.5f);
}

// ---- registration failures ----

bool componentfactory_test_ListFails(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    count = 1;
    ids = std::make_unique<std::int32_t[]>(1);
    ids[0] = 40;
    // The count and the array are valid on purpose: the answer false alone must keep id 40 out.
    return false;
}
bool componentfactory_test_ListNegative(std::int32_t& count, std::unique_ptr<std::int32_t[]>&) {
    // Used as a loop bound or an array size without a check, a negative count would go wrong in
    // different ways; the whole record is turned down.
    count = -3;
    return true;
}
bool componentfactory_test_ListWithoutArray(std::int32_t& count, std::unique_ptr<std::int32_t[]>&) {
    // The array stays null, so an entry read on the strength of the count would go through a null
    // pointer.
    count = 4;
    return true;
}
// The exception must end inside RegisterAll, or the makers after this one would not be reached.
bool componentfactory_test_ListThrows(std::int32_t&, std::unique_ptr<std::int32_t[]>&) { throw std::bad_alloc(); }

TEST_F(ComponentFactoryTest, AFactoryWhoseListFailsAddsNothingWhileTheOthersRegister) {
    const struct {
        const char* what;
        CREATORMAKER broken;
    } cases[] = {
        {"list answers false",
         []() -> CREATORRECORD* { return new CREATORRECORD{componentfactory_test_AnyOf99<40>, componentfactory_test_ListFails}; }},
        {"negative count",
         []() -> CREATORRECORD* {
             return new CREATORRECORD{componentfactory_test_AnyOf99<40>, componentfactory_test_ListNegative};
         }},
        {"count without an array",
         []() -> CREATORRECORD* {
             return new CREATORRECORD{componentfactory_test_AnyOf99<40>, componentfactory_test_ListWithoutArray};
         }},
        {"list runs out of memory",
         []() -> CREATORRECORD* {
             return new CREATORRECORD{componentfactory_test_AnyOf99<40>, componentfactory_test_ListThrows};
         }},
        {"no create operation",
         []() -> CREATORRECORD* { return new CREATORRECORD{nullptr, componentfactory_test_List<40>}; }},
        {"no list operation",
         []() -> CREATORRECORD* { return new CREATORRECORD{componentfactory_test_AnyOf99<40>, nullptr}; }},
    };
    for (const auto& c : cases) {
        // A log folder of its own for each case, so a line logged by one case cannot satisfy the
        // check of another.
        testfiles::LogFolder logs;
        COMPONENTFACTORY* own = new COMPONENTFACTORY();
        // The broken maker stands between two good ones, so the keys 1 and 3 show that the
        // registration went on after it.
        const CREATORMAKER makers[] = {componentfactory_test_MakeOwn<1>, c.broken, componentfactory_test_MakeOwn<3>};
        own->RegisterAll(makers);
        std::vector<std::int32_t> keys;
        for (HASHNODE* node = own->First(); node; node = own->Next(node)) keys.push_back(node->key);
        EXPECT_EQ(keys, (std::vector<std::int32_t>{1, 3})) << c.what;
        // Most of the broken records have a creator that makes anything of category 99, so an
        // entry for 40 that slipped in would produce an object here.
        EXPECT_EQ(CreateComponent(own, nullptr, 99, 40, 0, 0, nullptr, 0.0f), nullptr) << c.what;
        EXPECT_NE(logs.ErrorLog().find("COMPONENTFACTORY : "), std::string::npos) << c.what << ": not logged";
        COMPONENTFACTORY::Destroy(own);
    }
}

TEST_F(ComponentFactoryTest, FactoriesWithoutARecordAreSkippedQuietly) {
    testfiles::LogFolder logs;
    // Two ways of having nothing to offer: a maker that answers null, and a null in place of a
    // maker.
    const CREATORMAKER makers[] = {[]() -> CREATORRECORD* { return nullptr; }, nullptr,
                                   componentfactory_test_MakeOwn<8>};
    registry->RegisterAll(makers);
    EXPECT_EQ(Made(3, 8), "id8");
    // Unlike a broken record, an absent one is no error and leaves no line in the log.
    EXPECT_EQ(logs.ErrorLog(), "");
}

TEST_F(ComponentFactoryTest, TheObjectFactoriesHandInRecordsWhoseListsRegister) {
    // Each maker hands in a whole record or none; a record's list is valid.
    const CREATORMAKER five[] = {MakeContentCreator, MakeWorldActorCreator, MakeWeaponCreator, MakeInterfaceCreator,
                                 MakeWorldGfxCreator};
    // A multiset, because an id listed twice must later be found under two entries.
    std::multiset<std::int32_t> listed;
    for (const CREATORMAKER maker : five) {
        // The test calls the maker itself, so it has to free the record too; the deleter does so
        // even when an ASSERT below returns early.
        const std::unique_ptr<CREATORRECORD, void (*)(CREATORRECORD*)> record(maker(), DestroyCreatorRecord);
        if (!record) continue;
        ASSERT_NE(record->create, nullptr);
        ASSERT_NE(record->listTypeIds, nullptr);
        std::int32_t count = 0;
        std::unique_ptr<std::int32_t[]> ids;
        ASSERT_TRUE(record->listTypeIds(count, ids));
        listed.insert(ids.get(), ids.get() + count);
    }

    // The world actors' record is there, with its 96 ids, 1 among them twice.
    const std::unique_ptr<CREATORRECORD, void (*)(CREATORRECORD*)> actors(MakeWorldActorCreator(),
                                                                          DestroyCreatorRecord);
    ASSERT_NE(actors, nullptr);
    std::int32_t count = 0;
    std::unique_ptr<std::int32_t[]> ids;
    ASSERT_TRUE(actors->listTypeIds(count, ids));
    ASSERT_EQ(count, 96);
    const std::multiset<std::int32_t> actorIds(ids.get(), ids.get() + count);
    EXPECT_EQ(actorIds.count(1), 2u);
    EXPECT_EQ(actorIds.count(65565), 1u);
    EXPECT_EQ(actorIds.count(257), 1u);

    // Registering all of them puts each listed id under its creator once per listing.
    registry->RegisterAll();
    std::multiset<std::int32_t> keys;
    for (HASHNODE* node = registry->First(); node; node = registry->Next(node)) keys.insert(node->key);
    EXPECT_EQ(keys, listed);
    // At least as many and not exactly as many, since another factory may list the same id.
    for (const std::int32_t id : actorIds) EXPECT_GE(keys.count(id), actorIds.count(id)) << id;

    // And the registry makes a world actor through them (a player needs its context).
    HOSTCONTEXT context{};
    context.isServer = 1;
    const std::byte record[26]{};
    // Declared after the context and the record, so the object is destroyed before either of them
    // goes away.
    std::unique_ptr<COMPONENT> made(CreateComponent(registry, &context, 3, 3, 5, 26, record, 0.0f));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->QueryInterface(3), nullptr);
}

// ---- tear-down ----

TEST_F(ComponentFactoryTest, NothingIsMadeAfterDestroy) {
    const CREATORMAKER makers[] = {componentfactory_test_MakeAny<1>};
    registry->RegisterAll(makers);
    // Shows that the registry worked, so the null after Destroy is due to the tear-down.
    EXPECT_EQ(Made(99, 1), "any1");
    COMPONENTFACTORY::Destroy(registry);
    EXPECT_EQ(registry, nullptr);
    componentfactory_test_calls.clear();
    // The pointer is null by now, and creating through a null registry answers null without
    // calling a creator.
    EXPECT_EQ(CreateComponent(registry, nullptr, 99, 1, 0, 0, nullptr, 0.0f), nullptr);
    EXPECT_TRUE(componentfactory_test_calls.empty());
    COMPONENTFACTORY::Destroy(registry);  // a second time is harmless
}

// The process's registry, in a child of the test each time, so that it starts unmade.
[[noreturn]] void componentfactory_test_RaceForTheRegistry() {
    constexpr int threads = 8;
    // Holds every thread until all eight have arrived, so that their first calls overlap as
    // closely as possible.
    std::latch start(threads);
    // Two things are compared: the address of the variable the getter refers to, and the registry
    // stored in it. Each thread writes only its own slot, so no lock is needed, and the slots are
    // read after the joins.
    COMPONENTFACTORY** references[threads]{};
    COMPONENTFACTORY* pointers[threads]{};
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs.
        running.emplace_back([&, i] {
            start.arrive_and_wait();
            COMPONENTFACTORY*& registry = GetComponentFactory();
            references[i] = &registry;
            pointers[i] = registry;
        });
    }
    for (std::thread& thread : running) thread.join();
    bool one = pointers[0] != nullptr;
    for (int i = 1; i < threads; ++i) one = one && references[i] == references[0] && pointers[i] == pointers[0];
    // Results go to stderr because that is the stream of the child which EXPECT_EXIT matches.
    std::fprintf(stderr, "%s\n", one ? "one registry" : "several registries");
    std::fprintf(stderr, "%d buckets\n", pointers[0] ? pointers[0]->BucketCount() : 0);

    const CREATORMAKER makers[] = {componentfactory_test_MakeAny<1>};
    GetComponentFactory()->RegisterAll(makers);
    COMPONENT* made = CreateComponent(GetComponentFactory(), nullptr, 99, 1, 0, 0, nullptr, 0.0f);
    std::fprintf(stderr, "before destroy %s\n", made ? "made" : "nothing");
    delete made;
    // The getter returns a reference, so Destroy sets the process's own pointer to null and not a
    // copy.
    COMPONENTFACTORY::Destroy(GetComponentFactory());
    // Once destroyed, the registry is not made anew: the getter now answers null.
    std::fprintf(stderr, "after destroy %s, %s\n", GetComponentFactory() ? "a registry" : "null",
                 CreateComponent(GetComponentFactory(), nullptr, 99, 1, 0, 0, nullptr, 0.0f) ? "made" : "nothing");
    std::fflush(stderr);
    // Ends the child without running exit handlers or static destructors, so the release at exit
    // stays out of this test; hence the flush before it.
    std::_Exit(0);
}

TEST(ComponentFactoryProcess, ThreadsRacingForTheFirstUseGetOneRegistryUntilDestroy) {
    // In this style the child runs the test program afresh, so it does not inherit a registry that
    // an earlier test has already made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(componentfactory_test_RaceForTheRegistry(), ::testing::ExitedWithCode(0),
                "^one registry\n1024 buckets\nbefore destroy made\nafter destroy null, nothing\n$");
}

void componentfactory_test_ReportAtExit() {
    // The getter is called during exit and must answer null rather than make a new registry.
    std::fprintf(stderr, "%s\n", GetComponentFactory() ? "still there at exit" : "released at exit");
    std::fflush(stderr);
}

[[noreturn]] void componentfactory_test_ExitWithTheRegistry() {
    std::atexit(componentfactory_test_ReportAtExit);  // runs after the release registered later
    // This first use makes the registry and thereby registers its release. Exit handlers run in
    // reverse order, so the release comes before the report.
    std::fprintf(stderr, "%s\n", GetComponentFactory() ? "made" : "none");
    // A normal exit, since the handlers under test would not run with _Exit.
    std::exit(0);
}

TEST(ComponentFactoryProcess, TheRegistryIsReleasedAtProcessExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(componentfactory_test_ExitWithTheRegistry(), ::testing::ExitedWithCode(0),
                "^made\nreleased at exit\n$");
}

// ---- the helpers beside the registry ----

TEST(ComponentFactoryHelpers, AppendPointerStoresAndAdvances) {
    int a = 0, b = 0;
    void* slots[3] = {nullptr, nullptr, nullptr};
    void** cursor = slots;
    EXPECT_TRUE(AppendPointer(&cursor, &a));
    EXPECT_TRUE(AppendPointer(&cursor, &b));
    EXPECT_EQ(slots[0], &a);
    EXPECT_EQ(slots[1], &b);
    // Each call writes one slot only, so the third is still null after two calls.
    EXPECT_EQ(slots[2], nullptr);
    EXPECT_EQ(cursor, slots + 2);
}

}  // namespace

namespace {

class componentfactory_test_Listener : public MUTEXLISTENER {
public:
    void OnNotify(MUTEXLIST*, std::uint32_t a, std::uint32_t b, void* data) override {
        // Checked before the cast: a failed ASSERT returns, so data of another kind or size is not
        // read as an announcement.
        ASSERT_EQ(a, 3u);
        ASSERT_EQ(b, 16u);
        // Stores a copy, so the checks after the call do not depend on the data still being there.
        heard.push_back(*static_cast<const COMPONENTANNOUNCEMENT*>(data));
    }
    std::vector<COMPONENTANNOUNCEMENT> heard;
};

TEST(ComponentFactoryAnnouncements, AListenerHearsCategoryTypeAndObject) {
    // The same 16 is expected as the second number of the notification, so a change in the size of
    // the struct stops the build here first.
    static_assert(sizeof(COMPONENTANNOUNCEMENT) == 16);
    componentfactory_test_Listener listener;
    ASSERT_TRUE(ComponentCreatedListeners().AddListener(&listener));
    int object = 0;
    // An announcement with a null object is delivered like any other.
    AnnounceComponent(6, 32040, nullptr);
    AnnounceComponent(3, 257, &object);
    // The listener lives on this test's stack, so it has to leave the list before the test ends.
    // The announcement that follows must go unheard, which keeps the count at 2.
    ASSERT_TRUE(ComponentCreatedListeners().RemoveListener(&listener));
    AnnounceComponent(9, 40002, &object);
    ASSERT_EQ(listener.heard.size(), 2u);
    EXPECT_EQ(listener.heard[0].category, 6u);
    EXPECT_EQ(listener.heard[0].typeId, 32040u);
    EXPECT_EQ(listener.heard[0].object, nullptr);
    EXPECT_EQ(listener.heard[1].typeId, 257u);
    EXPECT_EQ(listener.heard[1].object, &object);
}

}  // namespace
