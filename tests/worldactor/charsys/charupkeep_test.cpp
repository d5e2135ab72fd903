// The character's upkeep over the installed sample: activity regeneration by mode, the
// mission upkeep's 6,000 ms beat under the fake clock, mission commands, the set-up a
// server sends, the reload, the removal and restore, and the welcome mails as they
// leave for the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/charcommands.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingsender.h"
#include "tests/worldactor/charsys/charcontainersfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charbuild.h"
#include "worldactor/charsys/charupkeep.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/csmission.h"
#include "worldactor/charsys/factionlookups.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/listcommands.h"

namespace {

using charconttest::DroppingPlayer;
using charsystest::Role;
using Bytes = std::vector<std::uint8_t>;
using Kind = listcommands::Type;

constexpr std::uint16_t Pistol = 101;   // weapon 1: magazine 10, light rounds only
constexpr std::uint16_t Light = 170;    // rounds of ammunition id 1
constexpr std::uint16_t Heavy = 171;    // of ammunition id 2
constexpr std::uint16_t Carbine = 172;  // weapon 9: magazine 30, light and heavy rounds

// What a mission was told, kept past its release.
struct MISSIONLOG {
    // Holds every event type in the order OnEvent got it, so a test can count one type or compare
    // the whole history.
    std::vector<std::int32_t> events;
    int updates = 0;
    // Set by Release just before the mission deletes itself. It lives outside the mission so that
    // it can still be read afterwards.
    bool released = false;
};

// A mission with a fixed id and state; NPC 0 stands in the world `npcWorld`.
class FakeMission : public CS_MISSION {
public:
    // The log is kept by reference and written on nearly every call, Release included, so it has
    // to outlive the mission.
    FakeMission(std::uint32_t id, std::uint8_t state, MISSIONLOG& log) : id(id), state(state), log(log) {}
    bool Receive(std::uint32_t, std::uint32_t, void*) override { return false; }
    std::int32_t Update() override { return ++log.updates, 0; }
    // Every event is logged first, then some are answered by writing into the caller's buffer or
    // by changing the state. The size checks guard those writes: an event sent with size 0 and a
    // null pointer is logged and nothing is dereferenced.
    void OnEvent(std::int32_t type, std::int32_t size, void* data) override {
        log.events.push_back(type);
        if (type == 12 && size >= 1) static_cast<std::uint8_t*>(data)[0] = 1;
        if (type == 11 && size >= 20) {
            // The answer fills bytes 4 to 7 with the world and 8 to 11 with the actor, leaving the
            // rest of the buffer as the caller had it. The copy by memcpy makes no demand on the
            // buffer's alignment.
            std::memcpy(static_cast<std::uint8_t*>(data) + 4, &npcWorld, 4);
            const std::int32_t actor = 0x1405;
            std::memcpy(static_cast<std::uint8_t*>(data) + 8, &actor, 4);
        }
        if (type == 6 && size >= 1) static_cast<std::uint8_t*>(data)[0] = confirms ? 1 : 0;
        // State 3 is how the fake ends itself. Tests that send event 8 then expect the record to
        // release the mission and drop it from the list.
        if (type == 8) state = 3;
    }
    void OnWorldReply(std::int32_t, std::int32_t, const void*) override {}
    bool FindParticipant(std::int32_t, std::int32_t, std::int32_t, CS_MISSIONPARTICIPANT*) override { return false; }
    bool GetText(std::int32_t, char*, std::int32_t) override { return false; }
    std::uint32_t GetId() const override { return id; }
    std::uint8_t GetState() const override { return state; }
    std::uint32_t GetDefinitionId() const override { return 0; }
    std::int32_t WriteUpdate(std::uint8_t* buffer, std::int32_t size) override {
        // The leading 134 and the length of four are what the announcement test looks for in the
        // queued command.
        const std::uint8_t description[] = {134, 9, 9, 9};
        // A buffer smaller than four bytes gets only the part that fits, and the returned count
        // says how much was written.
        const std::int32_t n = std::min<std::int32_t>(size, sizeof description);
        std::memcpy(buffer, description, static_cast<std::size_t>(n));
        return n;
    }
    std::int32_t ReadUpdate(const std::uint8_t*, std::int32_t) override { return 0; }
    void AddRef() override {}
    // AddRef counts nothing, so the first Release deletes the object whatever was added before.
    // Whoever calls it must drop its pointer too, which is why tests that release by hand clear
    // the mission list straight after.
    void Release() override {
        log.released = true;
        delete this;
    }
    std::int32_t ExpandText(const char*, char*, std::int32_t) override { return 0; }

    std::uint32_t id;
    std::uint8_t state;
    // The near-NPC test sets this to 0 to match the player's world; the other tests leave it at
    // -1.
    std::int32_t npcWorld = -1;
    bool confirms = true;
    MISSIONLOG& log;
};

// Adds mission logs, weapon and ammunition helpers and a recording sender to the container
// fixture, which supplies Make, ListOf, PlayerOf, Item and the shared context. Lists and players
// are numbered in the order the records were made: ListOf(0) and PlayerOf(0) belong to the first
// Make of a test, PlayerOf(1) to the second.
class Upkeep : public charconttest::Containers {
protected:
    // A fake mission's log, kept until the fixture goes: a mission left in a record is
    // released when the record is, after the test's own body has returned.
    MISSIONLOG& Log() { return logs.emplace_back(); }
    // A deque, because adding at its end leaves references to earlier elements valid. Each
    // FakeMission holds such a reference, and a vector could move the logs when it grows.
    std::deque<MISSIONLOG> logs;

