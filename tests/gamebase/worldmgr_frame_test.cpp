#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine/camera.h"
#include "engine/Engine/ram.h"
#include "engine/Terrain/terrain.h"
#include "fx/weathermgr.h"
#include "fx/worldgfx.h"
#include "gamebase/WorldActor/netobject.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/terrainfiles.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"

// What the tests set inside the world manager that no caller can: the sequence near its
// wrap, the copied effects flag, a weather manager on a world without a world file.
struct worldmgr_frame_TestAccess {
    static void SetSequence(WORLDMGR& world, std::uint32_t value) { world.sequence = value; }
    // Changes the world's own copy of the flag. Changing context.effectsOn after MakeWorld would
    // leave that copy as it was, so a switch in mid-test has to go through here.
    static void SetEffectsOn(WORLDMGR& world, bool on) { world.effectsOn = on ? 1 : 0; }
    // The world takes ownership. Tests keep the raw pointer to read the recorded steps, which is
    // valid for as long as the world holds this manager.
    static void SetWeather(WORLDMGR& world, std::unique_ptr<WEATHERMGR> weather) {
        world.data.weather = std::move(weather);
    }
    static void DeleteEffects(WORLDMGR& world) { world.DeleteWorldGfx(); }
    // The terrain as the world's set-up leaves it: its zone file and the archive in it
    // open for reading, the terrain loaded from them.
    static bool AttachTerrain(WORLDMGR& world, kvTerrain* terrain, const std::string& name) {
        // The name also gives the file name: "zone" opens "zone.tfl". The path is relative, so the
        // terrain tests hold a ClientFolder on the log folder they wrote the zone into before they
        // call this.
        world.worldName = name;
        world.terrain = terrain;
        world.terrainFlag = 1;
        const std::string path = name + ".tfl";
        world.terrainFile = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, path.c_str(), nullptr, VFileOpen::ReadOnly);
        // The archive is opened inside the disk file, so the two handles depend on each other:
        // terrainFile has to stay open for as long as terrainArchive is in use.
        world.terrainArchive = kvVFile_OpenNewSystem(world.terrainFile, VFileKind::Container, nullptr, nullptr,
                                                     VFileOpen::ReadOnly | VFileOpen::Directory);
        if (!world.terrainArchive) return false;
        kvTerrain_Command(terrain, 39, 0, world.terrainArchive);
        kvTerrain_Command(terrain, 1, 0, world.terrainArchive);
        kvTerrain_Command(terrain, 3, 0, world.terrainArchive);
        return true;
    }
    static kvVFile* TerrainArchive(const WORLDMGR& world) { return world.terrainArchive; }
    static void SetWorldName(WORLDMGR& world, const std::string& name) { world.worldName = name; }
    // Hands the terrain back, files closed, so the test frees it itself.
    static void DetachTerrain(WORLDMGR& world) {
        // The reverse of AttachTerrain. The terrain is given a null archive first, so it holds no
        // handle that is about to close; then the archive is closed, and last the disk file it was
        // opened in.
        kvTerrain_Command(world.terrain, 39, 0, nullptr);
        kvVFile_Close(world.terrainArchive);
        kvVFile_Close(world.terrainFile);
        world.terrainArchive = nullptr;
        world.terrainFile = nullptr;
        // With the pointer and the flag cleared, the world no longer refers to the terrain, so the
        // test can go on reading its samples and then destroy it without a second owner.
        world.terrain = nullptr;
        world.terrainFlag = 0;
    }
};

namespace {

constexpr std::uint32_t worldmgr_frame_test_Type = 901;  // the creator makes these
// The creator lists this type as well, but worldmgr_frame_test_Create returns null for it. That
// gives the failed spawn test a type that is known and still can't be made.
constexpr std::uint32_t worldmgr_frame_test_Unmade = 902;

// Shared by all tests in the process, so the fixture clears it on construction. Ids stand in
// deletion order, which the flush tests compare exactly.
std::vector<std::uint32_t> worldmgr_frame_test_destroyed;  // ids of deleted test actors

struct worldmgr_frame_test_Message {
    std::uint32_t code;
    std::int32_t size;
    void* data;
};

// A networked actor that records what the world asks of it. Slot 0 holds its id, so its
// full update is [255][id].
class worldmgr_frame_test_Actor : public NETOBJECT {
public:
    worldmgr_frame_test_Actor(HOSTCONTEXT* context, std::uint32_t actorId, std::uint16_t mask = 0)
        : NETOBJECT(context, static_cast<std::uint16_t>(worldmgr_frame_test_Type)) {
        // The id has to be set before slot 0 is filled, because the slot takes its bytes from the
        // id member and not from the argument.
        SetId(actorId);
        SetTypeMask(mask);
        variables.Define(0, 6);
        variables.Set(0, std::as_bytes(std::span<const std::uint32_t>(&id, 1)));
    }
    ~worldmgr_frame_test_Actor() override {
        // The id is noted before the callback runs. When onDestroy starts further deletions, the
        // outer actor therefore still stands ahead of them in the list.
        worldmgr_frame_test_destroyed.push_back(id);
        if (onDestroy) onDestroy();
    }

    void Update(float previous, float dt) override {
        updates.push_back({previous, dt});
        if (onUpdate) onUpdate(*this);
    }
    void SyncVisual(float time) override { syncs.push_back(time); }
    void PreRender(float time, float step) override {
        preRenders.push_back({time, step});
        // Passed on to the base class, since the pre-render test also reads GetRenderTime, which
        // the recorder doesn't fill.
        NETOBJECT::PreRender(time, step);
    }
    bool SetTime(float seconds) override {
        times.push_back(seconds);
        if (onSetTime) onSetTime();
        return NETOBJECT::SetTime(seconds);
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // Recorded before any answer is chosen, so messages holds the codes answered here as well
        // as those left to NETOBJECT. The data pointer is kept as it came, so it may be compared
        // later but followed only while the sender's buffer lives.
        messages.push_back({code, size, data});
        // Code 1001 asks for a name: the pointer itself is copied into data, not the characters,
        // so data needs room for a pointer. An actor without a name falls through to the base
        // class.
        if (code == 1001 && name && data) {
            std::memcpy(data, &name, sizeof name);
            return 1;
        }
        // Code 160 asks for an info record, and the id goes into its first four bytes. Size
        // therefore has to be at least 4. Actors that leave answersInfo false pass the question on
        // to NETOBJECT.
        if (code == 160 && answersInfo && data) {
            std::memset(data, 0, static_cast<std::size_t>(size));  // the link too: the world must set it
            std::memcpy(data, &id, 4);
            return 1;
        }
        return NETOBJECT::ProcessMessage(code, size, data);
    }

    // Tells whether the code arrived at least once; order and number of arrivals don't matter
    // here.
    bool Got(std::uint32_t code) const {
        for (const auto& m : messages)
            if (m.code == code) return true;
        return false;
    }

    struct Pair {
        float a, b;
    };
    std::vector<Pair> updates;
    std::vector<float> syncs;
    std::vector<Pair> preRenders;
    std::vector<float> times;
    std::vector<worldmgr_frame_test_Message> messages;
    // These callbacks let a test act from inside a world pass, for example queue a removal or
    // advance the fake clock. An empty one is skipped.
    std::function<void(worldmgr_frame_test_Actor&)> onUpdate;
    std::function<void()> onSetTime;
    std::function<void()> onDestroy;
    const char* name = nullptr;
    bool answersInfo = false;
};

// What the factory was asked for last.
struct worldmgr_frame_test_Creation {
    std::uint32_t id = 0;
    // The start values of size and time are ones no test asks for, so a creation with size 0 or
    // time 0 can be told from no creation at all.
    std::int32_t size = -1;
    float time = -1;
    int count = 0;
} worldmgr_frame_test_created;

COMPONENT* worldmgr_frame_test_Create(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                      std::uint32_t id, std::int32_t size, const std::byte*, float creationTime) {
    // Refuses by returning null, both for a category other than 3 and for a type that the list
    // names but this function can't make.
    if (category != 3 || typeId != worldmgr_frame_test_Type) return nullptr;
    // The right side is built in full before the assignment, so the old count is read first and
    // then raised by one, while the other fields describe the latest request.
    worldmgr_frame_test_created = {id, size, creationTime, worldmgr_frame_test_created.count + 1};
    return new worldmgr_frame_test_Actor(context, id);
}

bool worldmgr_frame_test_List(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    // Two ids are listed although Create makes only the first; see worldmgr_frame_test_Unmade.
    count = 2;
    ids = std::make_unique<std::int32_t[]>(2);
    ids[0] = static_cast<std::int32_t>(worldmgr_frame_test_Type);
    ids[1] = static_cast<std::int32_t>(worldmgr_frame_test_Unmade);
    return true;
}

CREATORRECORD* worldmgr_frame_test_Maker() {
    return new CREATORRECORD{worldmgr_frame_test_Create, worldmgr_frame_test_List};
}

// The sender: records what leaves, and knows the stations it was given.
class worldmgr_frame_test_Sender : public GAMENETMGR {
public:
    // One entry for each send. The flag toStation tells the single station call from the list
    // call, and stations holds one number in the first case.
    struct Sent {
        bool toStation;
        std::vector<BYTE> stations;
        std::vector<BYTE> bytes;
        BYTE byte;
        std::uint16_t flags;
    };
    bool SendMessage(const BYTE* stations, std::uint16_t count, NETMESSAGE* message, BYTE byte,
                     std::uint16_t flags) override {
        // Stations and message bytes are copied, because the tests look at them after the call has
        // returned, when the message may be gone.
        sent.push_back({false, std::vector<BYTE>(stations, stations + count),
                        std::vector<BYTE>(message->data, message->data + message->length), byte, flags});
        return true;
    }
    bool SendToStation(BYTE station, NETMESSAGE* message, BYTE byte, std::uint16_t flags) override {
        sent.push_back({true, {station}, std::vector<BYTE>(message->data, message->data + message->length), byte,
                        flags});
        return true;
    }
    // The local station is 1. Tests add clients 2 and 3, so a station list without 1 shows that
    // the world doesn't send to itself.
    BYTE GetConnectionId() override { return 1; }

