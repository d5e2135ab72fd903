// Derived values of the character record and the whole recalculation: what the player
// actor is told after the item in hand, the load, the health, the drug energy or the
// effects changed.
#include "worldactor/charsys/charderived.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "definitions/itemdefs.h"
#include "definitions/weapondefs.h"
#include "gamebase/worldmgr.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "kelvara/baseclient.h"
#include "platform/win32/kernel.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/chareffects.h"
#include "worldactor/charsys/charequip.h"
#include "worldactor/charsys/charmoves.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/xpforlevel.h"
#include "worldactor/player/baseplayer.h"

namespace {

using namespace charderived;

// Turns the record's items, skills, effects and zone health into the values the player actor is
// told, and on a server also sends some of them over the net. RecalculateEffects is the full pass:
// it strips effects, resets maxima and skill values to their base, puts the effects back, and then
// has RecalcCharacter derive load, pools, movement and health from the result. Smaller changes
// take shorter ways: a changed quick slot runs through NoteQuickSlotChange and ActivateQuickSlot,
// a changed load through RecountLoad, changed zones through UpdateHealth. ApplyMovementFactor and
// ReevaluateWeapon read the active slot, weapon type, mods and ammunition from the record, so
// those must be set before they run.
template <class T>
void charderived_Tell(BASEPLAYER* owner, std::uint32_t id, T block) {
    if (owner) owner->ProcessMessage(id, sizeof block, &block);
}

// A float into a 16-bit field the way the reports truncate (NaN: 0).
template <class T>
T charderived_Trunc(double value) {
    if (!(value == value)) return 0;
    // The limits are compared as doubles before the cast, because converting an out-of-range value
    // to an integer is undefined. For a signed 16-bit field 60000 gives 32767 and -3.9 gives -3.
    constexpr double top = static_cast<double>(std::numeric_limits<T>::max());
    constexpr double bottom = static_cast<double>(std::numeric_limits<T>::min());
    if (value >= top) return std::numeric_limits<T>::max();
    if (value <= bottom) return std::numeric_limits<T>::min();
    return static_cast<T>(value);
}

// Lower bounds are inclusive: 49.9 is tier 1, 50 tier 2, 75 tier 3 and 100 tier 5. Tier 4 is not
// produced.
std::uint8_t charderived_Tier(float value) {
    return value < 50.0f ? 1 : value < 75.0f ? 2 : value < 100.0f ? 3 : 5;
}

// The item at a use place: a gear slot (container 2) or an inventory position (3).
CS_BASEITEMDATA* charderived_UseItemAt(FULLCHARSYSTEM& r, std::int32_t container, std::int32_t index) {
    // An unknown container or an index outside it gives null, as does an empty place, so callers
    // need just one test. The record keeps ownership of the item.
    if (container == chareffects::ContainerGear && index >= 0 && index < charsys::GearSlotCount)
        return r.gear[static_cast<std::size_t>(index)];
    if (container == chareffects::ContainerInventory && index >= 0 &&
        static_cast<std::size_t>(index) < r.inventory.size())
        return r.inventory[static_cast<std::size_t>(index)].item;
    return nullptr;
}

// One charge of the item used up, with its command (an item at 0 is gone).
void charderived_UseCharge(FULLCHARSYSTEM& r, std::int32_t container, std::int32_t index, CS_BASEITEMDATA* item) {
    // A load of 0 stays 0 instead of wrapping to 255. The command is queued before the load is
    // applied; since the item may be gone after that, callers must not use the pointer once this
    // returns.
    const auto load = static_cast<std::uint8_t>(item->GetLoad() > 0 ? item->GetLoad() - 1 : 0);
    if (r.IsPureClient()) return;
    charmoves::QueueItemLoad(r.GetCommands(), static_cast<std::uint8_t>(container), static_cast<std::uint16_t>(index),
                             load);
    r.ApplyItemLoad(static_cast<std::uint8_t>(container), index, load);
}

// Capability check C: a profession of kind 3 with main skill 5 and sub-skills 40 and 42 high enough.
bool charderived_CheckC(const FULLCHARSYSTEM& r) {
    // Missing entries read as 0, so a short record fails the check instead of reading past the
    // end. The main skill is truncated first (37.9 passes, 36.9 does not), while the sub-skill
    // limits are strict: exactly 86 or 45 is not enough.
    auto skill = [&r](std::size_t i) { return i < r.skills.size() ? r.skills[i].value : 0.0f; };
    auto sub = [&r](std::size_t i) { return i < r.subSkills.size() ? r.subSkills[i].value : 0.0f; };
    return r.GetProfessionClass() == 3 && std::trunc(skill(5)) >= 37.0f && sub(40) > 86.0f && sub(42) > 45.0f;
}

}  // namespace