    // The record's whole state as its record chunks carry it.
    static Bytes Saved(FULLCHARSYSTEM& r) {
        // The record is written into 64 KiB and cut to the length returned; a negative result
        // becomes an empty vector. Comparing two of these shows a change in anything the chunks
        // carry, without naming the fields.
        Bytes bytes(1 << 16);
        bytes.resize(static_cast<std::size_t>(std::max(r.WriteCharacterRecord(bytes.data(), 1 << 16), 0)));
        return bytes;
    }
    // A weapon item in quick slot 4, drawn, with the ammunition kind chosen (255 none).
    CS_BASEITEMDATA* Draw(FULLCHARSYSTEM& r, std::uint16_t type, std::int32_t load, std::uint8_t kind,
                          std::optional<std::uint8_t> allowed = std::nullopt) {
        CS_BASEITEMDATA* weapon = CS_BASEITEMDATA::CreateNewItem(&context, type, static_cast<float>(load), 100.0f, 0);
        EXPECT_NE(weapon, nullptr);
        if (!weapon) return nullptr;
        const std::uint8_t* entry = weapon->FindSpecial(1);
        EXPECT_NE(entry, nullptr);
        if (!entry) return weapon;
        // Byte 2 of this entry is the chosen kind and byte 3 the mask of allowed kinds. Without an
        // explicit mask the item's own is copied, so a test changes the kind alone.
        const std::uint8_t chosen[4] = {1, 4, kind, allowed.value_or(entry[3])};
        weapon->SetSpecial(1, chosen);
        // The entry is written before the item goes into the slot, so the record receives a weapon
        // whose ammunition kind is already settled.
        EXPECT_TRUE(r.PutGearItem(4, weapon));
        r.activeSlot = 4;
        return weapon;
    }
    // Rounds at an inventory position of their own: stacks of one kind stay apart.
    void Rounds(FULLCHARSYSTEM& r, std::int32_t index, std::uint16_t type, std::int32_t rounds) {
        CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(&context, type, static_cast<float>(rounds), 100.0f, 0);
        // A fatal assertion in a helper leaves only the helper. The calling test goes on and fails
        // at its own checks.
        ASSERT_NE(item, nullptr);
        // Indices may be filled in any order: the vector grows up to the one asked for, and what
        // lies between stays without an item until it is set.
        if (r.inventory.size() <= static_cast<std::size_t>(index)) r.inventory.resize(static_cast<std::size_t>(index) + 1);
        CS_INVENTRY& entry = r.inventory[static_cast<std::size_t>(index)];
        // The record owns its items by raw pointer, so the one being replaced is deleted here.
        // Deleting null does nothing, which covers a fresh entry.
        delete entry.item;
        entry = CS_INVENTRY{item, 0, static_cast<std::uint8_t>(index)};
        // The entry is written past the record's own insertion code, so the count and the carried
        // load have to be brought into line by hand.
        r.inventoryCount = static_cast<std::int32_t>(r.inventory.size());
        r.UpdateLoad(nullptr, item, false);
    }
    std::int32_t RoundsAt(const FULLCHARSYSTEM& r, std::size_t index) const {
        // Gives -1 both for an index past the end and for an entry without an item, which keeps
        // "no stack" apart from a stack with 0 rounds left.
        return index < r.inventory.size() && r.inventory[index].item ? r.inventory[index].item->GetLoad() : -1;
    }
    // An effect of its own that changes nothing but runs for the seconds given.
    static const CS_TEMPEFFECT* Mine(const FULLCHARSYSTEM& r) {
        // The id 4090 picks out the test's effect from any others in the record. Null means that
        // it has run out or was never inserted.
        for (const CS_TEMPEFFECT* effect : r.tempEffects)
            if (effect->GetEffectId() == 4090) return effect;
        return nullptr;
    }
    static CS_TEMPEFFECT* Running(float seconds) {
        auto* effect = new CS_TEMPEFFECT(tempeffect::KindTemporary, 0, seconds, 1023, 0);
        // Must stay the same id that Mine searches for.
        effect->SetEffectId(4090);
        return effect;
    }

    // Records nothing until a test makes it the context's session manager, so tests about outgoing
    // messages do that first.
    testsupport::RecordingSender sender;
};

// --- activity

struct MODECASE {
    std::int32_t mode;
    // These are multiplied by the amount handed to ApplyActivity. The stamina figure is further
    // scaled by the record's gain, or by the drain factor when it is negative.
    float health, drug, stamina, build, effects;  // per unit of activity; stamina < 0 drains
};
// In every row the drug rate is half the health rate. Modes 6 and 55 differ only in how fast they
// drain stamina; the other three restore it.
constexpr MODECASE modeCases[] = {
    {6, 0.015f, 0.0075f, -0.1f, 0.2f, 0.1f},     {13, 0.0225f, 0.01125f, 2.0f, 0.4f, 0.1f},
    {14, 0.03f, 0.015f, 2.0f, 0.8f, 0.1f},       {15, 0.03375f, 0.016875f, 3.0f, 1.0f, 0.075f},
    {55, 0.015f, 0.0075f, -0.2f, 0.2f, 0.1f},
};

// Runs five modes under three roles, each time on fresh records. The twin starts with the same
// health and is healed directly through HealZones, so the expected health follows the zones' own
// rules and is not worked out again here.
TEST_F(Upkeep, EachActivityModeRegeneratesBuildsAndAgesAtItsRates) {
    const float a = 2.0f;
    for (Role role : {Role::Offline, Role::Client, Role::Server}) {
        for (const MODECASE& c : modeCases) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " role " << static_cast<int>(role));
            FULLCHARSYSTEM& twin = Make(role);
            FULLCHARSYSTEM& r = Make(role);
            for (FULLCHARSYSTEM* one : {&r, &twin}) {
                one->recordReceived = true;  // a client's record has come from the server
                // The total is the sum of the three zones, 3 x 10 = 30, and is set along with them
                // so that the record starts consistent.
                one->healthHead = one->healthTorso = one->healthLegs = 10.0f;
                one->health = 30.0f;
                // A pending heal would pay out a share of its own on top of the mode's rate and
                // part the record from its twin.
                one->healAccumulator = 0.0f;
            }
            r.stamina = 100.0f;
            r.maxStamina = 200.0f;
            r.drugEnergy = -5.0f;
            r.buildType = charbuild::TypeConstruction;
            r.buildTimeLeft = 100.0f;
            r.InsertTempEffect(Running(10.0f));
            const float gain = r.staminaGain;
            // Draining is eased by a high stamina gain and made worse by the speed factor, and
            // never turns into a gain. With a gain of 1 and a speed factor of 0 it is 0.5, so mode
            // 6 for 2 units takes 0.1 x 2 x 0.5 = 0.1. It is read before the call, from the values
            // the call starts with.
            const float drainFactor = std::max(1.5f - r.staminaGain + r.speedFactor, 0.0f);

            r.ApplyActivity(c.mode, a);
            // The health step is the zones' own regain with the mode's amount.
            twin.HealZones(c.health * a);
            EXPECT_FLOAT_EQ(r.health, twin.health);
            // A pure client's health is the server's word.
            if (role == Role::Client) EXPECT_FLOAT_EQ(r.health, 30.0f);
            else EXPECT_GT(r.health, 30.0f);
            // Mode 15 for 2 units gives 100 + 3 x 2 x gain. The check below clamps the result to
            // between 0 and the maximum of 200, as the record does.
            const float stamina = c.stamina < 0.0f ? 100.0f + c.stamina * a * drainFactor : 100.0f + c.stamina * a * gain;
            EXPECT_NEAR(r.stamina, std::clamp(stamina, 0.0f, 200.0f), 1e-4f);
            // Drug energy starts below zero and climbs back: mode 15 takes it from -5 to -4.96625
            // in 2 units.
            EXPECT_FLOAT_EQ(r.drugEnergy, -5.0f + c.drug * a);
            EXPECT_FLOAT_EQ(r.buildTimeLeft, 100.0f - c.build * a);
            ASSERT_NE(Mine(r), nullptr);
            // The effect ages more slowly than the activity runs: at 0.075 per unit, 2 units take
            // 0.15 off its 10 seconds.
            EXPECT_FLOAT_EQ(Mine(r)->GetLength(), 10.0f - c.effects * a);
        }
    }
}

TEST_F(Upkeep, RestingModeFifteenForTenRegainsThirtyTimesTheRateBuildsTenAndAgesByThreeQuarters) {
    FULLCHARSYSTEM& r = Make(Role::Offline);
    r.stamina = 0.0f;
    // High enough that the maximum cannot hide the full gain of 30 times the rate.
    r.maxStamina = 10000.0f;
    r.buildType = charbuild::TypeConstruction;
    r.buildTimeLeft = 50.0f;
    r.InsertTempEffect(Running(5.0f));
    r.ApplyActivity(15, 10.0f);
    EXPECT_FLOAT_EQ(r.stamina, 30.0f * r.staminaGain);
    // 10 units at 1.0 each come off the 50. The effect loses 10 x 0.075 = 0.75 of its 5 seconds,
    // which leaves 4.25.
    EXPECT_FLOAT_EQ(r.buildTimeLeft, 40.0f);
    ASSERT_NE(Mine(r), nullptr);
    EXPECT_FLOAT_EQ(Mine(r)->GetLength(), 4.25f);

    // Up to the maximum only; an effect that runs out is gone.
    r.stamina = r.maxStamina = 100.0f;
    // The effect stands at 4.25 here. This call takes 0.75 and leaves 3.5; the next would take
    // 3.75, more than is left, so the effect is removed from the record.
    r.ApplyActivity(15, 10.0f);
    r.ApplyActivity(15, 50.0f);
    EXPECT_FLOAT_EQ(r.stamina, 100.0f);
    EXPECT_EQ(Mine(r), nullptr);
}

