// The start of a build: the start rule of every kind, the quality roll, and the
// implanting another character asks for.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "definitions/definitions.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charbuild.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/charequip.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/itemproperty.h"

namespace {

// The Sub values index FULLCHARSYSTEM::subSkills and the Factor values are modifier numbers for
// SkillFactor. Both are plain integers, so the compiler does not notice when one is passed in
// place of the other.
constexpr std::int32_t charbuildstart_SubConstruct = 34;
constexpr std::int32_t charbuildstart_SubImplant = 36;
constexpr std::int32_t charbuildstart_SubCraft = 16;
constexpr std::int32_t charbuildstart_SubRepair = 15;
constexpr std::int32_t charbuildstart_SubResearch = 35;
constexpr std::int32_t charbuildstart_FactorRepair = 20;
constexpr std::int32_t charbuildstart_FactorResearch = 21;
constexpr std::int32_t charbuildstart_FactorCraft = 22;
constexpr std::int32_t charbuildstart_FactorQuality = 23;
constexpr std::int32_t charbuildstart_FactorImplant = 24;

// A skill list too short for the index reads as 0, so such a character fails any requirement above
// tech level 0 instead of reading past the vector. Only the upper bound is tested, so the index
// must not be negative.
float charbuildstart_Sub(const FULLCHARSYSTEM& r, std::int32_t index) {
    return index < static_cast<std::int32_t>(r.subSkills.size()) ? r.subSkills[static_cast<std::size_t>(index)].value : 0.0f;
}
// Asks for the factor at a fixed 75. RollBuildQuality calls SkillFactor directly because its
// argument moves with the tech level.
float charbuildstart_Factor(const FULLCHARSYSTEM& r, std::int32_t modifier) {
    return r.SkillFactor(modifier, nullptr, 75.0f, false);
}
// Gives null both for a slot number outside the gear array and for an empty slot, so a caller
// needs one test for the two cases.
CS_BASEITEMDATA* charbuildstart_At(FULLCHARSYSTEM& r, std::int32_t slot) {
    return slot >= 0 && slot < charsys::GearSlotCount ? r.gear[static_cast<std::size_t>(slot)] : nullptr;
}
// Turns a tech level into the level handed to ConsumeBuildSupplies. Integer division truncates
// toward zero: 15 to 24 give 0, 25 gives 1, 95 gives 8, 6 to 14 also give 0, and 5 or less gives a
// negative level.
std::int32_t charbuildstart_Level(std::int32_t t) { return (t - 15) / 10; }
// Clamping comes before the narrowing, so 300 becomes 255 and not 44, and a negative value becomes
// 0.
std::uint8_t charbuildstart_Byte(std::int32_t value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }
// The keep map starts at the first work slot, hence the subtraction. A slot that is not a work
// slot is ignored, which lets callers pass a slot number of 0 for a tool or part that was not
// found.
void charbuildstart_Keep(std::uint8_t* keep, std::int32_t slot) {
    if (charbuild::IsWorkSlot(slot)) keep[slot - charsys::WorkSlotFirst] = 1;
}
// Shows the text and hands back false, so a start rule can refuse in a single return statement. It
// changes none of the build fields.
bool charbuildstart_Refuse(FULLCHARSYSTEM& r, std::int32_t text) {
    r.ShowCharText(text, 6, nullptr, 0);
    return false;
}
// An item with a capacity of 0 does not count as full. With capacity 3, the third used slot makes
// it full.
bool charbuildstart_Full(const CS_BASEITEMDATA* item) {
    return item->GetSlotCapacity() > 0 && item->GetSlotsUsed() >= item->GetSlotCapacity();
}
bool charbuildstart_HasUpgrade(const CS_BASEITEMDATA* item, std::int32_t id) {
    for (std::int32_t i = 0; i < item->GetSlotsUsed(); ++i)
        if (item->GetSlotItem(i) == id) return true;
    return false;
}
// Whether an implant of the type is worn in 26-38.
bool charbuildstart_Worn(const FULLCHARSYSTEM& r, std::uint16_t type) {
    for (std::int32_t s = charsys::ImplantFirst; s <= charsys::ImplantLast; ++s)
        if (r.gear[static_cast<std::size_t>(s)] && r.gear[static_cast<std::size_t>(s)]->GetType() == type) return true;
    return false;
}
// The implant's target by its slot kind: kind 1 any free of 26-29 (the asked one first),
// else 26 + kind; 0 when taken.
std::int32_t charbuildstart_ImplantTarget(const FULLCHARSYSTEM& r, std::int32_t kind, std::int32_t asked) {
    // The range test runs before the gear lookup because the slot may come from 26 plus a kind
    // read from a definition, which can lie outside the implant slots.
    auto free = [&](std::int32_t s) { return charbuild::IsImplantSlot(s) && !r.gear[static_cast<std::size_t>(s)]; };
    if (kind == 1) {
        if (asked >= 26 && asked <= 29 && free(asked)) return asked;
        for (std::int32_t s = 26; s <= 29; ++s)
            if (free(s)) return s;
        return 0;
    }
    // Kind 4, for example, leads to slot 30. The asked slot plays no part for these kinds, so the
    // result may differ from what the caller requested.
    const std::int32_t target = charsys::ImplantFirst + kind;
    return free(target) ? target : 0;
}

}  // namespace

