// The character values of the sample's offline character (profession 20 of the
// installed sample definitions): the full recalculation (RecalcCharacter: gains, carrying
// capacity, skill level and combat rank, the three pools, the speed factor and the
// movement values), the movement update alone (UpdateMovementValues: three skill factors
// and message 135 to the player actor), and CHARSYSTEM::CalcSkillFactor over every
// ActionModifiers row. Each against the same work's plain core in the same run: summing
// every part's factor of every row with the same curve, as a loop over the rows with no
// record. Items are recalculations, movement updates and factors; each case reports
// them per second and its ratio to the plain loop over the rows.
// Run beside bench/player_bench's BM_ShareFrameOf64Players (the share's frame of 64
// players): one recalculation against one frame of the share.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/weapondefs.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "tests/support/charcommands.h"
#include "tests/support/installation.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/playerbase.h"

namespace charsys_bench {

// The player actor that owns the record, answering its messages as the game's does.
class BenchPlayer : public PLAYERBASE {
public:
    explicit BenchPlayer(HOSTCONTEXT* context) : BASEPLAYER(context), PLAYERBASE(context) {}
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        return Receive(static_cast<std::int32_t>(code), size, data) ? 1 : 0;
    }
};

// The installed sample, its definitions loaded, and the offline character on them.
struct Sample {
    Sample() {
        const auto run = testfiles::RunInstaller(folder.path() / "install", folder.path());
        if (run.exitCode != 0) {
            error = "the installer failed: " + run.err;
            return;
        }
        if (!SetSearchFolders({}) || !SetBaseFolder((folder.path() / "install").string())) {
            error = "the installation's folders were refused";
            return;
        }
        try {
            Def::CreateDatabase();
        } catch (...) {
            error = "the sample definitions did not load";
            return;
        }
        InitSkillTables(&context);
        player = std::make_unique<BenchPlayer>(&context);
        player->SetAppState(std::make_unique<PLAYERAPPMGR>());
        try {
            player->CreateCharSystem(player.get());
        } catch (const EXCEPTION& e) {
            error = e.GetText();
            return;
        }
        record = player->GetCharSystem();
        if (!record) error = "no character record";
    }
    ~Sample() {
        player.reset();
        Def::DestroyDatabase();
    }

    testfiles::TempFolder folder;
    testfiles::WorkingFolder inFolder{folder.path()};  // the record's dump goes there
    testfiles::SavedFolders saved;
    HOSTCONTEXT context{};  // offline: neither server nor client
    std::unique_ptr<BenchPlayer> player;
    FULLCHARSYSTEM* record = nullptr;
    std::string error;
};

Sample& TheSample() {
    static Sample sample;
    return sample;
}

// The sample for a case, or null once the case is skipped with the sample's error.
Sample* charsys_bench_Ready(benchmark::State& state) {
    Sample& sample = TheSample();
    if (!sample.error.empty()) {
        state.SkipWithError(sample.error.c_str());
        return nullptr;
    }
    return &sample;
}

// Gear slots first..last of the record emptied for a case and given back after it: what
// the case leaves in them is deleted and the items that were there go back.
class charsys_bench_GearSwap {
public:
    charsys_bench_GearSwap(FULLCHARSYSTEM& record, std::int32_t first, std::int32_t last)
        : record_(record), first_(first), last_(last) {
        for (std::int32_t slot = first_; slot <= last_; ++slot) std::swap(kept_[Index(slot)], record_.gear[Index(slot)]);
    }
    ~charsys_bench_GearSwap() { Restore(); }
    charsys_bench_GearSwap(const charsys_bench_GearSwap&) = delete;
    charsys_bench_GearSwap& operator=(const charsys_bench_GearSwap&) = delete;
    void Restore() {
        if (restored_) return;
        restored_ = true;
        for (std::int32_t slot = first_; slot <= last_; ++slot) {
            delete record_.gear[Index(slot)];
            record_.gear[Index(slot)] = kept_[Index(slot)];
        }
    }

private:
    static std::size_t Index(std::int32_t slot) { return static_cast<std::size_t>(slot); }
    FULLCHARSYSTEM& record_;
    std::int32_t first_, last_;
    bool restored_ = false;
    std::array<CS_BASEITEMDATA*, charsys::GearSlotCount> kept_{};
};

double g_plainSecondsPerRow = 0.0;

// The plain core: every part of every row through the factor curve at value 50 against
// requirement 75, no record, no lookups.
void BM_PlainFactorsOfEveryRow(benchmark::State& state) {
    if (!charsys_bench_Ready(state)) return;
    const auto& rows = Def::GetActionModifiers();
    if (rows.Empty()) {
        state.SkipWithError("the sample has no ActionModifiers rows");
        return;
    }
    std::int64_t factors = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const Def::ActionModifier& row : rows) {
            float sum = 0.0f;
            for (const auto* part : row.Parts) {
                const float v = 50.0f, x = 75.0f;
                sum += part->Factor * (v > x ? 0.3f * std::pow((v - x) / 32.0f, 0.666f) + 0.7f : v / x * 0.7f);
            }
            benchmark::DoNotOptimize(std::fmin(std::fmax(sum + row.Base, 0.001f), 2.0f));
            ++factors;
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (factors > 0) g_plainSecondsPerRow = took.count() / static_cast<double>(factors);
    state.counters["rows"] = static_cast<double>(rows.Size());
    state.counters["per_second"] = benchmark::Counter(static_cast<double>(factors), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(factors);
}
BENCHMARK(BM_PlainFactorsOfEveryRow)->Unit(benchmark::kNanosecond);

template <class Work>
void charsys_bench_Run(benchmark::State& state, std::int64_t itemsPerIteration, Work work) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    Sample& sample = *ready;
    std::int64_t items = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        work(*sample.record);
        benchmark::ClobberMemory();
        items += itemsPerIteration;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.counters["per_second"] = benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate);
    if (items > 0 && g_plainSecondsPerRow > 0.0)
        state.counters["ratio_to_plain_row"] = took.count() / static_cast<double>(items) / g_plainSecondsPerRow;
    state.SetItemsProcessed(items);
}

