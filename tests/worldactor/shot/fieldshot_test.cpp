// Field shots in a compiled world loaded by a world manager, stepped frame by frame at
// fixed times under the fake clock: fields spawned through the world from their records
// pulse damage over real players (what each player takes is read back from what it tells
// itself of a damage), mirrored copies are made from the authority's update bytes and
// follow them (also over a loopback session pair), looks appear only with effects on, and
// fields leave at the end of their lives, with their bound actor, and with the world.
// The world: a floor with its top at
// y 0 over x, z -1000..1000, a wall 45 high over x 85..90, z -20..20 and one 200 high
// over x -40..40, z 100..110.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fx/fxscriptmgr.h"
#include "tests/support/fxprobe.h"
#include "fx/particlesys.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "net/connectionmgr.h"
#include "platform/crt/crt.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fieldplayer.h"
#include "tests/support/forcesworld.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/recordingsender.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/shotdefinitions.h"
#include "worldactor/shot/fieldshot.h"
#include "worldactor/shot/shotrandom.h"
#include "worldactor/shot/shotrecords.h"

namespace {

using testsupport::FieldPlayer;
using testsupport::ShotDefinitions;

const char* fieldshot_test_Source() {
    return "texture w gfx/test/w.bmp 64 64\n"
           "brush 0 solid -1000 -16 -1000 1000 0 1000 w w w w w w\n"
           "brush 0 solid 85 0 -20 90 45 20 w w w w w w\n"
           "brush 0 solid -40 0 100 40 200 110 w w w w w w\n";
}

constexpr std::uint32_t fieldshot_test_Shooter = 5;
constexpr std::uint16_t fieldshot_test_Weapon = 32007;
constexpr std::uint16_t fieldshot_test_Custom = 60;      // radius 100, "fieldfx"
constexpr std::uint16_t fieldshot_test_NoRadius = 61;    // the custom field of radius 0
constexpr std::uint32_t fieldshot_test_FrameMs = 125;   // exact in binary: the countdowns land on 0
// This is FrameMs in seconds. FieldSide::Run counts frames with this value but moves the clock by
// FrameMs, so the two must change together.
constexpr float fieldshot_test_Step = 0.125f;
constexpr float fieldshot_test_Y = 2.0f;

// One world of the test: a manager on the compiled world, its players and its shooter.
class FieldSide {
public:
    FieldSide(bool effects, bool server) : world(fieldshot_test_Source(), effects) {
        // One executable plays both roles, so the role is set per world here. A test can hold a
        // server side and a client side at the same time, each with its own context.
        world.context.isServer = server ? 1 : 0;
        world.context.isClient = server ? 0 : 1;
        world.context.effectScripts = &scripts;
        probe.Add("fieldfx");
        // The world starts at the same 100 s that `seconds` holds, so spawn times, frame times and
        // the times the players note all share one scale.
        world.world->SetTime(ms);
    }
    ~FieldSide() {
        // The world goes first, while the script manager is still alive, because custom fields
        // still standing hold script instances and give them back as they leave. Only then is the
        // context's pointer cleared.
        world.world.reset();
        world.context.effectScripts = nullptr;
    }

    FieldPlayer* Player(std::uint32_t id, const kvVector3& at) {
        auto* player = new FieldPlayer(&world.context, id);
        player->SetPosition(at);
        // The player reads the time through this pointer when it notes a hit, so its stamps follow
        // Run without further calls. The pointer leads into this FieldSide, so the player must not
        // outlive it.
        player->now = &seconds;
        if (!world.world->AddActor(player)) {
            // A player the world refused still belongs to this function. Once AddActor succeeds
            // the world holds it, and the tests never delete it themselves.
            delete player;
            ADD_FAILURE() << "player " << id << " not added";
            return nullptr;
        }
        // Fields look for their targets through the grid, so a player that was added but not
        // linked here would not be found by a pulse.
        world.world->GetWorldGrid()->LinkActor(player->GetGridNode(), 0.0f, at);
        return player;
    }
    testsupport::ForcesActor* Shooter(const kvVector3& at = {-900, 0, 0}) {
        return world.Add(fieldshot_test_Shooter, at);
    }

