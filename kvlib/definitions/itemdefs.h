// The item, equipment and crafting tables: their row classes, each with its column list.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "definitions/rowcolumns.h"

namespace Def {

namespace Detail {

// Row records: the columns of one CSV row of a grouped table but its EntryId.
struct ArmorModifierRow {
    explicit ArmorModifierRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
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

}  // namespace Detail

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

// Slot 53, "Recycle.csv".
struct Recycle : Detail::Entry {
    explicit Recycle(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Recycle::EntryId)};
    }
};

}  // namespace Def
