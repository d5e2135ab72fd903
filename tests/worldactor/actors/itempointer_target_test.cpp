// What the item pointer hands the local player's HUD: the record of the actor under the
// cross-hair (its name, id, kind, health and, for team and clan mates, its status), a
// record that ends the target when nothing with a name is pointed at, and the character
// checks behind the two flags.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gamebase/WorldActor/netobject.h"
#include "iface/sharedhudstate.h"
#include "tests/support/forcesworld.h"
#include "worldactor/actors/itempointer.h"
#include "worldactor/player/lstplayer.h"

namespace itempointertarget {

// Within the height of a Character's box (0 to 75), so a level line at this height meets every
// body standing on the floor. Above 75 it would pass over them all.
constexpr float kEyeHeight = 50.0f;

// An eye at x 0 looking level along +x. The argument picks the lane: a body reaches 15 to each
// side of its z, so actors at z 0 and z 100 are never on the same line.
kvTransform AlongX(float z = 0.0f) {
    kvTransform eye;
    const kvVector3 left{0, 0, -1}, up{0, 1, 0}, forward{1, 0, 0};
    kvTransform_SetFromAxes(&eye, &left, &up, &forward);
    eye.Translation = kvVector3{0, kEyeHeight, z};
    return eye;
}

// The local player as the pointer asks it: its character (clan), its hostility, the
// team question of its character system, and the HUD records it is handed.
class Owner : public BASEWORLDACTOR {
public:
    explicit Owner(HOSTCONTEXT* context) : BASEWORLDACTOR(context) { SetId(1); }
    // Stands in for the player's answers: 1 for a message it knows at exactly the expected size, 0
    // for everything else. The size is compared before the cast, so a buffer of another size is
    // never written to.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == ITEMPOINTER::MsgCharInfo && size == static_cast<std::int32_t>(sizeof(HUDCHARINFO))) {
            ++characterAsks;
            static_cast<HUDCHARINFO*>(data)->clanId = clan;
            return 1;
        }
        if (code == ITEMPOINTER::MsgHostility && size == 1) {
            *static_cast<std::uint8_t*>(data) = hostile;
            return 1;
        }
        // The 16-byte question carries a 16-bit sub code at offset 0 and a 32-bit id at offset 4.
        // Both are copied out with memcpy, since the untyped buffer promises no alignment.
        if (code == ITEMPOINTER::MsgCharSystem && size == 16) {
            std::uint16_t sub = 0;
            std::int32_t id = 0;
            std::memcpy(&sub, data, sizeof sub);
            std::memcpy(&id, static_cast<const std::byte*>(data) + 4, sizeof id);
            return sub == ITEMPOINTER::SubInTeam && team.count(id) ? 1 : 0;
        }
        if (code == ITEMPOINTER::MsgHudTarget && size == static_cast<std::int32_t>(sizeof(AUXTARGETINFO))) {
            // Kept as a copy, so a test can look at each record as it was when sent, whatever the
            // pointer does to its own record afterwards.
            sent.push_back(*static_cast<const AUXTARGETINFO*>(data));
            return 1;
        }
        return 0;
    }

    std::int32_t clan = 0;
    std::uint8_t hostile = 0;
    // Holds character ids, not actor ids: the test with team mates gives actor 402 the character
    // id 5402 and puts 5402 in here.
    std::set<std::int32_t> team;
    std::vector<AUXTARGETINFO> sent;
    int characterAsks = 0;
};

