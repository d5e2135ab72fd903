// The end of a build: the finisher of every kind decides the result and what survives,
// then ends the build through the end-build command.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "definitions/definitions.h"
#include "host/hostcontext.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charbuild.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/itemproperty.h"

namespace {

// Index into subSkills whose value lowers the wear a repair causes; FinishRepair checks the
// array's size before it reads it.
constexpr std::int32_t charbuildfinish_SubRepair = 15;
// There are thirteen work slots, so twelve salvaged pieces and one kept recycler fill them
// exactly.
constexpr std::int32_t charbuildfinish_MaxSalvaged = 12;
constexpr float charbuildfinish_SalvageQuality = 80.0f;
// Bit 2 spares the maximum condition in a repair and bit 4 triples the wear. With both set bit 2
// wins, because the tripled wear is then not applied.
constexpr std::int32_t charbuildfinish_FlagNoWear = 1 << 2;
constexpr std::int32_t charbuildfinish_FlagTripleWear = 1 << 4;

// The keep list of every work-slot item the test accepts.
template <class Keep>
std::int32_t charbuildfinish_KeepList(const FULLCHARSYSTEM& r, std::uint8_t* keep, Keep&& kept) {
    // Entries are offsets from the first work slot, in rising order, so slot 14 is written as 2.
    // The caller's buffer needs KeepSlots bytes, since the test may accept an item in each of the
    // thirteen slots. Empty slots are skipped before the test runs, so the tests may rely on a
    // non-null item.
    std::int32_t n = 0;
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast; ++w) {
        const CS_BASEITEMDATA* item = r.gear[static_cast<std::size_t>(w)];
        if (item && kept(item)) keep[n++] = static_cast<std::uint8_t>(w - charsys::WorkSlotFirst);
    }
    return n;
}
std::int32_t charbuildfinish_KeepType(const FULLCHARSYSTEM& r, std::uint8_t* keep, std::int32_t type) {
    return charbuildfinish_KeepList(r, keep, [type](const CS_BASEITEMDATA* item) { return charbuild::TypeOf(item) == type; });
}
// An item without a definition has type -1, so it passes this test and is kept, while KeepType
// with a real type drops it.
std::int32_t charbuildfinish_KeepAllBut(const FULLCHARSYSTEM& r, std::uint8_t* keep, std::int32_t type) {
    return charbuildfinish_KeepList(r, keep, [type](const CS_BASEITEMDATA* item) { return charbuild::TypeOf(item) != type; });
}
std::int32_t charbuildfinish_KeepAll(const FULLCHARSYSTEM& r, std::uint8_t* keep) {
    return charbuildfinish_KeepList(r, keep, [](const CS_BASEITEMDATA*) { return true; });
}
// The item leaves its work slot to become the result.
CS_BASEITEMDATA* charbuildfinish_Take(FULLCHARSYSTEM& r, std::int32_t slot) {
    CS_BASEITEMDATA* item = r.gear[static_cast<std::size_t>(slot)];
    // Emptying the slot first means that a keep list built afterwards cannot name the item a
    // second time beside its role as result. The caller then holds the pointer and must pass it to
    // EndBuild; no finisher returns between the two calls.
    r.gear[static_cast<std::size_t>(slot)] = nullptr;
    if (item) r.UpdateLoad(item, nullptr, false);
    return item;
}
float charbuildfinish_Load(HOSTCONTEXT* context, std::int32_t type) {
    // The query is read and written in place: the type goes in, the result comes out. A failed
    // query counts as a maximum load of 0.
    ITEMQUERY_MAXLOAD query{type, 0};
    return GetItemProperty(context, ITEMPROPERTY_MAXLOAD, sizeof query, &query) ? static_cast<float>(query.result) : 0.0f;
}
CS_BASEITEMDATA* charbuildfinish_Make(HOSTCONTEXT* context, std::int32_t type, float quality, std::int32_t extra = 0) {
    // Item ids are 16 bits wide, so without this check 65537 would be cut down to item 1. Callers
    // get null and still end the build, just without a result.
    if (type <= 0 || type > 0xFFFF) return nullptr;
    return CS_BASEITEMDATA::CreateNewItem(context, static_cast<std::uint16_t>(type), charbuildfinish_Load(context, type),
                                          quality, extra);
}
// The condition base a tool or data item's current condition gives.
float charbuildfinish_Base(const CS_BASEITEMDATA* item) {
    // Conditions 0-63 give 128, 64-199 give 200 and 200-255 give 255. A missing item or one
    // without conditions counts as 0 and so gives 128.
    const std::int32_t c = item && item->GetConditionCount() > 0 ? item->GetCondition(0) : 0;
    return c <= 63 ? 128.0f : c <= 199 ? 200.0f : 255.0f;
}
// A made item with more upgrade slots than its tech level allows carries its builder.
void charbuildfinish_Sign(const FULLCHARSYSTEM& r, CS_BASEITEMDATA* item) {
    if (!item) return;
    // The allowance falls by one slot per 25 tech levels. Tech 20 gives 104 / 25 = 4, so five
    // slots are signed; tech 100 gives 24 / 25 = 0, so a single slot is enough. The lower bound of
    // 0 covers tech levels far above 124.
    if (item->GetSlotCapacity() <= std::max((124 - charbuild::TechOf(item)) / 25, 0)) return;
    // The second head byte is the length of the whole entry: two head bytes and the four bytes of
    // the character id.
    std::uint8_t entry[6] = {charbuild::KindSignature, 6};
    std::memcpy(entry + 2, &r.charId, sizeof r.charId);
    item->SetSpecial(charbuild::KindSignature, entry);
}
void charbuildfinish_PutSpecial(CS_BASEITEMDATA* item, std::uint8_t kind, std::int32_t value, std::int32_t extraByte) {
    // A negative extraByte makes a six-byte entry of head and value. Otherwise the entry has seven
    // bytes with the extra one last, where FinishDataResearch reads it back as entry[6].
    std::uint8_t entry[7] = {kind, static_cast<std::uint8_t>(extraByte >= 0 ? 7 : 6)};
    std::memcpy(entry + 2, &value, sizeof value);
    if (extraByte >= 0) entry[6] = static_cast<std::uint8_t>(extraByte);
    item->SetSpecial(kind, entry);
}

}  // namespace