// Research and data research judge alike: the sub-skill, the tool, the supplies.
namespace charbuild {
// Both research starts call this before they touch the work slots or any build field. The supplies
// come last, so a character who lacks the skill or the tool is refused without reaching the
// consumption.
bool CheckResearchStart(FULLCHARSYSTEM& r, std::int32_t t, const CS_BASEITEMDATA* tool) {
    if (charbuildstart_Sub(r, charbuildstart_SubResearch) < static_cast<float>(t)) return charbuildstart_Refuse(r, 49);
    if (TechOf(tool) < t) return charbuildstart_Refuse(r, 406);
    if (!r.ConsumeBuildSupplies(-2, charbuildstart_Level(t))) return charbuildstart_Refuse(r, 144);
    return true;
}

// The parts a plan names: by its ItemPlans row (Value1 >= 1) or by the item-plan query on
// the target in its kind-5 entry. False for a plan that names none.
bool PlanParts(HOSTCONTEXT* context, const CS_BASEITEMDATA* plan, PLANPARTS& out) {
    // Every false return below happens before the first field is written, so a refused plan leaves
    // the result at its defaults.
    out = PLANPARTS{};
    const Def::Item* def = DefOf(plan);
    if (!def) return false;
    if (def->Value1 >= 1) {
        const Def::ItemPlan* row = FindItemPlanDef(def->Value1);
        if (!row) return false;
        out.result = row->TargetItemId;
        out.time = row->BuildTime;
        // Empty entries are skipped and parts after the tenth are dropped, which keeps the writes
        // inside the ten places of the arrays. A qualifier outside 0 to 7 is pulled to the nearer
        // end.
        for (const auto* part : row->Items)
            if (part && out.count < 10) {
                out.ids[out.count] = part->ItemId;
                out.categories[out.count++] = std::clamp(part->QualifierId, 0, 7);
            }
        return true;
    }
    // Without a plan row, the plan item itself carries the id of what it builds. The ids listed
    // below are turned away before any query is made for them.
    const std::int32_t target = SpecialValue(plan, KindItemId);
    for (std::int32_t refused : {12524, 12525, 12526, 12528, 12618, 12619})
        if (target == refused) return false;
    ITEMQUERY_PIECES query{};
    query.type = target;
    // The order of the conditions matters: a target of 0 or less ends the test before the query is
    // sent. The type goes in through the same structure that brings the count, ids and qualifiers
    // back.
    if (target <= 0 || !GetItemProperty(context, ITEMPROPERTY_PIECES, sizeof query, &query)) return false;
    out.result = target;
    // A query brings no build time. The fromQuery mark makes StartConstruction derive one from the
    // tech level of the result.
    out.time = 0.0f;
    out.fromQuery = true;
    for (std::int32_t i = 0; i < std::min<std::int32_t>(query.count, 10); ++i) {
        out.ids[out.count] = static_cast<std::int32_t>(query.ids[i]);
        out.categories[out.count++] = std::clamp<std::int32_t>(query.qualifiers[i], 0, 7);
    }
    return true;
}

// Returns 0 when the set is complete, -1 when no work slot holds a part, -2 when the target has no
// positive tech level, and otherwise the number of a refusal text: 142 for parts of different
// targets, 143 for a missing part. StartPartAssembly relies on the sign to tell a silent refusal
// from one with a text.
std::int32_t CheckBlueprintParts(const FULLCHARSYSTEM& r, std::int32_t& target, std::array<std::int32_t, 10>& slots) {
    target = 0;
    slots.fill(0);
    bool any = false;
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast; ++w) {
        const CS_BASEITEMDATA* item = r.gear[static_cast<std::size_t>(w)];
        // In the entry, the target id takes bytes 2 to 5 and the part index byte 6. The id is
        // copied with memcpy because it need not be aligned for a direct 32-bit read.
        const std::uint8_t* entry = item ? item->FindSpecial(KindPart) : nullptr;
        if (!entry) continue;
        std::int32_t named = 0;
        std::memcpy(&named, entry + 2, sizeof named);
        // The first part found fixes the target, and each later one must name the same. The flag
        // is needed because 0 in target could also be an id that was read.
        if (any && named != target) return 142;
        any = true;
        target = named;
        const std::int32_t index = entry[6];
        // The first item for an index is used and a duplicate is passed over. An index of 10 or
        // more fills no place, though its item still takes part in the comparison of targets.
        if (index < 10 && !slots[static_cast<std::size_t>(index)]) slots[static_cast<std::size_t>(index)] = w;
    }
    if (!any) return -1;
    const std::int32_t t = TechOfId(target);
    if (t <= 0) return -2;
    // One part is needed per started 20 tech levels, up to ten. Tech level 45 gives 45 / 20 + 1 =
    // 3, so indexes 0, 1 and 2 must be filled; level 200 would give 11 and is held at 10.
    const std::int32_t need = std::min(t / 20 + 1, 10);
    for (std::int32_t i = 0; i < need; ++i)
        if (!slots[static_cast<std::size_t>(i)]) return 143;
    // Places beyond the needed number are cleared, so the caller does not mark those items as used
    // and they leave the work slots with the rest.
    for (std::int32_t i = need; i < 10; ++i) slots[static_cast<std::size_t>(i)] = 0;
    return 0;
}
}  // namespace charbuild

// The time goes in as a base value and comes out scaled and passed through TimeOf; quality is
// output only. Callers that roll for failure do so afterwards and continue the same random
// sequence.
void FULLCHARSYSTEM::RollBuildQuality(std::int32_t techLevel, float& time, std::int32_t& quality) {
    // A test's fixed sequence is never reseeded.
    if (IsDefaultCsRandom()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        GetCsRandom().Seed(static_cast<std::uint32_t>(ms.count()));
    }
    const std::int32_t t = techLevel;
    // Two factors are taken from the same modifier: b at 48 above the tech level drives the
    // quality, d at the tech level itself drives the time. Levels below 5 count as 4 for the time
    // factor and the spread.
    const float b = SkillFactor(charbuildstart_FactorQuality, nullptr, static_cast<float>(t + 48), false);
    const std::int32_t t2 = t < 5 ? 4 : t;
    const float d = SkillFactor(charbuildstart_FactorQuality, nullptr, static_cast<float>(t2), false);
    const std::int32_t span = std::max(t2 / 2, 1);
    // At tech level 40 the spread is 20, so the roll takes 0 to 19 off 255 before b scales it.
    // With b at 0.5 the result lies between 118 and 127.5.
    float e = (255.0f - static_cast<float>(GetCsRandom().Rand() % span)) * std::min(b, 1.5f);
    // These bounds also bound the quality: 8 yields 45 and 220 yields 236, so no roll ends at 0,
    // the value the construction starts use for a failed build.
    e = std::clamp(e, 8.0f, 220.0f);
    // A good roll shortens the build. With a base of 800, d at 0.9 and e at 120, the time is 800 x
    // 1.1 x 135 / 255, about 466, before TimeOf. The floor of 64 keeps the last factor from
    // falling below roughly a quarter.
    time = charbuild::TimeOf(time * (2.0f - std::max(d, 0.8f)) * std::max(64.0f, 255.0f - e) / 255.0f);
    // The square root lifts low rolls: an e of 120 becomes 174, not 120.
    quality = std::min(static_cast<std::int32_t>(std::sqrt(255.0f * e)), 255);
}

