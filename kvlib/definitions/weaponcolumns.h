// The weapon, shot, damage, effect and drug tables: the column list of each row class.
#pragma once

#include <tuple>

#include "definitions/weapondefs.h"
#include "definitions/rowcolumns.h"

namespace Def {

namespace Detail {

// Each Col call ties a column name to a kind of value and to the field that receives it. The
// entries have different types, since a pointer to an int32_t member and one to a float member are
// not the same type, so they are returned in a tuple and not in an array. EntryId is left out
// because ActionModifierPart lists it. A constexpr function is implicitly inline, so several
// source files may include these definitions.
constexpr auto ActionModifierPartRow::Columns() {
    // Col and ColumnType need no prefix inside Detail; the lists further down are in Def itself
    // and have to write Detail:: before both.
    return std::tuple{Col<ColumnType::Int>("Target", &ActionModifierPartRow::Target),
                      Col<ColumnType::Float>("Factor", &ActionModifierPartRow::Factor)};
}
// Type is listed as Enum because the field is a DamageInstantType, a scoped enumeration that an
// integer does not convert to implicitly. A column listed as Int, such as Target above, goes to a
// plain int32_t field.
constexpr auto DamageInstantRow::Columns() {
    return std::tuple{Col<ColumnType::Float>("Value", &DamageInstantRow::Value),
                      Col<ColumnType::Enum>("Type", &DamageInstantRow::Type)};
}
// DotType and Type are separate columns. The first goes to an int32_t and is listed as Int, the
// second to a DamageDotType and is listed as Enum, so swapping the two field pointers would pair
// each kind with the wrong field type.
constexpr auto DamageDotRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("DotType", &DamageDotRow::DotType),
                      Col<ColumnType::Float>("Value", &DamageDotRow::Value),
                      Col<ColumnType::Float>("Length", &DamageDotRow::Length),
                      Col<ColumnType::Enum>("Type", &DamageDotRow::Type)};
}
// Has the same shape as ActionModifierPartRow, but its float column is named Value where the other
// is named Factor, so a change to one list does not carry over to the other.
constexpr auto DrugModifierRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("Target", &DrugModifierRow::Target),
                      Col<ColumnType::Float>("Value", &DrugModifierRow::Value)};
}

}  // namespace Detail