// A buildQuality of 0 marks a failed build; otherwise the result's conditions are averaged from
// the parts found in the work slots. The early returns come before EndBuild and before anything is
// changed, so a false leaves the items as they were.
bool FULLCHARSYSTEM::FinishConstruction() {
    const CS_BASEITEMDATA* plan = charbuild::IsWorkSlot(buildTarget) ? gear[buildTarget] : nullptr;
    if (charbuild::TypeOf(plan) != charbuild::ItemPlan) return false;
    std::array<std::int32_t, 8> sums{};
    std::array<std::int32_t, 8> counts{};
    // Each category starts as if it already held two parts of buildQuality. A category without
    // parts therefore averages to buildQuality, and the divisors below cannot be 0.
    sums.fill(2 * buildQuality);
    counts.fill(2);
    std::uint8_t keep[charbuild::KeepSlots] = {};
    std::int32_t kept = 0;
    CS_BASEITEMDATA* result = nullptr;
    bool leftover = false;
    std::int32_t remembered = -1;
    std::int32_t leftoverSlot = 0;
    if (buildQuality != 0) {
        charbuild::PLANPARTS parts;
        if (!charbuild::PlanParts(context, plan, parts)) return false;
        // A slot answers for one part only, so a plan that names the same id twice draws on two
        // slots. A part that finds no free slot adds nothing to the sums and does not stop the
        // build.
        std::uint8_t used[charbuild::KeepSlots] = {};
        for (std::int32_t p = 0; p < parts.count; ++p) {
            for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast; ++w) {
                const CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(w)];
                if (!item || used[w - charsys::WorkSlotFirst] || item->GetType() != parts.ids[p]) continue;
                used[w - charsys::WorkSlotFirst] = 1;
                if (item->GetConditionCount() > 0) {
                    const auto c = static_cast<std::size_t>(parts.categories[p]);
                    sums[c] += item->GetCondition(0);
                    counts[c] += 1;
                }
                break;
            }
        }
        // The first item of type ItemExtra in slot order supplies this value for the new item;
        // later ones are ignored, and without one it stays 0.
        std::int32_t extra = 0;
        for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast; ++w)
            if (const Def::Item* def = charbuild::DefOf(gear[static_cast<std::size_t>(w)]);
                def && static_cast<std::int32_t>(def->Type) == charbuild::ItemExtra) {
                extra = def->Value1;
                break;
            }
        std::int32_t allSums = 0, allCounts = 0;
        for (std::size_t c = 0; c < sums.size(); ++c) allSums += sums[c], allCounts += counts[c];
        // In this finisher buildExtra is a bonus on the average over all categories. With
        // buildQuality 100, one part of condition 180 and a bonus of 5: (1600 + 180) / 17 = 104,
        // plus 5 is 109.
        const std::int32_t h = allSums / allCounts + buildExtra;
        const std::int32_t capped = std::min(h, 255);
        result = charbuildfinish_Make(context, parts.result, static_cast<float>(capped), extra);
        if (result) {
            const std::int32_t n = result->GetConditionCount();
            // Condition i comes from category i alone, scaled by 230/255. With buildQuality 100
            // and one part of condition 180 there, 380 * 230 / (3 * 255) = 114; without a part it
            // is 90. Category 0 has no condition of its own and counts only in the overall
            // average. The bound of 8 keeps the index inside the arrays.
            for (std::int32_t i = 1; i < n && i < 8; ++i) {
                const auto c = static_cast<std::size_t>(i);
                const std::int32_t value = counts[c] >= 1 ? sums[c] * 230 / (counts[c] * 255) : sums[c] & 0xFF;
                result->SetCondition(i, static_cast<std::uint8_t>(std::clamp(value, 0, 255)));
            }
            // Items with two or six conditions hold the current value at 0 and the maximum in the
            // last place, as FinishRepair reads them. Both get the same value, so the item starts
            // at its full maximum: 80 gives 200, and 102 or more gives 255. This has to follow the
            // loop, which also writes the last place.
            const auto x = static_cast<std::uint8_t>(std::min(2.5 * capped, 255.0));
            if (n == 2) {
                result->SetCondition(0, x);
                result->SetCondition(1, x);
            } else if (n == 6) {
                result->SetCondition(0, x);
                result->SetCondition(5, x);
            }
            if (charbuild::TypeOf(result) == charbuild::ItemSupplies) result->SetStackCount(10);
            charbuildfinish_Sign(*this, result);
        }
        kept = charbuildfinish_KeepType(*this, keep, charbuild::ItemConstructionTool);
        // The leftover goes where the first medium lay and takes over its condition. Slot 0 can
        // mean "not found" because the work slots start at 12. Without a medium the plan's slot is
        // used and remembered stays -1.
        for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast && !leftoverSlot; ++w) {
            const CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(w)];
            if (charbuild::TypeOf(item) != charbuild::ItemMedium) continue;
            remembered = item->GetConditionCount() > 0 ? item->GetCondition(0) : -1;
            leftoverSlot = w;
        }
        if (!leftoverSlot) leftoverSlot = buildTarget;
        leftover = true;
    } else if (GetCsRandom().Rand() % 100 < 21) {
        // Only the plans are lost.
        ShowCharText(73, 6, nullptr, 0);
        // Reached for draws 0 to 20 of 100; the other failures below cost nothing and leave no
        // leftover.
        kept = charbuildfinish_KeepAllBut(*this, keep, charbuild::ItemPlan);
        // Read here because the plan is not on the keep list and EndBuild comes before the
        // leftover is made.
        remembered = plan->GetConditionCount() > 0 ? plan->GetCondition(0) : -1;
        leftoverSlot = buildTarget;
        leftover = true;
    } else {
        ShowCharText(72, 6, nullptr, 0);
        kept = charbuildfinish_KeepAll(*this, keep);
    }
    EndBuild(kept, keep, charsys::ContGear, charbuild::ResultSlot, result);
    // The leftover is placed after EndBuild, since its slot still holds the medium or the plan
    // until then. A remembered condition of 0 is passed on as 0; only -1 becomes 128. A pure
    // client does not make this item itself.
    if (leftover && !IsPureClient()) {
        CS_BASEITEMDATA* rest = CS_BASEITEMDATA::CreateNewItem(context, charbuild::Leftover, 0.0f,
                                                               static_cast<float>(remembered >= 0 ? remembered : 128), 0);
        PlaceMadeItem(rest, leftoverSlot);
    }
    return true;
}