    // The field the world made from the record, or null.
    FIELDSHOT* Spawn(std::uint32_t typeId, const std::vector<std::byte>& record, std::uint32_t flags = 1) {
        // The cast gives null both when nothing was made and when the actor made is not a field,
        // so the one null check in the tests covers both.
        return dynamic_cast<FIELDSHOT*>(world.Spawn(typeId, fieldshot_test_Shooter, seconds, record, flags));
    }
    // Frames of the world for that long, each with its visual pass.
    void Run(float duration) {
        // The added half rounds to the nearest frame instead of cutting off: 7.5 s gives 60.5 and
        // so 60 frames, 1.25 s gives 10.
        const int frames = static_cast<int>(duration / fieldshot_test_Step + 0.5f);
        for (int i = 0; i < frames; ++i) {
            clock.AdvanceMs(fieldshot_test_FrameMs);
            ms += fieldshot_test_FrameMs;
            // Clock, ms and seconds all move before the world's frame, so a hit dealt in the first
            // frame is stamped 100.125 and not 100.0.
            seconds = static_cast<float>(ms) / 1000.0f;
            world.world->Frame(ms);
            kvTransform camera{};
            kvTransform_SetIdentity(&camera);
            world.world->PreRender(&camera, ms);
        }
    }
    // The pointer is only compared, never followed, so it may belong to an actor that is already
    // gone. The id must then have been read while the actor lived. A null actor with an unknown id
    // would compare as equal.
    bool Alive(const BASEWORLDACTOR* actor, std::uint32_t id) const { return world.world->GetActor(id) == actor; }
    std::size_t Particles(std::uint16_t kind) const {
        const PARTICLESYS* particles = world.world->GetParticleSystem();
        if (!particles) return 0;
        // GetAdded is counted from the start of the world, not per frame, so the expected numbers
        // grow with the frames run. Without a particle system the count is 0, which suits the runs
        // with effects off.
        return static_cast<std::size_t>(std::count_if(particles->GetAdded().begin(), particles->GetAdded().end(),
                                                       [&](const PARTICLESYS::Added& p) { return p.kind == kind; }));
    }

    // Members are destroyed in reverse order, so the world goes before the probe, the scripts and
    // the clock that it works with. Keep it declared after them.
    testsupport::FakeClock clock;
    FXSCRIPTMGR scripts{nullptr};
    testsupport::FxProbe probe{scripts};
    testsupport::ForcesWorld world;
    std::uint32_t ms = 100000;
    float seconds = 100.0f;
};

// The custom flag has to match the type to be spawned: true for CUSTOMFIELDSHOT, false for the
// five fixed fields. The bound actor defaults to the shooter, so a test that binds a custom field
// this way must have added the shooter first, or the field leaves at once.
std::vector<std::byte> fieldshot_test_Spawn(float factor, float scale, float lifetime, bool custom = false,
                                            std::uint16_t shotId = fieldshot_test_Custom,
                                            std::uint32_t bound = fieldshot_test_Shooter,
                                            const kvVector3& at = {0, fieldshot_test_Y, 0}) {
    SHOTFIELDRECORD record;
    record.position = at;
    record.factor = factor;
    record.scale = scale;
    record.lifetime = lifetime;
    record.weaponId = fieldshot_test_Weapon;
    record.shotId = shotId;
    record.boundActorId = bound;
    return WriteShotRecord(record, custom);
}

class FieldShots : public ::testing::Test {
protected:
    // Rows 16-20 the fixed fields and 60 the custom one: radius 100 and Damage row 7;
    // 61 a custom field of radius 0. Damage 7 is 10 of kind 1, Damage 1 (the poison
    // field's pulse) 4 of kind 1.
    static std::vector<testfiles::DefinitionRow> Rows() {
        std::vector<testfiles::DefinitionRow> rows;
        for (int id : {16, 17, 18, 19, 20, 60})
            rows.push_back(ShotDefinitions::Row(id, {{"DamageId", "7"}, {"Radius", "100"}, {"FrameFx", "fieldfx"}}));
        rows.push_back(ShotDefinitions::Row(61, {{"DamageId", "7"}, {"Radius", "0"}, {"FrameFx", "fieldfx"}}));
        return rows;
    }
    // The two tables are joined by EntryId: the first names the entries, the second gives each its
    // value and type. The values 4 and 10 differ so that a test can tell from the amount alone
    // which row a pulse used.
    static std::vector<ShotDefinitions::Table> Damage() {
        return {{"Damage.csv", {{{"EntryId", "1"}}, {{"EntryId", "7"}}}},
                {"DamageInstants.csv",
                 {{{"EntryId", "1"}, {"Value", "4"}, {"Type", "1"}}, {{"EntryId", "7"}, {"Value", "10"}, {"Type", "1"}}}}};
    }

