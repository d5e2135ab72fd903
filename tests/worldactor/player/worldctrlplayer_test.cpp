// The online world's controlled player: made by the actor factory for type 22, walking
// as the offline player does, taking the world client's messages and queries, and in a
// session sending its movement to the server (recorded, through the world manager's
// frame, and over a real session on 127.0.0.1).
#include "worldactor/player/worldctrlplayer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/componentfactory.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/movingworldtest.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/recordingsender.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/vecmath_expect.h"

namespace {

constexpr std::uint32_t worldctrlplayer_test_Id = 0x00001405u;  // sends as player 5
constexpr std::size_t worldctrlplayer_test_RecordSize = 40;
constexpr float worldctrlplayer_test_Step = 0.0625f;  // exact in binary; every step is a check

std::unique_ptr<WORLDCTRLPLAYER> worldctrlplayer_test_Make(HOSTCONTEXT* context = nullptr) {
    const std::vector<std::byte> record(worldctrlplayer_test_RecordSize);
    return std::make_unique<WORLDCTRLPLAYER>(context, worldctrlplayer_test_Id, record, 0.0f, 1);
}

CTRLACTOR* worldctrlplayer_test_Ctrl(WORLDCTRLPLAYER& player) {
    return static_cast<CTRLACTOR*>(player.QueryInterface(WAINTERFACE_CTRLACTOR));
}

void worldctrlplayer_test_PutF32(std::vector<BYTE>& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(bits >> shift));
}

void worldctrlplayer_test_PutAt(std::vector<BYTE>& out, std::size_t at, float value) {
    std::memcpy(out.data() + at, &value, sizeof value);
}

// What a movement update of that mask must hold for the player as it is now.
std::vector<BYTE> worldctrlplayer_test_Movement(const WORLDCTRLPLAYER& player, BYTE mask) {
    std::vector<BYTE> bytes{22, static_cast<BYTE>(player.GetId() & 0xFF), static_cast<BYTE>((player.GetId() >> 8) & 3),
                            mask};
    if (mask & 0x07) {
        const kvVector3& p = player.GetPosition();
        worldctrlplayer_test_PutF32(bytes, p.X);
        worldctrlplayer_test_PutF32(bytes, p.Y);
        worldctrlplayer_test_PutF32(bytes, p.Z);
    }
    if (mask & 0x18) {
        worldctrlplayer_test_PutF32(bytes, player.GetPitch());
        worldctrlplayer_test_PutF32(bytes, player.GetYaw());
        worldctrlplayer_test_PutF32(bytes, 0.0f);
    }
    if (mask & 0x20) bytes.push_back(static_cast<BYTE>(player.GetControlBits() & 0xFF));
    return bytes;
}

// --- the factory

TEST(WorldCtrlPlayer, TheFactoryMakesItForTypeTwentyTwoAndItIsItsOwnPlayerAndNetworkInterface) {
    const CREATORMAKER makers[] = {MakeWorldActorCreator};
    testsupport::ScopedRegistry registry(makers);
    HOSTCONTEXT context{};
    context.isClient = 1;
    const std::vector<std::byte> record(worldctrlplayer_test_RecordSize);

    const std::unique_ptr<COMPONENT> made(CreateComponent(GetComponentFactory(), &context, 3, 22,
                                                          worldctrlplayer_test_Id,
                                                          static_cast<std::int32_t>(record.size()), record.data(),
                                                          2.0f));
    auto* player = dynamic_cast<WORLDCTRLPLAYER*>(made.get());
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->GetClassName(), "WORLDCTRLPLAYER");
    EXPECT_EQ(player->GetId(), worldctrlplayer_test_Id);
    EXPECT_TRUE(player->GetTypeMask() & WATYPE_PLAYER);

    auto* ctrl = static_cast<CTRLACTOR*>(made->QueryInterface(WAINTERFACE_CTRLACTOR));
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(ctrl, static_cast<CTRLACTOR*>(player));
    // The client sets the owner id on the world actor: it is the id the updates carry.
    auto* network = static_cast<BASEWORLDACTOR*>(ctrl->QueryInterface(WAINTERFACE_ACTOR));
    ASSERT_EQ(network, static_cast<BASEWORLDACTOR*>(player));
    network->SetId(7);
    EXPECT_EQ(player->GetId(), 7u);
    EXPECT_EQ(CreateComponent(GetComponentFactory(), &context, 3, 22, worldctrlplayer_test_Id, 39, record.data(), 2.0f),
              nullptr);
}