// A character of the world with a body 30 wide and 75 high, of an actor kind.
class Character : public NETOBJECT {
public:
    Character(HOSTCONTEXT* context, std::uint32_t id, std::uint16_t kind, const kvVector3& at)
        : NETOBJECT(context, kind) {
        SetId(id);
        position = at;
        // The box is relative to the position: a body at x 200 covers x 185 to 215 and z -15 to
        // 15.
        boxMin = kvVector3{-15, 0, -15};
        boxMax = kvVector3{15, 75, 15};
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // Counted before the size and the switches are looked at, so a refused question counts
        // too. A count of 0 therefore proves the message was never sent.
        ++asked[code];
        switch (code) {
        // The answer is a pointer, hence size 8, and it points into this actor's own string. It
        // holds only until name is changed or the actor is deleted.
        case ITEMPOINTER::MsgName:
            if (size != 8 || !answersName) return 0;
            *static_cast<const char**>(data) = name.c_str();
            return 1;
        case ITEMPOINTER::MsgCharInfo:
            if (size != static_cast<std::int32_t>(sizeof(HUDCHARINFO)) || !answersCharacter) return 0;
            static_cast<HUDCHARINFO*>(data)->clanId = clan;
            return 1;
        case ITEMPOINTER::MsgCharacterId:
            if (size != 4) return 0;
            std::memcpy(data, &characterId, 4);
            return 1;
        case ITEMPOINTER::MsgNpcFlag:
            if (size != 1) return 0;
            *static_cast<std::uint8_t*>(data) = npcFlag;
            return 1;
        case ITEMPOINTER::MsgStatus:
            if (size != static_cast<std::int32_t>(sizeof(LSTSTATUSRECORD)) || !answersStatus) return 0;
            *static_cast<LSTSTATUSRECORD*>(data) = status;
            return 1;
        case ITEMPOINTER::MsgHealth:
            if (size != 8) return 0;
            std::memcpy(data, health, sizeof health);
            return 1;
        default: return 0;
        }
    }

    std::string name = "Vesna";
    // Switched off, these make the actor return 0 for that message and leave the buffer untouched,
    // as an actor that doesn't know the message would.
    bool answersName = true;
    bool answersCharacter = true;
    bool answersStatus = true;
    std::int32_t clan = 0;
    std::int32_t characterId = 0;
    std::uint8_t npcFlag = 0;
    // Current and maximum health for the 8-byte health message. The tests put other numbers in the
    // status record (33 of 99, 5 of 50), so the health in a HUD record shows which of the two
    // answers it came from.
    std::int32_t health[2] = {70, 120};
    LSTSTATUSRECORD status;
    std::map<std::uint32_t, int> asked;
};

class ItemPointerTarget : public ::testing::Test {
protected:
    // Makes owner the local player, which is what lets its pointer send HUD records and check
    // characters. The destructor takes it back first, because owner is destroyed before world and
    // the context would be left pointing at a dead object.
    ItemPointerTarget() { world.context.controlledActor = &owner; }
    ~ItemPointerTarget() override { world.context.controlledActor = nullptr; }

    // In the world's table and grid; the world owns it.
    Character* Add(std::uint32_t id, std::uint16_t kind, const kvVector3& at, std::uint16_t mask = 0) {
        // The world takes ownership only when AddActor succeeds, so a refused actor is deleted
        // here. Callers have to check for null, as the failure added here doesn't stop the test.
        auto* actor = new Character(&world.context, id, kind, at);
        actor->SetTypeMask(mask);
        if (!world.world->AddActor(actor)) {
            delete actor;
            ADD_FAILURE() << "actor " << id << " not added";
            return nullptr;
        }
        world.world->GetWorldGrid()->LinkActor(actor->GetGridNode(), 0.0f, at);
        return actor;
    }
    // The last record the HUD was handed.
    const AUXTARGETINFO& Last() const { return owner.sent.back(); }

    // Only a floor with its top at y 0 and no walls, so a level line at eye height can be stopped
    // by nothing but an actor. Declared before owner and pointer, which both keep the address of
    // its context.
    testsupport::ForcesWorld world{"texture w gfx/test/w.bmp 64 64\n"
                                   "brush 0 solid -512 -16 -512 1024 0 512 w w w w w w\n",
                                   false};
    Owner owner{&world.context};
    ITEMPOINTER pointer{&world.context, &owner};
};