// Full speed up to three quarters of the capacity, then a falling square. With a capacity of 100,
// a load of 75 gives 1, 95.5 gives (1 - 20.5 / 41) squared = 0.25, and 116 or more gives 0.
float charderived::LoadFactor(float load, float maxLoad) {
    // Without a capacity any load stops the character; carrying nothing never does.
    if (!(maxLoad > 0.0f)) return load > 0.0f ? 0.0f : 1.0f;
    if (!(load > 0.75f * maxLoad)) return 1.0f;
    // Past the end of the curve it stays at 0 rather than rising again with the square.
    const float rest = 1.0f - (load - 0.75f * maxLoad) / (0.4f * maxLoad + 1.0f);
    if (!(rest > 0.0f)) return 0.0f;
    return rest * rest;
}

// ---- the item in hand

bool FULLCHARSYSTEM::ActivateQuickSlot(std::int32_t slot) {
    // A slot out of range is treated as a request for no active slot, not as an error.
    // NoActiveSlot is itself used as an index into slotWeaponIds and gear below.
    if (slot < 0 || slot >= charsys::QuickSlotCount) slot = charsys::NoActiveSlot;
    const std::int32_t kind = slotWeaponIds[static_cast<std::size_t>(slot)];
    const std::int32_t before = activeSlot;
    activeSlot = slot;
    const WORLDMGR* world = context ? context->worldManager : nullptr;
    SWITCHQUERY asked{kind, world ? static_cast<float>(world->GetLastFrameTime() / 1000.0) : 0.0f};
    // The record already shows the new slot while the actor is asked, so each refusal has to put
    // the old one back. A refused weapon ends the call; a refused empty slot falls back to
    // NoActiveSlot through one nested call, which cannot nest again because it asks for that slot
    // itself.
    if (owner && !owner->ProcessMessage(MsgCanSwitch, sizeof asked, &asked)) {
        if (kind != 0) {
            activeSlot = before;
            return false;
        }
        if (slot != charsys::NoActiveSlot) {
            if (ActivateQuickSlot(charsys::NoActiveSlot)) return true;
            activeSlot = before;
            return false;
        }
    }

    activeAmmoType = 0;
    CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(slot)];
    if (kind != 0) {
        // Remembers only real quick slots that hold a weapon, so NoActiveSlot and the slots above
        // it never overwrite the previous choice.
        if (slot < charsys::NoActiveSlot) previousActiveSlot = slot;
        if (const Def::Weapon* weapon = FindWeaponDef(kind)) {
            weaponLevel = static_cast<float>(weapon->Level);
            // Level 16 gives 60, and each two levels add one: level 40 gives 24 / 2 + 60 = 72.
            wearChance = (weapon->Level - 16) / 2 + 60;
            activeWeaponType = static_cast<std::int32_t>(weapon->Type);
        } else {
            weaponLevel = 0.0f;
            activeWeaponType = 0;
        }
        if (item) {
            const std::uint8_t* ammo = item->FindSpecial(itemrecord::KindWeapon);
            if (ammo && ammo[1] == 4) activeAmmoType = ammo[2];
        }
    } else {
        activeWeaponType = 0;
        weaponLevel = 0.0f;
        // An empty slot is not kept as the active one; the record falls back to NoActiveSlot even
        // though the call succeeds.
        activeSlot = charsys::NoActiveSlot;
    }

    weaponModsAvailable = 0;
    if (kind != 0 && item && activeSlot != chareffects::SlotEmptyHands) {
        // Types 11 and 13 report a fixed 1 in place of the item's load, so the actor sees them as
        // loaded whatever the item holds.
        const std::int32_t shown = activeWeaponType == 11 || activeWeaponType == 13 ? 1 : item->GetLoad();
        weaponModsAvailable = item->GetModBits();
        charderived_Tell(owner, MsgAmmo, shown);
    }
    // Sent for empty hands too, where the available bits were just cleared, so the actor drops the
    // mods of the previous weapon. Otherwise only bits that are both switched on and present on
    // the item pass: 5 & 3 gives 1.
    charderived_Tell(owner, MsgWeaponMods, static_cast<std::uint8_t>(weaponModsActive & weaponModsAvailable));
    // Has to come after type, ammunition and mods are set, because it leads into
    // ApplyMovementFactor and ReevaluateWeapon, which read them.
    UpdateSpeedFactor();
    UpdateCombatRank();
    return true;
}

// To be called after gear has changed, since the new kind is read from the slot. Replacing a
// weapon by one of the same kind does not activate it again, but the appearance notice still goes
// out.
void FULLCHARSYSTEM::NoteQuickSlotChange(std::int32_t slot) {
    if (slot < 0 || slot >= charsys::QuickSlotCount) return;
    std::int32_t& kind = slotWeaponIds[static_cast<std::size_t>(slot)];
    const std::int32_t next = QuickSlotWeaponId(gear[static_cast<std::size_t>(slot)]);
    const bool changed = next != kind;
    // Stored through the reference before the activation below, which reads the kind from
    // slotWeaponIds and would otherwise see the old weapon.
    kind = next;
    if (changed && slot == activeSlot && slot != charsys::NoActiveSlot) ActivateQuickSlot(slot);
    const std::uint8_t notice = 9;
    charderived_Tell(owner, MsgAppearance, notice);
}

// ---- load and movement