// The mod goes to the first work-slot item that supports it and does not already have it. If there
// is none, the method returns false with nothing changed and the build not ended.
bool FULLCHARSYSTEM::FinishModInstall() {
    const CS_BASEITEMDATA* tool = charbuild::IsWorkSlot(buildTarget) ? gear[buildTarget] : nullptr;
    const Def::Item* toolDef = charbuild::DefOf(tool);
    if (!toolDef) return false;
    // The mask keeps the shifts below within 32 bits: a Value1 of 35 selects bit 3.
    const std::int32_t m = toolDef->Value1 & 31;
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast; ++w) {
        CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(w)];
        const Def::Item* def = charbuild::DefOf(item);
        if (w == buildTarget || !def) continue;
        if (!(static_cast<std::uint32_t>(def->GfxMods) & (1u << m))) continue;
        // The item's own mod bits are one byte, so only mods 0-7 can be recorded and recognised as
        // already fitted.
        if (m < 8 && (item->GetModBits() & (1u << m))) continue;
        if (m < 8) item->SetModBits(static_cast<std::uint8_t>(item->GetModBits() | (1u << m)));
        // The upgrade slot stores the inverted value, 3 becoming 65532, whereas FinishWeaponMod
        // stores its value unchanged. An item with full slots still gets its mod bit, but no slot
        // entry.
        if (item->GetSlotsUsed() < item->GetSlotCapacity())
            item->SetSlotItem(item->GetSlotsUsed(), static_cast<std::uint16_t>(0xFFFF ^ (toolDef->Value1 & 0xFFFF)));
        CS_BASEITEMDATA* result = charbuildfinish_Take(*this, w);
        // The empty keep list means that the tool and whatever else lies in the work slots is not
        // kept.
        EndBuild(0, nullptr, charsys::ContGear, charbuild::ResultSlot, result);
        return true;
    }
    return false;
}

