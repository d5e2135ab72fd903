// The row classes of the definition tables. Each reads its columns from the one
// list its Columns() declares: (name, type, field), in reading order, so the
// first unreadable cell in that order is the one reported. Parent rows carry,
// after their column fields, one list per child table of references to that
// child's row records; the linking step fills them.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "definitions/csvcolumns.h"
#include "definitions/csvreader.h"
#include "definitions/deftable.h"

namespace Def {

namespace Detail {

// One column of a row class: its header name, its type and the field it fills.
template <CSV::ColumnType Type, class Owner, class Field>
struct Column {
    static constexpr CSV::ColumnType type = Type;
    const char* name;
    Field Owner::*field;
};

// The declared type must be the one the field is read as.
template <CSV::ColumnType Type, class Owner, class Field>
constexpr Column<Type, Owner, Field> Col(const char* name, Field Owner::*field) {
    static_assert(CSV::ColumnTypeOf<Field>() == Type, "the column's type does not read its field");
    return {name, field};
}

// Reads every column of Row::Columns() into the row, in list order.
template <class Row>
void ReadColumns(const CSV::Reader& reader, Row& row) {
    std::apply([&](const auto&... column) { (CSV::ReadColumn(reader, column.name, row.*column.field), ...); },
               Row::Columns());
}

using CSV::ColumnType;

// Row records: the columns of one CSV row of a grouped table but its EntryId.
struct ActionModifierPartRow {
    explicit ActionModifierPartRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct ArmorModifierRow {
    explicit ArmorModifierRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct CharActionRow {
    explicit CharActionRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct DamageInstantRow {
    explicit DamageInstantRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct DamageDotRow {
    explicit DamageDotRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct DrugModifierRow {
    explicit DrugModifierRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct FactionStandingRow {
    explicit FactionStandingRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct HackTargetRow {
    explicit HackTargetRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct ImplantModifierRow {
    explicit ImplantModifierRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct ItemRestrictionRow {
    explicit ItemRestrictionRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct ItemContainerChildRow {
    explicit ItemContainerChildRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct ItemModifierQualifierRow {
    explicit ItemModifierQualifierRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct ItemPlanItemRow {
    explicit ItemPlanItemRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct MapLegendRow {
    explicit MapLegendRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct MissionNpcRow {
    explicit MissionNpcRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct MissionTargetRow {
    explicit MissionTargetRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct NpcArmorRow {
    explicit NpcArmorRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct NpcGroupSpawnChildRow {
    explicit NpcGroupSpawnChildRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct OutpostInfluenceRow {
    explicit OutpostInfluenceRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct ProfessionMainSkillStatsRow {
    explicit ProfessionMainSkillStatsRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct ProfessionSubSkillStatsRow {
    explicit ProfessionSubSkillStatsRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct ProfessionStartItemRow {
    explicit ProfessionStartItemRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct TraderItemRow {
    explicit TraderItemRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct VehicleArmorRow {
    explicit VehicleArmorRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct VehicleFxRow {
    explicit VehicleFxRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct WeatherPartRow {
    explicit WeatherPartRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};

}  // namespace Detail

// Slot 0, "ActionModifiers.csv".
struct ActionModifier : Detail::Entry {
    explicit ActionModifier(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ActionModifier::EntryId)};
    }

    std::vector<const Detail::ActionModifierPartRow*> Parts;
};

// Slot 1, "ActionModifierParts.csv".
struct ActionModifierPart : Detail::MultiEntry<Detail::ActionModifierPartRow> {
    explicit ActionModifierPart(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ActionModifierPart::EntryId)};
    }
};

// Slot 2, "Ammo.csv".
struct Ammo : Detail::Entry {
    explicit Ammo(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Ammo::EntryId)};
    }
};

// Slot 3, "Apartments.csv".
struct Apartment : Detail::Entry {
    explicit Apartment(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Apartment::EntryId)};
    }
};

// Slot 4, "AppPlaces.csv".
struct AppPlaces : Detail::Entry {
    explicit AppPlaces(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &AppPlaces::EntryId)};
    }
};

// Slot 5, "Armors.csv".
struct Armor : Detail::Entry {
    explicit Armor(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Armor::EntryId)};
    }

    std::vector<const Detail::ArmorModifierRow*> Modifiers;
};

// Slot 6, "ArmorModifiers.csv".
struct ArmorModifier : Detail::MultiEntry<Detail::ArmorModifierRow> {
    explicit ArmorModifier(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ArmorModifier::EntryId)};
    }
};

// Slot 7, "BlueprintPieces.csv".
struct BlueprintPiece : Detail::Entry {
    explicit BlueprintPiece(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &BlueprintPiece::EntryId)};
    }
};

// Slot 8, "Characters.csv".
struct Character : Detail::Entry {
    explicit Character(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Character::EntryId)};
    }
};

// Slot 9, "CharActions.csv".
struct CharAction : Detail::MultiEntry<Detail::CharActionRow> {
    explicit CharAction(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &CharAction::EntryId)};
    }
};

// Slot 10, "CustomAnimStrings.csv".
struct CustomAnimString : Detail::Entry {
    explicit CustomAnimString(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &CustomAnimString::EntryId)};
    }
};

// Slot 11, "Damage.csv".
struct Damage : Detail::Entry {
    explicit Damage(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Damage::EntryId)};
    }