TEST_F(Upkeep, APendingHealAndPsiGainArePaidOutAtTheirShareOfTheActivity) {
    FULLCHARSYSTEM& r = Make(Role::Offline);
    FULLCHARSYSTEM& twin = Make(Role::Offline);
    for (FULLCHARSYSTEM* one : {&r, &twin}) {
        // The zones start nearly empty, so the whole heal finds room and no zone maximum blurs the
        // comparison with the twin.
        one->healthHead = one->healthTorso = one->healthLegs = 1.0f;
        one->health = 3.0f;
        one->psi = 0.0f;
    }
    r.healAccumulator = 50.0f;
    r.regenValue = 4.0f;
    r.ApplyActivity(15, 10.0f);
    // 0.18 a of the heal and 1.5 a of the psi gain (here all of the 4 left) on top of the rates.
    EXPECT_FLOAT_EQ(r.healAccumulator, 50.0f - 1.8f);
    // 1.5 x 10 would pay out 15, but only 4 were pending, so the payout stops at what is there and
    // the value ends at 0, not below.
    EXPECT_FLOAT_EQ(r.regenValue, 0.0f);
    // 1.8 is the share of the pending heal, 0.18 x 10, and 0.3375 is mode 15's own rate, 0.03375 x
    // 10. Both reach the zones as one amount.
    twin.HealZones(1.8f + 0.3375f);
    EXPECT_FLOAT_EQ(r.health, twin.health);
    // The 4 pending points come on top of the ordinary regain, which in this mode is one psiGain
    // per unit of activity.
    EXPECT_NEAR(r.psi, 4.0f + 10.0f * r.psiGain, 1e-4f);
}

TEST_F(Upkeep, AnUnknownModeOrAnAmountThatIsNoTimeChangesNothing) {
    FULLCHARSYSTEM& r = Make(Role::Offline);
    r.stamina = 50.0f;
    r.InsertTempEffect(Running(5.0f));
    const Bytes before = Saved(r);
    // Modes 7 and 0 come with a good amount, and the bad amounts come with the known mode 15, so
    // each pair can be refused for one reason only. NaN needs its own case because every ordering
    // comparison with it is false: a plain test for "not above zero" written as amount <= 0 would
    // let it through.
    for (const auto& [mode, amount] : {std::pair{7, 5.0f}, {0, 5.0f}, {15, -1.0f}, {15, 0.0f}, {15, NAN}, {15, INFINITY}})
        r.ApplyActivity(mode, amount);
    EXPECT_EQ(Saved(r), before);
    ASSERT_NE(Mine(r), nullptr);
    // The effect's remaining time is checked directly as well as through the saved record.
    EXPECT_FLOAT_EQ(Mine(r)->GetLength(), 5.0f);
}

TEST_F(Upkeep, SwimmingOutOfBreathHurtsEveryZoneAndPutsTheWeaponAway) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    charcmdtest::COMMANDTAP& list = ListOf(0);
    r.healthHead = r.healthTorso = r.healthLegs = 10.0f;
    // With stamina already at 0, mode 55 has nothing to drain and the lack of breath shows as
    // damage.
    r.stamina = 0.0f;
    r.activeWeaponType = 1;
    const float zones[3] = {r.healthHead, r.healthTorso, r.healthLegs};
    // The tap also holds what the set-up queued. Clearing it right before the call leaves only the
    // commands of the step under test.
    list.Clear();
    r.ApplyActivity(55, 10.0f);
    // 0.015 a regained, 0.1 a taken on each zone.
    EXPECT_NEAR(r.healthHead, zones[0] + 0.15f - 1.0f, 1e-3f);
    // 10 + 0.015 x 10 - 0.1 x 10 = 9.15 in the zone: the regain still happens, but the damage
    // outweighs it.
    EXPECT_NEAR(r.healthLegs, zones[2] + 0.15f - 1.0f, 1e-3f);
    const auto put = list.OfType({Kind::ActivateSlot});
    ASSERT_EQ(put.size(), 1u);
    // The command for the peer and the record's own field must both name no slot, or the two sides
    // would disagree about the weapon in hand.
    EXPECT_EQ(put[0].U16(0), charsys::NoActiveSlot);
    EXPECT_EQ(r.activeSlot, charsys::NoActiveSlot);
}

// --- missions