TEST_F(ItemPointerTarget, TheHudIsHandedTheNameIdKindAndHealthOfWhatIsPointedAtEveryFrame) {
    Character* target = Add(300, 21, {200, 0, 0});
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(pointer.UpdatePointedActor(AlongX(), 3, 4.0f));
    ASSERT_EQ(owner.sent.size(), 1u);
    EXPECT_EQ(Last().name, "Vesna");
    EXPECT_EQ(Last().actorId, 300);
    EXPECT_EQ(Last().kind, 21);
    EXPECT_FLOAT_EQ(Last().time, 4.0f);
    // The actor's own position, not the point where the line meets its box, which would be x 185.
    EXPECT_FLOAT_EQ(Last().position.X, 200.0f);
    EXPECT_EQ(Last().health, 70);
    EXPECT_EQ(Last().maxHealth, 120);
    EXPECT_EQ(Last().flagA, 0);
    EXPECT_EQ(Last().flagB, 0);
    EXPECT_EQ(target->asked[ITEMPOINTER::MsgStatus], 0) << "a stranger's status is not asked";
    EXPECT_EQ(pointer.GetPointed(), target);
    // The next frame again, with its own time: the HUD keeps the target alive by it.
    pointer.PreRender(AlongX(), 3, 4.02f);
    ASSERT_EQ(owner.sent.size(), 2u);
    EXPECT_EQ(Last().actorId, 300);
    EXPECT_FLOAT_EQ(Last().time, 4.02f);
}

TEST_F(ItemPointerTarget, FlagAForATeamMateFlagBForAClanMateAndThenTheStatusRecord) {
    struct Case {
        const char* what;
        std::int32_t ownClan, theirClan;
        bool inTeam;
        bool answersCharacter;
        std::uint8_t flagA, flagB;
    } const cases[] = {
        {"stranger", 7, 8, false, true, 0, 0},
        {"clan mate", 7, 7, false, true, 0, 1},
        {"team mate of another clan", 7, 8, true, true, 1, 0},
        {"both", 7, 7, true, true, 1, 1},
        {"no clan is no clan mate", 0, 0, false, true, 0, 0},
        {"a faction (negative) is no clan", -5, -5, false, true, 0, 0},
        {"no character answer, no check", 7, 7, true, false, 0, 0},
    };
    // Each case gets a new actor and a clock only 0.1 further on. All seven fit into 0.6 seconds,
    // less than the two-second check interval, so they also show that a new target is checked at
    // once.
    std::uint32_t id = 400;
    float time = 10.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Character* target = Add(id, 21, {200, 0, 0});
        ASSERT_NE(target, nullptr);
        target->clan = c.theirClan;
        target->characterId = 5000 + static_cast<std::int32_t>(id);
        target->answersCharacter = c.answersCharacter;
        target->status.statusA = 33;
        target->status.statusB = 99;
        LSTSTATUSENTRY entry;
        // The kind is stored low byte first: 0x0F * 256 + 0xC9 = 3840 + 201 = 4041.
        entry.bytes[6] = 0xC9;  // kind 4041
        entry.bytes[7] = 0x0F;
        entry.bytes[10] = 12;   // remaining
        target->status.entries = {entry};
        // The first six values come back as statusFlags. The two nines lie past them and must not
        // show up; summaryCount comes back as drugValue.
        target->status.summary = {1, 0, 1, 0, 0, 1, 9, 9};
        target->status.summaryCount = 4;
        owner.clan = c.ownClan;
        owner.team = c.inTeam ? std::set<std::int32_t>{target->characterId} : std::set<std::int32_t>{};
        ASSERT_TRUE(pointer.UpdatePointedActor(AlongX(), 3, time));
        EXPECT_EQ(Last().actorId, static_cast<std::int32_t>(id));
        EXPECT_EQ(Last().flagA, c.flagA);
        EXPECT_EQ(Last().flagB, c.flagB);
        // One flag of either sort is enough for the status record to be asked, and its health then
        // replaces the 70 of 120 from the health message.
        if (c.flagA || c.flagB) {
            EXPECT_EQ(Last().health, 33) << "from the status record";
            EXPECT_EQ(Last().maxHealth, 99);
            ASSERT_EQ(Last().effects.size(), 1u);
            EXPECT_EQ(Last().effects[0].kind, 4041);
            EXPECT_EQ(Last().effects[0].remaining, 12);
            EXPECT_EQ(Last().statusFlags, (std::array<std::uint8_t, 6>{1, 0, 1, 0, 0, 1}));
            EXPECT_EQ(Last().drugValue, 4);
        } else {
            EXPECT_EQ(Last().health, 70) << "from message 48";
            EXPECT_TRUE(Last().effects.empty());
            EXPECT_EQ(target->asked[ITEMPOINTER::MsgStatus], 0);
        }
        // Out of the line for the next case.
        target->SetPosition(kvVector3{-5000, 0, 5000});
        world.world->GetWorldGrid()->LinkActor(target->GetGridNode(), 0.0f, target->GetPosition());
        ++id;
        time += 0.1f;
    }
}

