// Damage and hit zones of the player: the zone from the hit height, the decision whether
// a damage counts (applier, vehicles, drones, message 42, blockers on the line traced
// through a real world), scaling by settings, effects and resistances, the notifications
// the player sends itself, push and effect entries, and dying: which way the body falls
// and the score sent in world kind 2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "engine/World/cellmap.h"
#include "engine/World/world.h"
#include "fx/particlesys.h"
#include "fx/recordedworldgfx.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldgfxfactory.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/forcesworld.h"
#include "tests/support/recordingsender.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/testactors.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/player/playerappmgr.h"
#include "tests/support/damagerecord.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/playertempeffect.h"
#include "worldactor/shot/resistanceinfo.h"

namespace {

// The eight bytes of message 46: the amount, negative for a loss, then four single bytes. The
// defaulted comparison lets a test compare whole lists of notifications.
struct Note {
    std::int32_t amount;
    BYTE notHuman, first, second, kind;
    bool operator==(const Note&) const = default;
};

// GoogleTest finds this by the type's namespace and uses it when a comparison fails. The bytes are
// widened to int, or they would be printed as characters.
void PrintTo(const Note& n, std::ostream* out) {
    *out << "{" << n.amount << ", " << int{n.notHuman} << ", " << int{n.first} << ", " << int{n.second} << ", "
         << int{n.kind} << "}";
}

// What the player tells itself, and the answers of a scripted character where asked.
class DamagePlayer : public BASEPLAYER {
public:
    // The mask and box are set after Init, so they are the ones a test works with. The box is 75
    // high, the body height that the zone limits are worked out from.
    DamagePlayer(HOSTCONTEXT* context, std::uint32_t id, std::uint16_t mask = WATYPE_PLAYER) : BASEPLAYER(context) {
        SetId(id);
        SetAppState(std::make_unique<PLAYERAPPMGR>());
        Init(0, 0, PLAYERAPPEARANCE{});
        SetTypeMask(mask);
        SetBox(kvVector3{-15, 0, -15}, kvVector3{15, 75, 15});
    }
    void SetBox(const kvVector3& minimum, const kvVector3& maximum) {
        boxMin = minimum;
        boxMax = maximum;
    }
    // Opens the protected effect list to the tests, which hand over effects made with new and do
    // not delete them.
    void Append(PLAYERTEMPEFFECT* effect) { tempEffects.Append(effect); }
    // Notifications 46, 47 and 108 are kept here and not passed on to BASEPLAYER, so one player
    // can take hit after hit and each test sees exactly what was sent. Other messages go on to the
    // real player unless an answer was scripted.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        const auto* bytes = static_cast<const BYTE*>(data);
        if (code == 46 && size == 8) {
            Note note{};
            std::memcpy(&note.amount, bytes, 4);
            note.notHuman = bytes[4];
            note.first = bytes[5];
            note.second = bytes[6];
            note.kind = bytes[7];
            notes.push_back(note);
            return 0;
        }
        if (code == 47 || code == 108) {
            // The bytes are copied because the data belongs to the sender and may be gone after
            // the call.
            sent.push_back({code, std::vector<BYTE>(bytes, bytes + size)});
            return 1;
        }
        // These two answers say yes without filling in any data; for the target the decision rests
        // on the return value.
        if (code == 42 && answers42) return 1;
        if (code == 8026 && answers8026) return 1;
        // With a score id of -1 the question goes on to the base class; 0 is an answer of its own,
        // which the score test uses.
        if (code == 147 && size == 4 && scoreId >= 0) {
            std::memcpy(data, &scoreId, 4);
            return 1;
        }
        return BASEPLAYER::ProcessMessage(code, size, data);
    }
    std::vector<Note> notes;
    std::vector<std::pair<std::uint32_t, std::vector<BYTE>>> sent;
    bool answers42 = false;
    bool answers8026 = false;
    std::int32_t scoreId = -1;
};

// Whoever applies a damage: a player, a drone, a vehicle or a scripted character, with
// the answers each gives.
class Applier : public BASEWORLDACTOR {
public:
    Applier(HOSTCONTEXT* context, std::uint32_t id, std::uint16_t mask, const kvVector3& at = {0, 0, 0})
        : BASEWORLDACTOR(context) {
        SetId(id);
        SetTypeMask(mask);
        position = at;
        boxMin = kvVector3{-15, 0, -15};
        boxMax = kvVector3{15, 75, 15};
    }
    // The top of the box is what a blocker's height is judged by, apart from the engine actor's
    // own box that the line has to hit.
    void SetTop(float top) { boxMax.Y = top; }
    // Each answer checks the message's size before it writes, and gives none until its field has
    // been set, so a plain Applier behaves as an ordinary actor.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 12000 && size == 1 && drone >= 0) {
            *static_cast<BYTE*>(data) = static_cast<BYTE>(drone);
            return 1;
        }
        // The owner is given out for a drone value of 0 as well, so the case of an actor that says
        // it is no drone differs from a real drone in that one byte alone.
        if (code == 8026 && size == 8 && drone >= 0) {
            *static_cast<void**>(data) = owner;
            return 1;
        }
        if (code == 42 && size == 20 && answers42) {
            std::memcpy(data, record42, 20);
            return 1;
        }
        if (code == 8025 && size == 8 && vehicle) {
            // Sub-code 25: the seat actor's id at byte 4.
            if (static_cast<BYTE*>(data)[0] != 25) return 0;
            // The pointer is held as void and read back as BASEWORLDACTOR, so it must have been
            // converted to exactly that type when it was stored.
            const std::uint32_t seat = static_cast<BASEWORLDACTOR*>(vehicle)->GetId();
            std::memcpy(static_cast<BYTE*>(data) + 4, &seat, 4);
            return 1;
        }
        if (code == 147 && size == 4 && scoreId >= 0) {
            std::memcpy(data, &scoreId, 4);
            return 1;
        }
        if (code == 1001 && size == 8 && name) {
            *static_cast<const char**>(data) = name;
            return 1;
        }
        return BASEWORLDACTOR::ProcessMessage(code, size, data);
    }
    int drone = -1;  // the answer to 12000; -1 none
    void* owner = nullptr;
    bool answers42 = false;
    BYTE record42[20] = {};
    // Kept as void; convert to BASEWORLDACTOR before assigning, as the line tests do, since the
    // seat answer reads it back as that type.
    void* vehicle = nullptr;
    std::int32_t scoreId = -1;
    const char* name = nullptr;

    // Fills the 20-byte record of message 42: a number at byte 8 and two single bytes at 16 and
    // 17. The rest stays zero.
    void Answer42(std::int32_t number, BYTE b16, BYTE b17) {
        answers42 = true;
        std::memcpy(record42 + 8, &number, 4);
        record42[16] = b16;
        record42[17] = b17;
    }
};