    std::vector<Sent> sent;
};

// An engine manager with a camera, so the camera transform can be read back.
class worldmgr_frame_test_GenMgr : public testsupport::TestGenMgr {
public:
    worldmgr_frame_test_GenMgr() { Camera = kvCamera_Create(1.0f, nullptr); }
    // This destructor runs before the one of TestGenMgr, so the camera created here is released
    // here, ahead of the base class clean-up.
    ~worldmgr_frame_test_GenMgr() override { Ram_FreeAndNull(&Camera); }
};

// An effect that records its updates and time sets.
class worldmgr_frame_test_Effect : public BASEWORLDGFX {
public:
    worldmgr_frame_test_Effect(HOSTCONTEXT* context, std::vector<std::string>* journal, std::string name)
        : BASEWORLDGFX(context, -1.0f), journal(journal), name(std::move(name)) {}
    // Writes through the journal pointer, so the journal has to outlive the effect. The fixture
    // keeps the vector as a member for that reason.
    ~worldmgr_frame_test_Effect() override { journal->push_back(name + " deleted"); }
    bool Update(const kvTransform* camera, float seconds) override {
        journal->push_back(name + " update " + std::to_string(seconds));
        // The camera is copied, as the pointer may not last beyond the call. A null camera is
        // stored as an all-zero transform, which can't be mistaken for an identity one.
        lastCamera = camera ? *camera : kvTransform{};
        // False tells the world that the effect has ended; UpdateEffects then deletes it. Tests
        // set keep to false to bring this about.
        return keep;
    }
    bool SetTime(float seconds) override {
        journal->push_back(name + " time " + std::to_string(seconds));
        return BASEWORLDGFX::SetTime(seconds);
    }

    std::vector<std::string>* journal;
    std::string name;
    bool keep = true;
    kvTransform lastCamera{};
};

// A weather manager that records its render steps.
class worldmgr_frame_test_Weather : public WEATHERMGR {
public:
    explicit worldmgr_frame_test_Weather(HOSTCONTEXT* context) : WEATHERMGR(context) {}
    bool Update(const kvTransform* viewer, float time) override {
        // A null viewer is stored as (-1, -1, -1), so it differs from a viewer at the origin,
        // which is a legal position.
        viewers.push_back(viewer ? viewer->Translation : kvVector3{-1, -1, -1});
        renderTimes.push_back(time);
        return WEATHERMGR::Update(viewer, time);
    }
    std::vector<kvVector3> viewers;
    std::vector<float> renderTimes;
};

// Unrotated axes with the given position, so At(0, 0, 0) is the identity transform.
kvTransform worldmgr_frame_test_At(float x, float y, float z) {
    return kvTransform{1, 0, 0, 0, 1, 0, 0, 0, 1, kvVector3{x, y, z}};
}

void worldmgr_frame_test_ExpectTransform(const kvTransform& got, const kvTransform& wanted) {
    // Walks the transform as twelve floats in a row from AX on: nine for the axes and three for
    // the translation. This needs the members of kvTransform to lie next to each other without
    // gaps.
    const float* a = &got.AX;
    const float* b = &wanted.AX;
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(a[i], b[i]) << "element " << i;
}

int worldmgr_frame_test_Lines(const std::vector<std::string>& lines, const std::string& text) {
    int count = 0;
    // Adds one for each line that contains the text, however often the text occurs in that line.
    for (const auto& line : lines) count += line.find(text) != std::string::npos;
    return count;
}

class WorldMgrFrameTest : public ::testing::Test {
protected:
    // The global factory pointer is saved before it is replaced, since worlds look their creators
    // up through GetComponentFactory. The new registry is filled before it is put in place.
    WorldMgrFrameTest() : saved(GetComponentFactory()), registry(new COMPONENTFACTORY()) {
        const CREATORMAKER makers[] = {worldmgr_frame_test_Maker};
        registry->RegisterAll(makers);
        GetComponentFactory() = registry;
        // Both records have namespace scope and still hold what an earlier test left, including
        // actors deleted while its fixture was torn down.
        worldmgr_frame_test_destroyed.clear();
        worldmgr_frame_test_created = {};
        context.engineManager = &manager;
        context.console = &console;
        context.sessionManager = &sender;
    }
    ~WorldMgrFrameTest() override {
        // Effects that are still listed are deleted while the journal and the context exist,
        // because their destructors write to the journal. The check is needed since a test may
        // have reset the world itself.
        if (world) worldmgr_frame_TestAccess::DeleteEffects(*world);
        // The world goes before the registry: its teardown still runs with the test factory in
        // place. Only then is the saved pointer put back and the registry destroyed, so the global
        // never points at freed memory.
        world.reset();
        GetComponentFactory() = saved;
        COMPONENTFACTORY::Destroy(registry);
    }

    // Needs to be called before Add. The effects flag is set in the context first, because the
    // world takes its copy while it is constructed.
    WORLDMGR& MakeWorld(bool effects = false) {
        context.effectsOn = effects ? 1 : 0;
        world = std::make_unique<WORLDMGR>(&context, nullptr);
        return *world;
    }
    worldmgr_frame_test_Actor* Add(std::uint32_t id, std::uint16_t mask = 0) {
        auto* actor = new worldmgr_frame_test_Actor(&context, id, mask);
        // EXPECT and not ASSERT, because an ASSERT returns without a value and this function has
        // to return the actor. On success the world owns the actor, and the returned pointer is
        // good until its removal is flushed.
        EXPECT_TRUE(world->AddActor(actor)) << id;
        return actor;
    }
    bool Destroyed(std::uint32_t id) const {
        for (std::uint32_t gone : worldmgr_frame_test_destroyed)
            if (gone == id) return true;
        return false;
    }

    testfiles::LogFolder logs;
    // Time for the slow-pass tests moves through AdvanceMs, which makes the printed milliseconds
    // exact.
    testsupport::FakeClock clock;
    worldmgr_frame_test_GenMgr manager;
    testfiles::RecordingConsole console;
    worldmgr_frame_test_Sender sender;
    HOSTCONTEXT context{};
    COMPONENTFACTORY* saved;
    COMPONENTFACTORY* registry;
    // Declared ahead of the world, so it is destroyed after it: members go in reverse order of
    // declaration.
    std::vector<std::string> journal;  // of the test effects, which may outlive a test body
    std::unique_ptr<WORLDMGR> world;
};

// --- ids

std::uint32_t worldmgr_frame_test_WorldId(std::uint32_t number) { return ((number & 0x1FFFFF) << 10) | 1022; }

TEST_F(WorldMgrFrameTest, WorldNumbersCountDownFromTheTopOnAnEmptyTable) {
    WORLDMGR& w = MakeWorld();
    // The number is lowered before it is handed out, so the starting value 0x7FFFFBFF itself
    // doesn't appear.
    EXPECT_EQ(w.NextActorNumber(false), 0x7FFFFBFEu);
    EXPECT_EQ(w.NextActorNumber(false), 0x7FFFFBFDu);
}

TEST_F(WorldMgrFrameTest, WorldNumbersSkipTakenIds) {
    WORLDMGR& w = MakeWorld();
    // The counter's own number taken: the first free one below it.
    Add(worldmgr_frame_test_WorldId(0x7FFFFBFF));
    // With 0x7FFFFBFF and 0x7FFFFBFE both taken, the search goes on down to 0x7FFFFBFD. Without
    // the skip the second call for an actor would meet an id already in the table.
    Add(worldmgr_frame_test_WorldId(0x7FFFFBFE));
    EXPECT_EQ(w.NextActorNumber(false), 0x7FFFFBFDu);
    // The counter free but the number below taken (an actor that came with its own id):
    // that one is skipped as well.
    Add(worldmgr_frame_test_WorldId(0x7FFFFBFC));
    Add(worldmgr_frame_test_WorldId(0x7FFFFBFB));
    // Going down from 0x7FFFFBFD, the numbers ending in FC and FB are occupied, so FA is the first
    // one free.
    EXPECT_EQ(w.NextActorNumber(false), 0x7FFFFBFAu);
    // A number handed out is not an entry: the table has nothing under it until an actor is added.
    EXPECT_EQ(w.GetActor(worldmgr_frame_test_WorldId(0x7FFFFBFA)), nullptr);
}

TEST_F(WorldMgrFrameTest, TheSequenceStartsAtOneAndWrapsAtBit30) {
    WORLDMGR& w = MakeWorld();
    EXPECT_EQ(w.NextActorNumber(true), 1u);
    EXPECT_EQ(w.NextActorNumber(true), 2u);
    // The sequence holds the value to hand out next, so 0x3FFFFFFF still comes out once. Raising
    // it gives 0x40000000, which would spill out of the 30 bits, and the count starts again at 1
    // and not at 0.
    worldmgr_frame_TestAccess::SetSequence(w, 0x3FFFFFFF);
    EXPECT_EQ(w.NextActorNumber(true), 0x3FFFFFFFu);
    EXPECT_EQ(w.NextActorNumber(true), 1u) << "0x40000000 is replaced by 1";
    EXPECT_EQ(w.NextActorNumber(true), 2u);
}

TEST_F(WorldMgrFrameTest, ATimeStampedSpawnTakesItsIdFromTheTimeAndSendsNothing) {
    // A server with a client is the set-up in which the other kinds of spawn do send. The empty
    // list at the end is therefore the work of flag 2 and not of a missing receiver.
    context.isServer = 1;
    sender.AddClient(2);
    WORLDMGR& w = MakeWorld();
    ASSERT_TRUE(w.SpawnWorldActor(worldmgr_frame_test_Type, 5, WORLDMGR::NewId, 12.34f, 0, nullptr, 2));
    // The id is made of the two top bits, the time in hundredths of a second shifted by ten, and
    // the owner. 12.34 s is 1234, or 0x4D2, and with owner 5 the id is 0xC0134805.
    const std::uint32_t id = 0xC0000000u | (1234u << 10) | 5u;
    BASEWORLDACTOR* actor = w.GetActor(id);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->GetId(), id);
    EXPECT_EQ(worldmgr_frame_test_created.id, id);
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_EQ(w.GetActorCount(), 1u);
}