TEST_F(ItemPointerTarget, TheKindIsTheActorsTypeAndNonPlayersAreAskedTheirOwnFlagInstead) {
    struct Case {
        const char* what;
        bool netObject;
        std::uint16_t kind;
        std::uint8_t npcFlag;
        std::int32_t expectKind;
        bool characterChecked, statusAsked;
    } const cases[] = {
        {"a player", true, 21, 0, 21, true, false},
        {"a non-player", true, 31, 0, 31, false, false},
        {"a non-player with its flag", true, 31, 1, 31, false, true},
        {"an actor of no kind", true, 0, 0, 0, false, false},
    };
    std::uint32_t id = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Character* target = Add(id, c.kind, {200, 0, 0});
        ASSERT_NE(target, nullptr);
        target->npcFlag = c.npcFlag;
        target->status.statusA = 5;
        target->status.statusB = 50;
        // The owner's count runs on through all cases, so only its growth during this update tells
        // whether this target was checked.
        const int asksBefore = owner.characterAsks;
        ASSERT_TRUE(pointer.UpdatePointedActor(AlongX(), 3, 1.0f + static_cast<float>(id - 500)));
        EXPECT_EQ(Last().kind, c.expectKind);
        EXPECT_EQ(owner.characterAsks > asksBefore, c.characterChecked);
        // Exactly one of the two questions is put: kind 21 leads to the character check, kinds 31
        // and 0 to the actor's own flag. Only a set flag then leads to the status record.
        EXPECT_EQ(target->asked[ITEMPOINTER::MsgNpcFlag] > 0, !c.characterChecked);
        EXPECT_EQ(target->asked[ITEMPOINTER::MsgStatus] > 0, c.statusAsked);
        EXPECT_EQ(Last().health, c.statusAsked ? 5 : 70);
        target->SetPosition(kvVector3{-5000, 0, 5000});
        world.world->GetWorldGrid()->LinkActor(target->GetGridNode(), 0.0f, target->GetPosition());
        ++id;
    }
}

TEST_F(ItemPointerTarget, NothingHiddenOrNamelessEndsTheTarget) {
    // Nothing ahead.
    EXPECT_FALSE(pointer.UpdatePointedActor(AlongX(), 3, 1.0f));
    // Finding nothing still sends a record. Id -1 and an empty name are what end the target on the
    // HUD.
    ASSERT_EQ(owner.sent.size(), 1u);
    EXPECT_EQ(Last().actorId, -1);
    EXPECT_TRUE(Last().name.empty());
    // A hidden actor is looked through.
    Character* hidden = Add(600, 21, {200, 0, 0}, ITEMPOINTER::HiddenMask);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(pointer.UpdatePointedActor(AlongX(), 3, 1.1f));
    EXPECT_EQ(Last().actorId, -1);
    EXPECT_EQ(hidden->asked[ITEMPOINTER::MsgName], 0);
    // An actor without a name, or with an empty one, is hit but not pointed at.
    Character* nameless = Add(601, 21, {200, 0, 100});
    ASSERT_NE(nameless, nullptr);
    // First the name message goes unanswered, then it is answered with an empty string. Both times
    // the update returns true because a body was hit, yet nothing counts as pointed at.
    for (bool answers : {false, true}) {
        nameless->answersName = answers;
        nameless->name = "";
        EXPECT_TRUE(pointer.UpdatePointedActor(AlongX(100), 3, 1.2f));
        EXPECT_EQ(Last().actorId, -1);
        EXPECT_EQ(pointer.GetPointed(), nullptr);
    }
    EXPECT_EQ(owner.characterAsks, 0);
}

