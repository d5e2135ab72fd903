/*
 * Turns an item's definition into the type-specific lines of its info panel, appending positioned,
 * coloured text operations to a vector and drawing nothing itself. DrawItemInfoSection looks up
 * the item, picks a builder by the definition's type and passes on the number the builder returns,
 * which grows by 12 per counted row. The builders share the text, setting and formatting helpers
 * at the top, and the weapon section also hands work to the public line functions further down. No
 * state is kept between calls: input comes from the definitions, the interface context and, for
 * plans, questions to the local player's controller. Missing definitions, texts, fonts or colours
 * lead to skipped lines or fallback values.
 */
#include "iface/iteminfosections.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "definitions/textrscmgr.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacestatmodifier.h"
#include "worldactor/charsys/charformulas.h"
#include "worldactor/charsys/itemdata.h"
#include "worldactor/charsys/itemlookups.h"
#include "worldactor/charsys/itemproperty.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// Text ids are looked up within a group, so the same number can name different texts in these two
// groups.
constexpr WORD iteminfosections_Gui = 3;
constexpr WORD iteminfosections_Items = 6;
// Offset from y0 of damage row 0. Row k lies at 283 + 12 * k, so the third row is at 307.
constexpr std::int32_t iteminfosections_DamageTop = 283;
constexpr std::int32_t iteminfosections_Row = 12;

// Null while there is no interface context; iteminfosections_Has tests for that before the store
// is used.
TEXTRSCMGR* iteminfosections_Texts() {
    HOSTCONTEXT* context = GetIFACEContext();
    return context ? context->texts : nullptr;
}

bool iteminfosections_Has(WORD id, WORD group) {
    TEXTRSCMGR* texts = iteminfosections_Texts();
    return texts && texts->HasEntry(id, group);
}

// A text the store lacks is empty here rather than the store's fallback text.
std::string iteminfosections_Text(std::int32_t id, WORD group) {
    // The range test must come before the casts to WORD: 65616 would otherwise wrap to 80 and
    // fetch an unrelated text. A passed iteminfosections_Has also proves that the store exists, so
    // the next line can dereference it.
    if (id < 0 || id > 0xFFFF || !iteminfosections_Has(static_cast<WORD>(id), group)) return {};
    const char* text = iteminfosections_Texts()->GetText(static_cast<WORD>(id), group);
    return text ? text : "";
}

std::string iteminfosections_GuiText(std::int32_t id) { return iteminfosections_Text(id, iteminfosections_Gui); }

// The colon is added even when the text is missing, so such a label shows as ":" alone.
std::string iteminfosections_Label(std::int32_t id) { return iteminfosections_GuiText(id) + ":"; }

// Without a font or bitmap the width is 0. Text that is centred by half its width then simply
// starts at the centre point.
std::int32_t iteminfosections_Width(const std::string& text) {
    const std::shared_ptr<IFACEFont>& font = GetHudFont(HudFont::Iface);
    FONTBITMAP* bitmap = font ? font->GetBitmap() : nullptr;
    return bitmap ? bitmap->GetTextWidth(text.c_str(), 1.0f) : 0;
}

