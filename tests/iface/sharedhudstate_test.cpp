// The HUD's shared state: its refresh asks the player controller for the status values,
// the actors around the player and the player lists, and asks those actors, found in
// the world manager, who they are. The other players are real mirrors of remote
// players, told their key, name and status by the server's own messages.
#include "iface/sharedhudstate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "tests/support/logfolder.h"
#include "tests/support/secondplayer.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/testhudcontroller.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "worldactor/player/basectrlplayer.h"
#include "worldactor/player/lstplayer.h"
#include "worldactor/player/playerappmgr.h"

namespace sharedhudstatetest {

using Bytes = std::vector<BYTE>;
using testsupport::TestHudController;
using testsupport::TestHudPlayer;

// The value's bytes are appended as they lie in memory, so the type fixes the width of the field:
// Append<std::uint16_t> of 5 adds two bytes, 05 00 on a little-endian machine, and a std::uint32_t
// adds four. The type must be trivially copyable, as it goes through memcpy.
template <typename T>
void Append(Bytes& out, T value) {
    BYTE raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    out.insert(out.end(), raw, raw + sizeof value);
}

// A test sets what the controller answers, calls Refresh with a time of its choice and reads the
// contacts. The own player is handed to the controller but not added to the world. Init leaves the
// last refresh at 0, so a first Refresh at 2.0 is past the interval of 1.5 seconds and builds the
// list.
class SharedHudStateTest : public ::testing::Test {
protected:
    // The context is filled before the objects that are handed it: engineManager and isClient
    // before the world is built, worldManager before the own player. Init comes last, when the
    // controller already has its actor.
    void SetUp() override {
        context.engineManager = &engines;
        context.isClient = 1;
        world = std::make_unique<WORLDMGR>(&context, nullptr);
        context.worldManager = world.get();
        own = std::make_unique<TestHudPlayer>(&context, 1);
        controller.actor = own.get();
        state.Init(&context, &controller);
    }
    // The context lets go of the world first, so nothing that runs during the world's destruction
    // finds it through the context. The own player is a member and goes later, when worldManager
    // is already null.
    void TearDown() override {
        context.worldManager = nullptr;
        world.reset();
    }

    // A remote player's mirror, made as the client's world makes it, then told its key
    // and name by the server's information message ([27][u16 player][u32 key][state]).
    LSTPLAYER* AddPlayer(std::uint32_t actorId, std::uint32_t key, const std::string& name) {
        // The tests do not delete an actor that is still in the world; one taken out with
        // RemoveActor is deleted by the test that took it out.
        auto* player = new LSTPLAYER(&context, actorId, {}, 0.0f, 1);
        // EXPECT and not ASSERT: an ASSERT macro returns without a value, which does not compile
        // in a function that returns a pointer.
        EXPECT_TRUE(world->AddActor(player));
        PLAYERAPPMGR appState;
        // An empty name sets no blob at all, which gives a mirror that was never told a name.
        // Otherwise the length counts the terminating zero, so "Rika" is sent as 5 bytes.
        if (!name.empty())
            appState.SetBlob(PlayerApp::BlobName, reinterpret_cast<const BYTE*>(name.c_str()),
                             static_cast<WORD>(name.size() + 1));
        Bytes info{27};
        // Only the low 16 bits of the actor id travel, so ids used here must stay below 65536. The
        // key keeps its 32 bits, which a value such as 0x80000001 needs.
        Append<std::uint16_t>(info, static_cast<std::uint16_t>(actorId));
        Append(info, key);
        std::vector<std::byte> all;
        appState.WriteAll(all);
        for (std::byte b : all) info.push_back(static_cast<BYTE>(b));
        Deliver(*player, info);
        return player;
    }
    // The server's movement update, which carries the player's two status values.
    static void SetStatus(LSTPLAYER& player, std::uint16_t a, std::uint16_t b) {
        Deliver(player, testsupport::secondplayer::MovementUpdate({100, 0, 100}, 0, 0, a, b));
    }
    // The message only points at the bytes; taking them by value keeps the buffer alive until
    // OnUpdateMessage has returned.
    static void Deliver(LSTPLAYER& player, Bytes bytes) {
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 0};
        player.OnUpdateMessage(&message);
    }
    // Unlike the mirrors of AddPlayer, this actor takes its answers from plain fields, so a test
    // can give it a player id of 0, character information or a status record directly.
    TestHudPlayer* AddTestPlayer(std::uint32_t actorId, std::int32_t playerId, const std::string& name) {
        auto* player = new TestHudPlayer(&context, actorId);
        player->playerId = playerId;
        player->name = name;
        EXPECT_TRUE(world->AddActor(player));
        return player;
    }
    // The result points into state.contacts and is good only until a Refresh rebuilds the list or
    // FreeContacts empties it; look the contact up again after either.
    const HUDCONTACT* Contact(std::int32_t playerId) const {
        for (const HUDCONTACT& contact : state.contacts)
            if (contact.playerId == playerId) return &contact;
        return nullptr;
    }
    // The fields hold different values, so one copied into the wrong place shows. The flag is 9 so
    // that a 1 in the contact can only come from reducing it to 0 or 1.
    static HUDCHARINFO Info(std::int32_t clanId, std::int32_t faction = 3) {
        HUDCHARINFO info;
        info.clanId = clanId;
        info.faction = faction;
        info.extraFaction = 4;
        info.secondRank = 21;
        info.combatRank = 33;
        info.flag = 9;
        return info;
    }