// The usual damage of these tests: a single energy entry of kind 0 with 10 points, so an unscaled
// hit shows up as a notification of -10. By default it is an area hit, which needs no height.
DAMAGEINFO Hit(BASEWORLDACTOR* applier, BYTE sourceKind = DAMAGEINFO::TypeArea, BYTE height = 0) {
    DAMAGEINFO damage(1.0f, applier, 1.0f, sourceKind);
    damage.Height = height;
    testsupport::AddDamageEnergy(damage, 0, 10.0f);
    return damage;
}

// --- hit zones

TEST(PlayerDamageZone, TheHitHeightGivesTheZoneOnA75HighBody) {
    HOSTCONTEXT context{};
    DamagePlayer player(&context, 5);
    Applier shooter(&context, 9, WATYPE_PLAYER);
    // The height counts in steps of 3 units, so 13 means 39 above the feet. On a 75 high body the
    // legs end at half, 37.5, and the torso at seven eighths, 65.625. The head goes on to 25 above
    // the body, below 100: 33 gives 99 and counts, 34 gives 102 and does not.
    struct {
        const char* name;
        BYTE source, height;
        bool counts;
        BYTE zone;
    } const cases[] = {
        {"height 0 (e 0 above -25): legs", 1, 0, true, BASEPLAYER::ZoneLegs},
        {"height 9 (e 27, below 37.5): legs", 2, 9, true, BASEPLAYER::ZoneLegs},
        {"height 13 (e 39): torso", 1, 13, true, BASEPLAYER::ZoneTorso},
        {"height 20 (e 60, up to 65.625): torso", 1, 20, true, BASEPLAYER::ZoneTorso},
        {"height 22 (e 66): head", 2, 22, true, BASEPLAYER::ZoneHead},
        {"height 33 (e 99, below 100): head", 1, 33, true, BASEPLAYER::ZoneHead},
        {"height 34 (e 102, not below 100): refused", 1, 34, false, 0},
        {"an area hit is every zone", 3, 34, true, BASEPLAYER::ZoneAll},
        {"another kind keeps the zone it was given", 4, 34, true, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAMAGEINFO damage = Hit(&shooter, c.source, c.height);
        // 7 is none of the zones expected from a height, so the case of another source kind can
        // show that the value was left alone.
        BYTE zone = 7;
        EXPECT_EQ(player.GetHitZone(&damage, &zone), c.counts);
        // For a refused hit the zone has no meaning and is not looked at.
        if (c.counts) {
            EXPECT_EQ(zone, c.zone);
        }
        player.notes.clear();
        // The same damage through the whole path: a hit refused by its zone must make ApplyDamage
        // answer false and send no notification.
        EXPECT_EQ(player.ApplyDamage(1.0f, &damage, 1.0f, nullptr, 0.0f), c.counts);
        EXPECT_EQ(player.notes.size(), c.counts ? 1u : 0u);
    }
    // The player's own damage is the torso, at any height.
    DAMAGEINFO own = Hit(&player, DAMAGEINFO::TypeCollision, 200);
    // Height 200 would be 600 units up and refused for anyone else, but the player's own damage is
    // not measured by height.
    BYTE zone = 7;
    EXPECT_TRUE(player.GetHitZone(&own, &zone));
    EXPECT_EQ(zone, BASEPLAYER::ZoneTorso);
}

// --- whether a damage counts

struct VerifyCase {
    const char* name;
    std::uint16_t targetMask;
    bool applier;
    std::uint16_t applierMask;
    BYTE check;         // the applier-check flag
    int drone;          // the applier's answer to 12000, -1 none
    bool ownedByTarget;  // the drone's owner
    // The applier's answer to message 42 and the three values in it that the decision looks at.
    // They have no effect while answers42 is false.
    bool answers42;
    std::int32_t number42;
    BYTE b16, b17;
    // What the target itself answers. These two matter when a vehicle is the applier.
    bool targetAnswers42, targetAnswers8026;
    bool counts;
};

TEST(PlayerDamageVerify, TheApplierVehiclesDronesAndMessage42Decide) {
    // P alone is a player on foot; P with V is the target that also carries the vehicle bit, which
    // starts the stricter rules.
    constexpr std::uint16_t P = WATYPE_PLAYER, V = BASEPLAYER::WATYPE_VEHICLE;
    // With the check on, a target with the vehicle bit takes damage from its own drone, or from an
    // applier whose message 42 gives a number other than 0, byte 16 clear and byte 17 neither 3
    // nor 4. A vehicle hurts a player who answers 42 but not 8026. With the check off, the vehicle
    // bit does not stop the damage.
    const VerifyCase cases[] = {
        {"a player hits a player", P, true, P, 1, -1, false, false, 0, 0, 0, false, false, true},
        {"no applier", P, false, 0, 1, -1, false, false, 0, 0, 0, false, false, true},
        {"no applier on a vehicle", P | V, false, 0, 1, -1, false, false, 0, 0, 0, false, false, false},
        {"no applier on a vehicle, unchecked", P | V, false, 0, 0, -1, false, false, 0, 0, 0, false, false, true},
        {"a vehicle hits a player", P, true, V, 1, -1, false, false, 0, 0, 0, false, false, false},
        {"a vehicle hits a scripted character", P, true, V, 1, -1, false, false, 0, 0, 0, true, false, true},
        {"a vehicle hits one that also rides", P, true, V, 1, -1, false, false, 0, 0, 0, true, true, false},
        {"a drone of the vehicle's own", P | V, true, P, 1, 1, true, false, 0, 0, 0, false, false, true},
        {"a drone of another", P | V, true, P, 1, 1, false, false, 0, 0, 0, false, false, false},
        {"an actor saying it is no drone", P | V, true, P, 1, 0, true, false, 0, 0, 0, false, false, false},
        {"a character with a number", P | V, true, P, 1, -1, false, true, 5, 0, 0, false, false, true},
        {"a character with number 0", P | V, true, P, 1, -1, false, true, 0, 0, 0, false, false, false},
        {"a character with byte 16 set", P | V, true, P, 1, -1, false, true, 5, 1, 0, false, false, false},
        {"a character of kind 3", P | V, true, P, 1, -1, false, true, 5, 0, 3, false, false, false},
        {"a character of kind 4", P | V, true, P, 1, -1, false, true, 5, 0, 4, false, false, false},
        {"a character of kind 2", P | V, true, P, 1, -1, false, true, 5, 0, 2, false, false, true},
        {"no answer at all", P | V, true, P, 1, -1, false, false, 0, 0, 0, false, false, false},
        {"unchecked on a vehicle", P | V, true, P, 0, -1, false, false, 0, 0, 0, false, false, true},
        {"a vehicle hits a vehicle", P | V, true, V, 1, -1, false, false, 0, 0, 0, false, false, false},
    };
    for (const VerifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A bare context without a world, so nothing can stand on the line and the outcome depends
        // on the two actors alone.
        HOSTCONTEXT context{};
        DamagePlayer target(&context, 5, c.targetMask);
        target.answers42 = c.targetAnswers42;
        target.answers8026 = c.targetAnswers8026;
        Applier applier(&context, 9, c.applierMask, kvVector3{100, 0, 0});
        applier.drone = c.drone;
        // Both sides are converted to BASEWORLDACTOR first, so the void pointer compares equal to
        // the target's when the target is the owner.
        applier.owner = c.ownedByTarget ? static_cast<BASEWORLDACTOR*>(&target) : static_cast<BASEWORLDACTOR*>(&applier);
        if (c.answers42) applier.Answer42(c.number42, c.b16, c.b17);
        // Without an applier the damage carries null, which is a case of its own: it counts
        // against a player on foot and is refused for a checked vehicle target.
        DAMAGEINFO damage = Hit(c.applier ? &applier : nullptr);
        damage.IsAggressive = c.check;
        EXPECT_EQ(target.VerifyDamageInfo(&damage), c.counts);
        // Asked a second time through ApplyDamage, which has to come to the same decision and
        // return it.
        EXPECT_EQ(target.ApplyDamage(1.0f, &damage, 1.0f, nullptr, 0.0f), c.counts);
    }
    HOSTCONTEXT context{};
    DamagePlayer target(&context, 5, P | V);
    // A null damage is refused, not followed.
    EXPECT_FALSE(target.VerifyDamageInfo(nullptr));
    DAMAGEINFO own = Hit(&target);
    EXPECT_TRUE(target.VerifyDamageInfo(&own)) << "the player's own damage always counts";
}

// The line between target and applier through a real world: a floor, a wall across the
// line at x 400 (the static world, which blocks nothing) and engine actors between.
class PlayerDamageLine : public ::testing::Test {
protected:
    // Takes each engine actor out of the world before destroying it. The line test also calls this
    // by hand after each of its cases.
    void TearDown() override {
        for (kvActor* actor : actors) {
            kvWorld_RemoveActor(world.engineWorld(), actor);
            kvActor_Destroy(&actor);
        }
    }
    // An engine actor at x 150 with its owner's box from 0 to top.
    Applier* Blocker(std::uint16_t mask, float top) {
        // Owners get ids from 70 up, clear of the target's and appliers' ids. They stay in the
        // list until the fixture goes, so an engine actor's user data never points to a deleted
        // owner during a test.
        blockers.push_back(std::make_unique<Applier>(&world.context, 70 + static_cast<std::uint32_t>(blockers.size()),
                                                     mask, kvVector3{150, 0, 0}));
        Applier* owner = blockers.back().get();
        owner->SetTop(top);
        kvActor* actor = TestActor_Create(definition.Def());
        EXPECT_NE(actor, nullptr);
        // The box the line is tested against, x 140 to 160. The owner's box set above gives the
        // height for the comparison afterwards; the two can differ, as one test makes them.
        actor->ExtBox = {kvVector3{140, 0, -10}, kvVector3{160, top, 10}};
        actor->ExtBoxBone = -1;
        // Stored as BASEWORLDACTOR because user data is an untyped pointer and has to be read back
        // as the type it was stored as.
        kvActor_SetUserData(actor, static_cast<BASEWORLDACTOR*>(owner));
        EXPECT_EQ(kvWorld_AddActor(world.engineWorld(), actor, 8, 1), 1);
        // Adding binds the actor to the world's cells; a line check finds it once placed.
        const kvVector3 at{150, 0, 0};
        CellMap_PlaceActor(world.engineWorld()->ActorCells, actor, &at);
        // Remembered so that TearDown can remove it; the world would otherwise still hold an actor
        // whose definition is gone.
        actors.push_back(actor);
        return owner;
    }

    testsupport::ForcesWorld world{"texture w gfx/test/w.bmp 64 64\n"
                                   "brush 0 solid -512 -16 -512 1024 0 512 w w w w w w\n"
                                   "brush 0 solid 400 0 -512 420 40 512 w w w w w w\n",
                                   false};
    TestActorDef definition;
    std::vector<kvActor*> actors;
    std::vector<std::unique_ptr<Applier>> blockers;
};

TEST_F(PlayerDamageLine, BlockersOnTheLineDecideByTheirBitsTheirHeightAndTheAppliersVehicle) {
    // The line runs at y 30 from x 0 to 300, so even the barrier of 50 is hit. It blocks when its
    // top is above the applier's 75; equal height does not. Bits 0x1, 0x10, 0x20 and 0x100, source
    // kind 4 and causes 5 and 6 let the damage through. An applier riding something else is
    // blocked by a lower barrier too, and riding the barrier does not help when it is taller.
    struct {
        const char* name;
        std::uint16_t blockerMask;
        float blockerTop;
        BYTE source, cause;
        int vehicle;  // 0 none, 1 the blocker, 2 another
        bool counts;
    } const cases[] = {
        {"nothing between", 0, 0, 3, 0, 0, true},
        {"a taller barrier", 0x2, 120, 3, 0, 0, false},
        {"a barrier as tall as the applier", 0x2, 75, 3, 0, 0, true},
        {"a lower barrier", 0x2, 50, 3, 0, 0, true},
        {"a taller barrier of bit 0x1", 0x1, 120, 3, 0, 0, true},
        {"a taller barrier of bit 0x10", 0x10, 120, 3, 0, 0, true},
        {"a taller barrier of bit 0x20", 0x20, 120, 3, 0, 0, true},
        {"a taller vehicle", 0x100, 120, 3, 0, 0, true},
        {"a taller barrier, source kind 4", 0x2, 120, 4, 0, 0, true},
        {"a taller barrier, cause kind 5", 0x2, 120, 3, 5, 0, true},
        {"a taller barrier, cause kind 6", 0x2, 120, 3, 6, 0, true},
        {"a lower barrier, the applier rides another vehicle", 0x2, 50, 3, 0, 2, false},
        {"a lower barrier that the applier rides", 0x2, 50, 3, 0, 1, true},
        {"a taller barrier that the applier rides", 0x2, 120, 3, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DamagePlayer target(&world.context, 5);
        target.SetPosition(kvVector3{0, 0, 0});
        Applier applier(&world.context, 9, WATYPE_PLAYER, kvVector3{300, 0, 0});
        Applier other(&world.context, 10, BASEPLAYER::WATYPE_VEHICLE);
        // A top of 0 means no blocker at all, which is the first case.
        Applier* blocker = c.blockerTop > 0 ? Blocker(c.blockerMask, c.blockerTop) : nullptr;
        // The applier names the blocker's owner as its vehicle, so the check can recognise by id
        // that the thing in between is what the applier rides.
        if (c.vehicle == 1) applier.vehicle = static_cast<BASEWORLDACTOR*>(blocker);
        if (c.vehicle == 2) applier.vehicle = static_cast<BASEWORLDACTOR*>(&other);
        DAMAGEINFO damage = Hit(&applier, c.source);
        damage.DamageCause = c.cause;
        EXPECT_EQ(target.VerifyDamageInfo(&damage), c.counts);
        // Clears the line for the next case; a barrier left standing would decide that one too.
        TearDown();
        // TearDown leaves the old pointers in the list. Without this the fixture's own TearDown
        // would remove and destroy the same actors again.
        actors.clear();
    }
}

TEST_F(PlayerDamageLine, TheStaticWorldAndTheApplierItselfNeverBlock) {
    DamagePlayer target(&world.context, 5);
    target.SetPosition(kvVector3{0, 0, 0});
    // At x 600 the applier has the whole wall between itself and the target, and the line at 30
    // passes below the wall's top of 40.
    Applier behindWall(&world.context, 9, WATYPE_PLAYER, kvVector3{600, 0, 0});
    DAMAGEINFO damage = Hit(&behindWall);
    EXPECT_TRUE(target.VerifyDamageInfo(&damage)) << "the wall at x 400 is the static world";

    // The applier's own engine actor is what the line reaches.
    Applier* tall = Blocker(0x2, 120);
    tall->SetPosition(kvVector3{150, 0, 0});
    // The same kind of barrier blocks another applier's damage, as the cases above show; here it
    // is the applier itself that the line meets.
    DAMAGEINFO fromTall = Hit(tall);
    EXPECT_TRUE(target.VerifyDamageInfo(&fromTall));
}

TEST_F(PlayerDamageLine, TheLineRunsThirtyAboveBothPositions) {
    DamagePlayer target(&world.context, 5);
    target.SetPosition(kvVector3{0, 0, 0});
    Applier applier(&world.context, 11, WATYPE_PLAYER, kvVector3{300, 0, 0});
    // The engine actor is 25 high; its owner says 200, which would block were it hit.
    Blocker(0x2, 25)->SetTop(200);
    // The line at 30 passes over the actor's box, which ends at 25, so the owner's top of 200 is
    // never asked about.
    DAMAGEINFO over = Hit(&applier);
    EXPECT_TRUE(target.VerifyDamageInfo(&over));
    // Both standing 20 lower, the line at 10 meets it.
    target.SetPosition(kvVector3{0, -20, 0});
    // Now the line is at -20 + 30 = 10 and goes through the box. The damage still points to the
    // same applier, so it need not be built again.
    applier.SetPosition(kvVector3{300, -20, 0});
    EXPECT_FALSE(target.VerifyDamageInfo(&over));
}

TEST_F(PlayerDamageLine, ThePlayersLogSaysWhatWasDecided) {
    // Shared, because the player keeps the log as well as the test.
    auto log = std::make_shared<OBJECTLOG>();
    ASSERT_TRUE(log->Open("Player"));
    DamagePlayer target(&world.context, 5);
    target.SetPosition(kvVector3{0, 0, 0});
    target.SetPlayerLog(log);
    Applier applier(&world.context, 9, WATYPE_PLAYER, kvVector3{300, 0, 0});
    applier.name = "Bob";
    // Height 30 is 90 above the feet, which is the head zone that the first log line names.
    DAMAGEINFO head = Hit(&applier, DAMAGEINFO::TypeCollision, 30);
    EXPECT_TRUE(target.ApplyDamage(1.0f, &head, 1.0f, nullptr, 0.0f));
    // Put up between the two hits, so the log holds one that was applied and one that was refused,
    // in that order.
    Blocker(0x2, 120);
    EXPECT_FALSE(target.ApplyDamage(1.0f, &head, 1.0f, nullptr, 0.0f));
    // Closed before the file is read, so that everything written is in it.
    log->Close();
    const std::string text = testfiles::ReadFile(world.logs / "logs" / "Player_00.log");
    const std::vector<std::string> lines{"Local Player: HitZone verification result HEAD", "Damaged by Bob!",
                                         "Origin: 10, Remaining: 10 (0.000 Resistance)",
                                         "Verification failed - Damage ignored!"};
    // Each search starts behind the previous find, so the lines must appear in this order and not
    // merely somewhere in the log.
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << text;
        at = found + line.size();
    }
}

// --- applying

// Halves the modifier of damage kind 0.
class HalvingEffect : public PLAYERTEMPEFFECT {
public:
    // Sets the flag that declares it a modifier of damage; the plain effect appended beside it in
    // the first test has no such part.
    HalvingEffect() : PLAYERTEMPEFFECT(nullptr, 9, 1, 0, nullptr, 0, 0) { EffectFlags = FlagModifyDamage; }
    bool ModifyDamage(DAMAGEINFO*, float, float modifiers[8]) override {
        // Copied before the halving, so it shows the array as the player passed it in.
        seen = std::vector<float>(modifiers, modifiers + 8);
        modifiers[0] *= 0.5f;
        return true;
    }
    std::vector<float> seen;
};

TEST(PlayerDamageApply, AModifierScalesItsEntryAndEveryEntryAfterIt) {
    HOSTCONTEXT context{};
    DamagePlayer player(&context, 5);
    auto* effect = new HalvingEffect;
    player.Append(effect);
    player.Append(new PLAYERTEMPEFFECT(&context, 1, 5, 0, nullptr, 0, 0));  // modifies nothing
    // No applier, which these tests use to leave verification aside; the notifications then carry
    // 1 as their second value.
    DAMAGEINFO damage(1.0f, nullptr, 1.0f, DAMAGEINFO::TypeArea);
    testsupport::AddDamageEnergy(damage, 0, 10.0f);
    testsupport::AddDamageEnergy(damage, 1, 10.0f);
    testsupport::AddDamageEnergy(damage, 7, 10.0f);  // not a damage kind
    testsupport::AddDamageEnergy(damage, 2, 0.0f);
    // The third argument doubles the damage: 10 x 2 x 0.5 gives 10 for kind 0. Kind 1 also comes
    // out as 10 although its own modifier is still 1, because the halving stays in the running
    // scale. Kind 7 sends nothing, while an energy of 0 is still reported as 0.
    EXPECT_TRUE(player.ApplyDamage(1.0f, &damage, 2.0f, nullptr, 0.0f));
    EXPECT_EQ(effect->seen, std::vector<float>(8, 1.0f)) << "the modifiers start at 1";
    EXPECT_EQ(player.notes, (std::vector<Note>{{-10, 1, 0, 0, 0}, {-10, 1, 0, 0, 1}, {0, 1, 0, 0, 2}}));

    // A human player's damage on a human player is not modified.
    DamagePlayer human(&context, 6, WATYPE_PLAYER | BASEPLAYER::WATYPE_HUMAN);
    // The same effect as above, so a reduction to 5 would show if it were asked.
    human.Append(new HalvingEffect);
    Applier shooter(&context, 9, WATYPE_PLAYER | BASEPLAYER::WATYPE_HUMAN);
    DAMAGEINFO shot = Hit(&shooter);
    human.ApplyDamage(1.0f, &shot, 1.0f, nullptr, 0.0f);
    // The full 10, with the second value 0 because the applier is human.
    EXPECT_EQ(human.notes, (std::vector<Note>{{-10, 0, 0, 0, 0}}));
}

TEST(PlayerDamageApply, ResistancesReduceEachEntry) {
    HOSTCONTEXT context{};
    DamagePlayer player(&context, 5);
    // Effective values 1, 0.5 and 0 in the zones of kind 0; kind 3 only in the torso.
    RESISTANCEINFO resistances(&context, RESISTANCEINFO::ThreeZones);
    // The effective value is the square root of the setting over 255: 63.75 / 255 is 0.25 and
    // gives 0.5.
    resistances.SetResistance(0, 255.0f, 0);
    resistances.SetResistance(0, 63.75f, 1);
    resistances.SetResistance(0, 0.0f, 2);
    resistances.SetResistance(3, 255.0f, 1);
    player.SetResistances(&resistances);
    DAMAGEINFO damage(1.0f, nullptr, 1.0f, DAMAGEINFO::TypeArea);
    testsupport::AddDamageEnergy(damage, 0, 40.0f);
    testsupport::AddDamageEnergy(damage, 3, 40.0f);
    testsupport::AddDamageEnergy(damage, 4, 40.0f);
    EXPECT_TRUE(player.ApplyDamage(1.0f, &damage, 1.0f, nullptr, 0.0f));
    // Zone 3 always: the mean of the zones, 0.5 and 1/3, of the absorption 0.75.
    EXPECT_EQ(player.notes, (std::vector<Note>{{-25, 1, 0, 0, 0}, {-30, 1, 0, 0, 3}, {-40, 1, 0, 0, 4}}));

    // Another player's single set, as the remote players have.
    RESISTANCEINFO single(&context, RESISTANCEINFO::SingleSet);
    // 163.2 / 255 is 0.64, whose root is 0.8.
    single.SetResistance(2, 163.2f, 1);  // effective 0.8
    player.SetResistances(&single);
    DAMAGEINFO piercing(1.0f, nullptr, 1.0f, DAMAGEINFO::TypeArea);
    testsupport::AddDamageEnergy(piercing, 2, 100.0f);
    player.notes.clear();
    EXPECT_TRUE(player.ApplyDamage(1.0f, &piercing, 1.0f, nullptr, 0.0f));
    // Before wear 100 x 0.8 x 0.75 = 60 would be absorbed. The set wears first, so slightly less
    // is, and the fraction above 40 is cut off.
    EXPECT_EQ(player.notes, (std::vector<Note>{{-40, 1, 0, 0, 2}}));
    // Set with zone 1 and read with zone 0: a single set has one value for the whole body. 163.2 -
    // 5 leaves 158.2.
    EXPECT_FLOAT_EQ(single.GetResistance(2, 0), 158.2f) << "the single set wore by 100 x 0.05 first";
}

TEST(PlayerDamageApply, TheFirstFlagAddsOneNotificationOfTheRemainderAndNoPush) {
    HOSTCONTEXT context{};
    DamagePlayer player(&context, 5);
    Applier shooter(&context, 9, WATYPE_PLAYER);
    DAMAGEINFO damage = Hit(&shooter);
    testsupport::AddDamageEnergy(damage, 2, 5.5f);
    // The flag shows up as 1 in the third value of each notification.
    damage.NoImpact = 1;
    const kvVector3 push{1, 0, 0};
    EXPECT_TRUE(player.ApplyDamage(1.0f, &damage, 1.0f, &push, 50.0f));
    // One notification for each entry, with 5.5 cut to 5, then one more for the 15 in total.
    EXPECT_EQ(player.notes, (std::vector<Note>{{-10, 1, 1, 0, 0}, {-5, 1, 1, 0, 2}, {-15, 1, 1, 0, 0}}));
    // Starts at 9 so that a 0 can only have come from GetVelocity.
    kvVector3 v{9, 9, 9};
    player.GetVelocity(&v);
    EXPECT_EQ(v.X, 0.0f);

    DamagePlayer pushed(&context, 6);
    DAMAGEINFO plain = Hit(&shooter);
    // Length 5 on purpose: the push is brought to length 1 before the strength of 10 is applied,
    // so 3 and 4 become 6 and 8.
    const kvVector3 away{3, 0, 4};
    EXPECT_TRUE(pushed.ApplyDamage(1.0f, &plain, 1.0f, &away, 10.0f));
    EXPECT_EQ(pushed.notes.size(), 1u);
    pushed.GetVelocity(&v);
    EXPECT_NEAR(v.X, 6.0f, 1e-5f);
    EXPECT_NEAR(v.Z, 8.0f, 1e-5f);
}

TEST(PlayerDamageApply, ZoneAndPlayerSettingsScaleOthersDamageButNotTheirOwn) {
    testsupport::ForcesWorld world{"texture w gfx/test/w.bmp 64 64\nbrush 0 solid -512 -16 -512 512 0 512 w w w w w w\n",
                                   false};
    // Header-only files come first, so the database finds a file for each table; the settings file
    // written next replaces the empty one and must be there before CreateDatabase.
    testfiles::WriteHeaderOnlyDefinitions(world.logs / "definitions");
    testfiles::WriteFile(world.logs / "definitions" / "GameplaySettings.csv",
                         "EntryId,Enabled,Name,Value\n50,1,\"PvP\",0.5\n268,1,\"Head\",3\n269,1,\"Torso\",1.5\n"
                         "270,1,\"Legs\",0.25\n");
    Def::CreateDatabase();
    constexpr std::uint16_t human = WATYPE_PLAYER | BASEPLAYER::WATYPE_HUMAN;
    // From 10 points: head 10 x 3, torso 10 x 1.5, legs 10 x 0.25 = 2.5 cut to 2. A hit on all
    // zones uses the torso's scale. Between two humans the player setting comes on top: 10 x 3 x
    // 0.5 = 15. The player's own damage stays at 10.
    struct {
        const char* name;
        std::uint16_t applierMask;
        BYTE source, height;
        bool own;
        std::int32_t amount;
    } const cases[] = {
        {"head, not a human", WATYPE_PLAYER, 1, 30, false, -30},
        {"torso, not a human", WATYPE_PLAYER, 1, 15, false, -15},
        {"legs, not a human", WATYPE_PLAYER, 1, 2, false, -2},
        {"all zones", WATYPE_PLAYER, 3, 0, false, -15},
        {"head, human on human", human, 1, 30, false, -15},
        {"own damage", human, 1, 30, true, -10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DamagePlayer player(&world.context, 5, human);
        Applier shooter(&world.context, 9, c.applierMask);
        // Own damage names the player as applier; everything else about the hit is the same as in
        // the human case before it.
        DAMAGEINFO damage = Hit(c.own ? static_cast<BASEWORLDACTOR*>(&player) : &shooter, c.source, c.height);
        EXPECT_TRUE(player.ApplyDamage(1.0f, &damage, 1.0f, nullptr, 0.0f));
        ASSERT_EQ(player.notes.size(), 1u);
        EXPECT_EQ(player.notes[0].amount, c.amount);
    }
    // The database is reached through global functions, so it is taken down here to keep these
    // scales out of other tests.
    Def::DestroyDatabase();
}

TEST(PlayerDamageApply, EffectEntriesStartEffectsOrGoToTheCharacterSide) {
    HOSTCONTEXT context{};
    DamagePlayer player(&context, 5);
    // An id with two different low bytes shows the byte order in the messages: 0x0201 must appear
    // as 01 02.
    Applier shooter(&context, 0x0201, WATYPE_PLAYER);
    DAMAGEINFO damage = Hit(&shooter);
    damage.WeaponID = 0x0304;
    // The first entry starts an effect and goes out as message 47. The second has an id outside
    // that range and goes to the character side as message 108, as does the last, which is too
    // weak. The third has no valid kind and is dropped.
    testsupport::AddDamageEffect(damage, 1, 4007, 2.5f, 6.0f);
    testsupport::AddDamageEffect(damage, 2, 150, 1.0f, 3.0f);
    testsupport::AddDamageEffect(damage, 7, 4007, 2.5f, 6.0f);  // not a kind
    testsupport::AddDamageEffect(damage, 3, 4008, 0.005f, 2.0f);  // too weak to start: the character side
    ASSERT_TRUE(player.ApplyDamage(1.0f, &damage, 1.0f, nullptr, 0.0f));
    // Packs floats as they lie in memory, which is how the messages carry them.
    auto floats = [](std::initializer_list<float> values) {
        std::vector<BYTE> bytes;
        for (float f : values) {
            BYTE four[4];
            std::memcpy(four, &f, 4);
            bytes.insert(bytes.end(), four, four + 4);
        }
        return bytes;
    };
    // The 24 bytes of message 47: the applier's id, the weapon's id, effect 4007 given as 7, then
    // the strength and the duration twice.
    std::vector<BYTE> start{0x01, 0x02, 0, 0, 0x04, 0x03, 0, 0, 7, 0, 0, 0};
    const std::vector<BYTE> startTail = floats({2.5f, 6.0f, 6.0f});
    start.insert(start.end(), startTail.begin(), startTail.end());
    // The 28 bytes of message 108: 160, the effect's id, strength and duration, the applier's id,
    // four zero bytes and the duration once more. Here the id is sent in full, so 4008 stays 4008.
    auto charSys = [&](std::int32_t id, float strength, float duration) {
        std::vector<BYTE> bytes{160, 0, 0, 0};
        BYTE four[4];
        std::memcpy(four, &id, 4);
        bytes.insert(bytes.end(), four, four + 4);
        const std::vector<BYTE> mid = floats({strength, duration});
        bytes.insert(bytes.end(), mid.begin(), mid.end());
        bytes.insert(bytes.end(), {0x01, 0x02, 0, 0, 0, 0, 0, 0});
        const std::vector<BYTE> tail = floats({duration});
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    // Three messages for four entries, in the order the entries were added.
    ASSERT_EQ(player.sent.size(), 3u);
    EXPECT_EQ(player.sent[0], (std::pair<std::uint32_t, std::vector<BYTE>>{47, start}));
    EXPECT_EQ(player.sent[1], (std::pair<std::uint32_t, std::vector<BYTE>>{108, charSys(150, 1.0f, 3.0f)}));
    EXPECT_EQ(player.sent[2], (std::pair<std::uint32_t, std::vector<BYTE>>{108, charSys(4008, 0.005f, 2.0f)}));
}

// --- hit effects and sound in a world that shows effects

std::vector<std::pair<std::string, std::vector<GFXARGUMENT>>>& baseplayer_damage_test_Made() {
    // The creator is a free function with no object to keep its records in, so they live here.
    // They last from one test to the next; a test clears them before it counts.
    static std::vector<std::pair<std::string, std::vector<GFXARGUMENT>>> made;
    return made;
}

// Each effect made, in the same order; the world owns them and keeps them while it lives.
std::vector<RECORDEDWORLDGFX*>& baseplayer_damage_test_Effects() {
    // These pointers are good while the world that owns the effects lives. Clear the list before
    // using it with a new world, and do not follow entries of an earlier one.
    static std::vector<RECORDEDWORLDGFX*> effects;
    return effects;
}

// The world's effect creator, keeping the class, arguments and place of what it makes.
COMPONENT* baseplayer_damage_test_Create(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                         std::uint32_t id, std::int32_t size, const std::byte* data,
                                         float creationTime) {
    // The real factory does the work, so the player gets the effect it would get without the
    // recording. A null result passes through the cast below and is not recorded.
    COMPONENT* made = CreateWorldGfx(context, category, typeId, id, size, data, creationTime);
    if (auto* recorded = dynamic_cast<RECORDEDWORLDGFX*>(made)) {
        baseplayer_damage_test_Made().emplace_back(recorded->GetClassName(), recorded->GetArguments());
        baseplayer_damage_test_Effects().push_back(recorded);
    }
    return made;
}

// Makes a new record at each call and pairs the recording function with the usual list of type
// ids, so the same types are offered as with the real creator.
CREATORRECORD* baseplayer_damage_test_MakeCreator() {
    return new CREATORRECORD{baseplayer_damage_test_Create, ListWorldGfxTypeIds};
}

TEST(PlayerDamageEffects, AHitShowsParticlesBloodAndPlaysTheDamageSound) {
    static constexpr CREATORMAKER makers[] = {baseplayer_damage_test_MakeCreator};
    // Set up before the world, and so taken away after it: the world's effects are created and
    // destroyed while this registry is in place.
    testsupport::ScopedRegistry registry{makers};
    testsupport::ForcesWorld world{"texture w gfx/test/w.bmp 64 64\nbrush 0 solid -512 -16 -512 512 0 512 w w w w w w\n",
                                   true};
    baseplayer_damage_test_Made().clear();
    DamagePlayer player(&world.context, 5);
    player.SetPosition(kvVector3{10, 0, 20});
    Applier shooter(&world.context, 9, WATYPE_PLAYER, kvVector3{200, 0, 20});
    // Height 22 is 66 above the feet, the place where the particle below must appear.
    DAMAGEINFO damage = Hit(&shooter, DAMAGEINFO::TypeCollision, 22);
    damage.HitVisual = 2;
    damage.SoundID = 2;
    const kvVector3 push{-1, 0, 0};
    ASSERT_TRUE(player.ApplyDamage(1.0f, &damage, 1.0f, &push, 5.0f));

    const auto& particles = world.world->GetParticleSystem()->GetAdded();
    // Visual kind 2 adds a single particle entry directly to the particle system; it does not pass
    // through the effect creator, so it is checked apart from the list of made effects.
    ASSERT_EQ(particles.size(), 1u);
    EXPECT_EQ(particles[0].kind, 7);
    EXPECT_EQ(particles[0].position.Y, 66.0f) << "raised by 3 x the height";
    EXPECT_EQ(particles[0].colour[3], 128.0f);
    EXPECT_FLOAT_EQ(particles[0].size, 1.1f);
    EXPECT_EQ(particles[0].lifetime, 1500u);

    std::vector<std::string> classes;
    for (const auto& [name, arguments] : baseplayer_damage_test_Made()) classes.push_back(name);
    // Also fixes the order: the blood is made before the sound.
    ASSERT_EQ(classes, (std::vector<std::string>{"BLOOD", "SOUNDFX"}));
    const std::vector<GFXARGUMENT>& sound = baseplayer_damage_test_Made()[1].second;
    ASSERT_EQ(sound.size(), 8u);
    // std::get throws when the argument holds another type, so these lines check the type of each
    // argument as well as its value.
    EXPECT_EQ(std::get<std::uint16_t>(sound[0]), 2);
    EXPECT_EQ(std::get<std::uint16_t>(sound[1]), 6) << "the hit sounds' section";
    EXPECT_EQ(std::get<std::uint8_t>(sound[2]), 1);
    EXPECT_EQ(std::get<float>(sound[4]), 400.0f);
    EXPECT_EQ(std::get<float>(sound[6]), 1.0f);
    EXPECT_EQ(std::get<float>(sound[7]), 1.0f);

    // Nothing left after the resistances: no effects, no sound.
    baseplayer_damage_test_Made().clear();
    RESISTANCEINFO all(&world.context, RESISTANCEINFO::NonPlayerCharacter);
    // The hit's one energy entry is of kind 0, so immunity to that kind leaves nothing of it.
    all.SetResistance(0, RESISTANCEINFO::Immune, 0);
    player.SetResistances(&all);
    ASSERT_TRUE(player.ApplyDamage(1.0f, &damage, 1.0f, &push, 5.0f));
    // Still the one particle of the first hit; ApplyDamage answers true all the same.
    EXPECT_EQ(world.world->GetParticleSystem()->GetAdded().size(), 1u);
    EXPECT_TRUE(baseplayer_damage_test_Made().empty());
}

TEST(PlayerDamageEffects, Kinds10To12BurstOneDebrisExplosionOfTheirSizeAtTheHit) {
    static constexpr CREATORMAKER makers[] = {baseplayer_damage_test_MakeCreator};
    testsupport::ScopedRegistry registry{makers};
    testsupport::ForcesWorld world{"texture w gfx/test/w.bmp 64 64\nbrush 0 solid -512 -16 -512 512 0 512 w w w w w w\n",
                                   true};
    DamagePlayer player(&world.context, 5);
    player.SetPosition(kvVector3{10, 0, 20});
    Applier shooter(&world.context, 9, WATYPE_PLAYER, kvVector3{200, 0, 20});
    // The half spread uses whole numbers: 10 / 1.8 is cut to 5 and halved to 2, 15 gives 8 and 4,
    // 20 gives 11 and 5.
    const struct {
        BYTE kind;
        float size;
        float half;  // int(size / 1.8) / 2
    } cases[] = {{10, 10.0f, 2.0f}, {11, 15.0f, 4.0f}, {12, 20.0f, 5.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        baseplayer_damage_test_Made().clear();
        // Both lists are emptied for each kind, so index 0 below is this kind's explosion. The
        // world keeps the earlier ones alive.
        baseplayer_damage_test_Effects().clear();
        DAMAGEINFO damage = Hit(&shooter, DAMAGEINFO::TypeCollision, 22);
        damage.HitVisual = c.kind;
        const kvVector3 push{-1, 0, 0};
        ASSERT_TRUE(player.ApplyDamage(1.0f, &damage, 1.0f, &push, 5.0f));
        ASSERT_EQ(baseplayer_damage_test_Made().size(), 1u) << "one explosion, no sound without a sound id";
        EXPECT_EQ(baseplayer_damage_test_Made()[0].first, "BITMAPEXPLO");
        const std::vector<GFXARGUMENT>& arguments = baseplayer_damage_test_Made()[0].second;
        ASSERT_EQ(arguments.size(), 2u);
        EXPECT_EQ(std::get<float>(arguments[1]), c.size);
        // At the hit, 3 x 22 above the feet, moved by at most half the spread per axis.
        const kvVector3 at = *baseplayer_damage_test_Effects()[0]->GetPosition();
        // The spread is random, so the test checks a limit on each axis and not an exact place.
        EXPECT_LE(std::fabs(at.X - 10.0f), c.half);
        EXPECT_LE(std::fabs(at.Y - 66.0f), c.half);
        EXPECT_LE(std::fabs(at.Z - 20.0f), c.half);
        EXPECT_TRUE(world.world->GetParticleSystem()->GetAdded().empty()) << "no particles for these kinds";
    }
}

// An effect that counts how many of its kind are alive.
class baseplayer_damage_test_Counted : public BASEWORLDGFX {
public:
    // The constructor adds and the destructor takes away, so the count is 0 again only when each
    // effect made has been destroyed.
    explicit baseplayer_damage_test_Counted(HOSTCONTEXT* context) : BASEWORLDGFX(context, 0.0f) { ++live; }
    ~baseplayer_damage_test_Counted() override { --live; }
    static inline int live = 0;
};

COMPONENT* baseplayer_damage_test_CreateCounted(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t,
                                                std::uint32_t, std::int32_t, const std::byte*, float) {
    // Makes its counted effect for category 7 whatever the type asked for, and nothing for other
    // categories.
    return category == 7 ? new baseplayer_damage_test_Counted(context) : nullptr;
}

CREATORRECORD* baseplayer_damage_test_MakeCounting() {
    return new CREATORRECORD{baseplayer_damage_test_CreateCounted, ListWorldGfxTypeIds};
}

TEST(PlayerDamageEffects, HitEffectsAWorldRefusesAreNotLeft) {
    static constexpr CREATORMAKER makers[] = {baseplayer_damage_test_MakeCounting};
    testsupport::ScopedRegistry registry{makers};
    // The world was made without effects; the context says otherwise.
    testsupport::ForcesWorld world{"texture w gfx/test/w.bmp 64 64\nbrush 0 solid -512 -16 -512 512 0 512 w w w w w w\n",
                                   false};
    // This makes the player go ahead and create its effects, while the world made without them
    // does not take them. Whatever the world refuses, the player has to delete itself.
    world.context.effectsOn = 1;
    DamagePlayer player(&world.context, 5);
    player.SetPosition(kvVector3{10, 0, 20});
    Applier shooter(&world.context, 9, WATYPE_PLAYER, kvVector3{200, 0, 20});
    // One kind that shows blood and two that burst, each with a sound, so the different places
    // that make an effect are all gone through.
    for (const BYTE kind : {BYTE{2}, BYTE{10}, BYTE{12}}) {
        DAMAGEINFO damage = Hit(&shooter, DAMAGEINFO::TypeCollision, 22);
        damage.HitVisual = kind;
        damage.SoundID = 2;
        const kvVector3 push{-1, 0, 0};
        ASSERT_TRUE(player.ApplyDamage(1.0f, &damage, 1.0f, &push, 5.0f));
        EXPECT_EQ(baseplayer_damage_test_Counted::live, 0) << "kind " << static_cast<int>(kind);
    }
}

// --- dying

TEST(PlayerDamageDie, TheBodyFallsBackwardsUnlessTheKillerStandsInFront) {
    // The sign of the dot product between the facing and the direction to the killer decides. At
    // yaw 0 the player faces -z, so a killer at z -10 gives a positive value and the body falls
    // forwards; 0 or less makes it fall backwards. The 500 units of height in one case do not
    // change the result.
    struct {
        const char* name;
        float yaw;
        kvVector3 killer;
        bool backwards;
    } const cases[] = {
        // Yaw 0 faces -z, as the player moves and its body is drawn; yaw 90 faces -x.
        {"exactly beside (dot 0)", 0, {10, 0, 0}, true},
        {"behind", 0, {0, 0, 10}, true},
        {"in front", 0, {0, 0, -10}, false},
        {"in front, above", 0, {0, 500, -10}, false},
        {"turned away", 180, {0, 0, -10}, true},
        {"in front, turned", 90, {-10, 0, 0.5f}, false},
        {"behind, turned", 90, {10, 0, 0.5f}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HOSTCONTEXT context{};
        // The bits 0x8 and 0x40 are added so the test can see which ones dying removes: the player
        // bit and 0x8 go, 0x40 stays.
        DamagePlayer player(&context, 5, WATYPE_PLAYER | 0x8 | 0x40);
        player.SetView(0, c.yaw);
        Applier killer(&context, 9, WATYPE_PLAYER, c.killer);
        DAMAGEINFO damage = Hit(&killer);
        player.Die(&damage);
        EXPECT_TRUE(player.IsDead());
        EXPECT_EQ(player.FallsBackwards(), c.backwards);
        EXPECT_EQ(player.GetTypeMask(), 0x40) << "no longer a player holding a weapon";
        EXPECT_EQ(player.GetStateFlags() & PlayerState::Dead, PlayerState::Dead);
        EXPECT_EQ(player.GetMoveFlags(), MOVEFLAG_HELD);
    }
    HOSTCONTEXT context{};
    DamagePlayer alone(&context, 5);
    // Without a damage there is no killer to compare with; the player still dies, and the body
    // does not fall backwards.
    alone.Die(nullptr);
    EXPECT_TRUE(alone.IsDead());
    EXPECT_FALSE(alone.FallsBackwards());
}

TEST(PlayerDamageDie, InWorldKind2TheServerSendsTheScore) {
    // The message is 41, then 1 with the killer's score id or 2 with the player's own, the id in
    // four bytes, low byte first. The killer's is used when it differs from the player's; the same
    // id or no killer gives 2. An own id of 0, a client or another world kind sends nothing.
    struct {
        const char* name;
        bool killer;
        std::int32_t own, theirs;
        BYTE server;
        std::int32_t world;
        std::vector<BYTE> sent;  // empty: nothing
    } const cases[] = {
        {"killed by another", true, 12, 30, 1, 2, {41, 1, 30, 0, 0, 0}},
        {"killed by one of the same score", true, 12, 12, 1, 2, {41, 2, 12, 0, 0, 0}},
        {"killed by nobody", false, 0x0201, 30, 1, 2, {41, 2, 0x01, 0x02, 0, 0}},
        {"no score id", false, 0, 30, 1, 2, {}},
        {"a client", true, 12, 30, 0, 2, {}},
        {"world kind 1", true, 12, 30, 1, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::RecordingSender sender;
        HOSTCONTEXT context{};
        context.sessionManager = &sender;
        context.isServer = c.server;
        // The world kind is read from this field of the context; 2 is the one that keeps the
        // score.
        context.renderMode = c.world;
        DamagePlayer player(&context, 5);
        player.scoreId = c.own;
        Applier killer(&context, 9, WATYPE_PLAYER);
        killer.scoreId = c.theirs;
        DAMAGEINFO damage = Hit(&killer);
        // Dying without a killer passes null, so the killer's score id is set but never asked for.
        player.Die(c.killer ? &damage : nullptr);
        if (c.sent.empty()) {
            EXPECT_TRUE(sender.sent.empty());
            continue;
        }
        ASSERT_EQ(sender.sent.size(), 1u);
        // Compares the complete message, so the receiver, the flag and the last two send settings
        // are checked together with the six bytes.
        const testsupport::SentMessage expected{{255}, true, c.sent, 0x28, 4};
        EXPECT_EQ(sender.sent[0], expected);
    }
}

}  // namespace
