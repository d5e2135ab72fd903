/*
 * Applies a character's recurring and one-off upkeep: activity effects, missions, set-up, reloads,
 * item removal, requests and outgoing texts. An activity step pays out pools that other code
 * fills, so a vitals request only stores missing health and ApplyActivity later hands it out; some
 * modes also run the mission upkeep. Where a change is queued as a command, the command goes in
 * before the record itself is changed, and pure clients are kept from queuing. Messages to the
 * owner and the missions are flat blocks with fixed offsets, read and written through two
 * byte-copy helpers.
 */
#include "worldactor/charsys/charupkeep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "platform/win32/kernel.h"
#include "worldactor/charsys/basemission.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/factionlookups.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayer.h"

namespace {

constexpr std::uint32_t charupkeep_MsgCharId = 147;
constexpr std::uint32_t charupkeep_MsgHud = 202;
constexpr std::uint32_t charupkeep_HudShowText = 4012;
constexpr std::uint32_t charupkeep_MsgNpcNear = 204;
constexpr std::uint32_t charupkeep_MsgActiveLoad = 132;
constexpr std::uint32_t charupkeep_MsgTradeState = 157;
constexpr std::uint8_t charupkeep_PropertyWeapon = 1;
// Stored in the weapon property while no ammunition kind is chosen. It lies above every index the
// capped ammunition list allows, so it can't be mistaken for a real kind.
constexpr std::uint8_t charupkeep_NoAmmoType = 255;
// Kinds are picked from an eight-bit mask, so indexes 0 to 7 are all that can be chosen.
constexpr std::int32_t charupkeep_AmmoListMax = 8;
constexpr std::int32_t charupkeep_AmmoStacksMax = 8;
constexpr std::int32_t charupkeep_HudTextMax = 300;
// A pending heal or psi amount at or below this is left alone, so tiny float remainders are not
// paid out.
constexpr float charupkeep_Pending = 0.01f;
constexpr std::int32_t charupkeep_MissionOwner = 4;
constexpr std::uint32_t charupkeep_MsgForward = 108;
constexpr std::uint32_t charupkeep_MsgCharRequest = 177;
constexpr std::uint32_t charupkeep_MsgAcceptRepair = 221;
constexpr std::uint8_t charupkeep_NetRestored = 27;
constexpr std::uint8_t charupkeep_RequestImplant = 1;
constexpr std::uint8_t charupkeep_RequestActionValue = 2;
constexpr std::uint8_t charupkeep_RequestVitals = 4;
constexpr std::uint8_t charupkeep_RequestAmmo = 5;
constexpr std::uint8_t charupkeep_RequestRepair = 6;
constexpr std::uint8_t charupkeep_RequestScale = 7;
constexpr std::int32_t charupkeep_ImplantAction = 24;
constexpr std::int32_t charupkeep_ImplantSubSkill = 36;
constexpr std::int32_t charupkeep_RepairAction = 21;
constexpr std::int32_t charupkeep_TextNoTarget = 50;
constexpr std::int32_t charupkeep_TextNoAmmoType = 69;

// Copies bytes instead of casting the pointer, so the offset needs no alignment. There is no
// bounds check: the caller must make sure that offset plus the size of T lies inside the block.
template <class T>
T charupkeep_Get(const void* data, std::int32_t offset) {
    T value{};
    std::memcpy(&value, static_cast<const std::uint8_t*>(data) + offset, sizeof value);
    return value;
}

// The counterpart of charupkeep_Get, with the same demand on the caller. T is spelled out at the
// calls because it sets how many bytes are written.
template <class T>
void charupkeep_Put(void* data, std::int32_t offset, T value) {
    std::memcpy(static_cast<std::uint8_t*>(data) + offset, &value, sizeof value);
}

// One activity mode: the rates of health (r), drug debt (q), stamina (negative drains),
// build (b) and effect ageing (e), each per unit of activity, and its further calls.
enum class charupkeep_Call : std::uint8_t { None, Percent, Spirit, Missions };
// The calls run in the order listed, and that order differs between rows. Rows with fewer than
// three calls are filled up with None.
struct charupkeep_MODE {
    std::int32_t mode;
    float health;
    float drug;
    float stamina;
    float build;
    float effects;
    std::array<charupkeep_Call, 3> calls;
};
constexpr charupkeep_MODE charupkeep_Modes[] = {
    {6, 0.015f, 0.0075f, -0.1f, 0.2f, 0.1f, {charupkeep_Call::Percent, charupkeep_Call::Spirit, charupkeep_Call::Missions}},
    {13, 0.0225f, 0.01125f, 2.0f, 0.4f, 0.1f, {charupkeep_Call::Percent, charupkeep_Call::Spirit, charupkeep_Call::Missions}},
    {14, 0.03f, 0.015f, 2.0f, 0.8f, 0.1f, {charupkeep_Call::Missions, charupkeep_Call::Percent, charupkeep_Call::Spirit}},
    {15, 0.03375f, 0.016875f, 3.0f, 1.0f, 0.075f, {charupkeep_Call::Missions, charupkeep_Call::Percent, charupkeep_Call::Spirit}},
    {55, 0.015f, 0.0075f, -0.2f, 0.2f, 0.1f, {charupkeep_Call::Percent, charupkeep_Call::Missions, charupkeep_Call::None}},
};
constexpr std::int32_t charupkeep_Swimming = 55;

// Returns null for a mode without a row; ApplyActivity then does nothing at all.
const charupkeep_MODE* charupkeep_FindMode(std::int32_t mode) {
    for (const charupkeep_MODE& row : charupkeep_Modes)
        if (row.mode == mode) return &row;
    return nullptr;
}

// Gives -1 both for a null item and for a type without a definition, so callers can compare the
// result with a real type without checking first.
std::int32_t charupkeep_ItemType(const CS_BASEITEMDATA* item) {
    const Def::Item* def = item ? FindItemDef(item->GetType()) : nullptr;
    return def ? static_cast<std::int32_t>(def->Type) : -1;
}

// Missing contexts, text tables and texts all give an empty string, so callers can join results
// freely. The id is cut to 16 bits for the lookup.
std::string charupkeep_Text(HOSTCONTEXT* context, std::int32_t id) {
    if (!context || !context->texts) return {};
    const char* text =
        context->texts->GetText(static_cast<WORD>(id), static_cast<WORD>(charupkeep::MailTextGroup));
    return text ? text : "";
}

}  // namespace