void FULLCHARSYSTEM::UpdateSpeedFactor() {
    // Remembers the load this factor was worked out for; RecountLoad measures later changes
    // against it.
    speedFactorLoad = load;
    ApplyMovementFactor(charderived::LoadFactor(load, maxLoad));
    ReevaluateWeapon();
    // The malus reaches beyond movement: GrantSkillReward multiplies its gain by this factor, so
    // experience drops by a quarter as well.
    actionSpeedFactor = malusEnabled ? 0.75f : 1.0f;
}

void FULLCHARSYSTEM::RecountLoad() {
    float total = 0.0f;
    // An item that reports a stack count of 0 still weighs as one piece.
    for (const CS_BASEITEMDATA* item : gear)
        if (item) total += ItemWeight(item) * static_cast<float>(std::max(item->GetStackCount(), 1));
    for (const CS_INVENTRY& entry : inventory)
        if (entry.item) total += ItemWeight(entry.item) * static_cast<float>(std::max(entry.item->GetStackCount(), 1));
    load = total;
    // Without a capacity yet (a record just read) the factor would be 0 and show the
    // overload text; the recalculation that follows sets it.
    if (!(maxLoad > 0.0f) || !(std::fabs(load - speedFactorLoad) > 3.0f)) return;
    ApplyMovementFactor(charderived::LoadFactor(load, maxLoad));
    speedFactorLoad = load;
}

void FULLCHARSYSTEM::ApplyMovementFactor(float factor) {
    if (!std::isfinite(factor)) factor = 0.0f;
    // The factor is stored before the cuts for legs and building, which go into x only.
    // UpdateMovementValues feeds the stored factor in again, and storing x would apply those cuts
    // once more on each refresh.
    speedFactor = factor;
    float x = factor;
    if (x <= 0.01f) {
        // The flag makes the text appear once on reaching a standstill, not at each refresh; it is
        // cleared when the factor rises above 0.01 again.
        if (!exhausted) {
            if (!IsServer()) ShowCharText(TextOverloaded, 6, nullptr, 0);
            exhausted = 1;
        }
    } else {
        exhausted = 0;
    }
    // The limit is a third of the legs' share of the maximum. With a maximum of 300 it is 20; legs
    // at 10 and the default setting give 1 - 0.5 * 0.15 = 0.925. The test for 0 below guards the
    // division when there is no maximum yet.
    const float limit = maxHealth * 0.2f / 3.0f;
    if (healthLegs < limit && limit != 0.0f) x *= 1.0f - (1.0f - healthLegs / limit) * GetCharSetting(SettingLegSlowDown, 0.15f);
    if (buildType != 0) x *= 0.75f;
    // The leg health these values rest on; UpdateHealth refreshes movement once the legs have
    // moved more than 15 away from it.
    movementLegs = healthLegs;

    MOVEMENTVALUES values{};
    values.acceleration = CalcSkillFactor(15, nullptr, 100.0f) * x;
    values.speed = CalcMovementSkillFactor(16, nullptr, 60.0f) * x * 0.95f;
    values.jump = CalcMovementSkillFactor(17, nullptr, 60.0f) * x;
    if (activeSlot != charsys::NoActiveSlot) {
        if (activeWeaponType == 4 || activeWeaponType == 5) values.speed *= 0.95f;
        else if (activeWeaponType == 6 || activeWeaponType == 7) values.speed *= 0.9f;
    }
    charderived_Tell(owner, MsgMovement, values);
    if (IsServer()) {
        // The speed travels as a whole percentage in one byte, with fractions cut off; anything
        // from 2.55 upwards arrives as 255.
        const auto percent = charderived_Trunc<std::uint8_t>(static_cast<double>(values.speed) * 100.0);
        SendCharNetMessage(NetSpeed, &percent, 1);
    }
    // One set of previous values for the process: the log says what changed, not every refresh.
    // The kind in hand is logged with them: a kind that leaves the speed as it was still shows.
    static float loggedAcceleration = -1.0f, loggedSpeed = -1.0f, loggedJump = -1.0f;
    static std::int32_t loggedKind = -1;
    const std::int32_t kind = activeSlot != charsys::NoActiveSlot ? activeWeaponType : 0;
    if (values.acceleration != loggedAcceleration || values.speed != loggedSpeed || values.jump != loggedJump ||
        kind != loggedKind) {
        loggedAcceleration = values.acceleration;
        loggedSpeed = values.speed;
        loggedJump = values.jump;
        loggedKind = kind;
        if (objectLog)
            objectLog->Write(false, "Character System: Acceleration %0.3f Speed %0.3f Jump %0.3f Kind %d",
                             static_cast<double>(values.acceleration), static_cast<double>(values.speed),
                             static_cast<double>(values.jump), static_cast<int>(kind));
    }
}

// Repeats the report with the last load factor, for changes in legs, skills or build state. A
// changed load is not picked up here; that takes RecountLoad or UpdateSpeedFactor.
void FULLCHARSYSTEM::UpdateMovementValues() { ApplyMovementFactor(speedFactor); }

// ---- weapon handling