// The first item the modifier selects is changed in place and then becomes the result. Qualifier
// ids 0-7 address its conditions, ids 100-107 single bits of its weapon entry, and others are
// ignored.
bool FULLCHARSYSTEM::FinishWeaponMod() {
    const CS_BASEITEMDATA* tool = charbuild::IsWorkSlot(buildTarget) ? gear[buildTarget] : nullptr;
    const Def::Item* toolDef = charbuild::DefOf(tool);
    const Def::ItemModifier* modifier = toolDef ? FindItemModifierDef(toolDef->Value1) : nullptr;
    if (!modifier) return false;
    const std::int32_t e = charbuild::HighestModifierPosition(*modifier);
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast; ++w) {
        CS_BASEITEMDATA* item = gear[static_cast<std::size_t>(w)];
        if (w == buildTarget || !charbuild::SelectsWeapon(*modifier, item) || item->GetConditionCount() < e) continue;
        for (const auto* row : modifier->Qualifiers) {
            if (!row) continue;
            const std::int32_t p = row->QualifierId;
            if (p >= 0 && p < 8 && p < item->GetConditionCount()) {
                // Scale first, then add: 100 with scale 1.5 and add 10 becomes 160. The result is
                // held to 0-255, and one that is not finite becomes 0, because casting such a
                // value to a byte is undefined.
                const double value = item->GetCondition(p) * static_cast<double>(row->QualifierScale) + row->QualifierAdd;
                item->SetCondition(p, static_cast<std::uint8_t>(std::isfinite(value) ? std::clamp(value, 0.0, 255.0) : 0.0));
            } else if (p >= 100 && p < 108) {
                // Id 102 addresses bit 2 of the entry's third byte; an add value above 0.1 sets
                // the bit and anything else clears it. The entry is read-only, so a copy is
                // changed and written back. Entries of another length are left alone.
                if (const std::uint8_t* entry = item->FindSpecial(itemrecord::KindWeapon); entry && entry[1] == 4) {
                    std::uint8_t changed[4] = {entry[0], entry[1], entry[2], entry[3]};
                    const auto bit = static_cast<std::uint8_t>(1u << (p - 100));
                    changed[2] = row->QualifierAdd > 0.1 ? static_cast<std::uint8_t>(changed[2] | bit)
                                                         : static_cast<std::uint8_t>(changed[2] & ~bit);
                    item->SetSpecial(itemrecord::KindWeapon, changed);
                }
            }
        }
        if (item->GetSlotsUsed() < item->GetSlotCapacity())
            item->SetSlotItem(item->GetSlotsUsed(), static_cast<std::uint16_t>(toolDef->Value1 & 0xFFFF));
        CS_BASEITEMDATA* result = charbuildfinish_Take(*this, w);
        EndBuild(0, nullptr, charsys::ContGear, charbuild::ResultSlot, result);
        return true;
    }
    return false;
}

