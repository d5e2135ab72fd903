// The NPC, mission, trader, hack and terminal tables: the column list of each row class.
#pragma once

#include <tuple>

#include "definitions/npcdefs.h"
#include "definitions/rowcolumns.h"

namespace Def {

namespace Detail {

// The return type is deduced, so this body must be visible wherever the columns are used.
// constexpr makes the function implicitly inline, so several source files may include it. EntryId
// is not in a row record's list because the table's entry class reads it: a HackTargets row with
// EntryId 7 and TargetId 3 gives 7 to HackTarget and 3 to HackTargetRow.
constexpr auto HackTargetRow::Columns() {
    // An entry ties a column name to the member that receives the cell, and ColumnType tells how
    // the cell is read. The compiler checks that the member exists but cannot check the spelling
    // of the quoted name.
    return std::tuple{Col<ColumnType::Int>("TargetId", &HackTargetRow::TargetId)};
}
constexpr auto MissionNpcRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("NpcId", &MissionNpcRow::NpcId),
                      Col<ColumnType::String>("DialogScript", &MissionNpcRow::DialogScript),
                      Col<ColumnType::Int>("DialogStartState", &MissionNpcRow::DialogStartState)};
}
// The three values are read as bare integers beside MissionTargetType. That is the name of both
// the column and the field; the field's type is MissionTargetKind.
constexpr auto MissionTargetRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("TargetValue1", &MissionTargetRow::TargetValue1),
                      Col<ColumnType::Int>("TargetValue2", &MissionTargetRow::TargetValue2),
                      Col<ColumnType::Int>("TargetValue3", &MissionTargetRow::TargetValue3),
                      Col<ColumnType::Enum>("MissionTargetType", &MissionTargetRow::MissionTargetType)};
}
constexpr auto NpcArmorRow::Columns() {
    // The ColumnType has to suit the member: ArmorValue is a float, DamageType an enumeration over
    // a 32-bit integer.
    return std::tuple{Col<ColumnType::Float>("ArmorValue", &NpcArmorRow::ArmorValue),
                      Col<ColumnType::Enum>("DamageType", &NpcArmorRow::DamageType)};
}
// SpawnChance is an integer column, so unlike a Float column such as TraderItemRow::Price it
// cannot carry a fraction.
constexpr auto NpcGroupSpawnChildRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("NpcId", &NpcGroupSpawnChildRow::NpcId),
                      Col<ColumnType::String>("ScriptName", &NpcGroupSpawnChildRow::ScriptName),
                      Col<ColumnType::String>("ScriptParameter", &NpcGroupSpawnChildRow::ScriptParameter),
                      Col<ColumnType::Int>("ScriptFunctionValue", &NpcGroupSpawnChildRow::ScriptFunctionValue),
                      Col<ColumnType::Int>("SpawnChance", &NpcGroupSpawnChildRow::SpawnChance)};
}
constexpr auto TraderItemRow::Columns() {
    return std::tuple{Col<ColumnType::Int>("Id", &TraderItemRow::Id),
                      Col<ColumnType::Float>("Price", &TraderItemRow::Price)};
}

}  // namespace Detail