    std::vector<const Detail::DamageInstantRow*> Instants;
    std::vector<const Detail::DamageDotRow*> Dots;
};

// Slot 12, "DamageInstants.csv".
struct DamageInstant : Detail::MultiEntry<Detail::DamageInstantRow> {
    explicit DamageInstant(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &DamageInstant::EntryId)};
    }
};

// Slot 13, "DamageDots.csv".
struct DamageDot : Detail::MultiEntry<Detail::DamageDotRow> {
    explicit DamageDot(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &DamageDot::EntryId)};
    }
};

// Slot 14, "DBCommands.csv": never read; its table stays empty.

// Slot 15, "Drugs.csv".
struct Drug : Detail::Entry {
    explicit Drug(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Drug::EntryId)};
    }

    std::vector<const Detail::DrugModifierRow*> Modifiers;
};

// Slot 16, "DrugModifiers.csv".
struct DrugModifier : Detail::MultiEntry<Detail::DrugModifierRow> {
    explicit DrugModifier(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &DrugModifier::EntryId)};
    }
};

// Slot 17, "Effects.csv".
struct Effect : Detail::Entry {
    explicit Effect(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Effect::EntryId)};
    }
};

// Slot 18, "EffectIcons.csv".
struct EffectIcon : Detail::Entry {
    explicit EffectIcon(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &EffectIcon::EntryId)};
    }
};

// Slot 19, "Factions.csv".
struct Faction : Detail::Entry {
    explicit Faction(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Faction::EntryId)};
    }

    std::vector<const Detail::FactionStandingRow*> Standings;
};

// Slot 20, "FactionStandings.csv".
struct FactionStanding : Detail::MultiEntry<Detail::FactionStandingRow> {
    explicit FactionStanding(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &FactionStanding::EntryId)};
    }
};

// Slot 21, "GameplaySettings.csv".
struct GameplaySetting : Detail::Entry {
    explicit GameplaySetting(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &GameplaySetting::EntryId)};
    }
};

// Slot 22, "Hacks.csv".
struct Hack : Detail::Entry {
    explicit Hack(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Hack::EntryId)};
    }

    std::vector<const Detail::HackTargetRow*> Targets;
};

// Slot 23, "HackTargets.csv".
struct HackTarget : Detail::MultiEntry<Detail::HackTargetRow> {
    explicit HackTarget(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &HackTarget::EntryId)};
    }
};

// Slot 24, "Implants.csv".
struct Implant : Detail::Entry {
    explicit Implant(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Implant::EntryId)};
    }

    std::vector<const Detail::ImplantModifierRow*> Modifiers;
};

// Slot 25, "ImplantModifiers.csv".
struct ImplantModifier : Detail::MultiEntry<Detail::ImplantModifierRow> {
    explicit ImplantModifier(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ImplantModifier::EntryId)};
    }
};

// Slot 26, "Items.csv".
struct Item : Detail::Entry {
    explicit Item(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Item::EntryId)};
    }

    std::vector<const Detail::ItemRestrictionRow*> Restrictions;
};

// Slot 27, "ItemRestrictions.csv".
struct ItemRestriction : Detail::MultiEntry<Detail::ItemRestrictionRow> {
    explicit ItemRestriction(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemRestriction::EntryId)};
    }
};

// Slot 28, "ItemContainers.csv".
struct ItemContainer : Detail::Entry {
    explicit ItemContainer(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemContainer::EntryId)};
    }

    std::vector<const Detail::ItemContainerChildRow*> Children;
};

// Slot 29, "ItemContainerChildren.csv".
struct ItemContainerChild : Detail::MultiEntry<Detail::ItemContainerChildRow> {
    explicit ItemContainerChild(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemContainerChild::EntryId)};
    }
};

// Slot 30, "ItemGroups.csv".
struct ItemGroup : Detail::Entry {
    explicit ItemGroup(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemGroup::EntryId)};
    }
};

