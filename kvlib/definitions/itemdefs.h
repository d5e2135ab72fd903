// The item, equipment and crafting tables: their row classes, each with its column list.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "definitions/rowcolumns.h"

namespace Def {

// The enumerations of these tables' enum columns. Cells are stored unchecked:
// the parts of the game that read a row give the values their meaning.
enum class ItemType : std::int32_t {};
enum class ItemGfxMods : std::int32_t {};
enum class ItemFlags : std::int32_t {};
enum class ItemOverlayBlendMode : std::int32_t {};
enum class ArmorType : std::int32_t {};
enum class ImplantType : std::int32_t {};

namespace Detail {

// Row records: the columns of one CSV row of a grouped table but its EntryId.
struct ArmorModifierRow {
    explicit ArmorModifierRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("Target", &ArmorModifierRow::Target),
                          Col<ColumnType::Float>("Value", &ArmorModifierRow::Value)};
    }

    std::int32_t Target = 0;
    float Value = 0.0f;
};
struct ImplantModifierRow {
    explicit ImplantModifierRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("Target", &ImplantModifierRow::Target),
                          Col<ColumnType::Float>("Value", &ImplantModifierRow::Value)};
    }

    std::int32_t Target = 0;
    float Value = 0.0f;
};
struct ItemRestrictionRow {
    explicit ItemRestrictionRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("Target", &ItemRestrictionRow::Target),
                          Col<ColumnType::Int>("Value", &ItemRestrictionRow::Value)};
    }

    std::int32_t Target = 0;
    std::int32_t Value = 0;
};
struct ItemContainerChildRow {
    explicit ItemContainerChildRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("Id", &ItemContainerChildRow::Id),
                          Col<ColumnType::Float>("Quality", &ItemContainerChildRow::Quality),
                          Col<ColumnType::Int>("Chance", &ItemContainerChildRow::Chance)};
    }

    std::int32_t Id = 0;
    float Quality = 0.0f;
    std::int32_t Chance = 0;
};
struct ItemModifierQualifierRow {
    explicit ItemModifierQualifierRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("QualifierId", &ItemModifierQualifierRow::QualifierId),
                          Col<ColumnType::Int>("QualifierAdd", &ItemModifierQualifierRow::QualifierAdd),
                          Col<ColumnType::Float>("QualifierScale", &ItemModifierQualifierRow::QualifierScale)};
    }

    std::int32_t QualifierId = 0;
    std::int32_t QualifierAdd = 0;
    float QualifierScale = 0.0f;
};
struct ItemPlanItemRow {
    explicit ItemPlanItemRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("ItemId", &ItemPlanItemRow::ItemId),
                          Col<ColumnType::Int>("QualifierId", &ItemPlanItemRow::QualifierId)};
    }

    std::int32_t ItemId = 0;  // an Items row
    std::int32_t QualifierId = 0;
};

}  // namespace Detail

// Slot 5, "Armors.csv".
struct Armor : Detail::Entry {
    explicit Armor(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Armor::EntryId),
                          Detail::Col<Detail::ColumnType::Enum>("Type", &Armor::Type)};
    }

    ArmorType Type{};

    std::vector<const Detail::ArmorModifierRow*> Modifiers;
};

// Slot 6, "ArmorModifiers.csv".
struct ArmorModifier : Detail::MultiEntry<Detail::ArmorModifierRow> {
    explicit ArmorModifier(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ArmorModifier::EntryId)};
    }
};

// Slot 7, "BlueprintPieces.csv". Several ids in "ItemIds" need a quoted cell.
struct BlueprintPiece : Detail::Entry {
    explicit BlueprintPiece(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &BlueprintPiece::EntryId),
                          Detail::Col<Detail::ColumnType::IntList>("ItemIds", &BlueprintPiece::ItemIds)};
    }

    std::vector<std::int32_t> ItemIds;  // Items rows
};

