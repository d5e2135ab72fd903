/*
 * Applies timed effects to a character and keeps them in one ordered list, and also handles weapon
 * mod toggles, quick slots, the add-item command and the object log header. An effect request
 * passes through ApplyTempEffect, which refuses it, merges it with an active effect or builds a
 * new one, sends it on when running as server and hands it to InsertTempEffect. The list owns its
 * effects: InsertTempEffect takes over the pointer and switches the effect on, and
 * DeleteTempEffect switches it off and frees it. Slot activation ends in a quick slot change, in a
 * used-up health item or in UseDrug, depending on the weapon id stored for the slot.
 */
#include "worldactor/charsys/chareffects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "definitions/definitions.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "platform/win32/kernel.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charequip.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayer.h"

namespace {

// Message blocks are plain byte arrays whose fields may sit at any offset, so values are copied
// with memcpy instead of being read through a cast pointer, which could break alignment and
// aliasing rules.
template <class T>
T chareffects_Get(const void* data, std::size_t offset) {
    T value{};
    std::memcpy(&value, static_cast<const std::uint8_t*>(data) + offset, sizeof value);
    return value;
}
template <class T>
void chareffects_Put(void* data, std::size_t offset, T value) {
    std::memcpy(static_cast<std::uint8_t*>(data) + offset, &value, sizeof value);
}

}  // namespace

namespace chareffects {

// A and C exclude each other, and so do B and D; 0 means the id conflicts with nothing.
// ApplyTempEffect uses the letter minus 'A' as an index into an array of four, so a fifth letter
// needs a larger array there. 4037 lies just past the D range and forms group C alone.
char EffectGroup(std::int32_t id) {
    switch (id) {
    case 4004:
    case 4008: return 'A';
    case 4003:
    case 4009:
    case 4012:
    case 4013:
    case 4020:
    case 4021: return 'B';
    case 4037: return 'C';
    default: return id >= 4031 && id <= 4036 ? 'D' : 0;
    }
}

}  // namespace chareffects

// ---- the effect list

void FULLCHARSYSTEM::InsertTempEffect(CS_TEMPEFFECT* effect) {
    if (!effect) return;
    // This effect is never listed: it is switched off and freed at once. A caller must therefore
    // treat its pointer as gone after the call, whatever the id was.
    if (effect->GetEffectId() == chareffects::SilentEffect) {
        SetTempEffectActive(effect, false);
        delete effect;
        return;
    }
    SetTempEffectActive(effect, true);
    // The list is ordered by effect id, then by length, and an equal entry goes behind those
    // already there. With (4002, 10 s) and (4002, 30 s) listed, a new (4002, 10 s) lands between
    // them.
    auto place = std::find_if(tempEffects.begin(), tempEffects.end(), [effect](const CS_TEMPEFFECT* listed) {
        return listed->GetEffectId() > effect->GetEffectId() ||
               (listed->GetEffectId() == effect->GetEffectId() && listed->GetLength() > effect->GetLength());
    });
    tempEffects.insert(place, effect);
}

void FULLCHARSYSTEM::DeleteTempEffect(CS_TEMPEFFECT* effect) {
    // The search compares pointers only, so an effect that is not listed is neither read nor
    // freed. The entry leaves the list before it is switched off, so SetTempEffectActive already
    // sees the list without it.
    auto found = std::find(tempEffects.begin(), tempEffects.end(), effect);
    if (found == tempEffects.end()) return;
    tempEffects.erase(found);
    if (effect->IsActive()) SetTempEffectActive(effect, false);
    delete effect;
}

