// The weapon, shot, damage, effect and drug tables: their row classes, each with its column list.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "definitions/rowcolumns.h"
#include "engine/Engine/vecmath.h"

namespace Def {

// The enumeration columns, one type per table and column; the files hold their
// integer values and the loader stores them unchecked.
enum class AmmoShotType : std::int32_t {};
enum class DamageType : std::int32_t {};
enum class DamageInstantType : std::int32_t {};
enum class DamageDotType : std::int32_t {};
enum class EffectIconType : std::int32_t {};
enum class ShotType : std::int32_t {};
enum class ShotCustomType : std::int32_t {};
enum class ShotHitFlags : std::int32_t {};
enum class WeaponType : std::int32_t {};
enum class WeaponBaseComponent : std::int32_t {};
enum class WeaponCustomComponent : std::int32_t {};
// The motions a weapon in hand chooses.
enum class WeaponHoldType : std::int32_t {
    None = 0,
    Pistol = 1,
    Rifle = 2,
    HeavyWeapon = 3,
    Fist = 4,
    SniperRifle = 5,
    HandWeapon = 6,
    PsiA = 7,
    PsiB = 8,
    PsiC = 9,
};
enum class WeaponAttachmentFlags : std::int32_t {};
enum class WeaponDroneType : std::int32_t {};

namespace Detail {

// Row records: the columns of one CSV row of a grouped table but its EntryId.
struct ActionModifierPartRow {
    explicit ActionModifierPartRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("Target", &ActionModifierPartRow::Target),
                          Col<ColumnType::Float>("Factor", &ActionModifierPartRow::Factor)};
    }

    std::int32_t Target = 0;
    float Factor = 0.0f;
};
struct DamageInstantRow {
    explicit DamageInstantRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Float>("Value", &DamageInstantRow::Value),
                          Col<ColumnType::Enum>("Type", &DamageInstantRow::Type)};
    }

    float Value = 0.0f;
    DamageInstantType Type{};
};
struct DamageDotRow {
    explicit DamageDotRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("DotType", &DamageDotRow::DotType),
                          Col<ColumnType::Float>("Value", &DamageDotRow::Value),
                          Col<ColumnType::Float>("Length", &DamageDotRow::Length),
                          Col<ColumnType::Enum>("Type", &DamageDotRow::Type)};
    }

    std::int32_t DotType = 0;
    float Value = 0.0f;
    float Length = 0.0f;
    DamageDotType Type{};
};
struct DrugModifierRow {
    explicit DrugModifierRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("Target", &DrugModifierRow::Target),
                          Col<ColumnType::Float>("Value", &DrugModifierRow::Value)};
    }

    std::int32_t Target = 0;
    float Value = 0.0f;
};

}  // namespace Detail

// Slot 0, "ActionModifiers.csv".
struct ActionModifier : Detail::Entry {
    explicit ActionModifier(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ActionModifier::EntryId),
                          Detail::Col<Detail::ColumnType::Float>("Base", &ActionModifier::Base)};
    }

    float Base = 0.0f;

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
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Ammo::EntryId),
                          Detail::Col<Detail::ColumnType::Int>("DamageId", &Ammo::DamageId),
                          Detail::Col<Detail::ColumnType::Int>("ShotId", &Ammo::ShotId),
                          Detail::Col<Detail::ColumnType::Int>("MagazineSize", &Ammo::MagazineSize),
                          Detail::Col<Detail::ColumnType::Enum>("ShotType", &Ammo::ShotType)};
    }

    std::int32_t DamageId = 0;
    std::int32_t ShotId = 0;
    std::int32_t MagazineSize = 0;
    AmmoShotType ShotType{};
};

// Slot 11, "Damage.csv".
struct Damage : Detail::Entry {
    explicit Damage(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Damage::EntryId),
                          Detail::Col<Detail::ColumnType::Int>("SoundId", &Damage::SoundId),
                          Detail::Col<Detail::ColumnType::Enum>("Type", &Damage::Type)};
    }

    std::int32_t SoundId = 0;
    DamageType Type{};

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