void FULLCHARSYSTEM::ReevaluateWeapon() {
    // Stays false for NoActiveSlot, in which case the stats below are worked out with a null item.
    const bool quickSlot = activeSlot >= 0 && activeSlot < charsys::NoActiveSlot;
    if (IsPureClient()) {
        CS_BASEITEMDATA* held =
            activeSlot >= 0 && activeSlot < charsys::QuickSlotCount ? gear[static_cast<std::size_t>(activeSlot)] : nullptr;
        if (held) {
            if (activeWeaponType == 13) {
                float record[8];
                GetWeaponStats(13, record, held);
                std::copy_n(record, spareFactors.size(), spareFactors.begin());
            } else {
                // The server's answer (type 34) brings the values.
                SendCharNetMessage(NetWeaponValues, nullptr, 0);
            }
        }
        // Reports what spareFactors holds at this moment: fresh values for type 13, otherwise
        // those from before the request, as the answer is not awaited here.
        charderived_Tell(owner, MsgHandling, spareFactors);
        return;
    }
    float record[8];
    GetWeaponStats(activeWeaponType, record, quickSlot ? gear[static_cast<std::size_t>(activeSlot)] : nullptr);
    const std::uint8_t mods = weaponModsAvailable & weaponModsActive;
    // Raises entries 1 and 2 but holds them at 1.19: 0.6 becomes 0.95, while 0.8 would give 1.2
    // and is cut to 1.19.
    if (mods & 8) {
        record[1] = std::min(record[1] * 1.25f + 0.2f, 1.19f);
        record[2] = std::min(record[2] * 1.25f + 0.2f, 1.19f);
    }
    if (mods & 2) record[5] = std::min(record[1] * 1.3f + 0.1f, 1.19f);
    // Overwrites the seventh value from GetWeaponStats, so the ammunition type travels as a float
    // in the handling block. The eighth value is not passed on.
    record[6] = static_cast<float>(activeAmmoType);
    std::array<float, 7> values{};
    std::copy_n(record, values.size(), values.begin());
    charderived_Tell(owner, MsgHandling, values);
    // As the movement above: what the weapon was told, once per change.
    static std::array<float, 7> loggedHandling{-1.0f};
    if (values != loggedHandling) {
        loggedHandling = values;
        if (objectLog)
            objectLog->Write(false, "Character System: Handling %0.3f %0.3f %0.3f %0.3f %0.3f %0.3f Ammo %d",
                             static_cast<double>(values[0]), static_cast<double>(values[1]),
                             static_cast<double>(values[2]), static_cast<double>(values[3]),
                             static_cast<double>(values[4]), static_cast<double>(values[5]),
                             static_cast<int>(values[6]));
    }
    if (IsServer() && activeSlot != charsys::NoActiveSlot) {
        WEAPONVALUES out{};
        // Sent as thousandths in 16 bits: 0.5 goes out as 500, a negative value as 0, and anything
        // above 65.535 is held at 65535.
        for (int i = 0; i < 6; ++i) out.values[i] = charderived_Trunc<std::uint16_t>(static_cast<double>(record[i]) * 1000.0);
        out.ammoType = activeAmmoType;
        SendCharNetMessage(NetWeaponValues, &out, sizeof out);
    }
}

// ---- skills and experience

void FULLCHARSYSTEM::SetSubSkill(std::int32_t index, std::uint32_t points) {
    if (index < 0 || index >= subSkillCount || static_cast<std::size_t>(index) >= subSkills.size()) return;
    CS_SUBSKILL& sub = subSkills[static_cast<std::size_t>(index)];
    sub.points = points;
    // The value becomes the bare points, replacing anything that had been added on top, and the
    // tier follows from it.
    sub.value = static_cast<float>(points);
    sub.tier = charderived_Tier(sub.value);
}

void FULLCHARSYSTEM::SetSkillLevel(std::int32_t skill, std::int32_t level, std::uint16_t points) {
    if (skill < 0 || skill >= skillCount || static_cast<std::size_t>(skill) >= skills.size()) return;
    CS_SKILL& s = skills[static_cast<std::size_t>(skill)];
    const std::int32_t next = std::clamp(level, 0, 255);
    // Shifts the value by the difference so that bonuses on top survive: at level 40 with a value
    // of 45, going to 42 gives 47. It must precede the next line, which overwrites the old level.
    s.value += static_cast<float>(next - s.level);
    s.level = static_cast<std::uint8_t>(next);
    s.points = points;
    if (!IsServer()) {
        const Def::Skill* def = FindSkillDef(skill);
        ShowCharText(1, 6, def ? def->Name.c_str() : nullptr, next);
    }
}

// Spreads one action over the skills its table row names, each with its own scale. Does nothing on
// a pure client or when the row is unknown.
void FULLCHARSYSTEM::IncActionFromCharAction(std::int32_t action, float strength, float scale) {
    if (IsPureClient()) return;
    if (!std::isfinite(strength) || !std::isfinite(scale)) {
        LogMessage("@WCharacter System: experience of action %d refused (not a number)", static_cast<int>(action));
        return;
    }
    const Def::CharAction* row = FindCharActionDef(action);
    if (!row) return;
    for (const auto& part : row->Rows)
        if (part.Target >= 0 && part.Target < skillCount) IncAction(part.Target, strength * scale * part.Scale);
}

