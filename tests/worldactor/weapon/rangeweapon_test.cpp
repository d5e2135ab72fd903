// Range weapons in a compiled world: the ammunition's shot type chooses the range shot a
// trigger pull launches through the world manager, only where the world is the
// authority; the action modifiers give the range aiming record; the launcher's back-blast
// smoke follows its launches; the factory makes the classes with their hold placement.
// The world is tests/support/shotworld.h's.
#include "worldactor/weapon/rangeweapons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine/angles.h"
#include "fx/particlesys.h"
#include "gamebase/objectfactories.h"
#include "gamebase/weaponfactory.h"
#include "gamebase/worldgrid.h"
#include "host/objectlog.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "platform/crt/crt.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/shotworld.h"
#include "tests/support/weaponowner.h"
#include "worldactor/shot/bulletshot.h"
#include "worldactor/shot/rangenetshot.h"

namespace {

using testsupport::ShotDefinitions;

// A class with the trigger pull a test gives, as Shoot leaves it.
template <class CLASS>
class rangeweapon_test_Weapon : public CLASS {
public:
    using CLASS::CLASS;
    // Writes the pending-shot members directly instead of calling Shoot, so a test needs no
    // Activate first; the launching itself is left to the next Update. The members are signed,
    // hence the cast of the unsigned target. One pull stands for one whole burst: with the thrower
    // it still gives two launches.
    void Pull(std::uint32_t target = SINGLEOBJECTWEAPON::NoTarget) {
        this->shotPending = 1;
        this->shotTarget = static_cast<std::int32_t>(target);
        this->shotFlag = 4;
        this->aimQuality = 100;
    }
};

// The ammunition slots of weapon rows 4, 7 and 11, by shot type.
const std::int32_t rangeweapon_test_ShotTypes[] = {20, 30, 31, 32, 13, 21, 14, -1};
// Row numbers double as type numbers: Make and the factory test add 32000, so row 4 is type 32004.
constexpr int rangeweapon_test_Launcher = 4;
constexpr int rangeweapon_test_Fusion = 7;
constexpr int rangeweapon_test_Thrower = 11;  // two launches a pull
// Carried by every ammunition row below, so a launched shot that shows 9 took its damage id from
// the ammunition and not from its own shot row, which says 2.
constexpr std::uint16_t rangeweapon_test_Damage = 9;
// Named only by the ammunition of shot type -1; the other ammunition rows carry shot id 0, since
// their shot type alone picks the class.
constexpr std::uint16_t rangeweapon_test_CustomShot = 60;  // a bullet of the custom kind

// Builds four weapon rows with the same ammunition list, so any weapon under test can be switched
// to any shot type by slot number. The list is put in quotes because it holds commas and has to
// stay one field of the table.
std::vector<testfiles::DefinitionRow> rangeweapon_test_Weapons() {
    std::string ammo = "\"";
    // Slot i becomes ammunition 100 + i, the same numbering rangeweapon_test_Ammo uses. Slot 4,
    // for example, is entry 104, whose shot type is 13; changing one of the two loops alone would
    // break the link between them.
    for (std::size_t i = 0; i < std::size(rangeweapon_test_ShotTypes); ++i)
        ammo += (i ? "," : "") + std::to_string(100 + i);
    ammo += "\"";
    // Only the count and the time differ between rows; the shared numbers are what later
    // expectations are worked from: range 10 gives a reach of 120, damage modifier 2 a damage
    // factor of 2, and the targets 4 and 10 are the bases of the aiming record.
    const auto row = [&](int id, const char* count, const char* time) {
        return testfiles::DefinitionRow{{"EntryId", std::to_string(id)}, {"FireEffect", ""},
                                        {"DamageModifier", "2"},        {"ShotCount", count},
                                        {"ShotTime", time},             {"ShotGap", "0.5"},
                                        {"Range", "10"},                {"AimingSpeed", "2"},
                                        {"MinTarget", "4"},             {"MaxTarget", "10"},
                                        {"Recoil", "3"},                {"AmmoIds", ammo}};
    };
    // Row 35 is there for the factory test, which makes type 32035 from it.
    return {row(rangeweapon_test_Launcher, "1", "0.5"), row(rangeweapon_test_Fusion, "1", "0.5"),
            row(rangeweapon_test_Thrower, "2", "0.2"), row(35, "1", "0.5")};
}

// Makes one ammunition row for each entry of rangeweapon_test_ShotTypes, in the same order as the
// weapons' ammunition list. A new shot type therefore needs only a new array entry, though adding
// it anywhere but at the end shifts the slots behind it; SlotOf hides that from the tests.
std::vector<testfiles::DefinitionRow> rangeweapon_test_Ammo() {
    std::vector<testfiles::DefinitionRow> rows;
    for (std::size_t i = 0; i < std::size(rangeweapon_test_ShotTypes); ++i) {
        const std::int32_t type = rangeweapon_test_ShotTypes[i];
        rows.push_back({{"EntryId", std::to_string(100 + i)},
                        {"DamageId", std::to_string(rangeweapon_test_Damage)},
                        {"ShotId", std::to_string(type == -1 ? rangeweapon_test_CustomShot : 0)},
                        {"ShotType", std::to_string(type)}});
    }
    return rows;
}

// The fixed shot rows of the range classes and the custom bullet.
std::vector<testfiles::DefinitionRow> rangeweapon_test_Shots() {
    std::vector<testfiles::DefinitionRow> rows;
    for (int id : {3, 5, 7, 12, 32})
        rows.push_back(ShotDefinitions::Row(id, {{"DamageId", "2"}, {"Mass", "100"}, {"Radius", "200"},
                                                 {"Speed", "800"}, {"HitFlags", "17"}}));
    // Type 1 and a speed of 6000 set this row apart from the range shots' rows, which have a speed
    // of 800 and no type given.
    rows.push_back(ShotDefinitions::Row(rangeweapon_test_CustomShot, {{"Type", "1"}, {"Speed", "6000"}}));
    return rows;
}

// A shot world with the rows above and an owner whose id is the shooter's. It starts as a pure
// client, where range shots are not launched, so a test that expects one in flight has to call
// Authority before the weapon fires.
class RangeWeapons : public testsupport::ShotWorld {
protected:
    explicit RangeWeapons(bool effects = false)
        : ShotWorld(effects, rangeweapon_test_Shots(),
                    {{"Weapons.csv", rangeweapon_test_Weapons()}, {"Ammo.csv", rangeweapon_test_Ammo()}}) {
        // Gives the world a first frame time; the frames that tests run later must carry greater
        // times, such as 1020 in the loopback test.
        world.world->Frame(1000);
        // This id comes back in the low ten bits of the id of each networked shot, which is how
        // the launch test recognises the shooter.
        owner.id = testsupport::shotworld_Shooter;
    }

