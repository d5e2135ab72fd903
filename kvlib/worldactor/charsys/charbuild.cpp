/*
 * Runs a character's builds from start to end: the item in a slot decides what is built, a timer
 * counts down, and the end uses up the work slots and places the result. The methods share the
 * build fields, above all buildType, where TypeNone means idle. StartBuild picks a start method
 * and blocks the slots, UpdateBuild runs the timer and calls the matching finish method, and
 * StopBuild or ApplyEndBuild returns to idle. StartBuildAndTell, StopBuild and EndBuild also queue
 * commands, while the methods named for a command apply a start or end that was received.
 */
#include "worldactor/charsys/charbuild.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "definitions/definitions.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/charequip.h"
#include "worldactor/charsys/charmoves.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/fullcharsystem.h"

// Null both for an empty slot and for a type without a definition. The helpers below turn that
// into a neutral value, so callers needn't test the item first.
const Def::Item* charbuild::DefOf(const CS_BASEITEMDATA* item) { return item ? FindItemDef(item->GetType()) : nullptr; }

// -1 keeps a missing definition apart from one whose type is 0.
std::int32_t charbuild::TypeOf(const CS_BASEITEMDATA* item) {
    const Def::Item* def = DefOf(item);
    return def ? static_cast<std::int32_t>(def->Type) : -1;
}

std::int32_t charbuild::TechOf(const CS_BASEITEMDATA* item) {
    const Def::Item* def = DefOf(item);
    return def ? def->TechLevel : 0;
}

std::int32_t charbuild::TechOfId(std::int32_t typeId) {
    const Def::Item* def = FindItemDef(typeId);
    return def ? def->TechLevel : 0;
}

std::int32_t charbuild::FlagsOf(const CS_BASEITEMDATA* item) {
    const Def::Item* def = DefOf(item);
    return def ? static_cast<std::int32_t>(def->Flags) : 0;
}

// Guards the step from double to float: NaN, infinity, negative times and those from 1.0e9 up
// become MinTime. 0 passes unchanged.
float charbuild::TimeOf(double time) {
    return std::isfinite(time) && time >= 0.0 && time < 1.0e9 ? static_cast<float>(time) : MinTime;
}

bool charbuild::IsWorkSlot(std::int32_t slot) { return slot >= charsys::WorkSlotFirst && slot <= charsys::WorkSlotLast; }

bool charbuild::IsImplantSlot(std::int32_t slot) { return slot >= charsys::ImplantFirst && slot <= charsys::ImplantLast; }

// The value follows two leading bytes, the second of which is the entry's length, so four bytes of
// value need a length of at least 6. memcpy copes with an unaligned address. A missing or shorter
// entry gives 0.
std::int32_t charbuild::SpecialValue(const CS_BASEITEMDATA* item, std::uint8_t kind) {
    const std::uint8_t* entry = item ? item->FindSpecial(kind) : nullptr;
    if (!entry || entry[1] < 6) return 0;
    std::int32_t value = 0;
    std::memcpy(&value, entry + 2, sizeof value);
    return value;
}

// Ends StartBuild's scan even when a start method returned false. It is one flag shared by all
// characters, so StartBuild clears it before and after the scan.
bool charbuild::StopScan = false;

charbuild::REWARD charbuild::RewardOf(std::uint8_t type) {
    // One step above 7.5 and 3.75, as the rewards have always been weighed.
    const float construction = std::bit_cast<float>(0x40F00001u);
    const float weaponMod = std::bit_cast<float>(0x40700001u);
    switch (type) {
    case TypeConstruction:
    case TypePartAssembly: return {20, construction};
    case TypeModInstall: return {20, 4.5f};
    case TypeWeaponMod: return {20, weaponMod};
    case TypeImplanting: return {23, construction};
    // A weight of 0 makes ApplyEndBuild skip the reward.
    case TypeImplantRemoval:
    case TypeRemoteImplanting: return {0, 0.0f};
    case TypeRepair: return {21, 3.0f};
    case TypeResearch:
    case TypeDataResearch: return {22, 6.0f};
    // Recipes, recycling and production land here.
    default: return {24, 6.0f};
    }
}