// Writes experience straight into the skills of the row, with each part's gain scaled by the
// skill's own factor and the server settings. Unlike IncActionFromCharAction it leaves out target
// 0.
void FULLCHARSYSTEM::GrantSkillReward(std::int32_t group, float factor, float amount) {
    if (IsPureClient()) return;
    if (!std::isfinite(factor) || !std::isfinite(amount)) {
        LogMessage("@WCharacter System: reward of action %d refused (not a number)", static_cast<int>(group));
        return;
    }
    const Def::CharAction* row = FindCharActionDef(group);
    if (!row) return;
    const double rate = GetCharSetting(SettingXpRate, 1.0f);
    const float capFactor = GetCharSetting(SettingLevelCapFactor, 1.0f);
    for (const auto& part : row->Rows) {
        const std::int32_t skill = part.Target;
        if (skill < 1 || skill >= skillCount || static_cast<std::size_t>(skill) >= skills.size()) continue;
        CS_SKILL& s = skills[static_cast<std::size_t>(skill)];
        // One reward is held to the skill's xpSpan before the malus applies: with a span of 1000 a
        // raw gain of 5000 counts as 1000, and as 750 under the malus.
        const double gain =
            std::min(static_cast<double>(s.xpSpan),
                     static_cast<double>(factor) * amount * part.Scale * s.gainFactor * rate) *
            actionSpeedFactor;
        // In 64 bits: near the cap the step would wrap a 32-bit sum.
        const double sum = static_cast<double>(s.xp) + (std::isfinite(gain) ? std::trunc(gain) : 0.0);
        const auto xp = static_cast<std::int64_t>(std::clamp(sum, 0.0, static_cast<double>(MaxStoredXp)));
        s.xp = static_cast<std::uint32_t>(xp);
        // When the reward reaches the next level and the cap still allows one, the total is set to
        // that level's threshold, so a surplus is not carried over. At the cap the sum stays as it
        // is.
        if (xp >= s.nextLevelXp && static_cast<float>(s.levelCap) * capFactor > static_cast<float>(s.level))
            s.xp = std::min(XpForLevel(s.level + 1), MaxStoredXp);
        IncAction(skill, 0.0f);
    }
}

// ---- health and drug energy

void FULLCHARSYSTEM::UpdateHealth() {
    regenValue = 0.0f;
    // Health is not kept on its own but follows from the three zones, so a change has to be made
    // to the zones before calling this.
    health = healthHead + healthTorso + healthLegs;
    // Above the maximum the zones are dealt out afresh, and their earlier proportions are lost.
    // With a maximum of 200, zones of 100, 80 and 40 become 70, 90 and 40.
    if (maxHealth < health) {
        health = maxHealth;
        healthHead = maxHealth * 0.35f;
        healthTorso = maxHealth * 0.45f;
        healthLegs = maxHealth * 0.2f;
    }
    TellHealth();
    // The threshold spares a movement report for each small hit; the distance is measured from the
    // legs at the last report, so small hits still add up.
    if (std::fabs(healthLegs - movementLegs) > 15.0f) UpdateMovementValues();
}

// Fractions are cut off, so a zone at 0.9 is reported as 0 though it is not empty.
void FULLCHARSYSTEM::TellHealth() {
    HEALTHREPORT report{};
    report.head = charderived_Trunc<std::int16_t>(healthHead);
    report.torso = charderived_Trunc<std::int16_t>(healthTorso);
    report.legs = charderived_Trunc<std::int16_t>(healthLegs);
    report.current = charderived_Trunc<std::int16_t>(health);
    report.maximum = charderived_Trunc<std::int16_t>(maxHealth);
    charderived_Tell(owner, MsgHealth, report);
}

void FULLCHARSYSTEM::TellPools() {
    // The position in this array is the pool number sent to the actor, so the order must not
    // change.
    const float pools[4] = {health, psi, stamina, fourthPool};
    for (std::uint16_t pool = 0; pool < 4; ++pool)
        charderived_Tell(owner, MsgPool, POOLREPORT{pool, charderived_Trunc<std::int16_t>(pools[pool])});
}

void FULLCHARSYSTEM::UpdateDrugEnergy() {
    // Measured from the last value told, not the last value held: after a report at 10, 11.5 stays
    // silent and 12.5 is sent.
    if (!(std::fabs(drugEnergy - lastDrugEnergy) > 2.0f)) return;
    charderived_Tell(owner, MsgDrugEnergy, DRUGENERGY{1, drugEnergy});
    lastDrugEnergy = drugEnergy;
    char line[128];
    std::snprintf(line, sizeof line, "FULLCHARSYSTEM::UpdateDrugEnergy() - Energy updated! Current value: %0.3f.\n",
                  static_cast<double>(drugEnergy));
    OutputDebugStringA(line);
}

// ---- drugs and medicine