    testfiles::LogFolder logs;
    testsupport::TestGenMgr engines;
    // Declared before the objects that are given its address: members are destroyed in reverse
    // order, so the context outlives the world, the own player and the state.
    HOSTCONTEXT context{};
    std::unique_ptr<WORLDMGR> world;
    std::unique_ptr<TestHudPlayer> own;
    TestHudController controller;
    SharedHudState state;
};

// SetUp has already run Init once. The fields are changed here before the second call, so the
// expected values must come from Init itself and not from the state's construction.
TEST_F(SharedHudStateTest, InitGivesTheStateOfANewHud) {
    state.hudTime = 5.0f;
    state.chatChannel = 4;
    state.death = 1;
    state.contacts.resize(3);
    state.Init(&context, &controller);
    EXPECT_EQ(state.hudTime, 0.0f);
    EXPECT_EQ(state.lastContactRefresh, 0.0f);
    EXPECT_EQ(state.idCapacity, 128);
    EXPECT_EQ(state.beltFolded, 0);
    EXPECT_TRUE(state.contacts.empty());
    EXPECT_EQ(state.chatChannel, 1);
    EXPECT_EQ(state.chatListValue, 0);
    EXPECT_EQ(state.death, 0);
    EXPECT_EQ(state.respawnThroughServer, 0);
    EXPECT_EQ(state.maxHealth, 1);
}

TEST_F(SharedHudStateTest, ContactsAreRebuiltOnlyOnceOneAndAHalfSecondsHavePassed) {
    AddPlayer(5, 105, "Rika");
    AddPlayer(6, 106, "Tomas");
    controller.nearby = {5, 6};
    state.Refresh(10.0f);
    ASSERT_EQ(state.contacts.size(), 2u);
    EXPECT_EQ(state.lastContactRefresh, 10.0f);

    controller.nearby = {6};
    // Drops the counts of the first refresh, so the zeros below and the 1 after 11.5 belong to the
    // later refreshes alone.
    controller.ClearAsked();
    // 1.4 seconds after the rebuild only hudTime moves. lastContactRefresh has to stay at 10.0, or
    // frequent calls would push the next rebuild off for ever.
    state.Refresh(11.4f);
    EXPECT_EQ(state.hudTime, 11.4f);
    EXPECT_EQ(state.lastContactRefresh, 10.0f);
    EXPECT_EQ(state.contacts.size(), 2u);
    EXPECT_EQ(controller.Asked(SharedHudState::MsgNearbyIds), 0);
    EXPECT_EQ(controller.Asked(SharedHudState::MsgStatusValues), 0);
    EXPECT_EQ(controller.actorQueries, 0);

    // Exactly 1.5 seconds counts as passed. Both 10.0 and 11.5 are exact in a float, so no
    // rounding blurs the limit.
    state.Refresh(11.5f);
    EXPECT_EQ(state.hudTime, 11.5f);
    EXPECT_EQ(state.lastContactRefresh, 11.5f);
    ASSERT_EQ(state.contacts.size(), 1u);
    EXPECT_EQ(state.contacts[0].playerId, 106);
    EXPECT_EQ(controller.Asked(SharedHudState::MsgNearbyIds), 1);

    // A clock that went back as far counts as well.
    controller.nearby = {5, 6};
    // 10.0 - 11.5 is -1.5, so the size of the difference decides and not its sign. Otherwise a
    // clock that started again would leave old contacts in place until it had caught up.
    state.Refresh(10.0f);
    EXPECT_EQ(state.contacts.size(), 2u);
}