// EntryId is inherited, so &ActionModifier::EntryId has the type of a pointer to a member of the
// base that declares it, while &ActionModifier::Base points to a member of ActionModifier itself.
// Code that takes these entries must accept both. Parts has no entry, because it holds pointers to
// rows of another table and not a value of this one.
constexpr auto ActionModifier::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ActionModifier::EntryId),
                      Detail::Col<Detail::ColumnType::Float>("Base", &ActionModifier::Base)};
}
// Only the key is listed. Target and Factor of the same table belong to ActionModifierPartRow, so
// a new data column goes in the row record's list and not here.
constexpr auto ActionModifierPart::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ActionModifierPart::EntryId)};
}
// The ShotType entry fills the field Ammo::ShotType, which has the type AmmoShotType. It has
// nothing to do with the enumeration Def::ShotType, which is the type of Shot::Type.
constexpr auto Ammo::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Ammo::EntryId),
                      Detail::Col<Detail::ColumnType::Int>("DamageId", &Ammo::DamageId),
                      Detail::Col<Detail::ColumnType::Int>("ShotId", &Ammo::ShotId),
                      Detail::Col<Detail::ColumnType::Int>("MagazineSize", &Ammo::MagazineSize),
                      Detail::Col<Detail::ColumnType::Enum>("ShotType", &Ammo::ShotType)};
}
// Instants and Dots are not listed, since they point to rows of the two grouped damage tables.
// Leaving out a real column is not a compile error either: the field just keeps the default from
// the struct, for example 0 for SoundId, so add the entry together with the field.
constexpr auto Damage::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Damage::EntryId),
                      Detail::Col<Detail::ColumnType::Int>("SoundId", &Damage::SoundId),
                      Detail::Col<Detail::ColumnType::Enum>("Type", &Damage::Type)};
}
// Value and Type are listed by DamageInstantRow. The key stands apart from them because several
// rows may share one EntryId and form a group.
constexpr auto DamageInstant::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &DamageInstant::EntryId)};
}
// The four data columns are listed by DamageDotRow; their names and kinds are changed there.
constexpr auto DamageDot::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &DamageDot::EntryId)};
}
// Type is listed as Int, unlike the Type columns of Damage, Shot and Weapon, because Drug::Type is
// a plain int32_t. Giving it an enumeration means changing the struct and this kind together.
// Modifiers is left out, as it is not a column of this table.
constexpr auto Drug::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Drug::EntryId),
                      Detail::Col<Detail::ColumnType::Int>("Type", &Drug::Type),
                      Detail::Col<Detail::ColumnType::Int>("SoundId", &Drug::SoundId),
                      Detail::Col<Detail::ColumnType::Float>("Duration", &Drug::Duration)};
}
// Target and Value are read through DrugModifierRow, so this list stays at the key.
constexpr auto DrugModifier::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &DrugModifier::EntryId)};
}
// Both texts go to std::string fields, so an Effect owns its copy and does not depend on the
// reader after construction.
constexpr auto Effect::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Effect::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Name", &Effect::Name),
                      Detail::Col<Detail::ColumnType::String>("Code", &Effect::Code)};
}
// IconType and Type are different columns: the first is text, the second an integer stored as
// EffectIconType. The eight start and size columns share one kind and one field type, so the
// compiler cannot notice two that are swapped, such as SelfSizeX filling TargetSizeX. Keep each
// name beside the field of the same name.
constexpr auto EffectIcon::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &EffectIcon::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Name", &EffectIcon::Name),
                      Detail::Col<Detail::ColumnType::String>("IconType", &EffectIcon::IconType),
                      Detail::Col<Detail::ColumnType::Bool>("Aggressive", &EffectIcon::Aggressive),
                      Detail::Col<Detail::ColumnType::Int>("SelfStartX", &EffectIcon::SelfStartX),
                      Detail::Col<Detail::ColumnType::Int>("SelfStartY", &EffectIcon::SelfStartY),
                      Detail::Col<Detail::ColumnType::Int>("SelfSizeX", &EffectIcon::SelfSizeX),
                      Detail::Col<Detail::ColumnType::Int>("SelfSizeY", &EffectIcon::SelfSizeY),
                      Detail::Col<Detail::ColumnType::Int>("TargetStartX", &EffectIcon::TargetStartX),
                      Detail::Col<Detail::ColumnType::Int>("TargetStartY", &EffectIcon::TargetStartY),
                      Detail::Col<Detail::ColumnType::Int>("TargetSizeX", &EffectIcon::TargetSizeX),
                      Detail::Col<Detail::ColumnType::Int>("TargetSizeY", &EffectIcon::TargetSizeY),
                      Detail::Col<Detail::ColumnType::Enum>("Type", &EffectIcon::Type)};
}
// Radius is an Int while Mass and Speed are Floats; the kinds follow the field types in the
// struct. HitFlags is listed as Enum although its name speaks of flags. That works for combined
// bits too, because ShotHitFlags has a fixed int32_t base: 1 and 4 together give 5, which it can
// hold without an enumerator for 5.
constexpr auto Shot::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Shot::EntryId),
                      Detail::Col<Detail::ColumnType::Int>("DamageId", &Shot::DamageId),
                      Detail::Col<Detail::ColumnType::Float>("Mass", &Shot::Mass),
                      Detail::Col<Detail::ColumnType::Int>("Radius", &Shot::Radius),
                      Detail::Col<Detail::ColumnType::Float>("Speed", &Shot::Speed),
                      Detail::Col<Detail::ColumnType::Int>("HitSoundId", &Shot::HitSoundId),
                      Detail::Col<Detail::ColumnType::String>("FrameFx", &Shot::FrameFx),
                      Detail::Col<Detail::ColumnType::String>("HitFx", &Shot::HitFx),
                      Detail::Col<Detail::ColumnType::Int>("DynamicLightRed", &Shot::DynamicLightRed),
                      Detail::Col<Detail::ColumnType::Int>("DynamicLightGreen", &Shot::DynamicLightGreen),
                      Detail::Col<Detail::ColumnType::Int>("DynamicLightBlue", &Shot::DynamicLightBlue),
                      Detail::Col<Detail::ColumnType::Int>("DynamicLightSize", &Shot::DynamicLightSize),
                      Detail::Col<Detail::ColumnType::Enum>("Type", &Shot::Type),
                      Detail::Col<Detail::ColumnType::Enum>("CustomType", &Shot::CustomType),
                      Detail::Col<Detail::ColumnType::Enum>("HitFlags", &Shot::HitFlags)};
}
// The entries follow the order of the fields in the struct, so a missing one shows when the two
// are put side by side. One entry does not always mean one number: a Vec3 entry fills a whole
// kvVector3, and the IntList entry fills the AmmoIds vector. ItemModFlag is an Int while
// AttachmentFlags is an Enum, because only the second has an enumeration type.
constexpr auto Weapon::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Weapon::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Name", &Weapon::Name),
                      Detail::Col<Detail::ColumnType::Int>("ItemId", &Weapon::ItemId),
                      Detail::Col<Detail::ColumnType::Int>("Level", &Weapon::Level),
                      Detail::Col<Detail::ColumnType::Float>("DamageModifier", &Weapon::DamageModifier),
                      Detail::Col<Detail::ColumnType::Int>("ShotCount", &Weapon::ShotCount),
                      Detail::Col<Detail::ColumnType::Float>("ShotTime", &Weapon::ShotTime),
                      Detail::Col<Detail::ColumnType::Float>("ShotGap", &Weapon::ShotGap),
                      Detail::Col<Detail::ColumnType::Int>("ClipSize", &Weapon::ClipSize),
                      Detail::Col<Detail::ColumnType::Int>("AmmoUse", &Weapon::AmmoUse),
                      Detail::Col<Detail::ColumnType::Float>("StaminaUse", &Weapon::StaminaUse),
                      Detail::Col<Detail::ColumnType::Float>("PsiUse", &Weapon::PsiUse),
                      Detail::Col<Detail::ColumnType::Float>("AimingSpeed", &Weapon::AimingSpeed),
                      Detail::Col<Detail::ColumnType::Float>("MinTarget", &Weapon::MinTarget),
                      Detail::Col<Detail::ColumnType::Float>("MaxTarget", &Weapon::MaxTarget),
                      Detail::Col<Detail::ColumnType::Float>("Range", &Weapon::Range),
                      Detail::Col<Detail::ColumnType::Float>("Recoil", &Weapon::Recoil),
                      Detail::Col<Detail::ColumnType::Bool>("IsAggressive", &Weapon::IsAggressive),
                      Detail::Col<Detail::ColumnType::Bool>("IsDiscardable", &Weapon::IsDiscardable),
                      Detail::Col<Detail::ColumnType::Int>("AmmoIndex", &Weapon::AmmoIndex),
                      Detail::Col<Detail::ColumnType::Int>("MunitionActorId", &Weapon::MunitionActorId),
                      Detail::Col<Detail::ColumnType::Float>("MunitionDropTime", &Weapon::MunitionDropTime),
                      Detail::Col<Detail::ColumnType::Int>("FpsModelId", &Weapon::FpsModelId),
                      Detail::Col<Detail::ColumnType::Vec3>("FpsPos", &Weapon::FpsPos),
                      Detail::Col<Detail::ColumnType::Int>("AttachmentModelId", &Weapon::AttachmentModelId),
                      Detail::Col<Detail::ColumnType::Vec3>("AttachmentPosition", &Weapon::AttachmentPosition),
                      Detail::Col<Detail::ColumnType::Vec3>("AttachmentAngle", &Weapon::AttachmentAngle),
                      Detail::Col<Detail::ColumnType::Vec3>("AttachmentDelta", &Weapon::AttachmentDelta),
                      Detail::Col<Detail::ColumnType::Float>("AttachmentAdjustment", &Weapon::AttachmentAdjustment),
                      Detail::Col<Detail::ColumnType::Int>("ColorId", &Weapon::ColorId),
                      Detail::Col<Detail::ColumnType::Int>("FxColorRed", &Weapon::FxColorRed),
                      Detail::Col<Detail::ColumnType::Int>("FxColorGreen", &Weapon::FxColorGreen),
                      Detail::Col<Detail::ColumnType::Int>("FxColorBlue", &Weapon::FxColorBlue),
                      Detail::Col<Detail::ColumnType::String>("FireEffect", &Weapon::FireEffect),
                      Detail::Col<Detail::ColumnType::Bool>("UseDynamicLights", &Weapon::UseDynamicLights),
                      Detail::Col<Detail::ColumnType::Float>("DynamicLightingTime", &Weapon::DynamicLightingTime),
                      Detail::Col<Detail::ColumnType::Int>("SoundId", &Weapon::SoundId),
                      Detail::Col<Detail::ColumnType::Int>("ReloadSoundId", &Weapon::ReloadSoundId),
                      Detail::Col<Detail::ColumnType::Int>("ItemModId", &Weapon::ItemModId),
                      Detail::Col<Detail::ColumnType::Int>("ItemModFlag", &Weapon::ItemModFlag),
                      Detail::Col<Detail::ColumnType::Int>("RareFxId", &Weapon::RareFxId),
                      Detail::Col<Detail::ColumnType::Int>("FamilyId", &Weapon::FamilyId),
                      Detail::Col<Detail::ColumnType::Float>("Accuracy", &Weapon::Accuracy),
                      Detail::Col<Detail::ColumnType::Float>("OnTargetAccuracy", &Weapon::OnTargetAccuracy),
                      Detail::Col<Detail::ColumnType::Float>("MinimalHitChance", &Weapon::MinimalHitChance),
                      Detail::Col<Detail::ColumnType::Float>("MaximalHitChance", &Weapon::MaximalHitChance),
                      Detail::Col<Detail::ColumnType::Enum>("Type", &Weapon::Type),
                      Detail::Col<Detail::ColumnType::Enum>("BaseComponent", &Weapon::BaseComponent),
                      Detail::Col<Detail::ColumnType::Enum>("CustomComponent", &Weapon::CustomComponent),
                      Detail::Col<Detail::ColumnType::Enum>("HoldType", &Weapon::HoldType),
                      Detail::Col<Detail::ColumnType::Enum>("AttachmentFlags", &Weapon::AttachmentFlags),
                      Detail::Col<Detail::ColumnType::Enum>("DroneType", &Weapon::DroneType),
                      Detail::Col<Detail::ColumnType::IntList>("AmmoIds", &Weapon::AmmoIds)};
}
// Covers the whole struct: Name is its own field and the key comes from the base.
constexpr auto WeaponFamily::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WeaponFamily::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Name", &WeaponFamily::Name)};
}

}  // namespace Def