TEST_F(Upkeep, MissionUpkeepRunsEverySixSecondsOfTheClockEitherWayAcrossAWrap) {
    struct Case {
        const char* name;
        std::uint64_t startMs;  // where the multimedia clock stands
        std::int64_t lastOffset;  // the last run, from there
    };
    // The second case starts 2,000 ms before the 32-bit clock wraps. After 5,999 ms it reads
    // 3,999, and only a difference taken modulo 2^32 still gives 5,999. In the third the last run
    // is at 56,000 while the clock says 50,000, a distance of 6,000 in the other direction, which
    // must count as due.
    const Case cases[] = {{"plain", 50'000, 0},
                          {"across the wrap", 0x1'0000'0000ull - 2'000, 0},
                          {"clock set back", 50'000, 6'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is set in nanoseconds, so the start in milliseconds is multiplied by a
        // million. It must exist before timeGetTime is read below.
        testsupport::FakeClock clock(1'700'000'000'000'000'000, c.startMs * 1'000'000ull);
        FULLCHARSYSTEM& r = Make(Role::Offline);
        MISSIONLOG& log = Log();
        r.missions.push_back(new FakeMission(5, 2, log));
        const DWORD now = timeGetTime();
        r.missionUpkeepTime = static_cast<std::uint32_t>(now + static_cast<DWORD>(c.lastOffset));
        // Each run sends event 12 once to a listed mission, so counting that type counts the runs.
        auto runs = [&] { return std::count(log.events.begin(), log.events.end(), 12); };
        if (c.lastOffset) {
            // The last run lies 6,000 ms ahead: the clock went back that far.
            r.MissionUpkeep();
            EXPECT_EQ(runs(), 1);
            // This case leaves its mission in the record, to be released together with it.
            continue;
        }
        clock.AdvanceMs(5'999);
        r.MissionUpkeep();
        EXPECT_EQ(runs(), 0);
        clock.AdvanceMs(1);
        r.MissionUpkeep();
        // A second call at the same clock reading must do nothing: the first one has moved the
        // time of the last run forward.
        r.MissionUpkeep();
        EXPECT_EQ(runs(), 1);
        clock.AdvanceMs(6'000);
        r.MissionUpkeep();
        EXPECT_EQ(runs(), 2);
        // The fake deletes itself here, so the pointer must also leave the list, or the record
        // would release it a second time.
        r.missions.front()->Release();
        r.missions.clear();
    }
}

TEST_F(Upkeep, MissionUpkeepTellsNearNpcsRefreshesOnTheEleventhRunAndEndsFinishedMissions) {
    testsupport::FakeClock clock;
    FULLCHARSYSTEM& r = Make(Role::Offline);
    DroppingPlayer& player = PlayerOf(0);
    MISSIONLOG& running = Log();
    MISSIONLOG& done = Log();
    auto* here = new FakeMission(5, 2, running);
    here->npcWorld = 0;  // the world the player stands in (nobody answers: 0)
    r.missions.push_back(here);
    r.missions.push_back(new FakeMission(6, 4, done));
    // Each step moves the clock by exactly one beat, so every call is a run. Update is expected
    // only on the eleventh, 66 seconds in.
    for (int run = 1; run <= 11; ++run) {
        clock.AdvanceMs(6'000);
        r.MissionUpkeep();
        EXPECT_EQ(running.updates, run == 11 ? 1 : 0) << run;
    }
    EXPECT_TRUE(done.released);
    // The mission in state 4 was released and dropped by the upkeep, while the one in state 2
    // stays.
    ASSERT_EQ(r.missions.size(), 1u);
    const auto near = player.With(204);
    // One message per run: unlike the refresh, telling the near NPC does not wait for the
    // eleventh.
    ASSERT_EQ(near.size(), 11u);
    EXPECT_EQ(charvalues::Get<std::uint32_t>(near[0].bytes, 0), 0x005u);
    // A pure client leaves it to the server.
    FULLCHARSYSTEM& client = Make(Role::Client);
    MISSIONLOG& mirrored = Log();
    // State 4 gets a mission ended on the other record. Here, with the beat long overdue, it must
    // not even receive an event.
    client.missions.push_back(new FakeMission(7, 4, mirrored));
    clock.AdvanceMs(60'000);
    client.MissionUpkeep();
    EXPECT_TRUE(mirrored.events.empty());
    client.missions.front()->Release();
    client.missions.clear();
    r.missions.front()->Release();
    r.missions.clear();
}

TEST_F(Upkeep, APendingMissionReadyToAnnounceIsQueuedAndTakenIntoTheList) {
    testsupport::FakeClock clock;
    FULLCHARSYSTEM& r = Make(Role::Server);
    charcmdtest::COMMANDTAP& list = ListOf(0);
    MISSIONLOG& log = Log();
    // A pending mission is held in activeMission, outside the list. The upkeep has to move it over
    // and clear this pointer, so that a single owner remains.
    r.activeMission = new FakeMission(9, 0, log);
    list.Clear();
    clock.AdvanceMs(6'000);
    r.MissionUpkeep();
    EXPECT_EQ(r.activeMission, nullptr);
    ASSERT_EQ(r.missions.size(), 1u);
    const auto queued = list.OfType({Kind::MissionAction});
    ASSERT_EQ(queued.size(), 1u);
    // The -1 names no single mission. The 4 at offset 6 equals the length of the fake's
    // description, whose bytes start at offset 8 with 134.
    EXPECT_EQ(queued[0].I32(0), -1);
    EXPECT_EQ(queued[0].U16(4), 0);
    EXPECT_EQ(queued[0].U16(6), 4);
    EXPECT_EQ(queued[0].U8(8), 134);
    r.missions.front()->Release();
    r.missions.clear();
}

TEST_F(Upkeep, AMissionCommandMinusOneZeroWithNoPayloadStillEndsEveryMission) {
    FULLCHARSYSTEM& r = Make(Role::Client);
    MISSIONLOG& first = Log();
    MISSIONLOG& second = Log();
    r.missions.push_back(new FakeMission(5, 2, first));
    r.missions.push_back(new FakeMission(6, 2, second));
    // Through the command the server sends, as the client applies it.
    LC_MISSIONACTION command;
    command.first = -1;
    command.second = 0;
    // An empty payload must not be taken for an empty command: the pair -1 and 0 alone carries the
    // order.
    command.SetPayload(nullptr, 0);
    command.Apply(r);
    EXPECT_TRUE(r.missions.empty());
    for (const MISSIONLOG* log : {&first, &second}) {
        EXPECT_TRUE(log->released);
        // Each mission gets exactly one event, 8, before its release. The braces make a list
        // holding the value 8, not eight elements.
        EXPECT_EQ(log->events, std::vector<std::int32_t>{8});
    }
}

TEST_F(Upkeep, MissionCommandsReachTheirMissionAndAnEndedOneLeaves) {
    FULLCHARSYSTEM& r = Make(Role::Client);
    MISSIONLOG& kept = Log();
    MISSIONLOG& ended = Log();
    r.missions.push_back(new FakeMission(5, 2, kept));
    r.missions.push_back(new FakeMission(6, 2, ended));
    r.MissionAction(-1, 3, 0, nullptr);  // another second value: nothing
    // Only the mission with this id may log the event. The call for id 99 further down matches
    // none and must leave the list as it is.
    r.MissionAction(5, 14, 0, nullptr);
    r.MissionAction(6, 8, 0, nullptr);  // the fake fails on 8
    r.MissionAction(99, 14, 0, nullptr);
    EXPECT_EQ(kept.events, std::vector<std::int32_t>{14});
    EXPECT_TRUE(ended.released);
    ASSERT_EQ(r.missions.size(), 1u);
    EXPECT_EQ(r.missions[0]->GetId(), 5u);
    // The server's mission data (type 10) takes the same road, payload and all.
    const Bytes data{5, 0, 0, 0, 13, 1, 2};
    // The message is the type 10, then the mission id in four bytes with the lowest first (5, 0,
    // 0, 0), then the event kind 13, then the payload 1, 2.
    Bytes message{10};
    message.insert(message.end(), data.begin(), data.end());
    r.ReceiveNetData(message.data(), static_cast<std::int32_t>(message.size()));
    EXPECT_EQ(kept.events, (std::vector<std::int32_t>{14, 13}));
    // Kind 4 names the owner by its address: never taken from the peer.
    Bytes owner{10, 5, 0, 0, 0, 4};
    // The sixteen filler bytes begin at offset 6, after the type, the four id bytes and the kind.
    // The direct call below passes the same sixteen, so both the network path and the method
    // itself have to refuse them.
    owner.resize(owner.size() + 16, 0xAB);
    r.ReceiveNetData(owner.data(), static_cast<std::int32_t>(owner.size()));
    r.MissionAction(5, 4, 16, owner.data() + 6);
    EXPECT_EQ(kept.events, (std::vector<std::int32_t>{14, 13}));
    // Sending succeeds only for a mission the record still holds: 5 was kept, 6 has left.
    EXPECT_TRUE(r.SendMissionMessage(5, 1, 2));
    EXPECT_FALSE(r.SendMissionMessage(6, 1, 2));
    r.missions.front()->Release();
    r.missions.clear();
}

// --- set-up

Bytes SetUpHeader(std::uint8_t type, std::int32_t id, std::uint8_t faction, std::uint8_t count,
            const std::vector<std::pair<std::uint8_t, std::uint8_t>>& pairs) {
    // The fixed part is 11 bytes: four leading ones, the id, the faction twice and the count of
    // pairs. The pairs follow, two bytes each.
    Bytes out{250, type, 0, 0};
    // The lowest byte goes first: 4321 is 0x10E1 and is written as E1 10 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
    out.insert(out.end(), {faction, faction, count});
    for (const auto& [sub, level] : pairs) out.insert(out.end(), {sub, level});
    return out;
}

TEST_F(Upkeep, TheCheckedSetUpKeepsEachMainSkillWithinItsSubSkillPoints) {
    // Made before the set-up so that its error line lands in this folder. Within this test the
    // name hides the fixture's deque of mission logs.
    testfiles::LogFolder logs;
    FULLCHARSYSTEM& r = Make(Role::Client);
    // Profession 20 starts sub-skill 3 at 10 (skill 1), 11 at 6 and 13 at 8 (skill 2),
    // 21 at 10 and 22 at 8 (skill 3).
    const Bytes header = SetUpHeader(20, 4321, 1, 5, {{3, 5}, {13, 20}, {21, 9}, {22, 9}, {200, 90}});
    r.SetUpCharacterChecked(header.data(), static_cast<std::int32_t>(header.size()));
    EXPECT_EQ(r.charClass, 20u);
    EXPECT_EQ(r.subSkills[3].points, 5u);
    // Lowering sub-skill 3 from 10 to 5 frees 5 points, which are credited to its main skill.
    EXPECT_EQ(r.skills[1].points, 5) << "10 points before, 5 now";
    // Skill 2 went from 14 to 26: every one of its sub-skills back to 1.
    EXPECT_NE(logs.ErrorLog().find("Sum too high 2, old 14, new 26"), std::string::npos) << logs.ErrorLog();
    // The old sum is 6 + 8 = 14. Raising 13 to 20 makes it 26, more than the character had, so the
    // whole skill is reset and not just the sub-skill that was asked for.
    for (std::int32_t sub : {11, 12, 13, 14, 15}) EXPECT_EQ(r.subSkills[static_cast<std::size_t>(sub)].points, 1u) << sub;
    // Skill 3 stays at 18 points: its points are left alone.
    EXPECT_EQ(r.subSkills[21].points, 9u);
    // 9 + 9 equals the 10 + 8 it started with, so the levels are accepted and no points are left
    // over to credit.
    EXPECT_EQ(r.skills[3].points, 0);
    // The sympathies from the own faction 1.
    EXPECT_EQ(r.factionId, 1);
    EXPECT_FLOAT_EQ(r.factionValues[0], 10000.0f);
    EXPECT_FLOAT_EQ(r.factionValues[1], 250000.0f);
    const std::int32_t relation = GetFactionRelation(1, 2);
    // The square is divided by 50 and keeps the sign of the relation: -10 gives -100 / 50 = -2.
    // The arithmetic is in integers, so a relation of 7 gives 49 / 50 = 0.
    EXPECT_FLOAT_EQ(r.factionValues[2], static_cast<float>((relation > 0 ? 1 : -1) * relation * relation / 50));
    // The free implant and the character's number for the player.
    ASSERT_NE(r.gear[charsys::ImplantSlot], nullptr);
    EXPECT_EQ(r.gear[charsys::ImplantSlot]->GetType(), charsys::OfflineImplantType);
    EXPECT_EQ(r.charId, 4321);
    const auto told = PlayerOf(0).With(147);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(charvalues::Get<std::int32_t>(told.back().bytes, 0), 4321);
}

TEST_F(Upkeep, TheCheckedSetUpReadsOnlyThePairsItsBodyHolds) {
    FULLCHARSYSTEM& r = Make(Role::Client);
    // The count says three pairs; the body holds one, and what lies beyond is not its own.
    Bytes header = SetUpHeader(20, 7, 1, 3, {{3, 9}});
    // Taken before the extra bytes are added: they lie in the same buffer, directly behind the
    // body, where a reader that trusted the count of three would find them.
    const auto length = static_cast<std::int32_t>(header.size());
    header.insert(header.end(), {22, 200, 21, 200});
    r.SetUpCharacterChecked(header.data(), length);
    // The one pair inside the body is applied, while 22 and 21 keep the levels their profession
    // starts with.
    EXPECT_EQ(r.subSkills[3].points, 9u);
    EXPECT_EQ(r.subSkills[22].points, 8u);
    EXPECT_EQ(r.subSkills[21].points, 10u);
    // Through the record reader, chunk 254 ends where its length says.
    FULLCHARSYSTEM& read = Make(Role::Client);
    // A chunk opens with its number and a 16-bit length, low byte first. The body is 11 + 2 = 13
    // bytes, so the high byte is 0.
    Bytes record{254, static_cast<std::uint8_t>(length), 0};
    record.insert(record.end(), header.begin(), header.begin() + length);
    // A reader that ran on past the chunk would take 22, 2 as its second pair and set that
    // sub-skill to 2, which the last check would show.
    record.insert(record.end(), {22, 2, 0, 200, 200});  // a chunk the reader skips
    read.ReadCharacterRecord(record.data(), static_cast<std::int32_t>(record.size()));
    EXPECT_EQ(read.subSkills[3].points, 9u);
    EXPECT_EQ(read.subSkills[22].points, 8u);
}

TEST_F(Upkeep, ThePlainSetUpMakesTheCharacterFromItsTypeWithoutTheCheck) {
    FULLCHARSYSTEM& r = Make(Role::Client);
    const Bytes header = SetUpHeader(20, 88, 2, 1, {{13, 75}});
    // Only the first 8 bytes are passed, which end with the character's id. The pair asking for 75
    // lies beyond them, and sub-skill 13 keeps its starting 8.
    r.SetUpCharacter(header.data(), 8);
    EXPECT_EQ(r.charClass, 20u);
    EXPECT_EQ(r.subSkills[13].points, 8u);
    EXPECT_EQ(r.charId, 88);
    ASSERT_NE(r.gear[charsys::ImplantSlot], nullptr);
    // Shorter than its header: nothing.
    FULLCHARSYSTEM& other = Make(Role::Client);
    // Each call is one byte short of what it needs: 8 for the plain set-up, 11 for the checked
    // one.
    other.SetUpCharacter(header.data(), 7);
    other.SetUpCharacterChecked(header.data(), 10);
    EXPECT_EQ(other.charClass, 0u);
    EXPECT_EQ(other.gear[charsys::ImplantSlot], nullptr);
}

// --- reload

TEST_F(Upkeep, AReloadTakesTheSmallestStacksFirstUpToTheMagazine) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    charcmdtest::COMMANDTAP& list = ListOf(0);
    Draw(r, Carbine, 0, 0);
    Rounds(r, 0, Light, 25);
    Rounds(r, 1, Heavy, 40);
    Rounds(r, 2, Light, 10);
    list.Clear();
    PlayerOf(0).messages.clear();
    // Taken before the dry run, which has to answer like the real reload without touching the
    // record or queuing a command.
    const Bytes before = Saved(r);
    // The test changes nothing and says yes.
    EXPECT_TRUE(r.ReloadWeapon(false));
    EXPECT_EQ(Saved(r), before);
    EXPECT_TRUE(list.Taken().empty());

    EXPECT_TRUE(r.ReloadWeapon(true));
    // The magazine needs 30. The stack of 10 is used up first, then 20 of the 25, which leaves 5;
    // the 40 heavy rounds are not of the chosen kind 0 and stay.
    EXPECT_EQ(r.gear[4]->GetLoad(), 30);
    EXPECT_EQ(RoundsAt(r, 2), -1) << "the 10 went first";
    EXPECT_EQ(RoundsAt(r, 0), 5);
    EXPECT_EQ(RoundsAt(r, 1), 40);
    const auto queued = list.OfType({Kind::RemoveItem, Kind::SetItemLoad});
    ASSERT_EQ(queued.size(), 2u);
    // A used-up stack leaves as a removal and a partly used one gets a new load, in the order they
    // were spent: position 2 first, then position 0 with its 5 rounds.
    EXPECT_EQ(queued[0].type, Kind::RemoveItem);
    EXPECT_EQ(queued[0].U16(1), 2);
    EXPECT_EQ(queued[1].type, Kind::SetItemLoad);
    EXPECT_EQ(queued[1].U16(1), 0);
    EXPECT_EQ(queued[1].U8(3), 5);
    const auto told = PlayerOf(0).With(132);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(charvalues::Get<std::int32_t>(told[0].bytes, 0), 30);
    // Full now: nothing more to load.
    EXPECT_FALSE(r.ReloadWeapon(true));
}

// A stack of full clips: the reload empties one clip of it, and only that one goes, on
// the record and in the command the peer applies.
TEST_F(Upkeep, AReloadThatEmptiesOneClipOfAStackKeepsTheOthers) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    charcmdtest::COMMANDTAP& list = ListOf(0);
    Draw(r, Carbine, 0, 0);
    Rounds(r, 0, Light, 30);
    // The load is per clip, so this is three clips of 30 rounds each in one entry.
    r.inventory[0].item->SetStackCount(3);
    list.Clear();
    EXPECT_TRUE(r.ReloadWeapon(true));
    EXPECT_EQ(r.gear[4]->GetLoad(), 30);
    ASSERT_NE(r.inventory[0].item, nullptr) << "the stack stays";
    EXPECT_EQ(r.inventory[0].item->GetStackCount(), 2);
    EXPECT_EQ(RoundsAt(r, 0), 30);
    // Both kinds of removal are collected, so that a command taking away the whole stack would
    // show up here too.
    const auto removed = list.OfType({Kind::RemoveItem, Kind::RemoveItemCnt});
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].type, Kind::RemoveItemCnt);
    EXPECT_EQ(removed[0].U8(0), charsys::ContInventory);
    EXPECT_EQ(removed[0].U16(1), 0);
    EXPECT_EQ(removed[0].U16(3), 1) << "one clip";
    // The next reload, once the magazine is spent, takes the second clip the same way.
    r.gear[4]->SetLoad(0);
    EXPECT_TRUE(r.ReloadWeapon(true));
    ASSERT_NE(r.inventory[0].item, nullptr);
    EXPECT_EQ(r.inventory[0].item->GetStackCount(), 1);
}

TEST_F(Upkeep, AReloadWithoutItsAmmunitionChangesNothing) {
    struct Case {
        const char* name;
        std::uint16_t weapon;
        std::uint8_t kind;
        std::uint16_t rounds;  // in the inventory
    };
    // Kind 0 of the carbine is light and kind 1 heavy, so light rounds do not serve the second
    // case. Kinds 2 and 7 lie past the end of their weapon's list and must be refused without
    // being used as an index.
    const Case cases[] = {{"no rounds at all", Carbine, 0, 0},
                          {"only the other kind", Carbine, 1, Light},
                          {"a kind beyond the row's list", Carbine, 2, Light},
                          {"a kind far beyond it", Pistol, 7, Light}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FULLCHARSYSTEM& r = Make(Role::Server);
        // Every case makes a record of its own, and the newest one's list is the last.
        charcmdtest::COMMANDTAP& list = ListOf(records.size() - 1);
        // Two rounds in the magazine leave room, so a refusal cannot come from a full weapon.
        Draw(r, c.weapon, 2, c.kind);
        if (c.rounds) Rounds(r, 0, c.rounds, 20);
        list.Clear();
        const Bytes before = Saved(r);
        EXPECT_FALSE(r.ReloadWeapon(false));
        EXPECT_FALSE(r.ReloadWeapon(true));
        EXPECT_EQ(Saved(r), before);
        EXPECT_TRUE(list.Taken().empty());
    }
}

TEST_F(Upkeep, AReloadWithNoKindChosenTakesTheFirstTheWeaponAllows) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    charcmdtest::COMMANDTAP& list = ListOf(0);
    // The first allowed kind is the second bit; the row lists light rounds second.
    Draw(r, Carbine, 0, 255, 0b110);
    Rounds(r, 0, Heavy, 30);
    Rounds(r, 1, Light, 30);
    r.activeAmmoType = 255;  // as drawn with no kind chosen
    list.Clear();
    PlayerOf(0).messages.clear();
    EXPECT_TRUE(r.ReloadWeapon(true));
    // The mask 0b110 rules out kind 0, so the lowest allowed one is 1, the heavy rounds. The
    // choice is written back into the weapon's entry in place of 255, and the 30 heavy rounds are
    // spent while the light ones stay.
    EXPECT_EQ(r.gear[4]->FindSpecial(1)[2], 1);
    // The weapon is told the kind with its handling values, or it fires nothing.
    EXPECT_EQ(r.activeAmmoType, 1);
    const auto handling = PlayerOf(0).With(1005);
    ASSERT_FALSE(handling.empty());
    EXPECT_FLOAT_EQ(charvalues::Get<float>(handling.back().bytes, 24), 1.0f);
    EXPECT_EQ(r.gear[4]->GetLoad(), 30);
    EXPECT_EQ(RoundsAt(r, 0), -1);
    EXPECT_EQ(RoundsAt(r, 1), 30);
    const auto chosen = list.OfType({Kind::SetActiveAmmoType});
    ASSERT_EQ(chosen.size(), 1u);
    // The peer is told the choice as well, as kind 1 for slot 4; otherwise its copy would still
    // have none chosen.
    EXPECT_EQ(chosen[0].U8(0), 1);
    EXPECT_EQ(chosen[0].U16(3), 4);
    // None allowed: nothing to choose, nothing loaded.
    FULLCHARSYSTEM& none = Make(Role::Server);
    // An empty mask leaves nothing to pick, so 255 must survive in the entry even though light
    // rounds are at hand.
    Draw(none, Carbine, 0, 255, 0);
    Rounds(none, 0, Light, 30);
    EXPECT_FALSE(none.ReloadWeapon(true));
    EXPECT_EQ(none.gear[4]->FindSpecial(1)[2], 255);
}

TEST_F(Upkeep, ReloadRequestsFromThePeerTestOrLoad) {
    // A client asks the weapon to show the reload when the test says one would load.
    FULLCHARSYSTEM& client = Make(Role::Client);
    Draw(client, Carbine, 0, 0);
    Rounds(client, 0, Light, 25);
    const std::uint8_t test[] = {22};
    // Message 22 only asks whether a reload would load anything, so the weapon is told to show it
    // while its load stays at 0. Message 37 asks for the reload itself.
    client.ReceiveNetData(test, sizeof test);
    EXPECT_EQ(PlayerOf(0).With(1009).size(), 1u);
    EXPECT_EQ(client.gear[4]->GetLoad(), 0);
    // A pure client does not carry it out itself.
    const std::uint8_t reload[] = {37};
    client.ReceiveNetData(reload, sizeof reload);
    EXPECT_EQ(client.gear[4]->GetLoad(), 0);
    // The server does.
    FULLCHARSYSTEM& server = Make(Role::Server);
    Draw(server, Carbine, 0, 0);
    Rounds(server, 0, Light, 25);
    server.ReceiveNetData(test, sizeof test);
    // The server's record is the second one made, so its player is number 1. The test request
    // shows nothing there.
    EXPECT_TRUE(PlayerOf(1).With(1009).empty());
    server.ReceiveNetData(reload, sizeof reload);
    // With only 25 rounds at hand the magazine of 30 is filled as far as they go.
    EXPECT_EQ(server.gear[4]->GetLoad(), 25);
}

// --- removal and restore

TEST_F(Upkeep, TakingFromAContainerHandsTheItemBackWithItsRemovalQueued) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    charcmdtest::COMMANDTAP& list = ListOf(0);
    ASSERT_TRUE(r.PutInventoryItem(0, 1, 1, Item(Light), true));
    ASSERT_TRUE(r.PutGearItem(3, Item(Pistol)));
    list.Clear();
    // The item taken out belongs to the caller from here on, so the unique_ptr frees it at the end
    // of the test.
    std::unique_ptr<CS_BASEITEMDATA> fromInventory(r.TakeContainerItem(charsys::ContInventory, 0));
    std::unique_ptr<CS_BASEITEMDATA> fromGear(r.TakeContainerItem(charsys::ContGear, 3));
    ASSERT_NE(fromInventory, nullptr);
    ASSERT_NE(fromGear, nullptr);
    EXPECT_EQ(fromGear->GetType(), Pistol);
    EXPECT_EQ(r.gear[3], nullptr);
    // The weapon id kept for the slot is cleared together with the item, or the slot would still
    // seem to hold a pistol.
    EXPECT_EQ(r.slotWeaponIds[3], 0);
    // An empty position and an unknown container both give null. Neither may queue a command,
    // which the count of two below confirms.
    EXPECT_EQ(r.TakeContainerItem(charsys::ContInventory, 0), nullptr);
    EXPECT_EQ(r.TakeContainerItem(5, 0), nullptr);
    const auto queued = list.OfType({Kind::RemoveItem});
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].U8(0), charsys::ContInventory);
    EXPECT_EQ(queued[1].U8(0), charsys::ContGear);
    EXPECT_EQ(queued[1].U16(1), 3);
    // A pure client leaves it to the server.
    FULLCHARSYSTEM& client = Make(Role::Client);
    ASSERT_TRUE(client.PutGearItem(3, Item(Pistol)));
    // Null here means refused, not empty: the pistol is still in the slot.
    EXPECT_EQ(client.TakeContainerItem(charsys::ContGear, 3), nullptr);
    EXPECT_NE(client.gear[3], nullptr);
}