// The implant moves from the first work slot that holds one into the implant slot buildTarget.
// Both are checked before the item is taken, so a refusal leaves it where it lies.
bool FULLCHARSYSTEM::FinishImplanting() {
    std::int32_t source = 0;
    for (std::int32_t w = charsys::WorkSlotFirst; w <= charsys::WorkSlotLast && !source; ++w)
        if (charbuild::TypeOf(gear[static_cast<std::size_t>(w)]) == charbuild::ItemImplant) source = w;
    if (!source || !charbuild::IsImplantSlot(buildTarget)) return false;
    CS_BASEITEMDATA* implant = charbuildfinish_Take(*this, source);
    std::uint8_t keep[charbuild::KeepSlots] = {};
    const std::int32_t kept = charbuildfinish_KeepType(*this, keep, charbuild::ItemImplantTool);
    // Here the result's place is the implant slot itself, not ResultSlot; of the work-slot items
    // only implant tools stay.
    EndBuild(kept, keep, charsys::ContGear, buildTarget, implant);
    return true;
}

bool FULLCHARSYSTEM::FinishImplantRemoval() {
    if (!charbuild::IsImplantSlot(buildTarget) || !gear[buildTarget]) return false;
    CS_BASEITEMDATA* implant = charbuildfinish_Take(*this, buildTarget);
    // The effect is removed once the slot is already empty, so the implant is reached only through
    // the local pointer from here on.
    RemoveImplantEffect(buildTarget);
    if (implant->GetConditionCount() > 0) {
        // Removal costs the implant 10 points of condition, stopping at 0, so 7 becomes 0.
        implant->SetCondition(0, static_cast<std::uint8_t>(std::max(implant->GetCondition(0) - 10, 0)));
        ShowCharText(53, 6, nullptr, 0);
    }
    std::uint8_t keep[charbuild::KeepSlots] = {};
    const std::int32_t kept = charbuildfinish_KeepType(*this, keep, charbuild::ItemImplantTool);
    // The implant goes to the inventory without a fixed place, since its old slot is the one being
    // cleared.
    EndBuild(kept, keep, charsys::ContInventory, charsys::Unplaced, implant);
    return true;
}

bool FULLCHARSYSTEM::FinishRecipe() {
    const Def::Recycle* row = nullptr;
    // buildExtra holds the entry id of the recipe row here. The loop runs on after a match, so the
    // last row with that id wins.
    for (const Def::Recycle* r : ListAllRecycleDefs())
        if (r && r->EntryId == buildExtra) row = r;
    if (!row || !charbuild::IsWorkSlot(buildTarget) || !gear[buildTarget]) return false;
    // A result id outside 1-65535 gives null; the build still ends and the ingredients are used
    // up.
    CS_BASEITEMDATA* result = charbuildfinish_Make(context, row->ResultItemId, buildQuality);
    std::uint8_t keep[charbuild::KeepSlots] = {};
    const std::int32_t kept = charbuildfinish_KeepType(*this, keep, charbuild::ItemRecipeTool);
    EndBuild(kept, keep, charsys::ContGear, charbuild::ResultSlot, result);
    return true;
}

bool FULLCHARSYSTEM::FinishProduction() {
    // The source index comes from the build state (the record's chunk 7): one past the
    // body slots fails the build instead of reading beyond them.
    if (buildExtra >= charsys::GearSlotCount) return false;
    // buildExtra is the gear slot of the material to copy, and buildQuality the number of pieces
    // to make rather than a quality.
    const CS_BASEITEMDATA* material = gear[buildExtra];
    if (!material) return false;
    CS_BASEITEMDATA* result = charbuildfinish_Make(context, material->GetType(), 255.0f);
    if (result) result->SetStackCount(std::min<std::int32_t>(buildQuality, 250));
    std::uint8_t keep[charbuild::KeepSlots] = {};
    // This drops every item of the material type from the work slots, not just the one copied.
    const std::int32_t kept = charbuildfinish_KeepAllBut(*this, keep, charbuild::ItemMaterial);
    EndBuild(kept, keep, charsys::ContGear, charbuild::ResultSlot, result);
    return true;
}

