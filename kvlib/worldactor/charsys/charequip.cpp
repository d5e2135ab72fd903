/*
 * Decides whether a character may use an item, places armour in gear slots and turns worn implants
 * and armour into temporary effects that carry their stat modifiers. CanUseItem checks an item's
 * condition and type, fetches its requirement list and leaves the comparison to MeetsRequirements.
 * Gear and tempEffects are the shared state: a worn item's effect is found again by its kind plus
 * the gear slot number stored as effect id. The refresh methods remove that effect before building
 * it anew, so calling them twice does not stack modifiers. They do not ask whether the item may be
 * worn; PutArmour and the rechecks do that.
 */
#include "worldactor/charsys/charequip.h"

#include <cmath>
#include <vector>

#include "definitions/definitions.h"
#include "fx/worldgfx.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/itemlookups.h"
#include "worldactor/charsys/itemproperty.h"

namespace {

// A null context counts as unrestricted.
bool charequip_Mode3(const HOSTCONTEXT* context) {
    return context && context->renderMode == charequip::GameModeRestricted;
}

// An unknown type id gives 0, which equals none of the item type constants compared here (1, 4 and
// 9).
std::int32_t charequip_ItemType(std::int32_t typeId) {
    const Def::Item* def = FindItemDef(typeId);
    return def ? static_cast<std::int32_t>(def->Type) : 0;
}

bool charequip_IsImplantSlot(std::int32_t slot) {
    return slot >= charequip::FirstImplantSlot && slot <= charequip::LastImplantSlot;
}
bool charequip_IsArmourSlot(std::int32_t slot) {
    return slot >= charequip::FirstArmourSlot && slot <= charequip::LastArmourSlot;
}

// A skill comparison: the value against v less a tenth, so 39.95 meets 40.
bool charequip_Meets(float value, float scale, std::uint16_t v) {
    // A requirement of 0 is met by a value of 0, since the limit is then -0.1.
    return value * scale >= static_cast<float>(v) - 0.1f;
}

}  // namespace

namespace charequip {

// Types 1 to 6 each have a slot of their own, while 7 and 8 share one, so only one of those two
// can be worn at a time.
std::int32_t ArmourSlotForType(std::int32_t type) {
    switch (type) {
    case 1: return 40;
    case 2: return 41;
    case 3: return 42;
    case 4: return 43;
    case 5: return 44;
    case 6: return 45;
    case 7:
    case 8: return BodyArmourSlot;
    case 9: return SpecialArmourSlot;
    default: return -1;
    }
}

// Does nothing without a context, a world or effects switched on. The sound object belongs to this
// function until AddWorldGfx accepts it; a refused one is deleted here.
void PlayCharSound(HOSTCONTEXT* context, std::uint16_t soundId) {
    WORLDMGR* world = context && context->effectsOn ? context->worldManager : nullptr;
    if (!world) return;
    WORLDGFX* sound = CreateSoundFx(context, soundId, 1, 0, nullptr, SoundRange, 0, 1.0f, 1.0f);
    if (sound && !world->AddWorldGfx(sound, false)) delete sound;
}

// Keeps a small modifier from shrinking below one whole point: 1 scaled by 0.75 goes back to 1,
// while 2 scaled to 1.5 stays 1.5 and 0 stays 0.
float ForceWholeValue(float value) {
    if (value > 0.0f && value < 1.0f) return 1.0f;
    if (value < 0.0f && value > -1.0f) return -1.0f;
    return value;
}

}  // namespace charequip

// ---- requirements