    // Sets both flags, since a pure client is told by the pair of them. Weapons hold a pointer to
    // this context, so the switch also takes effect on a weapon made before it, as the unaimed
    // fire test relies on.
    void Authority() {
        world.context.isServer = 1;
        world.context.isClient = 0;
    }
    // The weapon refers to the fixture's owner and context without owning them; as tests keep the
    // result in a local variable, it is gone before either of them.
    template <class CLASS>
    std::unique_ptr<rangeweapon_test_Weapon<CLASS>> Make(int row) {
        return std::make_unique<rangeweapon_test_Weapon<CLASS>>(&world.context, static_cast<PLAYER*>(&owner), 1.0f,
                                                                static_cast<std::uint16_t>(32000 + row));
    }
    // Message 1005: Dmg 1, Aim 1, Trg, Frq 1, Hnd 1, Rng 1 and the ammunition slot.
    static std::int32_t Mods(WEAPON& weapon, float slot, float trg = 0.0f) {
        // The slot is the seventh float, after the six that the message needs at least, and is
        // sent as a float although it is an index.
        float block[7] = {1, 1, trg, 1, 1, 1, slot};
        return weapon.HandleMessage(WeaponMessage::SetActionMods, sizeof block, block);
    }
    // Turns a shot type into its position in the ammunition list, as the float the message
    // carries: type 31 gives 2, type -1 gives 7.
    static float SlotOf(std::int32_t shotType) {
        for (std::size_t i = 0; i < std::size(rangeweapon_test_ShotTypes); ++i)
            if (rangeweapon_test_ShotTypes[i] == shotType) return static_cast<float>(i);
        // ADD_FAILURE marks the test as failed but does not leave the function, so a value must
        // still be returned; 255 lies far outside the eight slots.
        ADD_FAILURE() << shotType;
        return 255.0f;
    }
    // Walks all actors and keeps those that are shots. The pointers belong to the world and must
    // not be used after a frame that may have removed their actor, so tests call this again
    // instead of keeping the list.
    std::vector<SHOT*> Shots() const {
        std::vector<SHOT*> shots;
        world.world->ForEachActor([&](BASEWORLDACTOR* a) {
            if (auto* shot = dynamic_cast<SHOT*>(a)) shots.push_back(shot);
        });
        return shots;
    }
    // Goes through all messages without stopping, so the latest aiming record wins; a message of
    // another size is passed over. The bytes are copied out because the message data has no
    // alignment a record could be read through.
    WEAPONAIMINGRECORD LastAiming() const {
        WEAPONAIMINGRECORD record;
        for (const testsupport::OwnerMessage& m : owner.messages)
            if (m.code == WeaponOwnerMessage::Aiming && m.data.size() == sizeof record)
                std::memcpy(&record, m.data.data(), sizeof record);
        return record;
    }
    // A muzzle at (10, 50, -100) facing along the transform's forward axis, turned by yaw.
    static kvTransform Muzzle(float yawDegrees) {
        kvTransform muzzle;
        kvTransform_SetIdentity(&muzzle);
        // The angle is given in degrees and turned into radians here, 30 becoming about 0.5236.
        // The translation is written after the turn, so the muzzle stands exactly at the given
        // point however the rotation treats the translation.
        kvTransform_RotateY(&muzzle, yawDegrees * 3.14159265f / 180.0f);
        muzzle.Translation = {10, 50, -100};
        return muzzle;
    }