// --- the world client's messages

struct worldctrlplayer_test_MessageCase {
    std::uint32_t id;
    std::int32_t size;
    bool withData;
    bool handled;
};

TEST(WorldCtrlPlayerMessage, HandlesTheClientsIdsAtTheirSizes) {
    const worldctrlplayer_test_MessageCase cases[] = {
        // as the offline player
        {150, 12, true, true}, {151, 12, true, true}, {152, 12, true, true}, {153, 12, true, true},
        {154, 12, true, true}, {155, 12, true, true}, {156, 0, false, true}, {157, 8, true, true},
        {153, 11, true, false}, {158, 4, true, false},
        // its own
        {159, 8, true, true}, {159, 4, true, false}, {159, 8, false, false},
        {201, 2, true, true}, {201, 1, true, false}, {201, 2, false, false},
        {4036, 8, true, true}, {4036, 16, true, false}, {4036, 8, false, false},
        {5103, 16, true, true}, {5103, 1, true, false}, {5103, 16, false, false},
        {10101, 8, true, true}, {10101, 0, false, true},
        // acted on, answered false as the full player answers them
        {167, 69, true, false}, {168, 40, true, false}, {169, 0, false, false},
        // queries: the faction and the last command; nothing to sit in
        {108, 8, true, true}, {108, 16, true, false}, {108, 8, false, false}, {8026, 8, true, false},
        {4018, 16, true, false}, {0, 0, false, false},
    };
    for (const worldctrlplayer_test_MessageCase& c : cases) {
        const auto player = worldctrlplayer_test_Make();
        alignas(8) BYTE data[80] = {};
        CTRLQUERYRECORD query{CtrlQuery::Faction, 0};
        std::memcpy(data, &query, sizeof query);
        EXPECT_EQ(worldctrlplayer_test_Ctrl(*player)->Receive(c.id, c.size, c.withData ? data : nullptr), c.handled)
            << c.id << ", " << c.size << " bytes";
    }
}

// A character record of the world client: 69 bytes.
std::vector<BYTE> worldctrlplayer_test_CharacterRecord(kvVector3 at, float pitch, float yaw, BYTE faction) {
    std::vector<BYTE> record(WORLDCTRLPLAYER::CharacterRecordSize, 0xEE);
    worldctrlplayer_test_PutAt(record, 4, at.X);
    worldctrlplayer_test_PutAt(record, 8, at.Y);
    worldctrlplayer_test_PutAt(record, 12, at.Z);
    worldctrlplayer_test_PutAt(record, 16, pitch);
    worldctrlplayer_test_PutAt(record, 20, yaw);
    record[48] = faction;
    return record;
}