// Looks up everything the plan needs first, tidies the work slots, then judges skill, tool and
// supplies, and sets the build fields only when nothing can refuse any more.
bool FULLCHARSYSTEM::StartConstruction(std::int32_t s) {
    const CS_BASEITEMDATA* plan = charbuildstart_At(*this, s);
    if (charbuild::TypeOf(plan) != charbuild::ItemPlan) return false;
    std::int32_t u = 0;
    // The search ends at the first construction tool. Zero serves as not found here and in the
    // other slot searches.
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast && !u; ++w)
        if (charbuild::TypeOf(gear[static_cast<std::size_t>(w)]) == charbuild::ItemConstructionTool) u = w;
    if (!u) return charbuildstart_Refuse(*this, 43);
    charbuild::PLANPARTS parts;
    if (!charbuild::PlanParts(context, plan, parts)) return false;
    // The map has two uses: it tells ReturnWorkSlotItems which slots to leave alone, and during
    // the search it marks items already claimed. A plan that names the same part twice therefore
    // needs two separate items.
    std::uint8_t keep[charbuild::KeepSlots] = {};
    charbuildstart_Keep(keep, s);
    charbuildstart_Keep(keep, u);
    for (std::int32_t p = 0; p < parts.count; ++p) {
        std::int32_t found = 0;
        for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast && !found; ++w) {
            const CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(w)];
            if (item && !keep[w - charsys::WorkSlotFirst] && item->GetType() == parts.ids[p]) found = w;
        }
        // An id outside 1 to 65535 is not fetched, because the cast to 16 bits would turn 65537
        // into 1 and ask for a different item.
        if (!found && parts.ids[p] > 0 && parts.ids[p] <= 0xFFFF)
            found = FetchItemToWorkSlot(static_cast<std::uint16_t>(parts.ids[p]));
        if (!found) return charbuildstart_Refuse(*this, 51);
        charbuildstart_Keep(keep, found);
    }
    // At most one extra item stays with the build; the break sends any further one back with the
    // unclaimed items.
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast; ++w)
        if (charbuild::TypeOf(gear[static_cast<std::size_t>(w)]) == charbuild::ItemExtra) {
            charbuildstart_Keep(keep, w);
            break;
        }
    const std::int32_t t = charbuild::TechOfId(parts.result);
    // A plan without a usable time gets 20 per tech level, so level 30 takes 600. The negated
    // comparison also catches a time that is not a number.
    float time = parts.fromQuery || !(parts.time >= 1.0f) ? static_cast<float>(t * 20) : parts.time;
    // From here on the work slots are already tidied, so the refusals below leave just the plan,
    // the tool, the parts and the extra item in them.
    ReturnWorkSlotItems(keep);
    const float sub = charbuildstart_Sub(*this, charbuildstart_SubConstruct);
    if (sub < static_cast<float>(t)) return charbuildstart_Refuse(*this, 46);
    if (charbuild::TechOf(gear[static_cast<std::size_t>(u)]) < t) return charbuildstart_Refuse(*this, 406);
    if (!ConsumeBuildSupplies(-4, charbuildstart_Level(t))) return charbuildstart_Refuse(*this, 147);
    std::int32_t q = 0;
    RollBuildQuality(t, time, q);
    const std::int32_t skill = static_cast<std::int32_t>(sub);
    // The result is a percentage. At tech level 50 with skill 60 it is (100 - 60) x 60 / 50 = 48;
    // a skill equal to the level gives 60, and twice the level or more never fails. Testing t
    // first avoids a division by zero.
    const bool failed = t > 0 && GetCsRandom().Rand() % 100 < (2 * t - skill) * 60 / t;
    buildType = charbuild::TypeConstruction;
    buildTarget = static_cast<std::uint16_t>(s);
    buildLevel = charbuildstart_Byte(t);
    // Quality 0 is reserved for failure, which is why a successful roll is held at 1 or more.
    buildQuality = failed ? 0 : charbuildstart_Byte(std::max(q, 1));
    // Skill above the tech level earns a random surplus from 0 to one less than the difference:
    // skill 60 at level 50 gives 0 to 9. The comparison also keeps the modulus from being 0.
    buildExtra = !failed && t < skill ? static_cast<std::uint16_t>(GetCsRandom().Rand() % (skill - t)) : 0;
    buildDuration = buildTimeLeft = charbuild::TimeOf(time);
    return true;
}

// The tool in slot s names the modification, and the first other work slot holding a defined item
// is the one to modify. Further items are not considered even when that one is refused.
bool FULLCHARSYSTEM::StartModInstall(std::int32_t s) {
    const CS_BASEITEMDATA* tool = charbuildstart_At(*this, s);
    const Def::Item* def = charbuild::DefOf(tool);
    if (!def) return false;
    const std::int32_t t = def->TechLevel;
    if (charbuildstart_Sub(*this, charbuildstart_SubConstruct) < static_cast<float>(t)) return charbuildstart_Refuse(*this, 47);
    std::int32_t i = 0;
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast && !i; ++w)
        if (w != s && charbuild::DefOf(gear[static_cast<std::size_t>(w)])) i = w;
    if (!i) return false;
    const CS_BASEITEMDATA* target = gear[static_cast<std::size_t>(i)];
    // Masking to 0 to 31 keeps the shift defined for a 32-bit value. A Value1 of 5 selects bit 32,
    // which is then looked up in what the item allows and in what it already carries.
    const std::uint32_t bit = 1u << (def->Value1 & 31);
    if (!(static_cast<std::uint32_t>(charbuild::DefOf(target)->GfxMods) & bit)) return charbuildstart_Refuse(*this, 67);
    if (charbuildstart_Full(target)) {
        // StopScan lives outside the character, and among the start rules here this refusal alone
        // raises it.
        charbuild::StopScan = true;
        return charbuildstart_Refuse(*this, 66);
    }
    if (static_cast<std::uint32_t>(target->GetModBits()) & bit) return charbuildstart_Refuse(*this, 68);
    std::uint8_t keep[charbuild::KeepSlots] = {};
    charbuildstart_Keep(keep, s);
    charbuildstart_Keep(keep, i);
    ReturnWorkSlotItems(keep);
    buildType = charbuild::TypeModInstall;
    // As in most tool builds, buildTarget holds the slot of the tool and buildExtra that of the
    // item worked on. Both are slot numbers, so both items have to stay where they are, hence the
    // keep map above.
    buildTarget = static_cast<std::uint16_t>(s);
    buildExtra = static_cast<std::uint16_t>(i);
    buildLevel = charbuildstart_Byte(t);
    buildQuality = 128;
    buildDuration = buildTimeLeft = 100.0f;
    return true;
}

namespace charbuild {
// The weapon selector of an item-modifier row: negative names an ItemModId, positive
// shares an ItemModFlag bit, 0 takes any weapon.
bool SelectsWeapon(const Def::ItemModifier& modifier, const CS_BASEITEMDATA* item) {
    // The weapon type is tested before the selector, so even a selector of 0 refuses items that
    // are not weapons. A selector of -12 needs ItemModId 12, while 6 accepts a weapon with flag
    // bit 2 or bit 4.
    const Def::Item* def = DefOf(item);
    if (!def || static_cast<std::int32_t>(def->Type) != ItemWeapon) return false;
    const Def::Weapon* weapon = FindWeaponDef(def->Value1);
    if (!weapon) return false;
    const std::int32_t selector = modifier.ItemType;
    if (selector < 0) return weapon->ItemModId == -selector;
    if (selector > 0) return (weapon->ItemModFlag & selector) != 0;
    return true;
}
// Qualifier ids of 8 and above and empty rows are left out. A modifier with no usable row gives 0,
// which makes no demand on the weapon's condition count.
std::int32_t HighestModifierPosition(const Def::ItemModifier& modifier) {
    std::int32_t e = 0;
    for (const auto* row : modifier.Qualifiers)
        if (row && row->QualifierId < 8) e = std::max(e, row->QualifierId);
    return e;
}
}  // namespace charbuild