bool FULLCHARSYSTEM::CanUseItem(std::int32_t typeId, const CS_BASEITEMDATA* item) {
    // Without an item record the condition tests are skipped, so a bare type id can be asked about
    // too. This test comes before the starter implant's exemption, so that implant is also refused
    // once its condition is 0.
    if (item && item->GetConditionCount() > 0 && item->GetCondition(0) == 0) return false;
    const std::int32_t type = charequip_ItemType(typeId);
    // An implant or armour piece with no condition values at all is refused. The rechecks rely on
    // this to find the old items they renew.
    if (item && typeId != charequip::FreeImplantType &&
        (type == charequip::ItemTypeImplant || type == charequip::ItemTypeArmour) && item->GetConditionCount() == 0)
        return false;
    // While the lock count is not 0 every weapon is refused, whatever its requirements.
    if (type == charequip::ItemTypeWeapon && weaponLockCount != 0) return false;
    // The starter implant is worn whatever its list asks: the offline character starts
    // with it long before it could meet the list.
    if (typeId == charequip::FreeImplantType) return true;
    ITEMQUERY_REQUIREMENTS query{};
    query.type = typeId;
    query.item = item;
    if (GetItemProperty(context, ITEMPROPERTY_REQUIREMENTS, sizeof query, &query)) {
        // The exemption holds only when the list could be fetched; otherwise this type follows the
        // rule for items without a list.
        if (typeId == charequip::UncheckedListType) return true;
        // The cap keeps the loop within the query's arrays. A negative count passes through it and
        // is refused by MeetsRequirements.
        const std::int32_t count = query.count < itemlookups::MaxRequirements ? query.count : itemlookups::MaxRequirements;
        return MeetsRequirements(count, query.targets, query.values, type == charequip::ItemTypeWeapon);
    }
    // An item without a requirement list is usable in every mode but the restricted one.
    return !charequip_Mode3(context) || typeId == charequip::FreeImplantType;
}

bool FULLCHARSYSTEM::CanUseItemRecord(const CS_BASEITEMDATA* item) {
    return item && CanUseItem(item->GetType(), item);
}

// Every entry must pass, and the first that fails ends the check. Outside the restricted mode an
// empty list passes.
bool FULLCHARSYSTEM::MeetsRequirements(std::int32_t count, const std::uint32_t* ids, const std::uint16_t* values,
                                       bool) {
    if (count < 0 || (count > 0 && (!ids || !values))) return false;
    const bool mode3 = charequip_Mode3(context);
    if (mode3) {
        // In the restricted mode the list must name id 2030 before anything else is compared, so
        // an empty list fails. Outside that mode id 2030 itself fails below, which ties an item
        // listing it to the restricted mode.
        bool listed = false;
        for (std::int32_t i = 0; i < count; ++i) listed = listed || ids[i] == 2030;
        if (!listed) return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t id = ids[i];
        const std::uint16_t v = values[i];
        bool pass = true;
        if (id < 1000) {
            // Ids below 1000 are sub-skill indices. One beyond the record's sub-skills passes
            // instead of failing, and the bounds are tested first so that the array is not read
            // outside its range.
            const auto index = static_cast<std::int32_t>(id);
            pass = index >= subSkillCount || static_cast<std::size_t>(index) >= subSkills.size() ||
                   charequip_Meets(subSkills[id].value, skillFactorScale, v);
        } else if (id < 1100) {
            // Ids 1000 to 1099 are skill indices plus 1000, so 1003 asks for skill 3. An index
            // beyond the record passes here as well.
            const auto index = static_cast<std::int32_t>(id - 1000);
            pass = index >= skillCount || static_cast<std::size_t>(index) >= skills.size() ||
                   charequip_Meets(skills[static_cast<std::size_t>(index)].value, skillFactorScale, v);
        } else if (id < 2000) {
            pass = true;
        } else {
            switch (id) {
            // The value works as a switch: anything but 0 asks for the malus to be on, 0 asks for
            // it to be off.
            case 2000: pass = v != 0 ? malusEnabled != 0 : malusEnabled == 0; break;
            case 2001: pass = stat3501Value >= v; break;
            case 2002: pass = v == factionId; break;
            // The value is the loss of skill scale still tolerated, with half a point of slack: 20
            // needs a scale of at least 79.5 percent.
            case 2003: pass = skillScalePercent + 0.5f >= 100.0f - static_cast<float>(v); break;
            case 2004: {
                const Def::Profession* profession = FindProfessionDef(static_cast<std::int32_t>(charClass));
                // Without a profession only a required class of 0 passes.
                pass = profession ? static_cast<std::int32_t>(profession->CharacterClass) == v : v == 0;
                break;
            }
            case 2011:
            case 2012:
            case 2013:
            case 2014:
            // Ids 2011 to 2015 stand for WoC kinds 1 to 5: 2013 with value 2 needs kind 3 chosen
            // and a level of 2 or more.
            case 2015: pass = wocSkill == id - 2010 && wocLevel >= v; break;
            case 2020: pass = requirement2020Value > 0.01f; break;
            case 2030: pass = mode3; break;
            default: pass = true; break;
            }
        }
        if (!pass) return false;
    }
    return true;
}

