// The self-driving player: how it turns, walks the ground path graph, acts at random
// from a seeded generator, asks for world changes, and keeps its route only while it
// is in the world.
#include "worldactor/player/dummyplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "gamebase/pathgraph.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "tests/support/movingworldtest.h"
#include "tests/support/recordingsender.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"

namespace {

// The low ten bits are the player number: 0x1407 & 0x3FF = 7. The item grant carries just that
// part.
constexpr std::uint32_t dummyplayer_test_Id = 0x00001407u;  // sends as player 7

// The player with its state open to the test and its own local messages recorded.
class dummyplayer_test_Player : public DUMMYWORLDCTRLPLAYER {
public:
    // BASEPLAYER is a virtual base, so this most derived class has to construct it itself. The
    // spawn record is SpawnRecordSize zero bytes.
    explicit dummyplayer_test_Player(HOSTCONTEXT* context)
        : BASEPLAYER(context, DUMMYWORLDCTRLPLAYER::NetworkClass),
          DUMMYWORLDCTRLPLAYER(context, dummyplayer_test_Id, std::vector<std::byte>(SpawnRecordSize), 0.0f, 1) {}
    struct Call {
        std::uint32_t id;
        std::vector<BYTE> bytes;
    };
    // Stores a copy before handing the message on, so the record shows the bytes as they arrived
    // even if the handler changes the buffer. A null pointer or a size of 0 or less is kept as a
    // call with no bytes.
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        Call call{id, {}};
        if (data && size > 0) call.bytes.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size);
        calls.push_back(call);
        return DUMMYWORLDCTRLPLAYER::Receive(id, size, data);
    }
    float& Yaw() { return yaw; }
    kvVector3& Position() { return position; }
    std::uint16_t& Bits() { return controlBits; }
    const INTERPKEY* Key(int which) const { return GetSnapshot(which); }
    std::vector<Call> calls;
};

// Keeps the payload of message 10002, the world change request, and answers true to every id, so
// the player never meets a refusal from its host.
class dummyplayer_test_Host : public BASEHOST {
public:
    dummyplayer_test_Host() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id == 10002) {
            const auto* bytes = static_cast<const BYTE*>(data);
            changes.emplace_back(bytes, bytes + size);
        }
        return true;
    }
    std::vector<std::vector<BYTE>> changes;
};

