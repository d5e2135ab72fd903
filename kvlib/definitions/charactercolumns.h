// The character, skill, profession and faction tables: the column list of each row class.
#pragma once

#include <tuple>

#include "definitions/characterdefs.h"
#include "definitions/rowcolumns.h"

namespace Def {

namespace Detail {

// Each Col ties a CSV column name and its type to the member that receives the value. The return
// type is deduced, so this definition must be seen before any code that calls Columns(). EntryId
// is absent because it belongs to CharAction, not to the row.
constexpr auto CharActionRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("Target", &CharActionRow::Target),
                      Col<ColumnType::Float>("Scale", &CharActionRow::Scale)};
}
// OtherFactionId is the far side of the standing; the faction that holds it is named by the
// EntryId of the enclosing FactionStanding.
constexpr auto FactionStandingRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("OtherFactionId", &FactionStandingRow::OtherFactionId),
                      Col<ColumnType::Int>("Standing", &FactionStandingRow::Standing)};
}
// Id is a plain column of the row and is not the EntryId, which ProfessionMainSkillStats lists.
// Both are integers, so a mix-up between them would still compile.
constexpr auto ProfessionMainSkillStatsRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("Id", &ProfessionMainSkillStatsRow::Id),
                      Col<ColumnType::Int>("DefaultValue", &ProfessionMainSkillStatsRow::DefaultValue),
                      Col<ColumnType::Int>("Max", &ProfessionMainSkillStatsRow::Max),
                      Col<ColumnType::Int>("Grow", &ProfessionMainSkillStatsRow::Grow)};
}
// Shares the names Id and DefaultValue with the main skill row but has no Max or Grow; the two
// lists are separate and a change to one does not reach the other.
constexpr auto ProfessionSubSkillStatsRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("Id", &ProfessionSubSkillStatsRow::Id),
                      Col<ColumnType::Int>("DefaultValue", &ProfessionSubSkillStatsRow::DefaultValue)};
}
// ItemQuality is the one Float here, matching its float member. The column type and the member's
// type have to be changed together.
constexpr auto ProfessionStartItemRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("ItemId", &ProfessionStartItemRow::ItemId),
                      Col<ColumnType::Int>("ItemCount", &ProfessionStartItemRow::ItemCount),
                      Col<ColumnType::Float>("ItemQuality", &ProfessionStartItemRow::ItemQuality),
                      Col<ColumnType::Int>("SlotCount", &ProfessionStartItemRow::SlotCount)};
}

}  // namespace Detail

// EntryId is inherited, so &Character::EntryId is a pointer to a member of the base that declares
// it, and Col has to accept that beside pointers to Character's own members. AttachedClothIds is
// an IntList because one cell fills a whole vector.
constexpr auto Character::Columns() {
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
// Only the group's id is listed; Target and Scale of the same CSV row are described by
// CharActionRow. A new per-row column therefore goes there, not here.
constexpr auto CharAction::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &CharAction::EntryId)};
}
// The strings are std::string members, so each entry keeps its own copy of the text.
constexpr auto CustomAnimString::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &CustomAnimString::EntryId),
                      Detail::Col<Detail::ColumnType::String>("ChatString", &CustomAnimString::ChatString),
                      Detail::Col<Detail::ColumnType::String>("AnimationName", &CustomAnimString::AnimationName)};
}
// Standings is left out on purpose: it holds pointers to FactionStandingRow records and has no
// column in this list, so reading a faction row leaves it empty.
constexpr auto Faction::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Faction::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Name", &Faction::Name),
                      Detail::Col<Detail::ColumnType::Int>("StartValue", &Faction::StartValue),
                      Detail::Col<Detail::ColumnType::Bool>("Affected", &Faction::Affected)};
}
// A row with EntryId 3, OtherFactionId 7 and Standing -50 is split: 3 is read through this list, 7
// and -50 through FactionStandingRow's.
constexpr auto FactionStanding::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &FactionStanding::EntryId)};
}
// All three lists are IntList, so each cell can give a different number of ids; nothing here makes
// their lengths agree.
constexpr auto ModelTexture::Columns() {
    return std::tuple{
        Detail::Col<Detail::ColumnType::Int>("EntryId", &ModelTexture::EntryId),
        Detail::Col<Detail::ColumnType::IntList>("HeadTexturesOrModels", &ModelTexture::HeadTexturesOrModels),
        Detail::Col<Detail::ColumnType::IntList>("TorsoTexturesOrModels", &ModelTexture::TorsoTexturesOrModels),
        Detail::Col<Detail::ColumnType::IntList>("LegTexturesOrModels", &ModelTexture::LegTexturesOrModels)};
}
// CharacterClass uses Enum because its member is a scoped enumeration, which does not convert from
// an integer implicitly. MainSkillStats, SubSkillStats and StartItems have no columns, as they
// point to rows of other tables.
constexpr auto Profession::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Profession::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Name", &Profession::Name),
                      Detail::Col<Detail::ColumnType::Int>("DescriptionId", &Profession::DescriptionId),
                      Detail::Col<Detail::ColumnType::Int>("BaseProfessionId", &Profession::BaseProfessionId),
                      Detail::Col<Detail::ColumnType::Int>("StartMoney", &Profession::StartMoney),
                      Detail::Col<Detail::ColumnType::Enum>("CharacterClass", &Profession::CharacterClass)};
}
// The skill values are in ProfessionMainSkillStatsRow's list; this one supplies just the id that
// rows are grouped by.
constexpr auto ProfessionMainSkillStats::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ProfessionMainSkillStats::EntryId)};
}
constexpr auto ProfessionSubSkillStats::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ProfessionSubSkillStats::EntryId)};
}
// For EntryId 2, ItemId 120, ItemCount 5, this list takes the 2 and ProfessionStartItemRow's takes
// the rest.
constexpr auto ProfessionStartItem::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &ProfessionStartItem::EntryId)};
}
// SubSkillIds keeps plain ids, not pointers, so code that needs the SubSkill entries has to look
// them up.
constexpr auto Skill::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Skill::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Name", &Skill::Name),
                      Detail::Col<Detail::ColumnType::String>("ShortName", &Skill::ShortName),
                      Detail::Col<Detail::ColumnType::IntList>("SubSkillIds", &Skill::SubSkillIds)};
}
// Has no link back to a skill; the relation is held only by Skill's SubSkillIds.
constexpr auto SubSkill::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &SubSkill::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Name", &SubSkill::Name),
                      Detail::Col<Detail::ColumnType::String>("ShortName", &SubSkill::ShortName)};
}

}  // namespace Def