// s is the strength and len the length of the new effect. The steps run from refusal to creation,
// and each early return leaves the request without a new effect of its own. Both values may be
// changed by step 4 before the effect is built from them.
void FULLCHARSYSTEM::ApplyTempEffect(std::int32_t id, float s, float len, std::int32_t caster, std::int16_t source) {
    using namespace chareffects;
    // Without an owner the id is 0, so a caster of 0 then counts as the character itself in the
    // comparisons below.
    const std::int32_t ownerId = owner ? static_cast<std::int32_t>(owner->GetActorId()) : 0;
    // The strength the player has now from the effect; false ends the operation.
    auto askPlayer = [this, id](float* strength) {
        // Question and answer share this block: the effect number relative to PsiBase goes in at
        // offset 8, and the strength is read back from offset 12. No owner or a refused message
        // gives false, and the callers then give up with the old effect untouched.
        std::uint8_t query[24] = {};
        chareffects_Put<std::int32_t>(query, 8, id - PsiBase);
        if (!owner || !owner->ProcessMessage(MsgPlayerEffect, sizeof query, query)) return false;
        *strength = chareffects_Get<float>(query, 12);
        return true;
    };
    auto active = [this](std::int32_t effectId) -> CS_TEMPEFFECT* {
        // Effects are stored under the absolute value of a drug's Type, but the lookup uses the
        // signed one. A drug of Type -5 thus finds nothing here and is added beside an active one
        // stored as 5. Overdose effects are skipped because their kind differs.
        if (effectId < 0) return nullptr;
        for (CS_TEMPEFFECT* effect : tempEffects)
            if (effect->GetKind() == tempeffect::KindTemporary && effect->GetEffectId() == effectId) return effect;
        return nullptr;
    };

    // 1. Groups that do not go together.
    bool present[4] = {};
    // Only temporary effects count for the conflicts; an overdose effect blocks nothing.
    for (const CS_TEMPEFFECT* effect : tempEffects)
        if (effect->GetKind() == tempeffect::KindTemporary)
            if (const char group = EffectGroup(effect->GetEffectId())) present[group - 'A'] = true;
    switch (EffectGroup(id)) {
    case 'A':
        // Index 2 is group C. So 4004 is refused with text 195 while 4037 is active, and in the
        // other direction 4037 is refused with text 190 while 4004 is active.
        if (present[2]) return ShowCharText(195, charequip::TextGroup, nullptr, 0);
        break;
    case 'B':
        if (present[3]) return ShowCharText(196, charequip::TextGroup, nullptr, 0);
        break;
    case 'C':
        if (present[0]) return ShowCharText(190, charequip::TextGroup, nullptr, 0);
        break;
    case 'D':
        if (present[1]) return ShowCharText(191, charequip::TextGroup, nullptr, 0);
        break;
    default: break;
    }

    // 2. Per id: made at once, or looked for first.
    bool search = true;
    if (id == 4001 || id == 4006 || id == 4007 || id == 4019) {
        // Without the search a new effect is created beside any active one of the same id, so
        // these can be present several times.
        search = false;
    } else if ((id == 4002 || id == 4010) && caster == ownerId) {
        // These two do nothing when the character casts them on itself.
        return;
    } else if (id >= StackingEffect && id <= 4036) {
        // The active stacking effect limits this whole id range. With o = 80 and s = 30 the sum is
        // 110, over 100: a foreign caster is refused, while the owner may go on as long as o is
        // below 150.
        CS_TEMPEFFECT* stacking = active(StackingEffect);
        const float o = stacking ? stacking->GetStrength() : 0.0f;
        if (stacking && s + o > 100.0f) {
            if (caster != ownerId || o >= 150.0f) return;
            if (id != StackingEffect) {
                search = false;
            } else if (stacking->GetLength() > FreshSeconds) {
                // Past this point the search stays on, so the stacking effect itself is still
                // renewed in step 4 after the warning and a possible overdose.
                ShowCharText(911, 3, nullptr, 0);
                // The overdose needs a sum above 125: 80 + 30 only shows the text, 80 + 50 = 130
                // also adds the effect.
                const Def::Drug* overdose = s + o > 125.0f ? FindDrugDef(OverdoseDrugRow) : nullptr;
                if (overdose) {
                    const auto count = std::min<std::int32_t>(static_cast<std::int32_t>(overdose->Modifiers.size()), MaxDrugEntries);
                    auto* effect = new CS_TEMPEFFECT(tempeffect::KindOverdose, count, overdose->Duration, caster, source);
                    for (std::int32_t i = 0; i < count; ++i) {
                        const auto* row = overdose->Modifiers[static_cast<std::size_t>(i)];
                        // The row's values are meant for a sum of 100 and scale with it: at 130 a
                        // modifier of 10 becomes 13.
                        effect->SetEntry(i, tempeffect::OpAdd, row->Value * (s + o) / 100.0f,
                                         static_cast<std::uint16_t>(row->Target));
                    }
                    effect->SetEffectId(static_cast<std::uint16_t>(std::abs(overdose->Type)));
                    effect->SetStrength(s + o);
                    InsertTempEffect(effect);
                }
            }
        } else if (id != StackingEffect) {
            search = false;
        }
    }

    // 3. and 4. An active effect of the same group decides.
    if (search) {
        std::int32_t group = id;
        if (id > DrugBase) {
            const Def::Drug* drug = FindDrugDef(id - DrugBase);
            // Drugs are compared by their Type, not their row, so two different rows of one Type
            // count as the same effect.
            group = drug ? drug->Type : 0;
        }
        if (CS_TEMPEFFECT* old = active(group)) {
            // A drug never replaces or extends an active one of its Type; the new dose is dropped
            // until the old effect has left the list.
            if (id > DrugBase || id == 3504) return;
            const float oldLength = old->GetLength();
            const std::int32_t oldCaster = old->GetCasterId();
            float oldStrength = 0.0f;
            bool replace = false;
            switch (id) {
            case 4002:
                if (!askPlayer(&oldStrength)) return;
                // The strength stays what the player has now and only the length can grow: 5 for
                // 30 s over an active 8 with 10 s left gives 8 for 30 s.
                s = oldStrength;
                len = std::max(len, oldLength);
                replace = true;
                break;
            case 4010:
            case 4018:
                if (!askPlayer(&oldStrength)) return;
                // Here strengths add up and the longer length wins: 5 for 10 s over an active 8
                // with 30 s gives 13 for 30 s.
                s += oldStrength;
                len = std::max(len, oldLength);
                replace = true;
                break;
            case StackingEffect:
                if (!askPlayer(&oldStrength)) return;
                // An old effect with FreshSeconds or less left adds nothing; the new one simply
                // takes its place with its own values.
                if (oldLength > FreshSeconds) {
                    s += oldStrength;
                    len = std::max(len, oldLength);
                }
                replace = true;
                break;
            case 4003:
            case 4012:
            case 4020: {
                if (!askPlayer(&oldStrength)) return;
                // Each side is weighted by who cast it, so the comparison is not by bare strength.
                // An old effect shorter than FreshSeconds gives way even to a weaker one.
                const float newWeight = caster == ownerId ? OwnerWeight : 1.0f;
                const float oldWeight = oldCaster == ownerId ? OwnerWeight : 1.0f;
                replace = oldLength < FreshSeconds || s * newWeight > oldStrength * oldWeight;
                break;
            }
            case 4004:
            case 4037: {
                if (!askPlayer(&oldStrength)) return;
                const float k = oldCaster == ownerId ? OwnerFactor : OtherFactor;
                // Three separate ways to win: stronger than the scaled old strength and at least
                // as long, an own cast over a foreign one, or an old effect that has nearly run
                // out.
                replace = (s > oldStrength * k && len >= oldLength) || (caster == ownerId && oldCaster != ownerId) ||
                          oldLength < FreshSeconds;
                break;
            }
            // For ids without a rule, such as 4008 or 4009, the active effect stays and the new
            // one is dropped.
            default: return;
            }
            if (!replace) {
                char line[256];
                std::snprintf(line, sizeof line,
                              "CHARSYSTEM::ApplyTempEffect() - Effect (Strength: %0.3f, Length: %0.3f) is not better "
                              "than the existing one (Strength: %0.3f, Length: %0.3f)! New effect ignored.\n",
                              static_cast<double>(s), static_cast<double>(len), static_cast<double>(oldStrength),
                              static_cast<double>(oldLength));
                OutputDebugStringA(line);
                return;
            }
            // The old effect is switched off before the new one is switched on, so the two never
            // act together. Its length and caster were copied earlier because the object is freed
            // here.
            DeleteTempEffect(old);
        }
    }

    // 5. Creation.
    CS_TEMPEFFECT* effect = nullptr;
    if (id >= DrugBase) {
        const Def::Drug* drug = FindDrugDef(id - DrugBase);
        if (!drug) return;
        const auto count = std::min<std::int32_t>(static_cast<std::int32_t>(drug->Modifiers.size()), MaxDrugEntries);
        effect = new CS_TEMPEFFECT(tempeffect::KindTemporary, count, len, caster, source);
        for (std::int32_t i = 0; i < count; ++i) {
            const auto* row = drug->Modifiers[static_cast<std::size_t>(i)];
            // A drug's entries take their values from the row; s is only stored as the strength of
            // the effect.
            effect->SetEntry(i, tempeffect::OpAdd, row->Value, static_cast<std::uint16_t>(row->Target));
        }
        effect->SetEffectId(static_cast<std::uint16_t>(std::abs(drug->Type)));
    } else {
        effect = new CS_TEMPEFFECT(tempeffect::KindTemporary, 1, len, caster, source);
        // Any other effect has a single entry whose target is the effect id itself.
        effect->SetEntry(0, tempeffect::OpAdd, s, static_cast<std::uint16_t>(id));
        effect->SetEffectId(static_cast<std::uint16_t>(id));
    }
    effect->SetStrength(s);

    // 6. The client mirrors it.
    if (IsServer()) {
        // The bytes are written before the insertion, because InsertTempEffect may free the
        // effect.
        std::uint8_t bytes[NetEffectBytes] = {};
        const std::int32_t length = effect->Write(bytes, sizeof bytes);
        SendCharNetMessage(NetSubTypeEffect, bytes, length);
    }
    InsertTempEffect(effect);
}