    static inline const CREATORMAKER makers[] = {MakeWorldActorCreator};
    // The registry and the definitions belong to the fixture, so they are in place before a test
    // body builds its first FieldSide and are still there when the last one is torn down.
    testsupport::ScopedRegistry registry{makers};
    ShotDefinitions definitions{Rows(), Damage()};
};

// ---- the base pulse

TEST_F(FieldShots, TheBasePulseHitsThePlayersInReachEvery3sFromASecondOnWithSixTimesTheFactor) {
    FieldSide side(false, false);
    ASSERT_NE(side.Shooter(), nullptr);
    FieldPlayer* near = side.Player(10, {50, 0, 0});
    // It is about 204 from the field at (0, 2, 0), well inside the radius of 390, so the height
    // and not the distance has to spare it.
    FieldPlayer* above = side.Player(11, {50, 200, 0});        // found by the grid, too high
    FieldPlayer* lowWall = side.Player(12, {100, 0, 0});       // the sight line runs over the 45-high wall
    // At 150 from the field it is in reach too, so the wall between them is the one reason for it
    // to stay unhurt. The player at x -600 is the one out of range.
    FieldPlayer* highWall = side.Player(13, {0, 0, 150});      // behind the 200-high wall
    FieldPlayer* far = side.Player(14, {-600, 0, 0});
    ASSERT_TRUE(near && above && lowWall && highWall && far);
    // The custom field has the base pulse only: scale 3 gives radius 300 x 1.3.
    FIELDSHOT* field = side.Spawn(CUSTOMFIELDSHOT::TypeId, fieldshot_test_Spawn(0.5f, 3.0f, 20.0f, true));
    ASSERT_NE(field, nullptr);
    EXPECT_FLOAT_EQ(field->GetFieldRadius(), 390.0f);
    EXPECT_EQ(field->GetTypeMask(), SHOT::ShotTypeMask | 1) << "made by the authority";
    EXPECT_TRUE(field->GetId() & 0x80000000u) << "a networked id";

    // That is 60 frames. The first second ends with frame 8 and the pulse comes on frame 9, at
    // 101.125. Each later countdown takes 24 frames and one more, so the next pulses come at
    // 104.25 and 107.375, and the run stops at 107.5, long before a fourth.
    side.Run(7.5f);
    // 10 of Damage 7 x 0.5 x 6. The countdowns run out on the frame after they reach 0.
    const std::vector<float> times = near->TimesOf(30);
    ASSERT_EQ(times.size(), 3u) << "pulses in 7.5 s";
    EXPECT_GT(times[0], 101.0f);
    EXPECT_LE(times[0], 101.125f);
    EXPECT_NEAR(times[1] - times[0], 3.125f, 1e-3f);
    EXPECT_NEAR(times[2] - times[1], 3.125f, 1e-3f);
    EXPECT_EQ(near->taken.size(), 3u);
    // Three pulses of 30 take 90 from a start of 100.
    EXPECT_EQ(near->Health(), 10);
    EXPECT_EQ(lowWall->TimesOf(30), times);
    EXPECT_TRUE(above->taken.empty()) << "200 above";
    EXPECT_TRUE(highWall->taken.empty()) << "behind the wall";
    EXPECT_TRUE(far->taken.empty());
}

// ---- the leaves' pulses

TEST_F(FieldShots, EachLeafPulsesEveryHalfSecondAndTheShootersLeavingStopsAllButTheQuakes) {
    struct Case {
        const char* name;
        std::uint32_t typeId;
        std::int32_t leafAmount;  // 10 of the shot's Damage 7, or 4 of Damage 1
        bool withoutShooter;      // still pulses once the shooter left
    } const cases[] = {
        {"poison", POISONFIELDSHOT::TypeId, 4, false},  {"stun", STUNFIELDSHOT::TypeId, 10, false},
        {"earthquake", EARTHQUAKESHOT::TypeId, 10, true}, {"meteor storm", METEORSTORMSHOT::TypeId, 10, true},
        {"fire", FIREFIELDSHOT::TypeId, 10, false},
    };
    // Each kind gets a fresh world, so the pulses and timers of one case cannot leak into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldSide side(false, false);
        testsupport::ForcesActor* shooter = side.Shooter();
        FieldPlayer* player = side.Player(10, {50, 0, 0});
        ASSERT_TRUE(shooter && player);
        FIELDSHOT* field = side.Spawn(c.typeId, fieldshot_test_Spawn(1.0f, 1.0f, 20.0f));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->GetClassId(), c.typeId);
        EXPECT_FLOAT_EQ(field->GetLeafTimer(), 0.5f);
        // 16 frames. Half a second is 4 frames and the pulse falls on the 5th, hence every 0.625
        // s. The factor is 1, so a leaf pulse deals the plain 4 or 10 and the base pulse 10 x 6 =
        // 60, and TimesOf can tell the two apart by amount.
        side.Run(2.0f);
        // Leaf pulses at 0.625, 1.25 and 1.875 s; the base pulse (60) once at 1.125 s.
        EXPECT_EQ(player->TimesOf(c.leafAmount).size(), 3u);
        EXPECT_EQ(player->TimesOf(60).size(), 1u);
        // A field pulses over what it stands in, not over the shooter far away.
        EXPECT_TRUE(shooter->forces.empty());