// Grows with the square of the skill's whole tens: skillValue 65 gives d = 6 and 36 / 60 + 0.2 =
// 0.8, so duration 10 and setting 1 make 8. A build without a result, or with a Leftover, gets a
// flat 0.1 however long it took.
float charbuild::RewardFactor(bool hasResult, std::uint16_t resultType, std::int32_t skillValue, float duration,
                              float setting) {
    if (resultType == FreeImplant && hasResult) return 0.0f;
    if (!hasResult || resultType == Leftover) return 0.1f;
    const std::int32_t d = skillValue / 10;
    return (static_cast<float>(d * d) / 60.0f + 0.2f) * duration * setting;
}

// The dispatcher: the item that decides the kind, in slot order.
bool FULLCHARSYSTEM::StartBuild(std::int32_t slot) {
    if (buildType != charbuild::TypeNone) return false;
    if (context && context->renderMode == charbuild::GameModeNoBuild) {
        ShowCharText(29, 6, nullptr, 0);
        return false;
    }
    if (slot < 0 || slot >= charsys::GearSlotCount) return false;
    std::int32_t first = slot;
    std::int32_t last = slot;
    bool scan = true;
    // Slot 0 and each work slot stand for the whole work area, so the scan covers it whichever was
    // used. A slot that is neither these nor an implant slot is looked at alone.
    if (slot == 0 || charbuild::IsWorkSlot(slot)) {
        first = charsys::WorkSlotFirst;
        last = charsys::WorkSlotLast;
    } else if (charbuild::IsImplantSlot(slot)) {
        scan = false;
        const CS_BASEITEMDATA* worn = gear[static_cast<std::size_t>(slot)];
        const Def::Item* wornDef = charbuild::DefOf(worn);
        const CS_BASEITEMDATA* source = gear[charsys::WorkSlotFirst];
        // A worn implant is taken out, while an empty implant slot gets the item from the first
        // work slot. The result of the removal is judged by buildType further down.
        if (wornDef && static_cast<std::int32_t>(wornDef->Type) == charbuild::ItemImplant && FindImplantDef(wornDef->Value1)) {
            StartImplantRemoval(slot);
        } else if (!worn && charbuild::DefOf(source)) {
            if (!StartImplanting(charsys::WorkSlotFirst, slot, source->GetType(), charbuild::DefOf(source)->Value1)) return false;
        }
    }
    bool assemblyFailed = false;
    bool constructionTried = false;
    charbuild::StopScan = false;
    // The first tool that starts a build ends the scan. One that can't start lets the next slot
    // have its turn, unless StopScan was set.
    for (std::int32_t s = first; scan && s <= last && buildType == charbuild::TypeNone && !charbuild::StopScan; ++s) {
        if (!charbuild::DefOf(gear[static_cast<std::size_t>(s)])) continue;
        bool started = false;
        switch (charbuild::TypeOf(gear[static_cast<std::size_t>(s)])) {
        case charbuild::ItemWeaponModTool: started = StartWeaponMod(s); break;
        case charbuild::ItemModTool: started = StartModInstall(s); break;
        case charbuild::ItemPlan:
            constructionTried = true;
            started = StartConstruction(s);
            break;
        case charbuild::ItemRepairTool: started = StartRepair(s); break;
        case charbuild::ItemRecipeTool: started = StartRecipe(s); break;
        case charbuild::ItemConstructionTool:
            started = StartPartAssembly(s);
            assemblyFailed = assemblyFailed || !started;
            break;
        case charbuild::ItemResearchTool: started = StartResearch(s); break;
        case charbuild::ItemRecycler: started = StartRecycling(s); break;
        default: break;
        }
        if (started) break;
    }
    charbuild::StopScan = false;
    // Success is read from buildType, which covers both the scan and the implant branch. Message
    // 83 appears when a construction tool failed and no plan was tried.
    if (buildType == charbuild::TypeNone) {
        if (assemblyFailed && !constructionTried) ShowCharText(83, 6, nullptr, 0);
        return false;
    }
    BlockBuildSlots();
    charequip::PlayCharSound(context, charbuild::SoundStart);
    return true;
}