bool FULLCHARSYSTEM::StartWeaponMod(std::int32_t s) {
    const CS_BASEITEMDATA* tool = charbuildstart_At(*this, s);
    const Def::Item* def = charbuild::DefOf(tool);
    if (!def) return false;
    const Def::ItemModifier* modifier = FindItemModifierDef(def->Value1);
    if (!modifier) return false;
    const std::int32_t e = charbuild::HighestModifierPosition(*modifier);
    const std::int32_t t = def->TechLevel;
    if (charbuildstart_Sub(*this, charbuildstart_SubConstruct) < static_cast<float>(t)) return charbuildstart_Refuse(*this, 47);
    // The scan treats unsuitable weapons differently. A full one shows its text and the search
    // goes on, one with too few condition values is passed over silently, and one that already
    // carries the upgrade ends the whole start.
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast; ++w) {
        const CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(w)];
        if (w == s || !charbuild::SelectsWeapon(*modifier, item)) continue;
        if (charbuildstart_Full(item)) {
            ShowCharText(66, 6, nullptr, 0);
            continue;
        }
        if (charbuildstart_HasUpgrade(item, def->Value1)) return charbuildstart_Refuse(*this, 68);
        if (item->GetConditionCount() < e) continue;
        std::uint8_t keep[charbuild::KeepSlots] = {};
        charbuildstart_Keep(keep, s);
        charbuildstart_Keep(keep, w);
        ReturnWorkSlotItems(keep);
        // 200 is the base that the roll scales. The result has already been through TimeOf inside
        // RollBuildQuality, so it is stored as it stands.
        float time = 200.0f;
        std::int32_t q = 128;
        RollBuildQuality(t, time, q);
        buildType = charbuild::TypeWeaponMod;
        buildTarget = static_cast<std::uint16_t>(s);
        buildExtra = static_cast<std::uint16_t>(w);
        buildLevel = charbuildstart_Byte(t);
        buildQuality = charbuildstart_Byte(q);
        buildDuration = buildTimeLeft = time;
        return true;
    }
    return false;
}

bool FULLCHARSYSTEM::StartImplanting(std::int32_t source, std::int32_t target, std::int32_t implantType,
                                     std::int32_t implantId) {
    // The running build is tested first because the fetch below can already change the work slots.
    if (buildType != charbuild::TypeNone || !charbuild::IsWorkSlot(source)) return false;
    CS_BASEITEMDATA* implant = gear[static_cast<std::size_t>(source)];
    if (!implant) return false;
    const std::int32_t tool = FetchKindToWorkSlot(charbuild::ItemImplantTool);
    // Either the free implant type or the free implant slot lifts the need for a tool. This looks
    // at the slot that was asked for, while freeNow further down repeats the test with the slot
    // finally chosen.
    const bool free = implantType == charbuild::FreeImplant || target == charbuild::FreeImplantSlot;
    if (!tool && !free) return charbuildstart_Refuse(*this, 44);
    if (!charbuild::IsImplantSlot(target)) return false;
    const Def::Implant* def = FindImplantDef(implantId);
    if (!def) return false;
    const std::int32_t kind = static_cast<std::int32_t>(def->Type);
    if (logLevel > 2) LogMessage("New Implant : SlotID %i Type %i", target, kind);
    if (charbuildstart_Worn(*this, implant->GetType())) return charbuildstart_Refuse(*this, 71);
    // The asked slot is only a wish. If 27 is asked for a kind 1 implant but is occupied, the
    // first free slot of 26 to 29 replaces it, so everything after this line must use the new
    // value.
    target = charbuildstart_ImplantTarget(*this, kind, target);
    if (!target) return charbuildstart_Refuse(*this, 30);
    if (!CanUseItemRecord(implant)) return charbuildstart_Refuse(*this, 31);
    const std::int32_t t = charbuild::TechOf(implant);
    const bool freeNow = implantType == charbuild::FreeImplant || target == charbuild::FreeImplantSlot;
    if (!freeNow && charbuildstart_Sub(*this, charbuildstart_SubImplant) < static_cast<float>(t))
        return charbuildstart_Refuse(*this, 55);
    // A free implant needs no tool, but if one was found it still has to reach the implant's tech
    // level.
    if (tool && charbuild::TechOf(gear[static_cast<std::size_t>(tool)]) < t) return charbuildstart_Refuse(*this, 406);
    if (!ConsumeBuildSupplies(-3, charbuildstart_Level(t))) return charbuildstart_Refuse(*this, 146);
    std::uint8_t keep[charbuild::KeepSlots] = {};
    charbuildstart_Keep(keep, source);
    charbuildstart_Keep(keep, tool);
    ReturnWorkSlotItems(keep);
    buildType = charbuild::TypeImplanting;
    // Here buildTarget is the implant slot to be filled, not a work slot. The source slot is not
    // recorded in the build fields; the implant simply stays in its work slot through the keep
    // map.
    buildTarget = static_cast<std::uint16_t>(target);
    buildLevel = charbuildstart_Byte(t);
    buildQuality = 128;
    // A higher factor shortens the work. With a Duration of 1000 and a factor of 0.4 this is 1.0 x
    // 1000 x 0.1 = 100, whereas the free implant takes a fixed time whatever the skill.
    const double time = implantType == charbuild::FreeImplant
                            ? 4000.0
                            : (1.4 - charbuildstart_Factor(*this, charbuildstart_FactorImplant)) * def->Duration * 0.1;
    buildDuration = buildTimeLeft = charbuild::TimeOf(time);
    BlockBuildSlots();
    return true;
}