        // The removal is only queued here and takes effect in the frames that follow. Clearing the
        // player's list keeps the earlier pulses out of the next count.
        side.world.world->QueueRemoveActor(shooter);
        player->taken.clear();
        // The run ends at 3.25 s, before the second base pulse at 4.25 s, so leaf pulses are the
        // only ones that can fall into it.
        side.Run(1.25f);  // leaf pulses at 2.5 and 3.125 s
        EXPECT_EQ(player->TimesOf(c.leafAmount).size(), c.withoutShooter ? 2u : 0u);
    }
}

// ---- state, mirrored copies and what the authority sends

TEST_F(FieldShots, AMirroredCopyIsMadeFromTheAuthoritysUpdateBytesPulsesAndFollowsItsUpdates) {
    FieldSide server(false, true);
    testsupport::RecordingSender sender;
    sender.AddClient(3);
    server.world.context.sessionManager = &sender;
    WORLDGRID* grid = server.world.world->GetWorldGrid();
    // Station 3's area has to be active and placed over the origin before the spawn, since the
    // spawn itself sends the first update and picks its receivers by area.
    grid->SetAreaActive(3, true);
    grid->UpdateArea(3, {0, 0, 0});
    ASSERT_NE(server.Shooter(), nullptr);
    FIELDSHOT* field = server.Spawn(EARTHQUAKESHOT::TypeId, fieldshot_test_Spawn(0.5f, 1.5f, 30.0f));
    ASSERT_NE(field, nullptr);
    // The spawn sends the first update to the stations whose area holds the field.
    ASSERT_EQ(sender.sent.size(), 1u);
    const std::vector<BYTE> first = sender.sent[0].bytes;
    EXPECT_EQ(sender.sent[0].stations, std::vector<BYTE>{3});
    EXPECT_EQ(sender.sent[0].flags, 4);
    // A 6-byte header comes first: byte 0, the id in bytes 1 to 4 and the class id in byte 5. The
    // state after it has 12 bytes of position, one byte each for factor, scale and lifetime, and
    // two for the weapon id.
    ASSERT_EQ(first.size(), 6u + 17u);
    EXPECT_EQ(first[0], 17);
    EXPECT_EQ(first[5], EARTHQUAKESHOT::TypeId);
    EXPECT_EQ(first[6 + 12], 32) << "factor 0.5 x 64";
    EXPECT_EQ(first[6 + 13], 96) << "scale 1.5 x 64";
    // The lifetime travels in tenths of a second in one byte, so 30 s would need 300 and is cut to
    // 255. A copy of a long-lived field therefore starts with less time than the true one and
    // relies on later updates.
    EXPECT_EQ(first[6 + 14], 255) << "30 s cut to 25.5 s";

    FieldSide client(false, false);
    ASSERT_NE(client.Shooter(), nullptr);
    FieldPlayer* player = client.Player(10, {50, 0, 0});
    // The list of actors before the message lets NewSince pick out the one that the message made.
    const std::vector<BASEWORLDACTOR*> before = client.world.Actors();
    std::vector<BYTE> bytes = first;
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 0};
    client.world.world->ProcessNetMessage(&message);
    FIELDSHOT* copy = dynamic_cast<FIELDSHOT*>(client.world.NewSince(before));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(dynamic_cast<EARTHQUAKESHOT*>(copy), nullptr);
    EXPECT_EQ(copy->GetId(), field->GetId());
    EXPECT_FLOAT_EQ(copy->GetDamageFactor(), 0.5f);
    EXPECT_EQ(copy->GetStateFactor(), 0.0f) << "a copy keeps no state factor of its own";
    EXPECT_FLOAT_EQ(copy->GetLifetime(), 25.5f);
    // 100 x 1.5. The fixed fields do not have the extra 1.3 that the custom field has.
    EXPECT_FLOAT_EQ(copy->GetFieldRadius(), 150.0f);
    EXPECT_EQ(copy->GetTypeMask(), SHOT::ShotTypeMask);
    EXPECT_EQ(copy->GetWeaponId(), fieldshot_test_Weapon);

    // 10 frames: the base pulse falls on frame 9, the leaf pulses on frames 5 and 10.
    client.Run(1.25f);
    EXPECT_EQ(player->TimesOf(30).size(), 1u) << "the copy's base pulse: 10 x 0.5 x 6";
    EXPECT_EQ(player->TimesOf(5).size(), 2u) << "and its leaf pulse: 10 x 0.5";

    // The authority's field moves on; its next update carries the new state.
    server.Run(2.0f);
    // Dropping what was sent before leaves the update asked for on the next line as the only
    // entry.
    sender.sent.clear();
    EXPECT_TRUE(field->SendUpdate(3));
    ASSERT_EQ(sender.sent.size(), 1u);
    bytes = sender.sent[0].bytes;
    EXPECT_EQ(bytes[6 + 14], 255) << "28 s left";
    const float movedX = 40.0f;  // as if it had moved there
    // X is the first float of the state, right behind the header. The bytes are patched by hand
    // because the field itself stands still and its 28 s still read as 255, so an untouched update
    // would show no change.
    std::memcpy(&bytes[6], &movedX, sizeof movedX);
    bytes[6 + 14] = 20;  // 2 s left
    message = NETMESSAGE{static_cast<std::int32_t>(bytes.size()), bytes.data(), 0};
    client.world.world->ProcessNetMessage(&message);
    EXPECT_EQ(copy->GetPosition().X, 40.0f);
    EXPECT_FLOAT_EQ(copy->GetLifetime(), 2.0f);
    // The state factor was 0 when the copy was made and is filled by the first update that reaches
    // the existing copy.
    EXPECT_FLOAT_EQ(copy->GetStateFactor(), 0.5f);
    const std::uint32_t id = copy->GetId();
    // 16 frames bring the 2 s down to exactly 0, and the field leaves on the frame after that.
    // This is why it is still there now and gone after the next two frames. The id was read
    // beforehand because the copy cannot be asked once it has left.
    client.Run(2.0f);
    EXPECT_TRUE(client.Alive(copy, id));
    client.Run(0.25f);
    EXPECT_EQ(client.world.world->GetActor(id), nullptr) << "its lifetime ran out";
    // The sender was declared after the server side and so is destroyed before it. Without this
    // line the world would be torn down with a pointer to a dead sender.
    server.world.context.sessionManager = nullptr;
}