// ---- armour slots

bool FULLCHARSYSTEM::PutArmour(std::int32_t slot, CS_BASEITEMDATA* item) {
    // The given slot only has to be an armour slot; the piece goes where its type belongs. Type 3
    // offered to slot 46 still lands in slot 42. These early refusals show the player no text.
    if (!item || !charequip_IsArmourSlot(slot)) return false;
    const Def::Item* itemDef = FindItemDef(item->GetType());
    if (!itemDef || static_cast<std::int32_t>(itemDef->Type) != charequip::ItemTypeArmour) return false;
    const Def::Armor* armourDef = FindArmorDef(itemDef->Value1);
    if (!armourDef) return false;
    const auto type = static_cast<std::int32_t>(armourDef->Type);
    const std::int32_t target = charequip::ArmourSlotForType(type);
    if (target < 0) return false;
    CONSOLE* console = context ? context->console : nullptr;
    if (logLevel > 2 && console) console->Printf("New Armor : SlotID %i Type %i", target, type);
    // A reference into the gear array, so the assignment below fills the slot itself.
    CS_BASEITEMDATA*& place = gear[static_cast<std::size_t>(target)];
    // On true the gear slot holds the item pointer. On false nothing was stored and the item is
    // still the caller's to deal with.
    if (!place && CanUseItemRecord(item)) {
        place = item;
        UpdateLoad(nullptr, item, true);
        RefreshArmourEffect(target);
        if (target == charequip::BodyArmourSlot) RefreshArmourEffect(charequip::SpecialArmourSlot);
        if (target != charequip::SpecialArmourSlot) charequip::PlayCharSound(context, charequip::SoundEquip);
        return true;
    }
    // An occupied slot is reported first, even if the item could not be used either.
    ShowCharText(place ? charequip::TextSlotTaken : charequip::TextNotUsable, charequip::TextGroup, nullptr, 0);
    return false;
}

// ---- effects of worn items

void FULLCHARSYSTEM::RemoveImplantEffect(std::int32_t slot) {
    // Walked from the end, so that removing an entry does not shift those still to be visited.
    for (std::size_t i = tempEffects.size(); i-- > 0;) {
        CS_TEMPEFFECT* effect = tempEffects[i];
        if (effect->GetKind() == tempeffect::KindImplant && effect->GetEffectId() == slot) DeleteTempEffect(effect);
    }
}

void FULLCHARSYSTEM::RemoveArmourEffect(std::int32_t slot) {
    for (std::size_t i = tempEffects.size(); i-- > 0;) {
        CS_TEMPEFFECT* effect = tempEffects[i];
        // The kind is compared as well as the number, because an effect of another kind may carry
        // the same id.
        if (effect->GetKind() == tempeffect::KindArmour && effect->GetEffectId() == slot) DeleteTempEffect(effect);
    }
}

