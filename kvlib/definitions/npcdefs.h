// The NPC, mission, trader, hack and terminal tables: their row classes, each with its column list.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "definitions/rowcolumns.h"

namespace Def {

// The enumeration columns of these tables, each held as its file's integer.
enum class NpcGender : std::int32_t {};
enum class NpcNameGenerationFlags : std::int32_t {};
enum class NpcFunction : std::int32_t {};
enum class NpcModelTarget : std::int32_t {};
enum class NpcMovement : std::int32_t {};
enum class NpcFlags : std::int32_t {};
enum class NpcArmorDamageType : std::int32_t {};
enum class NpcGroupSpawnTrigger : std::int32_t {};
enum class MissionSource : std::int32_t {};
enum class MissionFlags : std::int32_t {};
enum class MissionTargetKind : std::int32_t {};

namespace Detail {

// Row records: the columns of one CSV row of a grouped table but its EntryId.
struct HackTargetRow {
    explicit HackTargetRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() { return std::tuple{Col<ColumnType::Int>("TargetId", &HackTargetRow::TargetId)}; }

    std::int32_t TargetId = 0;
};
struct MissionNpcRow {
    explicit MissionNpcRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("NpcId", &MissionNpcRow::NpcId),
                          Col<ColumnType::String>("DialogScript", &MissionNpcRow::DialogScript),
                          Col<ColumnType::Int>("DialogStartState", &MissionNpcRow::DialogStartState)};
    }

    std::int32_t NpcId = 0;
    std::string DialogScript;
    std::int32_t DialogStartState = 0;
};
struct MissionTargetRow {
    explicit MissionTargetRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("TargetValue1", &MissionTargetRow::TargetValue1),
                          Col<ColumnType::Int>("TargetValue2", &MissionTargetRow::TargetValue2),
                          Col<ColumnType::Int>("TargetValue3", &MissionTargetRow::TargetValue3),
                          Col<ColumnType::Enum>("MissionTargetType", &MissionTargetRow::MissionTargetType)};
    }

    std::int32_t TargetValue1 = 0;
    std::int32_t TargetValue2 = 0;
    std::int32_t TargetValue3 = 0;
    MissionTargetKind MissionTargetType{};
};
struct NpcArmorRow {
    explicit NpcArmorRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Float>("ArmorValue", &NpcArmorRow::ArmorValue),
                          Col<ColumnType::Enum>("DamageType", &NpcArmorRow::DamageType)};
    }

    float ArmorValue = 0.0f;
    NpcArmorDamageType DamageType{};
};
struct NpcGroupSpawnChildRow {
    explicit NpcGroupSpawnChildRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("NpcId", &NpcGroupSpawnChildRow::NpcId),
                          Col<ColumnType::String>("ScriptName", &NpcGroupSpawnChildRow::ScriptName),
                          Col<ColumnType::String>("ScriptParameter", &NpcGroupSpawnChildRow::ScriptParameter),
                          Col<ColumnType::Int>("ScriptFunctionValue", &NpcGroupSpawnChildRow::ScriptFunctionValue),
                          Col<ColumnType::Int>("SpawnChance", &NpcGroupSpawnChildRow::SpawnChance)};
    }

    std::int32_t NpcId = 0;
    std::string ScriptName;
    std::string ScriptParameter;
    std::int32_t ScriptFunctionValue = 0;
    std::int32_t SpawnChance = 0;
};
struct TraderItemRow {
    explicit TraderItemRow(const CSV::Reader& reader) { ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Col<ColumnType::Int>("Id", &TraderItemRow::Id),
                          Col<ColumnType::Float>("Price", &TraderItemRow::Price)};
    }

    std::int32_t Id = 0;
    float Price = 0.0f;
};

}  // namespace Detail

// Slot 22, "Hacks.csv".
struct Hack : Detail::Entry {
    explicit Hack(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Hack::EntryId),
                          Detail::Col<Detail::ColumnType::Int>("Difficulty", &Hack::Difficulty)};
    }

    std::int32_t Difficulty = 0;

    std::vector<const Detail::HackTargetRow*> Targets;
};

// Slot 23, "HackTargets.csv".
struct HackTarget : Detail::MultiEntry<Detail::HackTargetRow> {
    explicit HackTarget(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &HackTarget::EntryId)};
    }
};

// Slot 38, "MissionBases.csv".
struct MissionBase : Detail::Entry {
    explicit MissionBase(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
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

    std::int32_t SourceValue = 0;
    std::string StartScript;
    std::int32_t MissionDescriptionId = 0;
    std::int32_t MoneyReward = 0;
    std::int32_t SkillExpReward = 0;
    std::int32_t ExpReward = 0;
    std::int32_t HoursToComplete = 0;
    std::int32_t Difficulty = 0;
    std::int32_t RequiredSympathy = 0;
    std::int32_t SympathyReward = 0;
    MissionSource SourceType{};
    MissionFlags Flags{};

    std::vector<const Detail::MissionNpcRow*> Npcs;
    std::vector<const Detail::MissionTargetRow*> Targets;
};

// Slot 39, "MissionNpcs.csv".
struct MissionNpc : Detail::MultiEntry<Detail::MissionNpcRow> {
    explicit MissionNpc(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &MissionNpc::EntryId)};
    }
};

