// Faction consequences of kills and mission outcomes, the drift of faction values and
// the effect summaries of the character record.
#include "worldactor/charsys/charfactions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "definitions/definitions.h"
#include "host/basehost.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/csmission.h"
#include "worldactor/charsys/factionlookups.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayer.h"

namespace {

// Reads a value at any byte offset without needing alignment. It checks no bounds, so the caller
// must have verified the length.
template <class T>
T charfactions_Get(const void* data, std::size_t offset) {
    T value{};
    std::memcpy(&value, static_cast<const std::uint8_t*>(data) + offset, sizeof value);
    return value;
}

template <class T>
void charfactions_Put(void* data, std::size_t offset, T value) {
    std::memcpy(static_cast<std::uint8_t*>(data) + offset, &value, sizeof value);
}

// Worlds whose faction zone is another id; the three empty rows match nothing.
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 37> charfactions_Zones{{
    {1810, 2071}, {1811, 2052}, {1812, 2073}, {1813, 2069}, {1814, 2049}, {1815, 2028}, {1816, 2066},
    {1817, 2067}, {1818, 2047}, {1819, 2006}, {1820, 2031}, {1821, 2164}, {1822, 2165}, {1823, 2105},
    {1824, 2143}, {1825, 2207}, {1826, 2204}, {1827, 2205}, {1828, 2147}, {1829, 2128}, {1830, 2149},
    {1831, 2167}, {1832, 2171}, {1833, 2168}, {1834, 2151}, {1835, 2132}, {1836, 2111}, {1837, 2090},
    {1838, 2175}, {1839, 2153}, {1840, 2112}, {1841, 2155}, {1842, 2156}, {1843, 2212}, {1844, 2194},
    {1845, 2189}, {1846, 2056},
}};

constexpr std::uint16_t charfactions_IconDrug = 4041;
constexpr std::uint16_t charfactions_IconImplant = 9999;
constexpr std::uint16_t charfactions_IconPsi = 4042;
// For a kind 5 effect whose first stat is this id, the listed count starts from the effect's own
// value instead of 1.
constexpr std::uint16_t charfactions_StackedStat = 4030;

// The faction a mission's definition is about: its source value, or the faction of
// its source NPC; nothing when that NPC is missing.
std::optional<std::int32_t> MissionFaction(const Def::MissionBase& def) {
    if (static_cast<std::int32_t>(def.SourceType) != 0) return def.SourceValue;
    const Def::Npc* npc = FindNpcDef(def.SourceValue);
    if (!npc) return std::nullopt;
    return npc->FactionId;
}

// One listed effect before it is written out.
struct AUXEFFECTROW {
    // The applier, remaining and initial fields describe one single effect, even when the row
    // stands for several merged ones.
    std::uint32_t applier = 0;
    std::uint16_t sourceId = 0;
    std::uint16_t icon = 0;
    std::uint8_t kind = 0;
    std::uint16_t remaining = 0;
    std::uint16_t initial = 0;
    std::uint16_t count = 0;
};

}  // namespace

