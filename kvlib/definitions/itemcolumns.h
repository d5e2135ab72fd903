// The item, equipment and crafting tables: the column list of each row class.
#pragma once

#include <tuple>

#include "definitions/itemdefs.h"
#include "definitions/rowcolumns.h"

namespace Def {

namespace Detail {

// The return type is deduced, so code that calls Columns() needs this definition before it, not
// just the class. Each entry ties a column name to a field; the compiler checks the field but not
// the text, so renaming a field leaves its column name unchanged.
constexpr auto ArmorModifierRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("Target", &ArmorModifierRow::Target),
                      Col<ColumnType::Float>("Value", &ArmorModifierRow::Value)};
}
// The same two columns as ArmorModifierRow, but a separate list over another class: a column added
// to one is not added to the other.
constexpr auto ImplantModifierRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("Target", &ImplantModifierRow::Target),
                      Col<ColumnType::Float>("Value", &ImplantModifierRow::Value)};
}
// Value is an Int here, while both modifier rows above have it as a Float.
constexpr auto ItemRestrictionRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("Target", &ItemRestrictionRow::Target),
                      Col<ColumnType::Int>("Value", &ItemRestrictionRow::Value)};
}
// Id is a column of the record itself; the EntryId is in the list of ItemContainerChild.
constexpr auto ItemContainerChildRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("Id", &ItemContainerChildRow::Id),
                      Col<ColumnType::Float>("Quality", &ItemContainerChildRow::Quality),
                      Col<ColumnType::Int>("Chance", &ItemContainerChildRow::Chance)};
}
// The kinds differ on purpose of the fields: QualifierAdd is an Int, QualifierScale a Float.
constexpr auto ItemModifierQualifierRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("QualifierId", &ItemModifierQualifierRow::QualifierId),
                      Col<ColumnType::Int>("QualifierAdd", &ItemModifierQualifierRow::QualifierAdd),
                      Col<ColumnType::Float>("QualifierScale", &ItemModifierQualifierRow::QualifierScale)};
}
// No EntryId here: as with the other record lists in this namespace, the entry class lists it, in
// this case ItemPlanItem.
constexpr auto ItemPlanItemRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("ItemId", &ItemPlanItemRow::ItemId),
                      Col<ColumnType::Int>("QualifierId", &ItemPlanItemRow::QualifierId)};
}

}  // namespace Detail