// Needs buildType and buildTarget set beforehand, because they decide whether an implant slot is
// blocked along with the work slots.
void FULLCHARSYSTEM::BlockBuildSlots() {
    if (buildType == charbuild::TypeNone) return;
    ApplyMovementFactor(speedFactor);
    for (std::int32_t s = charsys::WorkSlotFirst; s <= charsys::WorkSlotLast; ++s)
        gearBlocked[static_cast<std::size_t>(s)] = 1;
    if ((buildType == charbuild::TypeImplanting || buildType == charbuild::TypeImplantRemoval) &&
        charbuild::IsImplantSlot(buildTarget))
        gearBlocked[buildTarget] = 1;
}

// Unblocking comes before the reset: buildType and buildTarget still tell which implant slot to
// free, and if they were cleared first it would stay blocked.
void FULLCHARSYSTEM::ClearBuildState() {
    for (std::int32_t s = charsys::WorkSlotFirst; s <= charsys::WorkSlotLast; ++s)
        gearBlocked[static_cast<std::size_t>(s)] = 0;
    if ((buildType == charbuild::TypeImplanting || buildType == charbuild::TypeImplantRemoval ||
         buildType == charbuild::TypeRemoteImplanting) &&
        charbuild::IsImplantSlot(buildTarget))
        gearBlocked[buildTarget] = 0;
    buildType = charbuild::TypeNone;
    buildDuration = 0.0f;
    buildTimeLeft = 0.0f;
    buildTarget = 0;
    buildQuality = 0;
    buildExtra = 0;
    buildLevel = 0;
}

// Takes supplies worth level * level / 2 + 1, so level 10 needs 51. With single items of load 20
// and 100, both are picked: the 20 is used up, and 31 more come from the other, which keeps 69.
// Level 0 or below and a pure client return true with nothing taken. It refuses when no supplies
// are found or the picks can't reach the need.
bool FULLCHARSYSTEM::ConsumeBuildSupplies(std::int32_t kind, std::int32_t level) {
    if (level <= 0 || IsPureClient()) return true;
    const std::int64_t needed = static_cast<std::int64_t>(level) * level / 2 + 1;
    constexpr std::size_t MostPlaces = 8;
    constexpr std::size_t MostPicks = 5;
    // The first places holding supplies of the kind, in position order.
    std::vector<std::int32_t> places;
    for (std::int32_t i = 0; i < inventoryCount && i < static_cast<std::int32_t>(inventory.size()) &&
                             places.size() < MostPlaces;
         ++i) {
        const Def::Item* def = charbuild::DefOf(inventory[static_cast<std::size_t>(i)].item);
        if (def && static_cast<std::int32_t>(def->Type) == charbuild::ItemSupplies && def->Value1 == kind)
            places.push_back(i);
    }
    if (places.empty()) return false;
    const auto itemAt = [this](std::int32_t place) { return inventory[static_cast<std::size_t>(place)].item; };
    // One item per pick, always of the smallest load still there; every pick is decided
    // before anything is taken, so a refusal costs nothing.
    std::vector<std::int32_t> picks;
    // Counts the picks per place, so a stack of three can be picked three times but not a fourth.
    std::vector<std::int32_t> picked(places.size(), 0);
    std::int64_t counted = 0;
    while (counted < needed) {
        std::size_t best = places.size();
        for (std::size_t j = 0; j < places.size(); ++j) {
            const CS_BASEITEMDATA* item = itemAt(places[j]);
            if (picked[j] >= item->GetStackCount()) continue;
            // On equal loads the earlier place wins.
            if (best == places.size() || item->GetLoad() < itemAt(places[best])->GetLoad()) best = j;
        }
        if (best == places.size() || picks.size() >= MostPicks) return false;
        ++picked[best];
        picks.push_back(places[best]);
        counted += itemAt(places[best])->GetLoad();
    }
    std::int64_t left = needed;
    for (std::int32_t place : picks) {
        CS_BASEITEMDATA* item = itemAt(place);
        if (!item) continue;
        const std::int32_t have = item->GetLoad();
        if (have <= left) {
            // The removed item is handed over by the inventory, so it has to be deleted here.
            delete RemoveInventoryItem(place, 1);
            left -= have;
            continue;
        }
        // Reached by the last pick, since picking stopped once the sum met the need and the
        // earlier items are used up whole. rest is at least 1 because have is larger than left.
        const auto rest = static_cast<std::uint8_t>(have - left);
        left = 0;
        const auto at = static_cast<std::uint16_t>(place);
        if (item->GetStackCount() <= 1) {
            charmoves::QueueItemLoad(commands.get(), charsys::ContInventory, at, rest);
            ApplyItemLoad(charsys::ContInventory, place, rest);
            continue;
        }
        // One of the stack keeps what is left and becomes an entry of its own.
        CS_BASEITEMDATA* one = RemoveInventoryItem(place, 1);
        if (!one) continue;
        one->SetLoad(rest);
        AddInventoryItem(one, charsys::Unplaced);
    }
    return true;
}