// Targets has no entry because it is not a column of Hacks.csv; its pointers come from slot 23
// when the tables are linked.
constexpr auto Hack::Columns() {
    // EntryId is inherited, so &Hack::EntryId has the type of a pointer to a member of the base
    // that declares it, not of Hack. Code that handles these entries must therefore accept a
    // member of a base class along with the derived row object.
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Hack::EntryId),
                      Detail::Col<Detail::ColumnType::Int>("Difficulty", &Hack::Difficulty)};
}
// Lists the key alone. A further column of HackTargets.csv belongs in HackTargetRow::Columns(),
// since that record is what Hack::Targets points to.
constexpr auto HackTarget::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &HackTarget::EntryId)};
}
// There are 13 entries: EntryId and the 12 value fields. Npcs and Targets are left out, as slots
// 39 and 40 supply them. The using declarations stay inside the function so that this header does
// not add the short names to namespace Def.
constexpr auto MissionBase::Columns() {
    using Detail::Col;
    using Detail::ColumnType;
    return std::tuple{Col<ColumnType::Int>("EntryId", &MissionBase::EntryId),
                      Col<ColumnType::Int>("SourceValue", &MissionBase::SourceValue),
                      Col<ColumnType::String>("StartScript", &MissionBase::StartScript),
                      Col<ColumnType::Int>("MissionDescriptionId", &MissionBase::MissionDescriptionId),
                      Col<ColumnType::Int>("MoneyReward", &MissionBase::MoneyReward),
                      Col<ColumnType::Int>("SkillExpReward", &MissionBase::SkillExpReward),
                      Col<ColumnType::Int>("ExpReward", &MissionBase::ExpReward),
                      Col<ColumnType::Int>("HoursToComplete", &MissionBase::HoursToComplete),
                      Col<ColumnType::Int>("Difficulty", &MissionBase::Difficulty),
                      Col<ColumnType::Int>("RequiredSympathy", &MissionBase::RequiredSympathy),
                      Col<ColumnType::Int>("SympathyReward", &MissionBase::SympathyReward),
                      Col<ColumnType::Enum>("SourceType", &MissionBase::SourceType),
                      Col<ColumnType::Enum>("Flags", &MissionBase::Flags)};
}
constexpr auto MissionNpc::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &MissionNpc::EntryId)};
}
constexpr auto MissionTarget::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &MissionTarget::EntryId)};
}
// There are 25 entries: EntryId and one for each of the 24 fields Npc declares. A field added to
// Npc without an entry here would still compile but keep its default, because the constructor does
// nothing except read the listed columns.
constexpr auto Npc::Columns() {
    using Detail::Col;
    using Detail::ColumnType;
    return std::tuple{Col<ColumnType::Int>("EntryId", &Npc::EntryId),
                      Col<ColumnType::Int>("FactionId", &Npc::FactionId),
                      Col<ColumnType::Int>("Skill", &Npc::Skill),
                      Col<ColumnType::Int>("Health", &Npc::Health),
                      Col<ColumnType::Float>("Weight", &Npc::Weight),
                      Col<ColumnType::Int>("WeaponId", &Npc::WeaponId),
                      Col<ColumnType::Float>("DamageModifier", &Npc::DamageModifier),
                      Col<ColumnType::Float>("DamageFrequency", &Npc::DamageFrequency),
                      Col<ColumnType::Int>("ArmorId", &Npc::ArmorId),
                      Col<ColumnType::Int>("ItemContainerId", &Npc::ItemContainerId),
                      Col<ColumnType::String>("StandardParameters", &Npc::StandardParameters),
                      Col<ColumnType::Int>("ModelTargetValue", &Npc::ModelTargetValue),
                      Col<ColumnType::Float>("Scaling", &Npc::Scaling),
                      Col<ColumnType::Int>("StartHour", &Npc::StartHour),
                      Col<ColumnType::Int>("EndHour", &Npc::EndHour),
                      Col<ColumnType::String>("DialogScript", &Npc::DialogScript),
                      Col<ColumnType::String>("AIScript", &Npc::AIScript),
                      Col<ColumnType::String>("TempScript", &Npc::TempScript),
                      Col<ColumnType::Int>("FamilyId", &Npc::FamilyId),
                      Col<ColumnType::Enum>("Gender", &Npc::Gender),
                      Col<ColumnType::Enum>("NameGenerationFlags", &Npc::NameGenerationFlags),
                      Col<ColumnType::Enum>("NpcFunctionType", &Npc::NpcFunctionType),
                      Col<ColumnType::Enum>("ModelTargetType", &Npc::ModelTargetType),
                      Col<ColumnType::Enum>("MovementType", &Npc::MovementType),
                      Col<ColumnType::Enum>("Flags", &Npc::Flags)};
}
// The master list gives NpcArmors no parent, so these groups are not linked into any row's list,
// and Npc has no vector for them.
constexpr auto NpcArmor::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &NpcArmor::EntryId)};
}
// NpcIds is an IntList: one cell holds the whole list and fills a vector of integers, so a family
// needs no child table.
constexpr auto NpcFamily::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &NpcFamily::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Name", &NpcFamily::Name),
                      Detail::Col<Detail::ColumnType::IntList>("NpcIds", &NpcFamily::NpcIds)};
}
// Children is filled from slot 46 by the linking step and so has no entry.
constexpr auto NpcGroupSpawn::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &NpcGroupSpawn::EntryId),
                      Detail::Col<Detail::ColumnType::Enum>("TriggerType", &NpcGroupSpawn::TriggerType)};
}
// The spawn data itself, from NpcId to SpawnChance, is read by NpcGroupSpawnChildRow from the same
// CSV row.
constexpr auto NpcGroupSpawnChild::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &NpcGroupSpawnChild::EntryId)};
}
constexpr auto Script::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Script::EntryId),
                      Detail::Col<Detail::ColumnType::String>("Name", &Script::Name),
                      Detail::Col<Detail::ColumnType::String>("FilePath", &Script::FilePath),
                      Detail::Col<Detail::ColumnType::String>("Header", &Script::Header)};
}
constexpr auto Terminal::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Terminal::EntryId),
                      Detail::Col<Detail::ColumnType::Int>("Id", &Terminal::Id),
                      Detail::Col<Detail::ColumnType::String>("Path", &Terminal::Path),
                      Detail::Col<Detail::ColumnType::String>("GfxPath", &Terminal::GfxPath)};
}
// Type is read as Int to match its std::int32_t member; the Enum entries in this header all have
// an enumeration member. Items is absent because slot 63 supplies it.
constexpr auto Trader::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Trader::EntryId),
                      Detail::Col<Detail::ColumnType::Int>("Type", &Trader::Type),
                      Detail::Col<Detail::ColumnType::Int>("MaxWealth", &Trader::MaxWealth),
                      Detail::Col<Detail::ColumnType::Float>("WealthRespawn", &Trader::WealthRespawn),
                      Detail::Col<Detail::ColumnType::Float>("OverallQuality", &Trader::OverallQuality),
                      Detail::Col<Detail::ColumnType::Int>("CurrencyItemId", &Trader::CurrencyItemId)};
}
// Price is listed in TraderItemRow::Columns(), so a change to the TraderItems columns usually
// belongs there and not here.
constexpr auto TraderItem::Columns() {
    return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &TraderItem::EntryId)};
}

}  // namespace Def
