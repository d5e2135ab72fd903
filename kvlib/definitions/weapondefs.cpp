/*
 * Builds the weapon, damage, effect and drug row objects from CSV rows. A constructor first gets
 * the field defaults of the header, then passes itself to ReadColumns, which works from the
 * class's Columns() list. Those lists have deduced return types, so weaponcolumns.h must be
 * included before the constructors.
 */
#include "definitions/weapondefs.h"

#include "definitions/weaponcolumns.h"
#include "definitions/defload.h"

namespace Def {

namespace Detail {

ActionModifierPartRow::ActionModifierPartRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
DamageInstantRow::DamageInstantRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
DamageDotRow::DamageDotRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
DrugModifierRow::DrugModifierRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }

}  // namespace Detail

ActionModifier::ActionModifier(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
ActionModifierPart::ActionModifierPart(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Ammo::Ammo(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Damage::Damage(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
DamageInstant::DamageInstant(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
DamageDot::DamageDot(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Drug::Drug(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
DrugModifier::DrugModifier(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Effect::Effect(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
EffectIcon::EffectIcon(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Shot::Shot(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
Weapon::Weapon(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
WeaponFamily::WeaponFamily(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }

// The table list takes two macros as arguments, the first for single tables and the second for
// grouped ones, whose entries derive from MultiEntry. It ends without a semicolon.
KV_DEF_WEAPON_TABLES(KV_DEF_DEFINE_SINGLE, KV_DEF_DEFINE_GROUPED)

}  // namespace Def