TEST_F(SharedHudStateTest, AContactCarriesTheActorsIdentityAndItsListMembership) {
    LSTPLAYER* rika = AddPlayer(5, 105, "Rika");
    controller.nearby = {5};
    controller.lists[1] = {7, 105};
    controller.lists[3] = {105};
    controller.lists[4] = {105};  // not a list the flags hold
    state.Refresh(2.0f);
    const HUDCONTACT* contact = Contact(105);
    ASSERT_NE(contact, nullptr);
    EXPECT_STREQ(contact->name, "Rika");
    EXPECT_EQ(contact->actorId, 5);
    EXPECT_EQ(contact->actorClass, rika->GetTypeMask());
    // List n sets bit n, so lists 1 and 3 give 0x02 + 0x08. List 4 would have added 0x10.
    EXPECT_EQ(contact->flags, 0x0A);
    // Not a team mate and no own clan: the status stays unknown and is not asked.
    EXPECT_EQ(contact->statusValue1, -1);
    EXPECT_EQ(contact->statusValue2, -1);
    EXPECT_EQ(contact->clanId, 0);
    EXPECT_EQ(controller.AskedList(SharedHudState::SubListCount), 4) << "lists 0 to 3, once each";
    // The search of a list ends at the match: 7 and 105 are read from list 1 and 105 from list 3,
    // three entries in all. The empty lists 0 and 2 cost only their count.
    EXPECT_EQ(controller.AskedList(SharedHudState::SubListEntry), 2 + 1) << "list 1 up to the match, list 3";
}

TEST_F(SharedHudStateTest, ActorsThatAreNoNamedPlayersAreNotCached) {
    AddPlayer(5, 0, "Keyless");             // player id 0
    AddPlayer(6, 0x80000001u, "Negative");  // not above 0 as a signed id
    AddPlayer(7, 107, "");                  // no name: message 1001 fails
    AddTestPlayer(8, 0, "Npc");             // an actor whose id query answers 0
    AddPlayer(9, 109, "Kept");
    // The one good id stands last, so each rejected id has to be skipped without ending the loop.
    controller.nearby = {5, 6, 7, 8, 42, 9};  // 42 is not in the world
    state.Refresh(2.0f);
    ASSERT_EQ(state.contacts.size(), 1u);
    EXPECT_EQ(state.contacts[0].playerId, 109);
    EXPECT_STREQ(state.contacts[0].name, "Kept");
}

TEST_F(SharedHudStateTest, StatusValuesComeFromTheControllerAndTheMaximumIsNeverZero) {
    struct Case {
        const char* name;
        std::optional<std::array<std::uint16_t, 5>> answer;
        std::array<std::int16_t, 3> values;
        std::uint16_t health, maximum;
    };
    // The first three words answered become statusValues, the fourth health and the fifth
    // maxHealth. A maximum of 0 is raised to 1 while a health of 0 is kept; without an answer both
    // are 1, which reads as full health.
    const Case cases[] = {
        {"answered", std::array<std::uint16_t, 5>{3, 4, 5, 80, 120}, {3, 4, 5}, 80, 120},
        {"a maximum of 0", std::array<std::uint16_t, 5>{1, 2, 3, 0, 0}, {1, 2, 3}, 0, 1},
        {"not answered", std::nullopt, {0, 0, 0}, 1, 1},
    };
    float time = 0.0f;
    for (const Case& c : cases) {
        // Each case refreshes with nines first, so the unanswered one must show defaults and not
        // values left from before. Steps of 2.0 pass the interval every time.
        controller.status = std::array<std::uint16_t, 5>{9, 9, 9, 9, 9};
        state.Refresh(time += 2.0f);
        controller.status = c.answer;
        state.Refresh(time += 2.0f);
        EXPECT_EQ(state.statusValues, c.values) << c.name;
        EXPECT_EQ(state.health, c.health) << c.name;
        EXPECT_EQ(state.maxHealth, c.maximum) << c.name;
    }
}