TEST_F(Upkeep, ARestoreWithoutBytesChangesNothingAndWithBytesReadsTheRecord) {
    FULLCHARSYSTEM& server = Make(Role::Server);
    server.money = 1234;
    ASSERT_TRUE(server.PutInventoryItem(0, 2, 3, Item(Light), true));
    FULLCHARSYSTEM& client = Make(Role::Client);
    ASSERT_TRUE(client.PutGearItem(3, Item(Pistol)));
    client.money = 5;
    const Bytes before = Saved(client);
    LC_RESTORECHAR empty;
    // An empty restore must not be read as a record with nothing in it, which would wipe the
    // character.
    empty.Apply(client);
    EXPECT_EQ(Saved(client), before);

    LC_RESTORECHAR whole;
    whole.bytes = Saved(server);
    whole.Apply(client);
    EXPECT_EQ(client.money, 1234);
    // A restore replaces and does not merge: the server's record has nothing in slot 3, so the
    // client's pistol goes.
    EXPECT_EQ(client.gear[3], nullptr);
    ASSERT_NE(client.ItemAt(charsys::ContInventory, 0), nullptr);
    EXPECT_EQ(client.ItemAt(charsys::ContInventory, 0)->GetType(), Light);
}

TEST_F(Upkeep, ResettingTheTradeStateClearsBothAcceptancesAndWithTheFlagTheMoney) {
    FULLCHARSYSTEM& r = Make(Role::Offline);
    for (bool money : {false, true}) {
        // Set again in every round, because the first reset has already cleared both acceptances.
        r.tradeAccepted = r.tradePartnerAccepted = 1;
        r.tradeMoney = 40;
        r.tradePartnerMoney = 60;
        r.ResetTradeState(money);
        EXPECT_EQ(r.tradeAccepted, 0);
        EXPECT_EQ(r.tradePartnerAccepted, 0);
        EXPECT_EQ(r.tradeMoney, money ? 0 : 40);
        EXPECT_EQ(r.tradePartnerMoney, money ? 0 : 60);
    }
}