void BM_CalcSkillFactorOfEveryRow(benchmark::State& state) {
    const auto& rows = Def::GetActionModifiers();
    charsys_bench_Run(state, static_cast<std::int64_t>(rows.Size()), [&rows](FULLCHARSYSTEM& record) {
        for (const Def::ActionModifier& row : rows)
            benchmark::DoNotOptimize(record.CalcSkillFactor(row.EntryId, nullptr, 75.0f));
    });
}
BENCHMARK(BM_CalcSkillFactorOfEveryRow)->Unit(benchmark::kNanosecond);

void BM_UpdateMovementValues(benchmark::State& state) {
    charsys_bench_Run(state, 1, [](FULLCHARSYSTEM& record) { record.UpdateMovementValues(); });
}
BENCHMARK(BM_UpdateMovementValues)->Unit(benchmark::kNanosecond);

void BM_RecalcCharacter(benchmark::State& state) {
    charsys_bench_Run(state, 1, [](FULLCHARSYSTEM& record) { record.RecalcCharacter(); });
}
BENCHMARK(BM_RecalcCharacter)->Unit(benchmark::kNanosecond);

// --- containers and moves
// One round trip moves the inventory's last item into quick slot 3 and back, both moves
// queuing their commands (none offline: the sample's record is offline), and closes the
// hole the take left. What is queued is taken out every 65,536 round trips.
void BM_ItemMoveRoundTrips(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    Sample& sample = *ready;
    FULLCHARSYSTEM& record = *sample.record;
    if (record.inventoryCount == 0) {
        state.SkipWithError("the character carries nothing");
        return;
    }
    charcmdtest::COMMANDTAP tap(record);
    std::int64_t trips = 0;
    std::int64_t commands = 0;
    for (auto _ : state) {
        const std::int32_t last = record.inventoryCount - 1;
        record.MoveItem(charsys::ContInventory, last, charsys::ContGear, 3, 0);
        record.MoveItem(charsys::ContGear, 3, charsys::ContInventory, charsys::Unplaced, 0);
        record.CompactInventory();
        ++trips;
        if ((trips & 0xFFFF) == 0) {
            commands += static_cast<std::int64_t>(tap.asked.size());
            tap.Clear();
        }
    }
    commands += static_cast<std::int64_t>(tap.asked.size());
    tap.Clear();
    state.counters["per_second"] = benchmark::Counter(static_cast<double>(trips), benchmark::Counter::kIsRate);
    state.counters["commands"] = static_cast<double>(commands);
    state.SetItemsProcessed(trips);
}
BENCHMARK(BM_ItemMoveRoundTrips)->Iterations(1000000)->Unit(benchmark::kNanosecond);


// --- equipment and effects
// Every worn item's effect switched off and on again and the derived values redone
// (RecalculateEffects), with 13 implants (slots 26-38) and 8 armour pieces (39-46) worn
// by the sample's character: items are recalculations. The worn items come off again
// afterwards, so the cases above see the character as it starts.
void BM_RecalculateEffectsWorn(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    Sample& sample = *ready;
    FULLCHARSYSTEM& record = *sample.record;
    charsys_bench_GearSwap worn(record, 26, 46);
    for (std::int32_t slot = 26; slot <= 46; ++slot) {
        const std::uint16_t type = slot <= 38 ? (slot % 2 ? 2301 : 2300) : (slot % 2 ? 131 : 130);
        record.gear[static_cast<std::size_t>(slot)] = CS_BASEITEMDATA::CreateNewItem(&sample.context, type, 0.0f, 100.0f, 0);
        if (slot <= 38) record.RefreshImplantEffect(slot);
        else record.RefreshArmourEffect(slot);
    }
    state.counters["effects"] = static_cast<double>(record.tempEffects.size());
    charsys_bench_Run(state, 1, [](FULLCHARSYSTEM& worn) { worn.RecalculateEffects(); });
    worn.Restore();
    for (std::int32_t slot = 26; slot <= 46; ++slot) {
        if (slot <= 38) record.RefreshImplantEffect(slot);
        else record.RefreshArmourEffect(slot);
    }
}
BENCHMARK(BM_RecalculateEffectsWorn)->Unit(benchmark::kNanosecond);
// --- end of equipment and effects