namespace charfactions {

std::optional<KILLRECORD> ReadKillRecord(std::span<const std::byte> bytes) {
    // This one check covers all the fixed offsets below, the last of which ends at byte 32. Longer
    // input is accepted and its tail ignored; the sub-code at 0 is left to the caller.
    if (bytes.size() < static_cast<std::size_t>(KillRecordBytes)) return std::nullopt;
    const void* b = bytes.data();
    KILLRECORD r;
    r.hasVictim = charfactions_Get<std::uint8_t>(b, 2) != 0;
    r.victimId = charfactions_Get<std::uint32_t>(b, 4);
    r.victimFlags = charfactions_Get<std::uint32_t>(b, 8);
    r.charId = charfactions_Get<std::int32_t>(b, 12);
    r.secondId = charfactions_Get<std::int32_t>(b, 16);
    r.faction = charfactions_Get<std::int32_t>(b, 20);
    r.change = charfactions_Get<std::int16_t>(b, 24);
    r.level = charfactions_Get<std::uint8_t>(b, 26);
    r.npcId = charfactions_Get<std::int32_t>(b, 28);
    return r;
}

// Ids 2001 to 3999 stand for themselves and 4001 to 5999 map down by 2000, so 4500 gives 2500. The
// rest go through the table, and an id not found there is returned unchanged.
std::int32_t ZoneOfWorld(std::int32_t worldId) {
    if (worldId >= 2001 && worldId <= 3999) return worldId;
    if (worldId >= 4001 && worldId <= 5999) return worldId - 2000;
    for (const auto& [world, zone] : charfactions_Zones)
        if (world == worldId) return zone;
    return worldId;
}

// A signed square root: 10000 gives 10 and -2500 gives -5. The root is taken of the magnitude
// because a negative argument would yield NaN.
float LevelOfValue(float value) {
    const float root = std::sqrt(std::fabs(value)) / 10.0f;
    return value < 0.0f ? -root : root;
}

// The inverse of LevelOfValue, with the sign put back after squaring. Equal level steps cost more
// further out: 0 to 1 takes 100 stored points, 10 to 11 takes 2100.
float ValueOfLevel(float level) {
    const float v = (10.0f * level) * (10.0f * level);
    return level < 0.0f ? -v : v;
}

std::uint8_t ReasonByte(float amount) {
    // Handled apart because converting NaN to an integer is undefined. NaN fails the comparison
    // and gives 0, as negative infinity does.
    if (!std::isfinite(amount)) return amount > 0.0f ? 255 : 0;
    // The fraction is dropped before the offset is added: 5.9 is stored as 133, and 30 as 158.
    const float stored = std::trunc(amount) + 128.0f;
    return static_cast<std::uint8_t>(std::clamp(stored, 0.0f, 255.0f));
}

std::uint16_t Seconds16(float seconds) {
    if (!(seconds > 0.0f)) return 0;  // negative and NaN
    // Tested before the cast, since converting a float beyond the target's range is undefined.
    // Positive infinity also ends here as 65535.
    if (seconds >= 65535.0f) return 65535;
    return static_cast<std::uint16_t>(seconds);
}

float MissionFactor(std::int32_t index) {
    // A missing or non-numeric setting is 1; GetCharSetting already refuses non-finite.
    return GetCharSetting(index, 1.0f);
}

}  // namespace charfactions

using namespace charfactions;

// Stores the value at once but reports it only after enough change has built up, measured against
// factionReference.
void FULLCHARSYSTEM::SetFactionValue(std::int32_t index, float value) {
    if (index < 0 || index >= factionValueCount || static_cast<std::size_t>(index) >= factionValues.size()) return;
    // The clamp below would not stop a NaN, and later steps compute from the stored value, so it
    // would stay there.
    if (!std::isfinite(value)) {
        LogMessage("@WCharacter System: faction %d value is not finite, refused", static_cast<int>(index));
        return;
    }
    value = std::clamp(value, -ValueLimit, ValueLimit);
    const auto at = static_cast<std::size_t>(index);
    factionValues[at] = value;
    // New reference entries start at 0, so the first value further than 100 from zero is reported.
    if (factionReference.size() < factionValues.size()) factionReference.resize(factionValues.size(), 0.0f);
    // Small steps stay here until together they pass 100; the client hears the sum.
    if (!(std::fabs(value - factionReference[at]) > 100.0f)) return;
    if (IsServer()) {
        // Sits behind the threshold, so a new high is noted when the step is reported, not on each
        // small rise.
        if (index == 0 && value > highestFaction0) highestFaction0 = value;
        if (commands) commands->AddSetFractionValue(static_cast<std::uint16_t>(index), value);
    }
    // Moves only after a step has passed the threshold; otherwise slow drift would never add up.
    // Steps of 4.5 pass it at the 23rd, with 103.5.
    factionReference[at] = value;
    if (index == 0 && !IsPureClient()) UpdateSpiritlight();
}

// One reason pair is held at a time and each call overwrites it, so call this directly before the
// SetFactionValue it belongs to.
void FULLCHARSYSTEM::SetFactionReason(std::uint8_t kind, float amount) {
    factionChangeReason[0] = kind;
    factionChangeReason[1] = ReasonByte(amount);
}