// ---- weapon mods and quick slots

void FULLCHARSYSTEM::ToggleWeaponMod(std::int32_t index) {
    if (IsPureClient()) {
        // A pure client only sends the request and leaves its own masks as they are.
        const auto mod = static_cast<std::uint8_t>(index);
        SendCharNetMessage(chareffects::NetSubTypeWeaponMod, &mod, 1);
        return;
    }
    // Taken as a byte: mods past the eighth have no bit.
    const auto bit = static_cast<std::uint8_t>(index >= 0 && index < 8 ? 1u << index : 0u);
    // A mod that is not available is forced off without sound, message or reevaluation. An index
    // outside 0 to 7 gives bit 0, ends here too and changes nothing. With available 5 and active
    // 1, index 2 makes active 5, while index 1 (bit 2) leaves it at 1.
    if (!(weaponModsAvailable & bit)) {
        weaponModsActive = static_cast<std::uint8_t>(weaponModsActive & ~bit);
        return;
    }
    CONSOLE* console = context ? context->console : nullptr;
    const bool on = !(weaponModsActive & bit);
    weaponModsActive = static_cast<std::uint8_t>(on ? weaponModsActive | bit : weaponModsActive & ~bit);
    charequip::PlayCharSound(context, on ? charequip::SoundModOn : charequip::SoundModOff);
    if (logLevel >= 3 && console) {
        console->Printf(on ? "Weapon Mod activated %i" : "Weapon Mod deactivated %i", index);
        console->Printf("WM %i, AM %i", static_cast<int>(weaponModsAvailable), static_cast<int>(weaponModsActive));
    }
    // The player actor receives only mods that are both available and active, so a leftover active
    // bit has no effect there.
    std::uint8_t mods = static_cast<std::uint8_t>(weaponModsAvailable & weaponModsActive);
    if (owner) owner->ProcessMessage(chareffects::MsgWeaponMods, 1, &mods);
    ReevaluateWeapon();
}