void FULLCHARSYSTEM::UseDrug(std::int32_t container, std::int32_t index) {
    CS_BASEITEMDATA* item = charderived_UseItemAt(*this, container, index);
    // Each refusal up to the drug lookup leaves the charge unspent and plays no sound.
    if (!item || !CanUseItem(item->GetType(), item) || item->GetLoad() == 0) return;
    const Def::Item* itemDef = FindItemDef(item->GetType());
    if (!itemDef) return;
    const std::int32_t drugId = itemDef->Value1;
    if (!IsFreeDrug(drugId) && stamina < DrugStaminaNeeded) {
        ShowCharText(TextNoStamina, 6, nullptr, 0);
        return;
    }
    const Def::Drug* drug = FindDrugDef(drugId);
    if (!drug) return;
    // The size of Type gives the effect's kind, and its sign decides about repeats: a negative one
    // skips the renewal below, so the drug starts a new effect each time.
    const std::int32_t sign = drug->Type;
    const auto kind = static_cast<std::uint8_t>(std::min(std::abs(sign), 255));
    const std::uint16_t itemType = item->GetType();

    if (!IsPureClient()) {
        if (sign >= 0) {
            // A running effect of the same item type is renewed instead of stacked. That way costs
            // a charge but applies no immediate hits, takes no stamina and plays no sound.
            for (CS_TEMPEFFECT* held : tempEffects) {
                if ((held->GetKind() != 1 && held->GetKind() != 2) || held->GetEffectId() != itemType) continue;
                if (IsServer()) {
                    const RENEWEFFECT renew{held->GetKind(), itemType, drug->Duration};
                    SendCharNetMessage(NetRenewEffect, &renew, sizeof renew);
                }
                // Copied before the charge is spent, as was the item type; nothing after that call
                // reads the item or the held effect. The return right after the renewal also keeps
                // the loop off a list that may have changed.
                const std::uint8_t heldKind = held->GetKind();
                charderived_UseCharge(*this, container, index, item);
                RaiseEffectStrength(heldKind, itemType, drug->Duration);
                return;
            }
        }
        const float drugFactor = GetCharSetting(SettingDrugFactor, 1.0f);
        const float mainFactor = GetCharSetting(SettingDrugMainFactor, 0.75f);
        std::vector<CS_TEMPEFFECTENTRY> lasting;
        std::vector<EFFECTHIT> immediate;
        const std::size_t count = std::min<std::size_t>(drug->Modifiers.size(), MaxDrugModifiers);
        for (std::size_t i = 0; i < count; ++i) {
            const auto* modifier = drug->Modifiers[i];
            if (!modifier) continue;
            const std::int32_t id = modifier->Target;
            float value = modifier->Value;
            if (!std::isfinite(value)) continue;
            bool keep = false;
            // The target number decides scaling and duration. 0-999 and 1000-1999 last and are
            // scaled by their own settings; 2100-2299, 3000-3499 and 3501-4199 last unscaled. The
            // rest, such as 2050 or 3500, acts at once.
            if (id >= 0 && id <= 999) {
                value *= drugFactor;
                keep = true;
            } else if (id >= 1000 && id <= 1999) {
                value *= mainFactor;
                keep = true;
            } else {
                keep = (id >= 2100 && id <= 2299) || (id >= 3000 && id <= 3499) || (id >= 3501 && id <= 4199);
            }
            if (id < 0 || id > 0xFFFF) continue;
            if (keep) lasting.push_back({1, value, static_cast<std::uint16_t>(id)});
            else immediate.push_back({2, value, static_cast<std::uint16_t>(id)});
        }
        if (!lasting.empty()) {
            // The effect is written to the net before InsertTempEffect receives the pointer, and
            // it is not freed here. If Write gives no length, nothing is sent but the effect still
            // starts.
            auto* effect = new CS_TEMPEFFECT(kind, static_cast<std::int32_t>(lasting.size()), drug->Duration, 0,
                                             static_cast<std::int16_t>(item->GetDefinitionId()));
            for (std::size_t i = 0; i < lasting.size(); ++i)
                effect->SetEntry(static_cast<std::int32_t>(i), lasting[i].operation, lasting[i].value, lasting[i].target);
            effect->SetEffectId(itemType);
            if (IsServer()) {
                std::uint8_t bytes[NetEffectLimit] = {};
                const std::int32_t length = effect->Write(bytes, sizeof bytes);
                if (length > 0) SendCharNetMessage(NetEffect, bytes, length);
            }
            InsertTempEffect(effect);
        }
        // The stamina price is just one more hit at the end of the list, so it travels and applies
        // together with the others. A drug with no immediate modifiers still builds a list for it.
        if (!IsFreeDrug(drugId)) immediate.push_back({2, DrugStaminaCost, DrugStaminaTarget});
        if (!immediate.empty()) {
            // The block is a count byte, a byte of 2 and then the packed hits. The net gets the
            // whole block, while ApplyEffectList takes the count separately and starts behind the
            // two bytes.
            std::vector<std::uint8_t> hits(2 + immediate.size() * sizeof(EFFECTHIT));
            hits[0] = static_cast<std::uint8_t>(immediate.size());
            hits[1] = 2;
            std::memcpy(hits.data() + 2, immediate.data(), immediate.size() * sizeof(EFFECTHIT));
            if (IsServer()) SendCharNetMessage(NetEffectHits, hits.data(), static_cast<std::int32_t>(hits.size()));
            ApplyEffectList(hits[0], hits.data() + 2, static_cast<std::int32_t>(hits.size()) - 2);
        }
        // Spent last, because the effect above still reads the item's definition id and the item
        // may not outlive its final charge.
        charderived_UseCharge(*this, container, index, item);
    }
    // Outside the block above, so a pure client plays the sound too, although it changes nothing
    // itself.
    charequip::PlayCharSound(context, static_cast<std::uint16_t>(drug->SoundId + DrugSoundBase));
}