// Takes money first, then sympathy with the mission's faction. Without a definition the loss is 0,
// but the money is still sent.
void FULLCHARSYSTEM::ApplyMissionFailure(CS_MISSION* m) {
    if (!m || !IsServer()) return;
    const Def::MissionBase* def = FindMissionDef(static_cast<std::int32_t>(m->GetDefinitionId()));
    const float a = def ? static_cast<float>(def->MoneyReward) : 0.0f;
    const float k15 = MissionFactor(15);
    // A negative reward or setting takes nothing rather than paying out.
    const float wanted = std::max(0.0f, a * k15);
    // Capped at the money held, so the balance cannot go below zero: with 500 held and 1000
    // wanted, 500 is taken.
    const std::int32_t p = money > 0 ? static_cast<std::int32_t>(std::min(static_cast<float>(money), wanted)) : 0;
    money -= p;
    if (commands) commands->AddSetMoney(money);
    if (!def) return;
    // Setting 15 scales both losses, setting 14 only this one. The result is subtracted from the
    // stored value, not the level: a loss of 50 turns 10000 into 9950.
    const float h = k15 * MissionFactor(14) * static_cast<float>(def->SympathyReward);
    const std::optional<std::int32_t> faction = MissionFaction(*def);
    if (!faction) return;
    const std::int32_t f = *faction;
    // Faction 0 is left out here, and a zero or negative loss changes nothing.
    if (f > 0 && f < factionValueCount && static_cast<std::size_t>(f) < factionValues.size() && h > 0.0f) {
        SetFactionReason(ReasonMissionFailure, h);
        SetFactionValue(f, factionValues[static_cast<std::size_t>(f)] - h);
    }
}

void FULLCHARSYSTEM::ApplyMissionSuccess(CS_MISSION* m) {
    if (!m || !IsServer()) return;
    const Def::MissionBase* def = FindMissionDef(static_cast<std::int32_t>(m->GetDefinitionId()));
    std::int32_t faction = 0;
    std::int32_t b = 0;
    // Captures by reference, so it sends the faction and reward as they stand when it is called.
    // Both exits below use it, and without a definition it reports zeros.
    auto report = [&] {
        if (!context || !context->host) return;
        std::uint8_t result[16] = {};
        charfactions_Put<std::int32_t>(result, 0, 31);
        charfactions_Put<float>(result, 4, static_cast<float>(b));
        charfactions_Put<std::int32_t>(result, 8, faction);
        context->host->Receive(MsgMissionResult, sizeof result, result);
    };
    if (def) {
        faction = MissionFaction(*def).value_or(0);
        b = def->SympathyReward;
        if (faction > 0 && faction < factionValueCount && static_cast<std::size_t>(faction) < factionValues.size()) {
            // With a valid faction but no positive reward, the outcome is still reported although
            // no value changes.
            if (b <= 0) {
                report();
                return;
            }
            SetFactionReason(ReasonMissionReward, static_cast<float>(b));
            const float x = LevelOfValue(factionValues[static_cast<std::size_t>(faction)]);
            // The reward counts in levels: with 10000 stored, a reward of 3 goes from level 10 to
            // 13, stored as 16900.
            SetFactionValue(faction, ValueOfLevel(x + static_cast<float>(b)));
        }
    }
    if (b > 0 && !factionValues.empty() && factionValueCount > 0) {
        const float x0 = LevelOfValue(factionValues[0]);
        // Faction 0 gains a third of the reward, even when the mission names no valid faction. A
        // reward of 6 gives 2 levels; below level -32 the gain is at least 1, so a reward of 1
        // gives 1 instead of a third.
        float rise = static_cast<float>(b) / 3.0f;
        if (x0 < -32.0f && rise < 1.0f) rise = 1.0f;
        // The reason carries the full reward, not the third that is applied.
        SetFactionReason(ReasonDrift, static_cast<float>(b));
        SetFactionValue(0, ValueOfLevel(x0 + rise));
    }
    report();
}