void FULLCHARSYSTEM::RefreshImplantEffect(std::int32_t slot) {
    if (!charequip_IsImplantSlot(slot)) return;
    // Removal comes before the checks below, so an emptied slot, or one whose item is no implant,
    // ends up without an effect.
    RemoveImplantEffect(slot);
    const CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(slot)];
    if (!item) return;
    const Def::Item* itemDef = FindItemDef(item->GetType());
    if (!itemDef || static_cast<std::int32_t>(itemDef->Type) != charequip::ItemTypeImplant) return;
    const Def::Implant* implant = FindImplantDef(itemDef->Value1);
    if (!implant) return;
    const float a = GetCharSetting(38, 0.75f);
    const float b = GetCharSetting(39, 1.0f);
    const auto count = static_cast<std::int32_t>(implant->Modifiers.size());
    auto* effect = new CS_TEMPEFFECT(tempeffect::KindImplant, count, 1000.0f, 0, 0);
    effect->SetEffectId(static_cast<std::uint16_t>(slot));
    for (std::int32_t i = 0; i < effect->GetEntryCount(); ++i) {
        const auto* row = implant->Modifiers[static_cast<std::size_t>(i)];
        const std::int32_t stat = row->Target;
        float value = row->Value;
        // Stats 1 to 99 and 1001 to 1099 have a factor each; other stats keep their value. With
        // the fallback of 0.75, a modifier of 4 on stat 1005 becomes 3, and one of 1 becomes 0.75
        // and is then raised to 1.
        if (stat >= 1 && stat <= 99) value *= b;
        else if (stat >= 1001 && stat <= 1099) value *= a;
        effect->SetEntry(i, tempeffect::OpAdd, charequip::ForceWholeValue(value), static_cast<std::uint16_t>(stat));
    }
    InsertTempEffect(effect);
    // The rank is recalculated only while recalcNow is set; the armour version also does it while
    // recalcPending is set.
    if (recalcNow) UpdateCombatRank();
}

void FULLCHARSYSTEM::RefreshArmourEffect(std::int32_t slot) {
    if (!charequip_IsArmourSlot(slot)) return;
    RemoveArmourEffect(slot);
    const CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(slot)];
    if (!item) return;
    const Def::Item* itemDef = FindItemDef(item->GetType());
    if (!itemDef || static_cast<std::int32_t>(itemDef->Type) != charequip::ItemTypeArmour) return;
    const Def::Armor* armourDef = FindArmorDef(itemDef->Value1);
    if (!armourDef) return;
    const float a = GetCharSetting(36, 0.75f);
    const float b = GetCharSetting(37, 1.0f);
    float p = 1.0f;
    const Def::Profession* profession = FindProfessionDef(static_cast<std::int32_t>(charClass));
    // Picks the resistance factor by profession class; the setting numbers do not follow the class
    // order. A missing profession is treated as class 0 here, and a class outside 0 to 3 keeps the
    // factor 1.
    switch (profession ? static_cast<std::int32_t>(profession->CharacterClass) : 0) {
    case 0: p = GetCharSetting(82, 1.0f); break;
    case 1: p = GetCharSetting(83, 1.0f); break;
    case 2: p = GetCharSetting(81, 1.0f); break;
    case 3: p = GetCharSetting(84, 1.0f); break;
    default: break;
    }
    const auto type = static_cast<std::int32_t>(armourDef->Type);
    // Armour types pair up by zone, and the offset moves a general resistance stat to that zone:
    // 2203 on type 4 becomes 2223.
    const std::int32_t zone = type == 1 || type == 2 ? 10 : type == 3 || type == 4 ? 20 : type == 5 || type == 6 ? 30 : 0;
    auto resistance = [](std::int32_t stat) { return stat >= 2200 && stat <= 2299; };
    struct ENTRY {
        float value;
        std::int32_t stat;
    };
    // Rows are collected first because the number of entries is not the number of modifiers: some
    // rows are dropped and others become three entries.
    std::vector<ENTRY> made;
    for (const auto* row : armourDef->Modifiers) {
        const std::int32_t s = row->Target;
        const float v = row->Value;
        if (type >= 1 && type <= 6) {
            // Types 1 to 6 give resistances only; their other rows are dropped.
            if (resistance(s)) made.push_back({charequip::ForceWholeValue(v * p), s + zone});
        } else if (type == 7 || type == 8) {
            // Body armour keeps every row and spreads a resistance over all three zones: 8 on stat
            // 2205 with factor 1 gives 8 on each of 2215, 2225 and 2235.
            if (s >= 1 && s <= 99) made.push_back({charequip::ForceWholeValue(v * b), s});
            else if (s >= 1001 && s <= 1099) made.push_back({charequip::ForceWholeValue(v * a), s});
            else if (resistance(s))
                for (std::int32_t z : {10, 20, 30}) made.push_back({charequip::ForceWholeValue(v * p), s + z});
            else made.push_back({charequip::ForceWholeValue(v), s});
        } else if (s == charequip::SpecialArmourStat) {
            // Type 9 contributes only this one stat, without a settings factor.
            made.push_back({charequip::ForceWholeValue(v), s});
        }
    }
    // An effect is inserted even if no row was kept, so RecheckArmour counts the slot as already
    // served.
    auto* effect = new CS_TEMPEFFECT(tempeffect::KindArmour, static_cast<std::int32_t>(made.size()), 1000.0f, 0, 0);
    effect->SetEffectId(static_cast<std::uint16_t>(slot));
    for (std::int32_t i = 0; i < effect->GetEntryCount(); ++i) {
        const ENTRY& entry = made[static_cast<std::size_t>(i)];
        effect->SetEntry(i, tempeffect::OpAdd, entry.value, static_cast<std::uint16_t>(entry.stat));
    }
    InsertTempEffect(effect);
    if (recalcNow || recalcPending) UpdateCombatRank();
}