TEST(WorldCtrlPlayerMessage, TheCharacterRecordPlacesAndTurnsThePlayerAndGivesItsFaction) {
    testsupport::RecordingSender sender;
    HOSTCONTEXT context{};
    context.isClient = 1;
    context.sessionManager = &sender;
    const auto player = worldctrlplayer_test_Make(&context);
    CTRLACTOR* ctrl = worldctrlplayer_test_Ctrl(*player);
    float fast[3] = {5, 6, 7};
    ASSERT_TRUE(ctrl->Receive(CtrlMessage::SetVelocity, 12, fast));

    std::vector<BYTE> record = worldctrlplayer_test_CharacterRecord({120.5f, -8.0f, 3000.25f}, -15.0f, 270.0f, 9);
    EXPECT_FALSE(ctrl->Receive(CtrlMessage::CharacterRecord, static_cast<std::int32_t>(record.size()), record.data()));
    testsupport::ExpectNear(player->GetPosition(), kvVector3{120.5f, -8.0f, 3000.25f});
    testsupport::ExpectNear(player->GetLastValidPosition(), kvVector3{120.5f, -8.0f, 3000.25f});
    kvVector3 v{};
    player->GetVelocity(&v);
    testsupport::ExpectNear(v, kvVector3{0, 0, 0});
    EXPECT_EQ(player->GetPitch(), -15.0f);
    EXPECT_EQ(player->GetYaw(), 270.0f);
    EXPECT_EQ(player->GetFaction(), 9);
    EXPECT_TRUE(player->IsInitialised());

    // The server hears that the character has arrived: [26][player number], guaranteed.
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].stations, std::vector<BYTE>{255});
    EXPECT_EQ(sender.sent[0].bytes, (std::vector<BYTE>{26, 0x05, 0x00}));
    EXPECT_EQ(sender.sent[0].byte, 255);
    EXPECT_EQ(sender.sent[0].flags, NETMSGFLAG_GUARANTEED);

    // Any other size is not a character record.
    for (const std::int32_t size : {0, 68, 70}) {
        std::vector<BYTE> other = worldctrlplayer_test_CharacterRecord({1, 2, 3}, 4, 5, 6);
        other.resize(80);
        ctrl->Receive(CtrlMessage::CharacterRecord, size, other.data());
    }
    ctrl->Receive(CtrlMessage::CharacterRecord, 69, nullptr);
    testsupport::ExpectNear(player->GetPosition(), kvVector3{120.5f, -8.0f, 3000.25f});
    EXPECT_EQ(player->GetFaction(), 9);
    EXPECT_EQ(sender.sent.size(), 1u);
}

TEST(WorldCtrlPlayerMessage, QueriesAnswerTheFactionAndTheLastCommandThroughBothEntries) {
    const auto player = worldctrlplayer_test_Make();
    CTRLACTOR* ctrl = worldctrlplayer_test_Ctrl(*player);
    std::vector<BYTE> record = worldctrlplayer_test_CharacterRecord({0, 0, 0}, 0, 0, 17);
    ctrl->Receive(CtrlMessage::CharacterRecord, static_cast<std::int32_t>(record.size()), record.data());

    const auto ask = [&](bool throughProcessMessage, std::uint16_t query, std::uint32_t preset, bool* answered) {
        CTRLQUERYRECORD block{query, preset};
        *answered = throughProcessMessage ? player->ProcessMessage(WAMSG_QUERY, sizeof block, &block) != 0
                                          : ctrl->Receive(WAMSG_QUERY, sizeof block, &block);
        return block.answer;
    };
    for (const bool viaActor : {false, true}) {
        SCOPED_TRACE(viaActor ? "ProcessMessage" : "Message");
        bool answered = false;
        EXPECT_EQ(ask(viaActor, CtrlQuery::Faction, 99, &answered), 17u);
        EXPECT_TRUE(answered);
        EXPECT_EQ(ask(viaActor, CtrlQuery::LastCommand, 99, &answered), 0u) << "no command applied yet";
        EXPECT_TRUE(answered);
        player->SetLastCommand(4711);
        EXPECT_EQ(ask(viaActor, CtrlQuery::LastCommand, 99, &answered), 4711u);
        EXPECT_TRUE(answered);
        player->SetLastCommand(0);
        EXPECT_EQ(ask(viaActor, 170, 99, &answered), 99u) << "other queries are left alone";
        EXPECT_FALSE(answered);

        // Not seated: the asker's block stays as it was.
        void* seat = reinterpret_cast<void*>(0x1234);
        const bool seated = viaActor ? player->ProcessMessage(WAMSG_SEATOBJECT, sizeof seat, &seat) != 0
                                     : ctrl->Receive(WAMSG_SEATOBJECT, sizeof seat, &seat);
        EXPECT_FALSE(seated);
        EXPECT_EQ(seat, reinterpret_cast<void*>(0x1234));
    }
    // The 16-byte name query is not one of these.
    BYTE nameQuery[16] = {170, 0};
    EXPECT_EQ(player->ProcessMessage(WAMSG_QUERY, sizeof nameQuery, nameQuery), 0);
}