// Works on an implant in its implant slot and asks for supplies, but for no tool and no sub-skill.
bool FULLCHARSYSTEM::StartImplantRemoval(std::int32_t slot) {
    const CS_BASEITEMDATA* implant = charbuildstart_At(*this, slot);
    const Def::Item* itemDef = charbuild::DefOf(implant);
    const Def::Implant* def = itemDef ? FindImplantDef(itemDef->Value1) : nullptr;
    if (!def || !charbuild::IsImplantSlot(slot)) return false;
    // No keep map is passed, since the item worked on is not in a work slot and nothing there has
    // to stay.
    ReturnWorkSlotItems(nullptr);
    const std::int32_t t = itemDef->TechLevel;
    if (!ConsumeBuildSupplies(-3, charbuildstart_Level(t))) return charbuildstart_Refuse(*this, 146);
    buildType = charbuild::TypeImplantRemoval;
    buildTarget = static_cast<std::uint16_t>(slot);
    buildLevel = charbuildstart_Byte(t);
    buildQuality = 128;
    // Removal costs about half of implanting: a Duration of 1000 with a factor of 0.3 gives 1.0 x
    // 1000 x 0.05 = 50.
    const double time = implant->GetType() == charbuild::FreeImplant
                            ? 4000.0
                            : (1.3 - charbuildstart_Factor(*this, charbuildstart_FactorImplant)) * def->Duration * 0.05;
    buildDuration = buildTimeLeft = charbuild::TimeOf(time);
    return true;
}

// Chooses between two kinds of build. Supplies in another work slot lead straight to
// StartProduction; otherwise the recipe rows are tried, and only when none matches does a drug
// item lead to StartProduction as well.
bool FULLCHARSYSTEM::StartRecipe(std::int32_t s) {
    CS_BASEITEMDATA* tool = charbuildstart_At(*this, s);
    if (!tool || !CanUseItemRecord(tool)) return false;
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast; ++w)
        if (w != s && charbuild::TypeOf(gear[static_cast<std::size_t>(w)]) == charbuild::ItemSupplies) return StartProduction(s, w);
    const Def::Recycle* match = nullptr;
    std::uint8_t keep[charbuild::KeepSlots] = {};
    for (const Def::Recycle* row : ListAllRecycleDefs()) {
        // A row without ingredients would match whatever lies in the work slots, so it is passed
        // over.
        if (!row || row->ItemIds.empty()) continue;
        // Each row starts with a new map, so a row that matched halfway leaves no marks for the
        // next. The tool is marked from the start and cannot serve as an ingredient, and a
        // repeated ingredient needs a second item.
        std::uint8_t used[charbuild::KeepSlots] = {};
        charbuildstart_Keep(used, s);
        bool all = true;
        for (std::int32_t id : row->ItemIds) {
            std::int32_t found = 0;
            for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast && !found; ++w) {
                const CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(w)];
                if (item && !used[w - charsys::WorkSlotFirst] && item->GetType() == id) found = w;
            }
            if (!found) {
                all = false;
                break;
            }
            charbuildstart_Keep(used, found);
        }
        // The first complete row in list order wins, even when a later one would use more of the
        // items. Items the row does not name do not hinder the match; they are simply missing from
        // the keep map.
        if (all) {
            match = row;
            std::copy(std::begin(used), std::end(used), std::begin(keep));
            break;
        }
    }
    if (!match) {
        for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast; ++w) {
            const CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(w)];
            // Drug items with types 1000 to 1020 are left out of this fallback.
            if (w != s && charbuild::TypeOf(item) == charbuild::ItemDrug && (item->GetType() < 1000 || item->GetType() > 1020))
                return StartProduction(s, w);
        }
        return false;
    }
    const std::int32_t t = charbuild::TechOfId(match->ResultItemId);
    if (charbuildstart_Sub(*this, charbuildstart_SubCraft) < static_cast<float>(t)) return charbuildstart_Refuse(*this, 48);
    if (charbuild::TechOf(tool) < t) return charbuildstart_Refuse(*this, 406);
    if (!ConsumeBuildSupplies(-5, charbuildstart_Level(t))) return charbuildstart_Refuse(*this, 148);
    ReturnWorkSlotItems(keep);
    buildType = charbuild::TypeRecipe;
    buildTarget = static_cast<std::uint16_t>(s);
    // This build stores the recipe's entry number in buildExtra instead of a slot, limited to what
    // 16 bits can hold.
    buildExtra = static_cast<std::uint16_t>(std::clamp(match->EntryId, 0, 0xFFFF));
    buildLevel = charbuildstart_Byte(t);
    buildQuality = 128;
    // A BuildTime of 80 with a factor of 0.7 gives 80 x 0.5 x 0.25 = 10. A factor above 1.2 would
    // make the product negative, and the floor of 2 below catches that.
    const double time = match->BuildTime * (1.2 - charbuildstart_Factor(*this, charbuildstart_FactorCraft)) * 0.25;
    buildDuration = buildTimeLeft = charbuild::TimeOf(std::max(time, 2.0));
    return true;
}

namespace {
// A failed query and a price that is not finite both count as 0, so one bad item cannot spoil the
// sum that StartProduction builds.
float charbuildstart_Value(HOSTCONTEXT* context, const CS_BASEITEMDATA* item) {
    ITEMQUERY_PRICE query{};
    query.item = item;
    if (!GetItemProperty(context, ITEMPROPERTY_PRICE, sizeof query, &query)) return 0.0f;
    return std::isfinite(query.result) ? query.result : 0.0f;
}
}  // namespace

bool FULLCHARSYSTEM::StartProduction(std::int32_t s, std::int32_t n) {
    const CS_BASEITEMDATA* tool = charbuildstart_At(*this, s);
    const CS_BASEITEMDATA* material = charbuildstart_At(*this, n);
    if (!tool || !material || !charbuild::IsWorkSlot(n)) return false;
    const std::int32_t t = charbuild::TechOf(material);
    if (charbuildstart_Sub(*this, charbuildstart_SubCraft) < static_cast<float>(t)) return charbuildstart_Refuse(*this, 48);
    // Either of the two flag bits, 1 or 8, is enough.
    if (!(charbuild::FlagsOf(material) & (1 | 8))) return charbuildstart_Refuse(*this, 76);
    if (charbuild::TechOf(tool) < t) return charbuildstart_Refuse(*this, 406);
    const float g = 5.0f * charbuildstart_Value(context, material);
    // A worthless item ends the start without a text. The test also keeps the later division by g
    // away from 0.
    if (!(g >= 1.0f)) return false;
    std::uint8_t keep[charbuild::KeepSlots] = {};
    charbuildstart_Keep(keep, s);
    charbuildstart_Keep(keep, n);
    float sum = 0.0f;
    // Every material item is counted and kept, including those beyond the price that is needed,
    // because a larger sum raises the quality.
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast; ++w) {
        const CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(w)];
        if (w == s || w == n || charbuild::TypeOf(item) != charbuild::ItemMaterial) continue;
        sum += charbuildstart_Value(context, item);
        charbuildstart_Keep(keep, w);
    }
    if (sum < g) return charbuildstart_Refuse(*this, 407);
    ReturnWorkSlotItems(keep);
    buildType = charbuild::TypeProduction;
    buildTarget = static_cast<std::uint16_t>(s);
    buildExtra = static_cast<std::uint16_t>(n);
    buildLevel = charbuildstart_Byte(t);
    // The quality holds how many times the materials cover the price. An item worth 20 makes g
    // 100, and materials worth 350 then give 3. It is at least 1, since a smaller sum was refused
    // above, and at most 250.
    buildQuality = charbuildstart_Byte(std::min(static_cast<std::int32_t>(sum / g), 250));
    // The exponent makes each full point of factor halve the time: a factor of 0.2 gives 30 and a
    // factor of 1.2 gives 15, before TimeOf.
    buildDuration = buildTimeLeft =
        charbuild::TimeOf(std::pow(2.0, 1.2 - charbuildstart_Factor(*this, charbuildstart_FactorCraft)) * 15.0);
    return true;
}