// ---- zone effects

void FULLCHARSYSTEM::RebuildZoneEffects() {
    // Zone effects are replaced, not updated, so the old ones go first. The loop runs backwards so
    // that a deletion does not shift the entries still to be visited.
    for (std::size_t i = tempEffects.size(); i-- > 0;)
        if (tempEffects[i]->GetKind() == KindZone) DeleteTempEffect(tempEffects[i]);
    // Both answers are read only as far as they go: what nobody answers stays zero.
    std::uint8_t position[48] = {};
    if (owner) owner->ProcessMessage(MsgPosition, sizeof position, position);
    ZONEINFLUENCES influences{};
    influences.id = charId;
    influences.faction = factionId;
    WORLDQUERY query{QueryInfluences, 0, &influences, sizeof influences, 0};
    if (context && context->owner)
        static_cast<LOCALRECEIVER*>(static_cast<BASECLIENT*>(context->owner))->Receive(MsgWorldQuery, sizeof query, &query);
    // The count comes from whoever answered the query, so it is held to the size of the array
    // before it is used as a bound.
    const std::int32_t count = std::clamp(influences.count, 0, static_cast<std::int32_t>(std::size(influences.entries)));
    for (std::int32_t i = 0; i < count; ++i) {
        const ZONEINFLUENCE& zone = influences.entries[i];
        const Def::Implant* row = FindImplantDef(static_cast<std::int32_t>(zone.id) + ZoneRowOffset);
        if (!row) continue;
        const auto entries = static_cast<std::int32_t>(std::min<std::size_t>(row->Modifiers.size(), tempeffect::MaxEntries));
        auto* effect = new CS_TEMPEFFECT(KindZone, entries, ZoneEffectSeconds, 0, 0);
        // Level 128 is neutral. 148 gives a strength of 2, so a modifier of 5 counts as 10; 108
        // gives -2 and turns the same modifier into -10.
        const float strength = (static_cast<float>(zone.level) - 128.0f) / 10.0f;
        for (std::int32_t e = 0; e < entries; ++e) {
            const auto* modifier = row->Modifiers[static_cast<std::size_t>(e)];
            if (!modifier || !std::isfinite(modifier->Value)) continue;
            effect->SetEntry(e, 1, strength * modifier->Value, static_cast<std::uint16_t>(modifier->Target));
        }
        effect->SetEffectId(zone.id);
        InsertTempEffect(effect);
    }
}

// ---- the whole recalculation

void FULLCHARSYSTEM::RecalcCharacter() {
    staminaGain = CalcSkillFactor(11, nullptr, 75.0f);
    // Grows with the maximum and not with the current psi: at 0 it is 0.09, at 140 it is 3 * 0.09
    // = 0.27.
    psiGain = (maxPsi / 70.0f + 1.0f) * 0.09f;
    RecheckArmour();
    RecheckImplants();
    if (recalcPending) {
        std::array<std::int16_t, 30> table{};
        for (int zone = 0; zone < 3; ++zone)
            for (int kind = 0; kind < 10; ++kind)
                table[static_cast<std::size_t>(zone * 10 + kind)] = charderived_Trunc<std::int16_t>(armour[zone][kind]);
        charderived_Tell(owner, 184, table);
        recalcPending = 0;
    }
    // Needed before UpdateSpeedFactor, which sets the load against it; a stale capacity would give
    // a wrong movement factor. A skill factor of 0.5 gives 87.5.
    maxLoad = CalcSkillFactor(18, nullptr, 65.0f) * 175.0f;
    UpdateSkillLevel();
    healthCeiling = 1.2f * maxHealth;
    RecalcHealthPool();
    RecalcPsiPool();
    RecalcStaminaPool();
    UpdateSpeedFactor();
    UpdateHealth();
    recalcNow = 0;
    recalcPending = 0;
    if (objectLog) {
        objectLog->Write(false, "Character System: StaminaGain %0.3f", static_cast<double>(staminaGain));
        objectLog->Write(false, "Character System: PsiGain %0.3f", static_cast<double>(psiGain));
    }
}