// --- character requests

charupkeep::CHARREQUEST Request(std::uint8_t kind, void* requester = nullptr, float value = 0.0f, float second = 0.0f) {
    // Value initialization zeroes the fields not set below, done among them, so a 1 found there
    // later was written by the handler.
    charupkeep::CHARREQUEST request{};
    request.kind = kind;
    request.requester = requester;
    request.value = value;
    request.second = second;
    return request;
}

TEST_F(Upkeep, AVitalsRequestRestoresThePoolsAndTellsTheClient) {
    context.sessionManager = &sender;
    FULLCHARSYSTEM& r = Make(Role::Server);
    r.psi = 10.0f;
    r.stamina = 20.0f;
    r.health = 50.0f;
    charupkeep::CHARREQUEST request = Request(4);
    r.HandleCharRequest(4, sizeof request, &request);
    EXPECT_FLOAT_EQ(r.psi, r.maxPsi);
    EXPECT_FLOAT_EQ(r.stamina, r.maxStamina);
    // Psi and stamina are filled at once, but health is not: the missing part becomes a pending
    // heal, which ApplyActivity pays out bit by bit.
    EXPECT_FLOAT_EQ(r.healAccumulator, r.maxHealth - 50.0f);
    EXPECT_EQ(request.done, 1);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].bytes, (Bytes{21, 0, 0, 37, 27, 1}));
    // Nothing to restore: nothing done.
    sender.sent.clear();
    // The first request has already filled psi and stamina, so with health at its maximum too all
    // three pools are full and the handler has to report that it did nothing.
    r.health = r.maxHealth;
    charupkeep::CHARREQUEST again = Request(4);
    r.HandleCharRequest(4, sizeof again, &again);
    EXPECT_EQ(again.done, 0);
    EXPECT_TRUE(sender.sent.empty());
}