// --- activity

void FULLCHARSYSTEM::ApplyActivity(std::int32_t mode, float amount) {
    // A client's pools are the server's record's: before one has come there is nothing
    // to bring back, and draining the empty pools would stop the player.
    if (IsPureClient() && !recordReceived) return;
    const charupkeep_MODE* row = charupkeep_FindMode(mode);
    // Infinite, NaN, zero and negative amounts are refused here, as the rates below are multiplied
    // by the amount straight into health, stamina and debt.
    if (!row || !std::isfinite(amount) || !(amount > 0.0f)) return;
    const float a = amount;

    // The pending heal rides on the heal accumulator, which HealZones also keeps its
    // report count in; the pending values are put back as this step leaves them.
    const float pendingHeal = healAccumulator;
    const float pendingPsi = regenValue;
    // At most 0.18 of the pending heal is paid per unit of activity. With 0.5 pending and an
    // amount of 1 in mode 6, 0.18 is taken, HealZones gets 0.18 + 0.015 = 0.195, and 0.32 stays
    // pending.
    const float h = 0.18f * a;
    const float healTaken = pendingHeal > charupkeep_Pending ? std::min(h, pendingHeal) : 0.0f;
    HealZones(healTaken + row->health * a);
    healAccumulator = pendingHeal - healTaken;
    regenValue = pendingPsi;

    // Psi works the same way with a cap of 1.5 per unit. With 4 pending and an amount of 2, the
    // cap is 3, so 3 is paid on top of the psiGain share and 1 stays pending. The remainder is
    // written after ChangePsi so that it is the value that stands.
    const float g = 1.5f * a;
    const float psiTaken = pendingPsi > charupkeep_Pending ? std::min(g, pendingPsi) : 0.0f;
    ChangePsi(psiTaken + a * psiGain);
    regenValue = pendingPsi - psiTaken;

    // Debt is a negative drugEnergy. It climbs towards 0 and stops there: -0.005 with a gain of
    // 0.0075 ends at 0, not at 0.0025. Without debt neither the value nor its update is touched.
    if (drugEnergy < 0.0f) {
        drugEnergy = std::min(drugEnergy + row->drug * a, 0.0f);
        UpdateDrugEnergy();
    }

    // The sign of the rate picks the call, and both get a positive amount: an amount of 1 drains
    // 0.1 in mode 6 and gains 2 in mode 13.
    if (row->stamina < 0.0f) DrainStamina(-row->stamina * a);
    else GainStamina(row->stamina * a);
    // This runs after the drain above, so the step that uses up the stamina already causes damage.
    if (mode == charupkeep_Swimming) {
        if (stamina <= 0.1f) {
            const float damage[3] = {0.1f * a, 0.1f * a, 0.1f * a};
            const std::uint8_t kinds[3] = {0, 0, 0};
            TakeDamage(damage, kinds, 0);
        }
        // An active weapon is put away in this mode whatever the stamina is. The authority queues
        // the slot change as well; a pure client changes only its own record.
        if (activeWeaponType > 0) {
            if (commands && !IsPureClient()) commands->AddActivateSlot(charsys::NoActiveSlot);
            ActivateSlot(charsys::NoActiveSlot);
        }
    }

    UpdateBuild(row->build * a);
    AgeEffects(row->effects * a);
    for (charupkeep_Call call : row->calls) {
        switch (call) {
        case charupkeep_Call::Percent: RecoverSkillScale(a); break;
        case charupkeep_Call::Spirit: DriftFactionValues(a); break;
        case charupkeep_Call::Missions: MissionUpkeep(); break;
        case charupkeep_Call::None: break;
        }
    }
}


// --- missions

