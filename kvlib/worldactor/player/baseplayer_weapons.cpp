// The weapon in hand and its hand-over under the weapon lock, the weapon put away that
// finishes being put away until the next change, and the quick-slot weapons shown in
// holsters on the body.
//
// Only the hand-over runs under the lock: the creation, drawing and the per-frame step
// of a weapon happen outside it, so a weapon that calls back into the player (or a
// reader on another thread) never waits on a factory.
#include <cstddef>
#include <cstdio>

#include "base/csection.h"
#include "definitions/actorrscmgr.h"
#include "definitions/definitions.h"
#include "definitions/itemdefs.h"
#include "definitions/weapondefs.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/actorobject.h"
#include "gamebase/weaponfactory.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/weapon/weapon.h"

namespace {

// The character-system queries the quick slots are read with (message 108).
constexpr std::uint16_t baseplayer_weapons_QuickSlotItem = 20;
constexpr std::uint16_t baseplayer_weapons_ActiveQuickSlot = 25;
constexpr std::int32_t baseplayer_weapons_QuickSlots = 10;
// The active slot query starts with this value as its answer, so a query nobody answers reads as
// no active slot.
constexpr std::uint32_t baseplayer_weapons_NoSlot = 0xFFFFFFFF;
constexpr std::int32_t baseplayer_weapons_WeaponItem = 1;
constexpr std::int32_t baseplayer_weapons_SideHolster = 0x1;
constexpr std::int32_t baseplayer_weapons_BackHolster = 0x2;
constexpr std::int32_t baseplayer_weapons_HolsterRenderFlags = 1;

constexpr const char* baseplayer_weapons_Bones[BASEPLAYER::HolsterSlots] = {"RHOLSTER", "LHOLSTER", "BHOLSTER"};

// The 24-byte quick-slot item query: u16 20, u32 slot at 4, the item out at 8.
struct baseplayer_weapons_ItemQuery {
    std::uint16_t query = baseplayer_weapons_QuickSlotItem;
    std::uint32_t slot = 0;
    CS_BASEITEMDATA* item = nullptr;
    std::uint64_t spare = 0;
};
// The query travels as a bare pointer and size, so its layout is part of the message; the item
// pointer at 8 followed by 8 spare bytes makes 24 only with 64-bit pointers.
static_assert(sizeof(baseplayer_weapons_ItemQuery) == 24 && offsetof(baseplayer_weapons_ItemQuery, slot) == 4 &&
              offsetof(baseplayer_weapons_ItemQuery, item) == 8);

// The weapon id a quick-slot item carries; 0 for anything but a weapon item.
std::int32_t baseplayer_weapons_ItemWeapon(const CS_BASEITEMDATA* item) {
    if (!item) return 0;
    const Def::Item* row = FindItemDef(item->GetType());
    if (!row || static_cast<std::int32_t>(row->Type) != baseplayer_weapons_WeaponItem) return 0;
    return row->Value1;
}

// Holds the section for the length of a scope, so early returns leave it too. Copying is deleted
// because a second destructor would leave the section twice.
class baseplayer_weapons_Lock {
public:
    explicit baseplayer_weapons_Lock(CRITICAL_SECTION* section) : section(section) {
        EnterCriticalSection(section, __FILE__, __LINE__);
    }
    ~baseplayer_weapons_Lock() { LeaveCriticalSection(section, __FILE__, __LINE__); }
    baseplayer_weapons_Lock(const baseplayer_weapons_Lock&) = delete;
    baseplayer_weapons_Lock& operator=(const baseplayer_weapons_Lock&) = delete;

private:
    CRITICAL_SECTION* section;
};

}  // namespace

// The caller owns the result. Null comes back for a missing player, an id without a definition, or
// a request that produced nothing.
std::unique_ptr<WEAPON> CreatePlayerWeapon(BASEPLAYER* player, std::uint16_t weaponId) {
    if (!player) return nullptr;
    const Def::Weapon* def = FindWeaponDef(weaponId);
    if (!def) return nullptr;
    PLAYER* owner = player;
    return std::unique_ptr<WEAPON>(RequestWeapon(player->context, owner, *def, player->currentTime));
}