TEST_F(FieldShots, AServersFieldReachesTheClientOverLoopbackPulsesThereAndBothCopiesEndTogether) {
    testsupport::LoopbackSessions sessions;
    ASSERT_NO_FATAL_FAILURE(sessions.Init());
    testsupport::RecordingReceiver serverScreen, clientScreen;
    ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));
    const BYTE station = sessions.ClientStation();

    FieldSide server(false, true);
    server.world.context.sessionManager = &sessions.server;
    WORLDGRID* grid = server.world.world->GetWorldGrid();
    // The station number is given by the connection, so the area can be set up only after Connect,
    // and it must be set up before the field is spawned.
    grid->SetAreaActive(station, true);
    grid->UpdateArea(station, {0, 0, 0});
    FieldSide client(false, false);
    ASSERT_TRUE(server.Shooter() && client.Shooter());
    FieldPlayer* there = server.Player(10, {50, 0, 0});
    FieldPlayer* here = client.Player(10, {50, 0, 0});
    ASSERT_TRUE(there && here);

    FIELDSHOT* field = server.Spawn(STUNFIELDSHOT::TypeId, fieldshot_test_Spawn(0.5f, 1.0f, 3.0f));
    ASSERT_NE(field, nullptr);
    const std::uint32_t id = field->GetId();
    // The spawn's update is waiting in the session until it is flushed. Pump then works both ends
    // until the client has it. No world frame runs meanwhile, so both worlds still stand at 100 s
    // however long this takes.
    ASSERT_TRUE(sessions.server.FlushSend());
    ASSERT_TRUE(sessions.Pump([&] { return clientScreen.MessageCount() >= 1; })) << "no update came";
    const auto messages = clientScreen.Messages();
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_EQ(messages[0].bytes.size(), 6u + 17u) << "the 17-byte state after its header";
    std::vector<BYTE> bytes = messages[0].bytes;
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), messages[0].station};
    client.world.world->ProcessNetMessage(&message);
    auto* copy = dynamic_cast<STUNFIELDSHOT*>(client.world.world->GetActor(id));
    ASSERT_NE(copy, nullptr);
    // 3 s is 30 tenths and fits the byte, so nothing is cut and both copies can end on the same
    // frame.
    EXPECT_FLOAT_EQ(copy->GetLifetime(), 3.0f);

    // Lockstep frames: both pulse alike and both leave on the same frame.
    int frames = 0;
    // The limit of 40 ends the loop even if a field never leaves. Alive may be called with both
    // pointers after one of the fields is gone, since it goes by the saved id.
    while (frames < 40 && (server.Alive(field, id) || client.Alive(copy, id))) {
        server.Run(fieldshot_test_Step);
        client.Run(fieldshot_test_Step);
        ++frames;
        EXPECT_EQ(server.world.world->GetActor(id) != nullptr, client.world.world->GetActor(id) != nullptr) << frames;
    }
    // 24 frames bring the lifetime to 0 and the 25th removes the field.
    EXPECT_EQ(frames, 25) << "3 s of life in 1/8 s frames";
    // The stamps can be compared directly because both sides started at the same time and step by
    // the same frames.
    EXPECT_EQ(here->TimesOf(30), there->TimesOf(30)) << "the base pulse";
    EXPECT_EQ(here->TimesOf(5), there->TimesOf(5)) << "the stun pulse";
    EXPECT_EQ(here->TimesOf(30).size(), 1u);
    // Pulses fall on frames 5, 10, 15, 20 and 25, so the field still pulses in the frame in which
    // it leaves.
    EXPECT_EQ(here->TimesOf(5).size(), 5u) << "every 5th frame, the last with the end";
    server.world.context.sessionManager = nullptr;
    sessions.Close();
}