void FULLCHARSYSTEM::RefreshAllImplantEffects() {
    for (std::int32_t slot = charequip::FirstImplantSlot; slot <= charequip::LastImplantSlot; ++slot)
        RefreshImplantEffect(slot);
}

namespace {
// The re-check both kinds share: build what is missing, drop or renew what may no longer be worn.
template <class REFRESH, class REMOVE>
void charequip_Recheck(FULLCHARSYSTEM& record, std::int32_t first, std::int32_t last, std::uint8_t kind,
                       REFRESH refresh, REMOVE remove) {
    // Filled before any slot is handled, because refresh and remove change tempEffects and must
    // not run while it is being iterated. The range test on the id keeps the index inside the
    // array.
    bool owned[charsys::GearSlotCount] = {};
    for (const CS_TEMPEFFECT* effect : record.tempEffects)
        if (effect->GetKind() == kind && effect->GetEffectId() >= first && effect->GetEffectId() <= last)
            owned[effect->GetEffectId()] = true;
    for (std::int32_t slot = first; slot <= last; ++slot) {
        CS_BASEITEMDATA*& item = record.gear[static_cast<std::size_t>(slot)];
        // Only filled slots are handled, so taking an item out needs its own refresh or remove
        // call to end the effect.
        if (!item) continue;
        const bool usable = record.CanUseItemRecord(item);
        if (usable && !owned[slot]) {
            refresh(slot);
        } else if (!usable && owned[slot]) {
            // With condition values present, the refusal has a current cause, such as a worn-out
            // condition or an unmet requirement. The effect goes, but the item stays in its slot.
            if (item->GetConditionCount() > 0) {
                remove(slot);
                continue;
            }
            // Worn before condition values existed: a fresh item of the type keeps the effect.
            CS_BASEITEMDATA* renewed = CS_BASEITEMDATA::CreateNewItem(record.GetContext(), item->GetType(), 0.0f, 0.5f, 0);
            // Both condition values are written below, so the new item must have at least two.
            // Otherwise the old item stays and only its effect is removed.
            if (!renewed || renewed->GetConditionCount() < 2) {
                delete renewed;
                remove(slot);
                continue;
            }
            renewed->SetCondition(0, 255);
            renewed->SetCondition(1, 255);
            // The old item is deleted only once its replacement is ready; pointers to it held
            // elsewhere end here. The existing effect is kept, and as the new item has condition
            // values, a later recheck judges it like any other.
            delete item;
            item = renewed;
        }
    }
}
}  // namespace

void FULLCHARSYSTEM::RecheckImplants() {
    charequip_Recheck(
        *this, charequip::FirstImplantSlot, charequip::LastImplantSlot, tempeffect::KindImplant,
        [this](std::int32_t slot) { RefreshImplantEffect(slot); }, [this](std::int32_t slot) { RemoveImplantEffect(slot); });
}

void FULLCHARSYSTEM::RecheckArmour() {
    charequip_Recheck(
        *this, charequip::FirstArmourSlot, charequip::LastArmourSlot, tempeffect::KindArmour,
        [this](std::int32_t slot) { RefreshArmourEffect(slot); }, [this](std::int32_t slot) { RemoveArmourEffect(slot); });
}