TEST(WorldCtrlPlayerMessage, KeepsTheReadyFlagsTheServerBlockTheTerminalAndTheCharacterSystemRecord) {
    const auto player = worldctrlplayer_test_Make();
    CTRLACTOR* ctrl = worldctrlplayer_test_Ctrl(*player);

    BYTE ready[2] = {1, 0};
    ASSERT_TRUE(ctrl->Receive(CtrlMessage::CharacterReady, 2, ready));
    EXPECT_EQ(player->GetReadyShown(), 1);
    EXPECT_EQ(player->GetReadyValue(), 0);
    BYTE hidden[2] = {0, 1};
    ASSERT_TRUE(ctrl->Receive(CtrlMessage::CharacterReady, 2, hidden));
    EXPECT_EQ(player->GetReadyShown(), 0);
    EXPECT_EQ(player->GetReadyValue(), 1);

    const BYTE rank[3] = {30, 1, 2};
    SERVERBLOCKRECORD block{rank, 3};
    ASSERT_TRUE(ctrl->Receive(CtrlMessage::ServerBlock, sizeof block, &block));
    EXPECT_EQ(player->GetGamemasterRank(), 30);
    SERVERBLOCKRECORD empty{rank + 1, 0};
    ASSERT_TRUE(ctrl->Receive(CtrlMessage::ServerBlock, sizeof empty, &empty));
    SERVERBLOCKRECORD none{nullptr, 3};
    ASSERT_TRUE(ctrl->Receive(CtrlMessage::ServerBlock, sizeof none, &none));
    EXPECT_EQ(player->GetGamemasterRank(), 30) << "an empty block changes nothing";

    int terminal = 0;
    void* pointer = &terminal;
    ASSERT_TRUE(ctrl->Receive(CtrlMessage::TerminalSystem, sizeof pointer, &pointer));
    EXPECT_EQ(player->GetTerminalSystem(), &terminal);

    std::vector<BYTE> system = {34, 2, 9, 8, 7};
    EXPECT_FALSE(ctrl->Receive(CtrlMessage::CharacterSystem, static_cast<std::int32_t>(system.size()), system.data()));
    EXPECT_EQ(player->GetCharacterSystemRecord(), system);
    system[2] = 0;
    EXPECT_EQ(player->GetCharacterSystemRecord()[2], 9) << "a copy";
}

// --- walking

class WorldCtrlPlayerWalking : public testsupport::MovingWorldTest {
protected:
    void SetUp() override {
        MovingWorldTest::SetUp();
        GetInputState() = INPUTSTATE{};
        player = worldctrlplayer_test_Make(&world->context);
    }
    void TearDown() override { GetInputState() = INPUTSTATE{}; }
    std::unique_ptr<WORLDCTRLPLAYER> player;
};