TEST_F(FieldShots, BadUpdatesChangeNothingAndTheAuthorityTakesNoneFromOtherStations) {
    FieldSide client(false, false);
    ASSERT_NE(client.Shooter(), nullptr);
    FIELDSHOT* field = client.Spawn(FIREFIELDSHOT::TypeId, fieldshot_test_Spawn(1.0f, 1.0f, 10.0f));
    FIELDSHOT* custom = client.Spawn(CUSTOMFIELDSHOT::TypeId, fieldshot_test_Spawn(1.0f, 1.0f, 10.0f, true));
    ASSERT_TRUE(field && custom);
    const auto update = [](const FIELDSHOT* to, std::size_t size, float x = 7.0f) {
        SHOTFIELDSTATERECORD state;
        state.position = {x, 1, 2};
        state.lifetime = 3.0f;
        // The longer custom form is always written and then cut to the size asked for. The plain
        // state is its first 17 bytes, so the one builder serves both kinds of field and the sizes
        // that are one byte short.
        std::vector<std::byte> record = WriteShotRecord(state, true);
        std::vector<BYTE> bytes(6 + record.size());
        // This 17 is not the state's size, although the plain state happens to have 17 bytes: the
        // 23-byte custom state goes out under the same value.
        bytes[0] = 17;
        const std::uint32_t id = to->GetId();
        std::memcpy(&bytes[1], &id, 4);
        bytes[5] = static_cast<BYTE>(to->GetClassId());
        std::memcpy(&bytes[6], record.data(), record.size());
        bytes.resize(size);
        return bytes;
    };
    const auto send = [&](std::vector<BYTE> bytes, BYTE station = 0) {
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), station};
        client.world.world->ProcessNetMessage(&message);
    };
    const std::string logBefore = client.world.logs.ErrorLog();
    // In turn: a header with no state, a plain state one byte short, a custom state one byte
    // short, and a state of the right size whose X is infinite.
    send(update(field, 6));
    send(update(field, 6 + 16));
    send(update(custom, 6 + 22));
    send(update(field, 6 + 17, std::numeric_limits<float>::infinity()));
    EXPECT_EQ(field->GetPosition().X, 0.0f);
    EXPECT_FLOAT_EQ(field->GetLifetime(), 10.0f);
    EXPECT_EQ(custom->GetPosition().X, 0.0f);
    const std::string log = client.world.logs.ErrorLog();
    EXPECT_NE(log.find("WA : Update Message corrupted : Size 6"), std::string::npos) << log;
    EXPECT_NE(log.find("FIELDSHOT : state record refused"), std::string::npos) << log;

    // The same builder with full sizes and finite numbers is taken, so it was the size or the
    // value that had the others refused, not the header.
    send(update(field, 6 + 17));
    send(update(custom, 6 + 23));
    EXPECT_EQ(field->GetPosition().X, 7.0f);
    EXPECT_FLOAT_EQ(field->GetLifetime(), 3.0f);
    EXPECT_EQ(custom->GetPosition().X, 7.0f);

    // An authority's field is the true one.
    FieldSide server(false, true);
    testsupport::RecordingSender sender;
    sender.localStation = 0;
    server.world.context.sessionManager = &sender;
    ASSERT_NE(server.Shooter(), nullptr);
    FIELDSHOT* own = server.Spawn(FIREFIELDSHOT::TypeId, fieldshot_test_Spawn(1.0f, 1.0f, 10.0f));
    ASSERT_NE(own, nullptr);
    std::vector<BYTE> bytes = update(own, 6 + 17);
    // The bytes have the form the client's field just accepted. What differs is that they come
    // from station 4 while the world is the authority, at station 0.
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 4};
    server.world.world->ProcessNetMessage(&message);
    EXPECT_EQ(own->GetPosition().X, 0.0f);
    EXPECT_FLOAT_EQ(own->GetLifetime(), 10.0f);
    // Cleared for the same reason as in the mirrored copy's test: the sender dies before the
    // server side does.
    server.world.context.sessionManager = nullptr;
}