TEST_F(Upkeep, AnAmmunitionRequestSuppliesFourRoundsOfTheChosenKind) {
    FULLCHARSYSTEM& r = Make(Role::Server);
    charcmdtest::COMMANDTAP& list = ListOf(0);
    Draw(r, Carbine, 0, 1);
    list.Clear();
    charupkeep::CHARREQUEST request = Request(5);
    r.HandleCharRequest(5, sizeof request, &request);
    EXPECT_EQ(request.done, 1);
    // Rounds stack: four of them, however they are kept.
    std::int32_t supplied = 0;
    for (const CS_INVENTRY& entry : r.inventory) {
        if (!entry.item) continue;
        EXPECT_EQ(entry.item->GetType(), Heavy);
        // Counts the stacked rounds and not the entries, so the sum is 4 whether they share one
        // entry or lie in several.
        supplied += entry.item->GetStackCount();
    }
    EXPECT_EQ(supplied, 4);
    // Each round is queued with a command of its own, whichever of the two ways of adding was
    // used.
    EXPECT_EQ(list.OfType({Kind::AddItem, Kind::AddItemAt}).size(), 4u);
    // Nothing drawn: the text, and nothing made.
    FULLCHARSYSTEM& bare = Make(Role::Client);
    charupkeep::CHARREQUEST none = Request(5);
    bare.HandleCharRequest(5, sizeof none, &none);
    EXPECT_EQ(none.done, 0);
    EXPECT_EQ(InventoryItems(bare), 0);
    // This record is the second one made, hence player 1.
    EXPECT_EQ(PlayerOf(1).texts, std::vector<std::string>{"Your weapon in hand takes no ammunition."});
}