void FULLCHARSYSTEM::MissionUpkeep() {
    // Pure clients leave before any mission is touched; their lists change through MissionAction
    // instead.
    if (IsPureClient()) return;
    // The unsigned difference stays right across a wrap of the millisecond counter: from
    // 0xFFFFFFF0 to 0x10 it gives 32. The signed reading then makes a clock that was set back a
    // negative gap, which the second comparison handles.
    const DWORD now = timeGetTime();
    // Either way: a clock that wrapped or was set back still lets the upkeep run.
    const auto since = static_cast<std::int32_t>(now - missionUpkeepTime);
    if (since < static_cast<std::int32_t>(charupkeep::MissionUpkeepMs) &&
        since > -static_cast<std::int32_t>(charupkeep::MissionUpkeepMs))
        return;
    missionUpkeepTime = now;
    // Counts the runs that passed the time check. The run that reaches MissionRefreshRun also
    // calls Update on the running missions and drops a leftover active mission; the count is reset
    // only at the end.
    ++missionUpkeepRuns;
    const bool refresh = missionUpkeepRuns >= charupkeep::MissionRefreshRun;
    const std::int32_t worldId = AskWorldId();

    // A mission may end itself while it is told things; the list is walked by position.
    for (std::size_t i = 0; i < missions.size();) {
        CS_MISSION* mission = missions[i];
        if (!mission) {
            missions.erase(missions.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The state is read once per mission, so a mission that ends during the events below is
        // settled in the next run, not in this one.
        const std::uint8_t state = mission->GetState();
        if (state == mission::Failed) {
            ApplyMissionFailure(mission);
        } else if (state == mission::Succeeded) {
            ApplyMissionSuccess(mission);
        } else {
            // Event 12 writes the number of entries into one byte. Event 11 then fills a 20-byte
            // block for the entry whose index is in byte 0, with the world at offset 4 and the npc
            // at offset 8. Only entries for the current world reach the owner.
            std::uint8_t count = 0;
            mission->OnEvent(12, 1, &count);
            for (std::uint8_t k = 0; k < count; ++k) {
                std::uint8_t entry[20] = {};
                entry[0] = k;
                mission->OnEvent(11, sizeof entry, entry);
                if (charupkeep_Get<std::int32_t>(entry, 4) != worldId || !owner) continue;
                // Keeps the low ten bits, so the number sent lies between 0 and 1023; 1030 would
                // be sent as 6.
                std::uint32_t npc = static_cast<std::uint32_t>(charupkeep_Get<std::int32_t>(entry, 8)) & 0x3FF;
                owner->ProcessMessage(charupkeep_MsgNpcNear, sizeof npc, &npc);
            }
            if (refresh) mission->Update();
        }
        // A finished mission leaves the list only once event 6 has set the byte. Until then it
        // stays listed and comes through here again in later runs.
        if (state == mission::Failed || state == mission::Succeeded) {
            std::uint8_t confirmed = 0;
            mission->OnEvent(6, 1, &confirmed);
            if (IsPureClient() || confirmed) {
                // The id is needed for the items, so this comes before Release. The list entry and
                // activeMission are cleared first too, so neither still points at the mission when
                // its reference is given up. The index stays put because the next mission has
                // moved into this position.
                DeleteMissionItems(mission->GetId());
                missions.erase(missions.begin() + static_cast<std::ptrdiff_t>(i));
                if (activeMission == mission) activeMission = nullptr;
                mission->Release();
                continue;
            }
        }
        ++i;
    }

    // A placed mission moves from activeMission into the list. Its description is queued with -1
    // and 0, the pair that MissionAction takes as an order to replace its whole list.
    if (activeMission && activeMission->GetState() == mission::Placed) {
        std::uint8_t description[charupkeep::MissionDescriptionMax] = {};
        const std::int32_t length =
            std::clamp(activeMission->WriteUpdate(description, sizeof description), 0, charupkeep::MissionDescriptionMax);
        if (commands) commands->AddMissionAction(-1, 0, description, static_cast<std::uint16_t>(length));
        // activeMission is cleared before AddMission runs, and there is no Release here because
        // the same pointer is handed on.
        CS_MISSION* pending = activeMission;
        activeMission = nullptr;
        // The list takes over the pointer that activeMission held until now.
        AddMission(pending);
    } else if (activeMission && refresh) {
        activeMission->Release();
        activeMission = nullptr;
    }
    if (refresh) missionUpkeepRuns = 0;
}

// A first value of -1 replaces the whole list; other values name one mission, and the second value
// is then the event kind passed to it.
void FULLCHARSYSTEM::MissionAction(std::int32_t first, std::uint16_t second, std::int32_t length,
                                   const std::uint8_t* payload) {
    // A negative length or a missing payload is treated as an empty one, so the action itself
    // still takes place.
    if (length < 0 || (length > 0 && !payload)) length = 0;
    if (first == -1) {
        if (second != 0) return;
        // The list is emptied before the old missions hear event 8, so code they call back into
        // finds no ended missions in it. The clear is needed because a moved-from vector has no
        // guaranteed content.
        const std::vector<CS_MISSION*> ended = std::move(missions);
        missions.clear();
        for (CS_MISSION* mission : ended) {
            if (!mission) continue;
            mission->OnEvent(8, 0, nullptr);
            mission->Release();
        }
        // An empty payload describes no mission: nothing is made of it.
        if (length == 0) return;
        CS_MISSIONUPDATE update{payload, length, 0};
        AddMission(new CS_BASEMISSION(context, update));
        return;
    }
    const auto id = static_cast<std::uint32_t>(first);
    // Only a mission that was found and accepted the kind gets past this line. The event may have
    // ended it, so its state is read afterwards, and a mission that failed or succeeded is removed
    // at once without waiting for a confirmation.
    if (!UpdateMission(id, second, length, payload)) return;
    for (std::size_t i = 0; i < missions.size(); ++i) {
        CS_MISSION* mission = missions[i];
        if (!mission || mission->GetId() != id) continue;
        const std::uint8_t state = mission->GetState();
        if (state != mission::Failed && state != mission::Succeeded) return;
        missions.erase(missions.begin() + static_cast<std::ptrdiff_t>(i));
        if (activeMission == mission) activeMission = nullptr;
        mission->Release();
        return;
    }
}

// Returns true once the event was delivered, whatever the mission made of it; false means bad
// data, a refused kind or an unknown id. Only the first mission with the id is told.
bool FULLCHARSYSTEM::UpdateMission(std::uint32_t missionId, std::int32_t kind, std::int32_t length,
                                   const std::uint8_t* data) {
    if (length < 0 || (length > 0 && !data)) return false;
    // The owner message carries the player actor's address: the record tells its missions
    // the owner itself, never from bytes that came from the peer.
    if (kind == charupkeep_MissionOwner) {
        LogMessage("@WCHARSYS : mission %u data of kind %i refused", static_cast<unsigned>(missionId), kind);
        return false;
    }
    for (CS_MISSION* mission : missions) {
        if (!mission || mission->GetId() != missionId) continue;
        // The mission may write into the block; it gets a copy of its own.
        std::vector<std::uint8_t> block(data, data + length);
        // An empty block is passed as null with length 0, so a mission never gets a pointer to no
        // bytes.
        mission->OnEvent(kind, length, block.empty() ? nullptr : block.data());
        return true;
    }
    return false;
}

// Sends event 2 with the id at offset 0 and the two values at 4 and 8; the other 12 bytes are
// zero. An id that is not in the list gives false.
bool FULLCHARSYSTEM::SendMissionMessage(std::uint32_t missionId, std::int32_t value, std::int32_t value2) {
    for (CS_MISSION* mission : missions) {
        if (!mission || mission->GetId() != missionId) continue;
        std::uint8_t block[24] = {};
        charupkeep_Put<std::uint32_t>(block, 0, missionId);
        charupkeep_Put<std::int32_t>(block, 4, value);
        charupkeep_Put<std::int32_t>(block, 8, value2);
        mission->OnEvent(2, sizeof block, block);
        return true;
    }
    return false;
}

// --- set-up after loading

namespace {
// The first step of both set-ups: the character made from its type.
void charupkeep_MakeFromType(FULLCHARSYSTEM& r, const charupkeep::SETUPHEADER& header) {
    r.CreateCharFromTable(header.characterType, header.secondValue);
    r.charClass = header.characterType;
}

// The last step of both: every set-up character wears the free implant, and the player
// learns the character's number.
void charupkeep_FinishSetUp(FULLCHARSYSTEM& r, const charupkeep::SETUPHEADER& header) {
    // A reference into the gear array, so the assignment below fills the slot itself. The old item
    // must be taken out of the load before it is deleted, because UpdateLoad is given the item.
    CS_BASEITEMDATA*& slot = r.gear[charsys::ImplantSlot];
    if (slot) {
        r.UpdateLoad(slot, nullptr, false);
        delete slot;
    }
    slot = CS_BASEITEMDATA::CreateNewItem(r.GetContext(), charsys::OfflineImplantType, 0.0f, 20.0f, 0);
    r.UpdateLoad(nullptr, slot, false);
    r.RefreshImplantEffect(charsys::ImplantSlot);
    r.charId = header.characterId;
    if (BASEPLAYER* owner = r.GetOwner()) {
        std::int32_t id = header.characterId;
        owner->ProcessMessage(charupkeep_MsgCharId, sizeof id, &id);
    }
}
}  // namespace

// The plain set-up needs only the header and leaves the skills and faction values as the type made
// them. A body that is too short changes nothing.
void FULLCHARSYSTEM::SetUpCharacter(const std::uint8_t* bytes, std::int32_t length) {
    if (!bytes || length < charupkeep::SetUpSize) return;
    const charupkeep::SETUPHEADER header = charupkeep::ReadSetUp(bytes, length);
    charupkeep_MakeFromType(*this, header);
    charupkeep_FinishSetUp(*this, header);
}

void FULLCHARSYSTEM::SetUpCharacterChecked(const std::uint8_t* bytes, std::int32_t length) {
    if (!bytes || length < charupkeep::CheckedSetUpSize) return;
    const charupkeep::SETUPHEADER header = charupkeep::ReadSetUp(bytes, length);
    // This has to come before the sums: the levels the type gives are the budget that the server's
    // levels are measured against.
    charupkeep_MakeFromType(*this, header);

    // The sub-skill points of main skills 1-5, before and after the server's levels.
    constexpr std::int32_t mains = 5;
    const std::int32_t lastSub = std::min(subSkillCount - 1, 59);
    // Adds up the cost of the current sub-skill levels for each main skill. Index 0 stays unused
    // so that the main skill number is the index, and sub-skills of other main skills are left
    // out.
    auto sums = [&] {
        std::array<std::int32_t, mains + 1> out{};
        for (std::int32_t sub = 1; sub <= lastSub; ++sub) {
            const std::int32_t main = GetSkillOfSubSkill(sub);
            if (main < 1 || main > mains) continue;
            out[static_cast<std::size_t>(main)] +=
                charupkeep::SetUpLevelCost(static_cast<std::int32_t>(subSkills[static_cast<std::size_t>(sub)].points));
        }
        return out;
    };
    const std::array<std::int32_t, mains + 1> before = sums();
    // The count byte comes from the server: only the pairs the body holds are read.
    const std::int32_t held = (length - charupkeep::CheckedSetUpSize) / 2;
    const std::int32_t pairs = std::min<std::int32_t>(header.pairCount, held);
    for (std::int32_t p = 0; p < pairs; ++p) {
        const std::uint8_t sub = bytes[charupkeep::CheckedSetUpSize + 2 * p];
        const std::uint8_t level = bytes[charupkeep::CheckedSetUpSize + 2 * p + 1];
        // Sub-skill numbers start at 1, and one outside the record's range is skipped without
        // stopping the remaining pairs.
        if (sub < 1 || sub >= subSkillCount) continue;
        SetSubSkill(sub, level);
    }
    const std::array<std::int32_t, mains + 1> after = sums();
    for (std::int32_t main = 1; main <= mains && main < skillCount; ++main) {
        const auto at = static_cast<std::size_t>(main);
        // Levels that cost more than the type's lose all of that main skill's sub-skills to level
        // 1. Levels that cost less leave the difference as free points, so 20 before and 14 after
        // gives 6, held to what 16 bits can store. Equal sums change nothing.
        if (after[at] > before[at]) {
            LogMessage("@ESum too high %i, old %i, new %i", main, before[at], after[at]);
            for (std::int32_t sub = 1; sub <= lastSub; ++sub)
                if (GetSkillOfSubSkill(sub) == main) SetSubSkill(sub, 1);
        } else if (after[at] < before[at]) {
            skills[at].points = static_cast<std::uint16_t>(std::min(before[at] - after[at], 0xFFFF));
        }
    }

    // Set first, because the loop below compares each index with it and looks up relations from
    // it.
    factionId = header.faction;
    EnsureFactionValues();
    const auto count = static_cast<std::int32_t>(factionValues.size());
    for (std::int32_t i = 0; i < count; ++i) {
        float value = 0.0f;
        if (i == 0) {
            value = 10000.0f;
        } else if (i == factionId) {
            value = 250000.0f;
        } else {
            // The square loses the sign of the relation, so it is put back: a relation of -40
            // gives -1600. Factions whose attributes set counts get a fiftieth of that, -32. The
            // division is on integers, so small relations such as 5 (25 / 50) end at 0.
            const std::int32_t r = GetFactionRelation(factionId, i);
            const std::int32_t square = r * r;
            std::int32_t signedSquare = r > 0 ? square : -square;
            BYTE counts = 0;
            std::uint32_t start = 0;
            if (GetFactionAttributes(i, &counts, &start) && counts) signedSquare /= 50;
            value = static_cast<float>(signedSquare);
        }
        factionValues[static_cast<std::size_t>(i)] = value;
    }
    charupkeep_FinishSetUp(*this, header);
}

// --- reload

bool FULLCHARSYSTEM::ReloadWeapon(bool carryOut) {
    // With carryOut false this only answers whether a reload would add rounds, which a client may
    // ask too; carrying it out is left to the authority. Even the question can store a first
    // ammunition kind in the weapon.
    if (carryOut && IsPureClient()) return false;
    if (activeSlot < 0 || activeSlot >= charsys::NoActiveSlot) return false;
    const auto slot = static_cast<std::size_t>(activeSlot);
    CS_BASEITEMDATA* weaponItem = gear[slot];
    if (!weaponItem || slotWeaponIds[slot] <= 0) return false;
    const std::uint8_t* property = weaponItem->FindSpecial(charupkeep_PropertyWeapon);
    // Byte 1 must be 4 before bytes 2 and 3 are read, which hold the chosen kind and the mask of
    // allowed kinds.
    if (!property || property[1] != 4) return false;
    std::uint8_t type = property[2];
    if (type == charupkeep_NoAmmoType) {
        const std::uint8_t allowed = property[3];
        std::uint8_t first = charupkeep_NoAmmoType;
        // Takes the lowest bit set in the mask: 0b00001100 gives kind 2. An empty mask gives no
        // kind and ends the reload.
        for (std::uint8_t bit = 0; bit < 8 && first == charupkeep_NoAmmoType; ++bit)
            if (allowed & (1u << bit)) first = bit;
        if (first == charupkeep_NoAmmoType) return false;
        // The new property is built from the old bytes before SetSpecial runs, and the old pointer
        // is not read after that.
        const std::uint8_t chosen[4] = {property[0], property[1], first, property[3]};
        weaponItem->SetSpecial(charupkeep_PropertyWeapon, chosen);
        if (commands && !IsPureClient())
            commands->AddSetActiveAmmoType(charsys::ContGear, static_cast<std::uint16_t>(slot), first);
        // The refreshed values carry the kind to the weapon; without it the weapon would
        // resolve no ammunition and the loaded rounds would fire nothing.
        activeAmmoType = first;
        ReevaluateWeapon();
        type = first;
    }

    const Def::Weapon* weapon = FindWeaponDef(slotWeaponIds[slot]);
    if (!weapon) return false;
    // The type is the item's: one past the row's list names no ammunition.
    const auto listed = static_cast<std::int32_t>(std::min<std::size_t>(weapon->AmmoIds.size(), charupkeep_AmmoListMax));
    if (type >= listed) return false;
    const std::int32_t wanted = weapon->AmmoIds[type];
    // Held to one byte because loads are passed on as 8-bit values. A clip size of 0 or less
    // becomes 0, and the test below then ends the reload.
    const std::int32_t clip = std::clamp(weapon->ClipSize, 0, 255);
    std::int32_t load = weaponItem->GetLoad();
    if (load >= clip) return false;

    struct STACK {
        std::int32_t index;
        std::int32_t rounds;
    };
    std::vector<STACK> stacks;
    for (std::int32_t i = 0; i < inventoryCount && static_cast<std::size_t>(i) < inventory.size(); ++i) {
        const CS_BASEITEMDATA* item = inventory[static_cast<std::size_t>(i)].item;
        // A stack counts only if its item type is 2, its Value1 is the wanted ammunition and it
        // has rounds left. The search stops at charupkeep_AmmoStacksMax stacks.
        if (!item || charupkeep_ItemType(item) != 2) continue;
        const Def::Item* def = FindItemDef(item->GetType());
        if (!def || def->Value1 != wanted || item->GetLoad() == 0) continue;
        stacks.push_back({i, item->GetLoad()});
        if (static_cast<std::int32_t>(stacks.size()) >= charupkeep_AmmoStacksMax) break;
    }
    const std::int32_t start = load;
    const bool authority = !IsPureClient();
    while (load < clip && !stacks.empty()) {
        // The smallest stack is used first, which empties small remainders before full stacks are
        // opened. With 10 of 30 loaded and stacks of 8 and 50, the load goes to 18 and then to 30.
        // Each pass drops its stack from the list, so the loop ends even when the rounds run out.
        auto smallest = std::min_element(stacks.begin(), stacks.end(),
                                         [](const STACK& a, const STACK& b) { return a.rounds < b.rounds; });
        const std::int32_t taken = std::min(clip - load, smallest->rounds);
        load += taken;
        if (carryOut) {
            const std::int32_t rest = smallest->rounds - taken;
            const auto at = static_cast<std::uint16_t>(smallest->index);
            if (rest > 0) {
                if (commands && authority)
                    commands->AddSetItemLoad(charsys::ContInventory, at, static_cast<std::uint8_t>(rest));
                ApplyItemLoad(charsys::ContInventory, at, static_cast<std::uint8_t>(rest));
            } else {
                // Of a stack only the one emptied item goes; the full ones stay.
                const CS_BASEITEMDATA* emptied = inventory[static_cast<std::size_t>(smallest->index)].item;
                const std::int32_t one = emptied && emptied->GetStackCount() > 1 ? 1 : 0;
                if (commands && authority)
                    commands->AddRemoveItem(charsys::ContInventory, at, static_cast<std::uint16_t>(one));
                // The item comes out of the inventory into this function's ownership, so it is
                // deleted here.
                delete TakeInventoryItem(smallest->index, one);
            }
        }
        stacks.erase(smallest);
    }
    const bool changed = load != start;
    if (changed && carryOut) {
        ApplyItemLoad(charsys::ContGear, static_cast<std::int32_t>(slot), static_cast<std::uint8_t>(load));
        if (owner) {
            // A local copy, as the message takes a pointer to a 32-bit value and load is not the
            // owner's to change.
            std::int32_t loadNow = load;
            owner->ProcessMessage(charupkeep_MsgActiveLoad, sizeof loadNow, &loadNow);
        }
    }
    return changed && load > 0;
}

// --- removal and restore

CS_BASEITEMDATA* FULLCHARSYSTEM::TakeContainerItem(std::uint8_t container, std::int32_t position) {
    // The caller owns the returned item. Null means that nothing was removed: on a client, at an
    // empty position or for a container not listed below.
    if (IsPureClient()) return nullptr;
    CS_BASEITEMDATA* item = ItemAt(container, position);
    if (!item) return nullptr;
    // Containers that can't be emptied here are turned away before the command is queued, so no
    // removal is announced that the second switch would not carry out.
    switch (container) {
    case charsys::ContGear:
    case charsys::ContInventory:
    case charsys::ContTrade:
    case charsys::ContTradePartner:
    case charsys::ContVaultKeeper: break;
    default: return nullptr;
    }
    if (commands) commands->AddRemoveItem(container, static_cast<std::uint16_t>(position), 0);
    switch (container) {
    case charsys::ContGear:
        // The slot is cleared before the load and the quick slots are updated, so they no longer
        // find the item in it.
        gear[static_cast<std::size_t>(position)] = nullptr;
        UpdateLoad(item, nullptr, true);
        NoteQuickSlotChange(position);
        return item;
    case charsys::ContInventory: return TakeInventoryItem(position, 0);
    case charsys::ContTrade: return TakeTradeItem(position);
    case charsys::ContTradePartner: return TakeTradePartnerItem(position);
    default: return TakeVaultKeeperItem(position, 0);
    }
}

void FULLCHARSYSTEM::RestoreChar(const std::uint8_t* bytes, std::int32_t length) {
    if (!bytes || length <= 0) return;
    // The old items must go before the record is read, and the effects are worked out last because
    // they depend on what was read. An empty buffer returns earlier and keeps the old character.
    ClearGearAndInventory();
    ReadCharacterRecord(bytes, length);
    if (logLevel > 2 && context && context->console)
        context->console->Printf("CHARSYS : Buffer loaded, buffer size: %i", length);
    RecalculateEffects();
}

// --- character requests

void FULLCHARSYSTEM::HandleCharRequest(std::uint8_t kind, std::int32_t length, void* request) {
    if (!request || length < 1) return;
    // The request is copied into a zeroed block, so a short one reads as zeros past its end. The
    // requester and the two values count only if the length covers them, and values that are not
    // finite become 0.
    charupkeep::CHARREQUEST block{};
    std::memcpy(&block, request, static_cast<std::size_t>(std::min<std::int32_t>(length, sizeof block)));
    auto* requester = length >= charupkeep::RequestWithActor ? static_cast<BASEWORLDACTOR*>(block.requester) : nullptr;
    const bool values = length >= charupkeep::RequestWithValues;
    const float value = values && std::isfinite(block.value) ? block.value : 0.0f;
    const float second = values && std::isfinite(block.second) ? block.second : 0.0f;
    // Writes into the caller's block, not the copy, because that is where the caller looks for the
    // result. Requests that were turned down leave it untouched.
    auto markDone = [request] { static_cast<std::uint8_t*>(request)[offsetof(charupkeep::CHARREQUEST, done)] = 1; };
    switch (kind) {
    case charupkeep_RequestImplant: {
        if (!requester) return;
        charupkeep::IMPLANTANSWER answer{};
        answer.kind = charupkeep_RequestActionValue;
        answer.requester = owner;
        answer.bonus = subSkillCount > charupkeep_ImplantSubSkill ? subSkills[charupkeep_ImplantSubSkill].bonus : 0;
        answer.factor = CalcSkillFactor(charupkeep_ImplantAction, nullptr, 75.0f);
        charupkeep::FORWARDFRAME frame{};
        frame.subId = static_cast<std::uint16_t>(charupkeep_MsgCharRequest);
        // The frame points at the answer on this stack, so the requester has to use it before
        // ProcessMessage returns.
        frame.block = &answer;
        frame.size = sizeof answer;
        requester->ProcessMessage(charupkeep_MsgForward, sizeof frame, &frame);
        return;
    }
    case charupkeep_RequestVitals: {
        // Refused when nothing is below its maximum, in which case no message goes out and done is
        // not set.
        if (!(maxHealth > health || maxPsi > psi || maxStamina > stamina)) return;
        psi = maxPsi;
        stamina = maxStamina;
        // Psi and stamina are filled at once, but health is only made pending: 60 of 100 stores
        // 40, which ApplyActivity pays out at up to 0.18 per unit of activity.
        healAccumulator = maxHealth - health;
        const std::uint8_t restored = 1;
        SendCharNetMessage(charupkeep_NetRestored, &restored, 1);
        markDone();
        return;
    }
    case charupkeep_RequestAmmo: {
        const std::uint16_t ammoItem = SuppliedAmmoItem();
        if (!ammoItem) {
            ShowCharText(charupkeep_TextNoAmmoType, 6, nullptr, 0);
            return;
        }
        // A supplied item was found, so activeSlot has already been checked and can be used as an
        // index.
        const Def::Weapon* weapon = FindWeaponDef(slotWeaponIds[static_cast<std::size_t>(activeSlot)]);
        const float load = static_cast<float>(std::clamp(weapon ? weapon->ClipSize : 0, 0, 255));
        for (int i = 0; i < 4; ++i) {
            CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(context, ammoItem, load, 128.0f, 0);
            if (!item) continue;
            // A client adds nothing to its own inventory, yet it still sends the message and marks
            // the request done below.
            if (IsPureClient()) {
                delete item;
                continue;
            }
            if (logLevel > 2 && context && context->console)
                context->console->Printf("move TargetslotID %i X:%i Y:%i", inventoryCount, 255, 255);
            AddInventoryItem(item, charsys::Unplaced);
        }
        const std::uint8_t supplied = 2;
        SendCharNetMessage(charupkeep_NetRestored, &supplied, 1);
        markDone();
        return;
    }
    case charupkeep_RequestRepair:
        if (!requester) {
            ShowCharText(charupkeep_TextNoTarget, 6, nullptr, 0);
            return;
        }
        if (value > 0.0f) {
            float asked = value;
            // The requester has to accept the repair before the action is rewarded. A value of 3
            // and a second value of 2 give 5 and 30.
            if (requester->ProcessMessage(charupkeep_MsgAcceptRepair, sizeof asked, &asked))
                IncActionFromCharAction(charupkeep_RepairAction, 2.5f * second, 10.0f * value);
        }
        return;
    case charupkeep_RequestScale:
        if (!values) return;
        // The percentage stops at 0 and the factor must follow it: 80 less 25 leaves 55 and a
        // factor of 0.55.
        skillScalePercent = std::max(skillScalePercent - value, 0.0f);
        skillFactorScale = skillScalePercent / 100.0f;
        return;
    default:
        // Kinds 2 and 3 answer with the action value and grant the skill reward, which
        // come with their own operations.
        return;
    }
}

// Returns the lowest item id that serves as ammunition for the active weapon's chosen kind, or 0
// for none. An unset kind of 255 also gives 0, as it lies past the capped list.
std::uint16_t FULLCHARSYSTEM::SuppliedAmmoItem() const {
    if (activeSlot < 0 || activeSlot >= charsys::NoActiveSlot) return 0;
    const CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(activeSlot)];
    const std::uint8_t* property = item ? item->FindSpecial(charupkeep_PropertyWeapon) : nullptr;
    if (!property || property[1] != 4) return 0;
    const Def::Weapon* weapon = FindWeaponDef(slotWeaponIds[static_cast<std::size_t>(activeSlot)]);
    if (!weapon) return 0;
    const std::uint8_t type = property[2];
    if (type >= std::min<std::size_t>(weapon->AmmoIds.size(), charupkeep_AmmoListMax)) return 0;
    const std::int32_t wanted = weapon->AmmoIds[type];
    // Ids are tried from 1, which keeps 0 free to mean none. Without a match this looks up all
    // 65,535 ids, so it suits single requests better than frequent calls.
    for (std::int32_t id = 1; id <= 0xFFFF; ++id) {
        const Def::Item* def = FindItemDef(id);
        if (def && static_cast<std::int32_t>(def->Type) == 2 && def->Value1 == wanted) return static_cast<std::uint16_t>(id);
    }
    return 0;
}

// Both state codes go through the record's own local message handler, with the message number in
// the first two bytes and the code in the third.
void FULLCHARSYSTEM::ResetTradeState(bool alsoMoney) {
    for (std::uint8_t code : {std::uint8_t{1}, std::uint8_t{2}}) {
        std::uint8_t block[8] = {};
        charupkeep_Put<std::uint16_t>(block, 0, static_cast<std::uint16_t>(charupkeep_MsgTradeState));
        block[2] = code;
        ReceiveLocalMessage(static_cast<std::int32_t>(charupkeep_MsgTradeState), sizeof block, block);
    }
    if (!alsoMoney) return;
    tradeMoney = 0;
    tradePartnerMoney = 0;
    // The money part is likewise fed to the record's own receiver: tag 18 followed by four zero
    // bytes.
    const std::uint8_t partnerMoney[5] = {18, 0, 0, 0, 0};
    ReceiveNetData(partnerMoney, sizeof partnerMoney);
}

// --- welcome mails and HUD texts

void FULLCHARSYSTEM::SendWelcomeMails(std::int32_t characterId, std::int32_t faction) {
    if (!IsPureClient() || characterId <= 0 || faction <= 0) return;
    GAMENETMGR* session = context ? context->sessionManager : nullptr;
    if (!session) return;
    struct MAIL {
        std::uint32_t category;
        std::string subject;
        std::string body;
    };
    // The third mail depends on the faction: faction 3 uses category 13 and texts 2006 and 2007. A
    // text that can't be found leaves its part empty, and the mail is still sent.
    const MAIL mails[4] = {
        {44, charupkeep_Text(context, 2100), charupkeep_Text(context, 2101)},
        {41, charupkeep_Text(context, 2102), charupkeep_Text(context, 2103)},
        {static_cast<std::uint32_t>(faction + 10), charupkeep_Text(context, 2000 + 2 * faction),
         charupkeep_Text(context, 2001 + 2 * faction)},
        {10, charupkeep_Text(context, 2104), charupkeep_Text(context, 2105) + charupkeep_Text(context, 2106)},
    };
    for (const MAIL& mail : mails) {
        // Ten bytes come first: two for the message kind, four for the category and four for the
        // character id. Subject and body follow, each closed by a zero byte, so "Hi" and "Yo" make
        // 16 bytes in all.
        std::vector<BYTE> bytes{charupkeep::MailMessage, charupkeep::MailWelcome, 0, 0, 0, 0, 0, 0, 0, 0};
        charupkeep_Put<std::uint32_t>(bytes.data(), 2, mail.category);
        charupkeep_Put<std::int32_t>(bytes.data(), 6, characterId);
        bytes.insert(bytes.end(), mail.subject.begin(), mail.subject.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), mail.body.begin(), mail.body.end());
        bytes.push_back(0);
        // The message only points at the vector's bytes, so it is built after the last insertion,
        // which could have moved them.
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), charupkeep::MailStation};
        session->SendToStation(charupkeep::MailStation, &message, charupkeep::MailChannel, charupkeep::MailGuaranteed);
    }
}

void FULLCHARSYSTEM::ShowHudText(const char* text) {
    if (!text || !context || !context->effectsOn || !owner) return;
    // The message carries a pointer: the text lives on in the record.
    hudText = text;
    std::uint8_t block[16] = {};
    charupkeep_Put<std::uint32_t>(block, 0, charupkeep_HudShowText);
    charupkeep_Put<const char*>(block, 8, hudText.c_str());
    owner->ProcessMessage(charupkeep_MsgHud, sizeof block, block);
}

void FULLCHARSYSTEM::ShowHudTextf(const char* format, ...) {
    if (!format || !context || !context->effectsOn) return;
    char line[charupkeep_HudTextMax + 1] = {};
    std::va_list args;
    va_start(args, format);
    // Longer lines are cut to 300 characters and still end in a zero. The arguments must match the
    // format, as they are not checked at run time.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ShowHudText(line);
}