// --- derived values
// The whole recalculation (RecalculateEffects, all its steps) of the sample's character
// wearing 13 implants and 8 armour pieces and holding 30 effects of three entries each,
// against its plain core in the same run: 30 x 3 entries taken off and put on again on
// flat skill arrays after their values were reset, no record and no messages. Items are
// recalculations; ratio_to_plain_switching is one recalculation over one plain pass.
void BM_RecalculateAllWornWith30Effects(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    Sample& sample = *ready;
    FULLCHARSYSTEM& record = *sample.record;
    // The plain core first.
    struct Entry {
        std::uint16_t target;
        float value;
    };
    std::vector<Entry> entries;
    for (int e = 0; e < 30; ++e)
        for (int i = 0; i < 3; ++i)
            entries.push_back({static_cast<std::uint16_t>(i == 0 ? 1001 + e % 5 : 1 + (e * 3 + i) % 40), 0.5f + i});
    std::vector<float> skillValues(record.skills.size()), subValues(record.subSkills.size());
    auto apply = [&](float sign) {
        for (const Entry& entry : entries) {
            if (entry.target > 1000) {
                const std::size_t at = entry.target - 1000u;
                if (at < skillValues.size()) skillValues[at] += sign * entry.value;
            } else if (entry.target < subValues.size()) {
                subValues[entry.target] += sign * entry.value;
            }
        }
    };
    std::int64_t passes = 0;
    const auto plainStart = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - plainStart < std::chrono::milliseconds(200)) {
        for (int round = 0; round < 64; ++round) {
            apply(-1.0f);
            for (std::size_t i = 0; i < skillValues.size(); ++i) skillValues[i] = static_cast<float>(record.skills[i].level);
            for (std::size_t i = 0; i < subValues.size(); ++i) subValues[i] = static_cast<float>(record.subSkills[i].points);
            apply(1.0f);
            benchmark::DoNotOptimize(skillValues.data());
            benchmark::DoNotOptimize(subValues.data());
        }
        passes += 64;
    }
    const std::chrono::duration<double> plainTook = std::chrono::steady_clock::now() - plainStart;
    const double plainSeconds = plainTook.count() / static_cast<double>(passes);

    charsys_bench_GearSwap worn(record, 26, 46);
    for (std::int32_t slot = 26; slot <= 46; ++slot) {
        const std::uint16_t type = slot <= 38 ? (slot % 2 ? 2301 : 2300) : (slot % 2 ? 131 : 130);
        record.gear[static_cast<std::size_t>(slot)] = CS_BASEITEMDATA::CreateNewItem(&sample.context, type, 0.0f, 100.0f, 0);
        if (slot <= 38) record.RefreshImplantEffect(slot);
        else record.RefreshArmourEffect(slot);
    }
    std::vector<CS_TEMPEFFECT*> added;
    for (int e = 0; e < 30; ++e) {
        auto* effect = new CS_TEMPEFFECT(e % 2 ? 2 : 5, 3, 600.0f, 0, 0);
        for (int i = 0; i < 3; ++i) effect->SetEntry(i, 1, entries[static_cast<std::size_t>(e * 3 + i)].value,
                                                     entries[static_cast<std::size_t>(e * 3 + i)].target);
        effect->SetEffectId(static_cast<std::uint16_t>(4100 + e));
        record.InsertTempEffect(effect);
        added.push_back(effect);
    }
    state.counters["effects"] = static_cast<double>(record.tempEffects.size());
    std::int64_t items = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        record.RecalculateEffects();
        benchmark::ClobberMemory();
        ++items;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.counters["per_second"] = benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate);
    state.counters["plain_per_second"] = 1.0 / plainSeconds;
    if (items > 0) state.counters["ratio_to_plain_switching"] = took.count() / static_cast<double>(items) / plainSeconds;
    state.SetItemsProcessed(items);
    for (CS_TEMPEFFECT* effect : added) record.DeleteTempEffect(effect);
    worn.Restore();
    for (std::int32_t slot = 26; slot <= 46; ++slot) {
        if (slot <= 38) record.RefreshImplantEffect(slot);
        else record.RefreshArmourEffect(slot);
    }
}
BENCHMARK(BM_RecalculateAllWornWith30Effects)->Unit(benchmark::kNanosecond);
// --- end of derived values

// --- experience and damage
// One hit through local message 147's rule (TakeDamage): 13 of head damage on a head of
// 5 (an overflow into torso and legs), the psi shield up (psi refilled to 100 each
// time), the wear sum set just under its threshold so that every hit rolls the 8 worn
// armour pieces (one roll in 16 wears a piece; their conditions are made whole again
// every 32 hits), and kind bit 2, whose CharActions row 31 trains the character. Items
// are hits. Zones, psi and the worn pieces come back as they were afterwards.
void BM_TakeDamage(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    Sample& sample = *ready;
    FULLCHARSYSTEM& record = *sample.record;
    const float zones[4] = {record.healthHead, record.healthTorso, record.healthLegs, record.maxHealth};
    const float psi = record.psi;
    charsys_bench_GearSwap armour(record, 39, 46);
    for (std::int32_t slot = 39; slot <= 46; ++slot) {
        record.gear[static_cast<std::size_t>(slot)] =
            CS_BASEITEMDATA::CreateNewItem(&sample.context, slot % 2 ? 131 : 130, 0.0f, 100.0f, 0);
    }
    std::vector<std::int32_t> rolls(16, 1);
    rolls[0] = 0;
    CS_SEQUENCERANDOM random(rolls);
    CS_RANDOMSCOPE scope(random);
    const float damage[3] = {13.0f, 0.0f, 0.0f};
    const std::uint8_t kinds[3] = {2, 0, 0};
    std::int64_t hits = 0;
    // What wear queues (a server's record) is emptied now and then.
    CS_CMDL* recording = record.GetCommands();
    record.maxHealth = 120.0f;
    record.psiShield = 1;
    charsys_bench_Run(state, 1, [&](FULLCHARSYSTEM& hit) {
        hit.healthHead = 5.0f;
        hit.healthTorso = 54.0f;
        hit.healthLegs = 24.0f;
        hit.psi = 100.0f;
        hit.wearDamage = 159.0f;
        if (recording && (hits & 0xFFFF) == 0) recording->Clear();
        if ((++hits & 31) == 0)
            for (std::int32_t slot = 39; slot <= 46; ++slot)
                if (CS_BASEITEMDATA* item = hit.gear[static_cast<std::size_t>(slot)]) item->SetCondition(0, 250);
        hit.TakeDamage(damage, kinds, 0);
    });
    record.psiShield = 0;
    record.psi = psi;
    record.healthHead = zones[0];
    record.healthTorso = zones[1];
    record.healthLegs = zones[2];
    record.maxHealth = zones[3];
    armour.Restore();
    record.UpdateHealth();
}
BENCHMARK(BM_TakeDamage)->Unit(benchmark::kNanosecond);

