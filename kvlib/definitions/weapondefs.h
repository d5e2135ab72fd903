// The weapon, shot, damage, effect and drug tables: their row classes, each with its column list.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "definitions/rowcolumns.h"

namespace Def {

namespace Detail {

// Row records: the columns of one CSV row of a grouped table but its EntryId.
struct ActionModifierPartRow {
    explicit ActionModifierPartRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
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

// Slot 58, "Shots.csv".
struct Shot : Detail::Entry {
    explicit Shot(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Shot::EntryId)};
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

}  // namespace Def