// Slot 31, "ItemModifiers.csv".
struct ItemModifier : Detail::Entry {
    explicit ItemModifier(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemModifier::EntryId)};
    }

    std::vector<const Detail::ItemModifierQualifierRow*> Qualifiers;
};

// Slot 32, "ItemModifierQualifiers.csv".
struct ItemModifierQualifier : Detail::MultiEntry<Detail::ItemModifierQualifierRow> {
    explicit ItemModifierQualifier(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemModifierQualifier::EntryId)};
    }
};

// Slot 33, "ItemOverlays.csv".
struct ItemOverlay : Detail::Entry {
    explicit ItemOverlay(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemOverlay::EntryId)};
    }
};

// Slot 34, "ItemPlans.csv".
struct ItemPlan : Detail::Entry {
    explicit ItemPlan(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemPlan::EntryId)};
    }

    std::vector<const Detail::ItemPlanItemRow*> Items;
};

// Slot 35, "ItemPlanItems.csv".
struct ItemPlanItem : Detail::MultiEntry<Detail::ItemPlanItemRow> {
    explicit ItemPlanItem(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemPlanItem::EntryId)};
    }
};

// Slot 36, "Maps.csv".
struct Map : Detail::Entry {
    explicit Map(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Map::EntryId)};
    }

    std::vector<const Detail::MapLegendRow*> Legends;
};

// Slot 37, "MapLegends.csv".
struct MapLegend : Detail::MultiEntry<Detail::MapLegendRow> {
    explicit MapLegend(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &MapLegend::EntryId)};
    }
};

// Slot 38, "MissionBases.csv".
struct MissionBase : Detail::Entry {
    explicit MissionBase(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &MissionBase::EntryId)};
    }

    std::vector<const Detail::MissionNpcRow*> Npcs;
    std::vector<const Detail::MissionTargetRow*> Targets;
};

// Slot 39, "MissionNpcs.csv".
struct MissionNpc : Detail::MultiEntry<Detail::MissionNpcRow> {
    explicit MissionNpc(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &MissionNpc::EntryId)};
    }
};

// Slot 40, "MissionTargets.csv".
struct MissionTarget : Detail::MultiEntry<Detail::MissionTargetRow> {
    explicit MissionTarget(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &MissionTarget::EntryId)};
    }
};

// Slot 41, "ModelTextures.csv".
struct ModelTexture : Detail::Entry {
    explicit ModelTexture(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ModelTexture::EntryId)};
    }
};

// Slot 42, "Npcs.csv".
struct Npc : Detail::Entry {
    explicit Npc(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Npc::EntryId)};
    }
};

// Slot 43, "NpcArmors.csv".
struct NpcArmor : Detail::MultiEntry<Detail::NpcArmorRow> {
    explicit NpcArmor(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &NpcArmor::EntryId)};
    }
};

// Slot 44, "NpcFamilies.csv".
struct NpcFamily : Detail::Entry {
    explicit NpcFamily(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &NpcFamily::EntryId)};
    }
};

// Slot 45, "NpcGroupSpawns.csv".
struct NpcGroupSpawn : Detail::Entry {
    explicit NpcGroupSpawn(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &NpcGroupSpawn::EntryId)};
    }

    std::vector<const Detail::NpcGroupSpawnChildRow*> Children;
};

// Slot 46, "NpcGroupSpawnChildren.csv".
struct NpcGroupSpawnChild : Detail::MultiEntry<Detail::NpcGroupSpawnChildRow> {
    explicit NpcGroupSpawnChild(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &NpcGroupSpawnChild::EntryId)};
    }
};

// Slot 47, "Outposts.csv".
struct Outpost : Detail::Entry {
    explicit Outpost(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Outpost::EntryId)};
    }

    std::vector<const Detail::OutpostInfluenceRow*> Influences;
};

// Slot 48, "OutpostInfluences.csv".
struct OutpostInfluence : Detail::MultiEntry<Detail::OutpostInfluenceRow> {
    explicit OutpostInfluence(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &OutpostInfluence::EntryId)};
    }
};

// Slot 49, "Professions.csv".
struct Profession : Detail::Entry {
    explicit Profession(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Profession::EntryId)};
    }

    std::vector<const Detail::ProfessionMainSkillStatsRow*> MainSkillStats;
    std::vector<const Detail::ProfessionSubSkillStatsRow*> SubSkillStats;
    std::vector<const Detail::ProfessionStartItemRow*> StartItems;
};