// Repairing sets the current condition from buildQuality but wears down the maximum, less so with
// higher skill. buildExtra is the work slot of the repaired item.
bool FULLCHARSYSTEM::FinishRepair() {
    if (!charbuild::IsWorkSlot(buildExtra)) return false;
    CS_BASEITEMDATA* item = gear[buildExtra];
    if (!item) return false;
    const std::int32_t a = charbuild::TechOf(item) / 2;
    const std::int32_t s = charbuildfinish_SubRepair < static_cast<std::int32_t>(subSkills.size())
                               ? static_cast<std::int32_t>(subSkills[charbuildfinish_SubRepair].value)
                               : 0;
    const std::int32_t r = GetCsRandom().Rand() % 4;
    float k = GetCharSetting(charbuild::SettingRepairWear, 1.0f);
    // A factor of 0 or less would mend the maximum upward; it takes the default.
    if (!(k > 0.0f) || !std::isfinite(k)) k = 1.0f;
    // At tech 60, a is 30; a skill of 70 gives (70 - 30) / 10 = 4, and with r = 2 and k = 1 the
    // wear is 2 - 4 + 10 = 8. The skill bonus stops at 6, so the base wear is at least 4 before
    // the factor. Skill below a makes the bonus negative and raises the wear.
    std::int32_t w = static_cast<std::int32_t>((r - std::min((s - a) / 10, 6) + 10) * k);
    const std::int32_t flags = charbuild::FlagsOf(item);
    if (flags & charbuildfinish_FlagTripleWear) w *= 3;
    const std::int32_t count = item->GetConditionCount();
    // Only items with two or six conditions have a maximum to work on. Others come back unchanged,
    // with text 149.
    if (count == 2 || count == 6) {
        const std::int32_t at = count == 2 ? 1 : 5;
        const std::int32_t old = item->GetCondition(at);
        std::int32_t fresh = old;
        // The maximum can fall or stay but not rise: 200 with wear 8 becomes 192, and wear of 200
        // or more makes it 0. The current condition is then capped by it, so a buildQuality of 220
        // gives 192.
        if (!(flags & charbuildfinish_FlagNoWear)) fresh = std::clamp(w >= old ? 0 : old - w, 0, old);
        item->SetCondition(at, static_cast<std::uint8_t>(fresh));
        item->SetCondition(0, static_cast<std::uint8_t>(std::min<std::int32_t>(buildQuality, fresh)));
        if (fresh == 0) ShowCharText(149, 6, nullptr, 0);
    } else {
        ShowCharText(149, 6, nullptr, 0);
    }
    // The pointer is already in item, so the return value is not needed. The slot must be empty
    // before the keep list is made, or a repaired repair tool would be both kept and returned as
    // the result.
    charbuildfinish_Take(*this, buildExtra);
    std::uint8_t keep[charbuild::KeepSlots] = {};
    const std::int32_t kept = charbuildfinish_KeepType(*this, keep, charbuild::ItemRepairTool);
    EndBuild(kept, keep, charsys::ContGear, charbuild::ResultSlot, item);
    return true;
}