TEST_F(ItemPointerTarget, LosingTheTargetClearsTheRecordAndNoFlagCarriesOverToTheNextOne) {
    Character* mate = Add(700, 21, {200, 0, 0});
    Character* stranger = Add(701, 21, {200, 0, 100});
    ASSERT_TRUE(mate && stranger);
    owner.clan = 7;
    mate->clan = 7;
    stranger->clan = 8;
    ASSERT_TRUE(pointer.UpdatePointedActor(AlongX(), 3, 1.0f));
    EXPECT_EQ(Last().flagB, 1);
    // Straight from the clan mate to the stranger, within the check interval.
    ASSERT_TRUE(pointer.UpdatePointedActor(AlongX(100), 3, 1.2f));
    // Only 0.2 seconds after the clan mate was checked: the interval belongs to one character, so
    // a change of target has to bring a new check and clear the old flag.
    EXPECT_EQ(Last().actorId, 701);
    EXPECT_EQ(Last().flagB, 0) << "the clan mate's flag stays with the clan mate";
    EXPECT_EQ(Last().health, 70);
    // Away from both: the record that ends the target.
    EXPECT_FALSE(pointer.UpdatePointedActor(AlongX(300), 3, 1.4f));
    // The line at z 300 is far outside both boxes, the nearer of which ends at z 115. The ending
    // record still carries the time of its own frame.
    EXPECT_EQ(Last().actorId, -1);
    EXPECT_EQ(Last().flagA, 0);
    EXPECT_EQ(Last().flagB, 0);
    EXPECT_EQ(Last().health, -1);
    EXPECT_TRUE(Last().name.empty());
    EXPECT_FLOAT_EQ(Last().time, 1.4f);
    EXPECT_EQ(pointer.GetPointed(), nullptr);
    // Back on the clan mate: flagged again at once.
    ASSERT_TRUE(pointer.UpdatePointedActor(AlongX(), 3, 1.5f));
    // Half a second after the first check, so losing the target must also have dropped the wait
    // for the next one.
    EXPECT_EQ(Last().flagB, 1);
}

TEST_F(ItemPointerTarget, TheSameCharacterIsCheckedAgainOnlyAfterTwoSeconds) {
    Character* target = Add(800, 21, {200, 0, 0});
    ASSERT_NE(target, nullptr);
    owner.clan = 7;
    target->clan = 7;
    // The check at 1.0 holds for the frames at 1.5 and 2.9, the last being 1.9 seconds on. At 3.1
    // it is 2.1 seconds old and the owner is asked again, which is when the changed clan shows.
    for (float t : {1.0f, 1.5f, 2.9f}) pointer.UpdatePointedActor(AlongX(), 3, t);
    EXPECT_EQ(owner.characterAsks, 1);
    target->clan = 9;  // left the clan
    pointer.UpdatePointedActor(AlongX(), 3, 3.1f);
    EXPECT_EQ(owner.characterAsks, 2);
    EXPECT_EQ(Last().flagB, 0);
}

TEST_F(ItemPointerTarget, APointerOfAnotherActorSendsNothingAndChecksNoCharacter) {
    Character* target = Add(900, 21, {200, 0, 0});
    ASSERT_NE(target, nullptr);
    owner.clan = 7;
    target->clan = 7;
    // Has the same id as owner but is not the context's controlled actor, so the id can't be what
    // decides who gets HUD records.
    Owner other(&world.context);
    ITEMPOINTER drone(&world.context, &other);
    EXPECT_TRUE(drone.UpdatePointedActor(AlongX(), 3, 1.0f));
    EXPECT_TRUE(other.sent.empty());
    EXPECT_EQ(other.characterAsks, 0);
    // The pointer still fills its own record with id and name. Flag B stays 0 although the target
    // shares the local player's clan, as no check is made for this pointer.
    EXPECT_EQ(drone.GetRecord().actorId, 900);
    EXPECT_EQ(drone.GetRecord().name, "Vesna");
    EXPECT_EQ(drone.GetRecord().flagB, 0);
    EXPECT_TRUE(owner.sent.empty());
}

}  // namespace itempointertarget
