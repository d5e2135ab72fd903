// The weapon, shot, damage, effect and drug tables: their row classes.
// The column lists are in weaponcolumns.h and the readers in weapondefs.cpp, so code
// that only reads the fields does not compile them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "definitions/deftable.h"
#include "engine/Engine/vecmath.h"

namespace Def {

namespace CSV {
// A forward declaration is enough because the constructors below only take a reference. It sits
// inside Def, so the class is Def::CSV::Reader; code that calls the reader needs its full
// definition.
class Reader;
}  // namespace CSV

// The enumeration columns, one type per table and column; the files hold their
// integer values and the loader stores them unchecked.
enum class AmmoShotType : std::int32_t {};
// No enumerators are declared, so code names a value with a cast such as
// static_cast<DamageType>(2). The fixed int32_t base lets the type hold any 32-bit value, which
// keeps unchecked storing well defined.
enum class DamageType : std::int32_t {};
// A type apart from DamageType: the two do not convert or compare without a cast, so mixing up
// values of the two tables fails to compile.
enum class DamageInstantType : std::int32_t {};
enum class DamageDotType : std::int32_t {};
enum class EffectIconType : std::int32_t {};
enum class ShotType : std::int32_t {};
enum class ShotCustomType : std::int32_t {};
// A scoped enumeration has no built-in & or |, so testing a bit needs a cast to int32_t first.
enum class ShotHitFlags : std::int32_t {};
enum class WeaponType : std::int32_t {};
enum class WeaponBaseComponent : std::int32_t {};
enum class WeaponCustomComponent : std::int32_t {};
// The motions a weapon in hand chooses.
enum class WeaponHoldType : std::int32_t {
    // Also what a field gets from empty braces, since they set 0.
    None = 0,
    Pistol = 1,
    Rifle = 2,
    HeavyWeapon = 3,
    Fist = 4,
    SniperRifle = 5,
    HandWeapon = 6,
    PsiA = 7,
    PsiB = 8,
    // The highest named value but not an upper limit: a 12 in the file arrives as 12, so a switch
    // over this type needs a default branch.
    PsiC = 9,
};
enum class WeaponAttachmentFlags : std::int32_t {};
enum class WeaponDroneType : std::int32_t {};

namespace Detail {

// Row records: the columns of one CSV row of a grouped table but its EntryId.
struct ActionModifierPartRow {
    // Declaring this constructor leaves the struct without a default one, so a row can be made
    // only from a reader or by copying or moving another row.
    explicit ActionModifierPartRow(const CSV::Reader& reader);
    // Only declared here. The return type is deduced from the body, so a call compiles only where
    // weaponcolumns.h is included.
    static constexpr auto Columns();

    std::int32_t Target = 0;
    float Factor = 0.0f;
};
struct DamageInstantRow {
    explicit DamageInstantRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    float Value = 0.0f;
    DamageInstantType Type{};
};
struct DamageDotRow {
    explicit DamageDotRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t DotType = 0;
    float Value = 0.0f;
    float Length = 0.0f;
    DamageDotType Type{};
};
struct DrugModifierRow {
    explicit DrugModifierRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t Target = 0;
    float Value = 0.0f;
};

}  // namespace Detail

// Slot 0, "ActionModifiers.csv".
struct ActionModifier : Detail::Entry {
    explicit ActionModifier(const CSV::Reader& reader);
    static constexpr auto Columns();

    float Base = 0.0f;

    // Points to rows it does not own, so those rows must stay alive and in place as long as the
    // entry is used. Copying the entry copies the pointers and shares the rows. No column fills
    // it; it has to be linked up separately.
    std::vector<const Detail::ActionModifierPartRow*> Parts;
};

// Slot 1, "ActionModifierParts.csv".
struct ActionModifierPart : Detail::MultiEntry<Detail::ActionModifierPartRow> {
    // Reads just the key. The row type given to MultiEntry has its own constructor for the other
    // columns.
    explicit ActionModifierPart(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 2, "Ammo.csv".
struct Ammo : Detail::Entry {
    explicit Ammo(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t DamageId = 0;
    std::int32_t ShotId = 0;
    std::int32_t MagazineSize = 0;
    // Inside Ammo this name hides the enumeration Def::ShotType; write the qualified name to reach
    // that type here.
    AmmoShotType ShotType{};
};

// Slot 11, "Damage.csv".
struct Damage : Detail::Entry {
    explicit Damage(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t SoundId = 0;
    DamageType Type{};

    // Separate from Dots, so an entry may have rows in both lists, in one or in neither. Code that
    // applies damage should go through both.
    std::vector<const Detail::DamageInstantRow*> Instants;
    std::vector<const Detail::DamageDotRow*> Dots;
};

// Slot 12, "DamageInstants.csv".
struct DamageInstant : Detail::MultiEntry<Detail::DamageInstantRow> {
    explicit DamageInstant(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 13, "DamageDots.csv".
struct DamageDot : Detail::MultiEntry<Detail::DamageDotRow> {
    explicit DamageDot(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 15, "Drugs.csv".
struct Drug : Detail::Entry {
    explicit Drug(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t Type = 0;
    std::int32_t SoundId = 0;
    float Duration = 0.0f;

    // The pointers are to const rows, so users of a Drug can read the modifiers but not change
    // them for others that share them.
    std::vector<const Detail::DrugModifierRow*> Modifiers;
};

// Slot 16, "DrugModifiers.csv".
struct DrugModifier : Detail::MultiEntry<Detail::DrugModifierRow> {
    explicit DrugModifier(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 17, "Effects.csv".
struct Effect : Detail::Entry {
    explicit Effect(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Name;
    std::string Code;
};

// Slot 18, "EffectIcons.csv".
struct EffectIcon : Detail::Entry {
    explicit EffectIcon(const CSV::Reader& reader);
    static constexpr auto Columns();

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
    explicit Shot(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t DamageId = 0;
    float Mass = 0.0f;
    std::int32_t Radius = 0;
    float Speed = 0.0f;
    std::int32_t HitSoundId = 0;
    std::string FrameFx;
    std::string HitFx;
    // The type sets no range for the colour parts. Code that packs them into bytes must limit them
    // first: 300 cut to a byte becomes 44.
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
    explicit Weapon(const CSV::Reader& reader);
    static constexpr auto Columns();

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
    // The braces matter for a vector type without initialisers of its own, whose members would
    // otherwise be indeterminate.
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
    // The struct does not enforce an order between this and MaximalHitChance, while std::clamp,
    // for one, requires the lower bound not to exceed the upper.
    float MinimalHitChance = 0.0f;
    float MaximalHitChance = 0.0f;
    WeaponType Type{};
    WeaponBaseComponent BaseComponent{};
    WeaponCustomComponent CustomComponent{};
    WeaponHoldType HoldType{};
    WeaponAttachmentFlags AttachmentFlags{};
    WeaponDroneType DroneType{};
    // Holds its numbers by value, unlike the pointer vectors of the other entries, so copying a
    // Weapon copies the list. It can be empty; check the size before indexing.
    std::vector<std::int32_t> AmmoIds;
};

// Slot 70, "WeaponFamilies.csv".
struct WeaponFamily : Detail::Entry {
    explicit WeaponFamily(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Name;
};

}  // namespace Def