// Puts the old weapon away, builds the new one, hands it over, then stores the ids, activates it
// and publishes the holsters. An id without a definition leaves the hand empty, yet is still
// stored and still returns true.
bool BASEPLAYER::ChangeWeapon(std::uint16_t newWeaponId, float time) {
    const Def::Weapon* def = FindWeaponDef(newWeaponId);
    const std::uint16_t hold = def ? static_cast<std::uint16_t>(def->HoldType) : 0;
    const bool aggressive = def ? def->IsAggressive : true;
    if (!def && newWeaponId != 0 && debugLevel >= 1)
        LogMessage("@WUnknown weapon id: %u player id: %u", static_cast<unsigned>(newWeaponId),
                   static_cast<unsigned>(id));

    // The bit is cleared before anything else and comes back only once an aggressive weapon is
    // really in hand, so a failed creation leaves it off.
    SetTypeMask(static_cast<std::uint16_t>(GetTypeMask() & ~WATYPE_AGGRESSIVE));
    // From here until the hand-over GetWeapon answers null, so nobody gets the old weapon while
    // the new one is being built.
    HolsterWeapon(time);

    std::unique_ptr<WEAPON> made = def ? CreatePlayerWeapon(this, newWeaponId) : nullptr;
    WEAPON* weapon = made.get();
    {
        baseplayer_weapons_Lock lock(&weaponLock);
        // This marks the hand-over as done, not the hand as full: made may be null, which is why
        // the pointer is tested separately below.
        hasWeapon = true;
        weaponInHand = std::move(made);
    }
    if (hasWeapon) {
        bool inHand = false;
        {
            baseplayer_weapons_Lock lock(&weaponLock);
            inHand = weaponInHand != nullptr;
        }
        if (inHand && aggressive) SetTypeMask(static_cast<std::uint16_t>(GetTypeMask() | WATYPE_AGGRESSIVE));
    }

    // HolsterWeapon may have set the id to 0, so it is stored after that call, and before Activate
    // so that a weapon calling back finds the new id and kind.
    weaponId = newWeaponId;
    weaponKind = hold;
    if (hasWeapon && weapon) weapon->Activate(time);
    PublishWeaponSlots();

    char line[96];
    std::snprintf(line, sizeof(line), "BASEPLAYER::ChangeWeapon() - Weapon changed to: %i player id: %d.\n",
                  static_cast<int>(newWeaponId), static_cast<int>(id));
    OutputDebugStringA(line);
    return true;
}

// A weapon leaves in two steps: from the hand to the put-away place, and from there to
// RetireWeapon at the next change. Going from A to B to C, the second change retires A while B
// takes its place.
void BASEPLAYER::HolsterWeapon(float time) {
    // Cleared before the lock is taken, so new calls of GetWeapon return null at once instead of
    // waiting.
    hasWeapon = false;
    baseplayer_weapons_Lock lock(&weaponLock);
    RetireWeapon(weaponPutAway);
    if (weaponInHand) {
        weaponId = 0;
        weaponPutAway = std::move(weaponInHand);
        weaponPutAway->EnterFirstPerson();
        weaponPutAway->Deactivate(time);
        weaponPutAway->SetPutAway();
    }
}

// Takes ownership of the weapon. The one it replaces is retired directly and skips the put-away
// place; weaponId, weaponKind and the type mask stay as they are.
void BASEPLAYER::SetWeapon(std::unique_ptr<WEAPON> weapon) {
    baseplayer_weapons_Lock lock(&weaponLock);
    hasWeapon = true;
    RetireWeapon(weaponInHand);
    weaponInHand = std::move(weapon);
}

// The caller must hold weaponLock, since retiredWeapons is changed here. A weapon in the middle of
// its update is parked instead of destroyed under its own running code; the slot is empty
// afterwards either way.
void BASEPLAYER::RetireWeapon(std::unique_ptr<WEAPON>& slot) {
    if (slot && slot->IsUpdating())
        retiredWeapons.push_back(std::move(slot));
    else
        slot.reset();
}