// Slot 24, "Implants.csv".
struct Implant : Detail::Entry {
    explicit Implant(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Implant::EntryId),
                          Detail::Col<Detail::ColumnType::Float>("Duration", &Implant::Duration),
                          Detail::Col<Detail::ColumnType::Enum>("Type", &Implant::Type)};
    }

    float Duration = 0.0f;
    ImplantType Type{};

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
        using Detail::Col;
        using Detail::ColumnType;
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

    std::string Name;
    std::int32_t TechLevel = 0;
    std::int32_t Value1 = 0;
    std::int32_t Value2 = 0;
    std::int32_t Value3 = 0;
    bool Stackable = false;
    bool Tracked = false;
    float Weight = 0.0f;
    std::int32_t BasePrice = 0;
    std::int32_t DescriptionId = 0;
    std::int32_t TraderGroupId = 0;
    std::int32_t LootGroupId = 0;
    std::int32_t SpecialItemPartId = 0;
    std::int32_t ItemQualifier = 0;
    std::int32_t DropModelId = 0;
    std::int32_t BitmapId = 0;
    std::int32_t BitmapSubId = 0;
    std::int32_t BitmapSizeX = 0;
    std::int32_t BitmapSizeY = 0;
    std::string ShortName;
    std::int32_t Grade = 0;
    bool IsPublic = false;
    ItemType Type{};
    ItemGfxMods GfxMods{};
    ItemFlags Flags{};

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
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemContainer::EntryId),
                          Detail::Col<Detail::ColumnType::Int>("ItemsAtOnce", &ItemContainer::ItemsAtOnce),
                          Detail::Col<Detail::ColumnType::Int>("RespawnTime", &ItemContainer::RespawnTime)};
    }

    std::int32_t ItemsAtOnce = 0;
    std::int32_t RespawnTime = 0;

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
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemGroup::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &ItemGroup::Name)};
    }

    std::string Name;
};

// Slot 31, "ItemModifiers.csv".
struct ItemModifier : Detail::Entry {
    explicit ItemModifier(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemModifier::EntryId),
                          Detail::Col<Detail::ColumnType::Int>("ItemType", &ItemModifier::ItemType),
                          Detail::Col<Detail::ColumnType::Float>("BaseBuildTime", &ItemModifier::BaseBuildTime),
                          Detail::Col<Detail::ColumnType::String>("NamePrefix", &ItemModifier::NamePrefix),
                          Detail::Col<Detail::ColumnType::Int>("ModIconId", &ItemModifier::ModIconId)};
    }

    std::int32_t ItemType = 0;
    float BaseBuildTime = 0.0f;
    std::string NamePrefix;
    std::int32_t ModIconId = 0;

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
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemOverlay::EntryId),
                          Detail::Col<Detail::ColumnType::Int>("BitmapId", &ItemOverlay::BitmapId),
                          Detail::Col<Detail::ColumnType::Int>("Size", &ItemOverlay::Size),
                          Detail::Col<Detail::ColumnType::Int>("Frames", &ItemOverlay::Frames),
                          Detail::Col<Detail::ColumnType::Int>("Fps", &ItemOverlay::Fps),
                          Detail::Col<Detail::ColumnType::Enum>("BlendMode", &ItemOverlay::BlendMode)};
    }

    std::int32_t BitmapId = 0;
    std::int32_t Size = 0;
    std::int32_t Frames = 0;
    std::int32_t Fps = 0;
    ItemOverlayBlendMode BlendMode{};
};

// Slot 34, "ItemPlans.csv".
struct ItemPlan : Detail::Entry {
    explicit ItemPlan(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemPlan::EntryId),
                          Detail::Col<Detail::ColumnType::Int>("TargetItemId", &ItemPlan::TargetItemId),
                          Detail::Col<Detail::ColumnType::Float>("BuildTime", &ItemPlan::BuildTime)};
    }

    std::int32_t TargetItemId = 0;  // an Items row
    float BuildTime = 0.0f;

    std::vector<const Detail::ItemPlanItemRow*> Items;
};

// Slot 35, "ItemPlanItems.csv".
struct ItemPlanItem : Detail::MultiEntry<Detail::ItemPlanItemRow> {
    explicit ItemPlanItem(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ItemPlanItem::EntryId)};
    }
};

// Slot 53, "Recycle.csv".
struct Recycle : Detail::Entry {
    explicit Recycle(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Recycle::EntryId),
                          Detail::Col<Detail::ColumnType::Int>("ResultItemId", &Recycle::ResultItemId),
                          Detail::Col<Detail::ColumnType::Int>("BuildTime", &Recycle::BuildTime),
                          Detail::Col<Detail::ColumnType::IntList>("ItemIds", &Recycle::ItemIds)};
    }

    std::int32_t ResultItemId = 0;      // an Items row
    std::int32_t BuildTime = 0;
    std::vector<std::int32_t> ItemIds;  // Items rows
};

}  // namespace Def