bool FULLCHARSYSTEM::StartRepair(std::int32_t s) {
    CS_BASEITEMDATA* tool = charbuildstart_At(*this, s);
    if (!tool || !CanUseItemRecord(tool)) return false;
    // The first occupied work slot besides the tool is the item to repair, whatever it is; the
    // checks below decide whether it can be.
    std::int32_t i = 0;
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast && !i; ++w)
        if (w != s && gear[static_cast<std::size_t>(w)]) i = w;
    if (!i) return false;
    CS_BASEITEMDATA* target = gear[static_cast<std::size_t>(i)];
    const std::int32_t t = charbuild::TechOf(target);
    // Repair asks for only half the item's tech level, from the sub-skill and from the tool: an
    // item of level 80 needs 40 of each.
    const float half = static_cast<float>(t) / 2.0f;
    if (charbuildstart_Sub(*this, charbuildstart_SubRepair) < half) return charbuildstart_Refuse(*this, 50);
    if (static_cast<float>(charbuild::TechOf(tool)) < half) return charbuildstart_Refuse(*this, 406);
    const double h = charbuildstart_Factor(*this, charbuildstart_FactorRepair) - t / 200.0;
    const std::int32_t count = target->GetConditionCount();
    const std::int32_t c = count > 0 ? target->GetCondition(0) : 0;
    // The highest condition this character can reach. At tech level 80 with a factor of 0.9, h is
    // 0.5, and a condition of 30 gives 64 + 30 + 128 = 222.
    const double g = std::min(h * 128.0 + c + 128.0, 255.0);
    const std::int32_t kind = charbuild::TypeOf(target);
    const bool wearable = kind == charbuild::ItemArmour || kind == charbuild::ItemImplant;
    // Armour and implants pass with fewer than two condition values because the exchange below
    // handles those that have none.
    if ((count < 2 && !wearable) || c >= g) return charbuildstart_Refuse(*this, 52);
    if (wearable && count == 0) {
        // Worn gear without condition values is exchanged for a fresh one, no build.
        CS_BASEITEMDATA* fresh = CS_BASEITEMDATA::CreateNewItem(context, target->GetType(), 0.0f, 0.5f, 0);
        if (!fresh) return false;
        if (fresh->GetConditionCount() >= 2) {
            fresh->SetCondition(0, 255);
            fresh->SetCondition(1, 255);
        }
        // The command is recorded before HandBackItem receives the pointer, and fresh is not used
        // afterwards. Without a command list the local exchange still takes place.
        if (commands) commands->AddNewItem(charsys::ContInventory, charsys::Unplaced, fresh);
        HandBackItem(fresh);
        if (commands) commands->AddDeleteItem(charsys::ContGear, static_cast<std::uint16_t>(i));
        // RemoveGearItem takes the old item out of the gear and the caller has to delete it. The
        // local pointer target is dangling from here, so the function must leave.
        delete RemoveGearItem(i);
        // False means that no build is running, not that nothing happened: the item has been
        // exchanged by now.
        return false;
    }
    // The last condition value is the item's own ceiling. An item with a single value gets 0 here
    // and is refused on the next line.
    std::int32_t maximum = count >= 2 ? target->GetCondition(count - 1) : 0;
    if (count == 5 || maximum == 0) return charbuildstart_Refuse(*this, 149);
    // The lower of the item's ceiling and the character's reach decides: with 200 and 222 the
    // repair aims at 200. If that is the present condition, there is nothing to gain and no
    // supplies are asked for.
    maximum = std::min(maximum, static_cast<std::int32_t>(g));
    if (maximum == c) return charbuildstart_Refuse(*this, 52);
    if (!ConsumeBuildSupplies(-1, charbuildstart_Level(t))) return charbuildstart_Refuse(*this, 145);
    std::uint8_t keep[charbuild::KeepSlots] = {};
    charbuildstart_Keep(keep, s);
    charbuildstart_Keep(keep, i);
    ReturnWorkSlotItems(keep);
    buildType = charbuild::TypeRepair;
    buildLevel = charbuildstart_Byte(t);
    buildTarget = static_cast<std::uint16_t>(s);
    buildExtra = static_cast<std::uint16_t>(i);
    // For a repair, buildQuality carries the condition to be reached and not a rolled quality.
    buildQuality = charbuildstart_Byte(maximum);
    buildDuration = buildTimeLeft = charbuild::TimeOf(std::pow(2.0, 1.2 - h) * 75.0);
    return true;
}

namespace {
// The failure roll of research: t > 0 and rand % 100 below (2t - skill) x scale / t.
bool charbuildstart_ResearchFails(const FULLCHARSYSTEM& r, std::int32_t t, std::int32_t scale) {
    // At tech level 40 with skill 50, a scale of 60 gives 30 x 60 / 40 = 45 percent, and the scale
    // of 70 used for data research gives 52.
    const auto skill = static_cast<std::int32_t>(charbuildstart_Sub(r, charbuildstart_SubResearch));
    return t > 0 && GetCsRandom().Rand() % 100 < (2 * t - skill) * scale / t;
}
}  // namespace