// Collects scaled time and makes one drift step when the timer passes 30. With gpsFactor32 at 1,
// that takes just over 15 units of t.
void FULLCHARSYSTEM::DriftFactionValues(float t) {
    // A NaN added to the timer would stay there and stop the drift for good.
    if (!std::isfinite(t) || t <= 0.0f) return;
    factionRegenTimer += gpsFactor32 * 2.0f * t;
    if (!(factionRegenTimer > 30.0f)) return;
    if (IsPureClient() || !IsServer()) {
        factionRegenTimer = 0.0f;
        return;
    }
    // Drops the overshoot, so one long interval gives a single normal step instead of a large one.
    factionRegenTimer = 30.0f;
    if (!factionValues.empty() && factionValueCount > 0 && karmaRegenLimit > factionValues[0]) {
        SetFactionReason(ReasonKarmaDrift, 30.0f);
        // The minimum stops the rise exactly at karmaRegenLimit. A value already at or above the
        // limit is not pulled down.
        SetFactionValue(0, std::min(factionValues[0] + 4.5f, karmaRegenLimit));
    }
    const std::int32_t count = std::min<std::int32_t>(factionValueCount, static_cast<std::int32_t>(factionValues.size()));
    // Starts at 1 because faction 0 follows its own rule above.
    for (std::int32_t i = 1; i < count; ++i) {
        BYTE affected = 0;
        std::uint32_t start = 0;
        if (!GetFactionAttributes(i, &affected, &start) || !affected) continue;
        const float v = factionValues[static_cast<std::size_t>(i)];
        // Drift ends at 10000, which is level 10; higher values are left as they are. Written as a
        // negation, the test skips NaN too.
        if (!(v < 10000.0f)) continue;
        SetFactionReason(ReasonDrift, factionRegenTimer);
        // The timer is exactly 30 here, so each step adds 1.5 stored points.
        SetFactionValue(i, std::min(v + factionRegenTimer * 0.05f, 10000.0f));
    }
    // Reset last, because the loop above still reads the timer.
    factionRegenTimer = 0.0f;
}

// Collects the rows first, merging equal kind 5 effects, then writes as many 16-byte entries as
// the buffer holds.
std::int32_t FULLCHARSYSTEM::ListEffectIcons(std::uint8_t* buffer, std::int32_t size, std::int32_t* used) {
    std::vector<AUXEFFECTROW> rows;
    for (const CS_TEMPEFFECT* effect : tempEffects) {
        if (!effect) continue;
        const std::uint8_t kind = effect->GetKind();
        if (kind != 1 && kind != 2 && kind != 3 && kind != 5 && kind != 6) continue;
        std::uint16_t firstStat = 0;
        float firstValue = 0.0f;
        // The first entry supplies the icon and the stack size of a kind 5 effect. An effect
        // without entries uses 0 for both.
        if (!effect->Entries().empty()) {
            firstStat = effect->Entries().front().target;
            firstValue = effect->Entries().front().value;
        }
        const auto source = static_cast<std::uint16_t>(effect->GetSourceId());
        if (kind == 5) {
            // Kind 5 effects merge when the source and the first stat agree; the caster may
            // differ.
            auto same = std::find_if(rows.begin(), rows.end(), [&](const AUXEFFECTROW& e) {
                return e.kind == 5 && e.sourceId == source && e.icon == firstStat;
            });
            if (same != rows.end()) {
                if (same->count < 0xFFFF) ++same->count;
                const std::uint16_t remaining = Seconds16(effect->GetLength());
                // The merged row shows the effect that ends first. Effects with 30 and 12 seconds
                // left give one row with count 2 and 12 seconds, along with the second one's
                // caster and initial length.
                if (remaining < same->remaining) {
                    same->applier = static_cast<std::uint32_t>(effect->GetCasterId());
                    same->sourceId = source;
                    same->remaining = remaining;
                    same->initial = Seconds16(effect->GetInitialLength());
                }
                continue;
            }
        }
        // Placed after the merge, so a full list still counts repeats until the first effect that
        // would need a new row. That one ends the scan.
        if (static_cast<std::int32_t>(rows.size()) >= MaxListedEffects) break;
        AUXEFFECTROW row;
        row.applier = static_cast<std::uint32_t>(effect->GetCasterId());
        row.kind = kind;
        row.sourceId = (kind == 3 || kind == 6) ? 0 : source;
        row.remaining = Seconds16(effect->GetLength());
        row.initial = Seconds16(effect->GetInitialLength());
        row.count = 1;
        switch (kind) {
        case 1:
        case 2: row.icon = charfactions_IconDrug; break;
        case 3:
            row.icon = charfactions_IconImplant;
            row.count = 0;
            break;
        case 5:
            row.icon = firstStat;
            if (firstStat == charfactions_StackedStat)
                row.count = Seconds16(firstValue);  // the stack the effect holds, in 16 bits
            break;
        // After the filter above, only kind 6 gets here. Its times are fixed numbers, not taken
        // from the effect.
        default:
            row.icon = charfactions_IconPsi;
            row.remaining = 1000;
            row.initial = 0;
            row.count = 0;
            break;
        }
        rows.push_back(row);
    }
    // A null buffer or a size of 0 or less leaves no room, and a partial entry is not written: 40
    // bytes hold 2 entries.
    const std::int32_t room = (buffer && size > 0) ? size / EntryBytes : 0;
    const std::int32_t n = std::min<std::int32_t>(room, static_cast<std::int32_t>(rows.size()));
    for (std::int32_t i = 0; i < n; ++i) {
        const AUXEFFECTROW& row = rows[static_cast<std::size_t>(i)];
        std::uint8_t* out = buffer + static_cast<std::ptrdiff_t>(i) * EntryBytes;
        // Byte 9 is not written by any line below, so clearing keeps old buffer contents out of
        // it.
        std::memset(out, 0, EntryBytes);
        charfactions_Put<std::uint32_t>(out, 0, row.applier);
        charfactions_Put<std::uint16_t>(out, 4, row.sourceId);
        charfactions_Put<std::uint16_t>(out, 6, row.icon);
        out[8] = row.kind;
        charfactions_Put<std::uint16_t>(out, 10, row.remaining);
        charfactions_Put<std::uint16_t>(out, 12, row.initial);
        charfactions_Put<std::uint16_t>(out, 14, row.count);
    }
    // Both results describe what was written, not how many rows were collected.
    if (used) *used = n * EntryBytes;
    return n;
}