// Experience from play for one skill (IncAction): the malus, the span limit, the cap
// check and, every few thousand gains, a level with its thresholds. Items are gains; the
// skill comes back as it was afterwards.
void BM_IncAction(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    Sample& sample = *ready;
    FULLCHARSYSTEM& record = *sample.record;
    if (record.skillCount < 3) {
        state.SkipWithError("the sample has too few skills");
        return;
    }
    const CS_SKILL kept = record.skills[2];
    record.skills[2].levelCap = 255;
    charsys_bench_Run(state, 1, [](FULLCHARSYSTEM& gain) { gain.IncAction(2, 1.0f); });
    state.counters["level"] = record.skills[2].level;
    record.skills[2] = kept;
}
BENCHMARK(BM_IncAction)->Unit(benchmark::kNanosecond);

// One frame of resting (activity mode 15, 1/60 s) with 30 running effects to age: the
// regeneration of the three pools, the build step, the ageing and the upkeep calls.
// Items are frames; the effects come off afterwards.
void BM_ApplyActivityWithThirtyEffects(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    FULLCHARSYSTEM& record = *ready->record;
    std::vector<CS_TEMPEFFECT*> added;
    for (int i = 0; i < 30; ++i) {
        auto* effect = new CS_TEMPEFFECT(5, 0, 1.0e9f, 1023, 0);
        effect->SetEffectId(static_cast<std::uint16_t>(4060 + i));
        record.InsertTempEffect(effect);
        added.push_back(effect);
    }
    charsys_bench_Run(state, 1, [](FULLCHARSYSTEM& rest) { rest.ApplyActivity(15, 1.0f / 60.0f); });
    for (CS_TEMPEFFECT* effect : added)
        if (std::find(record.tempEffects.begin(), record.tempEffects.end(), effect) != record.tempEffects.end())
            record.DeleteTempEffect(effect);
}
BENCHMARK(BM_ApplyActivityWithThirtyEffects)->Unit(benchmark::kNanosecond);
// The faction rule of one kill (ProcessFractionAction) in game mode 1, where every zone
// counts as class 6: the faction checks, the standing, both sympathy changes and the
// spirit light, each written back. Items are kills; the values come back afterwards.
void BM_ProcessFractionAction(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    FULLCHARSYSTEM& record = *ready->record;
    if (record.factionValueCount < 3 || !record.GetContext()) {
        state.SkipWithError("the sample has too few factions");
        return;
    }
    const std::vector<float> kept = record.factionValues;
    HOSTCONTEXT* context = record.GetContext();
    const std::int32_t mode = context->renderMode;
    context->renderMode = 1;
    std::int32_t victim = 1;
    charsys_bench_Run(state, 1, [&](FULLCHARSYSTEM& kill) {
        kill.ProcessFractionAction(1, victim, 0, 0, 0, 0);
        victim = victim % (kill.factionValueCount - 1) + 1;
    });
    context->renderMode = mode;
    record.factionValues = kept;
}
BENCHMARK(BM_ProcessFractionAction)->Unit(benchmark::kNanosecond);
// --- end of experience and damage

// --- character-system messages
// A recorded mix of what a client's record receives, through the receive table (the
// sample's record is offline, so it takes the mirrored rows): experience reports,
// percentage and second-pool values, speed values, flags and status bytes, trade money,
// an effect renewal for an effect it does not have, an ignored type and one cut short.
// Items are messages; the record's values come back as they were afterwards.
void BM_DispatchMessageMix(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    FULLCHARSYSTEM& record = *ready->record;
    auto message = [](std::uint8_t type, std::vector<std::uint8_t> body) {
        body.insert(body.begin(), type);
        return body;
    };
    auto floatBody = [](float value) {
        std::vector<std::uint8_t> body(4);
        std::memcpy(body.data(), &value, 4);
        return body;
    };
    std::vector<std::uint8_t> xp(20, 0);
    xp[0] = 10;
    std::vector<std::uint8_t> renew(11, 0);
    renew[1] = 0xBA;
    renew[2] = 0x0F;
    const std::vector<std::vector<std::uint8_t>> mix{
        message(25, xp),          message(31, floatBody(80.0f)), message(26, floatBody(90.0f)),
        message(35, {95}),        message(29, {1, 0, 2}),        message(40, {0, 0}),
        message(17, {0, 0, 0, 0}), message(38, renew),           message(2, {1, 2}),
        message(25, {1, 2, 3}),
    };
    const std::vector<CS_SKILL> skills = record.skills;
    const float psi = record.psi, percent = record.skillScalePercent, scale = record.skillFactorScale;
    charsys_bench_Run(state, static_cast<std::int64_t>(mix.size()), [&mix](FULLCHARSYSTEM& r) {
        for (const std::vector<std::uint8_t>& m : mix) r.ReceiveNetData(m.data(), static_cast<std::int32_t>(m.size()));
    });
    record.skills = skills;
    record.psi = psi;
    record.skillScalePercent = percent;
    record.skillFactorScale = record.lastReportedScale = scale;
}
BENCHMARK(BM_DispatchMessageMix)->Unit(benchmark::kNanosecond);
// --- end of character-system messages