    // Built after the base class, so the context it points to already exists.
    testsupport::WeaponOwner owner{&world.context};
};

// The same world with effects switched on, which the smoke needs before a particle is added; the
// test of the silent case uses the plain fixture.
class RangeWeaponEffects : public RangeWeapons {
protected:
    RangeWeaponEffects() : RangeWeapons(true) {}
};

// ---- what a pull launches

TEST_F(RangeWeapons, TheAuthorityLaunchesTheRangeShotOfTheAmmunitionsShotTypeWithANetworkedId) {
    Authority();
    // Several shot types can share one class: 30, 31 and 32 all give a grenade. Type 14 is a valid
    // ammunition row that launches nothing, so it checks that an unhandled type makes no actor.
    const struct {
        std::int32_t shotType;
        std::uint16_t classId;  // 0: nothing launched
    } cases[] = {{20, ROCKET::ClassId},   {30, GRENADE::ClassId},          {31, GRENADE::ClassId},
                 {32, GRENADE::ClassId},  {13, RAYGUNCANNONSHOT::ClassId}, {21, DUMMYSHOT::ClassId},
                 {14, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shotType);
        // A new launcher for each case, so no shot interval or pending state is carried over from
        // the case before.
        const auto launcher = Make<LAUNCHER>(rangeweapon_test_Launcher);
        ASSERT_EQ(Mods(*launcher, SlotOf(c.shotType)), 1);
        ASSERT_EQ(launcher->GetShotType(), c.shotType);
        // Taken just before the pull: the shot is found as the actor that is in the world
        // afterwards but not in this list.
        const std::vector<BASEWORLDACTOR*> before = world.Actors();
        launcher->Pull();
        // The step of 0.02 s is far below the row's shot time of 0.5 s, so a single launch is all
        // this frame can give.
        launcher->Update(2.0f, 0.02f, {0, 50, -100}, {0, 0, 0});
        auto* made = dynamic_cast<RANGENETSHOT*>(world.NewSince(before));
        if (!c.classId) {
            EXPECT_EQ(world.Actors().size(), before.size()) << "nothing is launched";
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(world.Actors().size(), before.size() + 1);
        EXPECT_EQ(made->GetClassId(), c.classId);
        EXPECT_TRUE(made->IsLaunched()) << "made from the launch record";
        // The upper two bits of the id tell its kind and the low ten bits hold the shooter.
        // Checking both upper bits rules out an id that is marked as networked and local at once.
        EXPECT_NE(made->GetId() & 0x80000000u, 0u) << "a networked id";
        EXPECT_EQ(made->GetId() & 0x40000000u, 0u) << "not a local one";
        EXPECT_EQ(made->GetId() & 0x3FFu, testsupport::shotworld_Shooter);
        EXPECT_FLOAT_EQ(made->GetReserve(), 120.0f) << "the range max range, 10 x 12";
        EXPECT_FLOAT_EQ(made->GetDamageFactor(), 2.0f);
        EXPECT_EQ(made->GetDamageId(), rangeweapon_test_Damage);
        EXPECT_EQ(made->GetWeaponId(), rangeweapon_test_Launcher);
        EXPECT_EQ(made->GetFreeShotFlag(), 1) << "no target";
        // Removal is only queued here and is carried out by a frame, so one with a later time is
        // run before the next case takes its list of actors.
        world.world->QueueRemoveActor(made);
        world.world->Frame(world.world->GetLastFrameTime() + 10);
    }
}

TEST_F(RangeWeapons, TheLaunchRecordCarriesTheMuzzleTheAimsAnglesAndItsFlags) {
    Authority();
    const auto launcher = Make<LAUNCHER>(rangeweapon_test_Launcher);
    Mods(*launcher, SlotOf(20));
    const kvTransform muzzle = Muzzle(30.0f);
    const std::vector<BASEWORLDACTOR*> before = world.Actors();
    // The last two arguments are the free-shot flag and the second flag. They are given different
    // values, 0 and 1, so that a mix-up of the two on the way into the launch record would show in
    // the checks below.
    launcher->Fire(2.0f, 0.02f, muzzle, 20, 3, 0, 1);
    auto* rocket = dynamic_cast<ROCKET*>(world.NewSince(before));
    ASSERT_NE(rocket, nullptr);
    EXPECT_FLOAT_EQ(rocket->GetPosition().X, 10.0f);
    EXPECT_FLOAT_EQ(rocket->GetPosition().Z, -100.0f);
    kvVector3 forward;
    kvTransform_GetForward(&muzzle, &forward);
    float pitch = 0.0f, yaw = 0.0f;
    // The expected angles come from the muzzle's own forward axis through the engine's conversion,
    // so the test does not depend on which way a positive yaw turns.
    DirectionToAngles(&forward, &pitch, &yaw);
    EXPECT_NEAR(rocket->GetPitch(), pitch, 1e-3f);
    EXPECT_NEAR(rocket->GetYaw(), yaw, 1e-3f);
    EXPECT_EQ(rocket->GetFreeShotFlag(), 0);
    EXPECT_EQ(rocket->GetSecondFlag(), 1);
    // The rocket takes its way from the angles: its thrust points along the aim.
    const kvVector3 thrust = rocket->GetThrust();
    // Only the direction is compared, so the thrust is divided by its length; the check that
    // follows keeps a zero thrust from becoming a division by zero. Y is left out because the
    // muzzle is turned about Y alone and its forward axis stays level.
    const float length = std::sqrt(thrust.X * thrust.X + thrust.Y * thrust.Y + thrust.Z * thrust.Z);
    ASSERT_GT(length, 0.0f);
    EXPECT_NEAR(thrust.X / length, forward.X, 1e-3f);
    EXPECT_NEAR(thrust.Z / length, forward.Z, 1e-3f);
}

TEST_F(RangeWeapons, TheLaunchersUnaimedFireLaunchesARocketWithoutFlagsOrRangeWhateverItIsLoadedWith) {
    const auto launcher = Make<LAUNCHER>(rangeweapon_test_Launcher);
    Mods(*launcher, SlotOf(31));  // grenades
    // A pure client leaves this rocket to the authority as well.
    launcher->FireUnaimed(1.5f, 0.02f, Muzzle(30.0f), 1, 1);
    EXPECT_TRUE(Shots().empty());
    // The back-blast is recorded even where no rocket is made, so a client can draw the smoke of a
    // launch that the authority carries out.
    EXPECT_TRUE(launcher->HasBackBlast());
    Authority();
    const std::vector<BASEWORLDACTOR*> before = world.Actors();
    launcher->FireUnaimed(2.0f, 0.02f, Muzzle(30.0f), 1, 1);
    auto* rocket = dynamic_cast<ROCKET*>(world.NewSince(before));
    ASSERT_NE(rocket, nullptr);
    // Both flags were passed as 1 but arrive as 0, and the reserve is 0 where an aimed launch
    // gives 120; the damage factor of 2 is still the weapon's.
    EXPECT_EQ(rocket->GetFreeShotFlag(), 0);
    EXPECT_EQ(rocket->GetSecondFlag(), 0);
    EXPECT_FLOAT_EQ(rocket->GetReserve(), 0.0f);
    EXPECT_FLOAT_EQ(rocket->GetDamageFactor(), 2.0f);
    ASSERT_TRUE(launcher->HasBackBlast());
    kvVector3 forward;
    const kvTransform muzzle = Muzzle(30.0f);
    kvTransform_GetForward(&muzzle, &forward);
    // The origin is the muzzle position moved along the muzzle's forward axis by
    // BackBlastDistance. The turn of 30 degrees makes both X and Z depend on that axis, so a shift
    // along a fixed world axis would fail.
    EXPECT_NEAR(launcher->GetBackBlastOrigin().X, 10.0f + forward.X * LAUNCHER::BackBlastDistance, 1e-4f);
    EXPECT_NEAR(launcher->GetBackBlastOrigin().Z, -100.0f + forward.Z * LAUNCHER::BackBlastDistance, 1e-4f);

    // The other classes' unaimed fire is their Fire without a target: what they are loaded with.
    const auto fusion = Make<FUSION>(rangeweapon_test_Fusion);
    Mods(*fusion, SlotOf(21));
    const std::vector<BASEWORLDACTOR*> second = world.Actors();
    fusion->FireUnaimed(2.5f, 0.02f, Muzzle(0.0f), 1, 0);
    auto* dummy = dynamic_cast<DUMMYSHOT*>(world.NewSince(second));
    ASSERT_NE(dummy, nullptr);
    // A flag of 1 and a reserve of 120 show the way through Fire, in contrast to the launcher's
    // rocket above with 0 for both.
    EXPECT_EQ(dummy->GetFreeShotFlag(), 1);
    EXPECT_FLOAT_EQ(dummy->GetReserve(), 120.0f);
}

TEST_F(RangeWeapons, ABurstOfTwoLaunchesTwoGrenadesATimePerShotApart) {
    Authority();
    const auto thrower = Make<GRENADETHROWER>(rangeweapon_test_Thrower);
    Mods(*thrower, SlotOf(31));
    thrower->Pull();
    // The first grenade leaves in this frame and one stays pending; the second follows in the
    // update 0.1 s later, with no new pull between them.
    thrower->Update(2.0f, 0.05f, {0, 50, -100}, {0, 0, 0});
    EXPECT_EQ(Shots().size(), 1u) << "one in a frame shorter than the time per shot";
    EXPECT_EQ(thrower->GetShotsPending(), 1);
    thrower->Update(2.1f, 0.05f, {0, 50, -100}, {0, 0, 0});
    ASSERT_EQ(Shots().size(), 2u);
    for (SHOT* shot : Shots()) EXPECT_NE(dynamic_cast<GRENADE*>(shot), nullptr);
    // A further update launches nothing: the burst ends after the row's shot count of 2.
    EXPECT_TRUE(thrower->Update(2.2f, 0.05f, {0, 50, -100}, {0, 0, 0}));
    EXPECT_EQ(Shots().size(), 2u);
}

TEST_F(RangeWeapons, APureClientLaunchesNothingButItsCustomShotIsStillMade) {
    // The shot world is a pure client.
    ASSERT_TRUE(world.context.isClient && !world.context.isServer);
    auto log = std::make_shared<OBJECTLOG>();
    ASSERT_TRUE(log->Open("rangeweapon"));
    // Read after opening, so that whatever Open itself writes is part of the text compared at the
    // end.
    const std::string opened = testfiles::ReadFile(world.logs / "logs" / "rangeweapon_00.log");
    for (int row : {rangeweapon_test_Launcher, rangeweapon_test_Fusion}) {
        SCOPED_TRACE(row);
        std::unique_ptr<ONESHOTRANGEWEAPON> weapon;
        if (row == rangeweapon_test_Launcher) weapon = Make<LAUNCHER>(row);
        else weapon = Make<FUSION>(row);
        for (std::int32_t type : {20, 31, 13, 21}) {
            Mods(*weapon, SlotOf(type));
            // The log is attached only around Fire, because the modifier message sent by Mods
            // writes a line of its own and would spoil the comparison.
            weapon->SetLog(log);
            weapon->Fire(2.0f, 0.02f, Muzzle(0.0f), 20, 3, 1, 0);
            weapon->SetLog(nullptr);
        }
    }
    EXPECT_TRUE(Shots().empty());
    // Drops the last reference, as each weapon has already let go of the log, so the file is
    // closed before it is read again.
    log.reset();
    EXPECT_EQ(testfiles::ReadFile(world.logs / "logs" / "rangeweapon_00.log"), opened) << "and logs nothing";

    // Shot type -1: the custom shot of the ammunition's shot id, aimed at the pull's target.
    const auto launcher = Make<LAUNCHER>(rangeweapon_test_Launcher);
    Mods(*launcher, SlotOf(-1));
    // An actor with id 30 for the pull to name as its target; the shot must carry the same id
    // afterwards.
    Add(30, {0, 0, 400});
    launcher->Pull(30);
    launcher->Update(2.0f, 0.02f, {0, 50, -100}, {0, 0, 0});
    ASSERT_EQ(Shots().size(), 1u);
    auto* custom = dynamic_cast<CUSTOMBULLETSHOT*>(Shots()[0]);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->GetShotId(), rangeweapon_test_CustomShot);
    EXPECT_EQ(custom->GetTargetId(), 30) << "the recorded shot target";
    EXPECT_EQ(custom->GetDamageId(), rangeweapon_test_Damage);
}

// ---- over the network

TEST_F(RangeWeapons, TheServersRocketReachesTheClientOverLoopbackFliesThereAndAForgedUpdateMovesNothing) {
    testsupport::LoopbackSessions sessions;
    // The helpers' fatal assertions only leave the helper itself, so this macro is what stops the
    // test if the sessions could not be set up.
    ASSERT_NO_FATAL_FAILURE(sessions.Init());
    testsupport::RecordingReceiver serverScreen, clientScreen;
    ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));
    const BYTE station = sessions.ClientStation();
    Authority();
    // Has to be set before the launch, since the rocket sends its first update while it is being
    // made.
    world.context.sessionManager = &sessions.server;
    WORLDGRID* grid = world.world->GetWorldGrid();
    // The client's station gets an active area centred where the rocket will be launched, so the
    // rocket lies within what the server sends to that station.
    grid->SetAreaActive(station, true);
    grid->UpdateArea(station, {50, 60, 0});
    // A second, separate world plays the client. It is given the same first frame time as the
    // server's world so that both can later be stepped with the same times.
    testsupport::ForcesWorld client(testsupport::shotworld_Source(), false);
    client.world->Frame(1000);

    // The launcher in the owner's hands at (50, 60, 0) aims at the wall along +Z.
    const auto launcher = Make<LAUNCHER>(rangeweapon_test_Launcher);
    Mods(*launcher, SlotOf(20));
    const kvVector3 ahead{0, 0, 1};
    kvVector3 angles{0, 0, 0};
    DirectionToAngles(&ahead, &angles.X, &angles.Y);
    const std::vector<BASEWORLDACTOR*> before = world.Actors();
    launcher->Pull();
    launcher->Update(1.0f, 0.02f, {50, 60, 0}, angles);
    auto* rocket = dynamic_cast<ROCKET*>(world.NewSince(before));
    ASSERT_NE(rocket, nullptr);
    // The id is kept because the rocket pointer becomes invalid once the world removes the actor;
    // the flight loop asks both worlds by id instead.
    const std::uint32_t id = rocket->GetId();

    // Its first update went out as it was made.
    ASSERT_TRUE(sessions.server.FlushSend());
    ASSERT_TRUE(sessions.Pump([&] { return clientScreen.MessageCount() >= 1; })) << "no update came";
    const auto messages = clientScreen.Messages();
    ASSERT_EQ(messages.size(), 1u);
    std::vector<BYTE> bytes = messages[0].bytes;
    ASSERT_EQ(bytes.size(), 6u + SHOTRANGESTATERECORD::Size) << "the 41-byte state after its header";
    std::uint32_t sentId = 0;
    // The id starts at byte 1 and is unaligned, so it is copied out. The header is one byte of
    // message type, four of id and one of class id, six in all, which makes the whole message 47
    // bytes.
    std::memcpy(&sentId, bytes.data() + 1, 4);
    EXPECT_EQ(bytes[0], RANGENETSHOT::MsgUpdate);
    EXPECT_EQ(sentId, id);
    EXPECT_EQ(bytes[5], ROCKET::ClassId);
    NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), messages[0].station};
    // The client world has no actor with this id yet, so the update creates the rocket there. That
    // is why the copy reports that it was not launched although it flies.
    EXPECT_EQ(client.world->ProcessNetMessage(&message), 1);
    auto* copy = dynamic_cast<ROCKET*>(client.world->GetActor(id));
    ASSERT_NE(copy, nullptr) << "built from the state record";
    EXPECT_FALSE(copy->IsLaunched());
    EXPECT_FLOAT_EQ(copy->GetPosition().Z, rocket->GetPosition().Z);
    EXPECT_FLOAT_EQ(copy->GetDamageFactor(), 2.0f);

    // A forged update from the client's station for the server's rocket, over the wire.
    world.world->Frame(1020);
    client.world->Frame(1020);
    const kvVector3 held = rocket->GetPosition();
    // Takes the header of the real update, so the forged one names the same rocket and class.
    std::vector<BYTE> forged(bytes.begin(), bytes.begin() + 6);
    // The buffer is made larger than needed for WriteState and cut back to the exact size
    // afterwards. With the right header and the right length, a malformed message cannot be the
    // reason why the rocket stays in place.
    forged.resize(6 + 64);
    ASSERT_EQ(copy->WriteState(forged.data() + 6, 64), static_cast<std::int32_t>(SHOTRANGESTATERECORD::Size));
    forged.resize(6 + SHOTRANGESTATERECORD::Size);
    const float far = -900.0f;
    std::memcpy(forged.data() + 6, &far, 4);
    NETMESSAGE forgery{static_cast<std::int32_t>(forged.size()), forged.data(), 0};
    ASSERT_TRUE(sessions.client.SendToStation(GAMENETMGR::ServerStation, &forgery, 0, 4));
    ASSERT_TRUE(sessions.client.FlushSend());
    ASSERT_TRUE(testsupport::PollUntil([&] { sessions.server.Poll(0); },
                                       [&] { return serverScreen.MessageCount() >= 1; }, 2000));
    auto received = serverScreen.Messages().back();
    // The receiving side reports the station the message came from, here the client's, whereas the
    // forged message itself was filled with 0.
    EXPECT_EQ(received.station, station);
    NETMESSAGE arrived{static_cast<std::int32_t>(received.bytes.size()), received.bytes.data(), received.station};
    world.world->ProcessNetMessage(&arrived);
    EXPECT_FLOAT_EQ(rocket->GetPosition().X, held.X) << "the server's copy stays where it was";
    EXPECT_FLOAT_EQ(rocket->GetPosition().Z, held.Z);

    // Lockstep frames: both fly alike to the wall and both remove it there.
    int frames = 0;
    // Runs until both worlds have dropped the rocket, or to time 3000 at the latest. That would be
    // 99 frames, so the limit of 90 checked afterwards also fails a flight that never ends.
    for (std::uint32_t at = 1040; at <= 3000 && (world.world->GetActor(id) || client.world->GetActor(id));
         at += 20, ++frames) {
        world.world->Frame(at);
        client.world->Frame(at);
        // Positions are compared only while both actors exist, because either pointer may be
        // dangling after its own world has removed the rocket.
        if (world.world->GetActor(id) && client.world->GetActor(id)) {
            EXPECT_NEAR(copy->GetPosition().Z, rocket->GetPosition().Z, 1e-2f) << at;
        }
    }
    EXPECT_EQ(world.world->GetActor(id), nullptr);
    EXPECT_EQ(client.world->GetActor(id), nullptr);
    EXPECT_LT(frames, 90) << "the wall is 200 units ahead";
    // The sessions are local to this test while the world belongs to the fixture and outlives
    // them, so the pointer is cleared before they are closed.
    world.context.sessionManager = nullptr;
    sessions.Close();
}

