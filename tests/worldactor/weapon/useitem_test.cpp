// The use items in a compiled world (tests/support/shotworld.h's: a floor at y 0 and a
// wall over z 200..216): a trigger pull accepted by the weapon base becomes one use on
// the next Update; the delayed items use it from where the owner stands when their fuse
// runs out; the stream items keep a running window; the custom use item plays its effect
// and hands its damage to its own user. The grenades, drones and mines reach the
// world-actor factory with their spawn records, which a recorder in front of the real
// factory keeps; the injectors' damage records reach the actor they inject.
#include "worldactor/weapon/useitems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Engine/angles.h"
#include "gamebase/objectfactories.h"
#include "gamebase/weaponfactory.h"
#include "gamebase/worldactorfactory.h"
#include "host/objectlog.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/shotworld.h"
#include "tests/support/weaponowner.h"
#include "worldactor/shot/rangenetshot.h"
#include "worldactor/standin.h"
#include "worldactor/weapon/droneitems.h"
#include "worldactor/weapon/mineitems.h"
#include "worldactor/shot/mineshots.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace useitem_test {

using testsupport::ShotDefinitions;

// ---- the spawn records the items hand the world-actor factory

struct useitem_test_Spawn {
    // What one factory call was given. The bytes are copied into record, so a test can still read
    // them after the item's own buffer is gone; an empty record means the call came with null data
    // or no positive size.
    std::uint32_t typeId;
    std::uint32_t objectId;
    std::vector<std::byte> record;
};

// One list for the whole process, because the creator is a plain function with no fixture to write
// to. It outlives each test, which is why the fixture empties it both when it is built and when it
// is destroyed.
std::vector<useitem_test_Spawn>& useitem_test_Spawns() {
    static std::vector<useitem_test_Spawn> spawns;
    return spawns;
}

// Keeps the record and makes nothing: the real factory after it makes the actor.
COMPONENT* useitem_test_Keep(HOSTCONTEXT*, std::uint32_t category, std::uint32_t typeId, std::uint32_t objectId,
                             std::int32_t size, const std::byte* data, float) {
    // Calls for other categories, such as effects, go by unrecorded. A call without data is still
    // kept, with an empty record, so Spawned counts it and a later size check fails instead of the
    // call going unnoticed.
    if (category == 3)
        useitem_test_Spawns().push_back(
            {typeId, objectId, data && size > 0 ? std::vector<std::byte>(data, data + size) : std::vector<std::byte>{}});
    return nullptr;
}

// Pairs the recording function with the type id list function named here rather than a list of its
// own, so the recorder needs no change when that list does.
CREATORRECORD* useitem_test_MakeRecorder() { return new CREATORRECORD{useitem_test_Keep, ListWorldActorTypeIds}; }