TEST_F(WorldCtrlPlayerWalking, TheHeldForwardKeyWalksItAlongTheFloor) {
    float at[3] = {0, 0.5f, -300};
    ASSERT_TRUE(worldctrlplayer_test_Ctrl(*player)->Receive(CtrlMessage::SetPosition, 12, at));
    for (int i = 0; i < 30; ++i) player->Update(0.0f, 1.0f / 60.0f);  // lands
    ASSERT_TRUE(player->GetMoveFlags() & MOVEFLAG_STANDING);
    const kvVector3 start = player->GetPosition();
    for (int i = 0; i < 30; ++i) {
        INPUTOBJECT::SetKeyDown(InputAction::Forward);
        player->OnInput();
        player->Update(0.0f, 1.0f / 60.0f);
    }
    EXPECT_EQ(player->GetControlBits(), MOVECTRL_FORWARD);
    EXPECT_GT(player->GetPosition().Z, start.Z + 50.0f) << "yaw 0 walks along +z";
    EXPECT_NEAR(player->GetPosition().X, start.X, 0.01f);
    EXPECT_NEAR(player->GetPosition().Y, 0.0f, 0.5f) << "on the floor";
}

// --- the movement updates

// A synced player standing on the movement world's floor, its session recorded. Each
// step is 1/16 s, so that every step past the update interval is one check.
class WorldCtrlPlayerSending : public testsupport::MovingWorldTest {
protected:
    void SetUp() override {
        MovingWorldTest::SetUp();
        world->context.sessionManager = &sender;
        player = worldctrlplayer_test_Make(&world->context);
        float at[3] = {0, 0.5f, -300};
        ASSERT_TRUE(Ctrl()->Receive(CtrlMessage::SetPosition, 12, at));
        Ctrl()->AddToWorld();
        for (int i = 0; i < 20; ++i) Step();
        ASSERT_TRUE(player->GetMoveFlags() & MOVEFLAG_STANDING);
        ASSERT_TRUE(sender.sent.empty()) << "nothing before the sync";
        Ctrl()->Receive(CtrlMessage::Synced, 0, nullptr);
    }
    CTRLACTOR* Ctrl() { return worldctrlplayer_test_Ctrl(*player); }
    // One frame of the world manager: the step ends at now.
    void Step() {
        player->Update(now, worldctrlplayer_test_Step);
        now += worldctrlplayer_test_Step;
    }
    // The masks sent in the next steps, one entry per step (0: none sent).
    std::vector<int> Masks(int steps) {
        std::vector<int> masks;
        for (int i = 0; i < steps; ++i) {
            const std::size_t before = sender.sent.size();
            Step();
            EXPECT_LE(sender.sent.size(), before + 1);
            masks.push_back(sender.sent.size() > before ? sender.sent.back().bytes.at(3) : 0);
        }
        return masks;
    }
    const testsupport::SentMessage& Last() const { return sender.sent.back(); }

    testsupport::RecordingSender sender;
    std::unique_ptr<WORLDCTRLPLAYER> player;
    float now = 10.0f;
};

TEST_F(WorldCtrlPlayerSending, TheSyncSendsAFullUpdateAtOnceUnderThePlayerNumber) {
    Step();
    ASSERT_EQ(sender.sent.size(), 1u);
    const testsupport::SentMessage& full = Last();
    EXPECT_EQ(full.bytes.size(), WORLDCTRLPLAYER::FullUpdateSize);
    EXPECT_EQ(full.bytes, worldctrlplayer_test_Movement(*player, 0x7F));
    EXPECT_EQ(full.bytes[1], 0x05) << "the id masked to its low ten bits";
    EXPECT_EQ(full.bytes[2], 0x00);
    EXPECT_EQ(full.stations, std::vector<BYTE>{255});
    EXPECT_TRUE(full.toStation);
    EXPECT_EQ(full.byte, 200);
    EXPECT_EQ(full.flags, NETMSGFLAG_NONE);
    EXPECT_EQ(player->GetMovementUpdates(), 1);

    // The client gives it the session's connection id: the next update carries it.
    static_cast<BASEWORLDACTOR*>(Ctrl()->QueryInterface(WAINTERFACE_ACTOR))->SetId(0x3FF + 1 + 9);
    player->SendUpdate(255);
    EXPECT_EQ(Last().bytes[1], 9);
    EXPECT_EQ(Last().bytes[2], 0);
}