void FULLCHARSYSTEM::RecalculateEffects() {
    // 1. The worn items' effects go; every other effect is switched off too, so that
    // switching it on below counts it once (the armour table and the weapon lock are not
    // rebuilt from levels). The drug energy belongs to an effect's real start and end.
    const float energy = drugEnergy;
    // Saved and put back instead of cleared, so that a pass started inside another one does not
    // end the outer one's state.
    const std::uint8_t wasRecalculating = recalculatingEffects;
    recalculatingEffects = 1;
    // Runs from the end because DeleteTempEffect takes entries out of the list. Only implant
    // effects whose id is a worn slot go; the others stay and are merely switched off below.
    for (std::size_t i = tempEffects.size(); i-- > 0;) {
        CS_TEMPEFFECT* effect = tempEffects[i];
        if (effect->GetKind() == tempeffect::KindImplant && effect->GetEffectId() >= charequip::FirstImplantSlot &&
            effect->GetEffectId() <= charequip::LastImplantSlot)
            DeleteTempEffect(effect);
    }
    for (std::int32_t slot = charequip::FirstArmourSlot; slot <= charequip::LastArmourSlot; ++slot)
        RemoveArmourEffect(slot);
    for (CS_TEMPEFFECT* effect : tempEffects)
        if (effect->IsActive() && !tempeffect::IsPermanent(effect->GetKind())) SetTempEffectActive(effect, false);
    // 2. The quick slots' kinds.
    for (std::int32_t slot = 0; slot < charsys::NoActiveSlot; ++slot)
        slotWeaponIds[static_cast<std::size_t>(slot)] = QuickSlotWeaponId(gear[static_cast<std::size_t>(slot)]);
    // 3. The pools' maxima.
    maxHealth = baseHealth;
    maxPsi = basePsi;
    maxStamina = baseStamina;
    maxFourthPool = baseFourthPool;
    // 4. Values from levels and points.
    for (CS_SKILL& skill : skills) skill.value = static_cast<float>(skill.level);
    for (CS_SUBSKILL& sub : subSkills) {
        sub.value = static_cast<float>(sub.points);
        sub.tier = charderived_Tier(sub.value);
    }
    // 5.
    charderived_Tell(owner, MsgAppearance, std::array<std::uint8_t, 3>{4, skillLevel, combatRank});
    // 6. The worn items' effects again, the others on again; the recalculation below
    // counts the rank once.
    const std::uint8_t pending = recalcPending;
    recalcNow = 0;
    recalcPending = 0;
    BlockBuildSlots();
    RefreshAllImplantEffects();
    for (std::int32_t slot = charequip::FirstArmourSlot; slot <= charequip::LastArmourSlot; ++slot)
        RefreshArmourEffect(slot);
    for (CS_TEMPEFFECT* effect : tempEffects) {
        const std::uint8_t kind = effect->GetKind();
        // Effects that are already on, such as those just refreshed for worn items, are passed
        // over so that they do not count twice.
        if (kind != 4 && kind != 6 && kind != 7 && !effect->IsActive()) SetTempEffectActive(effect, true);
    }
    drugEnergy = energy;
    recalculatingEffects = wasRecalculating;
    recalcPending = static_cast<std::uint8_t>(recalcPending | pending);
    // 7.
    SendFactionFlags();
    RebuildZoneEffects();
    // 8.
    charderived_Tell(owner, MsgState, STATEREPORT{23, wocSkill, wocLevel});
    // 9.
    RecalcCharacter();
    spiritlight = 255;
    UpdateSpiritlight();
    SendContactList();
    RecalcHealthPool();
    RecountLoad();
    // 10.
    TellPools();
    // 11. A revived character comes back with 60 % of its health.
    if (revived) {
        // With a maximum of 300 the zones become 63, 81 and 36. Each zone gets at least 5, so a
        // tiny maximum does not leave one near zero. This has to precede UpdateHealth, which adds
        // the zones up and reports them.
        healthHead = std::max(maxHealth * 0.6f * 0.35f, 5.0f);
        healthTorso = std::max(maxHealth * 0.6f * 0.45f, 5.0f);
        healthLegs = std::max(maxHealth * 0.6f * 0.2f, 5.0f);
    }
    // 12.
    UpdateHealth();
    UpdateDrugEnergy();
    // 13.
    if (activeSlot != charsys::NoActiveSlot) {
        // The server queues the command for the slot before activating it again, which refreshes
        // the weapon values against the new skills.
        if (IsServer() && commands) commands->AddActivateSlot(static_cast<std::uint16_t>(activeSlot));
        ActivateSlot(activeSlot);
    }
    // 14.
    if (dead && owner) owner->ProcessMessage(MsgDead, 0, nullptr);
    // 15.
    UpdateGender();
    // 16.
    float cap = DefaultResistanceCap;
    const std::int32_t professionKind = GetProfessionClass();
    if (professionKind >= 0 && professionKind <= 3) {
        // The settings lie side by side: profession kinds 0 to 3 take the base plus their number,
        // and kind 3 moves on to base + 4 when check C passes. Any other kind keeps the default
        // cap.
        const std::int32_t setting =
            SettingResistanceCap + professionKind + (professionKind == 3 && charderived_CheckC(*this) ? 1 : 0);
        cap = GetCharSetting(setting, 0.0f);
    }
    charderived_Tell(owner, MsgResistanceCap, cap);
}