TEST_F(SharedHudStateTest, AnIgnoredPlayerWhoIsNotNearIsFoundThroughTheControllersList) {
    AddPlayer(5, 105, "Rika");
    controller.nearby = {5};
    // 105 is near and gets a contact with bit 3 set; 777 gets none. The two ids therefore take the
    // two different ways through IsInPlayerList.
    controller.lists[3] = {105, 777};
    state.Refresh(2.0f);
    ASSERT_EQ(state.contacts.size(), 1u);

    controller.ClearAsked();
    EXPECT_TRUE(state.IsInPlayerList(105, 3));
    EXPECT_EQ(controller.AskedList(SharedHudState::SubListCount), 0) << "the contact's flags answer";
    EXPECT_TRUE(state.IsInPlayerList(777, 3));
    EXPECT_EQ(controller.AskedList(SharedHudState::SubListCount), 1);
    EXPECT_FALSE(state.IsInPlayerList(778, 3));
    EXPECT_FALSE(state.IsInPlayerList(105, 1));
    controller.lists[4] = {105};
    EXPECT_TRUE(state.IsInPlayerList(105, 4)) << "a list the flags do not hold is asked";
    // The list number travels in one byte of the request, where 300 would turn into 44 and -1 into
    // 255, so a number outside that range has to give false.
    EXPECT_FALSE(state.IsInPlayerList(105, 300));
    EXPECT_FALSE(state.IsInPlayerList(105, -1));

    // A controller that does not answer counts as one with empty lists: 777 was known only there
    // and is no longer found.
    controller.answersLists = false;
    EXPECT_FALSE(state.IsInPlayerList(777, 3));
    EXPECT_TRUE(state.IsInPlayerList(105, 3)) << "still in the cache";
}

TEST_F(SharedHudStateTest, ATeamContactGetsTheStatusOfTheActorsStatusQuery) {
    LSTPLAYER* lower = AddPlayer(5, 105, "Rika");
    LSTPLAYER* higher = AddPlayer(6, 106, "Tomas");
    SetStatus(*lower, 80, 50);
    SetStatus(*higher, 40, 90);
    controller.nearby = {5, 6};
    // List 0 is the team, and being in it is enough for the status query, with no clan set here.
    // Its order is the reverse of nearby, so contacts must be matched by id and not by position.
    controller.lists[0] = {106, 105};
    state.Refresh(2.0f);
    const HUDCONTACT* rika = Contact(105);
    const HUDCONTACT* tomas = Contact(106);
    ASSERT_TRUE(rika && tomas);
    EXPECT_EQ(tomas->statusValue1, 40);
    EXPECT_EQ(tomas->statusValue2, 90);
    EXPECT_EQ(tomas->status, 255) << "the mirror's status byte before the server sent one";
    EXPECT_EQ(tomas->flags & 1, 1);
    // A second value below the first makes both 1.
    EXPECT_EQ(rika->statusValue1, 1);
    EXPECT_EQ(rika->statusValue2, 1);

    // The next refresh takes the values again.
    SetStatus(*lower, 30, 60);
    state.Refresh(4.0f);
    EXPECT_EQ(Contact(105)->statusValue1, 30);
    EXPECT_EQ(Contact(105)->statusValue2, 60);
}

TEST_F(SharedHudStateTest, ClanMatesGetTheirStatusAndOthersOnlyTheirCharacterInformation) {
    own->info = Info(12);
    own->name = "Self";
    TestHudPlayer* mate = AddTestPlayer(5, 105, "Mate");
    mate->info = Info(12, 7);
    LSTSTATUSRECORD record;
    record.statusA = 70;
    record.statusB = 100;
    record.statusC = 3;
    // Only the second entry is marked, so a copy that stopped after the first would show.
    record.entries.resize(2);
    record.entries[1].bytes[0] = 0x5A;
    record.summary = {1, 0, 1, 0, 0, 0, 0, 0};
    record.summaryCount = 4;
    mate->statusRecord = record;
    TestHudPlayer* stranger = AddTestPlayer(6, 106, "Stranger");
    stranger->info = Info(13);
    // The stranger holds the same record as the mate, so its -1 means that it was not asked, not
    // that it had nothing to answer.
    stranger->statusRecord = record;
    LSTPLAYER* mirror = AddPlayer(7, 107, "Mirror");
    // The mirror has a valid pair of values too; they stay out because it is neither in the team
    // nor known to be in the clan.
    SetStatus(*mirror, 10, 20);
    controller.nearby = {5, 6, 7};
    state.Refresh(2.0f);

    EXPECT_EQ(state.ownInfo.requester, own.get());
    EXPECT_EQ(state.ownInfo.clanId, 12);
    ASSERT_EQ(own->infoRequesters.size(), 1u);
    EXPECT_EQ(own->infoRequesters[0], own.get()) << "the record is asked with the player's actor first";

    const HUDCONTACT* m = Contact(105);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->clanId, 12);
    EXPECT_EQ(m->faction, 7);
    EXPECT_EQ(m->extraFaction, 4);
    EXPECT_EQ(m->secondRank, 21);
    EXPECT_EQ(m->combatRank, 33);
    EXPECT_EQ(m->flag, 1) << "kept as 1 when not 0";
    EXPECT_EQ(m->statusValue1, 70);
    EXPECT_EQ(m->statusValue2, 100);
    EXPECT_EQ(m->status, 3);
    ASSERT_EQ(m->elements.size(), 2u);
    EXPECT_EQ(m->elements[1].bytes[0], 0x5A);
    EXPECT_EQ(m->summary[2], 1);
    EXPECT_EQ(m->summaryCount, 4u);
    ASSERT_EQ(mate->infoRequesters.size(), 1u);
    EXPECT_EQ(mate->infoRequesters[0], nullptr) << "a contact is asked with no requester";

    const HUDCONTACT* s = Contact(106);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->clanId, 13);
    EXPECT_EQ(s->statusValue1, -1);
    EXPECT_EQ(stranger->statusAsks, 0);

    // The mirror of a remote player answers no 48-byte record: it stays without a clan.
    const HUDCONTACT* r = Contact(107);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->clanId, 0);
    EXPECT_EQ(r->statusValue1, -1);
}