TEST_F(Upkeep, ImplantRepairAndScaleRequestsReachTheirActorsAndValues) {
    FULLCHARSYSTEM& r = Make(Role::Client);
    FULLCHARSYSTEM& other = Make(Role::Client);
    (void)other;
    // The request carries its actor as a void pointer. The casts to BASEWORLDACTOR* below fix
    // which address is stored, since a derived pointer and its base pointer need not be equal.
    DroppingPlayer& target = PlayerOf(1);
    // The implanted actor gets the asker's values as a kind-2 request.
    charupkeep::CHARREQUEST implant = Request(1, static_cast<BASEWORLDACTOR*>(&target));
    r.HandleCharRequest(1, charupkeep::RequestWithActor, &implant);
    const auto forwarded = target.With(108);
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(charvalues::Get<std::uint16_t>(forwarded[0].bytes, 0), 177);
    EXPECT_EQ(charvalues::Get<std::uint16_t>(forwarded[0].bytes, 16), sizeof(charupkeep::IMPLANTANSWER));
    // A repair with its target asks it to accept; without one it is a text.
    charupkeep::CHARREQUEST repair = Request(6, static_cast<BASEWORLDACTOR*>(&target), 4.0f, 0.5f);
    r.HandleCharRequest(6, sizeof repair, &repair);
    const auto asked = target.With(221);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FLOAT_EQ(charvalues::Get<float>(asked[0].bytes, 0), 4.0f);
    charupkeep::CHARREQUEST refused = Request(6);
    // The same kind of request without a target takes the other branch: no message, only the text
    // to the asking player.
    r.HandleCharRequest(6, sizeof refused, &refused);
    EXPECT_EQ(PlayerOf(0).texts, std::vector<std::string>{"Your repair skill is too low for this item."});
    // The scale percentage falls by the value, not below 0.
    r.skillScalePercent = 30.0f;
    charupkeep::CHARREQUEST scale = Request(7, nullptr, 12.5f);
    r.HandleCharRequest(7, sizeof scale, &scale);
    EXPECT_FLOAT_EQ(r.skillScalePercent, 17.5f);
    scale.value = 100.0f;
    // 17.5 - 100 would fall below zero, so the result stops at 0.
    r.HandleCharRequest(7, sizeof scale, &scale);
    EXPECT_FLOAT_EQ(r.skillScalePercent, 0.0f);
    // Too short to carry the values: nothing.
    r.skillScalePercent = 30.0f;
    // This length reaches only as far as the actor. The request still holds the value 100, which
    // would bring the 30 down to 0 if it were read regardless of the size.
    r.HandleCharRequest(7, charupkeep::RequestWithActor, &scale);
    EXPECT_FLOAT_EQ(r.skillScalePercent, 30.0f);
}

// --- welcome mails and HUD texts

Bytes Mail(std::uint32_t category, std::int32_t id, const std::string& subject, const std::string& body) {
    // Two leading bytes, then the category and the character's id in four bytes each with the
    // lowest first, then subject and body, each ended by a zero byte.
    Bytes out{33, 30};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(category >> (8 * i)));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(id) >> (8 * i)));
    out.insert(out.end(), subject.begin(), subject.end());
    out.push_back(0);
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(0);
    return out;
}

TEST_F(Upkeep, TheWelcomeMailsLeaveForTheServerOnChannelFifteenGuaranteed) {
    context.sessionManager = &sender;
    FULLCHARSYSTEM& r = Make(Role::Client);
    // The server's answer to the client's request (type 30): id 4660, faction 2.
    const std::uint8_t answer[] = {30, 0x34, 0x12, 0, 0, 2};
    // The bytes 0x34, 0x12, 0, 0 make 0x1234 = 4660, the id each mail below must carry.
    r.ReceiveNetData(answer, sizeof answer);
    const std::vector<Bytes> golden = {
        Mail(44, 4660, "Your first steps", "Talk to the people around you: many of them have work for a newcomer."),
        Mail(41, 4660, "Staying alive",
             "Rest to heal. Health, psi and stamina come back faster while you stand still or sit."),
        Mail(12, 4660, "Welcome to the Free Traders",
             "Buy low, sell high, and keep your word: the Free Traders stand by their own."),
        Mail(10, 4660, "A word from the city", "Every citizen may keep an apartment. Ask at the city hall for yours."),
    };
    // The count is fatal on a mismatch, because the loop indexes the sent messages by the expected
    // ones. Their order matters as well.
    ASSERT_EQ(sender.sent.size(), golden.size());
    for (std::size_t i = 0; i < golden.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(sender.sent[i].toStation);
        EXPECT_EQ(sender.sent[i].stations, std::vector<BYTE>{255});
        EXPECT_EQ(sender.sent[i].byte, 15);
        EXPECT_EQ(sender.sent[i].flags, 4);
        EXPECT_EQ(sender.sent[i].bytes, golden[i]) << testsupport::HexBytes(sender.sent[i].bytes);
    }
}

TEST_F(Upkeep, NoWelcomeMailsFromTheAuthorityOrForNoCharacterOrFaction) {
    context.sessionManager = &sender;
    struct Case {
        Role role;
        std::int32_t id, faction;
    };
    // The first two cases have a usable id and faction and are stopped by their role alone. The
    // other three are clients with one bad value each: no id, no faction, a negative id.
    for (const Case& c : {Case{Role::Server, 5, 1}, Case{Role::Offline, 5, 1}, Case{Role::Client, 0, 1},
                          Case{Role::Client, 5, 0}, Case{Role::Client, -5, 1}}) {
        FULLCHARSYSTEM& r = Make(c.role);
        // Set again after each Make, so that a mail sent by mistake would really reach the
        // recorder and the empty list proves something.
        context.sessionManager = &sender;
        sender.sent.clear();
        r.SendWelcomeMails(c.id, c.faction);
        EXPECT_TRUE(sender.sent.empty()) << static_cast<int>(c.role) << " " << c.id << " " << c.faction;
    }
}

TEST_F(Upkeep, HudTextsGoToThePlayerOnlyWithEffectsOn) {
    FULLCHARSYSTEM& r = Make(Role::Client);
    DroppingPlayer& player = PlayerOf(0);
    r.ShowHudTextf("Reloaded %i of %s", 30, "rounds");
    ASSERT_EQ(player.texts.size(), 1u);
    EXPECT_EQ(player.texts[0], "Reloaded 30 of rounds");
    const std::string longer(400, 'x');
    r.ShowHudTextf("%s", longer.c_str());
    ASSERT_EQ(player.texts.size(), 2u);
    // The 400 characters are cut to 300, and the shortened text is still shown.
    EXPECT_EQ(player.texts[1].size(), 300u);
    // With effects off the text is dropped, so the count stays at the two shown before.
    context.effectsOn = 0;
    r.ShowHudText("not shown");
    EXPECT_EQ(player.texts.size(), 2u);
}

}  // namespace