void FULLCHARSYSTEM::RaiseEffectStrength(std::uint8_t kind, std::uint16_t id, float strength) {
    // The energy is taken before the search, so it is charged whether or not a matching effect is
    // found.
    if (kind == 1) drugEnergy -= 20.0f;
    else if (kind == 2) drugEnergy -= 5.0f;
    for (CS_TEMPEFFECT* effect : tempEffects) {
        if (!effect || effect->GetKind() != kind || effect->GetEffectId() != id) continue;
        // Strength can rise here but not fall, and a non-finite one is ignored. Only the first
        // match is touched.
        if (std::isfinite(strength)) effect->SetStrength(std::max(strength, effect->GetStrength()));
        break;
    }
}

// Adds up active effects at the same rates RaiseEffectStrength charges: two of kind 1 and one of
// kind 2 give -45. The result is zero or negative.
float FULLCHARSYSTEM::DrugEnergyPenalty() const {
    float penalty = 0.0f;
    for (const CS_TEMPEFFECT* effect : tempEffects) {
        if (!effect || !effect->IsActive()) continue;
        if (effect->GetKind() == 1) penalty -= 20.0f;
        else if (effect->GetKind() == 2) penalty -= 5.0f;
    }
    return penalty;
}

// The return value says whether the id belongs here, and answer says whether the record was
// applied. A record that is too short therefore returns true with answer false.
bool FULLCHARSYSTEM::ReceiveFactionMessage(std::int32_t id, std::int32_t size, void* data, bool& answer) {
    switch (id) {
    case SubKillRecord: {
        answer = false;
        // Must come before the span is built, as a negative size would turn into a huge unsigned
        // length.
        if (!data || size < KillRecordBytes) return true;
        std::optional<KILLRECORD> r =
            ReadKillRecord(std::span(static_cast<const std::byte*>(data), static_cast<std::size_t>(size)));
        if (!r) return true;
        ApplyKillConsequence(*r);
        // ApplyKillInWorld may have lowered the faction index, so the corrected one goes back into
        // the sender's buffer at the offset it was read from.
        charfactions_Put<std::int32_t>(data, 20, r->faction);
        answer = true;
        return true;
    }
    default: return false;
    }
}