// The arguments go through a C variable argument list, so strings must be passed as c_str() and
// the types must match the format. Output beyond 511 characters is cut off by snprintf, not
// written past the buffer.
template <class... Args>
std::string iteminfosections_Format(const char* format, Args... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// Opaque white stands in when there is no colour set.
std::uint32_t iteminfosections_Plain() {
    const IFACECOLORSET* colours = GetIFACEColorSet();
    return colours ? colours->DefaultText.Packed() : 0xFFFFFFFFu;
}

// Operations are only appended, so the vector keeps the order of the calls.
void iteminfosections_Put(std::vector<ITEMINFODRAWOP>& ops, std::string text, std::int32_t x, std::int32_t y,
                          std::uint32_t argb) {
    ITEMINFODRAWOP op;
    op.kind = ITEMINFODRAWOP::Text;
    op.text = std::move(text);
    op.x = x;
    op.y = y;
    op.argb = argb;
    ops.push_back(std::move(op));
}

// A missing setting row yields the caller's fallback. Where that is 1.0, the multiplication it
// feeds changes nothing.
float iteminfosections_Setting(std::int32_t index, float fallback) {
    const Def::GameplaySetting* row = FindGameplaySettingDef(index);
    return row ? Def::GetGameplaySettingValue(*row) : fallback;
}

// A value of the float columns as the lines print it: truncated, with non-finite as 0.
std::int32_t iteminfosections_Trunc(double value) {
    // Converting a non-finite or out-of-range double to an integer is undefined in C++, so both
    // cases are dealt with before the cast. Both clamp bounds are exact as doubles. Truncation
    // goes towards zero: -2.7 becomes -2.
    if (!std::isfinite(value)) return 0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// Weapon types share range settings in groups; a type outside the groups keeps its range unscaled.
// Types 0 and 1 do not get here from the range line, which prints a fixed text for them.
float iteminfosections_RangeFactor(std::int32_t weaponType) {
    switch (weaponType) {
    case 2: case 3: return iteminfosections_Setting(100, 1.0f);
    case 4: case 5: return iteminfosections_Setting(101, 1.0f);
    case 6: case 7: return iteminfosections_Setting(102, 1.0f);
    case 8: case 9: case 10: case 14: case 15: return iteminfosections_Setting(103, 1.0f);
    case 11: return iteminfosections_Setting(104, 1.0f);
    default: return 1.0f;
    }
}

// The name of a damage-over-time effect; empty where no text is defined for it.
std::string iteminfosections_EffectName(std::int32_t dotType) {
    // Each block of a hundred effects has its own shift into the interface texts: 4005 reads text
    // 705, 4105 reads 755 and 4205 reads 955.
    if (dotType >= 4000 && dotType <= 4099) return iteminfosections_GuiText(dotType - 3300);
    if (dotType >= 4100 && dotType <= 4199) return iteminfosections_GuiText(dotType - 3350);
    if (dotType >= 4200 && dotType <= 4299) return iteminfosections_GuiText(dotType - 3250);
    return {};
}

// The label of an over-time line: text (250) or (232) by the effect's range.
std::string iteminfosections_DotLabel(std::int32_t dotType) {
    // The conditional covers the whole "or" expression. Effect 4129 gives text 232, 4130 gives 250
    // because 30 is above 29, and 4205 gives 250 because it is above 4199.
    return iteminfosections_GuiText(dotType % 100 > 29 || dotType > 4199 ? 250 : 232);
}

std::int32_t iteminfosections_Weapon(std::vector<ITEMINFODRAWOP>& ops, const ITEMINFOFIELDS& item,
                                     const Def::Item& definition, std::int32_t x0, std::int32_t y0);
std::int32_t iteminfosections_Ammo(std::vector<ITEMINFODRAWOP>& ops, const Def::Item& definition, std::int32_t x0,
                                   std::int32_t y0);
std::int32_t iteminfosections_Modifiers(std::vector<ITEMINFODRAWOP>& ops, const Def::Item& definition, bool implant,
                                        std::int32_t x0, std::int32_t y0);
std::int32_t iteminfosections_Modification(std::vector<ITEMINFODRAWOP>& ops, const Def::Item& definition,
                                           std::int32_t x0, std::int32_t y0);
std::int32_t iteminfosections_Plan(std::vector<ITEMINFODRAWOP>& ops, const ITEMINFOFIELDS& item,
                                   const Def::Item& definition, std::int32_t x0, std::int32_t y0);
std::int32_t iteminfosections_Vehicle(std::vector<ITEMINFODRAWOP>& ops, const Def::Item& definition, std::int32_t x0,
                                      std::int32_t y0);

// The instant rows of a damage row as "%s %d (%d)" at (105, 283 + 12 k); the count drawn.
std::int32_t iteminfosections_InstantRows(std::vector<ITEMINFODRAWOP>& ops, const Def::Damage& damage, float v,
                                          float t, std::int32_t x0, std::int32_t y0) {
    const std::uint32_t plain = iteminfosections_Plain();
    std::int32_t k = 0;
    for (const auto* instant : damage.Instants) {
        // The limit counts rows drawn, not entries looked at, so a null entry does not use up one
        // of the four places.
        if (k >= 4) break;
        if (!instant) continue;
        const std::int32_t type = static_cast<std::int32_t>(instant->Type);
        // The caller passes v with the item's quality already multiplied in and t without it, so
        // the bracket shows the damage at quality 1. With v = 0.5, t = 1 and a value of 25 the
        // line ends in "12 (25)". Results below 1 are raised to 1.
        iteminfosections_Put(ops,
                             iteminfosections_Format("%s %d (%d)", iteminfosections_GuiText(type + 80).c_str(),
                                                     iteminfosections_Trunc(std::max(v * instant->Value, 1.0f)),
                                                     iteminfosections_Trunc(std::max(t * instant->Value, 1.0f))),
                             x0 + 105, y0 + iteminfosections_DamageTop + iteminfosections_Row * k, plain);
        ++k;
    }
    return k;
}

std::int32_t iteminfosections_Weapon(std::vector<ITEMINFODRAWOP>& ops, const ITEMINFOFIELDS& item,
                                     const Def::Item& definition, std::int32_t x0, std::int32_t y0) {
    const Def::Weapon* weapon = FindWeaponDef(definition.Value1);
    if (!weapon) return iteminfosections::NoSection;
    const std::int32_t type = static_cast<std::int32_t>(weapon->Type);
    if (type == 13) return iteminfosections::NoSection;
    const std::uint32_t plain = iteminfosections_Plain();
    const std::int32_t top = iteminfosections_DamageTop;
    constexpr std::int32_t row = iteminfosections_Row;

    // 1-2: the weapon's kind and its statistics.
    float t = WeaponTypeDamageFactor(type);
    DrawLabelValueLine(ops, 210, iteminfosections_Text(1280 + type, iteminfosections_Items),
                       iteminfosections::NoDifference, x0 + 30, y0 + 187, plain);
    // Each triple holds the label's text id, the statistic kind that DrawWeaponStatLine switches
    // on, and the offset from y0. The offsets follow the type line at 187 in steps of 12.
    static constexpr std::int32_t stats[][3] = {{211, 1, 199}, {212, 2, 211}, {213, 3, 223},
                                                {214, 4, 235}, {215, 5, 247}, {216, 6, 259}};
    for (const auto& stat : stats)
        DrawWeaponStatLine(ops, item, static_cast<std::uint16_t>(stat[0]), stat[1], x0 + 30, y0 + stat[2]);
    // Only these types get a clip line, placed at 271, the next row after the last fixed statistic
    // at 259.
    const bool clip = (type >= 2 && type <= 7) || type == 11 || type == 16 || type == 17;
    if (clip) DrawWeaponStatLine(ops, item, 217, 7, x0 + 30, y0 + 271);
    // Type 11 uses the right-hand column at 247 to 271 for three extra statistics. The ammunition
    // list further down also starts at 247 in that column, but it is not built for type 11, so the
    // two do not meet.
    if (type == 11) {
        DrawWeaponStatLine(ops, item, 931, 11, x0 + 210, y0 + 247);
        DrawWeaponStatLine(ops, item, 930, 10, x0 + 210, y0 + 259);
        DrawWeaponStatLine(ops, item, 932, 12, x0 + 210, y0 + 271);
    }

    // 3: the modifications the item can take and whether it has them.
    const auto gfxMods = static_cast<std::uint32_t>(definition.GfxMods);
    // Moves down only for modifications that have a name, so a missing text leaves no empty row.
    std::int32_t r = 0;
    for (std::int32_t i = 0; i < 8; ++i) {
        const std::string name = iteminfosections_Text(1050 + i, iteminfosections_Items);
        if (name.empty()) continue;
        // Bit i of each mask belongs to the modification named by text 1050 + i. With gfxMods 5
        // and modBits 4, modification 0 shows text 208 (possible, not fitted), 1 shows text 3 (not
        // possible) and 2 shows text 207 (fitted). A bit set in modBits alone is ignored.
        const bool can = (gfxMods >> i) & 1u;
        const bool has = (item.modBits >> i) & 1u;
        iteminfosections_Put(ops, name + ":", x0 + 210, y0 + 187 + r, plain);
        iteminfosections_Put(ops, iteminfosections_GuiText(can ? (has ? 207 : 208) : 3), x0 + 285, y0 + 187 + r, plain);
        r += row;
    }

    // 4: the damage of the loaded ammunition, of the override, or none.
    t *= weapon->DamageModifier;
    float v = item.qualityFactors[0];
    std::int32_t rows = 0;
    const std::size_t ammoKinds = weapon->AmmoIds.size();
    // The loaded ammunition is used only if it indexes the weapon's own list and lies within the
    // first eight entries. The value 255, or an index past either limit, leads to the override
    // branch instead.
    if (item.activeAmmo != 255 && item.activeAmmo < ammoKinds && item.activeAmmo < 8) {
        // The sign says what the entry refers to: a positive value is an ammunition id, a negative
        // one is a damage id used directly, so -42 means damage 42. Zero, or an ammunition id
        // without a definition, draws no damage rows.
        const std::int32_t c = weapon->AmmoIds[item.activeAmmo];
        const Def::Ammo* ammo = c > 0 ? FindAmmoDef(c) : nullptr;
        if (ammo || c < 0) {
            iteminfosections_Put(ops, iteminfosections_Label(218), x0 + 30, y0 + top, plain);
            // Row 0 is taken by the label, so the damage lines start at row 1, offset 295.
            // DrawDamageLines advances n past what it drew: two lines leave n at 3, and the
            // section then returns at least 300.
            std::int32_t n = 1;
            DrawDamageLines(ops, x0, y0, &n, t, v, ammo ? ammo->DamageId : -c);
            rows = n;
        }
    } else {
        // Now v includes quality and t does not, which is the pairing that
        // iteminfosections_InstantRows and the over-time line below expect.
        v *= t;
        const std::int32_t d = item.damageOverride;
        if (d > 0) {
            if (const Def::Damage* damage = FindDamageDef(d)) {
                // The first over-time entry alone decides how the override is shown; a null first
                // entry counts as having none.
                const Def::Detail::DamageDotRow* dot = damage->Dots.empty() ? nullptr : damage->Dots.front();
                const std::int32_t D = dot ? dot->DotType : 0;
                // The effect number selects the form: none or below 3501 lists the instant rows,
                // 3501 to 4000 shows one fixed text, 4001 to 5000 gives one over-time line, and
                // anything above 5000 is a drug id plus 5000. For example, 5012 lists the
                // modifiers of drug 12.
                if (!dot || D < 3501) {
                    iteminfosections_Put(ops, iteminfosections_Label(218), x0 + 30, y0 + top, plain);
                    rows = iteminfosections_InstantRows(ops, *damage, v, t, x0, y0);
                } else if (D <= 4000) {
                    iteminfosections_Put(ops, iteminfosections_Label(218), x0 + 30, y0 + top, plain);
                    iteminfosections_Put(ops, iteminfosections_GuiText(233), x0 + 105, y0 + top, plain);
                    rows = 1;
                } else if (D <= 5000) {
                    const float u = dot->Value;
                    const std::int32_t length = iteminfosections_Trunc(dot->Length);
                    // Prints the value with quality, the value without it, the length, and a total
                    // of half the length times the value with quality. With v = 0.5, t = 1, a
                    // value of 20 and a length of 10 this reads "10 (20) 10 sec. [50]". The length
                    // is truncated before it enters the total.
                    iteminfosections_Put(
                        ops,
                        iteminfosections_Format("%s: %s %d (%d) %d sec. [%d]", iteminfosections_DotLabel(D).c_str(),
                                                iteminfosections_EffectName(D).c_str(),
                                                iteminfosections_Trunc(std::max(v * u, 1.0f)),
                                                iteminfosections_Trunc(std::max(t * u, 1.0f)), length,
                                                iteminfosections_Trunc(std::max(length * 0.5f * v * u, 1.0f))),
                        x0 + 30, y0 + top, plain);
                    rows = 1;
                } else {
                    iteminfosections_Put(ops, iteminfosections_Label(232), x0 + 30, y0 + top, plain);
                    rows = DrawModifierLines(ops, D - 5000, x0 + 105, y0 + top);
                }
            }
            // This stands outside the damage lookup, so the count is shown even when the
            // override's damage row does not exist. It goes on the row after those drawn so far,
            // which is why rows is raised only after both parts are placed.
            if (item.extraCount > 0) {
                iteminfosections_Put(ops, iteminfosections_Label(231), x0 + 30, y0 + top + row * rows, plain);
                iteminfosections_Put(ops, iteminfosections_Format("%d", item.extraCount), x0 + 105,
                                     y0 + top + row * rows, plain);
                ++rows;
            }
        } else if (type != 11) {
            iteminfosections_Put(ops, iteminfosections_Label(218), x0 + 30, y0 + top, plain);
            iteminfosections_Put(ops, iteminfosections_GuiText(219), x0 + 105, y0 + top, plain);
            rows = 1;
        } else {
            // A psi weapon of kind 11: the damage of its first ammunition entry or shot.
            std::int32_t damageId = 0;
            // Unlike the loaded-ammunition branch, a positive entry here is a shot id and leads to
            // its damage through the shot definition. Values below 1 are still negated damage ids,
            // and an empty list leaves damage id 0.
            if (!weapon->AmmoIds.empty()) {
                const std::int32_t c = weapon->AmmoIds.front();
                if (c < 1) {
                    damageId = -c;
                } else if (const Def::Shot* shot = FindShotDef(c)) {
                    damageId = shot->DamageId;
                }
            }
            if (const Def::Damage* damage = FindDamageDef(damageId)) {
                iteminfosections_Put(ops, iteminfosections_Label(218), x0 + 30, y0 + top, plain);
                rows = iteminfosections_InstantRows(ops, *damage, v, t, x0, y0);
                // The over-time lines form a second column beside the instant rows, starting at
                // the same height, so they need a counter of their own.
                std::int32_t k = 0;
                for (std::size_t i = 0; i < damage->Dots.size() && i < 4; ++i) {
                    const auto* dot = damage->Dots[i];
                    // Numbers above 5000 refer to drugs rather than named effects, so there is no
                    // effect name to print for them.
                    if (!dot || dot->DotType > 5000) continue;
                    iteminfosections_Put(ops,
                                         iteminfosections_Format("%s: %s (%d - %d sec.)",
                                                                 iteminfosections_DotLabel(dot->DotType).c_str(),
                                                                 iteminfosections_EffectName(dot->DotType).c_str(),
                                                                 iteminfosections_Trunc(dot->Value),
                                                                 iteminfosections_Trunc(dot->Length)),
                                         x0 + 210, y0 + top + row * k, plain);
                    ++k;
                }
            }
            return 264 + row * rows;
        }
    }

    // 5: the ammunition the weapon takes.
    if ((type >= 2 && type <= 7) || type == 16 || type == 17) {
        // Starts at -2 for "nothing listed". The first name goes to offset 259 and sets -1, the
        // second lands at 283 - 12 = 271 and the third at 283. After the first name the value
        // therefore equals the number of rows the list occupies from 283 down, with -1 meaning one
        // spare row above it.
        std::int32_t listed = -2;
        for (const std::uint16_t ammoItem : item.ammoItems) {
            if (ammoItem == 0) continue;
            const Def::Item* ammoDefinition = FindItemDef(ammoItem);
            if (!ammoDefinition) continue;
            if (listed == -2) {
                iteminfosections_Put(ops, ammoDefinition->Name, x0 + 210, y0 + 259, plain);
                listed = -1;
            } else {
                iteminfosections_Put(ops, ammoDefinition->Name, x0 + 210, y0 + top + row * listed, plain);
                ++listed;
            }
        }
        // The heading sits above the names but is appended last, because only the finished loop
        // knows whether any item was found.
        if (listed != -2) iteminfosections_Put(ops, iteminfosections_GuiText(226), x0 + 210, y0 + 247, plain);
        // The section is as tall as the longer of its two columns. The values -2 and -1 cannot
        // win, since rows is never below 0.
        rows = std::max(rows, listed);
    }
    return 264 + row * rows;
}

// Lists the damage at its defined values, with no weapon factor or quality applied. A missing
// ammunition or damage row gives the bare 180.
std::int32_t iteminfosections_Ammo(std::vector<ITEMINFODRAWOP>& ops, const Def::Item& definition, std::int32_t x0,
                                   std::int32_t y0) {
    const Def::Ammo* ammo = FindAmmoDef(definition.Value1);
    const Def::Damage* damage = ammo ? FindDamageDef(ammo->DamageId) : nullptr;
    if (!damage) return 180;
    const std::uint32_t plain = iteminfosections_Plain();
    // Shared by both loops, so the over-time lines follow the instant ones without a gap. Two
    // instant entries and one over-time entry take offsets 187, 199 and 211, and the result is
    // 216.
    std::int32_t n = 0;
    for (std::size_t i = 0; i < damage->Instants.size() && i < 4; ++i) {
        const auto* instant = damage->Instants[i];
        if (!instant) continue;
        iteminfosections_Put(ops,
                             iteminfosections_Format(
                                 "%s (%d)", iteminfosections_GuiText(static_cast<std::int32_t>(instant->Type) + 80).c_str(),
                                 iteminfosections_Trunc(instant->Value)),
                             x0 + 30, y0 + 187 + iteminfosections_Row * n, plain);
        ++n;
    }
    for (std::size_t i = 0; i < damage->Dots.size() && i < 4; ++i) {
        const auto* dot = damage->Dots[i];
        if (!dot || dot->DotType > 5000) continue;
        iteminfosections_Put(ops,
                             iteminfosections_Format("%s: %s (%d - %d sec.)",
                                                     iteminfosections_DotLabel(dot->DotType).c_str(),
                                                     iteminfosections_EffectName(dot->DotType).c_str(),
                                                     iteminfosections_Trunc(dot->Value),
                                                     iteminfosections_Trunc(dot->Length)),
                             x0 + 30, y0 + 187 + iteminfosections_Row * n, plain);
        ++n;
    }
    return 180 + iteminfosections_Row * n;
}

// Serves implants and armour with the same layout; the flag picks the definition table that Value1
// points into and the pair of scale settings.
std::int32_t iteminfosections_Modifiers(std::vector<ITEMINFODRAWOP>& ops, const Def::Item& definition, bool implant,
                                        std::int32_t x0, std::int32_t y0) {
    // Implant and armour modifiers are first copied into plain pairs, so the scaling and
    // formatting below exist once. The loop then works on copies, which leaves the definitions
    // unchanged.
    std::vector<std::pair<std::int32_t, float>> modifiers;
    if (implant) {
        if (const Def::Implant* row = FindImplantDef(definition.Value1))
            for (const auto* m : row->Modifiers)
                if (m) modifiers.emplace_back(m->Target, m->Value);
    } else if (const Def::Armor* row = FindArmorDef(definition.Value1)) {
        for (const auto* m : row->Modifiers)
            if (m) modifiers.emplace_back(m->Target, m->Value);
    }
    const float skillScale = iteminfosections_Setting(implant ? 38 : 36, 1.0f);
    const float subSkillScale = iteminfosections_Setting(implant ? 39 : 37, 1.0f);
    const std::uint32_t plain = iteminfosections_Plain();
    std::int32_t n = 0;
    for (auto [target, value] : modifiers) {
        // The two target ranges do not overlap, so at most one scale applies. Targets outside both
        // keep their defined value.
        if (target >= 1001 && target <= 1099) value *= skillScale;
        if (target >= 1 && target <= 99) value *= subSkillScale;
        // A non-zero fraction is pushed out to 1 or -1 after scaling, so 0.4 shows as 1 and -0.3
        // as -1. Exactly zero stays zero.
        if (value > 0.0f && value < 1.0f) value = 1.0f;
        if (value < 0.0f && value > -1.0f) value = -1.0f;
        IFACESTATMODIFIER modifier;
        modifier.statId = static_cast<std::uint16_t>(target);
        modifier.kind = IFACESTATMODIFIER::KindAdd;
        modifier.value = value;
        // The range is tested here because statId holds only 16 bits and would have wrapped for a
        // larger target. A modifier without a name is dropped and takes no row.
        const char* name = target >= 0 && target <= 0xFFFF ? GetStatModifierName(GetIFACEContext(), &modifier) : nullptr;
        if (!name) continue;
        char formatted[64];
        if (target > 1999)
            modifier.FormatInt(formatted, sizeof formatted);
        else
            modifier.FormatFloat(formatted, sizeof formatted);
        iteminfosections_Put(ops, name, x0 + 30, y0 + 187 + iteminfosections_Row * n, plain);
        iteminfosections_Put(ops, formatted, x0 + 190, y0 + 187 + iteminfosections_Row * n, plain);
        ++n;
    }
    return 168 + iteminfosections_Row * n;
}

std::int32_t iteminfosections_Modification(std::vector<ITEMINFODRAWOP>& ops, const Def::Item& definition,
                                           std::int32_t x0, std::int32_t y0) {
    const Def::ItemModifier* row = FindItemModifierDef(definition.Value1);
    if (!row) return 180;
    const std::uint32_t plain = iteminfosections_Plain();
    std::int32_t n = 0;
    for (const auto* q : row->Qualifiers) {
        // Qualifier ids from 100 up are left out without using a row.
        if (!q || q->QualifierId >= 100) continue;
        // Id 0 has its own text at 1018; for the others the id is added to 1000, so id 3 reads
        // text 1003.
        const std::int32_t nameId = q->QualifierId == 0 ? 1018 : 1000 + q->QualifierId;
        std::string value;
        // The addend is scaled so that 255 stands for 120 percent: 51 gives 51 * 120 / 255 = 24.
        // Multiplying before dividing matters, as the integer division would otherwise drop most
        // values to 0. A non-zero addend takes precedence, and the factor is looked at only when
        // the addend is 0.
        if (q->QualifierAdd >= 1)
            value = iteminfosections_Format("+ %d%%", q->QualifierAdd * 120 / 255);
        else if (q->QualifierAdd <= -1)
            value = iteminfosections_Format("- %d%%", std::abs(q->QualifierAdd) * 120 / 255);
        else if (std::isfinite(q->QualifierScale) && std::fabs(q->QualifierScale) >= 0.001f)
            // A qualifier that only scales shows its factor; one that does neither, no change.
            value = iteminfosections_Format("x %.2f", static_cast<double>(q->QualifierScale));
        else
            value = "+- 0%";
        const std::int32_t y = y0 + 187 + iteminfosections_Row * n;
        iteminfosections_Put(ops, iteminfosections_Text(nameId, iteminfosections_Items), x0 + 30, y, plain);
        iteminfosections_Put(ops, value, x0 + 190, y, plain);
        ++n;
    }
    return 180 + iteminfosections_Row * n;
}

// A message 108 question to the local player's controller.
bool iteminfosections_Ask(void* record, std::int32_t size) {
    // The record carries both question and answer: callers put a sub-id in its first two bytes,
    // and the reply is read back from the same buffer. The result is false without a controller,
    // and callers then ignore the record.
    CTRLACTOR* controller = GetIFACEController();
    return controller && controller->Receive(108, size, record);
}

// How many items of the type the local player holds: inventory entries by stack count,
// work slots 12-24 one each.
std::int32_t iteminfosections_Owned(std::int32_t type) {
    std::int32_t owned = 0;
    // Zero-filled, so an answer that was not written reads as a count of 0. The fields are copied
    // with memcpy because they sit at fixed byte offsets, with the entry count at offset 4.
    alignas(8) std::uint8_t countRecord[8] = {};
    const std::uint16_t countSub = 53;
    std::memcpy(countRecord, &countSub, sizeof countSub);
    countRecord[2] = 3;
    std::int32_t entries = 0;
    if (iteminfosections_Ask(countRecord, sizeof countRecord)) std::memcpy(&entries, countRecord + 4, 4);
    // Bounds the loop whatever the controller reports: a negative count becomes 0 and a huge one
    // stops at 4096.
    entries = std::clamp(entries, 0, 4096);
    for (std::int32_t i = 0; i < entries; ++i) {
        // A fresh zeroed record for each entry keeps the item pointer of an earlier answer from
        // being read again. The index goes in at offset 4 and the item pointer comes back at
        // offset 16.
        alignas(8) std::uint8_t record[24] = {};
        const std::uint16_t sub = 50;
        std::memcpy(record, &sub, sizeof sub);
        record[2] = 3;
        std::memcpy(record + 4, &i, sizeof i);
        // A refused question skips this entry only; later entries are still asked for.
        if (!iteminfosections_Ask(record, sizeof record)) continue;
        CS_ITEMDATA* entry = nullptr;
        std::memcpy(&entry, record + 16, sizeof entry);
        if (!entry || entry->GetType() != type) continue;
        // A stack adds its size and an item without a stack count adds one. The item is only
        // looked at here, not kept or freed.
        owned += entry->HasStackCount() ? entry->GetStackCount() : 1;
    }
    // This question uses sub-id 20, and its answer has the item pointer at offset 8 instead of 16,
    // so the two record layouts must not be mixed up.
    for (std::int32_t slot = 12; slot <= 24; ++slot) {
        alignas(8) std::uint8_t record[24] = {};
        const std::uint16_t sub = 20;
        std::memcpy(record, &sub, sizeof sub);
        std::memcpy(record + 4, &slot, sizeof slot);
        if (!iteminfosections_Ask(record, sizeof record)) continue;
        CS_ITEMDATA* entry = nullptr;
        std::memcpy(&entry, record + 8, sizeof entry);
        if (entry && entry->GetType() == type) ++owned;
    }
    return owned;
}

// Collects the product and its parts first, then draws. The early exits with 228 happen during
// collection, so they leave nothing half drawn.
std::int32_t iteminfosections_Plan(std::vector<ITEMINFODRAWOP>& ops, const ITEMINFOFIELDS& item,
                                   const Def::Item& definition, std::int32_t x0, std::int32_t y0) {
    const std::int32_t p = definition.Value1;
    std::int32_t product = 0;
    std::vector<std::int32_t> parts;
    // A positive Value1 is a plan id with a fixed part list. The value -1 means that the product
    // is stored on the item itself and its parts come from a property query. Zero and other
    // negative values have no plan to show.
    if (p > 0) {
        const Def::ItemPlan* plan = FindItemPlanDef(p);
        if (!plan) return 228;
        product = plan->TargetItemId;
        for (const auto* part : plan->Items)
            if (part) parts.push_back(part->ItemId);
    } else if (p == -1) {
        product = item.planTarget;
        ITEMQUERY_PIECES query{};
        query.type = product;
        if (!GetItemProperty(GetIFACEContext(), ITEMPROPERTY_PIECES, sizeof query, &query)) return 228;
        // No more than ten ids are read from the answer, the same limit that the drawing loop
        // below applies.
        for (std::int32_t i = 0; i < std::min<std::int32_t>(query.count, 10); ++i)
            parts.push_back(static_cast<std::int32_t>(query.ids[i]));
    } else {
        return 228;
    }
    const IFACECOLORSET* colours = GetIFACEColorSet();
    const std::uint32_t plain = iteminfosections_Plain();
    // Without a colour set both colours fall back to the plain one, so parts held and parts
    // lacking then look the same.
    const std::uint32_t bonus = colours ? colours->CharSysBonus.Packed() : plain;
    const std::uint32_t critical = colours ? colours->CharSysCritical.Packed() : plain;
    iteminfosections_Put(ops, iteminfosections_Label(220), x0 + 30, y0 + 187, plain);
    const Def::Item* productDefinition = FindItemDef(product);
    // For an unknown product the headings are still drawn and the lines below them stay blank,
    // because the positions are fixed.
    if (productDefinition) iteminfosections_Put(ops, productDefinition->Name, x0 + 38, y0 + 199, plain);
    iteminfosections_Put(ops, iteminfosections_Label(225), x0 + 30, y0 + 211, plain);
    if (productDefinition)
        iteminfosections_Put(ops, iteminfosections_Format("%d", productDefinition->TechLevel), x0 + 38, y0 + 223, plain);
    iteminfosections_Put(ops, iteminfosections_Label(221), x0 + 30, y0 + 235, plain);
    // Each part uses up one of the owned items: a part asked for twice needs two.
    std::map<std::int32_t, std::int32_t> left;
    std::int32_t shown = 0;
    for (const std::int32_t c : parts) {
        if (shown >= 10) break;
        std::int32_t count = 0;
        // The player's items are counted only when a part id first appears; repeats take from the
        // remainder. With two held and the part asked for three times, the counts seen are 2, 1
        // and 0, so the third line gets the critical colour.
        if (auto found = left.find(c); found != left.end()) {
            count = found->second;
            found->second = std::max(found->second - 1, 0);
        } else {
            count = iteminfosections_Owned(c);
            // The first request has already used one item, so one less is stored, and never less
            // than 0.
            left[c] = count < 2 ? 0 : count - 1;
        }
        const Def::Item* partDefinition = FindItemDef(c);
        // A part without a definition still gets a line, with text 222 in place of its name, and
        // counts towards the height.
        iteminfosections_Put(ops, partDefinition ? partDefinition->Name : iteminfosections_GuiText(222), x0 + 38,
                             y0 + 247 + iteminfosections_Row * shown, count >= 1 ? bonus : critical);
        ++shown;
    }
    return 228 + iteminfosections_Row * shown;
}

// One requirement of a seat as the vehicle line shows it; empty when it adds nothing.
std::string iteminfosections_Requirement(std::uint32_t target, std::int32_t value) {
    // For target 2000 the value picks between two texts and is not printed as a number.
    if (target == 2000) return iteminfosections_GuiText(value != 0 ? 16 : 15);
    if (target == 2001) return iteminfosections_Format("%s: %d", iteminfosections_GuiText(14).c_str(), value);
    // Targets 1000 to 1099 are skill ids plus 1000, so 1003 is skill 3. Targets below 1000 are
    // subskill ids as they stand.
    if (target >= 1000 && target <= 1099) {
        const Def::Skill* skill = FindSkillDef(static_cast<std::int32_t>(target) - 1000);
        if (skill && !skill->ShortName.empty()) return iteminfosections_Format("%s: %d", skill->ShortName.c_str(), value);
        return {};
    }
    if (target < 1000) {
        const Def::SubSkill* sub = FindSubSkillDef(static_cast<std::int32_t>(target));
        if (sub && !sub->ShortName.empty()) return iteminfosections_Format("%s: %d", sub->ShortName.c_str(), value);
    }
    return {};
}

std::int32_t iteminfosections_Vehicle(std::vector<ITEMINFODRAWOP>& ops, const Def::Item& definition, std::int32_t x0,
                                      std::int32_t y0) {
    // The check that the database is loaded also covers the seat table read in the loop, which is
    // reached only when a vehicle was found.
    const Def::Vehicle* vehicle = Def::HasDatabase() ? Def::GetVehicles().Find(definition.Value1) : nullptr;
    if (!vehicle) return 168;
    const std::uint32_t plain = iteminfosections_Plain();
    std::int32_t k = 0;
    // At most eight seat ids are looked at. A seat without a definition is skipped and leaves no
    // empty row, because positions come from k and not from s.
    for (std::size_t s = 0; s < vehicle->SeatIds.size() && s < 8; ++s) {
        const Def::VehicleSeat* seat = Def::GetVehicleSeats().Find(vehicle->SeatIds[s]);
        if (!seat) continue;
        const std::int32_t y = y0 + 187 + iteminfosections_Row * k;
        iteminfosections_Put(ops, iteminfosections_Format("%s:", seat->Description.c_str()), x0 + 30, y, plain);
        std::vector<std::pair<std::uint32_t, std::int32_t>> needs;
        const std::int32_t seatType = static_cast<std::int32_t>(seat->Type);
        const std::int32_t level = VehicleSeatLevel(seat->TechLevel);
        // Types 3 and 5 pass this test and the next one, so they show both the level on target 13
        // and the weapon's requirements. Types 0, 4 and 6 show only the level, and type 1 only the
        // weapon's.
        if (seatType == 0 || seatType == 4 || seatType == 6 || seatType == 3 || seatType == 5)
            needs.emplace_back(13u, level);
        if (seatType == 1 || seatType == 3 || seatType == 5) {
            ITEMQUERY_WEAPONREQ query{};
            query.type = seat->WeaponId;
            // The level added above counts towards the limit of six, so a seat of type 3 or 5
            // shows at most five weapon requirements. A failed query adds none.
            if (GetItemProperty(GetIFACEContext(), ITEMPROPERTY_WEAPONREQ, sizeof query, &query))
                for (std::int32_t i = 0; i < std::min<std::int32_t>(query.count, 6) && needs.size() < 6; ++i)
                    needs.emplace_back(query.targets[i], query.values[i]);
        }
        // A seat with no requirement says so with text 65 rather than leaving the column empty.
        if (needs.empty()) {
            iteminfosections_Put(ops, iteminfosections_GuiText(65), x0 + 130, y, plain);
        } else {
            std::string line;
            for (std::size_t i = 0; i < needs.size(); ++i) {
                if (i > 0) line += ", ";
                line += iteminfosections_Requirement(needs[i].first, needs[i].second);
            }
            iteminfosections_Put(ops, line, x0 + 130, y, plain);
        }
        ++k;
    }
    return 168 + iteminfosections_Row * k;
}

}  // namespace

// Types 0 to 11 map straight onto settings 60 to 71, but the last two are crossed: type 14 reads
// 73 and type 15 reads 72. Other types, or a missing setting, give the neutral factor 1.
float WeaponTypeDamageFactor(std::int32_t weaponType) {
    if (weaponType >= 0 && weaponType <= 11) return iteminfosections_Setting(60 + weaponType, 1.0f);
    if (weaponType == 14) return iteminfosections_Setting(73, 1.0f);
    if (weaponType == 15) return iteminfosections_Setting(72, 1.0f);
    return 1.0f;
}

// Triples the tech level, then flattens the result in steps as it grows. Tech level 10 gives 30,
// 20 gives 50 + 10 / 2 = 55, 30 gives 63 + 14 / 3 = 67, and 40 gives 71 + 20 / 5 = 75. The product
// is formed in 64 bits so that it cannot overflow.
std::int32_t VehicleSeatLevel(std::int32_t techLevel) {
    const std::int64_t x = static_cast<std::int64_t>(techLevel) * 3;
    std::int64_t level = x;
    // The thresholds are tested from the highest down, so each later branch relies on the earlier
    // ones having failed. Tripled values up to 50, negative ones included, pass through unchanged.
    if (x > 100)
        level = 71 + (x - 100) / 5;
    else if (x >= 76)
        level = 63 + (x - 76) / 3;
    else if (x >= 51)
        level = 50 + (x - 50) / 2;
    // A strongly negative tech level still exceeds 32 bits after tripling, so the value is clamped
    // before it is narrowed.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(level, INT32_MIN, INT32_MAX));
}

// Places the label at x, the value 75 to its right and the optional difference centred on x + 153.
void DrawLabelValueLine(std::vector<ITEMINFODRAWOP>& ops, std::uint16_t labelId, const std::string& value,
                        std::int32_t difference, std::int32_t x, std::int32_t y, std::uint32_t argb) {
    iteminfosections_Put(ops, iteminfosections_Label(labelId), x, y, argb);
    iteminfosections_Put(ops, value, x + 75, y, argb);
    if (difference == iteminfosections::NoDifference) return;
    // Widened before negation, because the smallest 32-bit integer has no positive counterpart in
    // 32 bits.
    const long long magnitude = difference < 0 ? -static_cast<long long>(difference) : difference;
    // The two signs are spaced differently: 5 shows as "( +5 )" and -5 as "( - 5 )".
    const std::string text = iteminfosections_Format("( %s%lld )", difference < 0 ? "- " : "+", magnitude);
    iteminfosections_Put(ops, text, x + 153 - iteminfosections_Width(text) / 2, y, argb);
}

// Finds the weapon from the item's type on its own, so it does not depend on what the section
// builder looked up. An unknown weapon or statistic kind still draws its label, with "<unknown>"
// as the value.
void DrawWeaponStatLine(std::vector<ITEMINFODRAWOP>& ops, const ITEMINFOFIELDS& item, std::uint16_t labelId,
                        std::int32_t kind, std::int32_t x, std::int32_t y) {
    std::uint32_t argb = iteminfosections_Plain();
    const Def::Item* definition = FindItemDef(item.itemType);
    const Def::Weapon* weapon = definition ? FindWeaponDef(definition->Value1) : nullptr;
    if (!weapon) {
        DrawLabelValueLine(ops, labelId, "<unknown>", iteminfosections::NoDifference, x, y, argb);
        return;
    }
    const std::int32_t type = static_cast<std::int32_t>(weapon->Type);
    const auto& q = item.qualityFactors;
    std::string value;
    std::int32_t difference = iteminfosections::NoDifference;
    switch (kind) {
    case 1:
        // AmmoUse is an offset into the texts, from 920 for type 11 and from 71 for others when
        // positive. Otherwise psi use decides: 0.9 * 1.2 truncates to 1 and gives text 71, while
        // 0.8 * 1.2 truncates to 0 and gives text 70.
        if (type == 11)
            value = iteminfosections_GuiText(920 + weapon->AmmoUse);
        else if (weapon->AmmoUse > 0)
            value = iteminfosections_GuiText(71 + weapon->AmmoUse);
        else
            value = iteminfosections_GuiText(iteminfosections_Trunc(weapon->PsiUse * 1.2f) > 0 ? 71 : 70);
        break;
    case 2: {
        float damage = GetWeaponDamage(weapon->EntryId) * WeaponTypeDamageFactor(type);
        // Raises a very small factor to 0.1, so that it shows as 10 percent, while an exact zero
        // stays zero.
        if (damage < 0.1f && damage != 0.0f) damage = 0.1f;
        const float u = damage * q[0] * 100.0f;
        // The result comes first, then its two factors. A damage of 1.5 at quality 0.5 reads "75 %
        // (= 150 % x 50 %)". The parts are truncated separately, so the printed product can be
        // slightly off.
        value = iteminfosections_Format("%d %% (= %d %% x %d %%)", iteminfosections_Trunc(u),
                                        iteminfosections_Trunc(damage * 100.0f), iteminfosections_Trunc(q[0] * 100.0f));
        float colour[4];
        GetItemConditionColorF(colour, iteminfosections_Trunc(u));
        auto channel = [](float c) { return static_cast<std::uint32_t>(std::clamp(c, 0.0f, 255.0f)); };
        // Packs the components as ARGB, with index 3 in the top byte. The clamp keeps a component
        // from spilling into its neighbour's bits and avoids converting a negative float to
        // unsigned.
        argb = channel(colour[3]) << 24 | channel(colour[0]) << 16 | channel(colour[1]) << 8 | channel(colour[2]);
        break;
    }
    // A higher quality factor shrinks the divisor: 0.6 gives 100 percent and 1.1 gives 200. The
    // divisor does not drop below 0.4, so the result stops at 250 from a factor of 1.2 on.
    case 3: value = iteminfosections_Format("(%d %%)", iteminfosections_Trunc(100.0f / std::max(1.6f - q[2], 0.4f))); break;
    case 4:
        value = iteminfosections_Format("%d / min.", iteminfosections_Trunc(CalcShotsPerMinute(weapon->EntryId, q[3])));
        break;
    case 5:
        if (type == 11) {
            value = "0";
            difference = 0;
        } else {
            // The value at quality multiplier 1, against which the difference is measured. Better
            // quality lowers recoil: with a base of 20 and a factor of 1.1 the multiplier is 0.5,
            // so the line shows 10 with a difference of -10.
            const float recoil = iteminfosections_Setting(79, 1.0f) * weapon->Recoil * static_cast<float>(weapon->AmmoUse);
            const std::int32_t m = iteminfosections_Trunc(std::max(1.6f - q[4], 0.4f) * recoil);
            value = iteminfosections_Format("%d", m);
            difference = iteminfosections_Trunc(m - recoil);
        }
        break;
    case 6:
        if (type == 0 || type == 1) {
            value = iteminfosections_GuiText(79);
        } else {
            const float range = weapon->Range * iteminfosections_RangeFactor(type);
            // Quality can extend the range by a quarter at most. With a base of 40 and a factor of
            // 1.5 the line shows 50 m. and a difference of 10.
            const float m = std::min(q[5], 1.25f) * range;
            value = iteminfosections_Format("%d m.", iteminfosections_Trunc(m));
            difference = iteminfosections_Trunc(m - range);
        }
        break;
    case 7:
        value = weapon->ClipSize > 0 ? iteminfosections_Format("%d", weapon->ClipSize) : iteminfosections_GuiText(219);
        break;
    // Kinds 10 to 12 are requested by the weapon section only for type 11. Kind 10 prints the
    // Recoil field with the unit "M."; the recoil line above does not use that field for type 11.
    case 10: value = iteminfosections_Format("%d M.", iteminfosections_Trunc(weapon->Recoil)); break;
    case 11: value = iteminfosections_Format("%d EP", iteminfosections_Trunc(weapon->StaminaUse)); break;
    case 12: value = iteminfosections_Format("%0.2f", static_cast<double>(weapon->PsiUse)); break;
    default: value = "<unknown>"; break;
    }
    DrawLabelValueLine(ops, labelId, value, difference, x, y, argb);
}

// The row counter is both input and output: drawing starts at the row it holds, and it moves on by
// one for each line drawn. The caller must set it first, and uses the final value for the
// section's height.
void DrawDamageLines(std::vector<ITEMINFODRAWOP>& ops, std::int32_t x0, std::int32_t y0, std::int32_t* row,
                     float factor, float quality, std::int32_t damageId) {
    const Def::Damage* damage = FindDamageDef(damageId);
    // Leaves the counter unchanged, so a missing damage row adds no height.
    if (!damage || !row) return;
    const IFACECOLORSET* colours = GetIFACEColorSet();
    // The main number uses this product and the bracketed one uses the factor alone, so the two
    // show the item's damage and its damage at quality 1.
    const float e = factor * quality;
    auto colourOf = [&](std::int32_t type, std::int32_t effect) {
        return colours ? colours->GetDamageTypeColor(type, effect).Packed() : iteminfosections_Plain();
    };
    // The limit applies to the index here, so a null entry does use up one of the four places,
    // though it takes no row.
    for (std::size_t i = 0; i < damage->Instants.size() && i < 4; ++i) {
        const auto* instant = damage->Instants[i];
        if (!instant) continue;
        const std::int32_t type = static_cast<std::int32_t>(instant->Type);
        const std::uint32_t argb = colourOf(type, 0);
        const std::int32_t y = y0 + iteminfosections_DamageTop + iteminfosections_Row * *row;
        iteminfosections_Put(ops, iteminfosections_Format("* %s:", iteminfosections_GuiText(type + 80).c_str()), x0 + 30, y,
                             argb);
        iteminfosections_Put(ops,
                             iteminfosections_Format("%d (%d)", iteminfosections_Trunc(std::max(e * instant->Value, 1.0f)),
                                                     iteminfosections_Trunc(std::max(factor * instant->Value, 1.0f))),
                             x0 + 105, y, argb);
        ++*row;
    }
    for (std::size_t i = 0; i < damage->Dots.size() && i < 4; ++i) {
        const auto* dot = damage->Dots[i];
        // Only effects in the named number range are listed; drug references above 5000 and the
        // lower special numbers are passed over.
        if (!dot || dot->DotType < 4000 || dot->DotType > 4300) continue;
        const std::int32_t type = static_cast<std::int32_t>(dot->Type);
        const std::uint32_t argb = colourOf(type, dot->DotType);
        const std::int32_t y = y0 + iteminfosections_DamageTop + iteminfosections_Row * *row;
        const std::string label = type == 7 ? iteminfosections_GuiText(232) : std::string("DoT");
        iteminfosections_Put(ops, iteminfosections_Format("* %s:", label.c_str()), x0 + 30, y, argb);
        // Unlike the instant lines, these values have no minimum of 1, so a weak effect can print
        // 0. The total is half the length times the value with quality: 10 seconds at 10 makes 50.
        iteminfosections_Put(ops,
                             iteminfosections_Format("%s %d (%d) - %d sec. Total: %d",
                                                     iteminfosections_EffectName(dot->DotType).c_str(),
                                                     iteminfosections_Trunc(e * dot->Value),
                                                     iteminfosections_Trunc(factor * dot->Value),
                                                     iteminfosections_Trunc(dot->Length),
                                                     iteminfosections_Trunc(dot->Length * 0.5f * e * dot->Value)),
                             x0 + 105, y, argb);
        ++*row;
    }
}

// Returns the number of lines drawn, 0 for an unknown drug, and leaves the height to the caller.
// It serves both drug items and weapons whose override damage refers to a drug.
std::int32_t DrawModifierLines(std::vector<ITEMINFODRAWOP>& ops, std::int32_t drugId, std::int32_t x, std::int32_t y) {
    const Def::Drug* drug = FindDrugDef(drugId);
    if (!drug) return 0;
    // s scales skill targets (1000 to 1999) and u scales subskill targets (below 1000). Their
    // fallbacks differ: 0.75 and 1.
    const float s = iteminfosections_Setting(40, 0.75f);
    const float u = iteminfosections_Setting(41, 1.0f);
    const std::uint32_t plain = iteminfosections_Plain();
    std::int32_t lines = 0;
    for (std::size_t i = 0; i < drug->Modifiers.size() && i < 4; ++i) {
        const auto* modifier = drug->Modifiers[i];
        if (!modifier) continue;
        const std::int32_t g = modifier->Target;
        const float w = modifier->Value;
        std::string name;
        // Decides what is printed after the name: a signed value, nothing, or a lifetime. Branches
        // that do not set it keep the signed value.
        enum { Value, Nothing, Lifetime } follows = Value;
        if (g <= 999) {
            const Def::SubSkill* sub = FindSubSkillDef(g);
            if (sub) name = sub->Name;
        } else if (g <= 1999) {
            const Def::Skill* skill = FindSkillDef(g - 1000);
            if (skill) name = skill->Name;
        } else if (g == 2000) {
            name = iteminfosections_Text(1063, iteminfosections_Items);
        } else if (g == 2001) {
            name = iteminfosections_GuiText(231);
        } else if (g == 2002) {
            name = iteminfosections_GuiText(236);
        } else if (g == 2201) {
            name = iteminfosections_GuiText(234), follows = Nothing;
        } else if (g >= 2300 && g <= 2349) {
            name = iteminfosections_GuiText(268), follows = Nothing;
        } else if (g >= 2351 && g <= 2359) {
            name = iteminfosections_GuiText(269), follows = Nothing;
        } else if (g == 2350 || (g >= 2360 && g <= 2399)) {
            name = iteminfosections_GuiText(80), follows = Nothing;
        } else if (g >= 4100 && g <= 4199) {
            // The same shift as for effects 4100 to 4199 in iteminfosections_EffectName, so both
            // places show the same name.
            name = iteminfosections_GuiText(g - 3350), follows = Nothing;
        } else if (g >= 10001) {
            follows = Lifetime;
            // The target is an NPC id plus 10000. Its name comes from the character definition
            // behind its model, and only if the model target is of type 1.
            const Def::Npc* npc = FindNpcDef(g - 10000);
            if (npc && static_cast<std::int32_t>(npc->ModelTargetType) == 1)
                if (const Def::Character* character = FindCharacterDef(npc->ModelTargetValue)) name = character->Name;
        }
        // Catches failed lookups as well as targets that no branch covers, such as 2003, so a line
        // is never left without a name where text 80 exists.
        if (name.empty()) name = iteminfosections_GuiText(80);
        const std::int32_t lineY = y + iteminfosections_Row * lines;
        iteminfosections_Put(ops, name, x, lineY, plain);
        if (follows == Lifetime) {
            // The lifetime follows the name directly, 4 units after its measured width, instead of
            // using the value column.
            iteminfosections_Put(ops, iteminfosections_Format("Lifetime: %i sec.", std::abs(iteminfosections_Trunc(w))),
                                 x + iteminfosections_Width(name) + 4, lineY, plain);
        } else if (follows == Value) {
            // Target 1004 with a value of -20 and the fallback scale gives -15, printed as "-
            // 15.00". The sign comes from the format and the number from the magnitude, which is
            // at least 1.
            const float result = g < 1000 ? w * u : g <= 1999 ? w * s : w;
            const double magnitude = std::max(std::fabs(static_cast<double>(result)), 1.0);
            iteminfosections_Put(ops, iteminfosections_Format(result >= 0.0f ? "+ %0.2f" : "- %0.2f", magnitude),
                                 x + 160, lineY, plain);
        }
        // The mark depends on the drug, not on the modifier, so it is repeated on each modifier
        // line, centred on x + 200.
        if (drug->Type < 0) {
            const std::string mark = iteminfosections_GuiText(238);
            iteminfosections_Put(ops, mark, x + 200 - iteminfosections_Width(mark) / 2, lineY, plain);
        }
        ++lines;
    }
    // The duration gets a counted line of its own after the modifiers, so the returned height
    // includes it. A duration of 1 or less is not shown.
    if (drug->Duration > 1.0f) {
        const std::int32_t lineY = y + iteminfosections_Row * lines;
        iteminfosections_Put(ops, iteminfosections_GuiText(239), x, lineY, plain);
        iteminfosections_Put(ops, iteminfosections_Format("%i sec.", std::abs(iteminfosections_Trunc(drug->Duration))),
                             x + 160, lineY, plain);
        ++lines;
    }
    return lines;
}

std::int32_t DrawItemInfoSection(std::vector<ITEMINFODRAWOP>& ops, const ITEMINFOFIELDS& item, std::int32_t x0,
                                 std::int32_t y0) {
    const Def::Item* definition = FindItemDef(item.itemType);
    if (!definition) return iteminfosections::NoSection;
    // The definition type decides how Value1 is read: as a weapon, ammunition, implant, armour,
    // drug, modifier, plan or vehicle id. Types not listed have no section, and ops stays as it
    // was.
    switch (static_cast<std::int32_t>(definition->Type)) {
    case 1: return iteminfosections_Weapon(ops, item, *definition, x0, y0);
    case 2: return iteminfosections_Ammo(ops, *definition, x0, y0);
    case 4: return iteminfosections_Modifiers(ops, *definition, true, x0, y0);
    case 9: return iteminfosections_Modifiers(ops, *definition, false, x0, y0);
    // Drugs have no builder of their own, so the offsets and the base of 168 are applied here.
    // Three lines give 204, and an unknown drug gives the bare 168.
    case 5: return 168 + iteminfosections_Row * DrawModifierLines(ops, definition->Value1, x0 + 30, y0 + 187);
    case 6: return iteminfosections_Modification(ops, *definition, x0, y0);
    case 8: return iteminfosections_Plan(ops, item, *definition, x0, y0);
    case 22: return iteminfosections_Vehicle(ops, *definition, x0, y0);
    default: return iteminfosections::NoSection;
    }
}