// EntryId is inherited from Entry, so &Armor::EntryId is a pointer to a member of Entry, not of
// Armor. Col has to accept both kinds within one list.
constexpr auto Armor::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Armor::EntryId),
                      Detail::Col<Detail::ColumnType::Enum>("Type", &Armor::Type)};
}
// Lists the id alone; Target and Value are in ArmorModifierRow. A single element still makes a
// std::tuple, so code that walks the list needs no special case.
constexpr auto ArmorModifier::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ArmorModifier::EntryId)};
}
// ItemIds is an IntList: one column supplies the whole list, so there is no separate record class
// for the items.
constexpr auto BlueprintPiece::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &BlueprintPiece::EntryId),
                      Detail::Col<Detail::ColumnType::IntList>("ItemIds", &BlueprintPiece::ItemIds)};
}
// Duration is a Float and can hold a fraction, unlike the RespawnTime of ItemContainer, which is
// an Int.
constexpr auto Implant::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Implant::EntryId),
                      Detail::Col<Detail::ColumnType::Float>("Duration", &Implant::Duration),
                      Detail::Col<Detail::ColumnType::Enum>("Type", &Implant::Type)};
}
// A column put here instead of in ImplantModifierRow would belong to the entry, not to each
// record.
constexpr auto ImplantModifier::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ImplantModifier::EntryId)};
}
// The using declarations are local to this function, so the other lists outside Detail still write
// the prefix.
constexpr auto Item::Columns() {
    using Detail::Col;
    using Detail::ColumnType;
    // The kind is chosen per column as a template argument: Stackable, Tracked and IsPublic are
    // Bool, but Flags goes through Enum, as do Type and GfxMods. When a field of Item changes its
    // type, check the kind given here as well.
    return std::tuple{Col<ColumnType::Int>("EntryId", &Item::EntryId),
                      Col<ColumnType::String>("Name", &Item::Name),
                      Col<ColumnType::Int>("TechLevel", &Item::TechLevel),
                      Col<ColumnType::Int>("Value1", &Item::Value1),
                      Col<ColumnType::Int>("Value2", &Item::Value2),
                      Col<ColumnType::Int>("Value3", &Item::Value3),
                      Col<ColumnType::Bool>("Stackable", &Item::Stackable),
                      Col<ColumnType::Bool>("Tracked", &Item::Tracked),
                      Col<ColumnType::Float>("Weight", &Item::Weight),
                      Col<ColumnType::Int>("BasePrice", &Item::BasePrice),
                      Col<ColumnType::Int>("DescriptionId", &Item::DescriptionId),
                      Col<ColumnType::Int>("TraderGroupId", &Item::TraderGroupId),
                      Col<ColumnType::Int>("LootGroupId", &Item::LootGroupId),
                      Col<ColumnType::Int>("SpecialItemPartId", &Item::SpecialItemPartId),
                      Col<ColumnType::Int>("ItemQualifier", &Item::ItemQualifier),
                      Col<ColumnType::Int>("DropModelId", &Item::DropModelId),
                      Col<ColumnType::Int>("BitmapId", &Item::BitmapId),
                      Col<ColumnType::Int>("BitmapSubId", &Item::BitmapSubId),
                      Col<ColumnType::Int>("BitmapSizeX", &Item::BitmapSizeX),
                      Col<ColumnType::Int>("BitmapSizeY", &Item::BitmapSizeY),
                      Col<ColumnType::String>("ShortName", &Item::ShortName),
                      Col<ColumnType::Int>("Grade", &Item::Grade),
                      Col<ColumnType::Bool>("IsPublic", &Item::IsPublic),
                      Col<ColumnType::Enum>("Type", &Item::Type),
                      Col<ColumnType::Enum>("GfxMods", &Item::GfxMods),
                      Col<ColumnType::Enum>("Flags", &Item::Flags)};
}
// Target and Value are in ItemRestrictionRow.
constexpr auto ItemRestriction::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemRestriction::EntryId)};
}
// Both settings are whole numbers; the Float of this group, Quality, is in ItemContainerChildRow.
constexpr auto ItemContainer::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemContainer::EntryId),
                      Detail::Col<Detail::ColumnType::Int>("ItemsAtOnce", &ItemContainer::ItemsAtOnce),
                      Detail::Col<Detail::ColumnType::Int>("RespawnTime", &ItemContainer::RespawnTime)};
}
// A list of its own beside ItemContainer, so each of the two has its own EntryId column.
constexpr auto ItemContainerChild::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemContainerChild::EntryId)};
}
constexpr auto ItemGroup::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemGroup::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Name", &ItemGroup::Name)};
}
// ItemType is an Int column, although the Type of Item is an Enum, so the two fields need not
// share a C++ type.
constexpr auto ItemModifier::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemModifier::EntryId),
                      Detail::Col<Detail::ColumnType::Int>("ItemType", &ItemModifier::ItemType),
                      Detail::Col<Detail::ColumnType::Float>("BaseBuildTime", &ItemModifier::BaseBuildTime),
                      Detail::Col<Detail::ColumnType::String>("NamePrefix", &ItemModifier::NamePrefix),
                      Detail::Col<Detail::ColumnType::Int>("ModIconId", &ItemModifier::ModIconId)};
}
// The three qualifier columns are in ItemModifierQualifierRow.
constexpr auto ItemModifierQualifier::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemModifierQualifier::EntryId)};
}
// Fps is an Int, so a rate such as 12.5 has no exact form here.
constexpr auto ItemOverlay::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemOverlay::EntryId),
                      Detail::Col<Detail::ColumnType::Int>("BitmapId", &ItemOverlay::BitmapId),
                      Detail::Col<Detail::ColumnType::Int>("Size", &ItemOverlay::Size),
                      Detail::Col<Detail::ColumnType::Int>("Frames", &ItemOverlay::Frames),
                      Detail::Col<Detail::ColumnType::Int>("Fps", &ItemOverlay::Fps),
                      Detail::Col<Detail::ColumnType::Enum>("BlendMode", &ItemOverlay::BlendMode)};
}
// BuildTime is a Float here but an Int in Recycle: the same column name does not mean the same
// kind in both tables.
constexpr auto ItemPlan::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemPlan::EntryId),
                      Detail::Col<Detail::ColumnType::Int>("TargetItemId", &ItemPlan::TargetItemId),
                      Detail::Col<Detail::ColumnType::Float>("BuildTime", &ItemPlan::BuildTime)};
}
// ItemId and QualifierId are in ItemPlanItemRow.
constexpr auto ItemPlanItem::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemPlanItem::EntryId)};
}
// Takes its items as one IntList column, as BlueprintPiece does, where the items of a plan have a
// record class, ItemPlanItemRow.
constexpr auto Recycle::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Recycle::EntryId),
                      Detail::Col<Detail::ColumnType::Int>("ResultItemId", &Recycle::ResultItemId),
                      Detail::Col<Detail::ColumnType::Int>("BuildTime", &Recycle::BuildTime),
                      Detail::Col<Detail::ColumnType::IntList>("ItemIds", &Recycle::ItemIds)};
}

}  // namespace Def