// ---- the action modifiers

TEST_F(RangeWeapons, TheModifiersGiveTheRangeAimingRecordAndTheRangeMaxRange) {
    const auto launcher = Make<LAUNCHER>(rangeweapon_test_Launcher);
    auto log = std::make_shared<OBJECTLOG>();
    ASSERT_TRUE(log->Open("rangemods"));
    launcher->SetLog(log);
    owner.messages.clear();
    EXPECT_EQ(Mods(*launcher, SlotOf(20), 1.5f), 1);
    launcher->SetLog(nullptr);
    // The weapon and this variable both let go of the log, so it is closed and its text complete
    // before the file is read below.
    log.reset();
    ASSERT_EQ(owner.Count(WeaponOwnerMessage::Aiming), 1u);
    const WEAPONAIMINGRECORD aiming = LastAiming();
    // 2 - 1.5 is 0.5, which is below the floor, so the factor is 0.6 and the minimum 2.4. The
    // maximum uses the factor 0.4 on 10 and comes to 4.
    EXPECT_FLOAT_EQ(aiming.targetMinimum, 0.6f * 4.0f) << "max(2 - 1.5, 0.6) x min target";
    EXPECT_FLOAT_EQ(aiming.targetMaximum, 0.4f * 10.0f);
    EXPECT_FLOAT_EQ(aiming.speedModifier, 0.8f);
    EXPECT_FLOAT_EQ(aiming.maxRange, 120.0f);
    EXPECT_EQ(aiming.pointFlag, 0);
    EXPECT_EQ(aiming.rangeFlag, 1);
    EXPECT_EQ(aiming.weaponClass, 2);
    EXPECT_FLOAT_EQ(launcher->GetRangeMaxRange(), 120.0f);
    EXPECT_FLOAT_EQ(launcher->GetMaxRange(), 0.0f) << "the point weapon's stays 0";
    // The row's shot time of 0.5, plus 0.4 of its gap of 0.5, plus a fixed 0.05, which is 0.75 s.
    EXPECT_FLOAT_EQ(launcher->GetShotInterval(), 0.5f + 0.5f * 0.4f + 0.05f);
    EXPECT_FLOAT_EQ(launcher->GetDamageFactor(), 2.0f);
    const std::string text = testfiles::ReadFile(world.logs / "logs" / "rangemods_00.log");
    EXPECT_NE(text.find("RANGEWEAPON - Message 'SetActionMods' received ..."), std::string::npos) << text;
    EXPECT_EQ(text.find("POINTWEAPON"), std::string::npos) << text;

    // Trg 0.5 is above the floor; the answer is 1 whatever the owner says.
    owner.messages.clear();
    EXPECT_EQ(Mods(*launcher, SlotOf(20), 0.5f), 1);
    EXPECT_FLOAT_EQ(LastAiming().targetMinimum, 1.5f * 4.0f);
    // Fewer than 24 bytes: refused, nothing sent.
    owner.messages.clear();
    // Five floats are 20 bytes. The refusal must also leave the earlier ammunition slot in force,
    // which the shot type of 20 at the end confirms.
    float shortBlock[5] = {1, 1, 1, 1, 1};
    EXPECT_EQ(launcher->HandleMessage(WeaponMessage::SetActionMods, sizeof shortBlock, shortBlock), 0);
    EXPECT_TRUE(owner.messages.empty());
    EXPECT_EQ(launcher->GetShotType(), 20);
}