void FULLCHARSYSTEM::UpdateBuild(float dt) {
    if (buildType == charbuild::TypeNone) return;
    if (context && context->renderMode == charbuild::GameModeNoBuild) return;
    // A NaN, infinite or negative dt leaves the timer as it is.
    if (std::isfinite(dt) && dt > 0.0f) buildTimeLeft -= dt;
    // The build is due when the timer falls below 0; exactly 0 waits for another update.
    if (buildTimeLeft >= 0.0f) return;
    if (IsPureClient()) {
        // The server ends it.
        buildTimeLeft = 0.1f;
        return;
    }
    bool finished = false;
    // A finish method that returns true must have ended the build itself, as EndBuild does.
    // buildType isn't cleared here in that case, so the next update would finish the same build
    // again.
    switch (buildType) {
    case charbuild::TypeConstruction: finished = FinishConstruction(); break;
    case charbuild::TypeModInstall: finished = FinishModInstall(); break;
    case charbuild::TypeWeaponMod: finished = FinishWeaponMod(); break;
    case charbuild::TypeImplanting:
    case charbuild::TypeRemoteImplanting: finished = FinishImplanting(); break;
    case charbuild::TypeImplantRemoval: finished = FinishImplantRemoval(); break;
    case charbuild::TypeRecipe: finished = FinishRecipe(); break;
    case charbuild::TypeRepair: finished = FinishRepair(); break;
    case charbuild::TypeResearch: finished = FinishResearch(); break;
    case charbuild::TypeDataResearch: finished = FinishDataResearch(); break;
    case charbuild::TypePartAssembly: finished = FinishPartAssembly(); break;
    case charbuild::TypeRecycle: finished = FinishRecycling(); break;
    case charbuild::TypeProduction: finished = FinishProduction(); break;
    default: break;
    }
    // A failed finish and an unknown type both end as a stopped build, without a reward from here.
    if (!finished) {
        StopBuild();
        return;
    }
    RecountLoad();
    charequip::PlayCharSound(context, charbuild::SoundStart);
}

// The work slots are unblocked but keep their items, unlike in ApplyEndBuild.
void FULLCHARSYSTEM::StopBuild() {
    if (commands) commands->AddStopBuild();
    ClearBuildState();
}