// Slot 50, "ProfessionMainSkillStats.csv".
struct ProfessionMainSkillStats : Detail::MultiEntry<Detail::ProfessionMainSkillStatsRow> {
    explicit ProfessionMainSkillStats(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ProfessionMainSkillStats::EntryId)};
    }
};

// Slot 51, "ProfessionSubSkillStats.csv".
struct ProfessionSubSkillStats : Detail::MultiEntry<Detail::ProfessionSubSkillStatsRow> {
    explicit ProfessionSubSkillStats(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ProfessionSubSkillStats::EntryId)};
    }
};

// Slot 52, "ProfessionStartItems.csv".
struct ProfessionStartItem : Detail::MultiEntry<Detail::ProfessionStartItemRow> {
    explicit ProfessionStartItem(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ProfessionStartItem::EntryId)};
    }
};

// Slot 53, "Recycle.csv".
struct Recycle : Detail::Entry {
    explicit Recycle(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Recycle::EntryId)};
    }
};

// Slot 54, "Respawns.csv".
struct Respawn : Detail::Entry {
    explicit Respawn(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Respawn::EntryId)};
    }
};

// Slot 55, "RouteMenus.csv".
struct RouteMenu : Detail::Entry {
    explicit RouteMenu(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &RouteMenu::EntryId)};
    }
};

// Slot 56, "RouteSubMenus.csv".
struct RouteSubMenu : Detail::Entry {
    explicit RouteSubMenu(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &RouteSubMenu::EntryId)};
    }
};

// Slot 57, "Scripts.csv".
struct Script : Detail::Entry {
    explicit Script(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Script::EntryId)};
    }
};

// Slot 58, "Shots.csv".
struct Shot : Detail::Entry {
    explicit Shot(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Shot::EntryId)};
    }
};

// Slot 59, "Skills.csv".
struct Skill : Detail::Entry {
    explicit Skill(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Skill::EntryId)};
    }
};

// Slot 60, "SubSkills.csv".
struct SubSkill : Detail::Entry {
    explicit SubSkill(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &SubSkill::EntryId)};
    }
};

// Slot 61, "Terminals.csv".
struct Terminal : Detail::Entry {
    explicit Terminal(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Terminal::EntryId)};
    }
};

// Slot 62, "Traders.csv".
struct Trader : Detail::Entry {
    explicit Trader(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Trader::EntryId)};
    }

    std::vector<const Detail::TraderItemRow*> Items;
};

// Slot 63, "TraderItems.csv".
struct TraderItem : Detail::MultiEntry<Detail::TraderItemRow> {
    explicit TraderItem(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &TraderItem::EntryId)};
    }
};

// Slot 64, "Vehicles.csv".
struct Vehicle : Detail::Entry {
    explicit Vehicle(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Vehicle::EntryId)};
    }
};

// Slot 65, "VehicleArmors.csv".
struct VehicleArmor : Detail::MultiEntry<Detail::VehicleArmorRow> {
    explicit VehicleArmor(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &VehicleArmor::EntryId)};
    }
};

// Slot 66, "VehicleFx.csv".
struct VehicleFx : Detail::MultiEntry<Detail::VehicleFxRow> {
    explicit VehicleFx(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &VehicleFx::EntryId)};
    }
};

// Slot 67, "VehicleSeats.csv".
struct VehicleSeat : Detail::Entry {
    explicit VehicleSeat(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &VehicleSeat::EntryId)};
    }
};

// Slot 68, "Warzones.csv".
struct Warzone : Detail::Entry {
    explicit Warzone(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Warzone::EntryId)};
    }
};

// Slot 69, "Weapons.csv".
struct Weapon : Detail::Entry {
    explicit Weapon(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Weapon::EntryId)};
    }
};

// Slot 70, "WeaponFamilies.csv".
struct WeaponFamily : Detail::Entry {
    explicit WeaponFamily(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WeaponFamily::EntryId)};
    }
};

// Slot 71, "WeatherBases.csv".
struct WeatherBase : Detail::Entry {
    explicit WeatherBase(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WeatherBase::EntryId)};
    }

    std::vector<const Detail::WeatherPartRow*> Parts;
};

// Slot 72, "WeatherParts.csv".
struct WeatherPart : Detail::MultiEntry<Detail::WeatherPartRow> {
    explicit WeatherPart(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WeatherPart::EntryId)};
    }
};

// Slot 73, "WorldInfo.csv".
struct WorldInfo : Detail::Entry {
    explicit WorldInfo(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WorldInfo::EntryId)};
    }
};

// Slot 74, "WorldModels.csv".
struct WorldModel : Detail::Entry {
    explicit WorldModel(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WorldModel::EntryId)};
    }
};

}  // namespace Def