TEST_F(SharedHudStateTest, TheOwnInformationIsClearedWithTheFlagSetWhenNothingAnswers) {
    own->info = Info(12);
    state.Refresh(2.0f);
    EXPECT_EQ(state.ownInfo.clanId, 12);
    // Clan 12 was taken first, so the clearing is visible. The requester still names the actor,
    // since only its answer is missing; with no actor, further down, the requester is null as
    // well.
    own->info.reset();
    state.Refresh(4.0f);
    EXPECT_EQ(state.ownInfo.requester, own.get());
    EXPECT_EQ(state.ownInfo.clanId, 0);
    EXPECT_EQ(state.ownInfo.name, nullptr);
    EXPECT_EQ(state.ownInfo.flag, 1);
    controller.actor = nullptr;
    state.Refresh(6.0f);
    EXPECT_EQ(state.ownInfo.requester, nullptr);
    EXPECT_EQ(state.ownInfo.flag, 1);
}

TEST_F(SharedHudStateTest, AContactsNameStaysReadableAfterItsActorLeft) {
    LSTPLAYER* rika = AddPlayer(5, 105, "Rika");
    AddPlayer(6, 106, std::string(100, 'n'));
    controller.nearby = {5, 6};
    state.Refresh(2.0f);
    ASSERT_EQ(state.contacts.size(), 2u);
    // With the terminating zero that makes 64 bytes: a longer name loses its end but stays
    // terminated.
    EXPECT_EQ(std::string(Contact(106)->name), std::string(63, 'n')) << "cut to 63 characters";

    // Removed before it is deleted, so the world keeps no pointer to freed memory. The controller
    // still reports id 5 as near, so the contact is lost later because the lookup in the world
    // fails.
    world->RemoveActor(rika);
    delete rika;
    // Until the next refresh the contact stays, with its own copy of the name.
    state.Refresh(2.5f);
    ASSERT_NE(Contact(105), nullptr);
    EXPECT_STREQ(Contact(105)->name, "Rika");
    // The actor id in a contact can outlive the actor, so whoever uses it must look it up in the
    // world and accept null.
    EXPECT_EQ(world->GetActor(static_cast<std::uint32_t>(Contact(105)->actorId)), nullptr);
    state.Refresh(4.0f);
    EXPECT_EQ(Contact(105), nullptr);
}

TEST_F(SharedHudStateTest, TheControllersIdCountIsNeverReadPastTheArray) {
    AddPlayer(5, 105, "Rika");
    struct Case {
        const char* name;
        std::int32_t capacity;
        std::optional<std::int32_t> count;
        bool answers;
        std::size_t contacts;
    };
    // The count used lies between 0 and the capacity: 5000 with room for 1 is read as 1, and -3 as
    // 0. The negative case follows one that left a contact, so its 0 also shows that the old list
    // was cleared.
    const Case cases[] = {
        {"as filled", 128, std::nullopt, true, 1},
        {"more than the array", 1, 5000, true, 1},
        {"negative", 128, -3, true, 0},
        {"no answer", 128, std::nullopt, false, 0},
        {"no room", 0, std::nullopt, true, 0},
    };
    float time = 0.0f;
    for (const Case& c : cases) {
        controller.nearby = {5};
        controller.count = c.count;
        controller.answersNearby = c.answers;
        state.idCapacity = c.capacity;
        state.Refresh(time += 2.0f);
        EXPECT_EQ(state.contacts.size(), c.contacts) << c.name;
    }
}