TEST_F(WorldMgrFrameTest, TwoTimeStampedSpawnsInTheSameTenMillisecondsBothLive) {
    WORLDMGR& w = MakeWorld();
    for (int shot = 0; shot < 3; ++shot)
        ASSERT_TRUE(w.SpawnWorldActor(worldmgr_frame_test_Type, 5, WORLDMGR::NewId, 12.345f, 0, nullptr, 2)) << shot;
    EXPECT_EQ(w.GetActorCount(), 3u);
    // 12.345 s gives stamp 1234 each time. The second spawn finds it taken and moves to 1235, the
    // third to 1236. Without that step the later shots would be refused as duplicates.
    for (std::uint32_t stamp : {1234u, 1235u, 1236u})
        EXPECT_NE(w.GetActor(0xC0000000u | (stamp << 10) | 5u), nullptr) << stamp;
    // Another owner's stamp of the same time is its own.
    ASSERT_TRUE(w.SpawnWorldActor(worldmgr_frame_test_Type, 6, WORLDMGR::NewId, 12.345f, 0, nullptr, 2));
    // The owner sits in the low ten bits, so station 6 can use stamp 1234 although station 5 has
    // it: the two ids differ.
    EXPECT_NE(w.GetActor(0xC0000000u | (1234u << 10) | 6u), nullptr);
}

// One kind of id for each row: flag 1 draws from the sequence, flags 0 from the world numbers. The
// id is the one expected in the table, and sends tells whether a full update should leave.
struct worldmgr_frame_test_SpawnCase {
    const char* name;
    BYTE isServer;
    std::uint32_t flags;
    std::uint32_t clientId;
    std::uint32_t id;
    bool sends;
};

class WorldMgrFrameSpawnTest : public WorldMgrFrameTest,
                          public ::testing::WithParamInterface<worldmgr_frame_test_SpawnCase> {};

TEST_P(WorldMgrFrameSpawnTest, NewIdsAndTheFullUpdate) {
    const auto& c = GetParam();
    context.isServer = c.isServer;
    sender.AddClient(2);
    sender.AddClient(3);
    WORLDMGR& w = MakeWorld();
    // Gives the world a frame time that differs from the 0.0 passed to the spawn, so the creation
    // time checked below shows which of the two is used.
    w.SetTime(2500);
    ASSERT_TRUE(w.SpawnWorldActor(worldmgr_frame_test_Type, c.clientId, WORLDMGR::NewId, 0.0f, 7, nullptr, c.flags));
    ASSERT_NE(w.GetActor(c.id), nullptr);
    EXPECT_EQ(worldmgr_frame_test_created.size, 7);
    EXPECT_FLOAT_EQ(worldmgr_frame_test_created.time, 2.5f) << "created at the last frame time in seconds";
    if (!c.sends) {
        EXPECT_TRUE(sender.sent.empty());
        return;
    }
    ASSERT_EQ(sender.sent.size(), 1u);
    const auto& sent = sender.sent[0];
    EXPECT_TRUE(sent.toStation);
    // Two clients are known, yet there is a single send, addressed to station 255, instead of one
    // for each client.
    EXPECT_EQ(sent.stations, std::vector<BYTE>{255});
    // Layout: code 17, the id with its low byte first, the low byte of the type, then the actor's
    // full update of 255 and the id again. Type 901 is 0x385, so its byte is 0x85. For id
    // 0x80000405 the whole message is 17, 05 04 00 80, 85, 255, 05 04 00 80, with the ids and the
    // type in hexadecimal.
    const std::vector<BYTE> update = {17,
                                      static_cast<BYTE>(c.id),
                                      static_cast<BYTE>(c.id >> 8),
                                      static_cast<BYTE>(c.id >> 16),
                                      static_cast<BYTE>(c.id >> 24),
                                      static_cast<BYTE>(worldmgr_frame_test_Type),
                                      255,
                                      static_cast<BYTE>(c.id),
                                      static_cast<BYTE>(c.id >> 8),
                                      static_cast<BYTE>(c.id >> 16),
                                      static_cast<BYTE>(c.id >> 24)};
    EXPECT_EQ(sent.bytes, update);
    EXPECT_EQ(sent.flags, 1);
}

