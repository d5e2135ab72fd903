/*
 * Feeds hand-built network messages to a WORLDMGR and checks what follows: which actors get made,
 * what is sent to which station, which log and console lines appear, and what Route returns. Small
 * builders lay out the wire bytes, the fixture holds one world in a client or server role, and
 * Route takes the bytes together with the station they came from. Results are read back from the
 * recording sender, the console, the error log and the registry's list of creations. That list is
 * reached through static calls and so outlives a single world, which is why tests that remake the
 * world in a loop have to start it afresh.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "fx/weathermgr.h"
#include "gamebase/WorldActor/netobject.h"
#include "gamebase/worldmgr.h"
#include "net/connectionmgr.h"
#include "tests/support/logfolder.h"
#include "tests/support/networld.h"
#include "tests/support/recordingsender.h"

namespace {

using testsupport::NetWorld;
using testsupport::NetWorldActor;
using testsupport::NetWorldCreation;
using testsupport::NetWorldRegistry;
using testsupport::SentMessage;

// Stands for "no actor" and "no station" in the routing table below. No id or station used in that
// table has this value, so comparing it with a real id simply fails.
constexpr std::uint32_t worldmgr_net_test_None = 0xFFFFFFFFu;

// Writes the low byte first whatever the host's byte order: 0x805 becomes 05 08 00 00.
void worldmgr_net_test_Put32(std::vector<BYTE>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// [type][u32 id][rest]
std::vector<BYTE> worldmgr_net_test_ActorMsg(BYTE type, std::uint32_t id, std::initializer_list<BYTE> rest = {}) {
    std::vector<BYTE> out{type};
    worldmgr_net_test_Put32(out, id);
    out.insert(out.end(), rest);
    return out;
}

// [type][u16 player id][rest]
std::vector<BYTE> worldmgr_net_test_PlayerMsg(BYTE type, std::uint16_t player, std::initializer_list<BYTE> rest = {}) {
    // The id goes out low byte first, so 0x0407 travels as 07 04. The casts drop the higher bits,
    // and braces would reject the narrowing without them.
    std::vector<BYTE> out{type, static_cast<BYTE>(player), static_cast<BYTE>(player >> 8)};
    out.insert(out.end(), rest);
    return out;
}

// [30][u16 type id][u32 id][creation data]
std::vector<BYTE> worldmgr_net_test_InfoMsg(std::uint16_t typeId, std::uint32_t id,
                                            const std::vector<BYTE>& rest = {}) {
    std::vector<BYTE> out{30, static_cast<BYTE>(typeId), static_cast<BYTE>(typeId >> 8)};
    worldmgr_net_test_Put32(out, id);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Expected record for a message to a single station. The `true` is what the sender records for
// that form; a send to a list of stations is recorded with `false`, as the relay and
// SendActorUpdateTo tests show. The last two values are compared exactly as the world handed them
// over.
SentMessage worldmgr_net_test_ToStation(BYTE station, std::vector<BYTE> bytes, BYTE byte, std::uint16_t flags) {
    return SentMessage{{station}, true, std::move(bytes), byte, flags};
}

// The classes the test registry makes: ordinary ones, the local controllers, and a type
// id for actor information, and the mines.
const std::initializer_list<std::int32_t> worldmgr_net_test_Classes = {5, 19, 25, 37, 41, 45, 20, 21, 22, 23, 24, 44, 1234,
                                                                      35, 50, 51};

class WorldMgrNet : public ::testing::Test {
protected:
    // Classes 257 and 99 are left out of the registry list, and tests rely on that: listing an
    // unknown player needs 257 and fails until a test adds it, and 99 is the class nobody can
    // make. The variable count is static, so it applies to actors made after this point, in
    // whichever world.
    WorldMgrNet() : registry(worldmgr_net_test_Classes) { NetWorldRegistry::Variables() = 2; }

    // A world of the other role in place of the client world.
    void Remake(bool server, bool client, bool effects = false) {
        // Without the reset, make_unique would build the new world while the old one still
        // existed, since assignment destroys the old object last. Pointers to actors or managers
        // of the old world dangle after this call.
        net.reset();
        net = std::make_unique<NetWorld>(server, client, effects);
    }
    WORLDMGR& World() { return *net->world; }
    std::vector<SentMessage>& Sent() { return net->sender.sent; }
    std::vector<NetWorldCreation>& Made() { return NetWorldRegistry::Made(); }
    // Searches the whole log text, not just the last line. In a loop the text must therefore carry
    // something of the current case, such as its class number or size, or a line from an earlier
    // round would satisfy the check.
    bool Logged(const std::string& text) const { return logs.ErrorLog().find(text) != std::string::npos; }

    // Declaration order matters here: members are built top to bottom and destroyed in reverse, so
    // the log folder and the registry exist before the world does and are still there while it is
    // torn down.
    testfiles::LogFolder logs;
    NetWorldRegistry registry;
    std::unique_ptr<NetWorld> net = std::make_unique<NetWorld>();
};

// ---- updates for actors the world does not have ----

// An update of the class with a creation record of n bytes.
std::vector<BYTE> worldmgr_net_test_Padded(BYTE networkClass, std::size_t n) {
    // The message is six bytes long before padding (type, id, class), so n counts the creation
    // record alone and the total is n + 6.
    std::vector<BYTE> message = worldmgr_net_test_ActorMsg(17, 0x805, {networkClass});
    message.resize(message.size() + n, 0xEE);
    return message;
}

struct worldmgr_net_test_UnknownCase {
    const char* name;
    std::vector<BYTE> message;
    bool created;  // else the sender is asked for the actor's information
};

TEST_F(WorldMgrNet, AnUpdateForAnUnknownActorCreatesItOrAsksForItsInformation) {
    // An update makes the actor when the low ten bits of the id are at most 254 or bit 31 is set.
    // 0x4FE gives 254 and passes, 0x4FF gives 255 and does not; 0x7FE gives 1022 and is refused,
    // yet 0x800007FE passes through bit 31. Even then a missing class byte, a local controller
    // class or a record of the local-only size turns the update into a request for information.
    const std::vector<worldmgr_net_test_UnknownCase> cases = {
        {"client-owned id 0x805", worldmgr_net_test_ActorMsg(17, 0x805, {5, 255, 1, 2, 3, 4, 9}), true},
        {"the same as type 177", worldmgr_net_test_ActorMsg(177, 0x805, {5, 255, 1, 2, 3, 4, 9}), true},
        {"owner 254, the last station", worldmgr_net_test_ActorMsg(17, 0x4FE, {5, 255}), true},
        {"owner 255", worldmgr_net_test_ActorMsg(17, 0x4FF, {5, 255}), false},
        {"world-made id 0x7FE", worldmgr_net_test_ActorMsg(17, 0x7FE, {5, 255, 1}), false},
        {"world-made, but bit 31 set", worldmgr_net_test_ActorMsg(17, 0x800007FE, {5, 255}), true},
        {"owner 1023 with bit 31", worldmgr_net_test_ActorMsg(177, 0xC00003FF, {5}), true},
        {"a class byte and no payload", worldmgr_net_test_ActorMsg(17, 0x805, {25}), true},
        {"5 bytes: no class byte", worldmgr_net_test_ActorMsg(17, 0x805), false},
        {"5 bytes of type 177 with bit 31", worldmgr_net_test_ActorMsg(177, 0x80000001), false},
        {"local controller 20", worldmgr_net_test_ActorMsg(17, 0x805, {20, 255}), false},
        {"local controller 21", worldmgr_net_test_ActorMsg(17, 0x805, {21, 255}), false},
        {"local controller 22", worldmgr_net_test_ActorMsg(177, 0x805, {22, 255}), false},
        {"local controller 23", worldmgr_net_test_ActorMsg(17, 0x805, {23, 255}), false},
        {"local controller 24", worldmgr_net_test_ActorMsg(17, 0x80000805, {24, 255}), false},
        {"local controller 44", worldmgr_net_test_ActorMsg(17, 0x805, {44, 255}), false},
        {"class 19 beside the controllers", worldmgr_net_test_ActorMsg(17, 0x805, {19, 255}), true},
        {"class 45 beside the controllers", worldmgr_net_test_ActorMsg(17, 0x805, {45, 255}), true},
        // A server world item's 32-byte record holds an item address of this machine's.
        {"class 37 with 32 bytes", worldmgr_net_test_Padded(37, 32), false},
        {"class 37 with 31 bytes", worldmgr_net_test_Padded(37, 31), true},
        // A drone's 64-byte record holds its controller's address.
        {"class 41 with 64 bytes", worldmgr_net_test_Padded(41, 64), false},
        {"class 41 with 43 bytes", worldmgr_net_test_Padded(41, 43), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Remake(false, true);
        Made().clear();
        // Route works on the buffer it is given and may rewrite it, so the case's own bytes stay
        // apart as the reference for the checks below.
        std::vector<BYTE> bytes = c.message;
        EXPECT_EQ(net->Route(bytes, 3), 1);
        // The top byte is widened to unsigned before its shift: bytes are promoted to int, and
        // 0x80 shifted by 24 would run into the sign bit for ids such as 0x800007FE.
        const std::uint32_t id = c.message[1] | c.message[2] << 8 | c.message[3] << 16 |
                                 static_cast<std::uint32_t>(c.message[4]) << 24;
        if (c.created) {
            // Type, id and class take the first six bytes, and what follows goes to the factory as
            // creation data. Rows marked as created have at least those six, so the range is valid
            // and is empty for the row without payload.
            const std::vector<BYTE> payload(c.message.begin() + 6, c.message.end());
            EXPECT_EQ(Made(), (std::vector<NetWorldCreation>{{c.message[5], id, payload}}));
            NetWorldActor* actor = net->Get(id);
            ASSERT_NE(actor, nullptr);
            EXPECT_EQ(actor->GetNetworkClass(), c.message[5]);
            EXPECT_EQ(actor->codes, (std::vector<std::uint32_t>{WAMSG_PREPARE})) << "prepared, nothing else";
            EXPECT_TRUE(Sent().empty());
        } else {
            EXPECT_TRUE(Made().empty());
            EXPECT_EQ(World().GetActor(id), nullptr);
            // The request is the first five bytes of the update with the type changed to 29. It
            // goes back to station 3, where the update came from, so that station can answer with
            // the type 30 information.
            std::vector<BYTE> request(c.message.begin(), c.message.begin() + 5);
            request[0] = 29;
            EXPECT_EQ(Sent(), (std::vector<SentMessage>{worldmgr_net_test_ToStation(3, request, 60, 4)}));
            EXPECT_EQ(bytes, request) << "the update itself became the request";
        }
    }
}

TEST_F(WorldMgrNet, TheWorldMadeIdIsAskedForWithItsIdBytesAsTheyStand) {
    std::vector<BYTE> bytes = worldmgr_net_test_ActorMsg(17, 0x7FE, {5, 255, 1, 2, 3, 4});
    net->Route(bytes, 9);
    EXPECT_EQ(Sent(), (std::vector<SentMessage>{worldmgr_net_test_ToStation(9, {29, 0xFE, 0x07, 0x00, 0x00}, 60, 4)}));
}

// Classes 20 and 44 are in the test registry, so an empty creation list proves that the world
// refused them itself and not that the factory failed. The log prints ids in decimal: 0x805 is
// 2053 and 0x806 is 2054.
TEST_F(WorldMgrNet, AControllerClassIsLoggedAndNeverAskedOfTheFactory) {
    net->Route(worldmgr_net_test_ActorMsg(17, 0x805, {20, 255, 1, 2, 3, 4}));
    net->Route(worldmgr_net_test_ActorMsg(177, 0x806, {44, 255}));
    EXPECT_TRUE(Made().empty()) << "the test registry would have made them";
    EXPECT_TRUE(Logged("WORLDMGR : Update for 2053 names local controller class 20")) << logs.ErrorLog();
    EXPECT_TRUE(Logged("WORLDMGR : Update for 2054 names local controller class 44")) << logs.ErrorLog();
}

TEST_F(WorldMgrNet, ActorInformationNamingAControllerCreatesNothing) {
    // The answer to the request an update for a controller class brought.
    for (std::uint16_t typeId : {20, 21, 22, 23, 24, 44}) {
        SCOPED_TRACE(typeId);
        // A refused type 30 returns 0 and sends nothing, unlike a refused update, which sends a
        // request. If it asked again, request and answer would go round without end.
        EXPECT_EQ(net->Route(worldmgr_net_test_InfoMsg(typeId, 0x805, std::vector<BYTE>(16, 0xAB))), 0);
        EXPECT_EQ(World().GetActor(0x805), nullptr);
        EXPECT_TRUE(Logged("WORLDMGR : Information for 2053 names local controller class " + std::to_string(typeId)))
            << logs.ErrorLog();
    }
    EXPECT_TRUE(Made().empty());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(WorldMgrNet, ActorInformationWithALocalOnlyRecordCreatesNothing) {
    // For class 37 the size of the record decides: 32 bytes are refused here, while the 24 bytes
    // further down make the actor under the same id. That second step also shows that a refusal
    // leaves nothing behind that would block a later creation.
    EXPECT_EQ(net->Route(worldmgr_net_test_InfoMsg(37, 0x805, std::vector<BYTE>(32, 0xEE))), 0);
    EXPECT_EQ(World().GetActor(0x805), nullptr);
    EXPECT_TRUE(Logged("WORLDMGR : Information for 2053 holds a local-only record of class 37")) << logs.ErrorLog();
    EXPECT_TRUE(Made().empty());
    EXPECT_EQ(net->Route(worldmgr_net_test_InfoMsg(37, 0x805, std::vector<BYTE>(24, 0xEE))), 0);
    EXPECT_NE(World().GetActor(0x805), nullptr) << "the 24-byte form is the peers' own";
}

// Mines are placed by the authority alone: from the wire only their 12-byte state makes one.
TEST_F(WorldMgrNet, AMinesSpawnRecordFromTheWireCreatesNothingAndItsStateDoes) {
    for (const BYTE mineClass : {BYTE{35}, BYTE{50}, BYTE{51}}) {
        SCOPED_TRACE(static_cast<int>(mineClass));
        Remake(false, true);
        Made().clear();
        // Forty filler bytes stand as the spawn record. With the class byte put in front, the
        // vector holds 41 bytes, and the update built from it is 5 + 41 = 46 bytes long.
        std::vector<BYTE> payload(40, 0x11);
        payload.insert(payload.begin(), mineClass);
        // Bit 31 is set in the ids, so ownership cannot be the reason for a refusal. Each of the
        // three messages uses an id of its own, so each one meets an actor the world does not
        // have.
        std::vector<BYTE> update = worldmgr_net_test_ActorMsg(17, 0x80000805u);
        update.insert(update.end(), payload.begin(), payload.end());
        EXPECT_EQ(net->Route(update, 3), 1);
        EXPECT_EQ(net->Route(worldmgr_net_test_InfoMsg(mineClass, 0x80000806u, std::vector<BYTE>(40, 0x11))), 0);
        EXPECT_TRUE(Made().empty());
        // Two messages were refused but only one request went out: it comes from the update, since
        // refused information is not asked for again.
        EXPECT_EQ(Sent().size(), 1u) << "its information asked for";
        EXPECT_TRUE(Logged("holds a local-only record of class " + std::to_string(mineClass))) << logs.ErrorLog();
        std::vector<BYTE> state = worldmgr_net_test_ActorMsg(17, 0x80000807u);
        // Takes the class byte plus the first 12 bytes of the same filler. Only the length differs
        // from the refused update, so the length is what lets this one through.
        state.insert(state.end(), payload.begin(), payload.begin() + 1 + 12);
        EXPECT_EQ(net->Route(state, 3), 1);
        EXPECT_EQ(Made().size(), 1u) << "the state form";
    }
}

// The same size rule as for class 37, with the numbers of class 41: 64 bytes are refused, 43 are
// accepted.
TEST_F(WorldMgrNet, ADronesInformationWithItsControllersAddressCreatesNothing) {
    EXPECT_EQ(net->Route(worldmgr_net_test_InfoMsg(41, 0x805, std::vector<BYTE>(64, 0xEE))), 0);
    EXPECT_EQ(World().GetActor(0x805), nullptr);
    EXPECT_TRUE(Logged("WORLDMGR : Information for 2053 holds a local-only record of class 41")) << logs.ErrorLog();
    EXPECT_TRUE(Made().empty());
    EXPECT_EQ(net->Route(worldmgr_net_test_InfoMsg(41, 0x805, std::vector<BYTE>(43, 0xEE))), 0);
    EXPECT_NE(World().GetActor(0x805), nullptr) << "the 43-byte form is the peers' own";
}

TEST_F(WorldMgrNet, AClassNoCreatorMakesLeavesTheActorMissingAndTheNextUpdateTriesAgain) {
    // A class the factory cannot make is handled differently from a refused one: the result is
    // still 1, but the failure is only logged and no information is requested. Nothing is
    // remembered about the id, so the next update with class 5 succeeds.
    EXPECT_EQ(net->Route(worldmgr_net_test_ActorMsg(17, 0x805, {99, 255})), 1);
    EXPECT_EQ(World().GetActor(0x805), nullptr);
    EXPECT_TRUE(Logged("WORLDMGR : Unable to Spawn WA: 99")) << logs.ErrorLog();
    EXPECT_TRUE(Sent().empty());

    EXPECT_EQ(net->Route(worldmgr_net_test_ActorMsg(17, 0x805, {5, 255, 7, 0, 0, 0})), 1);
    ASSERT_NE(net->Get(0x805), nullptr);
    EXPECT_EQ(Made(), (std::vector<NetWorldCreation>{{5, 0x805, {255, 7, 0, 0, 0}}}));
}

// ---- updates for known actors ----

TEST_F(WorldMgrNet, AKnownActorsUpdateChangesItsVariablesAndIsNotRelayedOnAClient) {
    // Gives the world a station that a relay could reach. Without it, an empty list of sent
    // messages would prove nothing about clients not relaying.
    net->sender.AddClient(2);
    NetWorldActor* actor = net->Add(0x803);
    ASSERT_NE(actor, nullptr);
    actor->SetSlot0(1);
    // After class 5 comes the mask 255, then the values in variable order: 44 33 22 11 is the
    // four-byte first one, low byte first, so 0x11223344, and 7F is the one-byte second.
    EXPECT_EQ(net->Route(worldmgr_net_test_ActorMsg(17, 0x803, {5, 255, 0x44, 0x33, 0x22, 0x11, 0x7F})), 1);
    EXPECT_EQ(actor->Slot0(), 0x11223344u);
    std::byte second{};
    EXPECT_EQ(actor->Variables().Get(1, std::span<std::byte>(&second, 1)), 1u);
    EXPECT_EQ(second, std::byte{0x7F});
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Made().empty());
}

TEST_F(WorldMgrNet, OnAServerAKnownActorsUpdateGoesOnToEveryOtherActiveStation) {
    Remake(true, false);
    for (int station = 1; station <= 5; ++station) net->sender.AddClient(station);
    net->sender.localStation = 1;
    NetWorldActor* actor = net->Add(0x803);  // owned by station 3
    ASSERT_NE(actor, nullptr);
    const std::vector<BYTE> update = worldmgr_net_test_ActorMsg(17, 0x803, {5, 255, 9, 0, 0, 0, 1});
    // Route gets a copy, so `update` can be compared with what was relayed. The bytes go on
    // unchanged to stations 2, 4 and 5 as one send to a list.
    EXPECT_EQ(net->Route(std::vector<BYTE>(update), 3), 1);
    EXPECT_EQ(actor->Slot0(), 9u);
    EXPECT_EQ(Sent(), (std::vector<SentMessage>{{{2, 4, 5}, false, update, 180, 1}}))
        << "neither the owner 3 nor the local station 1";
}

TEST_F(WorldMgrNet, AKnownActorsUpdateWithoutItsMaskIsLoggedAndChangesNothing) {
    NetWorldActor* actor = net->Add(0x805);
    actor->SetSlot0(77);
    // Five bytes are enough for type 17 to get past the world's size check, so both messages reach
    // the actor, which logs them itself. The first ends after the class byte; the second has no
    // class byte and is reported as class 0.
    EXPECT_EQ(net->Route(worldmgr_net_test_ActorMsg(17, 0x805, {5})), 1);
    EXPECT_EQ(net->Route(worldmgr_net_test_ActorMsg(17, 0x805)), 1);
    EXPECT_EQ(actor->Slot0(), 77u);
    EXPECT_EQ(actor->messages.size(), 2u);
    EXPECT_TRUE(Logged("WA : Update Message corrupted : Size 6, Class 5 ID :2053")) << logs.ErrorLog();
    EXPECT_TRUE(Logged("WA : Update Message corrupted : Size 5, Class 0 ID :2053")) << logs.ErrorLog();
    EXPECT_TRUE(Sent().empty()) << "a known actor is not asked about";
}

// ---- removal ----

TEST_F(WorldMgrNet, ARemovalOfOtherThanFiveBytesIsRefusedAndLogged) {
    net->Add(0x805);
    std::vector<BYTE> six = worldmgr_net_test_ActorMsg(28, 0x805, {0});
    std::vector<BYTE> four = worldmgr_net_test_ActorMsg(28, 0x805);
    four.pop_back();
    EXPECT_EQ(net->Route(six), 0);
    EXPECT_EQ(net->Route(four), 0);
    // A removal takes effect only when the queue is flushed. Without this call the actor would
    // still be there even if the bad messages had been accepted, and the next check could not
    // fail.
    World().FlushRemovals();
    EXPECT_NE(World().GetActor(0x805), nullptr);
    const std::string log = logs.ErrorLog();
    std::size_t count = 0;
    // Counts the occurrences, because a plain search could not tell one logged refusal from two.
    // Each search starts one past the previous match, otherwise it would find the same line
    // forever.
    for (std::size_t at = log.find("WORLDMGR : Del Player Message corrupted"); at != std::string::npos;
         at = log.find("WORLDMGR : Del Player Message corrupted", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << log;
}

TEST_F(WorldMgrNet, AFiveByteRemovalQueuesAnActorButHandsAPlayerItsOwnRemoval) {
    net->Add(0x805);
    NetWorldActor* player = net->Add(7);
    // Actor and player take different paths from the same message type: 0x805 is queued and
    // disappears at the flush, while player 7 receives WAMSG_PLAYERREMOVED and is still in the
    // world after it.
    EXPECT_EQ(net->Route(worldmgr_net_test_ActorMsg(28, 0x805)), 0);
    EXPECT_EQ(net->Route(worldmgr_net_test_ActorMsg(28, 7)), 0);
    EXPECT_EQ(net->Route(worldmgr_net_test_ActorMsg(28, 0x999)), 0) << "an unknown id is nothing to remove";
    EXPECT_NE(World().GetActor(0x805), nullptr) << "queued, not yet gone";
    World().FlushRemovals();
    EXPECT_EQ(World().GetActor(0x805), nullptr);
    ASSERT_EQ(World().GetActor(7), player);
    EXPECT_EQ(player->codes, (std::vector<std::uint32_t>{WAMSG_PREPARE, WAMSG_PLAYERREMOVED}));
    EXPECT_FALSE(Logged("Del Player Message corrupted"));
}

// ---- player messages ----

TEST_F(WorldMgrNet, APlayerMessageReachesThePlayerByTheLowTenBitsOfItsId) {
    NetWorldActor* player = net->Add(7);
    const std::vector<BYTE> low = worldmgr_net_test_PlayerMsg(21, 7, {1, 2});
    // 0x0407 & 0x3FF is 7, so this reaches the same player as the message before it. The player
    // sees the bytes as they arrived, with the upper id bits still in them.
    const std::vector<BYTE> high = worldmgr_net_test_PlayerMsg(50, 0x0407, {3});
    EXPECT_EQ(net->Route(std::vector<BYTE>(low)), 0);
    EXPECT_EQ(net->Route(std::vector<BYTE>(high)), 0);
    EXPECT_EQ(player->messages, (std::vector<std::vector<BYTE>>{low, high}));
    EXPECT_TRUE(Made().empty());
}

TEST_F(WorldMgrNet, AnUnknownPlayerOnAClientIsListedAndGetsTheMessage) {
    // Supplies the class that listing an unknown player needs. The world then makes the player
    // with 26 zero bytes as creation data and hands over the message that brought this about, so
    // that first message is not lost.
    registry.Add(257);
    const std::vector<BYTE> message = worldmgr_net_test_PlayerMsg(27, 5, {1, 2, 3});
    EXPECT_EQ(net->Route(std::vector<BYTE>(message)), 0);
    EXPECT_EQ(Made(), (std::vector<NetWorldCreation>{{257, 5, std::vector<BYTE>(26, 0)}}));
    NetWorldActor* player = net->Get(5);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->messages, (std::vector<std::vector<BYTE>>{message}));
    EXPECT_EQ(net->ConsoleLines("spawn failed"), 0);
}

TEST_F(WorldMgrNet, WithoutPlayerClassesTheListedPlayerFailsWithItsLine) {
    EXPECT_EQ(net->Route(worldmgr_net_test_PlayerMsg(19, 5, {1})), 0);
    EXPECT_EQ(World().GetActor(5), nullptr);
    EXPECT_TRUE(Made().empty());
    EXPECT_EQ(net->ConsoleLines("WORLDMGR : LSTPLAYER spawn failed 5"), 1) << "the debug level starts at 1";
    EXPECT_TRUE(Logged("WORLDMGR : Unable to Spawn WA: 257")) << logs.ErrorLog();
}

struct worldmgr_net_test_PlayerCase {
    const char* name;
    bool server;
    std::uint16_t player;
    bool listed;
};

// The limit is tested on the full 16-bit number, before masking: 0x405 masks to 5, a valid station
// number, and is still not listed. 254 is the last number that is.
TEST_F(WorldMgrNet, OnlyAClientListsUnknownPlayersAndOnlyThoseOfAStationNumber) {
    const std::vector<worldmgr_net_test_PlayerCase> cases = {
        {"player 5 on a client", false, 5, true},
        {"player 254 on a client", false, 254, true},
        {"player 255 on a client", false, 255, false},
        {"player 300 on a client", false, 300, false},
        {"player 0x405 on a client", false, 0x405, false},
        {"player 5 on a server", true, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Remake(c.server, !c.server);
        // Makes class 257 available in each round, so an empty creation list means that the world
        // did not ask for the player, not that the class was missing.
        NetWorldRegistry listing({257});
        EXPECT_EQ(net->Route(worldmgr_net_test_PlayerMsg(22, c.player, {1})), 0);
        const std::uint32_t id = c.player & 0x3FFu;
        if (c.listed) {
            EXPECT_EQ(Made(), (std::vector<NetWorldCreation>{{257, id, std::vector<BYTE>(26, 0)}}));
            EXPECT_NE(World().GetActor(id), nullptr);
        } else {
            EXPECT_TRUE(Made().empty());
            EXPECT_EQ(World().GetActor(id), nullptr);
        }
        EXPECT_TRUE(Sent().empty());
    }
}

// ---- requests, information and the other actor messages ----

struct worldmgr_net_test_RouteCase {
    const char* name;
    bool server;
    std::vector<std::uint32_t> known;  // actors of class 5 in the world first
    std::vector<BYTE> message;
    BYTE station;
    std::int32_t result;
    std::vector<SentMessage> sent;
    std::vector<NetWorldCreation> made;
    std::uint32_t deliveredTo;  // the actor that saw the message, or none
    std::uint32_t updatedTo;    // the station a known actor sent its update to, or none
};

// Types 29, 31, 35, 38 and 60 go to the actor they name, and for an unknown one the result is 1
// with nothing sent. Type 23 makes a known actor send its update to the asker; a server passes it
// on for an unknown one, to station 6 for id 0x806, as 0x806 & 0x3FF is 6. Type 40 for an unknown
// player is answered with a type 29 request whose 16-bit id is widened to four bytes.
TEST_F(WorldMgrNet, RequestsInformationAndActorMessagesGoWhereTheirTypeSays) {
    // The update an actor of class 5 sends after the loop sets its first variable to 42: type, id
    // 0x805, class, mask 255, 0x2A in four bytes, and a zero byte for the untouched second
    // variable.
    const std::vector<BYTE> update805 = {17, 0x05, 0x08, 0x00, 0x00, 5, 255, 0x2A, 0, 0, 0, 0};
    const std::vector<worldmgr_net_test_RouteCase> cases = {
        {"29 to a known actor", false, {0x805}, worldmgr_net_test_ActorMsg(29, 0x805), 4, 0, {}, {}, 0x805,
         worldmgr_net_test_None},
        {"29 for an unknown actor", false, {}, worldmgr_net_test_ActorMsg(29, 0x805), 4, 1, {}, {},
         worldmgr_net_test_None, worldmgr_net_test_None},
        {"31 to a known actor", false, {0x805}, worldmgr_net_test_ActorMsg(31, 0x805, {1}), 4, 0, {}, {}, 0x805,
         worldmgr_net_test_None},
        {"35 from a recipient list", false, {0x805}, worldmgr_net_test_ActorMsg(35, 0x805, {6}), 4, 0, {}, {},
         0x805, worldmgr_net_test_None},
        {"38 for an unknown actor", false, {}, worldmgr_net_test_ActorMsg(38, 0x805), 4, 1, {}, {},
         worldmgr_net_test_None, worldmgr_net_test_None},
        {"60 for an unknown world-made actor", false, {}, worldmgr_net_test_ActorMsg(60, 0x7FE), 4, 1, {}, {},
         worldmgr_net_test_None, worldmgr_net_test_None},
        {"23 to a known actor", false, {0x805}, worldmgr_net_test_ActorMsg(23, 0x805), 4, 1,
         {worldmgr_net_test_ToStation(4, update805, 160, 1)}, {}, worldmgr_net_test_None, 4},
        {"23 for an unknown actor on a client", false, {}, worldmgr_net_test_ActorMsg(23, 0x805), 4, 1, {}, {},
         worldmgr_net_test_None, worldmgr_net_test_None},
        {"23 for an unknown actor on a server goes to its owner", true, {}, worldmgr_net_test_ActorMsg(23, 0x806), 4,
         1, {worldmgr_net_test_ToStation(6, worldmgr_net_test_ActorMsg(23, 0x806), 60, 1)}, {},
         worldmgr_net_test_None, worldmgr_net_test_None},
        {"30 for an unknown actor", false, {}, worldmgr_net_test_InfoMsg(1234, 0x7FE, {8, 9}), 4, 0, {},
         {{1234, 0x7FE, {8, 9}}}, worldmgr_net_test_None, worldmgr_net_test_None},
        {"30 of seven bytes", false, {}, worldmgr_net_test_InfoMsg(25, 0x900), 4, 0, {}, {{25, 0x900, {}}},
         worldmgr_net_test_None, worldmgr_net_test_None},
        {"30 for a known actor", false, {0x7FE}, worldmgr_net_test_InfoMsg(1234, 0x7FE, {8}), 4, 0, {}, {},
         worldmgr_net_test_None, worldmgr_net_test_None},
        {"30 on a server", true, {}, worldmgr_net_test_InfoMsg(5, 0x805), 4, 0, {}, {{5, 0x805, {}}},
         worldmgr_net_test_None, worldmgr_net_test_None},
        {"40 for an unknown player", false, {}, worldmgr_net_test_PlayerMsg(40, 9, {1}), 4, 0,
         {worldmgr_net_test_ToStation(4, {29, 9, 0, 0, 0}, 220, 1)}, {}, worldmgr_net_test_None,
         worldmgr_net_test_None},
        {"40 for an unknown player on a server", true, {}, worldmgr_net_test_PlayerMsg(40, 0x109), 2, 0,
         {worldmgr_net_test_ToStation(2, {29, 9, 1, 0, 0}, 220, 1)}, {}, worldmgr_net_test_None,
         worldmgr_net_test_None},
        {"40 to a known player", false, {9}, worldmgr_net_test_PlayerMsg(40, 9), 4, 0, {}, {}, 9,
         worldmgr_net_test_None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Remake(c.server, !c.server);
        Made().clear();
        // Add does not go through the factory's list, so the creations checked below come from the
        // routed message alone.
        for (std::uint32_t id : c.known) {
            NetWorldActor* actor = net->Add(id);
            ASSERT_NE(actor, nullptr);
            actor->SetSlot0(42);
        }
        EXPECT_EQ(net->Route(std::vector<BYTE>(c.message), c.station), c.result);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(Made(), c.made);
        for (std::uint32_t id : c.known) {
            NetWorldActor* actor = net->Get(id);
            ASSERT_NE(actor, nullptr);
            // The actor named by deliveredTo must have exactly one message and the others none. A
            // type 23 request counts as not delivered: the world has the actor send its update
            // instead of passing the message on.
            EXPECT_EQ(actor->messages.size(), id == c.deliveredTo ? 1u : 0u) << std::hex << id;
            if (id == c.deliveredTo && !actor->messages.empty()) {
                EXPECT_EQ(actor->messages[0], c.message);
            }
            const std::vector<BYTE> updatedTo =
                c.updatedTo == worldmgr_net_test_None ? std::vector<BYTE>{} : std::vector<BYTE>{BYTE(c.updatedTo)};
            EXPECT_EQ(actor->updatesTo, updatedTo);
        }
        for (const NetWorldCreation& made : c.made) EXPECT_NE(World().GetActor(made.id), nullptr);
    }
}

// ---- console lines at the world's debug level ----

struct worldmgr_net_test_LineCase {
    const char* line;
    std::int32_t level;  // the lowest debug level that shows it
    std::vector<std::uint32_t> known;
    std::vector<BYTE> message;
};

TEST_F(WorldMgrNet, ConsoleLinesShowFromTheirDebugLevelOn) {
    const std::vector<worldmgr_net_test_LineCase> cases = {
        {"Info Reqest", 3, {0x805}, worldmgr_net_test_ActorMsg(29, 0x805)},
        {"Info Req", 3, {}, worldmgr_net_test_ActorMsg(17, 0x7FE, {5, 255})},
        {"WA for request/stats not found 2053", 2, {}, worldmgr_net_test_ActorMsg(31, 0x805)},
        {"Playerinfo for unknown player 5", 3, {}, worldmgr_net_test_PlayerMsg(27, 5)},
        {"WORLDMGR : LSTPLAYER spawn failed 5", 1, {}, worldmgr_net_test_PlayerMsg(19, 5)},
        {"WORLDMGR : NetMessage for unknown player: 300", 2, {}, worldmgr_net_test_PlayerMsg(19, 300)},
        {"request spawn info 9", 3, {}, worldmgr_net_test_PlayerMsg(40, 9)},
        {"Del Player Msg", 3, {0x805}, worldmgr_net_test_ActorMsg(28, 0x805)},
        {"Player 2053 already spawned", 2, {0x805}, worldmgr_net_test_InfoMsg(25, 0x805)},
        {"Info Send 25, 225", 3, {}, worldmgr_net_test_InfoMsg(25, 225)},
    };
    for (const auto& c : cases) {
        // Each line is tried one level below its threshold, where it must be absent, and at the
        // threshold, where it must appear once. For a threshold of 1 that means levels 0 and 1.
        for (const std::int32_t level : {c.level - 1, c.level}) {
            SCOPED_TRACE(std::string(c.line) + " at level " + std::to_string(level));
            Remake(false, true);
            BYTE debug = static_cast<BYTE>(level);
            // World message 6100 with a single byte sets the debug level. It is sent before the
            // actors are added and the message is routed, since the lines are filtered by the
            // level in force when they are printed.
            World().ProcessMessage(6100, 1, &debug);
            ASSERT_EQ(World().GetDebugLevel(), level);
            for (std::uint32_t id : c.known) net->Add(id);
            net->Route(std::vector<BYTE>(c.message));
            int shown = 0;
            // Compares whole lines, not parts of them: "Info Req" is also the start of "Info
            // Reqest", and a substring search would mix up the two.
            for (const std::string& printed : net->console.lines) shown += printed == c.line;
            EXPECT_EQ(shown, level >= c.level ? 1 : 0);
        }
    }
}

// ---- world messages ----

struct worldmgr_net_test_WeatherCase {
    const char* name;
    bool client;
    std::vector<BYTE> message;
    std::int32_t result;
    std::uint16_t requested;  // the weather the manager was asked for after it
};

TEST_F(WorldMgrNet, AClientsWeatherMessageAsksTheWeatherManagerForItsWeather) {
    // The sub-type stands at byte 5 and the weather id in bytes 6 and 7, low byte first, so 2A 01
    // is 0x012A; the four bytes after the type have no effect. Sub-type 1 therefore needs eight
    // bytes, while sub-type 2 gets by with six. A short message returns 0; one that is long enough
    // returns 1 even when it changes nothing.
    const std::vector<worldmgr_net_test_WeatherCase> cases = {
        {"sub-type 1 with the weather id", true, {80, 9, 9, 9, 9, 1, 0x2A, 0x01}, 1, 0x012A},
        {"a body longer than the weather block", true,
         {80, 0, 0, 0, 0, 1, 0x07, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 1, 7},
        {"sub-type 2", true, {80, 0, 0, 0, 0, 2, 0x2A, 0x00}, 1, 1},
        {"sub-type 2 of six bytes", true, {80, 0, 0, 0, 0, 2}, 1, 1},
        {"a world that is no client", false, {80, 0, 0, 0, 0, 1, 0x2A, 0x00}, 1, 1},
        {"sub-type 1 without its second id byte", true, {80, 0, 0, 0, 0, 1, 0x2A}, 0, 1},
        {"no sub-type", true, {80, 0, 0, 0, 0}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Remake(false, c.client, true);
        WEATHERMGR* weather = World().GetWeatherManager();
        ASSERT_NE(weather, nullptr) << "an effects world without a weather type of -1 has weather";
        // A fresh world starts with weather 1 requested, so the rows that expect 1 mean
        // "unchanged". None of the ids sent is 1, which keeps the two outcomes apart.
        ASSERT_EQ(weather->GetRequestedWeather(), 1);
        EXPECT_EQ(net->Route(std::vector<BYTE>(c.message)), c.result);
        EXPECT_EQ(weather->GetRequestedWeather(), c.requested);
    }
}

// ---- malformed messages ----

TEST_F(WorldMgrNet, MessagesBelowTheirMinimumAreDroppedUnread) {
    // These two actors match the ids that the cut-off messages begin to spell: 05 08 for 0x805 and
    // 05 for player 5. If the world read a short message anyway, one of them would receive it or
    // be asked about.
    net->Add(0x805);
    net->Add(5);
    const std::vector<std::vector<BYTE>> cases = {
        {17, 5, 8, 0},  {177, 5},       {29, 5, 8, 0},    {31},     {35, 5, 8},
        {38, 5, 8, 0},  {60, 5, 8, 0},  {23, 5, 8, 0},    {30, 5, 0, 5, 8, 0},
        {19, 5},        {21},           {22, 5},          {26, 5},  {27, 5},
        {37, 5},        {39, 5},        {50, 5},          {40, 9},  {80, 0, 0, 0, 0},
        {80, 0, 0, 0, 0, 1, 7},
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(testsupport::HexBytes(bytes));
        EXPECT_EQ(net->Route(std::vector<BYTE>(bytes)), 0);
        EXPECT_TRUE(Logged("WORLDMGR : Short Message Type:" + std::to_string(bytes[0]) + ", Size:" +
                           std::to_string(bytes.size())))
            << logs.ErrorLog();
    }
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Made().empty());
    EXPECT_TRUE(net->Get(0x805)->messages.empty());
    EXPECT_TRUE(net->Get(5)->messages.empty());
    EXPECT_EQ(World().GetActorCount(), 2u);
}

TEST_F(WorldMgrNet, TypesOutsideTheTableAreLoggedAsCorrupted) {
    // The type 18 row has the full shape of an update, and only its type is wrong, so the type
    // alone leads to the refusal.
    const std::vector<std::vector<BYTE>> cases = {{99, 1, 2}, {0}, {1, 0, 0, 0, 0, 0}, {18, 5, 8, 0, 0, 5}, {255}, {}};
    for (const auto& bytes : cases) {
        SCOPED_TRACE(testsupport::HexBytes(bytes));
        EXPECT_EQ(net->Route(std::vector<BYTE>(bytes)), 0);
        // An empty message has no first byte to read; the world reports it as type 0 with size 0,
        // which differs from the one-byte message {0} only in the size.
        const int type = bytes.empty() ? 0 : bytes[0];
        EXPECT_TRUE(Logged("WORLDMGR : Corrupted Message Type:" + std::to_string(type) + ", Size:" +
                           std::to_string(bytes.size())))
            << logs.ErrorLog();
    }
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Made().empty());
}

// ---- sending updates ----

TEST_F(WorldMgrNet, AnUpdateIsSentAsTypeIdClassAndPayload) {
    const BYTE payload[] = {255, 1, 2, 3};
    // Class 0x1105 is cut to 0x05 on the wire, so a receiver sees only the low eight bits of it.
    // The id 0x80000C05 follows the type as 05 0C 00 80, and the 4 is the length of the payload.
    EXPECT_TRUE(World().SendActorUpdate(7, 0x1105, 0x80000C05, 4, payload, 1));
    const std::vector<BYTE> update = {17, 0x05, 0x0C, 0x00, 0x80, 0x05, 255, 1, 2, 3};
    EXPECT_EQ(Sent(), (std::vector<SentMessage>{worldmgr_net_test_ToStation(7, update, 160, 1)}))
        << "the class travels as its low byte";

    Sent().clear();
    const BYTE one[] = {3};
    const BYTE three[] = {2, 4, 6};
    // A list with one station is recorded just like a direct send, while three stations give one
    // record for the whole list. The last argument, 4 and then 1, reaches the sender unchanged.
    EXPECT_TRUE(World().SendActorUpdateTo(one, 1, 0x1105, 0x80000C05, 4, payload, 4));
    EXPECT_TRUE(World().SendActorUpdateTo(three, 3, 0x1105, 0x80000C05, 4, payload, 1));
    EXPECT_EQ(Sent(), (std::vector<SentMessage>{worldmgr_net_test_ToStation(3, update, 160, 4),
                                                {{2, 4, 6}, false, update, 160, 1}}));
}

TEST_F(WorldMgrNet, AnActorsOwnUpdateIsReadBackByAnotherWorld) {
    NetWorldActor* sender = net->Add(0x80000C05, 5, 8);
    ASSERT_NE(sender, nullptr);
    sender->SetSlot0(0xA1B2C3D4);
    ASSERT_TRUE(sender->SendUpdate(1));
    ASSERT_EQ(Sent().size(), 1u);
    std::vector<BYTE> update = Sent()[0].bytes;

    NetWorld other;
    // The copy must have as many variables as the sending actor, which was added with 8, because
    // the update carries values without describing their layout. The count has to be set before
    // the first Route, as that call makes the copy.
    NetWorldRegistry::Variables() = 8;
    EXPECT_EQ(other.Route(update), 1);
    NetWorldActor* copy = other.Get(0x80000C05);
    ASSERT_NE(copy, nullptr) << "made from its own update";
    EXPECT_EQ(Made().back(), (NetWorldCreation{5, 0x80000C05, std::vector<BYTE>(update.begin() + 6, update.end())}));
    // The first pass only made the actor, with the bytes after the class as its creation data. The
    // same message now finds a known actor and is decoded into its variables, so the value is
    // checked after this pass.
    EXPECT_EQ(other.Route(update), 1);
    EXPECT_EQ(copy->Slot0(), 0xA1B2C3D4u) << "the second update is decoded by the actor made from the first";
}

}  // namespace