TEST_F(WorldCtrlPlayerSending, StandingStillSendsTheFlagsOnceAfterFiveChecksAndAFullUpdateEachSecond) {
    const std::vector<int> masks = Masks(36);
    std::vector<int> expected(36, 0);
    expected[0] = 0x7F;   // the sync's
    expected[6] = 0x20;   // the fifth check with the counter at five
    expected[17] = 0x7F;  // 17 steps later: more than a second
    expected[34] = 0x7F;
    EXPECT_EQ(masks, expected);
    EXPECT_EQ(sender.sent[1].bytes, (std::vector<BYTE>{22, 5, 0, 0x20, 0}));
    EXPECT_EQ(sender.sent[1].flags, NETMSGFLAG_NONE);
}

TEST_F(WorldCtrlPlayerSending, StandingStillTheFlagsComeAgainEveryTwoHundredFiftySixChecks) {
    std::vector<int> checksAtFlags;
    int checks = 0;
    for (int i = 0; i < 700; ++i) {
        const std::size_t before = sender.sent.size();
        Step();
        const int mask = sender.sent.size() > before ? Last().bytes[3] : 0;
        if (mask == 0x7F) continue;  // a full update is no check
        ++checks;
        if (mask == 0x20) checksAtFlags.push_back(checks);
    }
    ASSERT_GE(checksAtFlags.size(), 2u);
    EXPECT_EQ(checksAtFlags[1] - checksAtFlags[0], 256);
}

TEST_F(WorldCtrlPlayerSending, WalkingSendsTheFlagsThenPositionAndFlagsEveryStepAndTheStopWithItsPlace) {
    Step();  // the sync's full update
    player->SetControlBits(MOVECTRL_FORWARD);
    std::vector<int> masks = Masks(4);
    EXPECT_EQ(masks, (std::vector<int>{0x20, 0x27, 0x27, 0x27}));
    EXPECT_EQ(sender.sent[1].bytes, (std::vector<BYTE>{22, 5, 0, 0x20, MOVECTRL_FORWARD}));
    EXPECT_EQ(sender.sent[1].flags, NETMSGFLAG_NONE);
    EXPECT_EQ(Last().bytes, worldctrlplayer_test_Movement(*player, 0x27));
    EXPECT_EQ(Last().bytes.size(), 17u);
    EXPECT_GT(player->GetPosition().Z, -300.0f) << "it walked";

    player->SetControlBits(0);
    masks = Masks(7);
    // The stop with where it stopped; then still, the flags again on the fifth check.
    EXPECT_EQ(masks, (std::vector<int>{0x27, 0, 0, 0, 0, 0x20, 0}));
    EXPECT_EQ(sender.sent[5].bytes[16], 0) << "the stop's flags";
    EXPECT_EQ(player->GetMovementUpdates(), 5) << "the full update and four with the position";
}

TEST_F(WorldCtrlPlayerSending, APlaceMoreThanFortyUnitsFromTheLastSentOneGoesWithoutGuarantee) {
    Step();
    const kvVector3 base = player->GetPosition();
    player->SetPosition(kvVector3{base.X + 40.9f, base.Y, base.Z});
    player->SetLastValidPosition(player->GetPosition());
    EXPECT_EQ(Masks(1), std::vector<int>{0}) << "40.9 is 40 whole units";
    player->SetPosition(kvVector3{base.X, base.Y, base.Z - 41.0f});
    player->SetLastValidPosition(player->GetPosition());
    EXPECT_EQ(Masks(1), std::vector<int>{0x27});
    EXPECT_EQ(Last().bytes, worldctrlplayer_test_Movement(*player, 0x27));
    EXPECT_EQ(Last().flags, 0);
    EXPECT_EQ(Masks(1), std::vector<int>{0}) << "heard";
}