void BASEPLAYER::DeleteRetiredWeapons() {
    // Declared outside the locked block so that the weapons are destroyed after the lock is
    // released.
    std::vector<std::unique_ptr<WEAPON>> done;
    {
        baseplayer_weapons_Lock lock(&weaponLock);
        if (retiredWeapons.empty()) return;
        for (auto& weapon : retiredWeapons)
            if (!weapon->IsUpdating()) done.push_back(std::move(weapon));
        // The entries moved out above are now null and are dropped; weapons still updating stay
        // for a later call.
        std::erase(retiredWeapons, nullptr);
    }
}

// The pointer is borrowed and the lock covers only the read, so callers should ask again instead
// of keeping it across a weapon change.
WEAPON* BASEPLAYER::GetWeapon() {
    if (!hasWeapon) return nullptr;
    baseplayer_weapons_Lock lock(&weaponLock);
    return weaponInHand.get();
}

// Gives out the three holsters in quick-slot order, first come first served, then empties the one
// whose weapon is active and writes the result to the app state.
void BASEPLAYER::PublishWeaponSlots() {
    struct Holster {
        std::uint32_t slot = 15;  // the quick slot it came from; 15: none
        std::uint16_t weapon = NoId;
    };
    Holster taken[HolsterSlots];
    for (std::int32_t i = 0; i < baseplayer_weapons_QuickSlots; ++i) {
        // A fresh query for each slot keeps the item null when nobody answers, so an earlier
        // slot's item is never counted twice.
        baseplayer_weapons_ItemQuery query;
        query.slot = static_cast<std::uint32_t>(i);
        ProcessMessage(WAMSG_QUERY, sizeof(query), &query);
        const std::int32_t weapon = baseplayer_weapons_ItemWeapon(query.item);
        if (weapon == 0) continue;
        const Def::Weapon* def = FindWeaponDef(weapon);
        const std::int32_t flags = def ? static_cast<std::int32_t>(def->AttachmentFlags) : 0;
        int into = -1;
        // A weapon with both flags counts as a side weapon and never falls back to the back
        // holster. Side weapons in slots 0, 2 and 5 give right 0 and left 2, while 5 is not shown.
        if (flags & baseplayer_weapons_SideHolster) {
            if (taken[HolsterRight].weapon == NoId)
                into = HolsterRight;
            else if (taken[HolsterLeft].weapon == NoId)
                into = HolsterLeft;
        } else if (flags & baseplayer_weapons_BackHolster) {
            if (taken[HolsterBack].weapon == NoId) into = HolsterBack;
        }
        if (into >= 0) taken[into] = Holster{static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(weapon)};
        if (taken[0].weapon != NoId && taken[1].weapon != NoId && taken[2].weapon != NoId) break;
    }

    CTRLQUERYRECORD active{baseplayer_weapons_ActiveQuickSlot, baseplayer_weapons_NoSlot};
    ProcessMessage(WAMSG_QUERY, sizeof(active), &active);
    // The active weapon is removed only after all places are given, so the others do not shift:
    // with slot 2 active the left holster empties and the weapon from slot 5 does not move up.
    if (active.answer != baseplayer_weapons_NoSlot) {
        for (Holster& holster : taken)
            if (holster.weapon != NoId && holster.slot == active.answer) {
                holster = Holster{};
                break;
            }
    }

    if (!appState) return;
    // Empty holsters are published as NoId, the value SetHolster takes as clear. A float holds
    // every 16-bit id exactly.
    for (int i = 0; i < HolsterSlots; ++i)
        appState->SetValue(static_cast<BYTE>(PlayerApp::ValueHolster0 + i), static_cast<float>(taken[i].weapon));
}

ACTOROBJECT* BASEPLAYER::GetHolster(int slot) const {
    return slot >= 0 && slot < HolsterSlots ? holsters[slot].get() : nullptr;
}