// Takes over the item and looks for a place: the wanted slot if it is a free work slot, else the
// first free one. A slot of 0 means none was found.
void FULLCHARSYSTEM::PlaceMadeItem(CS_BASEITEMDATA* item, std::int32_t slot) {
    if (!item) return;
    if (!charbuild::IsWorkSlot(slot) || gear[static_cast<std::size_t>(slot)]) {
        slot = 0;
        for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast && !slot; ++w)
            if (!gear[static_cast<std::size_t>(w)]) slot = w;
    }
    if (slot) {
        if (commands) commands->AddNewItem(charsys::ContGear, static_cast<std::uint16_t>(slot), item);
        gear[static_cast<std::size_t>(slot)] = item;
        UpdateLoad(nullptr, item, true);
        return;
    }
    // A full set of work slots: the inventory, else the world; never lost.
    if (commands) commands->AddNewItem(charsys::ContInventory, charsys::Unplaced, item);
    HandBackItem(item);
}

// The command is queued first, because ApplyEndBuild resets buildType and passes the result on.
// keepCount is clamped before it is narrowed to a byte, so 300 can't wrap to 44.
void FULLCHARSYSTEM::EndBuild(std::int32_t keepCount, const std::uint8_t* keep, std::uint8_t container,
                              std::uint16_t position, CS_BASEITEMDATA* result) {
    if (commands)
        commands->AddEndBuild(buildType, static_cast<std::uint8_t>(std::clamp(keepCount, 0, charbuild::KeepSlots)), keep,
                              container, position, result);
    ApplyEndBuild(keepCount, keep, container, position, result);
}

// Uses up the materials, places the result, refreshes implants, gives the reward and goes idle, in
// that order. keep holds offsets from WorkSlotFirst, not slot numbers: {0, 2} with keepCount 2
// spares the first and third work slot, and the items in the others are deleted. A null keep
// spares none. result may be null; otherwise this method takes it over.
void FULLCHARSYSTEM::ApplyEndBuild(std::int32_t keepCount, const std::uint8_t* keep, std::uint8_t container,
                                   std::uint16_t position, CS_BASEITEMDATA* result) {
    bool kept[charbuild::KeepSlots] = {};
    if (keep)
        for (std::int32_t i = 0; i < std::clamp(keepCount, 0, charbuild::KeepSlots); ++i)
            if (keep[i] < charbuild::KeepSlots) kept[keep[i]] = true;  // other offsets are ignored
    for (std::int32_t i = 0; i < charbuild::KeepSlots; ++i) {
        if (kept[i]) continue;
        // A reference to the slot itself, so setting it to null empties the gear. The load is
        // updated while the item still exists.
        CS_BASEITEMDATA*& item = gear[static_cast<std::size_t>(charsys::WorkSlotFirst + i)];
        if (!item) continue;
        UpdateLoad(item, nullptr, false);
        delete item;
        item = nullptr;
    }
    const std::uint8_t type = buildType;
    const float time = buildDuration;
    const std::int32_t tech = buildLevel;
    const std::int32_t target = buildTarget;
    for (std::int32_t s = charsys::WorkSlotFirst; s <= charsys::WorkSlotLast; ++s)
        gearBlocked[static_cast<std::size_t>(s)] = 0;
    // Read while result is still held here; once it is placed, the code below just tests the
    // pointer for null.
    const std::uint16_t resultType = result ? result->GetType() : 0;
    if (result) {
        if (container == charsys::ContGear && position < charsys::GearSlotCount) {
            // The slot is emptied before the former item is handed back, so that it isn't held in
            // two places.
            if (CS_BASEITEMDATA* former = gear[position]) {
                gear[position] = nullptr;
                UpdateLoad(former, nullptr, false);
                HandBackItem(former);
            }
            gear[position] = result;
            UpdateLoad(nullptr, result, true);
        } else {
            // The inventory, and any place outside the containers: never lost.
            HandBackItem(result);
        }
    }
    if (type == charbuild::TypeImplanting && container == charsys::ContGear) RefreshImplantEffect(position);
    // If the result didn't go into gear, the build's own target slot is refreshed instead.
    if (type == charbuild::TypeRemoteImplanting) RefreshImplantEffect(container == charsys::ContGear ? position : target);
    if (type == charbuild::TypeImplantRemoval && charbuild::IsImplantSlot(target)) {
        // A client's implant is still worn; the authority's was taken out already.
        if (CS_BASEITEMDATA* worn = gear[static_cast<std::size_t>(target)]) {
            gear[static_cast<std::size_t>(target)] = nullptr;
            UpdateLoad(worn, nullptr, false);
            delete worn;
        }
        RefreshImplantEffect(target);
    }
    // buildLevel stands for the skill value, and the full buildDuration counts, not the time left.
    const float xp = charbuild::RewardFactor(result != nullptr, resultType, tech, time,
                                             GetCharSetting(charbuild::SettingBuildXp, 0.0f));
    const charbuild::REWARD reward = charbuild::RewardOf(type);
    if (reward.weight > 0.0f && std::isfinite(xp)) IncActionFromCharAction(reward.action, xp, reward.weight);
    // Has to follow the steps above, which still use the build's fields, and itself needs
    // buildTarget to unblock the implant slot.
    ClearBuildState();
}