// Each case on a fresh player, so that only the turn differs from what was heard.
TEST(WorldCtrlPlayerTurning, TurningBeyondTheThresholdSendsTheAngles) {
    struct Case {
        float fromYaw, pitch, yaw;
        int mask;
    };
    const Case cases[] = {
        {0, 0, 12, 0},      {0, 0, 13, 0x30},  {0, 0, -13, 0x30}, {0, 11, 0, 0},     {0, 12, 0, 0x28},
        {0, -12, 0, 0x28},  {354, 0, 7, 0x30}, {354, 0, 6, 0},    {0, 0, 180, 0x30}, {0, 0, 360, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromYaw) + " to " + std::to_string(c.pitch) + ", " + std::to_string(c.yaw));
        testsupport::RecordingSender sender;
        HOSTCONTEXT context{};
        context.isClient = 1;
        context.sessionManager = &sender;
        const auto player = worldctrlplayer_test_Make(&context);
        CTRLACTOR* ctrl = worldctrlplayer_test_Ctrl(*player);
        ctrl->AddToWorld();
        ctrl->Receive(CtrlMessage::Synced, 0, nullptr);
        player->SetView(0, c.fromYaw);
        player->Update(10.0f, worldctrlplayer_test_Step);
        ASSERT_EQ(sender.sent.size(), 1u) << "the sync's full update";
        player->SetView(c.pitch, c.yaw);
        player->Update(10.0f + worldctrlplayer_test_Step, worldctrlplayer_test_Step);
        const int mask = sender.sent.size() > 1 ? sender.sent.back().bytes.at(3) : 0;
        EXPECT_EQ(mask, c.mask);
        if (mask) {
            EXPECT_EQ(sender.sent.back().bytes, worldctrlplayer_test_Movement(*player, static_cast<BYTE>(mask)));
            EXPECT_EQ(sender.sent.back().flags, 0) << "no input change: no guarantee";
        }
    }
}

TEST_F(WorldCtrlPlayerSending, TurningBothWaysWhileTheInputChangesSendsAFullUpdate) {
    Step();
    player->SetView(-15, 60);
    EXPECT_EQ(Masks(1), std::vector<int>{0x38}) << "the input unchanged: the angles alone";
    EXPECT_EQ(Last().bytes, worldctrlplayer_test_Movement(*player, 0x38));
    player->SetView(20, 30);
    player->SetControlBits(MOVECTRL_STRAFELEFT);
    EXPECT_EQ(Masks(1), std::vector<int>{0x7F});
    EXPECT_EQ(Last().bytes, worldctrlplayer_test_Movement(*player, 0x7F));
    EXPECT_EQ(Last().flags, NETMSGFLAG_NONE);
}

TEST_F(WorldCtrlPlayerSending, NothingGoesOutOfTheWorldUnsyncedOrOutsideAClientsSession) {
    Ctrl()->RemoveFromWorld();
    Ctrl()->AddToWorld();
    player->SetControlBits(MOVECTRL_FORWARD);
    EXPECT_EQ(Masks(20), std::vector<int>(20, 0)) << "the next sync has not come";
    Ctrl()->Receive(CtrlMessage::Synced, 0, nullptr);
    EXPECT_EQ(Masks(1), std::vector<int>{0x7F});
    Ctrl()->RemoveFromWorld();
    EXPECT_EQ(Masks(20), std::vector<int>(20, 0));

    // Synced and in the world, but no client of a session.
    player->SetControlBits(0);
    for (const int role : {0, 1, 2}) {
        world->context.isClient = role == 2 ? 0 : 1;
        world->context.isServer = role == 1 ? 1 : 0;
        world->context.sessionManager = role == 0 ? nullptr : &sender;
        Ctrl()->AddToWorld();
        Ctrl()->Receive(CtrlMessage::Synced, 0, nullptr);
        EXPECT_EQ(Masks(20), std::vector<int>(20, 0)) << "role " << role;
        player->SendUpdate(255);
        EXPECT_EQ(Masks(1), std::vector<int>{0});
    }
}