TEST_F(FieldShots, TheStateIsWrittenOnlyIntoRoomEnoughAndTheCustomFormCarriesItsTail) {
    FieldSide side(false, false);
    ASSERT_NE(side.Shooter(), nullptr);
    FIELDSHOT* field = side.Spawn(POISONFIELDSHOT::TypeId, fieldshot_test_Spawn(0.75f, 2.0f, 12.34f));
    FIELDSHOT* custom =
        side.Spawn(CUSTOMFIELDSHOT::TypeId, fieldshot_test_Spawn(1.0f, 1.0f, 5.0f, true, fieldshot_test_Custom, 0x7C05));
    ASSERT_TRUE(field && custom);
    BYTE out[64] = {};
    // With too little room WriteState returns 0, otherwise the number of bytes used, which may be
    // fewer than offered: 23 of 64 for the custom form.
    EXPECT_EQ(field->WriteState(out, 16), 0);
    ASSERT_EQ(field->WriteState(out, 17), 17);
    // 0.75 x 64 = 48 and 2 x 64 = 128, both exact. The 12.34 s become 123 tenths, so a copy would
    // read 12.3.
    EXPECT_EQ(out[12], 48);
    EXPECT_EQ(out[13], 128);
    EXPECT_EQ(out[14], 123);
    EXPECT_EQ(custom->WriteState(out, 22), 0);
    ASSERT_EQ(custom->WriteState(out, 64), 23);
    SHOTFIELDSTATERECORD back;
    ASSERT_TRUE(ReadShotRecord(SHOTRECORDBYTES(reinterpret_cast<const std::byte*>(out), 23), &back));
    EXPECT_EQ(back.shotId, fieldshot_test_Custom);
    // The record keeps the whole id, high bits included. The reduction to 10 bits happens when the
    // actor is looked up.
    EXPECT_EQ(back.boundActorId, 0x7C05u);
    // Only the low 10 bits of the bound id name the actor: this one is the shooter.
    side.Run(0.5f);
    EXPECT_TRUE(side.Alive(custom, custom->GetId()));
}

// ---- ends

TEST_F(FieldShots, FieldsLeaveAtTheEndOfTheirLivesWithTheirBoundActorAndWithTheWorld) {
    // Held by pointer so that the test can take the whole side down at a point of its choosing.
    auto side = std::make_unique<FieldSide>(true, false);
    testsupport::ForcesActor* shooter = side->Shooter();
    ASSERT_NE(shooter, nullptr);
    FIELDSHOT* shortLived = side->Spawn(STUNFIELDSHOT::TypeId, fieldshot_test_Spawn(1.0f, 1.0f, 0.5f));
    FIELDSHOT* bound = side->Spawn(CUSTOMFIELDSHOT::TypeId, fieldshot_test_Spawn(1.0f, 1.0f, 50.0f, true));
    FIELDSHOT* unbound = side->Spawn(CUSTOMFIELDSHOT::TypeId,
                                     fieldshot_test_Spawn(1.0f, 1.0f, 50.0f, true, fieldshot_test_Custom, 77));
    FIELDSHOT* lasting = side->Spawn(EARTHQUAKESHOT::TypeId, fieldshot_test_Spawn(1.0f, 1.0f, 50.0f));
    ASSERT_TRUE(shortLived && bound && unbound && lasting);
    // The ids are read now because these fields will be gone when they are looked up later.
    const std::uint32_t shortId = shortLived->GetId(), boundId = bound->GetId(), unboundId = unbound->GetId();
    EXPECT_EQ(side->scripts.GetHandleCount(), 20u) << "ten instances of each custom field";
    // Two frames are enough for the field bound to the absent actor 77 to go, while the
    // short-lived one has half of its 4 frames left.
    side->Run(0.25f);
    EXPECT_NE(side->world.world->GetActor(shortId), nullptr);
    EXPECT_EQ(side->world.world->GetActor(unboundId), nullptr) << "no actor 77";
    EXPECT_EQ(side->scripts.GetHandleCount(), 10u) << "its instances went with it";
    side->Run(0.5f);
    EXPECT_EQ(side->world.world->GetActor(shortId), nullptr) << "0.5 s of life";
    side->world.world->QueueRemoveActor(shooter);
    side->Run(0.25f);
    EXPECT_EQ(side->world.world->GetActor(boundId), nullptr) << "its bound actor left";
    EXPECT_EQ(side->scripts.GetHandleCount(), 0u);
    // The earthquake stays although the shooter has left: following a bound actor is the custom
    // field's behaviour.
    EXPECT_TRUE(side->Alive(lasting, lasting->GetId()));
    // The rest go with the world.
    side->Spawn(CUSTOMFIELDSHOT::TypeId, fieldshot_test_Spawn(1.0f, 1.0f, 50.0f, true, fieldshot_test_Custom, 1022));
    side->world.world.reset();
    EXPECT_EQ(side->scripts.GetHandleCount(), 0u);
    side.reset();
}