// The world number row passes client 1029 to show that the owner is cut to ten bits: 1029 is
// 0x405, and the low ten bits give 5. The number 0x7FFFFBFE keeps its low 21 bits, 0x1FFBFE, so
// the id is 0x7FEFF805.
INSTANTIATE_TEST_SUITE_P(
    Spawns, WorldMgrFrameSpawnTest,
    ::testing::Values(
        worldmgr_frame_test_SpawnCase{"SequenceOnServer", 1, 1, 5, 0x80000000u | (1u << 10) | 5u, true},
        worldmgr_frame_test_SpawnCase{"SequenceOnClient", 0, 1, 5, 0x80000000u | (1u << 10) | 5u, false},
        worldmgr_frame_test_SpawnCase{"WorldNumberOnServer", 1, 0, 1029, ((0x7FFFFBFEu & 0x1FFFFF) << 10) | 5u,
                                      true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorldMgrFrameTest, AFailedSpawnLogsBothLinesAndAddsNothing) {
    context.isServer = 1;
    WORLDMGR& w = MakeWorld();
    EXPECT_FALSE(w.SpawnWorldActor(worldmgr_frame_test_Unmade, 5, 77, 1.0f, 0, nullptr, 0));
    EXPECT_EQ(w.GetActorCount(), 0u);
    EXPECT_TRUE(sender.sent.empty());
    const std::string log = logs.ErrorLog();
    // The newline is part of the searched text, because the second line starts with the same
    // words. Without it the longer line alone would satisfy both checks.
    EXPECT_NE(log.find("WORLDMGR : Unable to Spawn WA: 902\n"), std::string::npos) << log;
    EXPECT_NE(log.find("WORLDMGR : Unable to Spawn WA: 902 ClientId: 5 GlobalId: 77"), std::string::npos) << log;
}

TEST_F(WorldMgrFrameTest, ATakenIdIsRefusedAndTheTableStaysAsItWas) {
    WORLDMGR& w = MakeWorld();
    worldmgr_frame_test_Actor* first = Add(0x805);
    // Held in a unique_ptr, since an actor that AddActor refuses stays with the caller and has to
    // be deleted by it.
    auto second = std::make_unique<worldmgr_frame_test_Actor>(&context, 0x805);
    EXPECT_FALSE(w.AddActor(second.get()));
    EXPECT_FALSE(second->Got(WAMSG_PREPARE)) << "a refused actor is not prepared";
    EXPECT_TRUE(first->Got(WAMSG_PREPARE));
    // The table still names the first actor: a duplicate id neither replaces the entry nor adds a
    // second one.
    EXPECT_EQ(w.GetActor(0x805), first);
    EXPECT_EQ(w.GetActorCount(), 1u);

    // Through the factory: the made actor is dropped, the one in the table stays.
    EXPECT_EQ(w.CreateActor(worldmgr_frame_test_Type, 0x805, 0, nullptr), nullptr);
    EXPECT_EQ(w.GetActor(0x805), first);
    EXPECT_EQ(w.GetActorCount(), 1u);

    // Removing the one in the table leaves none behind under that id.
    w.QueueRemoveActor(first);
    w.FlushRemovals();
    EXPECT_EQ(w.GetActor(0x805), nullptr);
    EXPECT_EQ(w.GetActorCount(), 0u);
    // The id is free again, so the actor refused before is now accepted. Release hands it to the
    // world; keeping it in the unique_ptr would delete it twice.
    EXPECT_TRUE(w.AddActor(second.release()));
    EXPECT_EQ(w.GetActorCount(), 1u);
}

// --- frame

struct worldmgr_frame_test_StepCase {
    std::uint32_t previous;
    std::uint32_t time;
    float dt;
};

class WorldMgrFrameStepTest : public WorldMgrFrameTest,
                         public ::testing::WithParamInterface<worldmgr_frame_test_StepCase> {};

TEST_P(WorldMgrFrameStepTest, TheActorStepIsClamped) {
    const auto& c = GetParam();
    WORLDMGR& w = MakeWorld();
    // Sets the last frame time before the actor exists, so the step is counted from here.
    w.SetTime(c.previous);
    worldmgr_frame_test_Actor* actor = Add(0x805);
    EXPECT_TRUE(w.Frame(c.time));
    ASSERT_EQ(actor->updates.size(), 1u);
    // The first argument is the time of the previous frame in seconds. It isn't clamped; the
    // limits apply to the step alone.
    EXPECT_FLOAT_EQ(actor->updates[0].a, static_cast<float>(c.previous) / 1000.0f);
    EXPECT_FLOAT_EQ(actor->updates[0].b, c.dt);
    EXPECT_EQ(w.GetLastFrameTime(), c.time);
}

// At the lower end 2 ms passes as 0.002, while 1 ms and 0 ms become 0.01, so an actor doesn't get
// a zero step. At the upper end 5.001 s passes but 5.002 s becomes 5.0. The last row crosses the
// wrap of the clock: 0x100 minus 0xFFFFFF00 is 0x200 in unsigned arithmetic, an ordinary step of
// 512 ms.
INSTANTIATE_TEST_SUITE_P(Steps, WorldMgrFrameStepTest,
                         ::testing::Values(worldmgr_frame_test_StepCase{1000, 1500, 0.5f},
                                           worldmgr_frame_test_StepCase{1000, 6000, 5.0f},
                                           // Only a step above 5.001 s is cut.
                                           worldmgr_frame_test_StepCase{1000, 6001, 5.001f},
                                           worldmgr_frame_test_StepCase{1000, 6002, 5.0f},
                                           worldmgr_frame_test_StepCase{1000, 1002, 0.002f},
                                           worldmgr_frame_test_StepCase{1000, 1001, 0.01f},
                                           worldmgr_frame_test_StepCase{1000, 1000, 0.01f},
                                           // Back in time: the unsigned difference is huge.
                                           worldmgr_frame_test_StepCase{5000, 4000, 5.0f},
                                           worldmgr_frame_test_StepCase{0xFFFFFF00u, 0x100, 0.512f}));

TEST_F(WorldMgrFrameTest, TheFrameSkipsActorsMarkedNotToStep) {
    WORLDMGR& w = MakeWorld();
    // The flag against pre-rendering has no effect on stepping, so this actor is updated in both
    // frames. The other flag alone keeps an actor out of the loop.
    worldmgr_frame_test_Actor* stepping = Add(0x805, WATYPE_NOPRERENDER | WATYPE_STATIC);
    worldmgr_frame_test_Actor* resting = Add(0x806, WATYPE_NOFRAME | WATYPE_STATIC);
    w.Frame(100);
    w.Frame(200);
    EXPECT_EQ(stepping->updates.size(), 2u);
    EXPECT_TRUE(resting->updates.empty());
}

TEST_F(WorldMgrFrameTest, RemovalsAreFlushedBeforeAndAfterTheStep) {
    WORLDMGR& w = MakeWorld();
    worldmgr_frame_test_Actor* early = Add(0x805);
    worldmgr_frame_test_Actor* self = Add(0x806);
    worldmgr_frame_test_Actor* other = Add(0x807);
    worldmgr_frame_test_Actor* victim = Add(0x808);
    w.QueueRemoveActor(early);
    // An actor may queue itself from its own Update. It is deleted after the loop has ended, so
    // the call that is running keeps a live object.
    self->onUpdate = [&w](worldmgr_frame_test_Actor& me) { w.QueueRemoveActor(&me); };
    // Queued twice: deleted once.
    bool queued = false;
    other->onUpdate = [&w, victim, &queued](worldmgr_frame_test_Actor&) {
        // On the second frame the victim has been deleted, so its pointer must not be handed to
        // the world again.
        if (queued) return;
        w.QueueRemoveActor(victim);
        w.QueueRemoveActor(victim);
        queued = true;
    };
    w.Frame(100);
    EXPECT_TRUE(Destroyed(0x805));
    EXPECT_TRUE(Destroyed(0x806));
    EXPECT_TRUE(Destroyed(0x808));
    EXPECT_FALSE(Destroyed(0x807));
    EXPECT_EQ(std::count(worldmgr_frame_test_destroyed.begin(), worldmgr_frame_test_destroyed.end(), 0x808u), 1);
    EXPECT_EQ(w.GetActor(0x806), nullptr);
    EXPECT_EQ(w.GetActor(0x808), nullptr);
    EXPECT_EQ(w.GetActorCount(), 1u);
    EXPECT_EQ(other->updates.size(), 1u);
    // The early one never stepped: it was gone before the actor loop.
    w.Frame(200);
    EXPECT_EQ(other->updates.size(), 2u);
}

// Actors whose destructors queue others for removal, as vehicles and spawners do.
struct worldmgr_frame_test_RequeueCase {
    const char* name;
    std::vector<std::uint32_t> queued;                              // before the flush, in order
    std::vector<std::pair<std::uint32_t, std::uint32_t>> requeues;  // {deleted one, the one it queues}
    std::vector<std::uint32_t> firstFlush;                          // deleted, in order
    std::vector<std::uint32_t> secondFlush;
};

class WorldMgrFrameRequeueTest : public WorldMgrFrameTest,
                                 public ::testing::WithParamInterface<worldmgr_frame_test_RequeueCase> {};

TEST_P(WorldMgrFrameRequeueTest, EachActorIsDeletedOnceAndLateOnesWaitForTheNextFlush) {
    const auto& c = GetParam();
    WORLDMGR& w = MakeWorld();
    const std::vector<std::uint32_t> ids = {0x801, 0x802, 0x803, 0x804};
    std::map<std::uint32_t, worldmgr_frame_test_Actor*> actors;
    for (std::uint32_t id : ids) actors[id] = Add(id);
    for (const auto& [from, target] : c.requeues) {
        worldmgr_frame_test_Actor* wanted = actors[target];  // kept, as a vehicle keeps its rider
        // An actor can have more than one pair in the table, as 0x801 has in the Mixed case. The
        // older callback is kept and run first, so the requests are made in the order of the
        // table.
        auto before = std::move(actors[from]->onDestroy);
        actors[from]->onDestroy = [&w, wanted, before] {
            if (before) before();
            w.QueueRemoveActor(wanted);
        };
    }
    for (std::uint32_t id : c.queued) w.QueueRemoveActor(actors[id]);

    // A flush works on the batch queued when it starts. What destructors queue meanwhile is
    // checked against that batch: actors in it are not queued again, others wait for the next
    // call.
    w.FlushRemovals();
    EXPECT_EQ(worldmgr_frame_test_destroyed, c.firstFlush);
    for (std::uint32_t id : ids) {
        const bool gone = std::find(c.firstFlush.begin(), c.firstFlush.end(), id) != c.firstFlush.end();
        EXPECT_EQ(w.GetActor(id) == nullptr, gone) << std::hex << id;
    }

    // Cleared between flushes, so each comparison sees only the deletions of its own flush.
    worldmgr_frame_test_destroyed.clear();
    w.FlushRemovals();
    EXPECT_EQ(worldmgr_frame_test_destroyed, c.secondFlush);
    worldmgr_frame_test_destroyed.clear();
    w.FlushRemovals();
    EXPECT_TRUE(worldmgr_frame_test_destroyed.empty()) << "nothing stays queued";

    // The world's end deletes the rest, each once.
    world.reset();
    // Both flushes and the deletions of the world's end are put together. Sorted, they have to
    // equal the four ids exactly: a doubled id would show an actor deleted twice, a missing one a
    // leak.
    std::vector<std::uint32_t> all = c.firstFlush;
    all.insert(all.end(), c.secondFlush.begin(), c.secondFlush.end());
    all.insert(all.end(), worldmgr_frame_test_destroyed.begin(), worldmgr_frame_test_destroyed.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, ids);
}

// The Mixed case in steps: deleting 0x801 queues 0x803, which waits, and 0x802, which is in the
// batch already. Deleting 0x802 queues 0x804, which waits, and 0x801, which is gone and is
// dropped. The first flush gives 0x801 and 0x802, the second 0x803 and 0x804.
INSTANTIATE_TEST_SUITE_P(
    Requeues, WorldMgrFrameRequeueTest,
    ::testing::Values(
        worldmgr_frame_test_RequeueCase{"OneOutsideTheBatchWaits", {0x801}, {{0x801, 0x803}}, {0x801}, {0x803}},
        worldmgr_frame_test_RequeueCase{"ALaterOneOfTheBatch", {0x801, 0x802}, {{0x801, 0x802}}, {0x801, 0x802}, {}},
        worldmgr_frame_test_RequeueCase{"TheOneBeingDeleted", {0x801}, {{0x801, 0x801}}, {0x801}, {}},
        // Named by a pointer to an actor already deleted: only compared, never followed.
        worldmgr_frame_test_RequeueCase{"AnEarlierOneOfTheBatch", {0x801, 0x802}, {{0x802, 0x801}}, {0x801, 0x802}, {}},
        worldmgr_frame_test_RequeueCase{"Mixed",
                                        {0x801, 0x802},
                                        {{0x801, 0x803}, {0x801, 0x802}, {0x802, 0x804}, {0x802, 0x801}},
                                        {0x801, 0x802},
                                        {0x803, 0x804}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorldMgrFrameTest, AFlushStartedFromADestructorLeavesItsQueueToTheNextFlush) {
    WORLDMGR& w = MakeWorld();
    worldmgr_frame_test_Actor* vehicle = Add(0x801);
    worldmgr_frame_test_Actor* rider = Add(0x802);
    worldmgr_frame_test_Actor* cargo = Add(0x803);
    // The nested FlushRemovals runs while the outer one is in the middle of its batch. It has to
    // leave the new entries alone, or the rider would be deleted inside the vehicle's destructor.
    vehicle->onDestroy = [&w, rider, cargo] {
        w.QueueRemoveActor(rider);
        w.QueueRemoveActor(cargo);
        w.FlushRemovals();
    };
    w.QueueRemoveActor(vehicle);
    w.QueueRemoveActor(cargo);
    w.FlushRemovals();
    // Cargo was in the outer batch, so it goes in this flush, once, although the vehicle queued it
    // again. The rider was queued only from the destructor and follows in the next flush.
    EXPECT_EQ(worldmgr_frame_test_destroyed, (std::vector<std::uint32_t>{0x801, 0x803}));
    EXPECT_EQ(w.GetActor(0x802), rider);
    w.FlushRemovals();
    EXPECT_EQ(worldmgr_frame_test_destroyed, (std::vector<std::uint32_t>{0x801, 0x803, 0x802}));
    EXPECT_EQ(w.GetActorCount(), 0u);
}

// An actor whose memory goes to the next one made, so a new actor can sit where a
// deleted one of the running flush was.
class worldmgr_frame_test_RecycledActor : public worldmgr_frame_test_Actor {
public:
    using worldmgr_frame_test_Actor::worldmgr_frame_test_Actor;
    static void* operator new(std::size_t size) {
        // Takes the kept block and empties the slot in one step, so it can't be given out twice.
        // The size isn't compared, which holds as long as only this class, with its one size,
        // allocates through here.
        if (void* reused = std::exchange(spare, nullptr)) return reused;
        return ::operator new(size);
    }
    // Reached even when the world deletes through a base class pointer: with a virtual destructor
    // the operator delete of the object's real class is chosen. One block is kept; further ones
    // are freed as usual.
    static void operator delete(void* memory) {
        if (!spare) spare = memory;
        else ::operator delete(memory);
    }
    // To be called after the last actor of this class is gone, as each deletion can fill the slot
    // again. With an empty slot it deletes null, which does nothing.
    static void Release() { ::operator delete(std::exchange(spare, nullptr)); }
    static inline void* spare = nullptr;
};

TEST_F(WorldMgrFrameTest, ANewActorWhereADeletedOneWasCanBeQueuedDuringTheFlush) {
    WORLDMGR& w = MakeWorld();
    auto* first = new worldmgr_frame_test_RecycledActor(&context, 0x801);
    ASSERT_TRUE(w.AddActor(first));
    // The address is kept for one comparison after the actor is deleted and is not followed.
    const void* place = first;
    worldmgr_frame_test_Actor* spawner = Add(0x802);
    worldmgr_frame_test_Actor* made = nullptr;
    // By the time this runs, 0x801 has been deleted and its block waits in the slot, so 0x803 is
    // built at the same address. A flush that knew its finished actors by address alone would take
    // 0x803 for the deleted one and lose the request.
    spawner->onDestroy = [&] {
        made = new worldmgr_frame_test_RecycledActor(&context, 0x803);
        if (!w.AddActor(made)) return;
        w.QueueRemoveActor(made);
    };
    w.QueueRemoveActor(first);
    w.QueueRemoveActor(spawner);
    w.FlushRemovals();
    // Without the shared address the rest would pass without testing anything, hence ASSERT.
    ASSERT_EQ(static_cast<const void*>(made), place) << "the fixture reuses the memory";
    EXPECT_EQ(w.GetActor(0x803), made);
    w.FlushRemovals();
    EXPECT_EQ(worldmgr_frame_test_destroyed, (std::vector<std::uint32_t>{0x801, 0x802, 0x803}));
    EXPECT_EQ(w.GetActorCount(), 0u);
    // The second flush put the block of 0x803 back into the slot, so it is freed only here.
    worldmgr_frame_test_RecycledActor::Release();
}

TEST_F(WorldMgrFrameTest, ADeletedCameraActorLeavesTheContext) {
    WORLDMGR& w = MakeWorld();
    worldmgr_frame_test_Actor* camera = Add(0x805);
    context.cameraActor = camera;
    w.QueueRemoveActor(camera);
    w.FlushRemovals();
    // The context holds a plain pointer that PreRender uses for the view, so it has to be cleared
    // together with the deletion.
    EXPECT_EQ(context.cameraActor, nullptr);
    w.PreRender(nullptr, 100);  // must not reach the deleted actor
}

struct worldmgr_frame_test_RemovalCase {
    const char* name;
    BYTE isServer;
    std::uint16_t mask;
    bool announced;
};

class WorldMgrFrameRemovalTest : public WorldMgrFrameTest,
                            public ::testing::WithParamInterface<worldmgr_frame_test_RemovalCase> {};

TEST_P(WorldMgrFrameRemovalTest, ServersAnnounceRemovalsOfStaticAndLargerKinds) {
    const auto& c = GetParam();
    context.isServer = c.isServer;
    sender.AddClient(2);
    sender.AddClient(3);
    WORLDMGR& w = MakeWorld();
    // The owner is the low ten bits, here 3, and the id comes to 0x48D003. The owner has to be one
    // of the known clients to show that it is left out of the station list.
    const std::uint32_t id = (0x1234u << 10) | 3;  // owned by station 3
    w.QueueRemoveActor(Add(id, c.mask));
    w.Frame(100);
    EXPECT_TRUE(Destroyed(id));
    // An unannounced removal still deletes the actor, which has been checked above; only the
    // message is missing.
    if (!c.announced) {
        EXPECT_TRUE(sender.sent.empty());
        return;
    }
    ASSERT_EQ(sender.sent.size(), 1u);
    const auto& sent = sender.sent[0];
    EXPECT_FALSE(sent.toStation);
    EXPECT_EQ(sent.stations, std::vector<BYTE>{2}) << "not the owner, not the local station";
    // Code 28 followed by the id, low byte first: for 0x48D003 the bytes are 28, then 03 D0 48 00
    // in hexadecimal.
    EXPECT_EQ(sent.bytes, (std::vector<BYTE>{28, static_cast<BYTE>(id), static_cast<BYTE>(id >> 8),
                                             static_cast<BYTE>(id >> 16), static_cast<BYTE>(id >> 24)}));
    EXPECT_EQ(sent.byte, 255);
    EXPECT_EQ(sent.flags, 4) << "guaranteed";
}

// The border lies at mask 0x80: 0x7F, with all seven lower bits set, is still silent, while 0x80
// and 0x8000 are announced. The last row repeats the first on a client, which sends nothing.
INSTANTIATE_TEST_SUITE_P(Removals, WorldMgrFrameRemovalTest,
                         ::testing::Values(worldmgr_frame_test_RemovalCase{"StaticOnServer", 1, 0x80, true},
                                           worldmgr_frame_test_RemovalCase{"TopBitOnServer", 1, 0x8000, true},
                                           worldmgr_frame_test_RemovalCase{"SmallKindsOnServer", 1, 0x7F, false},
                                           worldmgr_frame_test_RemovalCase{"NoKindOnServer", 1, 0, false},
                                           worldmgr_frame_test_RemovalCase{"StaticOnClient", 0, 0x80, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorldMgrFrameTest, SlowPassesPrintPerfLinesOnlyAboveOneSecond) {
    WORLDMGR& w = MakeWorld();
    worldmgr_frame_test_Actor* slow = Add(0x805);
    std::uint32_t cost = 1000;
    // The cost is captured by reference, so changing the variable changes the next frame without a
    // new callback. The time passes inside Update and is charged to the actor loop.
    slow->onUpdate = [this, &cost](worldmgr_frame_test_Actor&) { clock.AdvanceMs(cost); };
    w.Frame(100);
    EXPECT_EQ(worldmgr_frame_test_Lines(console.lines, "PERF"), 0) << "exactly 1000 ms is not slow";

    cost = 1500;
    w.Frame(200);
    ASSERT_EQ(console.lines.size(), 1u);
    // The three labels tell the parts of a frame apart: Frame is the flush before the step, Frame2
    // the actor loop, and Frame3 the flush after it.
    EXPECT_EQ(console.lines[0], "PERF: WORLDMGR : Frame2, 1500 ms");

    // A removal that takes long, queued during the step: the flush after it is slow.
    console.lines.clear();
    // Replaces the callback that spent time, so the loop itself costs nothing here and the 1200 ms
    // fall entirely into the deletion.
    slow->onUpdate = [&w](worldmgr_frame_test_Actor& me) { w.QueueRemoveActor(&me); };
    slow->onDestroy = [this] { clock.AdvanceMs(1200); };
    w.Frame(300);
    EXPECT_EQ(console.lines, std::vector<std::string>{"PERF: WORLDMGR : Frame3, 1200 ms"});

    // Queued before the frame: the first flush.
    console.lines.clear();
    worldmgr_frame_test_Actor* early = Add(0x806);
    // One millisecond above the limit is enough for a line, as the counterpart to the exact 1000
    // ms above.
    early->onDestroy = [this] { clock.AdvanceMs(1001); };
    w.QueueRemoveActor(early);
    w.Frame(400);
    EXPECT_EQ(console.lines, std::vector<std::string>{"PERF: WORLDMGR : Frame, 1001 ms"});
}

TEST_F(WorldMgrFrameTest, SyncVisualsReachesEveryActor) {
    WORLDMGR& w = MakeWorld();
    // Neither flag keeps an actor out of this pass; they concern the step and the pre-render
    // alone.
    worldmgr_frame_test_Actor* a = Add(0x805, WATYPE_NOFRAME);
    worldmgr_frame_test_Actor* b = Add(0x806, WATYPE_NOPRERENDER);
    w.SyncVisuals(3.25f);
    EXPECT_EQ(a->syncs, std::vector<float>{3.25f});
    EXPECT_EQ(b->syncs, std::vector<float>{3.25f});
}

// --- effects and time

TEST_F(WorldMgrFrameTest, WorldEffectsStepWithTheEngineCameraAndEndedOnesAreDeleted) {
    WORLDMGR& w = MakeWorld(true);
    const kvTransform camera = worldmgr_frame_test_At(10, 20, 30);
    manager.SetCameraTransform(&camera);
    auto* lasting = new worldmgr_frame_test_Effect(&context, &journal, "lasting");
    auto* ending = new worldmgr_frame_test_Effect(&context, &journal, "ending");
    auto* attached = new worldmgr_frame_test_Effect(&context, &journal, "attached");
    ending->keep = false;
    // The second argument picks the list: false for the world's own effects, true for attached
    // ones. The world owns an effect once the call returns true.
    ASSERT_TRUE(w.AddWorldGfx(lasting, false));
    ASSERT_TRUE(w.AddWorldGfx(ending, false));
    ASSERT_TRUE(w.AddWorldGfx(attached, true));
    EXPECT_FLOAT_EQ(lasting->GetTime(), 0.0f) << "joins at the last effects time";

    w.UpdateEffects(1500);
    // Joining sets the time of the effect, hence the first three lines. Updates run through the
    // own list and then the attached one and get the absolute time, 1.5 s, not a step. The ended
    // effect is deleted right after its own update and before the next one runs.
    EXPECT_EQ(journal, (std::vector<std::string>{"lasting time 0.000000", "ending time 0.000000",
                                                 "attached time 0.000000", "lasting update 1.500000",
                                                 "ending update 1.500000", "ending deleted",
                                                 "attached update 1.500000"}));
    worldmgr_frame_test_ExpectTransform(lasting->lastCamera, camera);
    EXPECT_EQ(w.GetLastEffectsTime(), 1500u);

    journal.clear();
    w.UpdateEffects(1600);
    EXPECT_EQ(journal, (std::vector<std::string>{"lasting update 1.600000", "attached update 1.600000"}));

    // What is left goes at the shutdown.
    journal.clear();
    worldmgr_frame_TestAccess::DeleteEffects(w);
    EXPECT_EQ(journal, (std::vector<std::string>{"lasting deleted", "attached deleted"}));
}

TEST_F(WorldMgrFrameTest, EffectsJoinAtTheLastEffectsTime) {
    WORLDMGR& w = MakeWorld(true);
    w.UpdateEffects(2500);
    auto* effect = new worldmgr_frame_test_Effect(&context, &journal, "e");
    ASSERT_TRUE(w.AddWorldGfx(effect, false));
    // The effect is given the 2500 ms of the last effects update when it joins, so it doesn't
    // start from zero in a running world.
    EXPECT_FLOAT_EQ(effect->GetTime(), 2.5f);
    EXPECT_FALSE(w.AddWorldGfx(nullptr, false));
}

TEST_F(WorldMgrFrameTest, AWorldWithEffectsOffTakesNoEffectsButStillStepsAttachedOnes) {
    WORLDMGR& w = MakeWorld(false);
    auto refused = std::make_unique<worldmgr_frame_test_Effect>(&context, &journal, "refused");
    // A refused effect is not taken over by the world, whichever list was asked for, so the
    // unique_ptr remains its owner. Its deletion writes to the journal, which is why the journal
    // is cleared afterwards.
    EXPECT_FALSE(w.AddWorldGfx(refused.get(), true));
    EXPECT_FALSE(w.AddWorldGfx(refused.get(), false));
    refused.reset();
    journal.clear();

    // Effects attached while they were on, then switched off: list 2 still runs.
    worldmgr_frame_TestAccess::SetEffectsOn(w, true);
    auto* own = new worldmgr_frame_test_Effect(&context, &journal, "own");
    auto* attached = new worldmgr_frame_test_Effect(&context, &journal, "attached");
    ASSERT_TRUE(w.AddWorldGfx(own, false));
    ASSERT_TRUE(w.AddWorldGfx(attached, true));
    worldmgr_frame_TestAccess::SetEffectsOn(w, false);
    journal.clear();
    w.UpdateEffects(700);
    // The own effect stays in its list without being updated. The effects time moves on all the
    // same, as the next check shows.
    EXPECT_EQ(journal, std::vector<std::string>{"attached update 0.700000"});
    EXPECT_EQ(w.GetLastEffectsTime(), 700u);
}

TEST_F(WorldMgrFrameTest, SetTimeReachesEffectsAndActors) {
    WORLDMGR& w = MakeWorld(true);
    ASSERT_TRUE(w.AddWorldGfx(new worldmgr_frame_test_Effect(&context, &journal, "own"), false));
    ASSERT_TRUE(w.AddWorldGfx(new worldmgr_frame_test_Effect(&context, &journal, "attached"), true));
    worldmgr_frame_test_Actor* a = Add(0x805, WATYPE_NOFRAME);
    worldmgr_frame_test_Actor* b = Add(0x806);
    // Drops the lines written when the effects joined, so only those from SetTime remain.
    journal.clear();
    w.SetTime(42000);
    EXPECT_EQ(journal, (std::vector<std::string>{"own time 42.000000", "attached time 42.000000"}));
    // Unlike Frame, SetTime also reaches actors marked not to step. Both the frame time and the
    // effects time of the world are set by the one call.
    EXPECT_EQ(a->times, std::vector<float>{42.0f});
    EXPECT_EQ(b->times, std::vector<float>{42.0f});
    EXPECT_EQ(w.GetLastFrameTime(), 42000u);
    EXPECT_EQ(w.GetLastEffectsTime(), 42000u);
    EXPECT_TRUE(console.lines.empty());

    // A slow actor loop is reported with the number of actors.
    b->onSetTime = [this] { clock.AdvanceMs(2000); };
    w.SetTime(43000);
    // PlayerCnt counts the actors in the table, not the players: neither of these two has a player
    // mask.
    EXPECT_EQ(console.lines, std::vector<std::string>{"PERF: WORLDMGR SET TIME, 2000 ms : PlayerCnt: 2"});
}

// The two times are milliseconds and the step is in seconds. It runs from the last effects time to
// the time of the render, not from the last frame.
struct worldmgr_frame_test_PreRenderStep {
    std::uint32_t effectsTime;
    std::uint32_t time;
    float step;
};

class WorldMgrFramePreRenderStepTest : public WorldMgrFrameTest,
                                  public ::testing::WithParamInterface<worldmgr_frame_test_PreRenderStep> {};

TEST_P(WorldMgrFramePreRenderStepTest, ActorsPreRenderAtTheEffectsTimeWithTheEffectsStep) {
    const auto& c = GetParam();
    WORLDMGR& w = MakeWorld();
    // Sets the effects time the step is measured from. The actor is added afterwards, so its one
    // record comes from PreRender.
    w.UpdateEffects(c.effectsTime);
    worldmgr_frame_test_Actor* actor = Add(0x805);
    w.PreRender(nullptr, c.time);
    ASSERT_EQ(actor->preRenders.size(), 1u);
    EXPECT_FLOAT_EQ(actor->preRenders[0].a, static_cast<float>(c.effectsTime) / 1000.0f);
    EXPECT_FLOAT_EQ(actor->preRenders[0].b, c.step);
    // The render time is the effects time plus the clamped step: 1.0 plus 0.12 gives 1.12 in the
    // first row, and 1.3 for a render that comes 8 seconds late.
    EXPECT_FLOAT_EQ(actor->GetRenderTime(), static_cast<float>(c.effectsTime) / 1000.0f + c.step);
}

// Steps above 0.3 s are cut to 0.3, so a late render doesn't carry actors far ahead of the last
// effects update. An equal time gives a true zero, unlike in Frame, where the step is raised to
// 0.01.
INSTANTIATE_TEST_SUITE_P(Steps, WorldMgrFramePreRenderStepTest,
                         ::testing::Values(worldmgr_frame_test_PreRenderStep{1000, 1120, 0.12f},
                                           worldmgr_frame_test_PreRenderStep{1000, 1300, 0.3f},
                                           worldmgr_frame_test_PreRenderStep{1000, 9000, 0.3f},
                                           worldmgr_frame_test_PreRenderStep{1000, 1000, 0.0f},
                                           // Back in time: one millisecond.
                                           worldmgr_frame_test_PreRenderStep{1000, 999, 0.001f},
                                           worldmgr_frame_test_PreRenderStep{1000, 0, 0.001f}));

TEST_F(WorldMgrFrameTest, TheCameraActorPlacesTheViewAndIsNotPreRenderedTwice) {
    WORLDMGR& w = MakeWorld();
    auto* weather = new worldmgr_frame_test_Weather(&context);
    worldmgr_frame_TestAccess::SetWeather(w, std::unique_ptr<WEATHERMGR>(weather));
    w.UpdateEffects(2000);
    worldmgr_frame_test_Actor* camera = Add(0x805);
    worldmgr_frame_test_Actor* plain = Add(0x806);
    worldmgr_frame_test_Actor* hidden = Add(0x807, WATYPE_NOPRERENDER);
    camera->SetPosition(kvVector3{1, 2, 3});
    context.cameraActor = camera;

    w.PreRender(nullptr, 2100);
    // The camera actor is pre-rendered to place the view and stands in the actor table as well; a
    // single record shows that the loop leaves it out.
    ASSERT_EQ(camera->preRenders.size(), 1u);
    EXPECT_FLOAT_EQ(camera->preRenders[0].a, 2.0f);
    EXPECT_FLOAT_EQ(camera->preRenders[0].b, 0.1f);
    EXPECT_EQ(plain->preRenders.size(), 1u);
    EXPECT_TRUE(hidden->preRenders.empty());
    kvTransform view{};
    manager.GetCameraTransform(&view);
    // With no transform given, the view follows the camera actor, so the engine camera now holds
    // the position set above.
    worldmgr_frame_test_ExpectTransform(view, worldmgr_frame_test_At(1, 2, 3));
    ASSERT_EQ(weather->viewers.size(), 1u);
    EXPECT_FLOAT_EQ(weather->viewers[0].Z, 3.0f);
    // Weather gets the effects time, 2.0 s, and not the 2100 ms of the render call. Its viewer is
    // the transform chosen for the view.
    EXPECT_FLOAT_EQ(weather->renderTimes[0], 2.0f);

    // A given transform wins; the camera actor is then left alone.
    const kvTransform given = worldmgr_frame_test_At(7, 8, 9);
    w.PreRender(&given, 2100);
    // The actor is still named in the context, so the loop goes on skipping it although its
    // position isn't used for this view.
    EXPECT_EQ(camera->preRenders.size(), 1u);
    EXPECT_EQ(plain->preRenders.size(), 2u);
    manager.GetCameraTransform(&view);
    worldmgr_frame_test_ExpectTransform(view, given);

    // Neither: the identity.
    context.cameraActor = nullptr;
    w.PreRender(nullptr, 2100);
    EXPECT_EQ(camera->preRenders.size(), 2u) << "now an actor like the others";
    manager.GetCameraTransform(&view);
    worldmgr_frame_test_ExpectTransform(view, worldmgr_frame_test_At(0, 0, 0));
}

// --- messages

struct worldmgr_frame_test_NearCase {
    const char* name;
    kvVector3 point;
    std::uint16_t mask;
    float limit;
    int excluded;  // index into the actors, -1 none
    int wanted;    // index, -1 none
};

class WorldMgrFrameNearestTest : public WorldMgrFrameTest,
                            public ::testing::WithParamInterface<worldmgr_frame_test_NearCase> {};

TEST_P(WorldMgrFrameNearestTest, TheNearestMatchingActorWithinTheLimit) {
    const auto& c = GetParam();
    WORLDMGR& w = MakeWorld();
    // Distances from the origin by |dx| + |dy| + |dz|: 6, 5.5 and 12; in a straight line
    // the first would be the nearest.
    BASEWORLDACTOR* actors[3] = {Add(0x805, WATYPE_PLAYER | WATYPE_STATIC), Add(0x806, WATYPE_PLAYER),
                                 Add(0x807, WATYPE_STATIC)};
    // Actor 0 lies at about 3.46 in a straight line but at 2 + 2 + 2 = 6 by the sum, and actor 1
    // at 5.5 either way. The choice of actor 1 in the first row shows that the sum is used.
    actors[0]->SetPosition(kvVector3{2, -2, 2});
    actors[1]->SetPosition(kvVector3{0, 0, -5.5f});
    actors[2]->SetPosition(kvVector3{-12, 0, 0});
    WORLDMGR::NearestActorQuery query{&c.point, c.mask, c.limit, c.excluded >= 0 ? actors[c.excluded] : nullptr};
    // The answer is 1 even when no actor fits. Whether one was found is told by the actor field,
    // which is then null.
    EXPECT_EQ(w.ProcessMessage(20006, sizeof query, &query), 1);
    EXPECT_EQ(query.actor, c.wanted >= 0 ? actors[c.wanted] : nullptr);
}

// The limit is exclusive: at 5.5 the actor 5.5 away isn't found, at 5.51 it is. In
// MaskNeedsAllBits actor 1 stands on the point itself but has just one of the two bits, so actor 0
// wins at 2 + 2 + 7.5 = 11.5. From (-10, 0, 0) the distances are 16, 15.5 and 2.
INSTANTIATE_TEST_SUITE_P(
    Queries, WorldMgrFrameNearestTest,
    ::testing::Values(worldmgr_frame_test_NearCase{"Nearest", {0, 0, 0}, 0, 100, -1, 1},
                      worldmgr_frame_test_NearCase{"ExcludedSkipped", {0, 0, 0}, 0, 100, 1, 0},
                      worldmgr_frame_test_NearCase{"MaskNeedsAllBits", {0, 0, -5.5f}, WATYPE_PLAYER | WATYPE_STATIC,
                                                   100, -1, 0},
                      worldmgr_frame_test_NearCase{"MaskOfAnother", {0, 0, 0}, WATYPE_STATIC, 100, 0, 2},
                      worldmgr_frame_test_NearCase{"BeyondTheLimit", {0, 0, 0}, 0, 5.4f, -1, -1},
                      worldmgr_frame_test_NearCase{"TheLimitItself", {0, 0, 0}, 0, 5.5f, -1, -1},
                      worldmgr_frame_test_NearCase{"JustWithin", {0, 0, 0}, 0, 5.51f, -1, 1},
                      worldmgr_frame_test_NearCase{"FromElsewhere", {-10, 0, 0}, 0, 100, -1, 2},
                      worldmgr_frame_test_NearCase{"NoneHasTheMask", {0, 0, 0}, 0x1000, 100, -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorldMgrFrameTest, NearestActorQueryRefusesARecordOfAnotherSize) {
    WORLDMGR& w = MakeWorld();
    Add(0x805);
    const kvVector3 point{0, 0, 0};
    WORLDMGR::NearestActorQuery query{&point, 0, 100, nullptr};
    // The size has to match the record exactly, and the data pointer must be there even when the
    // size is right. A refused query is left as it was.
    EXPECT_EQ(w.ProcessMessage(20006, sizeof query - 1, &query), 0);
    EXPECT_EQ(query.actor, nullptr);
    EXPECT_EQ(w.ProcessMessage(20006, sizeof query, nullptr), 0);
}

TEST_F(WorldMgrFrameTest, TheStoredPointGoesInAndComesBack) {
    WORLDMGR& w = MakeWorld();
    // The record as both messages expect it: a mark, then three floats, 16 bytes together. The
    // caller sets the mark in either direction, so a reader sets it to 1 to have the point filled
    // in.
    struct Record {
        std::uint32_t valid;
        float x, y, z;
    };
    static_assert(sizeof(Record) == 16);
    Record in{1, 1.5f, -2.0f, 300.25f};
    EXPECT_EQ(w.ProcessMessage(1506, sizeof in, &in), 1);
    Record out{1, 0, 0, 0};
    EXPECT_EQ(w.ProcessMessage(1507, sizeof out, &out), 1);
    EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);

    // Not marked: true, but nothing moves either way.
    Record ignored{0, 9, 9, 9};
    EXPECT_EQ(w.ProcessMessage(1506, sizeof ignored, &ignored), 1);
    Record untouched{0, -1, -1, -1};
    EXPECT_EQ(w.ProcessMessage(1507, sizeof untouched, &untouched), 1);
    EXPECT_FLOAT_EQ(untouched.x, -1);
    // Another size: false.
    EXPECT_EQ(w.ProcessMessage(1506, 12, &ignored), 0);
    EXPECT_EQ(w.ProcessMessage(1507, 20, &out), 0);
    out = Record{1, 0, 0, 0};
    w.ProcessMessage(1507, sizeof out, &out);
    // The stored point is still the first one: neither the unmarked record with its nines nor the
    // calls of a wrong size have changed it.
    EXPECT_FLOAT_EQ(out.z, 300.25f);
}

TEST_F(WorldMgrFrameTest, DebugLevelReachesTheWorldAndEveryActor) {
    WORLDMGR& w = MakeWorld();
    worldmgr_frame_test_Actor* a = Add(0x805);
    worldmgr_frame_test_Actor* b = Add(0x806, WATYPE_NOFRAME | WATYPE_NOPRERENDER);
    // World and actors start at different levels, 1 and 2, so the 4 found in all of them below has
    // to come from the message.
    EXPECT_EQ(w.GetDebugLevel(), 1);
    EXPECT_EQ(a->GetDebugLevel(), 2);
    BYTE level = 4;
    // The answer is 0 although the level is taken, so the result of this code doesn't tell whether
    // it worked.
    EXPECT_EQ(w.ProcessMessage(6100, 1, &level), 0);
    EXPECT_EQ(w.GetDebugLevel(), 4);
    EXPECT_EQ(a->GetDebugLevel(), 4);
    EXPECT_EQ(b->GetDebugLevel(), 4);
    EXPECT_EQ(w.ProcessMessage(6100, 0, &level), 0);
    EXPECT_EQ(w.GetDebugLevel(), 4) << "no byte, no change";
}

TEST_F(WorldMgrFrameTest, TheActorListHoldsOneNodePerAnsweringActor) {
    WORLDMGR& w = MakeWorld();
    // Starts as a pointer that is not null, to show that an empty world writes null into it. It is
    // compared and not followed.
    WORLDMGR::ActorInfoNode* first = reinterpret_cast<WORLDMGR::ActorInfoNode*>(1);
    EXPECT_EQ(w.ProcessMessage(10004, sizeof first, &first), 1);
    EXPECT_EQ(first, nullptr) << "an empty world";

    // Only actors that answer code 160 get a node. The one in the middle doesn't, which also
    // checks that the links skip over it without a gap.
    Add(0x805)->answersInfo = true;
    Add(0x806);
    Add(0x807)->answersInfo = true;
    ASSERT_EQ(w.ProcessMessage(10004, sizeof first, &first), 1);
    std::vector<std::uint32_t> ids;
    while (first) {
        std::uint32_t id = 0;
        // The info block starts with the id, as the test actor writes it.
        std::memcpy(&id, first->info, 4);
        ids.push_back(id);
        // The link is read before the node is freed. The nodes belong to the caller, who releases
        // each of them with free.
        WORLDMGR::ActorInfoNode* next = first->next;
        std::free(first);
        first = next;
    }
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0x805, 0x807}));
}

TEST_F(WorldMgrFrameTest, ActorNamesArePrinted) {
    WORLDMGR& w = MakeWorld();
    Add(0x805)->name = "Door";
    Add(0x806);
    std::uint32_t one = 1;
    // Data has to point at the value 1; the value 2 and a null pointer print nothing. The size
    // isn't looked at, as the calls pass 0.
    EXPECT_EQ(w.ProcessMessage(6016, 0, &one), 0);
    // The id is printed in decimal, 0x805 being 2053. An actor that doesn't answer code 1001 is
    // printed as an unknown type.
    EXPECT_EQ(console.lines, (std::vector<std::string>{"WA: 2053: Door", "WA: 2054: unknown type "}));
    console.lines.clear();
    std::uint32_t two = 2;
    w.ProcessMessage(6016, 0, &two);
    w.ProcessMessage(6016, 0, nullptr);
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(WorldMgrFrameTest, UnknownCodesReachEveryActorAndSaveCodesWaitForTheDescriptionFile) {
    WORLDMGR& w = MakeWorld();
    worldmgr_frame_test_Actor* a = Add(0x805);
    worldmgr_frame_test_Actor* b = Add(0x806, WATYPE_NOFRAME | WATYPE_NOPRERENDER);
    BYTE block[16] = {};
    EXPECT_EQ(w.ProcessMessage(4242, 3, block), 0);
    // Code 231 is passed on just as 4242 is, and differs only in its answer of 1.
    EXPECT_EQ(w.ProcessMessage(231, 16, block), 1);
    for (worldmgr_frame_test_Actor* actor : {a, b}) {
        ASSERT_EQ(actor->messages.size(), 3u);  // the prepare message first
        EXPECT_EQ(actor->messages[1].code, 4242u);
        EXPECT_EQ(actor->messages[1].size, 3);
        // The actors get the caller's own pointer and size, not a copy.
        EXPECT_EQ(actor->messages[1].data, block);
        EXPECT_EQ(actor->messages[2].code, 231u);
    }
    // The save codes are answered with 0 and stop at the world, so the message count of the actor
    // stays at 3.
    for (std::uint32_t code : {23u, 24u, 98u, 99u}) EXPECT_EQ(w.ProcessMessage(code, 16, block), 0) << code;
    EXPECT_EQ(a->messages.size(), 3u);
}

TEST_F(WorldMgrFrameTest, WeatherCodesReachTheWeatherManager) {
    WORLDMGR& w = MakeWorld();
    std::uint16_t id = 7;
    BYTE update[12] = {};
    // The weather id is the first two bytes of the update, which is why a size of 1 is refused
    // below.
    std::memcpy(update, &id, 2);
    EXPECT_EQ(w.ProcessMessage(1503, 12, update), 1) << "without a weather manager too";
    auto* weather = new worldmgr_frame_test_Weather(&context);
    worldmgr_frame_TestAccess::SetWeather(w, std::unique_ptr<WEATHERMGR>(weather));
    EXPECT_EQ(w.ProcessMessage(1503, 12, update), 1);
    EXPECT_EQ(weather->GetRequestedWeather(), 7);
    EXPECT_EQ(w.ProcessMessage(1503, 1, update), 0) << "no room for the id";

    std::uint8_t state[102] = {};
    // The result starts as 0xBEEF, so the 0 found afterwards must have been written by the call
    // and isn't just the start value.
    WORLDMGR::WeatherQuery query{state, sizeof state, 0xBEEF};
    EXPECT_EQ(w.ProcessMessage(1504, sizeof query, &query), 1);
    EXPECT_EQ(query.result, 0) << "the weather manager's answer";
    EXPECT_EQ(w.ProcessMessage(1505, sizeof query, &query), 0);
    // The size has to be that of the whole query record; 8 is too short and is refused.
    EXPECT_EQ(w.ProcessMessage(1504, 8, &query), 0);
}

TEST_F(WorldMgrFrameTest, TheTerrainReloadWritesTheZoneBackAndReadsOnFromIt) {
    testfiles::ClientFolder folder(logs.path());
    ASSERT_TRUE(folder.ok());
    WORLDMGR& w = MakeWorld(true);
    terrainfiles::Zone zone = terrainfiles::FlatZone(64, 64, 100.0f);
    terrainfiles::SampleOf(zone, 3, 5) = 777;
    terrainfiles::WriteZoneArchive(logs / "zone.tfl", zone);
    kvTerrain* terrain = kvTerrain_Create(nullptr, nullptr, 0);
    ASSERT_TRUE(worldmgr_frame_TestAccess::AttachTerrain(w, terrain, "zone"));
    // An edit that only the written zone can carry.
    terrain->Samples[5 * 64 + 3] = 1234;

    kvTerrain* slot = nullptr;
    EXPECT_EQ(w.ProcessMessage(1501, sizeof slot, &slot), 1);
    // Code 1501 hands out the world's own terrain pointer, not a copy.
    EXPECT_EQ(slot, terrain);
    EXPECT_EQ(w.ProcessMessage(1502, 0, nullptr), 1);
    EXPECT_NE(worldmgr_frame_TestAccess::TerrainArchive(w), nullptr) << "the zone is open again";
    // The world's handles are closed before the files are read again below, and the terrain is
    // kept for the comparison.
    worldmgr_frame_TestAccess::DetachTerrain(w);

    // The reload writes two archives, the zone and a height file beside it, and both have to hold
    // the edited samples. Each is loaded into a fresh terrain, so nothing is carried over from
    // memory.
    for (const char* written : {"zone.tfl", "zoneHeight.dat"}) {
        terrainfiles::Handle reading = terrainfiles::OpenArchive(logs / written);
        ASSERT_NE(reading, nullptr) << written;
        kvTerrain* again = kvTerrain_Create(nullptr, nullptr, 0);
        kvTerrain_Command(again, 1, 0, reading.get());
        EXPECT_EQ(again->Samples, terrain->Samples) << written;
        kvTerrain_Destroy(again);
    }
    kvTerrain_Destroy(terrain);
}

TEST_F(WorldMgrFrameTest, ATerrainReloadThatCannotWriteFailsAndLeavesTheZoneAlone) {
    testfiles::ClientFolder folder(logs.path());
    ASSERT_TRUE(folder.ok());
    WORLDMGR& w = MakeWorld(true);
    terrainfiles::WriteZoneArchive(logs / "zone.tfl", terrainfiles::FlatZone(64, 64, 100.0f));
    // The whole archive is read before the terrain is attached, as the measure for the unchanged
    // file at the end.
    const auto before = terrainfiles::ReadArchive(logs / "zone.tfl");
    ASSERT_FALSE(before.empty());
    kvTerrain* terrain = kvTerrain_Create(nullptr, nullptr, 0);
    ASSERT_TRUE(worldmgr_frame_TestAccess::AttachTerrain(w, terrain, "zone"));
    // A folder in the way that is a file: nothing can be made below it.
    worldmgr_frame_TestAccess::SetWorldName(w, "zone.tfl/zone");

    // The name set above makes the target path "zone.tfl/zone.tfl", below a plain file, so opening
    // it for writing fails and the message answers 0 and logs the path.
    EXPECT_EQ(w.ProcessMessage(1502, 0, nullptr), 0);
    EXPECT_NE(logs.ErrorLog().find("WORLDMGR : Terrain zone.tfl/zone.tfl open for writing failed"),
              std::string::npos)
        << logs.ErrorLog();
    worldmgr_frame_TestAccess::DetachTerrain(w);
    // Compared after the world's handles are closed. The zone must be as before, since the failure
    // comes before anything is written to it.
    EXPECT_EQ(terrainfiles::ReadArchive(logs / "zone.tfl"), before);
    kvTerrain_Destroy(terrain);
}

TEST_F(WorldMgrFrameTest, TerrainCodesOnAWorldWithoutTerrain) {
    WORLDMGR& w = MakeWorld(true);
    kvTerrain* slot = reinterpret_cast<kvTerrain*>(1);
    EXPECT_EQ(w.ProcessMessage(1501, sizeof slot, &slot), 0);
    // The slot keeps its marker value: without a terrain nothing is written, not even null, so a
    // caller has to go by the answer.
    EXPECT_EQ(slot, reinterpret_cast<kvTerrain*>(1));
    // A reload without terrain has nothing to write and counts as done, unlike code 1501, which
    // reports the missing terrain with 0.
    EXPECT_EQ(w.ProcessMessage(1502, 0, nullptr), 1);
}

}  // namespace