// True means the slot request was carried out, or the character is dead and nothing was done.
// Using a health item or a drug returns false, since no slot becomes active.
bool FULLCHARSYSTEM::ActivateSlot(std::int32_t n) {
    using namespace chareffects;
    // The slot comes from a command; a negative one names no slot.
    if (n < 0) return false;
    // Any number past the quick slots clears the active slot and counts as success.
    if (n >= charsys::QuickSlotCount) {
        ActivateQuickSlot(charsys::NoActiveSlot);
        return true;
    }
    if (n == SlotEmptyHands) {
        if (context && context->renderMode == charequip::GameModeRestricted) return false;
        if (weaponLockCount == 0) {
            ActivateQuickSlot(SlotEmptyHands);
            return true;
        }
        // The server refuses silently; the text appears only where the code does not run as
        // server.
        if (!IsServer()) ShowCharText(155, charequip::TextGroup, nullptr, 0);
        return false;
    }
    CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(n)];
    if (item && !CanUseItem(item->GetType(), item)) return false;
    CONSOLE* console = context ? context->console : nullptr;
    if (logLevel > 2 && console) console->Printf("SRV activate slot: %i", n);
    if (dead) return true;
    const std::int32_t weaponId = slotWeaponIds[static_cast<std::size_t>(n)];
    if (weaponId < WeaponIdLimit) {
        std::uint8_t state[4] = {};
        chareffects_Put<std::uint16_t>(state, 0, 5);
        // The player actor answers in the second 16-bit value of the same block; anything but 0
        // there refuses the switch. A message that is not handled does not block it.
        if (owner && owner->ProcessMessage(MsgPlayerState, sizeof state, state) &&
            chareffects_Get<std::uint16_t>(state, 2) != 0)
            return false;
        return ActivateQuickSlot(n);
    }
    if (weaponId == HealthItemId) {
        if (logLevel > 2 && console) console->Print("FULLCHARSYSTEM : Used health");
        if (item) {
            // The item's load is the amount healed, so it must be read before the item is taken
            // out of the gear and freed on the next line.
            HealZones(static_cast<float>(item->GetLoad()));
            delete RemoveGearItem(n);
        }
    } else if (weaponId == DrugItemId) {
        if (logLevel > 2 && console) console->Print("FULLCHARSYSTEM : Used drugs");
        UseDrug(ContainerGear, n);
    }
    return false;
}