// ---- looks

TEST_F(FieldShots, LooksComeOnlyWithEffectsOnAndDrawFromTheShotsOwnSource) {
    for (const bool effects : {false, true}) {
        SCOPED_TRACE(effects ? "effects on" : "effects off");
        FieldSide side(effects, false);
        ASSERT_NE(side.Shooter(), nullptr);
        FieldPlayer* player = side.Player(10, {50, 0, 0});
        ASSERT_NE(side.Spawn(FIREFIELDSHOT::TypeId, fieldshot_test_Spawn(1.0f, 1.0f, 20.0f)), nullptr);
        ASSERT_NE(side.Spawn(POISONFIELDSHOT::TypeId, fieldshot_test_Spawn(1.0f, 1.0f, 20.0f)), nullptr);
        ASSERT_NE(side.Spawn(STUNFIELDSHOT::TypeId, fieldshot_test_Spawn(1.0f, 1.0f, 20.0f)), nullptr);
        auto* custom = dynamic_cast<CUSTOMFIELDSHOT*>(
            side.Spawn(CUSTOMFIELDSHOT::TypeId, fieldshot_test_Spawn(1.0f, 1.0f, 20.0f, true)));
        ASSERT_NE(custom, nullptr);
        crt::srand(1234);
        // The first number after the seed is noted and the generator is seeded again. If the
        // frames drew from it or reseeded it, the next number would no longer be this one.
        const int expected = crt::rand();
        crt::srand(1234);
        side.Run(1.25f);
        EXPECT_EQ(crt::rand(), expected) << "the shared generator is neither drawn from nor reseeded";
        const std::size_t frames = 10;
        EXPECT_EQ(side.Particles(7), effects ? frames : 0u) << "the poison field's smoke";
        EXPECT_EQ(side.Particles(23), effects ? 6 * frames : 0u) << "the stun field's sparks";
        // The two kinds are added together, as only their sum of 6 per frame is fixed here.
        EXPECT_EQ(side.Particles(25) + side.Particles(26), effects ? 6 * frames : 0u) << "the fire field's flames";
        EXPECT_EQ(side.scripts.GetHandleCount(), effects ? 10u : 0u);
        if (effects) {
            for (int i = 0; i < CUSTOMFIELDSHOT::Instances; ++i) {
                ASSERT_NE(custom->GetInstance(i), nullptr);
                EXPECT_EQ(side.probe.Of(custom->GetInstance(i)).size(), frames);
                const kvVector3& at = custom->GetInstancePosition(i);
                // A spread of 250 is centred on the field at x 0, so an instance lies at most 125
                // to either side. The height is not spread.
                EXPECT_LE(std::fabs(at.X), 125.0f) << "within the spread of 250";
                EXPECT_EQ(at.Y, fieldshot_test_Y);
            }
        } else {
            EXPECT_EQ(custom->GetInstance(0), nullptr);
        }
        // Damage is the same either way.
        EXPECT_EQ(player->TimesOf(60).size(), 4u) << "four base pulses at once";
    }
}

TEST_F(FieldShots, ACustomFieldOfRadiusZeroKeepsEveryInstanceOnTheFieldAndDamagesNobody) {
    FieldSide side(true, false);
    ASSERT_NE(side.Shooter(), nullptr);
    // It stands right on the field, so only the radius of 0 can keep it unhurt.
    FieldPlayer* player = side.Player(10, {0, 0, 0});
    auto* custom = dynamic_cast<CUSTOMFIELDSHOT*>(side.Spawn(
        CUSTOMFIELDSHOT::TypeId, fieldshot_test_Spawn(1.0f, 1.0f, 20.0f, true, fieldshot_test_NoRadius)));
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->GetSpread(), 0.0f);
    // A fixed seed makes the run repeatable. Whatever is drawn, a spread of 0 has to put every
    // instance exactly on the field.
    SHOTVISUALRANDOM::Get().Seed(7);
    // 32 frames, which include the time of the first base pulse at 1.125 s, so an empty list means
    // that a pulse was due and reached nobody.
    side.Run(4.0f);
    for (int i = 0; i < CUSTOMFIELDSHOT::Instances; ++i) {
        const kvVector3& at = custom->GetInstancePosition(i);
        EXPECT_EQ(at.X, 0.0f);
        EXPECT_EQ(at.Z, 0.0f);
        EXPECT_EQ(side.probe.Of(custom->GetInstance(i)).size(), 32u);
    }
    EXPECT_TRUE(player->taken.empty()) << "a radius of 0 reaches nobody";
}

}  // namespace
