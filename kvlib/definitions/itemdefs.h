// The item, equipment and crafting tables: their row classes.
// The column lists are in itemcolumns.h and the readers in itemdefs.cpp, so code
// that only reads the fields does not compile them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "definitions/deftable.h"

namespace Def {

namespace CSV {
class Reader;
}  // namespace CSV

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
    explicit ArmorModifierRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t Target = 0;
    float Value = 0.0f;
};
struct ImplantModifierRow {
    explicit ImplantModifierRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t Target = 0;
    float Value = 0.0f;
};
struct ItemRestrictionRow {
    explicit ItemRestrictionRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t Target = 0;
    std::int32_t Value = 0;
};
struct ItemContainerChildRow {
    explicit ItemContainerChildRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t Id = 0;
    float Quality = 0.0f;
    std::int32_t Chance = 0;
};
struct ItemModifierQualifierRow {
    explicit ItemModifierQualifierRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t QualifierId = 0;
    std::int32_t QualifierAdd = 0;
    float QualifierScale = 0.0f;
};
struct ItemPlanItemRow {
    explicit ItemPlanItemRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t ItemId = 0;  // an Items row
    std::int32_t QualifierId = 0;
};

}  // namespace Detail

// Slot 5, "Armors.csv".
struct Armor : Detail::Entry {
    explicit Armor(const CSV::Reader& reader);
    static constexpr auto Columns();

    ArmorType Type{};

    std::vector<const Detail::ArmorModifierRow*> Modifiers;
};

// Slot 6, "ArmorModifiers.csv".
struct ArmorModifier : Detail::MultiEntry<Detail::ArmorModifierRow> {
    explicit ArmorModifier(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 7, "BlueprintPieces.csv". Several ids in "ItemIds" need a quoted cell.
struct BlueprintPiece : Detail::Entry {
    explicit BlueprintPiece(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::vector<std::int32_t> ItemIds;  // Items rows
};

// Slot 24, "Implants.csv".
struct Implant : Detail::Entry {
    explicit Implant(const CSV::Reader& reader);
    static constexpr auto Columns();

    float Duration = 0.0f;
    ImplantType Type{};

    std::vector<const Detail::ImplantModifierRow*> Modifiers;
};

// Slot 25, "ImplantModifiers.csv".
struct ImplantModifier : Detail::MultiEntry<Detail::ImplantModifierRow> {
    explicit ImplantModifier(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 26, "Items.csv".
struct Item : Detail::Entry {
    explicit Item(const CSV::Reader& reader);
    static constexpr auto Columns();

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
    explicit ItemRestriction(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 28, "ItemContainers.csv".
struct ItemContainer : Detail::Entry {
    explicit ItemContainer(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t ItemsAtOnce = 0;
    std::int32_t RespawnTime = 0;

    std::vector<const Detail::ItemContainerChildRow*> Children;
};

// Slot 29, "ItemContainerChildren.csv".
struct ItemContainerChild : Detail::MultiEntry<Detail::ItemContainerChildRow> {
    explicit ItemContainerChild(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 30, "ItemGroups.csv".
struct ItemGroup : Detail::Entry {
    explicit ItemGroup(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Name;
};

// Slot 31, "ItemModifiers.csv".
struct ItemModifier : Detail::Entry {
    explicit ItemModifier(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t ItemType = 0;
    float BaseBuildTime = 0.0f;
    std::string NamePrefix;
    std::int32_t ModIconId = 0;

    std::vector<const Detail::ItemModifierQualifierRow*> Qualifiers;
};

// Slot 32, "ItemModifierQualifiers.csv".
struct ItemModifierQualifier : Detail::MultiEntry<Detail::ItemModifierQualifierRow> {
    explicit ItemModifierQualifier(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 33, "ItemOverlays.csv".
struct ItemOverlay : Detail::Entry {
    explicit ItemOverlay(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t BitmapId = 0;
    std::int32_t Size = 0;
    std::int32_t Frames = 0;
    std::int32_t Fps = 0;
    ItemOverlayBlendMode BlendMode{};
};

// Slot 34, "ItemPlans.csv".
struct ItemPlan : Detail::Entry {
    explicit ItemPlan(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t TargetItemId = 0;  // an Items row
    float BuildTime = 0.0f;

    std::vector<const Detail::ItemPlanItemRow*> Items;
};

// Slot 35, "ItemPlanItems.csv".
struct ItemPlanItem : Detail::MultiEntry<Detail::ItemPlanItemRow> {
    explicit ItemPlanItem(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 53, "Recycle.csv".
struct Recycle : Detail::Entry {
    explicit Recycle(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t ResultItemId = 0;      // an Items row
    std::int32_t BuildTime = 0;
    std::vector<std::int32_t> ItemIds;  // Items rows
};

}  // namespace Def