TEST_F(SharedHudStateTest, FreeContactsEmptiesTheCache) {
    AddPlayer(5, 105, "Rika");
    controller.nearby = {5};
    state.Refresh(2.0f);
    ASSERT_EQ(state.contacts.size(), 1u);
    state.FreeContacts();
    EXPECT_TRUE(state.contacts.empty());
    // With no contact left to answer, the question goes to the controller, whose list 3 is empty
    // here.
    EXPECT_FALSE(state.IsInPlayerList(105, 3));
}

// The landed player controller answers the same blocks: the status values from its
// character part, the lists from its character system, its own actor for query kind 3.
class RealController : public BASECTRLPLAYER {
public:
    // BASEPLAYER is a virtual base, so the most derived class has to construct it; arguments that
    // BASECTRLPLAYER's own constructor gives it are ignored here.
    explicit RealController(HOSTCONTEXT* context) : BASEPLAYER(context, 22), BASECTRLPLAYER(context) { SetId(1); }
};

TEST_F(SharedHudStateTest, TheLandedControllerAnswersWhatTheRefreshAsks) {
    RealController player(&context);
    TESTCHARSYSTEM* chars = TestCharSystem(player.GetCharSystem());
    ASSERT_NE(chars, nullptr);
    // The character system's list answers: list 3 holds 105 and 777.
    const std::vector<std::uint32_t> ignored{105, 777};
    // In the 4-byte block byte 2 brings the list number and byte 3 takes the count back, 2 for
    // list 3 and 0 for others. Both handlers hold the vector by reference, so it must live as long
    // as they are called.
    chars->SetAnswer(SharedHudState::SubListCount, [&](std::int32_t size, void* data) {
        auto* bytes = static_cast<std::uint8_t*>(data);
        if (size != 4) return false;
        bytes[3] = bytes[2] == 3 ? static_cast<std::uint8_t>(ignored.size()) : 0;
        return true;
    });
    // In the 24-byte block byte 2 is the list, byte 3 the index, and the id goes back at byte 8.
    // Index 1 of list 3 gives 777; an index past the end gives 0.
    chars->SetAnswer(SharedHudState::SubListEntry, [&](std::int32_t size, void* data) {
        auto* bytes = static_cast<std::uint8_t*>(data);
        if (size != 24) return false;
        const std::uint32_t id = bytes[2] == 3 && bytes[3] < ignored.size() ? ignored[bytes[3]] : 0;
        std::memcpy(bytes + 8, &id, sizeof id);
        return true;
    });
    // Ten bytes in the order the refresh reads them: three status values, the health of 70 and a
    // maximum of 0, which the state has to raise to 1.
    std::int16_t health[5] = {4, 5, 6, 70, 0};
    ASSERT_TRUE(player.Receive(183, sizeof health, health));

    state.Init(&context, &player);
    state.Refresh(2.0f);
    EXPECT_EQ(state.statusValues, (std::array<std::int16_t, 3>{4, 5, 6}));
    EXPECT_EQ(state.health, 70);
    EXPECT_EQ(state.maxHealth, 1) << "its maximum of 0";
    // The cast makes both sides pointers to the same base part, whose address can differ from that
    // of the whole object.
    EXPECT_EQ(state.ownInfo.requester, static_cast<BASEWORLDACTOR*>(&player));
    EXPECT_TRUE(state.contacts.empty()) << "no engine world: nobody is seen";

    EXPECT_TRUE(state.IsInPlayerList(777, 3));
    EXPECT_FALSE(state.IsInPlayerList(778, 3));
    EXPECT_FALSE(state.IsInPlayerList(777, 0));
    // ASSERT, because back() on an empty list is undefined.
    ASSERT_FALSE(chars->ReceivedWithId(SharedHudState::SubListCount).empty());
    EXPECT_EQ(chars->ReceivedWithId(SharedHudState::SubListCount).back().size, 4);
    ASSERT_FALSE(chars->ReceivedWithId(SharedHudState::SubListEntry).empty());
    EXPECT_EQ(chars->ReceivedWithId(SharedHudState::SubListEntry).back().size, 24);
}

}  // namespace sharedhudstatetest