// Success yields a result item that carries the researched item id from buildExtra, with a
// condition set by the tool's. Success uses up the media, and so do 21 of 100 failures; the
// remaining failures cost nothing.
bool FULLCHARSYSTEM::FinishResearch() {
    const CS_BASEITEMDATA* tool = charbuild::IsWorkSlot(buildTarget) ? gear[buildTarget] : nullptr;
    if (!tool) return false;
    std::uint8_t keep[charbuild::KeepSlots] = {};
    std::int32_t kept = 0;
    CS_BASEITEMDATA* result = nullptr;
    if (buildQuality != 0) {
        result = CS_BASEITEMDATA::CreateNewItem(context, charbuild::ResearchResult, 0.0f, charbuildfinish_Base(tool), 0);
        if (result) charbuildfinish_PutSpecial(result, charbuild::KindItemId, buildExtra, -1);
        kept = charbuildfinish_KeepAllBut(*this, keep, charbuild::ItemMedium);
    } else if (GetCsRandom().Rand() % 100 < 21) {
        ShowCharText(75, 6, nullptr, 0);
        kept = charbuildfinish_KeepAllBut(*this, keep, charbuild::ItemMedium);
    } else {
        ShowCharText(74, 6, nullptr, 0);
        kept = charbuildfinish_KeepAll(*this, keep);
    }
    EndBuild(kept, keep, charsys::ContGear, charbuild::ResultSlot, result);
    return true;
}

// buildExtra is the work slot of the data item. Its part entry picks an item group and a tech
// range, and a random type from these becomes the target of a new blueprint part.
bool FULLCHARSYSTEM::FinishDataResearch() {
    const CS_BASEITEMDATA* data = charbuild::IsWorkSlot(buildExtra) ? gear[buildExtra] : nullptr;
    if (!data) return false;
    const float base = charbuildfinish_Base(data);
    std::uint8_t keep[charbuild::KeepSlots] = {};
    std::int32_t kept = 0;
    CS_BASEITEMDATA* result = nullptr;
    if (buildQuality != 0) {
        std::int32_t c = 0, d = 0;
        // Data without a part entry searches with c and d both 0, that is group 1024 and tech
        // 70-89.
        if (const std::uint8_t* entry = data->FindSpecial(charbuild::KindPart)) {
            std::memcpy(&c, entry + 2, sizeof c);
            d = entry[6];
        }
        std::vector<std::uint16_t> candidates;
        std::int32_t count = 0;
        // A c outside 0-999 gives no list and ends up in the branch without candidates.
        const std::uint16_t* types = c >= 0 && c < 1000 ? GetItemTypesByGroup(context, 1024 - d, &count) : nullptr;
        for (std::int32_t i = 0; types && i < count; ++i) {
            const std::int32_t t = charbuild::TechOfId(types[i]);
            // Each step of c covers the next 20 tech levels: c = 2 accepts 110 to 129.
            if (t >= 20 * c + 70 && t < 20 * c + 90) candidates.push_back(types[i]);
        }
        // Finding no candidate is treated like a harmless failure, although buildQuality is not 0.
        // It also keeps the modulo below from dividing by 0.
        if (candidates.empty()) {
            ShowCharText(74, 6, nullptr, 0);
            kept = charbuildfinish_KeepAll(*this, keep);
        } else {
            const std::uint16_t g = candidates[static_cast<std::size_t>(GetCsRandom().Rand()) % candidates.size()];
            // Higher tech spreads the blueprint over more part indexes: tech 110 gives 110 / 20 +
            // 1 = 6, so m is 0-5, and from tech 180 on it is 0-9.
            const std::int32_t m = GetCsRandom().Rand() % std::min(charbuild::TechOfId(g) / 20 + 1, 10);
            result = CS_BASEITEMDATA::CreateNewItem(context, static_cast<std::uint16_t>(charbuild::FirstBlueprintPart + m), 0.0f, base, 0);
            // Target and index go into the entry together, and the item id carries the index too:
            // m = 3 makes item 1413.
            if (result) charbuildfinish_PutSpecial(result, charbuild::KindPart, g, m);
            kept = charbuildfinish_KeepAllBut(*this, keep, charbuild::ItemDataMedium);
        }
    } else if (GetCsRandom().Rand() % 100 < 11) {
        ShowCharText(75, 6, nullptr, 0);
        kept = charbuildfinish_KeepAllBut(*this, keep, charbuild::ItemDataMedium);
    } else {
        ShowCharText(74, 6, nullptr, 0);
        kept = charbuildfinish_KeepAll(*this, keep);
    }
    EndBuild(kept, keep, charsys::ContGear, charbuild::ResultSlot, result);
    return true;
}

