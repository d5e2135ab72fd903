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
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("Target", &CharActionRow::Target),
                          Col<ColumnType::Float>("Scale", &CharActionRow::Scale)};
    }

    std::int32_t Target = 0;
    float Scale = 0.0f;
};
struct FactionStandingRow {
    explicit FactionStandingRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("OtherFactionId", &FactionStandingRow::OtherFactionId),
                          Col<ColumnType::Int>("Standing", &FactionStandingRow::Standing)};
    }

    std::int32_t OtherFactionId = 0;
    std::int32_t Standing = 0;
};
struct ProfessionMainSkillStatsRow {
    explicit ProfessionMainSkillStatsRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("Id", &ProfessionMainSkillStatsRow::Id),
                          Col<ColumnType::Int>("DefaultValue", &ProfessionMainSkillStatsRow::DefaultValue),
                          Col<ColumnType::Int>("Max", &ProfessionMainSkillStatsRow::Max),
                          Col<ColumnType::Int>("Grow", &ProfessionMainSkillStatsRow::Grow)};
    }

    std::int32_t Id = 0;
    std::int32_t DefaultValue = 0;
    std::int32_t Max = 0;
    std::int32_t Grow = 0;
};
struct ProfessionSubSkillStatsRow {
    explicit ProfessionSubSkillStatsRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("Id", &ProfessionSubSkillStatsRow::Id),
                          Col<ColumnType::Int>("DefaultValue", &ProfessionSubSkillStatsRow::DefaultValue)};
    }

    std::int32_t Id = 0;
    std::int32_t DefaultValue = 0;
};
struct ProfessionStartItemRow {
    explicit ProfessionStartItemRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("ItemId", &ProfessionStartItemRow::ItemId),
                          Col<ColumnType::Int>("ItemCount", &ProfessionStartItemRow::ItemCount),
                          Col<ColumnType::Float>("ItemQuality", &ProfessionStartItemRow::ItemQuality),
                          Col<ColumnType::Int>("SlotCount", &ProfessionStartItemRow::SlotCount)};
    }

    std::int32_t ItemId = 0;
    std::int32_t ItemCount = 0;
    float ItemQuality = 0.0f;
    std::int32_t SlotCount = 0;
};

}  // namespace Detail

// Slot 8, "Characters.csv".
struct Character : Detail::Entry {
    explicit Character(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Character::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &Character::Name),
                          Detail::Col<Detail::ColumnType::Int>("ModelId", &Character::ModelId),
                          Detail::Col<Detail::ColumnType::Int>("HeadTextureId", &Character::HeadTextureId),
                          Detail::Col<Detail::ColumnType::Int>("TorsoTextureId", &Character::TorsoTextureId),
                          Detail::Col<Detail::ColumnType::Int>("LegTextureId", &Character::LegTextureId),
                          Detail::Col<Detail::ColumnType::Int>("Hue", &Character::Hue),
                          Detail::Col<Detail::ColumnType::Int>("Brightness", &Character::Brightness),
                          Detail::Col<Detail::ColumnType::Int>("HeadModelId", &Character::HeadModelId),
                          Detail::Col<Detail::ColumnType::Int>("TorsoModelId", &Character::TorsoModelId),
                          Detail::Col<Detail::ColumnType::Int>("LegModelId", &Character::LegModelId),
                          Detail::Col<Detail::ColumnType::IntList>("AttachedClothIds", &Character::AttachedClothIds)};
    }

    std::string Name;
    std::int32_t ModelId = 0;
    std::int32_t HeadTextureId = 0;
    std::int32_t TorsoTextureId = 0;
    std::int32_t LegTextureId = 0;
    std::int32_t Hue = 0;
    std::int32_t Brightness = 0;
    std::int32_t HeadModelId = 0;
    std::int32_t TorsoModelId = 0;
    std::int32_t LegModelId = 0;
    std::vector<std::int32_t> AttachedClothIds;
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
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &CustomAnimString::EntryId),
                          Detail::Col<Detail::ColumnType::String>("ChatString", &CustomAnimString::ChatString),
                          Detail::Col<Detail::ColumnType::String>("AnimationName", &CustomAnimString::AnimationName)};
    }

    std::string ChatString;
    std::string AnimationName;
};

// Slot 19, "Factions.csv".
struct Faction : Detail::Entry {
    explicit Faction(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Faction::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &Faction::Name),
                          Detail::Col<Detail::ColumnType::Int>("StartValue", &Faction::StartValue),
                          Detail::Col<Detail::ColumnType::Bool>("Affected", &Faction::Affected)};
    }

    std::string Name;
    std::int32_t StartValue = 0;
    bool Affected = false;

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
        return std::tuple{
            Detail::Col<Detail::ColumnType::Int>("EntryId", &ModelTexture::EntryId),
            Detail::Col<Detail::ColumnType::IntList>("HeadTexturesOrModels", &ModelTexture::HeadTexturesOrModels),
            Detail::Col<Detail::ColumnType::IntList>("TorsoTexturesOrModels", &ModelTexture::TorsoTexturesOrModels),
            Detail::Col<Detail::ColumnType::IntList>("LegTexturesOrModels", &ModelTexture::LegTexturesOrModels)};
    }

    std::vector<std::int32_t> HeadTexturesOrModels;
    std::vector<std::int32_t> TorsoTexturesOrModels;
    std::vector<std::int32_t> LegTexturesOrModels;
};

// Slot 49, "Professions.csv".
struct Profession : Detail::Entry {
    // The file holds the class's integer value.
    enum class CharacterClassType : std::int32_t {};

    explicit Profession(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Profession::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &Profession::Name),
                          Detail::Col<Detail::ColumnType::Int>("DescriptionId", &Profession::DescriptionId),
                          Detail::Col<Detail::ColumnType::Int>("BaseProfessionId", &Profession::BaseProfessionId),
                          Detail::Col<Detail::ColumnType::Int>("StartMoney", &Profession::StartMoney),
                          Detail::Col<Detail::ColumnType::Enum>("CharacterClass", &Profession::CharacterClass)};
    }

    std::string Name;
    std::int32_t DescriptionId = 0;
    std::int32_t BaseProfessionId = 0;
    std::int32_t StartMoney = 0;
    CharacterClassType CharacterClass{};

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
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Skill::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &Skill::Name),
                          Detail::Col<Detail::ColumnType::String>("ShortName", &Skill::ShortName),
                          Detail::Col<Detail::ColumnType::IntList>("SubSkillIds", &Skill::SubSkillIds)};
    }

    std::string Name;
    std::string ShortName;
    // Ids of SubSkills rows.
    std::vector<std::int32_t> SubSkillIds;
};

// Slot 60, "SubSkills.csv".
struct SubSkill : Detail::Entry {
    explicit SubSkill(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &SubSkill::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &SubSkill::Name),
                          Detail::Col<Detail::ColumnType::String>("ShortName", &SubSkill::ShortName)};
    }

    std::string Name;
    std::string ShortName;
};

}  // namespace Def