// --- item messages
// One shot's bookkeeping, message 26 as the weapons send it once per shot: the pools pay
// (nothing here), then the laser pistol in quick slot 0 rolls its wear (1 in 60, from the C
// library's generator as in the game). The pistol's condition is topped up whenever it
// falls below 10, so every shot takes the whole road. Items are shots.
void BM_WeaponUseWithWearRoll(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    FULLCHARSYSTEM& record = *ready->record;
    charsys_bench_GearSwap swap(record, 0, 0);
    record.gear[0] = CS_BASEITEMDATA::CreateNewItem(record.GetContext(), 120, 0.0f, 100.0f, 0);
    if (!record.gear[0] || record.gear[0]->GetConditionCount() <= 1) {
        state.SkipWithError("the sample's pistol has no module qualities");
        return;
    }
    const std::int32_t active = record.activeSlot;
    std::uint8_t block[20] = {26};
    std::int64_t worn = 0;
    charsys_bench_Run(state, 1, [&](FULLCHARSYSTEM& r) {
        r.activeSlot = 0;
        r.ReceiveLocalMessage(26, sizeof block, block);
        if (r.gear[0]->GetCondition(0) < 10) {
            r.gear[0]->SetCondition(0, 200);
            ++worn;
        }
    });
    state.counters["top_ups"] = static_cast<double>(worn);
    record.activeSlot = active;
}
BENCHMARK(BM_WeaponUseWithWearRoll)->Unit(benchmark::kNanosecond);
// --- end of item messages
// --- local messages
// What the HUD asks of the record every frame, through the local-message table: a skill
// row (5), a skill's detail (12), a sub-skill (13), the three pools (107), the money
// (125), the effect entries (159) and the effect list (171). Items are messages.
std::vector<std::vector<std::uint8_t>> charsys_bench_HudQueries(std::uint8_t* entries, std::uint8_t* icons) {
    auto block = [](std::uint16_t id, std::size_t size) {
        std::vector<std::uint8_t> out(size, 0);
        std::memcpy(out.data(), &id, 2);
        return out;
    };
    auto put = [](std::vector<std::uint8_t>& out, std::size_t at, auto value) {
        std::memcpy(out.data() + at, &value, sizeof value);
    };
    std::vector<std::vector<std::uint8_t>> mix;
    mix.push_back(block(5, 20));
    put(mix.back(), 4, std::int32_t{1});
    mix.push_back(block(12, 36));
    put(mix.back(), 4, std::int32_t{2});
    mix.push_back(block(13, 20));
    put(mix.back(), 4, std::int32_t{3});
    for (std::uint8_t pool = 0; pool < 3; ++pool) {
        mix.push_back(block(107, 8));
        mix.back()[2] = pool;
    }
    mix.push_back(block(125, 8));
    mix.push_back(block(159, 24));
    put(mix.back(), 2, std::int16_t{0});
    put(mix.back(), 4, std::int16_t{0x7FFF});
    put(mix.back(), 8, std::int32_t{256});
    put(mix.back(), 16, entries);
    mix.push_back(block(171, 24));
    put(mix.back(), 8, icons);
    put(mix.back(), 16, std::uint16_t{16 * 16});
    return mix;
}

void BM_LocalMessageHudMix(benchmark::State& state) {
    std::array<std::uint8_t, 256> entries{};
    std::array<std::uint8_t, 256> icons{};
    std::vector<std::vector<std::uint8_t>> mix = charsys_bench_HudQueries(entries.data(), icons.data());
    charsys_bench_Run(state, static_cast<std::int64_t>(mix.size()), [&mix](FULLCHARSYSTEM& r) {
        for (std::vector<std::uint8_t>& m : mix) {
            std::uint16_t id = 0;
            std::memcpy(&id, m.data(), 2);
            benchmark::DoNotOptimize(r.ReceiveLocalMessage(id, static_cast<std::int32_t>(m.size()), m.data()));
        }
    });
}
BENCHMARK(BM_LocalMessageHudMix)->Unit(benchmark::kNanosecond);

