// The NPC, mission, trader, hack and terminal tables: their row classes.
// The column lists are in npccolumns.h and the readers in npcdefs.cpp, so code
// that only reads the fields does not compile them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "definitions/deftable.h"

namespace Def {

namespace CSV {
// A declaration is enough here because the constructors take the reader by reference; code that
// uses the reader needs its full definition.
class Reader;
}  // namespace CSV

// The enumeration columns of these tables, each held as its file's integer.
enum class NpcGender : std::int32_t {};
// No enumerators are declared, but the fixed 32-bit base makes each std::int32_t value a valid
// one, so a number unknown to the code can still be stored. Scoped enumerations do not convert to
// int or combine with bit operators by themselves: to test a bit, cast to std::int32_t first. A
// value of 6, for example, has the bits 2 and 4 set.
enum class NpcNameGenerationFlags : std::int32_t {};
enum class NpcFunction : std::int32_t {};
enum class NpcModelTarget : std::int32_t {};
enum class NpcMovement : std::int32_t {};
enum class NpcFlags : std::int32_t {};
enum class NpcArmorDamageType : std::int32_t {};
enum class NpcGroupSpawnTrigger : std::int32_t {};
enum class MissionSource : std::int32_t {};
enum class MissionFlags : std::int32_t {};
// Named differently from the field that uses it, MissionTargetRow::MissionTargetType.
enum class MissionTargetKind : std::int32_t {};

namespace Detail {

// Row records: the columns of one CSV row of a grouped table but its EntryId.
struct HackTargetRow {
    // explicit keeps a reader from being turned into a row silently where a row is expected.
    explicit HackTargetRow(const CSV::Reader& reader);
    // Declared without a body, so a file that includes only this header cannot call it: the
    // compiler has nothing to deduce auto from.
    static constexpr auto Columns();

    std::int32_t TargetId = 0;
};
struct MissionNpcRow {
    explicit MissionNpcRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t NpcId = 0;
    std::string DialogScript;
    std::int32_t DialogStartState = 0;
};
struct MissionTargetRow {
    explicit MissionTargetRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t TargetValue1 = 0;
    std::int32_t TargetValue2 = 0;
    std::int32_t TargetValue3 = 0;
    // The empty braces set the enumeration to 0, the same start value as the integers above.
    MissionTargetKind MissionTargetType{};
};
struct NpcArmorRow {
    explicit NpcArmorRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    float ArmorValue = 0.0f;
    NpcArmorDamageType DamageType{};
};
struct NpcGroupSpawnChildRow {
    explicit NpcGroupSpawnChildRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t NpcId = 0;
    std::string ScriptName;
    std::string ScriptParameter;
    std::int32_t ScriptFunctionValue = 0;
    std::int32_t SpawnChance = 0;
};
struct TraderItemRow {
    explicit TraderItemRow(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t Id = 0;
    float Price = 0.0f;
};

}  // namespace Detail

// Slot 22, "Hacks.csv".
struct Hack : Detail::Entry {
    explicit Hack(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t Difficulty = 0;

    // Pointers to rows held elsewhere: Hack does not own them, and they must not be used after the
    // HackTargets rows are gone. The vector is empty until slot 23 has been linked.
    std::vector<const Detail::HackTargetRow*> Targets;
};

// Slot 23, "HackTargets.csv".
struct HackTarget : Detail::MultiEntry<Detail::HackTargetRow> {
    explicit HackTarget(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 38, "MissionBases.csv".
struct MissionBase : Detail::Entry {
    explicit MissionBase(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t SourceValue = 0;
    std::string StartScript;
    std::int32_t MissionDescriptionId = 0;
    std::int32_t MoneyReward = 0;
    std::int32_t SkillExpReward = 0;
    std::int32_t ExpReward = 0;
    // Whole hours, as both the column and the field are integers.
    std::int32_t HoursToComplete = 0;
    std::int32_t Difficulty = 0;
    std::int32_t RequiredSympathy = 0;
    std::int32_t SympathyReward = 0;
    MissionSource SourceType{};
    MissionFlags Flags{};

    // Filled from slot 39, before Targets is filled from slot 40. Neither pointer list owns its
    // rows.
    std::vector<const Detail::MissionNpcRow*> Npcs;
    std::vector<const Detail::MissionTargetRow*> Targets;
};

// Slot 39, "MissionNpcs.csv".
struct MissionNpc : Detail::MultiEntry<Detail::MissionNpcRow> {
    explicit MissionNpc(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 40, "MissionTargets.csv".
struct MissionTarget : Detail::MultiEntry<Detail::MissionTargetRow> {
    explicit MissionTarget(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 42, "Npcs.csv".
struct Npc : Detail::Entry {
    explicit Npc(const CSV::Reader& reader);
    static constexpr auto Columns();

    // This and the other fields ending in Id are plain integers, not pointers. The master list has
    // no link into Npc, so code that wants the row behind such a number has to look it up itself.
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
    // The default is 0, not a neutral 1, so a scale of 1 has to come from the table.
    float Scaling = 0.0f;
    // Stored separately from EndHour with no check between the two, so a pair such as 22 and 6
    // stays as it is and the code using it must decide what it means.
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
    // Reads EntryId only; ArmorValue and DamageType go into the NpcArmorRow records.
    explicit NpcArmor(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 44, "NpcFamilies.csv".
struct NpcFamily : Detail::Entry {
    explicit NpcFamily(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Name;
    // Holds the numbers by value, unlike the pointer lists that linking fills, so it is complete
    // once the row is constructed.
    std::vector<std::int32_t> NpcIds;
};

// Slot 45, "NpcGroupSpawns.csv".
struct NpcGroupSpawn : Detail::Entry {
    explicit NpcGroupSpawn(const CSV::Reader& reader);
    static constexpr auto Columns();

    NpcGroupSpawnTrigger TriggerType{};

    // Not owned, and empty until slot 46 is linked; a spawn without linked children keeps an empty
    // list, so loops over it must allow for that.
    std::vector<const Detail::NpcGroupSpawnChildRow*> Children;
};

// Slot 46, "NpcGroupSpawnChildren.csv".
struct NpcGroupSpawnChild : Detail::MultiEntry<Detail::NpcGroupSpawnChildRow> {
    explicit NpcGroupSpawnChild(const CSV::Reader& reader);
    static constexpr auto Columns();
};

// Slot 57, "Scripts.csv".
struct Script : Detail::Entry {
    explicit Script(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::string Name;
    std::string FilePath;
    std::string Header;
};

// Slot 61, "Terminals.csv".
struct Terminal : Detail::Entry {
    explicit Terminal(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t Id = 0;
    std::string Path;
    std::string GfxPath;
};

// Slot 62, "Traders.csv". "Type" is a plain int here, not an enumeration.
struct Trader : Detail::Entry {
    explicit Trader(const CSV::Reader& reader);
    static constexpr auto Columns();

    std::int32_t Type = 0;
    std::int32_t MaxWealth = 0;
    float WealthRespawn = 0.0f;
    float OverallQuality = 0.0f;
    // An integer as read from the file; linking does not turn it into a pointer to an item.
    std::int32_t CurrencyItemId = 0;

    // Filled from slot 63 with pointers to TraderItemRow records, which hold the price but not the
    // EntryId.
    std::vector<const Detail::TraderItemRow*> Items;
};

// Slot 63, "TraderItems.csv".
struct TraderItem : Detail::MultiEntry<Detail::TraderItemRow> {
    explicit TraderItem(const CSV::Reader& reader);
    static constexpr auto Columns();
};

}  // namespace Def