// One host serves the whole run: it is made at the first call and not deleted. Because its
// recorded changes outlive a test, SetUp has to clear them.
dummyplayer_test_Host& dummyplayer_test_TheHost() {
    static dummyplayer_test_Host* host = [] {
        auto* made = new dummyplayer_test_Host();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

// A seed whose first draw modulo m is the value.
unsigned dummyplayer_test_SeedFor(int m, int value) {
    // Tries seeds 1, 2, 3 and so on, and ends only when one fits, so value must lie in 0 to m - 1.
    // The search uses up the wanted draw on the shared generator; the caller has to seed it again
    // with the result.
    for (unsigned seed = 1;; ++seed) {
        crt::srand(seed);
        if (crt::rand() % m == value) return seed;
    }
}

template <typename T>
T dummyplayer_test_Get(const std::vector<BYTE>& bytes, std::size_t at) {
    // memcpy reads fields at odd offsets, such as the 16-bit id at byte 1, without a misaligned
    // pointer. Nothing here checks the length, so callers assert the size first.
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// The 69-byte character information: the player stands at (0, 0.5, -300).
std::vector<BYTE> dummyplayer_test_Info() {
    std::vector<BYTE> out(WORLDCTRLPLAYER::CharacterRecordSize);
    const float at[3] = {0, 0.5f, -300};
    std::memcpy(out.data() + 4, at, sizeof at);
    const std::uint16_t model = 3;
    std::memcpy(out.data() + 28, &model, sizeof model);
    return out;
}

class DummyPlayerTest : public testsupport::MovingWorldTest {
protected:
    void SetUp() override {
        MovingWorldTest::SetUp();
        world->context.sessionManager = &sender;
        world->context.worldManager = world->world.get();
        world->context.host = &dummyplayer_test_TheHost();
        dummyplayer_test_TheHost().changes.clear();
        player = std::make_unique<dummyplayer_test_Player>(&world->context);
    }
    // RemoveFromWorld is also called on players that were not added or were already removed, so it
    // has to bear that. The host pointer is cleared last, while no player is left to use it.
    void TearDown() override {
        if (player) player->RemoveFromWorld();
        player.reset();
        world->context.host = nullptr;
    }
    CTRLACTOR& Ctrl() { return *static_cast<CTRLACTOR*>(player->QueryInterface(WAINTERFACE_CTRLACTOR)); }
    // True means that message 167 was accepted or that the player is initialised afterwards. Since
    // acceptance alone is enough, a caller that depends on the state has to check IsInitialised
    // too.
    bool Initialise() {
        std::vector<BYTE> info = dummyplayer_test_Info();
        return Ctrl().Receive(167, static_cast<std::int32_t>(info.size()), info.data()) || player->IsInitialised();
    }
    // A centre node at the player's place with four neighbours 100 away, all linked both
    // ways: every heading has a node ahead.
    void Star() {
        // An outer node leads only back to the centre. The walking test depends on that: once a
        // neighbour is reached, the next target can only be centreAt.
        PATHGRAPH* graph = world->world->GetPathGraph(WORLDMGR::GroundGraph);
        PATHNODE* centre = graph->AddNode(centreAt);
        for (const kvVector3& d : {kvVector3{100, 0, 0}, kvVector3{-100, 0, 0}, kvVector3{0, 0, 100}, kvVector3{0, 0, -100}}) {
            PATHNODE* n = graph->AddNode({centreAt.X + d.X, centreAt.Y, centreAt.Z + d.Z});
            centre->AddEdge(n, 1);
            n->AddEdge(centre, 1);
        }
    }
    TESTCHARSYSTEM* CharSystem() { return TestCharSystem(player->GetCharSystem()); }
    // Sets the reply to the item count query: an 8-byte block whose last four bytes take the
    // count. It is set on the current player's character system, so it has to be repeated after
    // the player is replaced.
    void AnswerCount(std::int32_t count) {
        CharSystem()->SetAnswer(DUMMYWORLDCTRLPLAYER::CharSysItemCount, [count](std::int32_t size, void* data) {
            if (size != 8 || !data) return false;
            std::memcpy(static_cast<BYTE*>(data) + 4, &count, sizeof count);
            return true;
        });
    }
    std::vector<dummyplayer_test_Player::Call> Calls(std::uint32_t id) const {
        std::vector<dummyplayer_test_Player::Call> out;
        for (const auto& c : player->calls)
            if (c.id == id) out.push_back(c);
        return out;
    }

    const kvVector3 centreAt{0, 0.5f, -300};
    testsupport::RecordingSender sender;
    std::unique_ptr<dummyplayer_test_Player> player;
};

TEST_F(DummyPlayerTest, ItStartsWithTheTimersAndNoTarget) {
    EXPECT_FALSE(player->HasTarget());
    EXPECT_EQ(player->GetTargetHeading(), 0.0f);
    EXPECT_FLOAT_EQ(player->GetActionTimer(), 1.6f);
    EXPECT_GE(player->GetWorldChangeTimer(), 40.0f);
    EXPECT_LT(player->GetWorldChangeTimer(), 70.0f);
    EXPECT_EQ(player->GetRoute(), nullptr);
}

TEST_F(DummyPlayerTest, TheYawTurnsDownFrom350To10WithoutWrapping) {
    player->Yaw() = 350.0f;
    // The heading is drawn once more than a second has passed.
    crt::srand(dummyplayer_test_SeedFor(360, 10));
    const float dt = 0.1f;  // 10 degrees a frame
    // From 350 to 10 the short way is 20 degrees up through 360. The player goes 340 degrees down
    // instead, so its first step gives 340.
    player->Update(1.5f, dt);
    ASSERT_EQ(player->GetTargetHeading(), 10.0f);
    float previous = player->Yaw();
    EXPECT_NEAR(previous, 340.0f, 1e-3f);
    // From 340 at 10 degrees a frame, 33 frames cover the 330 left, so 40 are enough. The time
    // rises only to 1.89, less than a second after the heading was drawn at 1.5, so the target
    // stays the same.
    for (int frame = 0; frame < 40; ++frame) {
        player->Update(1.5f + 0.01f * static_cast<float>(frame), dt);
        EXPECT_LE(player->Yaw(), previous) << frame;
        EXPECT_LT(player->Yaw(), 360.0f);
        previous = player->Yaw();
    }
    // Within one step of the target it stays put.
    EXPECT_NEAR(player->Yaw(), 10.0f, 10.0f);
    const float settled = player->Yaw();
    player->Update(1.9f, dt);
    EXPECT_EQ(player->Yaw(), settled);
    // The angles it reports are its own.
    float angles[3] = {1, 1, 1};
    // The array starts at 1 throughout, so the 0 in the last place shows that it was written.
    player->GetAngles(angles);
    EXPECT_EQ(angles[1], settled);
    EXPECT_EQ(angles[2], 0.0f);
}

TEST_F(DummyPlayerTest, TheRouteLivesOnlyWhileInTheWorld) {
    Star();
    EXPECT_TRUE(Ctrl().AddToWorld());
    EXPECT_NE(player->GetRoute(), nullptr);
    EXPECT_TRUE(player->IsInWorld());
    EXPECT_TRUE(Ctrl().RemoveFromWorld());
    EXPECT_EQ(player->GetRoute(), nullptr);
    EXPECT_FALSE(player->IsInWorld());
}

TEST_F(DummyPlayerTest, ItWalksOnlyOnceInitialisedAndReachesWithinDtTimes60) {
    Star();
    ASSERT_TRUE(Ctrl().AddToWorld());
    player->Control(0.0f, 0.016f);
    EXPECT_FALSE(player->HasTarget()) << "not initialised: it only turns";
    ASSERT_TRUE(Initialise());
    ASSERT_TRUE(player->IsInitialised());
    player->Position() = centreAt;
    player->Control(0.0f, 0.016f);
    ASSERT_TRUE(player->HasTarget());
    const kvVector3 target = player->GetTargetPoint();
    const float away = std::hypot(target.X - centreAt.X, target.Z - centreAt.Z);
    ASSERT_NEAR(away, 100.0f, 1e-3f) << "a neighbour of the centre";
    // One frame walks 0.96 units straight at the target.
    const kvVector3 before = player->Position();
    player->Control(0.0f, 0.016f);
    const kvVector3 after = player->Position();
    EXPECT_NEAR(std::hypot(after.X - before.X, after.Z - before.Z), 0.96f, 1e-4f);

    struct Case {
        float distance;
        bool reached;
    };
    // The step is 0.016 * 60 = 0.96, so 0.97 falls just short and 0.95 counts as reached. The
    // order matters: the short case keeps its goal for the next one, while a reached goal is
    // replaced by the centre, which would make length 0.
    for (const Case c : {Case{0.97f, false}, Case{0.95f, true}}) {
        // Place it short of its target, on the line it walks.
        const kvVector3 goal = player->GetTargetPoint();
        const kvVector3 from = centreAt;  // the goal is still a neighbour of the centre
        const float length = std::hypot(goal.X - from.X, goal.Z - from.Z);
        ASSERT_GT(length, 1.0f);
        const float ux = (goal.X - from.X) / length, uz = (goal.Z - from.Z) / length;
        player->Position() = kvVector3{goal.X - ux * c.distance, goal.Y, goal.Z - uz * c.distance};
        const kvVector3 placed = player->Position();
        player->Control(0.0f, 0.016f);
        if (c.reached) {
            // The position stands; the next node, back at the centre, is the target.
            EXPECT_EQ(player->Position().X, placed.X) << c.distance;
            EXPECT_EQ(player->Position().Z, placed.Z) << c.distance;
            EXPECT_NEAR(player->GetTargetPoint().X, centreAt.X, 1e-4f) << c.distance;
            EXPECT_NEAR(player->GetTargetPoint().Z, centreAt.Z, 1e-4f) << c.distance;
        } else {
            EXPECT_EQ(player->GetTargetPoint().X, goal.X) << c.distance;
            EXPECT_EQ(player->GetTargetPoint().Z, goal.Z) << c.distance;
            // A full step of 0.96 out of 0.97 leaves 0.01.
            EXPECT_NEAR(std::hypot(player->Position().X - goal.X, player->Position().Z - goal.Z), 0.01f, 1e-3f)
                << c.distance;
        }
    }
}

TEST_F(DummyPlayerTest, WithoutANodeNearItJumpsToTheFirstStartPosition) {
    ASSERT_EQ(world->world->GetPathGraph(WORLDMGR::GroundGraph)->GetNodeCount(), 0u);  // made empty
    ASSERT_TRUE(Ctrl().AddToWorld());
    ASSERT_TRUE(Initialise());
    const kvVector3 start = *world->world->GetStartPos(0);
    // Within a step of the zero target it has no node to go on to.
    player->Position() = kvVector3{start.X + 0.5f, start.Y + 0.25f, start.Z};
    // The offsets of 0.5 and 0.25 make the jump visible: a player that stayed put would fail the X
    // and Y checks.
    player->Control(0.0f, 0.016f);
    EXPECT_TRUE(player->HasTarget());
    EXPECT_EQ(player->Position().X, start.X);
    EXPECT_EQ(player->Position().Y, start.Y);
    EXPECT_EQ(player->Position().Z, start.Z);
}

TEST_F(DummyPlayerTest, TimersStandStillInFramesOfTwoSecondsOrMore) {
    const float action = player->GetActionTimer(), change = player->GetWorldChangeTimer();
    // Exactly 2.0 is already too long; both timers skip the frame instead of running down by it.
    player->Control(0.0f, 2.0f);
    player->Control(0.0f, 50.0f);
    EXPECT_EQ(player->GetActionTimer(), action);
    EXPECT_EQ(player->GetWorldChangeTimer(), change);
    // 1.6 - 1.5 leaves 0.1, so the time is counted but no action falls due and restarts the timer.
    player->Control(0.0f, 1.5f);
    EXPECT_FLOAT_EQ(player->GetActionTimer(), action - 1.5f);
    EXPECT_FLOAT_EQ(player->GetWorldChangeTimer(), change - 1.5f);
}

// One action draw, r first from the seeded generator; the timer restarts at 1.6.
TEST_F(DummyPlayerTest, TheActionTableFromASeededGenerator) {
    world->context.isClient = 1;
    struct Case {
        const char* name;
        int r;
        std::int32_t count;
        // The move request expected, or kind 0 for none.
        BYTE sourceKind;
        int sourceBelow;  // the source position is below this (0: exactly sourceExact)
        std::uint16_t sourceExact;
        BYTE destinationKind;
        int destinationBelow;
        std::uint16_t destinationExact;
    };
    // The draws are the ends of bands: 3 to 6 moves from container to quick slot, 7 to 10 back, 11
    // to 19 to the ground. Kind 3 is the container, 2 the quick slot, 1 the ground. A container
    // source lies below the item count, so with a count of 0 or less no request goes out; the
    // moves out of a quick slot work without items.
    const Case moves[] = {
        {"container to quick slot", 3, 5, 3, 5, 0, 2, 10, 0},
        {"container to quick slot, last", 6, 1, 3, 1, 0, 2, 10, 0},
        {"quick slot to container", 7, 0, 2, 10, 0, 3, 0, 0xFFFF},
        {"quick slot to container, last", 10, 0, 2, 10, 0, 3, 0, 0xFFFF},
        {"thrown to the ground", 11, 4, 3, 4, 0, 1, 0, 0},
        {"thrown to the ground, last", 19, 4, 3, 4, 0, 1, 0, 0},
        {"no items: nothing moves", 4, 0, 0, 0, 0, 0, 0, 0},
        {"a negative count: nothing moves", 15, -3, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : moves) {
        player = std::make_unique<dummyplayer_test_Player>(&world->context);
        AnswerCount(c.count);
        // 1.6 - 1.0 = 0.6, not due yet. The generator is seeded only after this frame, so that r
        // is the first draw of the next one, where 0.6 - 1.0 = -0.4 sets off the action. The time
        // stays 0, so no heading is drawn ahead of it.
        player->Control(0.0f, 1.0f);
        crt::srand(dummyplayer_test_SeedFor(26, c.r));
        player->Control(0.0f, 1.0f);  // the timer falls below 0
        EXPECT_FLOAT_EQ(player->GetActionTimer(), 1.6f) << c.name;
        const auto requests = Calls(134);
        if (!c.sourceKind) {
            EXPECT_TRUE(requests.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(requests.size(), 1u) << c.name;
        const std::vector<BYTE>& b = requests[0].bytes;
        // Source kind is at byte 0, source position at 2, destination kind at 4, destination
        // position at 6, and a 16-bit zero at 8.
        ASSERT_EQ(b.size(), 10u) << c.name;
        EXPECT_EQ(b[0], c.sourceKind) << c.name;
        EXPECT_LT(dummyplayer_test_Get<std::uint16_t>(b, 2), c.sourceBelow) << c.name;
        EXPECT_EQ(b[4], c.destinationKind) << c.name;
        if (c.destinationBelow)
            EXPECT_LT(dummyplayer_test_Get<std::uint16_t>(b, 6), c.destinationBelow) << c.name;
        else
            EXPECT_EQ(dummyplayer_test_Get<std::uint16_t>(b, 6), c.destinationExact) << c.name;
        EXPECT_EQ(dummyplayer_test_Get<std::uint16_t>(b, 8), 0u) << c.name;
    }

    // These draws lead to message 170 with a single byte, 0 to 9, instead of a move request.
    for (int r : {0, 2}) {
        player = std::make_unique<dummyplayer_test_Player>(&world->context);
        player->Control(0.0f, 1.0f);
        crt::srand(dummyplayer_test_SeedFor(26, r));
        player->Control(0.0f, 1.0f);
        const auto slots = Calls(170);
        ASSERT_EQ(slots.size(), 1u) << r;
        ASSERT_EQ(slots[0].bytes.size(), 1u);
        EXPECT_LT(slots[0].bytes[0], 10) << r;
        EXPECT_TRUE(Calls(134).empty());
    }

    for (int r : {21, 25}) {
        player = std::make_unique<dummyplayer_test_Player>(&world->context);
        player->Bits() = 0;
        player->Control(0.0f, 1.0f);
        crt::srand(dummyplayer_test_SeedFor(26, r));
        player->Control(0.0f, 1.0f);
        EXPECT_EQ(player->Bits() & 0x200, 0x200) << "use, always";
        EXPECT_EQ(player->Bits() & 0x100, 0) << "no weapon in hand: no shoot";
        EXPECT_FLOAT_EQ(player->GetActionTimer(), 1.6f);
    }
}

TEST_F(DummyPlayerTest, TheItemGrantGoesToTheServerOnlyBelowTwentyItems) {
    world->context.isClient = 1;
    for (std::int32_t count : {0, 19, 20, 50}) {
        player = std::make_unique<dummyplayer_test_Player>(&world->context);
        AnswerCount(count);
        // The sender is shared by all passes. Emptying it after the player is built leaves only
        // messages from the two frames below.
        sender.sent.clear();
        player->Control(0.0f, 1.0f);
        crt::srand(dummyplayer_test_SeedFor(26, 20));
        player->Control(0.0f, 1.0f);
        EXPECT_FLOAT_EQ(player->GetActionTimer(), 1.6f) << count;
        std::vector<testsupport::SentMessage> grants;
        // The size test comes first because byte 3 is read; a grant is known by 21 at byte 0 and
        // 254 at byte 3.
        for (const auto& m : sender.sent)
            if (m.bytes.size() >= 4 && m.bytes[0] == 21 && m.bytes[3] == 254) grants.push_back(m);
        if (count >= 20) {
            EXPECT_TRUE(grants.empty()) << count;
            continue;
        }
        ASSERT_EQ(grants.size(), 1u) << count;
        const auto& g = grants[0];
        ASSERT_EQ(g.bytes.size(), 8u);
        EXPECT_EQ(dummyplayer_test_Get<std::uint16_t>(g.bytes, 1), dummyplayer_test_Id & 0x3FF);
        EXPECT_EQ(g.stations, std::vector<BYTE>{255});
        EXPECT_EQ(g.byte, 40);
        EXPECT_EQ(g.flags, 4);
        const std::int32_t v = dummyplayer_test_Get<std::int32_t>(g.bytes, 4);
        // Two ranges are allowed: 0 down to -19, and -3001 down to -3111 in tens. For example,
        // -3021 gives 20 % 10 = 0 and passes, while -3025 gives 4 and fails.
        const bool small = v <= 0 && v > -20;
        const bool large = v <= -3001 && v >= -3111 && (-3001 - v) % 10 == 0;
        EXPECT_TRUE(small || large) << v;
    }
}

TEST_F(DummyPlayerTest, TheWorldChangeRecordNamesAWorldFrom1To10) {
    crt::srand(12345);
    std::vector<BYTE> zeros(24, 0);
    // With frames of one second, nine requests are the least possible: up to 70 s for the first,
    // then eight more at up to 60 s make 550, and a tenth might come only at 610.
    for (int frame = 0; frame < 600; ++frame) {
        const float before = player->GetWorldChangeTimer();
        player->Control(0.0f, 1.0f);
        // This frame took the timer below 0, so it was drawn anew, now from 40 up to 60 rather
        // than 70.
        if (before - 1.0f < 0.0f) {
            EXPECT_GE(player->GetWorldChangeTimer(), 40.0f);
            EXPECT_LT(player->GetWorldChangeTimer(), 60.0f);
        }
    }
    const auto& changes = dummyplayer_test_TheHost().changes;
    ASSERT_GE(changes.size(), 9u);  // at most 70 s, then at most 60 s each
    for (const auto& c : changes) {
        ASSERT_EQ(c.size(), 36u);
        // The record is 24 zero bytes and three 32-bit values: -1 at 24, the world number at 28
        // and 1 at 32.
        EXPECT_EQ(std::vector<BYTE>(c.begin(), c.begin() + 24), zeros);
        EXPECT_EQ(dummyplayer_test_Get<std::int32_t>(c, 24), -1);
        const std::int32_t worldNumber = dummyplayer_test_Get<std::int32_t>(c, 28);
        EXPECT_GE(worldNumber, 1);
        EXPECT_LE(worldNumber, 10);
        EXPECT_EQ(dummyplayer_test_Get<std::int32_t>(c, 32), 1);
    }
}

TEST_F(DummyPlayerTest, ReadyWithoutShowPushesTheActionsAwayAndHidesTheCharacter) {
    struct Case {
        BYTE show, value;
        float timer;
        bool hidden;
    };
    // Show 0 sets the timer to 100000 and sends the character system one empty message 164; show 1
    // restarts it at 1.6. The value is kept in both cases.
    for (const Case c : {Case{0, 7, 100000.0f, true}, Case{1, 5, 1.6f, false}}) {
        player = std::make_unique<dummyplayer_test_Player>(&world->context);
        player->Control(0.0f, 1.0f);  // the timer has run down a little
        // Drops whatever came in before, so a 164 counted below stems from the ready message.
        CharSystem()->ClearReceived();
        BYTE block[2] = {c.show, c.value};
        EXPECT_TRUE(Ctrl().Receive(201, sizeof block, block));
        EXPECT_EQ(player->GetReadyValue(), c.value);
        EXPECT_FLOAT_EQ(player->GetActionTimer(), c.timer);
        EXPECT_FALSE(player->HasTarget());
        const auto hides = CharSystem()->ReceivedWithId(164);
        EXPECT_EQ(hides.size(), c.hidden ? 1u : 0u) << int{c.show};
        if (c.hidden) {
            EXPECT_TRUE(hides[0].data.empty());
        }
    }
    BYTE shortBlock[1] = {0};
    // Both bytes are needed: a block of one is refused, and so is a null pointer with the right
    // size.
    EXPECT_FALSE(Ctrl().Receive(201, sizeof shortBlock, shortBlock));
    EXPECT_FALSE(Ctrl().Receive(201, 2, nullptr));
}

TEST_F(DummyPlayerTest, ARetargetMessageDropsTheWalkTarget) {
    Star();
    ASSERT_TRUE(Ctrl().AddToWorld());
    ASSERT_TRUE(Initialise());
    player->Position() = centreAt;
    player->Control(0.0f, 0.016f);
    ASSERT_TRUE(player->HasTarget());
    // The message needs no payload, and the target goes at once, without waiting for a frame.
    Ctrl().Receive(169, 0, nullptr);
    EXPECT_FALSE(player->HasTarget());
}

TEST_F(DummyPlayerTest, TheInterpolationRecordFollowsTheFrame) {
    // The player is not initialised, so it does not walk and the position set here is the one
    // recorded.
    player->Position() = kvVector3{5, 6, 7};
    player->Control(2.0f, 0.25f);
    const INTERPKEY* next = player->Key(2);
    ASSERT_NE(next, nullptr);
    EXPECT_FLOAT_EQ(next->time, 2.25f);
    EXPECT_EQ(next->position.X, 5.0f);
    EXPECT_EQ(next->position.Z, 7.0f);
    player->Position() = kvVector3{8, 6, 7};
    // This frame moves record 2 to place 1 and writes a new one into 2, so X is 5 in the older and
    // 8 in the newer. Each is stamped with the end of its frame, as in 2.0 + 0.25 = 2.25.
    player->Control(2.25f, 0.25f);
    EXPECT_FLOAT_EQ(player->Key(1)->time, 2.25f);
    EXPECT_EQ(player->Key(1)->position.X, 5.0f);
    EXPECT_EQ(player->Key(2)->position.X, 8.0f);
}

}  // namespace