// Slot 15, "Drugs.csv".
struct Drug : Detail::Entry {
    explicit Drug(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Drug::EntryId),
                          Detail::Col<Detail::ColumnType::Int>("Type", &Drug::Type),
                          Detail::Col<Detail::ColumnType::Int>("SoundId", &Drug::SoundId),
                          Detail::Col<Detail::ColumnType::Float>("Duration", &Drug::Duration)};
    }

    std::int32_t Type = 0;
    std::int32_t SoundId = 0;
    float Duration = 0.0f;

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
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Effect::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &Effect::Name),
                          Detail::Col<Detail::ColumnType::String>("Code", &Effect::Code)};
    }

    std::string Name;
    std::string Code;
};

// Slot 18, "EffectIcons.csv".
struct EffectIcon : Detail::Entry {
    explicit EffectIcon(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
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

    std::string Name;
    std::string IconType;
    bool Aggressive = false;
    std::int32_t SelfStartX = 0;
    std::int32_t SelfStartY = 0;
    std::int32_t SelfSizeX = 0;
    std::int32_t SelfSizeY = 0;
    std::int32_t TargetStartX = 0;
    std::int32_t TargetStartY = 0;
    std::int32_t TargetSizeX = 0;
    std::int32_t TargetSizeY = 0;
    EffectIconType Type{};
};

// Slot 58, "Shots.csv".
struct Shot : Detail::Entry {
    explicit Shot(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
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

    std::int32_t DamageId = 0;
    float Mass = 0.0f;
    std::int32_t Radius = 0;
    float Speed = 0.0f;
    std::int32_t HitSoundId = 0;
    std::string FrameFx;
    std::string HitFx;
    std::int32_t DynamicLightRed = 0;
    std::int32_t DynamicLightGreen = 0;
    std::int32_t DynamicLightBlue = 0;
    std::int32_t DynamicLightSize = 0;
    ShotType Type{};
    ShotCustomType CustomType{};
    ShotHitFlags HitFlags{};
};

// Slot 69, "Weapons.csv".
struct Weapon : Detail::Entry {
    explicit Weapon(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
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

    std::string Name;
    std::int32_t ItemId = 0;
    std::int32_t Level = 0;
    float DamageModifier = 0.0f;
    std::int32_t ShotCount = 0;
    float ShotTime = 0.0f;
    float ShotGap = 0.0f;
    std::int32_t ClipSize = 0;
    std::int32_t AmmoUse = 0;
    float StaminaUse = 0.0f;
    float PsiUse = 0.0f;
    float AimingSpeed = 0.0f;
    float MinTarget = 0.0f;
    float MaxTarget = 0.0f;
    float Range = 0.0f;
    float Recoil = 0.0f;
    bool IsAggressive = false;
    bool IsDiscardable = false;
    std::int32_t AmmoIndex = 0;
    std::int32_t MunitionActorId = 0;
    float MunitionDropTime = 0.0f;
    std::int32_t FpsModelId = 0;
    kvVector3 FpsPos{};
    std::int32_t AttachmentModelId = 0;
    kvVector3 AttachmentPosition{};
    kvVector3 AttachmentAngle{};
    kvVector3 AttachmentDelta{};
    float AttachmentAdjustment = 0.0f;
    std::int32_t ColorId = 0;
    std::int32_t FxColorRed = 0;
    std::int32_t FxColorGreen = 0;
    std::int32_t FxColorBlue = 0;
    std::string FireEffect;
    bool UseDynamicLights = false;
    float DynamicLightingTime = 0.0f;
    std::int32_t SoundId = 0;
    std::int32_t ReloadSoundId = 0;
    std::int32_t ItemModId = 0;
    std::int32_t ItemModFlag = 0;
    std::int32_t RareFxId = 0;
    std::int32_t FamilyId = 0;
    float Accuracy = 0.0f;
    float OnTargetAccuracy = 0.0f;
    float MinimalHitChance = 0.0f;
    float MaximalHitChance = 0.0f;
    WeaponType Type{};
    WeaponBaseComponent BaseComponent{};
    WeaponCustomComponent CustomComponent{};
    WeaponHoldType HoldType{};
    WeaponAttachmentFlags AttachmentFlags{};
    WeaponDroneType DroneType{};
    std::vector<std::int32_t> AmmoIds;
};

// Slot 70, "WeaponFamilies.csv".
struct WeaponFamily : Detail::Entry {
    explicit WeaponFamily(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &WeaponFamily::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &WeaponFamily::Name)};
    }

    std::string Name;
};

}  // namespace Def