TEST_F(WorldCtrlPlayerSending, AClockThatWentBackSendsAFullUpdateAndCountsFromIt) {
    Step();
    now = 2.0f;  // the next world's clock
    EXPECT_EQ(Masks(1), std::vector<int>{0x7F});
    std::vector<int> expected(17, 0);
    expected[5] = 0x20;
    expected[16] = 0x7F;
    EXPECT_EQ(Masks(17), expected);
}

TEST_F(WorldCtrlPlayerSending, SendUpdateSendsTheFullUpdateToTheStationAsked) {
    player->SendUpdate(3);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(Last().stations, std::vector<BYTE>{3});
    EXPECT_EQ(Last().bytes, worldctrlplayer_test_Movement(*player, 0x7F));
    EXPECT_EQ(Last().byte, 200);
}

// The world manager's frame runs the player's step, and with it the sender.
TEST_F(WorldCtrlPlayerSending, TheWorldManagersFrameSendsIt) {
    // Entered, it is in the world's table; it leaves it again when it goes.
    WORLDCTRLPLAYER* inWorld = player.get();
    ASSERT_EQ(world->world->GetActor(inWorld->GetId()), inWorld);
    ASSERT_TRUE(world->world->Frame(50000));
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].bytes, worldctrlplayer_test_Movement(*inWorld, 0x7F));
}

// Entering and leaving answer true whatever the table did: a taken id keeps the first
// player listed, and the second one's leaving does not take the first out.
TEST_F(WorldCtrlPlayerSending, AnIdTakenInTheWorldLeavesTheFirstPlayerListed) {
    const auto second = worldctrlplayer_test_Make(&world->context);
    CTRLACTOR* ctrl = worldctrlplayer_test_Ctrl(*second);
    EXPECT_TRUE(ctrl->AddToWorld());
    EXPECT_EQ(world->world->GetActor(player->GetId()), player.get());
    EXPECT_TRUE(ctrl->RemoveFromWorld());
    EXPECT_EQ(world->world->GetActor(player->GetId()), player.get());
    EXPECT_TRUE(Ctrl()->RemoveFromWorld());
    EXPECT_EQ(world->world->GetActor(player->GetId()), nullptr);
    EXPECT_TRUE(Ctrl()->AddToWorld());
    EXPECT_EQ(world->world->GetActor(player->GetId()), player.get());
}

// A client's session and a host's on 127.0.0.1: the host's session takes the update.
TEST(WorldCtrlPlayerSession, TheServersSessionReceivesTheMovementUpdate) {
    testfiles::LogFolder logs;
    testsupport::LoopbackSessions sessions;
    ASSERT_NO_FATAL_FAILURE(sessions.Init());
    testsupport::RecordingReceiver serverScreen, clientScreen;
    ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));

    const auto player = worldctrlplayer_test_Make(&sessions.clientContext);
    player->SetId(sessions.client.GetConnectionId());
    player->SetPosition(kvVector3{100, 20, -30});
    player->SetView(5, 45);
    CTRLACTOR* ctrl = worldctrlplayer_test_Ctrl(*player);
    ctrl->AddToWorld();
    ctrl->Receive(CtrlMessage::Synced, 0, nullptr);
    player->Update(1.0f, 0.0f);  // no time passes: it stays where it is
    const std::vector<BYTE> expected = worldctrlplayer_test_Movement(*player, 0x7F);
    ASSERT_TRUE(sessions.client.FlushSend());

    ASSERT_TRUE(testsupport::PollUntil([&] { sessions.server.Poll(0); },
                                       [&] { return serverScreen.MessageCount() >= 1; }))
        << "the update never came";
    const auto messages = serverScreen.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].station, sessions.ClientStation());
    EXPECT_EQ(messages[0].bytes, expected);
    sessions.Close();
}

}  // namespace