// Slot 40, "MissionTargets.csv".
struct MissionTarget : Detail::MultiEntry<Detail::MissionTargetRow> {
    explicit MissionTarget(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &MissionTarget::EntryId)};
    }
};

// Slot 42, "Npcs.csv".
struct Npc : Detail::Entry {
    explicit Npc(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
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

    std::int32_t FactionId = 0;
    std::int32_t Skill = 0;
    std::int32_t Health = 0;
    float Weight = 0.0f;
    std::int32_t WeaponId = 0;
    float DamageModifier = 0.0f;
    float DamageFrequency = 0.0f;
    std::int32_t ArmorId = 0;
    std::int32_t ItemContainerId = 0;
    std::string StandardParameters;
    std::int32_t ModelTargetValue = 0;
    float Scaling = 0.0f;
    std::int32_t StartHour = 0;
    std::int32_t EndHour = 0;
    std::string DialogScript;
    std::string AIScript;
    std::string TempScript;
    std::int32_t FamilyId = 0;
    NpcGender Gender{};
    NpcNameGenerationFlags NameGenerationFlags{};
    NpcFunction NpcFunctionType{};
    NpcModelTarget ModelTargetType{};
    NpcMovement MovementType{};
    NpcFlags Flags{};
};

// Slot 43, "NpcArmors.csv".
struct NpcArmor : Detail::MultiEntry<Detail::NpcArmorRow> {
    explicit NpcArmor(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &NpcArmor::EntryId)};
    }
};

// Slot 44, "NpcFamilies.csv".
struct NpcFamily : Detail::Entry {
    explicit NpcFamily(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &NpcFamily::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &NpcFamily::Name),
                          Detail::Col<Detail::ColumnType::IntList>("NpcIds", &NpcFamily::NpcIds)};
    }

    std::string Name;
    std::vector<std::int32_t> NpcIds;
};

// Slot 45, "NpcGroupSpawns.csv".
struct NpcGroupSpawn : Detail::Entry {
    explicit NpcGroupSpawn(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &NpcGroupSpawn::EntryId),
                          Detail::Col<Detail::ColumnType::Enum>("TriggerType", &NpcGroupSpawn::TriggerType)};
    }

    NpcGroupSpawnTrigger TriggerType{};

    std::vector<const Detail::NpcGroupSpawnChildRow*> Children;
};

// Slot 46, "NpcGroupSpawnChildren.csv".
struct NpcGroupSpawnChild : Detail::MultiEntry<Detail::NpcGroupSpawnChildRow> {
    explicit NpcGroupSpawnChild(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &NpcGroupSpawnChild::EntryId)};
    }
};

// Slot 57, "Scripts.csv".
struct Script : Detail::Entry {
    explicit Script(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Script::EntryId),
                          Detail::Col<Detail::ColumnType::String>("Name", &Script::Name),
                          Detail::Col<Detail::ColumnType::String>("FilePath", &Script::FilePath),
                          Detail::Col<Detail::ColumnType::String>("Header", &Script::Header)};
    }

    std::string Name;
    std::string FilePath;
    std::string Header;
};

// Slot 61, "Terminals.csv".
struct Terminal : Detail::Entry {
    explicit Terminal(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Terminal::EntryId),
                          Detail::Col<Detail::ColumnType::Int>("Id", &Terminal::Id),
                          Detail::Col<Detail::ColumnType::String>("Path", &Terminal::Path),
                          Detail::Col<Detail::ColumnType::String>("GfxPath", &Terminal::GfxPath)};
    }

    std::int32_t Id = 0;
    std::string Path;
    std::string GfxPath;
};

// Slot 62, "Traders.csv". "Type" is a plain int here, not an enumeration.
struct Trader : Detail::Entry {
    explicit Trader(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &Trader::EntryId),
                          Detail::Col<Detail::ColumnType::Int>("Type", &Trader::Type),
                          Detail::Col<Detail::ColumnType::Int>("MaxWealth", &Trader::MaxWealth),
                          Detail::Col<Detail::ColumnType::Float>("WealthRespawn", &Trader::WealthRespawn),
                          Detail::Col<Detail::ColumnType::Float>("OverallQuality", &Trader::OverallQuality),
                          Detail::Col<Detail::ColumnType::Int>("CurrencyItemId", &Trader::CurrencyItemId)};
    }

    std::int32_t Type = 0;
    std::int32_t MaxWealth = 0;
    float WealthRespawn = 0.0f;
    float OverallQuality = 0.0f;
    std::int32_t CurrencyItemId = 0;

    std::vector<const Detail::TraderItemRow*> Items;
};

// Slot 63, "TraderItems.csv".
struct TraderItem : Detail::MultiEntry<Detail::TraderItemRow> {
    explicit TraderItem(const CSV::Reader& reader) { Detail::ReadColumns(reader, *this); }
    static constexpr auto Columns() {
        return std::tuple{Detail::Col<Detail::ColumnType::Int>("EntryId", &TraderItem::EntryId)};
    }
};

}  // namespace Def