// The reference: the same answers read straight from the record's fields and its effect
// list, without the table, the size check or the block views.
void BM_LocalMessageHudMixReference(benchmark::State& state) {
    std::array<std::uint8_t, 256> entries{};
    std::array<std::uint8_t, 256> icons{};
    std::array<std::int32_t, 16> out{};
    charsys_bench_Run(state, 9, [&](FULLCHARSYSTEM& r) {
        const float scale = r.skillFactorScale;
        out[0] = r.skills[1].level;
        out[1] = static_cast<std::int32_t>(r.skills[1].value * scale);
        out[2] = r.skills[2].level;
        out[3] = static_cast<std::int32_t>(r.skills[2].value * scale);
        out[4] = static_cast<std::int32_t>(r.skills[2].xp);
        out[5] = static_cast<std::int32_t>(r.subSkills[3].value * scale);
        out[6] = static_cast<std::int32_t>(r.health);
        out[7] = static_cast<std::int32_t>(r.psi);
        out[8] = static_cast<std::int32_t>(r.stamina);
        out[9] = r.money;
        std::int32_t n = 0;
        for (const CS_TEMPEFFECT* effect : r.tempEffects)
            for (const CS_TEMPEFFECTENTRY& entry : effect->Entries()) {
                if (n >= 32) break;
                std::memcpy(entries.data() + n * 8, &entry.target, 2);
                std::memcpy(entries.data() + n * 8 + 4, &entry.value, 4);
                ++n;
            }
        std::int32_t used = 0;
        out[10] = r.ListEffectIcons(icons.data(), 256, &used) + n;
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(BM_LocalMessageHudMixReference)->Unit(benchmark::kNanosecond);
// --- end of local messages

// --- builds
// A repair of the sample's pistol (condition 90 of 200) with its repair kit: the
// dispatcher's scan, the start rule, the countdown past the build time and the finish
// with its end command and experience. Items are repairs; the repaired pistol is laid
// in again each time with its old conditions, the kit stays.
void BM_RepairStartAndFinish(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    Sample& sample = *ready;
    FULLCHARSYSTEM& record = *sample.record;
    charsys_bench_GearSwap work(record, 12, 24);
    record.gear[12] = CS_BASEITEMDATA::CreateNewItem(&sample.context, 150, 0.0f, 100.0f, 0);
    const std::uint8_t pistol[] = {101, 0, 0x02, 2, 90, 200};
    record.gear[24] = CS_BASEITEMDATA::CreateFromRecord(&sample.context, pistol, sizeof pistol);
    // Fixed rolls: ids count up instead of asking the system for random bytes.
    CS_SEQUENCERANDOM random({2});
    CS_RANDOMSCOPE scope(random);
    CS_CMDL* recording = record.GetCommands();
    std::int64_t repairs = 0, failed = 0;
    charsys_bench_Run(state, 1, [&](FULLCHARSYSTEM& r) {
        // The repaired pistol goes back as it came.
        std::swap(r.gear[13], r.gear[24]);
        r.gear[13]->SetCondition(0, 90);
        r.gear[13]->SetCondition(1, 200);
        if (!r.StartBuild(12)) ++failed;
        r.UpdateBuild(r.buildDuration + 1.0f);
        if (recording && (++repairs & 0xFFFF) == 0) recording->Clear();
    });
    state.counters["failed"] = static_cast<double>(failed);
    work.Restore();
    if (recording) recording->Clear();
    record.RecountLoad();
}
BENCHMARK(BM_RepairStartAndFinish)->Unit(benchmark::kNanosecond);

// A construction from the sample's tool plan (ten parts in eight categories) with its
// construction tool: the start with its quality roll and the supplies it takes, the
// finish summing the parts' conditions, the made item and the leftover 1501. Items are
// constructions; the plan and parts are laid in again each time, the tool and the
// supplies (refilled) stay.
void BM_ConstructionOfTenParts(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    Sample& sample = *ready;
    FULLCHARSYSTEM& record = *sample.record;
    const Def::ItemPlan* plan = FindItemPlanDef(250);
    if (!plan || plan->Items.size() != 10) {
        state.SkipWithError("the sample has no tool plan of ten parts");
        return;
    }
    charsys_bench_GearSwap work(record, 12, 24);
    const float skill = record.subSkills.size() > 34 ? record.subSkills[34].value : 0.0f;
    if (record.subSkills.size() > 34) record.subSkills[34].value = 100.0f;
    CS_BASEITEMDATA* supplies = CS_BASEITEMDATA::CreateNewItem(&sample.context, 256, 250.0f, 100.0f, 0);
    supplies->SetLoad(250);
    const std::int32_t suppliesAt = record.inventoryCount;
    record.PutInventoryItem(suppliesAt, 255, 255, supplies, true);
    record.gear[13] = CS_BASEITEMDATA::CreateNewItem(&sample.context, 250, 0.0f, 100.0f, 0);
    std::vector<std::uint16_t> parts;
    for (const auto* part : plan->Items) parts.push_back(static_cast<std::uint16_t>(part->ItemId));
    CS_SEQUENCERANDOM random({5, 17, 3});
    CS_RANDOMSCOPE scope(random);
    CS_CMDL* recording = record.GetCommands();
    std::int64_t built = 0, failed = 0;
    charsys_bench_Run(state, 1, [&](FULLCHARSYSTEM& r) {
        r.gear[12] = CS_BASEITEMDATA::CreateNewItem(&sample.context, 251, 0.0f, 100.0f, 0);
        for (std::size_t i = 0; i < parts.size(); ++i)
            r.gear[14 + i] = CS_BASEITEMDATA::CreateNewItem(&sample.context, parts[i], 0.0f, 100.0f, 0);
        supplies->SetLoad(250);
        if (!r.StartBuild(0)) ++failed;
        r.UpdateBuild(r.buildDuration + 1.0f);
        for (std::int32_t slot : {12, 24}) {
            delete r.gear[static_cast<std::size_t>(slot)];
            r.gear[static_cast<std::size_t>(slot)] = nullptr;
        }
        if (recording && (++built & 0xFFFF) == 0) recording->Clear();
    });
    state.counters["failed"] = static_cast<double>(failed);
    work.Restore();
    for (std::int32_t i = 0; i < record.inventoryCount; ++i)
        if (record.inventory[static_cast<std::size_t>(i)].item == supplies) {
            delete record.RemoveInventoryItem(i, 0);
            break;
        }
    if (record.subSkills.size() > 34) record.subSkills[34].value = skill;
    if (recording) recording->Clear();
    record.RecountLoad();
}
BENCHMARK(BM_ConstructionOfTenParts)->Unit(benchmark::kNanosecond);
// --- end of builds

}  // namespace charsys_bench

// --- effect list
#include <algorithm>
#include <cstring>

#include "worldactor/charsys/cs_tempeffect.h"

namespace charsys_bench {

// The effect column's list (ListEffectIcons) of 50 effects of kinds 1, 2, 3, 5 and 6,
// the kind-5 ones with their own source and stat, so each looks for a row to merge with
// and none finds one: items are lists. Against the same 50 rows written by a plain loop
// over the effects in the same run (kind, icon and the two durations as 16-bit seconds,
// no merge), reported as the ratio. The effects go again afterwards.
void BM_ListEffectIconsOf50(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    Sample& sample = *ready;
    FULLCHARSYSTEM& record = *sample.record;
    const std::vector<CS_TEMPEFFECT*> kept = record.tempEffects;
    record.tempEffects.clear();
    constexpr std::uint8_t kinds[] = {1, 2, 3, 5, 6};
    for (int i = 0; i < 50; ++i) {
        auto* effect = new CS_TEMPEFFECT(kinds[i % 5], 1, 30.0f + static_cast<float>(i), 3, static_cast<std::int16_t>(100 + i));
        effect->SetEntry(0, tempeffect::OpAdd, 1.0f, static_cast<std::uint16_t>(10 + i));
        record.tempEffects.push_back(effect);
    }
    std::vector<std::uint8_t> out(50 * 16);
    // The plain loop first, timed over as many lists.
    constexpr int plainLists = 200000;
    const auto plainStart = std::chrono::steady_clock::now();
    for (int n = 0; n < plainLists; ++n) {
        std::uint8_t* row = out.data();
        for (const CS_TEMPEFFECT* effect : record.tempEffects) {
            const auto seconds = [](float s) {
                return static_cast<std::uint16_t>(std::isfinite(s) ? std::clamp(s, 0.0f, 65535.0f) : 0.0f);
            };
            const std::uint16_t values[4] = {static_cast<std::uint16_t>(effect->GetSourceId()),
                                             effect->Entries().empty() ? std::uint16_t{0} : effect->Entries().front().target,
                                             seconds(effect->GetLength()), seconds(effect->GetInitialLength())};
            row[8] = effect->GetKind();
            std::memcpy(row + 4, values, 4);
            std::memcpy(row + 10, values + 2, 4);
            row += 16;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> plain = std::chrono::steady_clock::now() - plainStart;

    std::int64_t lists = 0;
    std::int32_t listed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        listed = record.ListEffectIcons(out.data(), static_cast<std::int32_t>(out.size()), nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        ++lists;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.counters["listed"] = listed;
    state.counters["lists_per_second"] = benchmark::Counter(static_cast<double>(lists), benchmark::Counter::kIsRate);
    if (lists > 0 && plain.count() > 0.0)
        state.counters["ratio_to_plain_loop"] = (took.count() / static_cast<double>(lists)) / (plain.count() / plainLists);
    state.counters["plain_ns_per_list"] = plain.count() / plainLists * 1e9;
    state.SetItemsProcessed(lists);
    for (CS_TEMPEFFECT* effect : record.tempEffects) delete effect;
    record.tempEffects = kept;
}
BENCHMARK(BM_ListEffectIconsOf50)->Unit(benchmark::kNanosecond);
// --- end of effect list


// --- record chunks
// SaveRecord and LoadRecord of a full character on the sample's definitions: 1,000
// inventory items, all 60 gear slots, 30 running effects (missions are not part of it).
// The record is a server's (no dump, no owner); the load runs the upgrade steps a
// server runs. Items are records, with their bytes.
struct charsys_bench_FullRecord {
    explicit charsys_bench_FullRecord(Sample& sample) {
        context = sample.context;
        context.isServer = 1;
        source = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
        target = std::make_unique<FULLCHARSYSTEM>(&context, nullptr);
        for (int i = 0; i < 1000; ++i)
            source->PutInventoryItem(static_cast<std::int32_t>(source->inventory.size()), static_cast<std::uint8_t>(i % 10),
                                     static_cast<std::uint8_t>(i / 10 % 10),
                                     CS_BASEITEMDATA::CreateNewItem(&context, 101, 30.0f, static_cast<float>(i % 90 + 1), 0),
                                     false);
        for (std::int32_t slot = 0; slot < charsys::GearSlotCount; ++slot)
            if (!source->gear[static_cast<std::size_t>(slot)])
                source->gear[static_cast<std::size_t>(slot)] = CS_BASEITEMDATA::CreateNewItem(&context, 105, 0.0f, 50.0f, 0);
        for (int i = 0; i < 30; ++i) {
            auto* effect = new CS_TEMPEFFECT(5, 2, 600.0f + static_cast<float>(i), 1023, 0);
            effect->SetEffectId(static_cast<std::uint16_t>(4100 + i));
            effect->SetEntry(0, tempeffect::OpAdd, 1.0f, static_cast<std::uint16_t>(1 + i % 40));
            effect->SetEntry(1, tempeffect::OpAdd, 2.0f, 1001);
            source->InsertTempEffect(effect);
        }
        buffer.assign(charsys::DumpMaxBytes, 0);
        length = source->WriteCharacterRecord(buffer.data(), charsys::DumpMaxBytes);
    }
    HOSTCONTEXT context{};
    std::unique_ptr<FULLCHARSYSTEM> source;
    std::unique_ptr<FULLCHARSYSTEM> target;
    std::vector<std::uint8_t> buffer;
    std::int32_t length = -1;
};

void BM_SaveRecordOfAFullCharacter(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    charsys_bench_FullRecord full(*ready);
    if (full.length <= 0) {
        state.SkipWithError("the full character does not save");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(full.source->WriteCharacterRecord(full.buffer.data(), charsys::DumpMaxBytes));
        benchmark::ClobberMemory();
    }
    state.counters["record_bytes"] = full.length;
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * full.length);
}
BENCHMARK(BM_SaveRecordOfAFullCharacter)->Unit(benchmark::kMicrosecond);

void BM_LoadRecordOfAFullCharacter(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    charsys_bench_FullRecord full(*ready);
    if (full.length <= 0) {
        state.SkipWithError("the full character does not save");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(full.target->ReadCharacterRecord(full.buffer.data(), full.length));
        benchmark::ClobberMemory();
    }
    state.counters["record_bytes"] = full.length;
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * full.length);
}
BENCHMARK(BM_LoadRecordOfAFullCharacter)->Unit(benchmark::kMicrosecond);
// --- end of record chunks
// --- command list
// A server's and a client's record on the sample's tables (a context each). The mixed
// commands of a packet: money, an item into gear slot 20 and its deletion, a move, a
// quality, a sub-skill, a faction value and a stop of a build, in turn.
struct charsys_bench_Lists {
    explicit charsys_bench_Lists(Sample& sample) {
        server = sample.context;
        server.isServer = 1;
        client = sample.context;
        client.isClient = 1;
        authority = std::make_unique<FULLCHARSYSTEM>(&server, nullptr);
        mirror = std::make_unique<FULLCHARSYSTEM>(&client, nullptr);
        item.reset(CS_BASEITEMDATA::CreateNewItem(&server, 101, 0.0f, 100.0f, 0));
    }
    void QueueMixed(std::int32_t count) {
        CS_CMDL& list = *authority->GetCommands();
        for (std::int32_t i = 0; i < count; ++i) {
            switch (i % 8) {
            case 0: list.AddSetMoney(i); break;
            case 1: list.AddNewItem(charsys::ContGear, 20, item.get()); break;
            case 2: list.AddDeleteItem(charsys::ContGear, 20); break;
            case 3: list.AddMoveItem(charsys::ContInventory, 900, charsys::ContGear, 3, 0); break;
            case 4: list.AddSetItemQuality(charsys::ContGear, 21, 0, 100); break;
            case 5: list.AddModifySubSkill(0, 0, 0); break;
            case 6: list.AddSetFractionValue(0, 1.0f); break;
            default: list.AddStopBuild(); break;
            }
        }
    }
    HOSTCONTEXT server{};
    HOSTCONTEXT client{};
    std::unique_ptr<FULLCHARSYSTEM> authority;
    std::unique_ptr<FULLCHARSYSTEM> mirror;
    std::unique_ptr<CS_BASEITEMDATA> item;
};

// Items are packets: WriteCommands of the 739 bytes after the header, the queue refilled
// (outside the timing) when it runs dry.
void BM_CommandListWritePacket(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    charsys_bench_Lists lists(*ready);
    CS_CMDL& list = *lists.authority->GetCommands();
    std::vector<std::uint8_t> out(cmdl::EntriesLimit);
    std::int64_t packets = 0, bytes = 0;
    std::int64_t sinceRefill = 1000;
    for (auto _ : state) {
        // 20,000 commands make some 300 full packets.
        if (++sinceRefill > 250) {
            state.PauseTiming();
            list.Clear();
            lists.QueueMixed(20000);
            sinceRefill = 0;
            state.ResumeTiming();
        }
        std::uint16_t last = 0;
        bytes += list.WriteCommands(out.data(), cmdl::EntriesLimit, &last);
        benchmark::DoNotOptimize(out.data());
        ++packets;
    }
    list.Clear();
    state.counters["packets_per_second"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
    state.counters["bytes_per_packet"] = packets ? static_cast<double>(bytes) / static_cast<double>(packets) : 0.0;
    state.SetItemsProcessed(packets);
}
BENCHMARK(BM_CommandListWritePacket)->Unit(benchmark::kNanosecond);

// Items are packets: one full packet of the mixed commands received and applied by the
// client's record, its ids renumbered to follow on each time.
void BM_CommandListReceivePacket(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    charsys_bench_Lists lists(*ready);
    lists.QueueMixed(200);
    std::vector<std::uint8_t> body(cmdl::EntriesLimit);
    std::uint16_t last = 0;
    body.resize(lists.authority->GetCommands()->WriteCommands(body.data(), cmdl::EntriesLimit, &last));
    lists.authority->GetCommands()->Clear();
    std::vector<std::size_t> idAt;
    for (std::size_t at = 0; at < body.size();) {
        idAt.push_back(at);
        at += 2 + charcmdtest::MeasureCommand(body.data() + at + 2, body.size() - at - 2);
    }
    CS_CMDL& list = *lists.mirror->GetCommands();
    std::int64_t packets = 0;
    for (auto _ : state) {
        std::uint16_t id = list.Sequence();
        for (std::size_t at : idAt) {
            ++id;
            body[at] = static_cast<std::uint8_t>(id & 0xFF);
            body[at + 1] = static_cast<std::uint8_t>(id >> 8);
        }
        list.Receive(body.data(), static_cast<std::uint16_t>(body.size()));
        ++packets;
    }
    state.counters["entries"] = static_cast<double>(idAt.size());
    state.counters["bytes"] = static_cast<double>(body.size());
    state.counters["pending_after"] = list.IsPending() ? 1.0 : 0.0;
    state.counters["packets_per_second"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(packets);
}
BENCHMARK(BM_CommandListReceivePacket)->Unit(benchmark::kNanosecond);

// Items are commands: 1,000 money commands in packets of 100, their order shuffled
// (fixed seed), received by the client: all but the due ones wait and are filed in
// order, then applied once the first arrives (it comes last).
void BM_CommandListReceiveOutOfOrder(benchmark::State& state) {
    Sample* ready = charsys_bench_Ready(state);
    if (!ready) return;
    charsys_bench_Lists lists(*ready);
    CS_CMDL& list = *lists.mirror->GetCommands();
    std::vector<std::uint16_t> offsets(999);
    for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i] = static_cast<std::uint16_t>(i + 1);
    std::uint32_t seed = 12345;
    for (std::size_t i = offsets.size() - 1; i > 0; --i) {
        seed = seed * 1664525u + 1013904223u;
        std::swap(offsets[i], offsets[seed % (i + 1)]);
    }
    offsets.push_back(0);  // the due one last
    std::vector<std::uint8_t> body;
    std::int64_t commands = 0;
    bool allApplied = true;
    for (auto _ : state) {
        const std::uint16_t base = static_cast<std::uint16_t>(list.Sequence() + 1);
        for (std::size_t first = 0; first < offsets.size(); first += 100) {
            body.clear();
            for (std::size_t i = first; i < first + 100 && i < offsets.size(); ++i) {
                const auto id = static_cast<std::uint16_t>(base + offsets[i]);
                body.insert(body.end(), {static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>(id >> 8), 4,
                                         static_cast<std::uint8_t>(i), 0, 0, 0});
            }
            list.Receive(body.data(), static_cast<std::uint16_t>(body.size()));
        }
        allApplied = allApplied && !list.IsPending();
        commands += static_cast<std::int64_t>(offsets.size());
    }
    state.counters["all_applied"] = allApplied ? 1.0 : 0.0;
    state.counters["commands_per_second"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(commands);
}
BENCHMARK(BM_CommandListReceiveOutOfOrder)->Unit(benchmark::kNanosecond);
// --- end of command list

}  // namespace charsys_bench