bool FULLCHARSYSTEM::FinishPartAssembly() {
    std::int32_t target = 0;
    std::array<std::int32_t, 10> parts{};
    const std::int32_t check = charbuild::CheckBlueprintParts(*this, target, parts);
    // Only these two codes are also text numbers and can be shown as they are; the negative codes
    // refuse without a message.
    if (check == 142 || check == 143) {
        ShowCharText(check, 6, nullptr, 0);
        return false;
    }
    if (check != 0) return false;
    std::uint8_t keep[charbuild::KeepSlots] = {};
    std::int32_t kept = 0;
    CS_BASEITEMDATA* result = nullptr;
    if (buildQuality != 0) {
        result = charbuildfinish_Make(context, target, buildQuality);
        charbuildfinish_Sign(*this, result);
        kept = charbuildfinish_KeepType(*this, keep, charbuild::ItemConstructionTool);
    } else {
        // Unlike the other finishers with a failure branch, this one draws no random number: a
        // failed assembly keeps everything.
        ShowCharText(72, 6, nullptr, 0);
        kept = charbuildfinish_KeepAll(*this, keep);
    }
    EndBuild(kept, keep, charsys::ContGear, charbuild::ResultSlot, result);
    return true;
}

namespace {
// What an item type is built from (the item property query of pieces); count 0 when none.
ITEMQUERY_PIECES charbuildfinish_Pieces(HOSTCONTEXT* context, std::int32_t type) {
    ITEMQUERY_PIECES query{};
    query.type = type;
    // Callers index ids by count, so a failed query must leave 0 and a larger count is cut to 10.
    if (!GetItemProperty(context, ITEMPROPERTY_PIECES, sizeof query, &query)) query.count = 0;
    query.count = std::min<BYTE>(query.count, 10);
    return query;
}
}  // namespace

// The item in work slot buildExtra is split into its parts. Depending on buildQuality some come
// back whole, and the others are split once more into their own pieces.
bool FULLCHARSYSTEM::FinishRecycling() {
    if (!charbuild::IsWorkSlot(buildExtra) || !gear[buildExtra]) return false;
    const ITEMQUERY_PIECES parts = charbuildfinish_Pieces(context, gear[buildExtra]->GetType());
    const std::int32_t n = parts.count;
    const std::int32_t q = buildQuality;
    // With n = 10 and q = 200, 2000 / 256 = 7 parts stay whole and 3 are broken.
    const std::int32_t broken = n - n * q / 256;  // parts taken apart further
    std::vector<std::uint32_t> salvaged;
    // Whole parts are taken from the end of the list, here indexes 9 down to 3, while the loop
    // below breaks those from the front, so no part counts twice. Below 129 the whole parts are
    // lost.
    if (q >= 129)
        for (std::int32_t left = n; left > broken && static_cast<std::int32_t>(salvaged.size()) < charbuildfinish_MaxSalvaged;
             --left)
            salvaged.push_back(parts.ids[left - 1]);
    for (std::int32_t p = 0; p < broken && p < n; ++p) {
        const ITEMQUERY_PIECES inner = charbuildfinish_Pieces(context, static_cast<std::int32_t>(parts.ids[p]));
        const std::int32_t k = inner.count;
        // A broken part yields q * k / 256 of its k pieces: at q = 200, four pieces give 3 and a
        // single one gives nothing.
        if (q * k < 256) continue;
        for (std::int32_t e = 0; e < std::min(q * k / 256, k); ++e)
            if (static_cast<std::int32_t>(salvaged.size()) < charbuildfinish_MaxSalvaged) salvaged.push_back(inner.ids[e]);
    }
    std::vector<CS_BASEITEMDATA*> made;
    for (std::uint32_t id : salvaged)
        if (id <= 0xFFFF)
            if (CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(context, static_cast<std::uint16_t>(id), 0.0f,
                                                                        charbuildfinish_SalvageQuality, 0))
                made.push_back(item);
    std::uint8_t keep[charbuild::KeepSlots] = {};
    const std::int32_t kept = charbuildfinish_KeepType(*this, keep, charbuild::ItemRecycler);
    // An item without known parts still ends the build, with no result. Further pieces are placed
    // only after EndBuild has dealt with the old contents of the work slots.
    EndBuild(kept, keep, charsys::ContGear, charbuild::ResultSlot, made.empty() ? nullptr : made.front());
    for (std::size_t m = 1; m < made.size(); ++m) PlaceMadeItem(made[m], 0);
    return true;
}