// Reads a field at a byte offset through memcpy, since the bytes carry no alignment promise for T.
// A field that would end past the record comes back as T's zero value: a float at 44 needs at
// least 48 bytes. Tests check the record's size first, so that such a zero is not taken for a real
// one.
template <class T>
T useitem_test_At(const std::vector<std::byte>& bytes, std::size_t at) {
    T value{};
    if (at + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// ---- the rows

constexpr std::uint16_t useitem_test_Damage = 9;     // built into the grenades' row
constexpr std::uint16_t useitem_test_DroneShot = 40;  // the drones' first ammunition id, Shots row 40: damage 2
constexpr std::uint16_t useitem_test_Injection = 30;  // the injectors' ammunition's Damage row
constexpr int useitem_test_PlainRow = 70;             // a use item: range 10, shot time 0.5

// One Weapons.csv row. The defaults are two shots in a shot time of 1.0 with a gap of 2.0, which
// the timing test turns into 0.5 and 1.0 per shot. Range 10 shows up in the tests as 120, and
// DamageModifier 2 as a damage factor of 2 when Dmg is 1.
testfiles::DefinitionRow useitem_test_Weapon(int id, const char* ammo, const char* count = "2",
                                             const char* time = "1.0", const char* gap = "2.0") {
    return {{"EntryId", std::to_string(id)}, {"DamageModifier", "2"}, {"ShotCount", count},
            {"ShotTime", time},             {"ShotGap", gap},          {"Range", "10"},
            {"AimingSpeed", "1.5"},         {"MinTarget", "4"},        {"MaxTarget", "10"},
            {"Recoil", "3"},                {"IsAggressive", "1"},     {"AmmoIds", ammo},
            {"FireEffect", "inject.fx"}};
}

std::vector<testfiles::DefinitionRow> useitem_test_Weapons() {
    // Rows 23 and 52 have a shot count of 0 for the timing test, where a division by the count
    // must not happen. The injector rows 200 to 202 name two ammunition ids; the inner quotes keep
    // "300,301" one CSV field despite its comma, and the slot sent with the modifiers picks
    // between them.
    return {useitem_test_Weapon(22, "-9"),
            useitem_test_Weapon(23, "-9", "0"),
            useitem_test_Weapon(50, "0", "1", "0.5", "0"),
            useitem_test_Weapon(54, "0", "1", "0.5", "0"),
            useitem_test_Weapon(51, "40"),
            useitem_test_Weapon(52, "40", "0"),
            useitem_test_Weapon(53, "40"),
            useitem_test_Weapon(56, "40"),
            useitem_test_Weapon(57, "40"),
            useitem_test_Weapon(58, "40"),
            useitem_test_Weapon(useitem_test_PlainRow, "40", "1", "0.5", "0"),
            useitem_test_Weapon(200, "\"300,301\"", "1", "0.5", "0"),
            useitem_test_Weapon(201, "\"300,301\"", "1", "0.5", "0"),
            useitem_test_Weapon(202, "\"300,301\"", "1", "0.5", "0")};
}

class UseItems : public testsupport::ShotWorld {
public:
    // Ammunition 300 leads to Damage row 30, which has an instant entry and two timed ones (4030
    // with strength 5, 4001 with strength 3). Ammunition 301 leads to row 31, which has none, so
    // the slot test only needs to compare damage ids.
    explicit UseItems(bool effects = false)
        : ShotWorld(effects, Shots(),
                    {{"Weapons.csv", useitem_test_Weapons()},
                     {"Ammo.csv",
                      {{{"EntryId", "300"}, {"DamageId", std::to_string(useitem_test_Injection)}},
                       {{"EntryId", "301"}, {"DamageId", "31"}}}},
                     {"Damage.csv", {{{"EntryId", "30"}, {"Type", "0"}}, {{"EntryId", "31"}, {"Type", "0"}}}},
                     {"DamageInstants.csv", {{{"EntryId", "30"}, {"Value", "10"}, {"Type", "4"}}}},
                     {"DamageDots.csv",
                      {{{"EntryId", "30"}, {"DotType", "4030"}, {"Value", "5"}, {"Length", "20"}, {"Type", "4"}},
                       {{"EntryId", "30"}, {"DotType", "4001"}, {"Value", "3"}, {"Length", "5"}, {"Type", "6"}}}}}) {
        useitem_test_Spawns().clear();
        world.world->Frame(1000);
        // Done in the body because console is a member of this class: it does not exist yet while
        // the ShotWorld base is being built. The context holds its address, so the console has to
        // stay where it is.
        world.context.console = &console;
    }
    ~UseItems() override { useitem_test_Spawns().clear(); }

    // Static because the constructor calls it while building the arguments for the base class,
    // before any member of this object exists. It adds to the default rows, so row 40, which the
    // drones use, has to come from those.
    static std::vector<testfiles::DefinitionRow> Shots() {
        std::vector<testfiles::DefinitionRow> rows = DefaultRows();
        rows.push_back(ShotDefinitions::Row(7, {{"DamageId", "2"}, {"Mass", "50"}, {"Radius", "150"},
                                                {"Speed", "800"}, {"HitFlags", "1"}}));
        // The mines' own row.
        rows.push_back(ShotDefinitions::Row(10, {{"DamageId", "2"}, {"Mass", "100"}, {"Radius", "200"}}));
        return rows;
    }
    // The tests set the role through these two flags. Server is 1/0, Offline 0/0, and a test that
    // calls neither runs as a pure client. Offline still counts as the authority, so items spawn
    // and deal damage there.
    void Server() {
        world.context.isServer = 1;
        world.context.isClient = 0;
    }
    void Offline() {
        world.context.isServer = 0;
        world.context.isClient = 0;
    }
    // The type id is 32000 plus the Weapons row, so row 51 becomes 32051. CLASS must have the
    // constructor (context, owner, float, type id), which is why the test's own item below takes a
    // float it does not use.
    template <class CLASS>
    std::unique_ptr<CLASS> Make(int row) {
        return std::make_unique<CLASS>(&world.context, static_cast<void*>(&owner), 1.0f,
                                       static_cast<std::uint16_t>(32000 + row));
    }
    // Drawn by t 0.6 with the modifiers Dmg 1, Aim 1, Trg 0, Frq 1, Hnd 1 and the given Rng.
    static void Ready(WEAPON& weapon, float rng = 1.0f) {
        // Six floats make the 24 bytes that SetActionMods asks for. The order matters, as the
        // message carries no names: index 3 is Frq, index 4 Hnd and index 5 Rng.
        float mods[6] = {1, 1, 0, 1, 1, rng};
        weapon.HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods);
        weapon.Activate(0.0f);
        weapon.Update(0.6f, 0.6f, {0, 0, 0}, {0, 0, 0});
    }
    // The owner stores messages as raw bytes, so the record is copied out, and only from a message
    // of exactly its size. Later messages overwrite earlier ones. With no aiming message at all
    // the result is a default-built record, so a test that must tell the two apart counts the
    // messages instead.
    WEAPONAIMINGRECORD LastAiming() const {
        WEAPONAIMINGRECORD record;
        for (const testsupport::OwnerMessage& m : owner.messages)
            if (m.code == WeaponOwnerMessage::Aiming && m.data.size() == sizeof record)
                std::memcpy(&record, m.data.data(), sizeof record);
        return record;
    }
    // Null when nothing of that type was spawned, so callers assert on it before reading. The
    // pointer leads into the shared list and is invalid after the next recorded spawn or clear.
    const useitem_test_Spawn* LastSpawn(std::uint32_t typeId) const {
        const useitem_test_Spawn* last = nullptr;
        for (const useitem_test_Spawn& spawn : useitem_test_Spawns())
            if (spawn.typeId == typeId) last = &spawn;
        return last;
    }
    // Each comparison adds 0 or 1 to the count.
    std::size_t Spawned(std::uint32_t typeId) const {
        std::size_t n = 0;
        for (const useitem_test_Spawn& spawn : useitem_test_Spawns()) n += spawn.typeId == typeId;
        return n;
    }
    // The dynamic_cast also accepts classes derived from T, so Live<MINESHOT> returns the mines of
    // each kind. The pointers are borrowed from the world, and their order is the one ForEachActor
    // visits them in.
    template <class T>
    std::vector<T*> Live() const {
        std::vector<T*> out;
        world.world->ForEachActor([&](BASEWORLDACTOR* a) {
            if (auto* t = dynamic_cast<T*>(a)) out.push_back(t);
        });
        return out;
    }
    bool Printed(const std::string& line) const {
        for (const std::string& l : console.lines)
            if (l == line) return true;
        return false;
    }
    // Counts the info text code among the codes the user's actor received. Tests that loop over
    // cases clear user->codes first, or the texts of earlier cases would be counted too.
    std::size_t InfoTexts() const {
        std::size_t n = 0;
        for (std::uint32_t code : user->codes) n += code == DRONEITEM::InfoText;
        return n;
    }

    // The recorder has to stand before MakeWorldActorCreator: it answers null, which leaves the
    // call to the next maker, whereas a maker that had already made the actor would leave it
    // nothing to record.
    static inline const CREATORMAKER spawnMakers[] = {useitem_test_MakeRecorder, MakeWorldActorCreator,
                                                      testsupport::shotworld_MakeEffectCreator};
    // Members are built in the order they are declared, so the makers are registered before user
    // is added to the world, and they are withdrawn only after owner and user have been destroyed.
    testsupport::ScopedRegistry spawnRegistry{spawnMakers};
    testfiles::RecordingConsole console;
    // The owner's actor, standing at (50, 0, 150).
    testsupport::shotworld_Target* user = Add(testsupport::shotworld_Shooter, {50, 0, 150});
    // Takes user's value while it is being built, so it must stay declared below user; above it,
    // the pointer would be read before it is set.
    testsupport::WeaponOwner owner{&world.context, testsupport::shotworld_Shooter, user};
};

// A use item of the test's own: CanUse answers as set, Use keeps its arguments.
struct useitem_test_Use {
    // The time of the Update that made the use, not of the pull. from and forward are taken from
    // the transform handed to Use, so they show what the base worked out from the pull or from the
    // owner's position.
    float time;
    kvVector3 from;
    kvVector3 forward;
    std::uint32_t target;
};

// Wraps one of the three bases, so that a single set of checks covers the plain, the delayed and
// the stream item. It replaces only the two hooks, CanUse and Use; the timing and the trigger
// handling under test remain the base's.
template <class BASE>
class useitem_test_Item : public BASE {
public:
    useitem_test_Item(HOSTCONTEXT* context, void* owner, float, std::uint16_t typeId)
        : BASE(typeId, context, static_cast<PLAYER*>(owner)) {
        // With no hold offset the use starts exactly at the position passed in, which lets the
        // tests compare it to within 1e-4. The grenade test shows the effect of an offset that is
        // not zero.
        this->holdOffset = {0, 0, 0};
        // Only the delayed base has a delay, so the assignment must not be compiled for the
        // others; a plain if would fail to build. The this-> is needed because BASE is a template
        // parameter and its members are not looked up otherwise.
        if constexpr (std::is_base_of_v<DELAYEDUSEITEM, BASE>) this->delay = 0.2f;
        this->SetView(true);
    }
    // Counts a refused check as well, so a test can tell "asked and refused" from "never asked".
    bool CanUse(float, const kvVector3&, const kvVector3&, std::uint32_t) override {
        ++checks;
        return allow;
    }
    void Use(float time, float, const kvTransform& shot, std::uint32_t target) override {
        kvVector3 forward;
        kvTransform_GetForward(&shot, &forward);
        uses.push_back({time, shot.Translation, forward, target});
    }
    bool allow = true;
    int checks = 0;
    std::vector<useitem_test_Use> uses;
};
using useitem_test_Plain = useitem_test_Item<USEITEM>;
using useitem_test_Delayed = useitem_test_Item<DELAYEDUSEITEM>;
using useitem_test_Stream = useitem_test_Item<STREAMUSEITEM>;

// From a start in front of the wall at z 200, Ahead looks at the wall and Back looks away from it
// into open space. The drone and mine tests choose between a blocked and a free direction this
// way.
const kvVector3 useitem_test_Ahead{0, 180, 0};  // pitch 0, yaw 180: along +z
const kvVector3 useitem_test_Back{0, 0, 0};     // along -z

// ---- the bases

TEST_F(UseItems, AnAcceptedPullIsUsedOnTheNextUpdateFromItsOriginAlongItsDirection) {
    Offline();
    auto item = Make<useitem_test_Plain>(useitem_test_PlainRow);
    Ready(*item);
    // The pull carries its own origin, (10, 40, 20), and the Update below is given a different
    // position. The use must show the pull's values, which proves that the base kept them in
    // between.
    ASSERT_TRUE(item->Shoot(1.0f, {10, 40, 20}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 7));
    EXPECT_EQ(item->checks, 1);
    EXPECT_TRUE(item->uses.empty()) << "not before the next Update";
    item->Update(1.05f, 0.05f, {99, 99, 99}, {0, 0, 0});
    ASSERT_EQ(item->uses.size(), 1u);
    EXPECT_FLOAT_EQ(item->uses[0].time, 1.05f);
    EXPECT_NEAR(item->uses[0].from.X, 10.0f, 1e-4);
    EXPECT_NEAR(item->uses[0].from.Z, 20.0f, 1e-4);
    EXPECT_GT(item->uses[0].forward.Z, 0.99f) << "ahead, within the visual spread";
    EXPECT_EQ(item->uses[0].target, 1022u);
    // The shot clock takes the time of the Update, 1.05, while the trigger clock keeps the time of
    // the pull, as the next test shows with 1.0.
    EXPECT_FLOAT_EQ(item->GetLastShotTime(), 1.05f);
    item->Update(1.1f, 0.05f, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(item->uses.size(), 1u) << "one pull, one use";
}

// A first pull is accepted and used, so the trigger clock stands at 1.0 before CanUse starts to
// refuse. Both refused pulls come a second or more later, well past the 0.5 interval, so the
// refusal can only come from CanUse.
TEST_F(UseItems, ARefusedPullLeavesTheTriggerClockAsItWas) {
    Offline();
    auto item = Make<useitem_test_Plain>(useitem_test_PlainRow);
    Ready(*item);
    ASSERT_TRUE(item->Shoot(1.0f, {0, 40, 0}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
    item->Update(1.02f, 0.02f, {0, 0, 0}, {0, 0, 0});
    item->allow = false;
    EXPECT_FALSE(item->Shoot(2.0f, {0, 40, 0}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
    EXPECT_FALSE(item->Shoot(2.1f, {0, 40, 0}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 16, 1));
    EXPECT_FLOAT_EQ(item->GetLastTriggerTime(), 1.0f);
    item->Update(2.2f, 0.1f, {0, 0, 0}, {0, 0, 0});
    // Still the one use of the accepted pull: the refused pulls left nothing pending for this
    // Update.
    EXPECT_EQ(item->uses.size(), 1u);
    const std::size_t paid = owner.Count(WeaponOwnerMessage::AmmoCheck);
    EXPECT_EQ(paid, 1u) << "a refused pull asks for no ammunition";
}

// CanUse is set to refuse in both cases. The pure client does not ask it (checks stays 0) and uses
// the item; the server asks once and drops the pull. The two flags are set before the item is made
// and stay in place for the whole case.
TEST_F(UseItems, APullAcceptedElsewhereIsTrustedOnAClientAndCheckedOnTheAuthority) {
    const struct {
        const char* name;
        bool server;
        bool used;
    } cases[] = {{"pure client", false, true}, {"server", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.context.isServer = c.server;
        world.context.isClient = !c.server;
        auto item = Make<useitem_test_Plain>(useitem_test_PlainRow);
        Ready(*item);
        item->allow = false;
        item->Shoot(1.0f, {0, 40, 0}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 8, 3);
        item->Update(1.05f, 0.05f, {0, 0, 0}, {0, 0, 0});
        EXPECT_EQ(item->uses.size(), c.used ? 1u : 0u);
        EXPECT_EQ(item->checks, c.server ? 1 : 0);
    }
}

TEST_F(UseItems, ADelayedItemOnAServerUsesHalfItsDelayFromWhereTheOwnerThenStands) {
    Server();
    auto item = Make<useitem_test_Delayed>(useitem_test_PlainRow);
    Ready(*item);
    item->Shoot(1.0f, {0, 40, 0}, useitem_test_Back, 1022, 0, 1.0f, 0.0f, 1, 0x1234);
    ASSERT_TRUE(item->IsArmed());
    EXPECT_FLOAT_EQ(item->GetCountdown(), 0.1f) << "0.2 halved on a server";
    EXPECT_FALSE(item->ShotPending()) << "the base is asked when the fuse runs out";
    // A second pull while armed changes nothing.
    item->Shoot(1.02f, {500, 40, 500}, useitem_test_Back, 1022, 0, 1.0f, 0.0f, 1, 9);
    EXPECT_FLOAT_EQ(item->GetCountdown(), 0.1f);
    item->Update(1.05f, 0.05f, {10, 40, 10}, useitem_test_Ahead);
    EXPECT_TRUE(item->uses.empty());
    item->Update(1.09f, 0.04f, {20, 40, 20}, useitem_test_Ahead);
    EXPECT_TRUE(item->uses.empty()) << "0.01 left";
    item->Update(1.15f, 0.05f, {30, 45, 35}, useitem_test_Ahead);
    ASSERT_EQ(item->uses.size(), 1u);
    EXPECT_FALSE(item->IsArmed());
    EXPECT_NEAR(item->uses[0].from.X, 30.0f, 1e-4) << "the owner's position of the fuse frame";
    EXPECT_NEAR(item->uses[0].from.Y, 45.0f, 1e-4);
    EXPECT_NEAR(item->uses[0].from.Z, 35.0f, 1e-4);
    EXPECT_GT(item->uses[0].forward.Z, 0.99f) << "the owner's view of that frame";
    // For a delayed item the base sees the pull only when the fuse runs out, so its trigger clock
    // shows 1.15 and not 1.0.
    EXPECT_FLOAT_EQ(item->GetLastTriggerTime(), 1.15f);
    // The 0.35 step is longer than a whole fuse of 0.1, so a second pull that had been stored
    // would go off here.
    item->Update(1.5f, 0.35f, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(item->uses.size(), 1u) << "the second pull was not kept";
}

TEST_F(UseItems, AStreamItemGainsItsExtensionForEachPullAndRunsDownToNothing) {
    Offline();
    auto item = Make<useitem_test_Stream>(useitem_test_PlainRow);
    Ready(*item);
    // The pulls come 0.3 apart, closer than the row's 0.5 interval, and would be refused without
    // this.
    item->SetShotInterval(0.0f);
    float t = 1.0f;
    for (int pull = 0; pull < 3; ++pull) {
        ASSERT_TRUE(item->Shoot(t, {0, 40, 0}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1)) << pull;
        // A delta of 0 makes the use happen without running the window down, so the three pulls
        // add up to exactly 3.0 seconds, 1.0 for each.
        item->Update(t, 0.0f, {0, 0, 0}, {0, 0, 0});
        t += 0.3f;
    }
    EXPECT_EQ(item->uses.size(), 3u);
    EXPECT_TRUE(item->IsRunning());
    EXPECT_FLOAT_EQ(item->GetRemainingTime(), 3.0f);
    // Ten steps of 0.5 take 5 seconds from a window of 3. The value has to stop at 0 instead of
    // going negative, which is checked after each step and not just at the end.
    for (int step = 0; step < 10; ++step) {
        t += 0.5f;
        item->Update(t, 0.5f, {0, 0, 0}, {0, 0, 0});
        EXPECT_GE(item->GetRemainingTime(), 0.0f);
    }
    EXPECT_FALSE(item->IsRunning());
    EXPECT_FLOAT_EQ(item->GetRemainingTime(), 0.0f);
}

// The values sent are Dmg 1.5, Hnd 0.5 and Rng 2. The damage factor is the row's 2 x 1.5 = 3,
// while GetReceivedDmg keeps the 1.5 as it was sent.
TEST_F(UseItems, TheUseItemsAimingRecordTakesTheRowsRangeWhateverRng) {
    auto item = Make<useitem_test_Plain>(useitem_test_PlainRow);
    float mods[6] = {1.5f, 1, 0, 1, 0.5f, 2.0f};
    EXPECT_EQ(item->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
    const WEAPONAIMINGRECORD aiming = LastAiming();
    EXPECT_FLOAT_EQ(aiming.maxRange, 120.0f) << "10 x 12, Rng 2 not applied";
    EXPECT_EQ(aiming.weaponClass, USEITEM::AimingUseItem);
    EXPECT_FLOAT_EQ(item->GetDamageFactor(), 3.0f);
    EXPECT_FLOAT_EQ(item->GetShotInterval(), 0.75f) << "(2 - 0.5) x 0.5";
    EXPECT_FLOAT_EQ(item->GetReceivedDmg(), 1.5f);
    // Counted before the two bad messages, so an equal count afterwards shows that a refused
    // message also sends no aiming record to the owner.
    const std::size_t sent = owner.Count(WeaponOwnerMessage::Aiming);
    EXPECT_EQ(item->HandleMessage(WeaponMessage::SetActionMods, 20, mods), 0) << "fewer than 24 bytes";
    EXPECT_EQ(item->HandleMessage(WeaponMessage::SetActionMods, 24, nullptr), 0);
    EXPECT_EQ(owner.Count(WeaponOwnerMessage::Aiming), sent);
}

// ---- the custom use item

TEST_F(UseItems, TheCustomUseItemHandsItsShotsDamageToItsOwnUser) {
    Offline();
    // The record is kept in a local because the span only points into it; it has to live at least
    // until the constructor has read it.
    const auto bytes = CustomWeaponRecord{static_cast<PLAYER*>(&owner), 32000 + useitem_test_PlainRow, 16}.Bytes();
    CUSTOMUSEITEMWEAPON item(&world.context, std::span<const std::byte>(bytes.data(), 16), 1.0f);
    EXPECT_EQ(item.GetStats().builtInDamageId, 2) << "from Shots row 40";
    Ready(item);
    // The draw began at 0 and the interval is 0.5, so a pull at 0.4 is too early and one at 2.0 is
    // not.
    EXPECT_FALSE(item.Shoot(0.4f, {50, 40, 150}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1))
        << "within the shot interval of the draw";
    ASSERT_TRUE(item.Shoot(2.0f, {50, 40, 150}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
    item.Update(2.05f, 0.05f, {50, 40, 150}, useitem_test_Ahead);
    ASSERT_EQ(user->damages.size(), 1u);
    EXPECT_EQ(user->damages[0].DmgID, 2);
    // The damage names the weapon by its row, 70, and not by the type id 32070. The factor below
    // is 1, although the row's DamageModifier is 2.
    EXPECT_EQ(user->damages[0].WeaponID, useitem_test_PlainRow);
    EXPECT_FLOAT_EQ(user->damages[0].DmgFac, 1.0f);
    EXPECT_EQ(user->damages[0].Applier, user) << "the user applies it to itself";
}

// Passes true for the fixture's effects flag, which is off in the other tests. Only with it can a
// test look at the effects that were made.
class UseItemEffects : public UseItems {
protected:
    UseItemEffects() : UseItems(true) {}
};

TEST_F(UseItemEffects, TheCustomUseItemPlaysTheRowsFireEffectAtTheUse) {
    Offline();
    const auto bytes = CustomWeaponRecord{static_cast<PLAYER*>(&owner), 32000 + 22, 16}.Bytes();
    CUSTOMUSEITEMWEAPON item(&world.context, std::span<const std::byte>(bytes.data(), 16), 1.0f);
    Ready(item);
    ASSERT_TRUE(item.Shoot(5.0f, {50, 40, 150}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
    item.Update(5.05f, 0.05f, {50, 40, 150}, useitem_test_Ahead);
    const auto made = testsupport::shotworld_Made("PARTICLEFX");
    ASSERT_EQ(made.size(), 1u);
    const std::vector<std::byte>& block = made[0]->GetRecord();
    ASSERT_EQ(block.size(), sizeof(USEITEMEFFECTBLOCK));
    // The block starts with a pointer to the effect's name, not with its characters, so it has a
    // meaning only within this process. The position's X and Z follow at 8 and 16, and the playing
    // time at 44.
    EXPECT_STREQ(useitem_test_At<const char*>(block, 0), "inject.fx");
    EXPECT_NEAR(useitem_test_At<float>(block, 8), 50.0f, 1e-3);
    EXPECT_NEAR(useitem_test_At<float>(block, 16), 150.0f, 1e-3);
    EXPECT_FLOAT_EQ(useitem_test_At<float>(block, 44), 4.0f) << "shot count 2 x gap 2";
    EXPECT_EQ(user->damages.size(), 1u);
}

// ---- hand grenades

TEST_F(UseItems, AGrenadeIsThrownAFifthOfASecondAfterThePullFromWhereTheOwnerThenStands) {
    Offline();
    auto grenades = Make<HANDGRENADES>(22);
    Ready(*grenades);
    // Counted before the pull, so the check at the end proves that exactly one grenade was added,
    // whatever the world already held.
    const std::size_t before = Live<GRENADE>().size();
    // Past the 3.05-s interval the draw began.
    grenades->Shoot(5.0f, {50, 40, 150}, useitem_test_Back, 1022, 0, 1.0f, 0.0f, 1, 5);
    // The steps of 0.08, 0.08 and 0.09 add up to 0.16 and then 0.25, so the 0.2 fuse runs out in
    // the third one. The owner stands at (60, 40, 160) by then, and the grenade must start from
    // there and not from the pull's (50, 40, 150).
    grenades->Update(5.08f, 0.08f, {50, 40, 150}, useitem_test_Ahead);
    grenades->Update(5.16f, 0.08f, {55, 40, 150}, useitem_test_Ahead);
    EXPECT_EQ(Spawned(34), 0u) << "0.2 s have not run out yet";
    grenades->Update(5.25f, 0.09f, {60, 40, 160}, useitem_test_Ahead);
    const useitem_test_Spawn* spawn = LastSpawn(34);
    ASSERT_NE(spawn, nullptr);
    ASSERT_EQ(spawn->record.size(), SHOTRANGELAUNCHRECORD::Size);
    // The hand offset (16, -8, 0) turned half round, within the visual spread.
    EXPECT_NEAR(useitem_test_At<float>(spawn->record, 4), 60.0f - 16.0f, 1.5f);
    // Yaw 180 turns the hand offset (16, -8, 0) into (-16, -8, 0), so the start is X 60 - 16 = 44,
    // Y 40 - 8 = 32 and Z 160. The visual spread turns the offset a little, hence the wide
    // tolerance.
    EXPECT_NEAR(useitem_test_At<float>(spawn->record, 8), 32.0f, 1.5f);
    EXPECT_NEAR(useitem_test_At<float>(spawn->record, 12), 160.0f, 1.5f);
    const kvVector3 velocity{useitem_test_At<float>(spawn->record, 28), useitem_test_At<float>(spawn->record, 32),
                             useitem_test_At<float>(spawn->record, 36)};
    EXPECT_NEAR(kvVector3_Length(&velocity), 15.0f, 1e-3) << "velocity: forward x 15";
    EXPECT_GT(velocity.Z, 14.9f);
    float pitch = 0, yaw = 0;
    // The expected angles are computed from the recorded velocity, since the spread makes the
    // exact direction unknown beforehand. The factor of 15 changes its length but not its angles.
    DirectionToAngles(&velocity, &pitch, &yaw);
    EXPECT_NEAR(useitem_test_At<float>(spawn->record, 16), pitch, 1e-3) << "the forward's angles";
    EXPECT_NEAR(useitem_test_At<float>(spawn->record, 20), yaw, 1e-3);
    EXPECT_FLOAT_EQ(useitem_test_At<float>(spawn->record, 40), 4.0f) << "damage factor 2 x 2 (two shots)";
    EXPECT_FLOAT_EQ(useitem_test_At<float>(spawn->record, 44), 50.0f);
    EXPECT_EQ(useitem_test_At<std::uint16_t>(spawn->record, 48), useitem_test_Damage);
    EXPECT_EQ(useitem_test_At<std::uint16_t>(spawn->record, 50), 22);
    const std::vector<GRENADE*> grenadesFlying = Live<GRENADE>();
    ASSERT_EQ(grenadesFlying.size(), before + 1) << "a real grenade shot";
    // The top bit of the id marks a networked shot and the low ten bits hold the id of the actor
    // it belongs to, so both are masked out and checked on their own.
    EXPECT_NE(grenadesFlying.back()->GetId() & 0x80000000u, 0u) << "networked";
    EXPECT_EQ(grenadesFlying.back()->GetId() & 0x3FFu, testsupport::shotworld_Shooter);
    EXPECT_FLOAT_EQ(grenadesFlying.back()->GetReserve(), 50.0f);
}

// The grenade is thrown in each role but one: a client that is not also a server. The trigger
// clock moves in all four, so a pure client goes through the same pull and merely leaves the
// spawning out.
TEST_F(UseItems, OnlyTheAuthorityThrowsTheGrenade) {
    const struct {
        const char* name;
        BYTE server, client;
        std::size_t thrown;
    } cases[] = {{"offline", 0, 0, 1}, {"server", 1, 0, 1}, {"pure client", 0, 1, 0}, {"server and client", 1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useitem_test_Spawns().clear();
        world.context.isServer = c.server;
        world.context.isClient = c.client;
        auto grenades = Make<TRASHHANDGRENADES>(22);
        Ready(*grenades);
        grenades->Shoot(5.0f, {50, 40, 150}, useitem_test_Back, 1022, 0, 1.0f, 0.0f, 1, 5);
        // One step of 0.3 outlasts the whole 0.2 fuse, so a single Update is enough in each role.
        grenades->Update(5.3f, 0.3f, {50, 40, 150}, useitem_test_Back);
        EXPECT_EQ(Spawned(34), c.thrown);
        EXPECT_FLOAT_EQ(grenades->GetLastTriggerTime(), 5.3f) << "the pull is accepted everywhere";
    }
}

// With two shots, 1.0 / 2 = 0.5 per shot and 2.0 / 2 = 1.0 of gap, and 2 x (0.5 + 1.0) + 0.05 =
// 3.05. With a count of 0 the sum is 1.0 + 2.0 + 0.05, again 3.05, so the values per shot are
// compared only for rows 22 and 51.
TEST_F(UseItems, TheFireTimingOfDronesAndGrenades) {
    const struct {
        const char* name;
        int row;
        bool drone;
        float interval;
    } cases[] = {
        {"grenade: 1.0 / 2.0 / 2, Frq 0.4", 22, false, 3.05f},
        {"drone: the same", 51, true, 3.05f},
        {"drone without shots: 1.0 + 2.0 + 0.05", 52, true, 3.05f},
        {"grenade without shots counts one", 23, false, 1.0f + 2.0f + 0.05f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<USEITEM> item;
        if (c.drone)
            item = Make<SPYDRONE>(c.row);
        else
            item = Make<HANDGRENADES>(c.row);
        float mods[6] = {1, 3.0f, 0, 0.4f, 1, 1};
        ASSERT_EQ(item->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
        EXPECT_NEAR(item->GetShotInterval(), c.interval, 1e-4);
        if (c.row == 22 || c.row == 51) {
            EXPECT_NEAR(item->GetTimePerShot(), 0.5f, 1e-5);
            EXPECT_NEAR(item->GetShotGap(), 1.0f, 1e-5);
        }
        EXPECT_FLOAT_EQ(LastAiming().targetSpeed, 1.0f) << "1 - (1.5 / 1.5) x 0.2 + 0.2";
        EXPECT_EQ(LastAiming().weaponClass, c.drone ? USEITEM::AimingUseItem : USEITEM::AimingThrown);
    }
}

// Both items get Rng 2. The drone counts it as 1.25, giving 150, and the grenades take it in full,
// giving 240. In the upthrow it counts as 1.6, so (1.6 - 1) x 3 = 1.8. Both report to the same
// owner, so LastAiming has to be read before the other item gets its message.
TEST_F(UseItems, TheRangeModifierIsCappedForTheDroneOnly) {
    auto drone = Make<SPYDRONE>(51);
    auto grenades = Make<HANDGRENADES>(22);
    float mods[6] = {1, 1, 0, 1, 1, 2.0f};
    drone->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods);
    EXPECT_FLOAT_EQ(drone->GetDroneRange(), 150.0f) << "1.25 x 10 x 12";
    EXPECT_FLOAT_EQ(LastAiming().maxRange, 150.0f);
    grenades->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods);
    EXPECT_FLOAT_EQ(grenades->GetThrowRange(), 240.0f) << "2 x 10 x 12";
    EXPECT_FLOAT_EQ(LastAiming().maxRange, 240.0f);
    EXPECT_FLOAT_EQ(LastAiming().upthrow, 1.8f) << "(1.6 - 1) x 3";
}

// ---- drones

TEST_F(UseItems, ADroneLaunchesIntoFreeSpaceWithItsControllersAddressInTheRecord) {
    Offline();
    auto drone = Make<SPYDRONE>(51);
    Ready(*drone);
    // The launch point lies 30 ahead of z 140, at 170, and the space around it ends before the
    // wall at 200.
    ASSERT_TRUE(drone->Shoot(2.0f, {50, 40, 140}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
    drone->Update(2.05f, 0.05f, {50, 40, 140}, useitem_test_Ahead);
    const useitem_test_Spawn* spawn = LastSpawn(41);
    ASSERT_NE(spawn, nullptr);
    EXPECT_EQ(spawn->objectId, DRONEITEM::FirstId);
    ASSERT_EQ(spawn->record.size(), DRONESPAWNRECORD::Size);
    EXPECT_NEAR(useitem_test_At<float>(spawn->record, 12), 170.0f, 0.2f) << "30 ahead, within the spread";
    const kvVector3 velocity{useitem_test_At<float>(spawn->record, 28), useitem_test_At<float>(spawn->record, 32),
                             useitem_test_At<float>(spawn->record, 36)};
    EXPECT_NEAR(kvVector3_Length(&velocity), 1.0f, 1e-4) << "velocity: the unit forward";
    EXPECT_GT(velocity.Z, 0.99f);
    EXPECT_FLOAT_EQ(useitem_test_At<float>(spawn->record, 44), 120.0f) << "the drone range";
    EXPECT_EQ(useitem_test_At<std::uint16_t>(spawn->record, 48), 2) << "damage of Shots row 40";
    EXPECT_EQ(useitem_test_At<std::uint32_t>(spawn->record, 52), 0u);
    // The last field is the address of the user's actor itself, so the record is only usable
    // within this process.
    EXPECT_EQ(useitem_test_At<BASEWORLDACTOR*>(spawn->record, 56), user);
    EXPECT_NE(world.world->GetActor(DRONEITEM::FirstId), nullptr);
    const std::string delta = console.lines.empty() ? "" : console.lines.back();
    ASSERT_EQ(delta.rfind("Drone: Delta = ", 0), 0u) << delta;
    const kvVector3 launch{useitem_test_At<float>(spawn->record, 4) - 50.0f, useitem_test_At<float>(spawn->record, 8),
                           useitem_test_At<float>(spawn->record, 12) - 150.0f};
    EXPECT_NEAR(std::stof(delta.substr(15)), kvVector3_Length(&launch), 0.01f) << "from the user at (50, 0, 150)";
}

// From z 170 the point 30 ahead is on the wall's face at 200. From z 155 it is at 185, short of
// the wall, and only the box around it touches. From y 10 the way ahead is open and the box
// reaches the floor at y 0. In each case the pull itself fails, so no ammunition is asked for.
TEST_F(UseItems, ABlockedLaunchSpaceRefusesTheDroneAndTellsThePlayer) {
    const struct {
        const char* name;
        kvVector3 from;
    } cases[] = {
        {"the wall 30 ahead of the ray", {50, 40, 170}},
        {"the wall inside the box", {50, 40, 155}},
        {"the floor inside the box", {50, 10, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        user->codes.clear();
        owner.messages.clear();
        auto drone = Make<SPYDRONE>(51);
        Ready(*drone);
        EXPECT_FALSE(drone->Shoot(2.0f, c.from, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
        drone->Update(2.05f, 0.05f, c.from, useitem_test_Ahead);
        EXPECT_EQ(Spawned(41), 0u);
        EXPECT_EQ(InfoTexts(), 1u) << "text 100 on the player's side";
        EXPECT_EQ(owner.Count(WeaponOwnerMessage::AmmoCheck), 0u) << "nothing paid";
    }
    // The server does not tell.
    Server();
    user->codes.clear();
    auto drone = Make<SPYDRONE>(51);
    Ready(*drone);
    EXPECT_FALSE(drone->Shoot(2.0f, {50, 40, 170}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
    EXPECT_EQ(InfoTexts(), 0u);
}

// The launch line in the console is written together with the launch, so an empty console confirms
// that the pure client stopped before it. The free space is still checked on this side when the
// trigger is pulled.
TEST_F(UseItems, OnAPureClientTheDronePullIsAcceptedButOnlyTheAuthorityLaunches) {
    // The default world is a pure client.
    auto drone = Make<SPYDRONE>(51);
    Ready(*drone);
    ASSERT_TRUE(drone->Shoot(2.0f, {50, 40, 140}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
    drone->Update(2.05f, 0.05f, {50, 40, 140}, useitem_test_Ahead);
    EXPECT_EQ(Spawned(41), 0u);
    EXPECT_EQ(world.world->GetActor(DRONEITEM::FirstId), nullptr);
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(UseItems, ASecondDronePullWithinASecondIsRefusedSilently) {
    Offline();
    auto drone = Make<SPYDRONE>(51);
    Ready(*drone);
    // Takes the weapon's own interval out of the way, so the refusal at 5.5 comes from the drone's
    // one-second limit. The refused pull leaves that clock at 5.0, so 6.1 is 1.1 seconds later and
    // is accepted.
    drone->SetShotInterval(0.0f);
    EXPECT_TRUE(drone->Shoot(5.0f, {50, 40, 100}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
    drone->Update(5.01f, 0.01f, {50, 40, 100}, useitem_test_Ahead);
    EXPECT_FALSE(drone->Shoot(5.5f, {50, 40, 100}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
    EXPECT_FLOAT_EQ(drone->GetLastCheckTime(), 5.0f);
    EXPECT_EQ(InfoTexts(), 0u);
    // Pulled from x -200, away from the drone that the first pull launched from x 50.
    EXPECT_TRUE(drone->Shoot(6.1f, {-200, 40, 100}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
}

// The start at z 100 has free space ahead, as the test above shows, so the type is the only reason
// left to refuse. Unlike a pull that comes too soon, this one tells the player. The lambdas
// capture nothing, so they convert to the plain function pointers in the table.
TEST_F(UseItems, DroneTypesTheFactoryCannotMakeAreRefusedBeforeAnythingIsPaid) {
    Offline();
    const struct {
        int row;
        std::unique_ptr<DRONEITEM> (*make)(UseItems&, int);
        std::int32_t type;
    } cases[] = {
        {52, [](UseItems& t, int row) -> std::unique_ptr<DRONEITEM> { return t.Make<LASERDRONEITEM>(row); }, 42},
        {53, [](UseItems& t, int row) -> std::unique_ptr<DRONEITEM> { return t.Make<KAMIKAZEDRONE>(row); }, 43},
        {56, [](UseItems& t, int row) -> std::unique_ptr<DRONEITEM> { return t.Make<GATLINGDRONE>(row); }, 52},
        {57, [](UseItems& t, int row) -> std::unique_ptr<DRONEITEM> { return t.Make<DOUBLELASERDRONE>(row); }, 53},
        {58, [](UseItems& t, int row) -> std::unique_ptr<DRONEITEM> { return t.Make<MINIROCKETDRONE>(row); }, 54},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        user->codes.clear();
        owner.messages.clear();
        auto drone = c.make(*this, c.row);
        EXPECT_EQ(drone->GetDroneType(), c.type);
        Ready(*drone);
        EXPECT_FALSE(drone->Shoot(2.0f, {50, 40, 100}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
        EXPECT_EQ(owner.Count(WeaponOwnerMessage::AmmoCheck), 0u);
        EXPECT_EQ(InfoTexts(), 1u);
    }
    // 64 is the size of the drone's spawn record. The item's refusals agree with what the factory
    // says it can make from a record of that size.
    EXPECT_TRUE(MakesWorldActor(41, 64));
    EXPECT_FALSE(MakesWorldActor(42, 64));
}

// The ids run from 982 down to 256. With 982 to 980 taken the drone gets 979, and it still holds
// that id when the second loop fills 978 to 256, so none is left.
TEST_F(UseItems, TheDroneTakesTheHighestFreeIdAndNoneWhenAllAreTaken) {
    Offline();
    for (std::uint32_t id = 982; id >= 980; --id) Add(id, {-400, 0, static_cast<float>(id) - 1000.0f});
    auto drone = Make<SPYDRONE>(51);
    Ready(*drone);
    drone->SetShotInterval(0.0f);
    ASSERT_TRUE(drone->Shoot(2.0f, {50, 40, 100}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
    drone->Update(2.05f, 0.05f, {50, 40, 100}, useitem_test_Ahead);
    ASSERT_NE(LastSpawn(41), nullptr);
    EXPECT_EQ(LastSpawn(41)->objectId, 979u);

    for (std::uint32_t id = 978; id >= 256; --id) Add(id, {-400, 0, -400});
    useitem_test_Spawns().clear();
    // The pull is accepted even though no id is free: the id is looked for only at the use, so the
    // failure appears in the next Update as a console line and no spawn.
    ASSERT_TRUE(drone->Shoot(4.0f, {50, 40, 100}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
    drone->Update(4.05f, 0.05f, {50, 40, 100}, useitem_test_Ahead);
    EXPECT_EQ(Spawned(41), 0u);
    EXPECT_TRUE(Printed("Drone: No free WAID"));
}

TEST_F(UseItems, TheCustomDroneUsesNothingAndIsMadeWithoutAView) {
    const auto bytes = CustomWeaponRecord{static_cast<PLAYER*>(&owner), 32051, 14}.Bytes();
    CUSTOMDRONEWEAPON drone(&world.context, std::span<const std::byte>(bytes.data(), 16), 1.0f);
    EXPECT_EQ(drone.GetDroneType(), 41);
    EXPECT_EQ(drone.GetStats().ammoUse, 0);
    EXPECT_FLOAT_EQ(drone.GetStats().psiUse, 0.0f);
    EXPECT_FLOAT_EQ(drone.GetStats().staminaUse, 0.0f);
    EXPECT_FALSE(drone.IsThirdPerson()) << "no view until its first Activate";
    // The constructor Make calls turns the view on, while the one that reads a record leaves it
    // off. This line keeps the two apart on the same row.
    EXPECT_TRUE(Make<SPYDRONE>(51)->IsThirdPerson());
    EXPECT_EQ(drone.GetWeaponRowId(), 51);
}

// Fixes the layout byte by byte, low byte first. For instance 1.0 at offset 4 is 00 00 80 3F, and
// the damage id 0x0102 at 48 is 02 01. The four zero bytes at 52 bring the address to offset 56, a
// multiple of 8.
TEST(DroneSpawnRecord, GoldenBytes) {
    DRONESPAWNRECORD record;
    record.launch.position = {1.0f, 2.0f, 3.0f};
    record.launch.pitch = -90.0f;
    record.launch.yaw = 180.0f;
    record.launch.velocity = {0.0f, 0.0f, 1.0f};
    record.launch.factor = 2.5f;
    record.launch.reserve = 150.0f;
    record.launch.damageId = 0x0102;
    record.launch.weaponId = 51;
    // Not a real actor: the value is only written out and never followed. Its eight bytes all
    // differ, so a swapped or missing one shows up.
    record.owner = reinterpret_cast<BASEWORLDACTOR*>(static_cast<std::uintptr_t>(0x1122334455667788ull));
    const std::vector<std::byte> bytes = WriteDroneSpawnRecord(record);
    const std::uint8_t expected[64] = {
        0,    0,    0,    0,    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
        0x00, 0x00, 0xB4, 0xC2, 0x00, 0x00, 0x34, 0x43, 0,    0,    0,    0,    0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0x40, 0x00, 0x00, 0x16, 0x43,
        0x02, 0x01, 0x33, 0x00, 0,    0,    0,    0,    0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    ASSERT_EQ(bytes.size(), 64u);
    for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(static_cast<std::uint8_t>(bytes[i]), expected[i]) << "byte " << i;
}

// ---- mines

TEST_F(UseItems, AMineIsLaidOnTheWallAlongItsNormalAndNotInOpenAir) {
    Offline();
    auto mines = Make<LASERMINES>(50);
    Ready(*mines);
    // The same spot is tried in both directions. Back finds no surface and the pull is refused;
    // Ahead meets the wall 30 away, and the mine is placed at z 199, one unit in front of the face
    // at 200.
    EXPECT_FALSE(mines->Shoot(2.0f, {50, 40, 170}, useitem_test_Back, 1022, 0, 1.0f, 0.0f, 1, 1)) << "open air";
    ASSERT_TRUE(mines->Shoot(3.0f, {50, 40, 170}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
    EXPECT_NEAR(mines->GetPlacement().Z, 199.0f, 0.2f) << "the box's face on the wall";
    EXPECT_NEAR(mines->GetSurfaceNormal().Z, -1.0f, 1e-4);
    mines->Update(3.05f, 0.05f, {50, 40, 170}, useitem_test_Ahead);
    const useitem_test_Spawn* spawn = LastSpawn(LASERMINES::MineType);
    ASSERT_NE(spawn, nullptr);
    ASSERT_EQ(spawn->record.size(), MINESPAWNRECORD::Size);
    MINESPAWNRECORD read;
    EXPECT_TRUE(ReadMineRecord(SHOTRECORDBYTES(spawn->record), &read))
        << "the mine reads what the item wrote";
    EXPECT_NEAR(useitem_test_At<float>(spawn->record, 4), 50.0f, 1e-3);
    EXPECT_NEAR(useitem_test_At<float>(spawn->record, 12), mines->GetPlacement().Z, 1e-4);
    float pitch = 0, yaw = 0;
    const kvVector3 normal = mines->GetSurfaceNormal();
    // A mine faces along the surface normal, so the expected pitch and yaw come from the normal
    // and not from the direction the player looked in.
    DirectionToAngles(&normal, &pitch, &yaw);
    EXPECT_FLOAT_EQ(useitem_test_At<float>(spawn->record, 16), pitch);
    EXPECT_FLOAT_EQ(useitem_test_At<float>(spawn->record, 20), yaw);
    // The row's modifier of 2 is left out here, unlike in the grenade's record, where the factor
    // already contains it.
    EXPECT_FLOAT_EQ(useitem_test_At<float>(spawn->record, 28), 1.0f) << "the Dmg as sent, not the factor";
    EXPECT_FLOAT_EQ(useitem_test_At<float>(spawn->record, 32), 50.0f);
    EXPECT_EQ(useitem_test_At<std::uint16_t>(spawn->record, 36), 50);
    // The time of the Update that laid the mine, 3.05, and not that of the pull at 3.0.
    EXPECT_FLOAT_EQ(mines->GetLastPlacementTime(), 3.05f);
}

TEST_F(UseItems, EachMineClassLaysItsOwnMineThroughTheFactory) {
    Server();
    const struct {
        std::unique_ptr<MINEITEM> item;
        std::uint32_t type;
    } cases[] = {{Make<LASERMINES>(50), 35}, {Make<MOVEMENTMINES>(54), 50}, {Make<TIMEMINES>(50), 51}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Ready(*c.item);
        ASSERT_TRUE(c.item->Shoot(2.0f, {50, 40, 170}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
        c.item->Update(2.05f, 0.05f, {50, 40, 170}, useitem_test_Ahead);
        ASSERT_EQ(Spawned(c.type), 1u);
        MINESPAWNRECORD sent;
        ASSERT_TRUE(ReadMineRecord(SHOTRECORDBYTES(LastSpawn(c.type)->record), &sent));
        bool found = false;
        // Searches through the common base and then compares the class id, because mines of the
        // earlier cases are still in the world. The yaw sent in the record ties the actor to this
        // case's spawn.
        for (MINESHOT* mine : Live<MINESHOT>())
            if (mine->GetClassId() == c.type && mine->GetOrientation().Y == sent.orientation.Y)
                found = (mine->GetId() & 0x3FFu) == testsupport::shotworld_Shooter;
        EXPECT_TRUE(found) << "the factory made the mine from the record, networked for the owner";
    }
}

// The pulls are 0.9 apart, under one second, so offline only the first lays a mine while the
// server lays both. The interval is set to 0 so that it cannot be what stops the second. Only the
// spawns are checked, not what Shoot returns.
TEST_F(UseItems, OfflineOneMineASecondOnAServerNoLimit) {
    const struct {
        const char* name;
        bool server;
        std::size_t laid;
    } cases[] = {{"offline", false, 1}, {"server", true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useitem_test_Spawns().clear();
        world.context.isServer = c.server;
        world.context.isClient = 0;
        auto mines = Make<TIMEMINES>(50);
        Ready(*mines);
        mines->SetShotInterval(0.0f);
        mines->Shoot(2.0f, {50, 40, 170}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1);
        mines->Update(2.0f, 0.0f, {50, 40, 170}, useitem_test_Ahead);
        mines->Shoot(2.9f, {50, 40, 170}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1);
        mines->Update(2.9f, 0.0f, {50, 40, 170}, useitem_test_Ahead);
        EXPECT_EQ(Spawned(51), c.laid);
    }
    // A mirrored client lays nothing and keeps its clock at 0.
    useitem_test_Spawns().clear();
    world.context.isServer = 0;
    world.context.isClient = 1;
    auto mines = Make<LASERMINES>(50);
    Ready(*mines);
    mines->Shoot(2.0f, {50, 40, 170}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1);
    mines->Update(2.05f, 0.05f, {50, 40, 170}, useitem_test_Ahead);
    EXPECT_EQ(Spawned(35), 0u);
    EXPECT_FLOAT_EQ(mines->GetLastPlacementTime(), 0.0f);
}

// ---- injectors

class Injectors : public UseItems {
protected:
    // Loaded with slot 0, Dmg as given, Rng 1: reach 120.
    template <class CLASS>
    std::unique_ptr<CLASS> Loaded(int row, float dmgMod = 1.0f) {
        auto injector = Make<CLASS>(row);
        // The seventh float is the ammunition slot, which the six-float message of Ready leaves
        // out.
        float mods[7] = {dmgMod, 1, 0, 1, 1, 1, 0};
        injector->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods);
        injector->Activate(0.0f);
        injector->Update(0.6f, 0.6f, {0, 0, 0}, {0, 0, 0});
        return injector;
    }
};

// The reach is 120. The near target is 100 away, from z 150 to 250, and the far one 123. Targets 0
// and 1022 both mean the user. An id that no actor has is refused and does not fall back to the
// user.
TEST_F(Injectors, ThePurgationInjectorInjectsTheUserOrATargetWithinReach) {
    Offline();
    testsupport::shotworld_Target* near = Add(40, {50, 0, 250});
    testsupport::shotworld_Target* far = Add(41, {50, 0, 150 + 123});
    const struct {
        const char* name;
        std::uint32_t target;
        bool accepted;
        testsupport::shotworld_Target* struck;
    } cases[] = {
        {"target 0", 0, true, nullptr},   {"no target", 1022, true, nullptr}, {"a target within reach", 40, true, near},
        {"3 beyond reach", 41, false, far}, {"a target not there", 300, false, nullptr},
    };
    float t = 1.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto injector = Loaded<PURGATIONINJECTOR>(201);
        // The user and the targets live through all the cases and their damage lists keep growing,
        // so each case compares with the length just before its own pull.
        const std::size_t userHits = user->damages.size(), nearHits = near->damages.size();
        t += 1.0f;
        EXPECT_EQ(injector->Shoot(t, {50, 0, 150}, useitem_test_Ahead, c.target, 0, 1.0f, 0.0f, 1, 1), c.accepted);
        injector->Update(t + 0.01f, 0.01f, {50, 0, 150}, useitem_test_Ahead);
        if (!c.accepted) {
            EXPECT_EQ(user->damages.size(), userHits);
            EXPECT_TRUE(far->damages.empty());
            continue;
        }
        EXPECT_EQ(injector->IsOnSelf(), c.struck == nullptr);
        testsupport::shotworld_Target* struck = c.struck ? c.struck : user;
        ASSERT_EQ(struck->damages.size(), (c.struck ? nearHits : userHits) + 1);
        const DAMAGEINFO& damage = struck->damages.back();
        EXPECT_EQ(damage.DmgID, useitem_test_Injection);
        EXPECT_EQ(damage.Height, INJECTORTOOL::InjectionHeight);
        EXPECT_EQ(damage.Applier, user);
    }
}

// Target 40 stands only 10 ahead, well within reach, so its being passed over is due to the class
// and not to the distance.
TEST_F(Injectors, TheSelfOnlyInjectorsAlwaysInjectTheirUser) {
    Offline();
    Add(40, {50, 0, 160});
    auto energy = Loaded<ENERGYINJECTOR>(202);
    auto protection = Loaded<PROTECTIONINJECTOR>(200);
    // The casts give both list entries one type, without which the braced list could not be
    // deduced.
    for (INJECTORTOOL* injector : {static_cast<INJECTORTOOL*>(energy.get()), static_cast<INJECTORTOOL*>(protection.get())}) {
        const std::size_t before = user->damages.size();
        ASSERT_TRUE(injector->Shoot(2.0f, {50, 0, 150}, useitem_test_Ahead, 40, 0, 1.0f, 0.0f, 1, 1));
        injector->Update(2.01f, 0.01f, {50, 0, 150}, useitem_test_Ahead);
        EXPECT_TRUE(injector->IsSelfOnly());
        EXPECT_EQ(user->damages.size(), before + 1);
    }
}

TEST_F(Injectors, APullExactlyOneIntervalAfterTheLastIsAccepted) {
    Offline();
    auto injector = Loaded<ENERGYINJECTOR>(202);
    EXPECT_NEAR(injector->GetShotInterval(), 0.55f, 1e-5) << "0.5 / 1 + 0 + 0.05";
    // A value whose sums are exact.
    const float interval = 0.5f;
    // 2.0, 0.5 and 2.5 have exact float values, so the last pull falls precisely on the limit and
    // shows that equality is accepted. It also shows that the interval runs from the pull at 2.0:
    // counted from the use at 2.01 it would end at 2.51.
    injector->SetShotInterval(interval);
    ASSERT_TRUE(injector->Shoot(2.0f, {50, 0, 150}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
    injector->Update(2.01f, 0.01f, {50, 0, 150}, useitem_test_Ahead);
    EXPECT_FALSE(injector->Shoot(2.0f + interval - 0.05f, {50, 0, 150}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
    EXPECT_TRUE(injector->Shoot(2.0f + interval, {50, 0, 150}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
}

// The factor is the row's 2 times Dmg. The 4001 entry follows it, 3 x 2 = 6, 3 x 1 = 3 and 3 x 0 =
// 0, while 4030 stays at 5. Even with a factor of 0 the damage is delivered with both effects.
TEST_F(Injectors, TheUnscaledEffectKeepsItsRowStrengthWhateverTheFactor) {
    Offline();
    const struct {
        float dmg;
        float factor;  // the damage modifier of 2 times Dmg
        float other;   // the 4001 entry of strength 3
    } cases[] = {{1.0f, 2.0f, 6.0f}, {0.5f, 1.0f, 3.0f}, {0.0f, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        auto injector = Loaded<ENERGYINJECTOR>(202, c.dmg);
        EXPECT_FLOAT_EQ(injector->GetDamageFactor(), c.factor);
        const std::size_t before = user->damages.size();
        ASSERT_TRUE(injector->Shoot(2.0f, {50, 0, 150}, useitem_test_Ahead, 1022, 0, 1.0f, 0.0f, 1, 1));
        injector->Update(2.01f, 0.01f, {50, 0, 150}, useitem_test_Ahead);
        ASSERT_EQ(user->damages.size(), before + 1);
        const DAMAGEINFO& damage = user->damages.back();
        ASSERT_EQ(damage.EffectCount, 2);
        // Picks the entries by their id, so the test does not depend on the order in which the
        // effects were added.
        const DamageEffect* unscaled = damage.GetEffect(0)->dotId == 4030 ? damage.GetEffect(0) : damage.GetEffect(1);
        const DamageEffect* other = unscaled == damage.GetEffect(0) ? damage.GetEffect(1) : damage.GetEffect(0);
        EXPECT_EQ(unscaled->dotId, 4030);
        EXPECT_FLOAT_EQ(unscaled->strength, 5.0f) << "its row's strength";
        EXPECT_FLOAT_EQ(other->strength, c.other) << "the others scaled";
    }
}

// The full 28 bytes carry slot 1, so ammunition 301 and damage 31 are loaded. The 24-byte form
// stops before the slot and goes back to slot 0, damage 30, instead of keeping the last one. One
// byte fewer and the message is refused.
TEST_F(Injectors, TheAimingRecordCarriesTheReachAndTheSlotLoadsTheAmmunition) {
    auto injector = Make<PURGATIONINJECTOR>(201);
    float mods[7] = {1, 1, 0, 1, 1, 2.0f, 1.0f};
    ASSERT_EQ(injector->HandleMessage(WeaponMessage::SetActionMods, 28, mods), 1);
    EXPECT_EQ(injector->GetDamageId(), 31) << "slot 1";
    EXPECT_FLOAT_EQ(LastAiming().maxRange, 150.0f) << "1.25 x 10 x 12";
    EXPECT_EQ(LastAiming().weaponClass, USEITEM::AimingInjector);
    ASSERT_EQ(injector->HandleMessage(WeaponMessage::SetActionMods, 24, mods), 1);
    EXPECT_EQ(injector->GetDamageId(), useitem_test_Injection) << "without the slot: slot 0";
    EXPECT_EQ(injector->HandleMessage(WeaponMessage::SetActionMods, 23, mods), 0);
}

// ---- the factory

TEST_F(UseItems, TheFactoryMakesTheUseItemsWithTheirHoldOffsets) {
    const struct {
        std::uint32_t typeId;
        kvVector3 hold;
    } cases[] = {{32022, {16, -8, 0}}, {32023, {16, -8, 0}}, {32050, {0, 0, 0}}, {32051, {0, 0, 0}},
                 {32202, {0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        // The owner's address is passed in place of the data, with a size of 0, so the factory
        // must take the pointer itself as the owner and not read bytes from it. The unique_ptr
        // deletes the weapon through its COMPONENT base.
        std::unique_ptr<COMPONENT> made(
            CreateWeapon(&world.context, 6, c.typeId, 0, 0, reinterpret_cast<const std::byte*>(&owner), 1.0f));
        const auto* item = dynamic_cast<const USEITEM*>(made.get());
        ASSERT_NE(item, nullptr);
        EXPECT_FLOAT_EQ(item->GetHoldOffset().X, c.hold.X);
        EXPECT_FLOAT_EQ(item->GetHoldOffset().Y, c.hold.Y);
        EXPECT_TRUE(item->IsThirdPerson());
    }
}

}  // namespace useitem_test