// ---- the launcher's smoke

TEST_F(RangeWeaponEffects, TheLauncherBlowsSmokeFromBehindItsMuzzleForASecondAfterEachLaunch) {
    const auto launcher = Make<LAUNCHER>(rangeweapon_test_Launcher);
    Mods(*launcher, SlotOf(20));
    // Draws one frame and returns the smoke it added. The particle system keeps a growing list, so
    // only the entries behind the old size count, and those of other kinds are dropped.
    const auto smoke = [&](float time) {
        const std::size_t before = world.world->GetParticleSystem()->GetAdded().size();
        launcher->UpdateGfx(time, 0.02f, {0, 50, -100}, {0, 0, 0});
        std::vector<PARTICLESYS::Added> puffs;
        const auto& added = world.world->GetParticleSystem()->GetAdded();
        for (std::size_t i = before; i < added.size(); ++i)
            if (added[i].kind == LAUNCHER::SmokeKind) puffs.push_back(added[i]);
        return puffs;
    };
    // Whether a frame gives a puff, and how the puff is jittered, is random; a fixed seed makes
    // each run give the same puffs.
    crt::srand(7);
    std::size_t early = 0;
    for (int i = 0; i < 20; ++i) early += smoke(0.5f + 0.01f * static_cast<float>(i)).size();
    EXPECT_EQ(early, 0u) << "no launch yet: no smoke";
    EXPECT_FALSE(launcher->HasBackBlast());

    // A pure client: nothing flies, but the launch still blows smoke here.
    launcher->Pull();
    launcher->Update(2.0f, 0.02f, {0, 50, -100}, {0, 0, 0});
    EXPECT_TRUE(Shots().empty());
    ASSERT_TRUE(launcher->HasBackBlast());
    const kvVector3 direction = launcher->GetBackBlastDirection();
    EXPECT_NEAR(direction.X * direction.X + direction.Y * direction.Y + direction.Z * direction.Z, 1.0f, 1e-4f);
    std::size_t puffs = 0;
    for (int i = 0; i < 40; ++i) {
        const float time = 2.0f + 0.02f * static_cast<float>(i);
        for (const PARTICLESYS::Added& puff : smoke(time)) {
            ++puffs;
            // The puff starts at the origin recorded at the launch, so it stays behind when the
            // launcher moves on.
            EXPECT_EQ(puff.position.X, launcher->GetBackBlastOrigin().X);
            EXPECT_EQ(puff.position.Z, launcher->GetBackBlastOrigin().Z);
            // The size grows with the time since the launch: 0.3 at once, 0.8 after half a second.
            EXPECT_NEAR(puff.size, time + 0.3f - 2.0f, 1e-4f);
            EXPECT_EQ(puff.lifetime, 1000u);
            EXPECT_FLOAT_EQ(puff.colour[3], 200.0f);
            // Blown back against the aim, jittered by at most 25 on each axis.
            const float push = (1.3f - (time - 2.0f)) * -120.0f;
            // The push fades as the smoke ages: 1.3 x -120 = -156 at the launch and 0.8 x -120 =
            // -96 half a second later. The minus sign turns it against the recorded direction.
            EXPECT_NEAR(puff.velocity.X, direction.X * push, 25.0f);
            EXPECT_NEAR(puff.velocity.Z, direction.Z * push, 25.0f);
        }
    }
    // Forty frames are drawn, so about twenty puffs are expected; the wide limits only rule out
    // smoke on hardly any frame or on nearly all of them.
    EXPECT_GT(puffs, 5u) << "on about every other frame";
    EXPECT_LT(puffs, 35u);
    std::size_t late = 0;
    // The first of these frames is exactly one second after the launch at 2.0, so the end of that
    // second is already without smoke.
    for (int i = 0; i < 20; ++i) late += smoke(3.0f + 0.05f * static_cast<float>(i)).size();
    EXPECT_EQ(late, 0u) << "a second after the launch";
}