std::uint16_t BASEPLAYER::GetHolsterModelId(int slot) const {
    return slot >= 0 && slot < HolsterSlots ? holsterIds[slot] : NoId;
}

void BASEPLAYER::SetHolster(int slot, std::uint16_t holsterWeapon) {
    if (slot < 0 || slot >= HolsterSlots) return;
    if (holsterWeapon == NoId) {
        holsters[slot].reset();
        holsterIds[slot] = NoId;
        return;
    }
    const Def::Weapon* def = FindWeaponDef(holsterWeapon);
    std::int32_t model = -1;
    kvVector3 angles{0, 0, 0};
    // The offsets are refreshed before the early return for an unchanged model, because two
    // weapons can share a model and still hang differently.
    holsterOffsets[slot] = kvVector3{0, 0, 0};
    holsterAdjustments[slot] = 0.0f;
    if (def) {
        model = def->AttachmentModelId;
        angles = def->AttachmentAngle;
        holsterOffsets[slot] = def->AttachmentDelta;
        holsterAdjustments[slot] = def->AttachmentAdjustment;
    }
    ACTORRSCMGR* actors = context ? context->actorManager : nullptr;
    // The range check comes before the cast to WORD, so no id is cut short; the -1 of a missing
    // definition fails here as well.
    const bool known = model >= 0 && model < NoId && actors &&
                       actors->HasEntry(static_cast<WORD>(model), HolsterGroup);
    if (known && holsterIds[slot] == model && holsters[slot]) return;
    // The old object and its id go first, so a failed Create leaves an empty holster rather than
    // an id without an object.
    holsters[slot].reset();
    holsterIds[slot] = NoId;
    if (!known) return;
    auto holder = std::make_unique<ACTOROBJECT>(context);
    if (!holder->Create(static_cast<WORD>(model), HolsterGroup, static_cast<BASEWORLDACTOR*>(this),
                        baseplayer_weapons_HolsterRenderFlags, 0, 0, HolsterScale, position, angles))
        return;
    holsters[slot] = std::move(holder);
    holsterIds[slot] = static_cast<std::uint16_t>(model);
}

void BASEPLAYER::UpdateHolsters() {
    const std::int32_t flags = body ? body->GetRequestedRenderFlags() : 0;
    for (auto& holder : holsters)
        if (holder) holder->SetRenderFlags(flags);
    bool visible = !(GetTypeMask() & WATYPE_HIDDEN) && !(context && context->renderMode == 3);
    if (visible && (moveFlags & MOVEFLAG_SEATED)) visible = IsRiderVisible();
    for (int slot = 0; slot < HolsterSlots; ++slot) {
        ACTOROBJECT* holder = holsters[slot].get();
        if (!holder) continue;
        kvTransform bone;
        // A holster that cannot be placed gets flag 0 and is not animated, but its object is kept
        // for the frame in which the bone is found again.
        if (!visible || !body || !body->FindPartBone(2, baseplayer_weapons_Bones[slot], bone)) {
            holder->SetActorsFlag(0);
            continue;
        }
        const kvVector3& delta = holsterOffsets[slot];
        kvVector3 offset = delta;
        // The sides mirror each other in X, and only the left adds the adjustment. A delta of 4
        // with an adjustment of 1 gives -4 on the right, 5 on the left and 4 on the back.
        if (slot == HolsterRight)
            offset.X = -delta.X;
        else if (slot == HolsterLeft)
            offset.X = delta.X + holsterAdjustments[slot];
        kvVector3 turned;
        // The offset is given in the bone's own axes, so it is turned by the bone before being
        // added to its translation.
        kvTransform_Rotate(&bone, &offset, &turned);
        kvVector3_Add(&bone.Translation, &turned, &bone.Translation);
        holder->SetActorsFlag(1);
        holder->Animate(bone, motionClock);
    }
}

void BASEPLAYER::UpdateWeaponEffects(float time, float dt, const kvVector3& eye, const kvVector3& angles) {
    if (WEAPON* weapon = GetWeapon()) weapon->UpdateGfx(time, dt, eye, angles);
}