void FULLCHARSYSTEM::ApplyActivateSlotCommand(std::int32_t slot) {
    if (context && context->console) context->console->Printf("Activate slot %i", slot);
    ActivateSlot(slot);
}

bool FULLCHARSYSTEM::ApplyAddItemCommand(std::int32_t container, std::uint16_t position, CS_BASEITEMDATA* item,
                                         std::int32_t extra) {
    using namespace chareffects;
    CONSOLE* console = context ? context->console : nullptr;
    switch (container) {
    case ContainerGear:
        if (logLevel > 2 && console) console->Printf("add item TargetslotID %i", static_cast<int>(position));
        return PutGearItem(position, item);
    case ContainerInventory: {
        // A negative extra appends at the end of the inventory; otherwise extra is the index to
        // use.
        const std::int32_t index = extra >= 0 ? extra : static_cast<std::int32_t>(inventory.size());
        // position packs two bytes, low byte first: 0x0302 is passed as 2 and 3.
        if (PutInventoryItem(index, static_cast<std::uint8_t>(position & 0xFF), static_cast<std::uint8_t>(position >> 8),
                             item, true))
            return true;
        // The log line reads the item's type and so has to come before the delete.
        LogMessage("ApplyAddItemCommand: inventory entry %d refused, item %d deleted", index, item ? item->GetType() : 0);
        delete item;
        return false;
    }
    case ContainerWorld: return PutWorldContainerItem(position, item);
    case ContainerTrade: return PutTradeItem(position, item);
    case ContainerTradePartner: return PutTradePartnerItem(position, item);
    case ContainerVault: return PutVaultKeeperItem(position, item);
    default:
        // Nothing takes it: it must not outlive the command.
        LogMessage("ApplyAddItemCommand: unknown container %d, item %d deleted", container, item ? item->GetType() : 0);
        delete item;
        return false;
    }
}

// ---- the object log

void FULLCHARSYSTEM::SetObjectLog(std::shared_ptr<OBJECTLOG> log) {
    // An empty pointer switches the log off. The parameter is empty after the move, so only the
    // member may be used from here on. The lines written below are a snapshot of the values at
    // this moment.
    objectLog = std::move(log);
    if (!objectLog) return;
    objectLog->Write(true, "Character System: ObjectLog successfully activated!");
    objectLog->Write(false, "CharID: %i\tClass: %i\tGender: %i", charId, static_cast<int>(charClass),
                     static_cast<int>(gender));
    objectLog->Write(false, "Skill: %i\tCombatSkill: %i\tMidSkill: %i", static_cast<int>(skillValue),
                     static_cast<int>(combatRank), static_cast<int>(skillLevel));
    objectLog->Write(false, "FactionID: %i\tSympathy: %i", static_cast<int>(factionId), sympathy);
    objectLog->Write(false, "WoC-Skill: %i\nWoC-Level: %i", static_cast<int>(wocSkill), static_cast<int>(wocLevel));
    objectLog->Write(false, "Load: %0.3f/%0.3f", static_cast<double>(load), static_cast<double>(maxLoad));
}