TEST_F(RangeWeapons, EffectsOffTheLauncherBlowsNoSmoke) {
    const auto launcher = Make<LAUNCHER>(rangeweapon_test_Launcher);
    Mods(*launcher, SlotOf(20));
    launcher->Pull();
    launcher->Update(2.0f, 0.02f, {0, 50, -100}, {0, 0, 0});
    ASSERT_TRUE(launcher->HasBackBlast());
    // A world without effects may have no particle system at all, which counts as zero particles
    // before and after.
    PARTICLESYS* particles = world.world->GetParticleSystem();
    const std::size_t before = particles ? particles->GetAdded().size() : 0;
    for (int i = 0; i < 20; ++i) launcher->UpdateGfx(2.0f + 0.02f * static_cast<float>(i), 0.02f, {}, {});
    EXPECT_EQ(particles ? particles->GetAdded().size() : 0, before);
}

// ---- the factory

TEST_F(RangeWeapons, TheFactoryMakesEachRangeClassWithItsHoldPlacementAndCustomKindFive) {
    // The shots the weapons launch are made as well.
    static constexpr CREATORMAKER makers[] = {MakeWeaponCreator, MakeWorldActorCreator,
                                              testsupport::shotworld_MakeEffectCreator};
    // Registers the makers for the length of this test; the effect maker is the test world's own.
    testsupport::ScopedRegistry weapons{makers};
    const struct {
        std::uint32_t typeId;
        kvVector3 hold;  // NaN X: the hold type's
        float angleX;    // NaN: the hold type's
    } cases[] = {{32004, {8, 5, 0}, 90.0f},
                 {32007, {NAN, 0, 0}, NAN},
                 {32011, {16, -8, 0}, NAN},
                 {32035, {5, 1, 0}, 90.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        // The owner travels as a plain byte pointer, so it is first converted to PLAYER*. A
        // reinterpret_cast does not adjust the address to a base class, and the factory would
        // otherwise read the wrong part of the object.
        std::unique_ptr<COMPONENT> made(CreateWeapon(&world.context, WEAPONFACTORY_CATEGORY, c.typeId, 0, 0,
                                                     reinterpret_cast<const std::byte*>(static_cast<PLAYER*>(&owner)),
                                                     1.0f));
        auto* weapon = dynamic_cast<ONESHOTRANGEWEAPON*>(made.get());
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(weapon->GetOwnerPlayer(), &owner);
        EXPECT_EQ(weapon->GetWeaponRowId(), c.typeId - 32000);
        EXPECT_TRUE(weapon->IsThirdPerson());
        // Each of the four class checks is compared with its type number, so they also prove that
        // the weapon is none of the other three classes.
        EXPECT_EQ(dynamic_cast<LAUNCHER*>(weapon) != nullptr, c.typeId == 32004);
        EXPECT_EQ(dynamic_cast<FUSION*>(weapon) != nullptr, c.typeId == 32007);
        EXPECT_EQ(dynamic_cast<GRENADETHROWER*>(weapon) != nullptr, c.typeId == 32011);
        EXPECT_EQ(dynamic_cast<RAYGUNCANNON*>(weapon) != nullptr, c.typeId == 32035);
        // NaN is unequal to everything, itself included, so these marks have to be tested with
        // isnan; a marked value is left unchecked.
        if (!std::isnan(c.hold.X)) {
            EXPECT_FLOAT_EQ(weapon->GetHoldOffset().X, c.hold.X);
            EXPECT_FLOAT_EQ(weapon->GetHoldOffset().Y, c.hold.Y);
            EXPECT_FLOAT_EQ(weapon->GetHoldOffset().Z, c.hold.Z);
        }
        if (!std::isnan(c.angleX)) {
            EXPECT_FLOAT_EQ(weapon->GetThirdPersonAngles().X, c.angleX);
        }
    }

    // The record holds the owner, a weapon type and the custom kind: 32011 makes it use row 11,
    // and kind 5 selects the class.
    const auto bytes = CustomWeaponRecord{static_cast<PLAYER*>(&owner), 32000 + rangeweapon_test_Thrower, 5}.Bytes();
    std::unique_ptr<COMPONENT> made(
        CreateWeapon(&world.context, WEAPONFACTORY_CATEGORY, WEAPONFACTORY_CUSTOM, 0, 16, bytes.data(), 1.0f));
    auto* custom = dynamic_cast<CUSTOMONESHOTRANGEWEAPON*>(made.get());
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->GetOwnerPlayer(), &owner);
    EXPECT_EQ(custom->GetWeaponRowId(), rangeweapon_test_Thrower);
    EXPECT_TRUE(custom->IsThirdPerson());
    // It launches as the others do: drawn, a pull of the owner's trigger is a burst of two
    // grenades on the authority.
    Authority();
    Mods(*custom, SlotOf(30));
    // This is the one test here that goes through the real Shoot, so the weapon must first be
    // activated and given 0.6 s to become ready.
    custom->Activate(1.0f);
    custom->Update(1.6f, 0.02f, {0, 50, -100}, {0, 0, 0});
    ASSERT_TRUE(custom->IsReady());
    ASSERT_TRUE(custom->Shoot(2.0f, {0, 50, -100}, {0, 0, 0}, SINGLEOBJECTWEAPON::NoTarget, 0, 1.0f, 0.0f, 1, 5));
    // A step of 0.3 s is long enough for both launches of the burst to happen in one update.
    custom->Update(2.0f, 0.3f, {0, 50, -100}, {0, 0, 0});
    std::size_t grenades = 0;
    for (SHOT* shot : Shots()) grenades += dynamic_cast<GRENADE*>(shot) ? 1 : 0;
    EXPECT_EQ(grenades, 2u);
}

}  // namespace