bool FULLCHARSYSTEM::StartResearch(std::int32_t s) {
    const CS_BASEITEMDATA* tool = charbuildstart_At(*this, s);
    if (!tool) return false;
    // A data item in any other work slot takes precedence and turns this into data research, which
    // does not ask for the medium fetched below.
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast; ++w) {
        const CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(w)];
        if (w != s && item && item->GetType() >= charbuild::FirstDataItem && item->GetType() <= charbuild::LastDataItem)
            return StartDataResearch(s, w);
    }
    // The fetch has to come before the search for the item, because the medium's slot must be
    // known to be left out of it.
    const std::int32_t medium = FetchKindToWorkSlot(charbuild::ItemMedium);
    if (!medium) return charbuildstart_Refuse(*this, 58);
    std::int32_t j = 0;
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast && !j; ++w)
        if (w != s && w != medium && gear[static_cast<std::size_t>(w)]) j = w;
    if (!j) return false;
    const CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(j)];
    // An item can carry the id of another item, and then that one is researched. Tech level, flags
    // and the stored result all follow this id, not the type of the item in the slot.
    std::int32_t c = charbuild::SpecialValue(item, charbuild::KindItemId);
    if (!c) c = item->GetType();
    const Def::Item* researched = FindItemDef(c);
    if (!researched || !(static_cast<std::int32_t>(researched->Flags) & 1)) return charbuildstart_Refuse(*this, 76);
    const std::int32_t t = researched->TechLevel;
    if (!charbuild::CheckResearchStart(*this, t, tool)) return false;
    std::uint8_t keep[charbuild::KeepSlots] = {};
    charbuildstart_Keep(keep, s);
    charbuildstart_Keep(keep, medium);
    charbuildstart_Keep(keep, j);
    ReturnWorkSlotItems(keep);
    buildType = charbuild::TypeResearch;
    buildTarget = static_cast<std::uint16_t>(s);
    // The id of what is researched is stored here, not a slot number as in StartDataResearch.
    buildExtra = static_cast<std::uint16_t>(std::clamp(c, 0, 0xFFFF));
    buildLevel = charbuildstart_Byte(t);
    const double time = (t / 3 * 7 + 7) * (2.0 - (charbuildstart_Factor(*this, charbuildstart_FactorResearch) - t / 100));
    buildDuration = buildTimeLeft = charbuild::TimeOf(time);
    // The outcome is settled at the start: 0 for failure, 255 for success, nothing between. No
    // reseeding happens here, because only RollBuildQuality does that.
    buildQuality = charbuildstart_ResearchFails(*this, t, 60) ? 0 : 255;
    return true;
}

bool FULLCHARSYSTEM::StartDataResearch(std::int32_t s, std::int32_t j) {
    const CS_BASEITEMDATA* tool = charbuildstart_At(*this, s);
    const CS_BASEITEMDATA* data = charbuildstart_At(*this, j);
    if (!tool || !data || !charbuild::IsWorkSlot(j)) return false;
    // In this game mode data research is refused before the skill, tool and supplies are looked
    // at.
    if (context && context->renderMode == charbuild::GameModeNoBuild) return charbuildstart_Refuse(*this, 29);
    const std::int32_t t = charbuild::TechOf(data);
    if (!charbuild::CheckResearchStart(*this, t, tool)) return false;
    std::uint8_t keep[charbuild::KeepSlots] = {};
    charbuildstart_Keep(keep, s);
    charbuildstart_Keep(keep, j);
    // All data media in the work slots stay, however many there are. None is required for the
    // start.
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast; ++w)
        if (charbuild::TypeOf(gear[static_cast<std::size_t>(w)]) == charbuild::ItemDataMedium) charbuildstart_Keep(keep, w);
    ReturnWorkSlotItems(keep);
    buildType = charbuild::TypeDataResearch;
    buildTarget = static_cast<std::uint16_t>(s);
    buildExtra = static_cast<std::uint16_t>(j);
    buildLevel = charbuildstart_Byte(t);
    // The base grows faster than in StartResearch because the level is divided by 2 and not 3:
    // level 50 gives 25 x 7 + 7 = 182 here against 119 there.
    const double time = (t / 2 * 7 + 7) * (2.0 - (charbuildstart_Factor(*this, charbuildstart_FactorResearch) - t / 100));
    buildDuration = buildTimeLeft = charbuild::TimeOf(time);
    buildQuality = charbuildstart_ResearchFails(*this, t, 70) ? 0 : 255;
    return true;
}

bool FULLCHARSYSTEM::StartPartAssembly(std::int32_t s) {
    (void)s;
    // The tool is fetched first, so the part check sees the work slots with the tool already in
    // place.
    const std::int32_t u = FetchKindToWorkSlot(charbuild::ItemConstructionTool);
    if (!u) return charbuildstart_Refuse(*this, 43);
    std::int32_t target = 0;
    std::array<std::int32_t, 10> parts{};
    const std::int32_t check = charbuild::CheckBlueprintParts(*this, target, parts);
    // A negative result ends without a text; a positive one is the number of the text shown below.
    if (check < 0) return false;
    std::uint8_t keep[charbuild::KeepSlots] = {};
    charbuildstart_Keep(keep, u);
    for (std::int32_t slot : parts) charbuildstart_Keep(keep, slot);
    // This refusal comes before the work slots are tidied, so with a missing or foreign part
    // everything stays where the player put it.
    if (check > 0) return charbuildstart_Refuse(*this, check);
    ReturnWorkSlotItems(keep);
    const std::int32_t t = charbuild::TechOfId(target);
    const float sub = charbuildstart_Sub(*this, charbuildstart_SubConstruct);
    if (sub < static_cast<float>(t)) return charbuildstart_Refuse(*this, 46);
    if (charbuild::TechOf(gear[static_cast<std::size_t>(u)]) < t) return charbuildstart_Refuse(*this, 406);
    if (!ConsumeBuildSupplies(-4, charbuildstart_Level(t))) return charbuildstart_Refuse(*this, 147);
    float time = static_cast<float>(t * 20);
    std::int32_t q = 0;
    RollBuildQuality(t, time, q);
    const auto skill = static_cast<std::int32_t>(sub);
    // The same chance as in StartConstruction, written out: level 50 with skill 60 gives (6000 -
    // 3600) / 50 = 48 percent. The division needs no guard, because a check result of 0 already
    // means a positive tech level.
    const bool failed = GetCsRandom().Rand() % 100 < (120 * t - 60 * skill) / t;
    buildType = charbuild::TypePartAssembly;
    // The tool found above is recorded, not the slot the caller passed, which this start does not
    // use.
    buildTarget = static_cast<std::uint16_t>(u);
    buildLevel = charbuildstart_Byte(t);
    buildQuality = failed ? 0 : charbuildstart_Byte(std::max(q, 1));
    buildExtra = !failed && t < skill ? static_cast<std::uint16_t>(GetCsRandom().Rand() % (skill - t)) : 0;
    buildDuration = buildTimeLeft = charbuild::TimeOf(time);
    return true;
}

