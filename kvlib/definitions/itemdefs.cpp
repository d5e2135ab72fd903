/*
 * Defines the constructors that fill the item, equipment and crafting rows from a CSV reader, then
 * the table code for those classes. Each constructor passes itself to ReadColumns, which gets the
 * column list from the type of the object. The include of itemcolumns.h has to stay in this source
 * file, because Columns() has a deduced return type and cannot be called where its body is not
 * visible.
 */
#include "definitions/itemdefs.h"

#include "definitions/itemcolumns.h"
#include "definitions/defload.h"

namespace Def {

namespace Detail {

// Default member initializers run before this body, so a field that ReadColumns leaves alone keeps
// its zero.
ArmorModifierRow::ArmorModifierRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
ImplantModifierRow::ImplantModifierRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
ItemRestrictionRow::ItemRestrictionRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
ItemContainerChildRow::ItemContainerChildRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
ItemModifierQualifierRow::ItemModifierQualifierRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
ItemPlanItemRow::ItemPlanItemRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }

}  // namespace Detail

// Modifiers is still empty after this constructor; the linking step adds the pointers to
// ArmorModifiers rows later.
Armor::Armor(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
ArmorModifier::ArmorModifier(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
BlueprintPiece::BlueprintPiece(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Implant::Implant(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
ImplantModifier::ImplantModifier(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Item::Item(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
ItemRestriction::ItemRestriction(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
ItemContainer::ItemContainer(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
ItemContainerChild::ItemContainerChild(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
ItemGroup::ItemGroup(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
ItemModifier::ItemModifier(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
ItemModifierQualifier::ItemModifierQualifier(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
ItemOverlay::ItemOverlay(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
ItemPlan::ItemPlan(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
ItemPlanItem::ItemPlanItem(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Recycle::Recycle(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }

// The list macro is given two macros: the first for single tables such as Armors, the second for
// grouped ones such as ArmorModifiers.
KV_DEF_ITEM_TABLES(KV_DEF_DEFINE_SINGLE, KV_DEF_DEFINE_GROUPED)

}  // namespace Def
