// The character, skill, profession and faction tables: their row classes, each with its column list.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "definitions/rowcolumns.h"

namespace Def {

namespace Detail {

// Row records: the columns of one CSV row of a grouped table but its EntryId.
struct CharActionRow {
    explicit CharActionRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct FactionStandingRow {
    explicit FactionStandingRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct ProfessionMainSkillStatsRow {
    explicit ProfessionMainSkillStatsRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct ProfessionSubSkillStatsRow {
    explicit ProfessionSubSkillStatsRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};
struct ProfessionStartItemRow {
    explicit ProfessionStartItemRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{}; }
};

}  // namespace Detail

// Slot 8, "Characters.csv".
struct Character : Detail::Entry {
    explicit Character(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Character::EntryId)};
    }
};

// Slot 9, "CharActions.csv".
struct CharAction : Detail::MultiEntry<Detail::CharActionRow> {
    explicit CharAction(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &CharAction::EntryId)};
    }
};

// Slot 10, "CustomAnimStrings.csv".
struct CustomAnimString : Detail::Entry {
    explicit CustomAnimString(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &CustomAnimString::EntryId)};
    }
};

// Slot 19, "Factions.csv".
struct Faction : Detail::Entry {
    explicit Faction(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Faction::EntryId)};
    }

    std::vector<const Detail::FactionStandingRow*> Standings;
};

// Slot 20, "FactionStandings.csv".
struct FactionStanding : Detail::MultiEntry<Detail::FactionStandingRow> {
    explicit FactionStanding(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &FactionStanding::EntryId)};
    }
};

// Slot 41, "ModelTextures.csv".
struct ModelTexture : Detail::Entry {
    explicit ModelTexture(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ModelTexture::EntryId)};
    }
};

// Slot 49, "Professions.csv".
struct Profession : Detail::Entry {
    explicit Profession(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Profession::EntryId)};
    }

    std::vector<const Detail::ProfessionMainSkillStatsRow*> MainSkillStats;
    std::vector<const Detail::ProfessionSubSkillStatsRow*> SubSkillStats;
    std::vector<const Detail::ProfessionStartItemRow*> StartItems;
};

// Slot 50, "ProfessionMainSkillStats.csv".
struct ProfessionMainSkillStats : Detail::MultiEntry<Detail::ProfessionMainSkillStatsRow> {
    explicit ProfessionMainSkillStats(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ProfessionMainSkillStats::EntryId)};
    }
};

// Slot 51, "ProfessionSubSkillStats.csv".
struct ProfessionSubSkillStats : Detail::MultiEntry<Detail::ProfessionSubSkillStatsRow> {
    explicit ProfessionSubSkillStats(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ProfessionSubSkillStats::EntryId)};
    }
};

// Slot 52, "ProfessionStartItems.csv".
struct ProfessionStartItem : Detail::MultiEntry<Detail::ProfessionStartItemRow> {
    explicit ProfessionStartItem(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ProfessionStartItem::EntryId)};
    }
};

// Slot 59, "Skills.csv".
struct Skill : Detail::Entry {
    explicit Skill(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Skill::EntryId)};
    }
};

// Slot 60, "SubSkills.csv".
struct SubSkill : Detail::Entry {
    explicit SubSkill(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &SubSkill::EntryId)};
    }
};

}  // namespace Def