bool FULLCHARSYSTEM::StartRecycling(std::int32_t s) {
    CS_BASEITEMDATA* tool = charbuildstart_At(*this, s);
    if (!tool || !CanUseItemRecord(tool)) return false;
    std::int32_t i = 0;
    // Supplies are passed over as well as the tool, so supplies lying in an earlier slot are not
    // picked as the item to recycle.
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast && !i; ++w) {
        const CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(w)];
        if (w != s && item && charbuild::TypeOf(item) != charbuild::ItemSupplies) i = w;
    }
    if (!i) return false;
    CS_BASEITEMDATA* target = gear[static_cast<std::size_t>(i)];
    if (!(charbuild::FlagsOf(target) & 1)) return charbuildstart_Refuse(*this, 39);
    const std::int32_t t = charbuild::TechOf(target);
    if (charbuildstart_Sub(*this, charbuildstart_SubCraft) < static_cast<float>(t)) return charbuildstart_Refuse(*this, 48);
    if (charbuild::TechOf(tool) < t) return charbuildstart_Refuse(*this, 406);
    if (!ConsumeBuildSupplies(-5, charbuildstart_Level(t))) return charbuildstart_Refuse(*this, 148);
    const double f = charbuildstart_Factor(*this, charbuildstart_FactorCraft) - t / 200.0;
    std::uint8_t keep[charbuild::KeepSlots] = {};
    charbuildstart_Keep(keep, s);
    charbuildstart_Keep(keep, i);
    ReturnWorkSlotItems(keep);
    buildType = charbuild::TypeRecycle;
    buildLevel = charbuildstart_Byte(t);
    buildTarget = static_cast<std::uint16_t>(s);
    buildExtra = static_cast<std::uint16_t>(i);
    // With a factor of 0.9 at tech level 40, f is 0.7 and the quality becomes 140.
    const double result = std::min(f * 200.0, 255.0);
    // The finite test and the lower bound are needed because converting a value that is not a
    // number, or one outside the byte's range, is undefined in C++.
    buildQuality = static_cast<std::uint8_t>(std::isfinite(result) ? std::clamp(result, 0.0, 255.0) : 0.0);
    // The base of 3 makes skill count for more than in a repair: f at 0.7 gives 75 times the
    // square root of 3, about 130.
    buildDuration = buildTimeLeft = charbuild::TimeOf(std::pow(3.0, 1.2 - f) * 75.0);
    return true;
}

// Runs on the character who receives the implant; skill and factor are those of the one who
// performs it. The result is a Remote code, and techLevel is written only when the build has
// started.
std::int32_t FULLCHARSYSTEM::StartRemoteImplanting(float skill, float factor, std::int32_t& techLevel) {
    if (buildType != charbuild::TypeNone) {
        ShowCharText(62, 6, nullptr, 0);
        return charbuild::RemoteBusy;
    }
    std::int32_t source = 0;
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast && !source; ++w)
        if (charbuild::TypeOf(gear[static_cast<std::size_t>(w)]) == charbuild::ItemImplant) source = w;
    if (!source) {
        ShowCharText(63, 6, nullptr, 0);
        return charbuild::RemoteNoImplant;
    }
    CS_BASEITEMDATA* implant = gear[static_cast<std::size_t>(source)];
    if (charbuildstart_Worn(*this, implant->GetType())) {
        ShowCharText(71, 6, nullptr, 0);
        return charbuild::RemoteWorn;
    }
    // The free implant type is turned away here although StartImplanting accepts it.
    if (implant->GetType() == charbuild::FreeImplant || !CanUseItemRecord(implant)) {
        ShowCharText(31, 6, nullptr, 0);
        return charbuild::RemoteNotUsable;
    }
    const Def::Item* itemDef = charbuild::DefOf(implant);
    const Def::Implant* def = itemDef ? FindImplantDef(itemDef->Value1) : nullptr;
    if (!def) return charbuild::RemoteWorn;
    const std::int32_t t = itemDef->TechLevel;
    // Written as a negated comparison so that a skill that is not a number is refused too. No text
    // is shown here; the returned code alone tells the reason.
    if (!(skill >= static_cast<float>(t))) return charbuild::RemoteSkill;
    if (!ConsumeBuildSupplies(-3, charbuildstart_Level(t))) {
        ShowCharText(146, 6, nullptr, 0);
        return charbuild::RemoteSupplies;
    }
    // Passing 0 states no preference, so a kind 1 implant takes the first free slot of 26 to 29.
    const std::int32_t target = charbuildstart_ImplantTarget(*this, static_cast<std::int32_t>(def->Type), 0);
    if (!target) {
        ShowCharText(32, 6, nullptr, 0);
        return charbuild::RemoteSlotTaken;
    }
    std::uint8_t keep[charbuild::KeepSlots] = {};
    charbuildstart_Keep(keep, source);
    ReturnWorkSlotItems(keep);
    buildType = charbuild::TypeRemoteImplanting;
    buildTarget = static_cast<std::uint16_t>(target);
    buildLevel = charbuildstart_Byte(t);
    buildQuality = 128;
    buildDuration = buildTimeLeft = charbuild::TimeOf((1.4 - factor) * def->Duration * 0.1);
    BlockBuildSlots();
    // Sent after the fields are set, because the command repeats them. ApplyForceStartBuild
    // accepts exactly this build type with an implant slot and takes the time unchanged.
    if (commands) commands->AddForceStartBuild(buildTarget, buildDuration, buildType);
    techLevel = t;
    return charbuild::RemoteStarted;
}

bool FULLCHARSYSTEM::ApplyForceStartBuild(std::uint16_t slot, float time, std::uint8_t type) {
    // Only the implanting another character started, on an implant slot, with a time
    // that is one, and never over a running build.
    if (type != charbuild::TypeRemoteImplanting || !charbuild::IsImplantSlot(slot) || !std::isfinite(time) || time < 0.0f ||
        buildType != charbuild::TypeNone) {
        LogMessage("@WCHARSYSTEM : forced build start of type %d on slot %d refused", static_cast<int>(type),
                   static_cast<int>(slot));
        return false;
    }
    std::int32_t source = 0;
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast && !source; ++w)
        if (charbuild::TypeOf(gear[static_cast<std::size_t>(w)]) == charbuild::ItemImplant) source = w;
    // With no implant in the work slots there is nothing to start, so the message goes out and the
    // build state is cleared before returning.
    if (!source) {
        SendCharNetMessage(3, nullptr, 0);
        ClearBuildState();
        return false;
    }
    // Only offline are the other work slots emptied here; otherwise their contents are left as
    // they are.
    if (IsOffline()) {
        std::uint8_t keep[charbuild::KeepSlots] = {};
        charbuildstart_Keep(keep, source);
        ReturnWorkSlotItems(keep);
    }
    buildType = charbuild::TypeRemoteImplanting;
    buildTarget = slot;
    buildQuality = 128;
    // The time comes from the command and is not computed again, so this side runs as long as the
    // one that started the build.
    buildDuration = buildTimeLeft = time;
    // The slot may be used as an index only because the range test at the top has passed. The
    // implant slot and all work slots are then blocked together.
    gearBlocked[slot] = 1;
    for (std::int32_t s = charsys::WorkSlotFirst; s <= charsys::WorkSlotLast; ++s)
        gearBlocked[static_cast<std::size_t>(s)] = 1;
    charequip::PlayCharSound(context, charbuild::SoundStart);
    return true;
}