// The command's type replaces the local one, so reward and implant handling follow the build named
// by the sender. A mismatch is logged at a logLevel above 1 but not refused.
void FULLCHARSYSTEM::ApplyEndBuildCommand(std::uint8_t type, std::int32_t keepCount, const std::uint8_t* keep,
                                          std::uint8_t container, std::uint16_t position, CS_BASEITEMDATA* result) {
    if (type != buildType && logLevel > 1) LogMessage("CHARSYSTEM : Wrong build type to finalize build");
    buildType = type;
    ApplyEndBuild(keepCount, keep, container, position, result);
    charequip::PlayCharSound(context, charbuild::SoundEnd);
}

// Starts a build from received values without looking at the items in the slots. A bad type, slot
// or time, or a build already running, returns false and changes nothing; a time of 0 is accepted.
bool FULLCHARSYSTEM::ApplyStartBuildCommand(std::uint16_t slot, float time, std::uint8_t type) {
    if (type == 0 || type > charbuild::TypeLast || slot >= charsys::GearSlotCount || !std::isfinite(time) ||
        time < 0.0f || buildType != charbuild::TypeNone)
        return false;
    buildType = type;
    buildTarget = slot;
    buildDuration = buildTimeLeft = time;
    buildQuality = 128;
    BlockBuildSlots();
    // The build window shows the new build, not what the last one left in it.
    ClearBuildDisplay();
    return true;
}

bool FULLCHARSYSTEM::ApplyEndBuildCommandChecked(std::uint8_t type, std::int32_t keepCount, const std::uint8_t* keep,
                                                 std::uint8_t container, std::uint16_t position,
                                                 CS_BASEITEMDATA* result) {
    if (type == 0 || type > charbuild::TypeLast) {
        LogMessage("@WCHARSYSTEM : end of build type %d refused", static_cast<int>(type));
        // The result is owned here even on refusal, so it goes to the character instead of
        // leaking. The running build stays as it was.
        if (result) HandBackItem(result);
        return false;
    }
    ApplyEndBuildCommand(type, keepCount, keep, container, position, result);
    return true;
}

// The command is filled from the fields left by StartBuild, so it carries the target chosen there,
// which can differ from the slot asked for.
bool FULLCHARSYSTEM::StartBuildAndTell(std::int32_t slot) {
    if (!StartBuild(slot)) return false;
    if (commands) commands->AddStartBuild(buildTarget, buildDuration, buildType);
    return true;
}
