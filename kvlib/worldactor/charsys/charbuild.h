// Builds: the timed actions on the items of the work slots 12-24 and the implant slots:
// the dispatcher, countdown, end and the client's side of the build commands
// (charbuild.cpp), the start rules (charbuildstart.cpp) and the finishers of every kind
// (charbuildfinish.cpp).
#pragma once

#include <array>
#include <cstdint>

class CS_BASEITEMDATA;
class FULLCHARSYSTEM;
struct HOSTCONTEXT;
namespace Def {
struct Item;
struct ItemModifier;
}

namespace charbuild {
// Build types.
constexpr std::uint8_t TypeNone = 0;
constexpr std::uint8_t TypeConstruction = 1;
constexpr std::uint8_t TypeModInstall = 2;
constexpr std::uint8_t TypeWeaponMod = 3;
constexpr std::uint8_t TypeImplanting = 4;
constexpr std::uint8_t TypeImplantRemoval = 5;
constexpr std::uint8_t TypeRecipe = 6;
constexpr std::uint8_t TypeRepair = 7;
constexpr std::uint8_t TypeResearch = 8;
constexpr std::uint8_t TypeRemoteImplanting = 9;
constexpr std::uint8_t TypeDataResearch = 10;
constexpr std::uint8_t TypePartAssembly = 11;
constexpr std::uint8_t TypeRecycle = 12;
constexpr std::uint8_t TypeProduction = 13;
constexpr std::uint8_t TypeLast = 13;

// Item `Type` values the rules read.
constexpr std::int32_t ItemMaterial = 0;
constexpr std::int32_t ItemWeapon = 1;
constexpr std::int32_t ItemSupplies = 2;
constexpr std::int32_t ItemImplant = 4;
constexpr std::int32_t ItemDrug = 5;
constexpr std::int32_t ItemWeaponModTool = 6;
constexpr std::int32_t ItemModTool = 7;
constexpr std::int32_t ItemPlan = 8;
constexpr std::int32_t ItemArmour = 9;
constexpr std::int32_t ItemRepairTool = 12;
constexpr std::int32_t ItemRecipeTool = 13;
constexpr std::int32_t ItemMedium = 14;
constexpr std::int32_t ItemConstructionTool = 15;
constexpr std::int32_t ItemResearchTool = 16;
constexpr std::int32_t ItemImplantTool = 17;
constexpr std::int32_t ItemExtra = 23;
constexpr std::int32_t ItemDataMedium = 24;
constexpr std::int32_t ItemRecycler = 26;

// Special item ids.
constexpr std::uint16_t FreeImplant = 2300;
constexpr std::int32_t FreeImplantSlot = 32;
constexpr std::uint16_t Leftover = 1501;
constexpr std::uint16_t ResearchResult = 1507;
constexpr std::uint16_t FirstBlueprintPart = 1410;
constexpr std::uint16_t FirstDataItem = 1400;
constexpr std::uint16_t LastDataItem = 1409;

// Special-data kinds.
constexpr std::uint8_t KindItemId = 5;
constexpr std::uint8_t KindPart = 9;
constexpr std::uint8_t KindSignature = 10;

constexpr std::int32_t KeepSlots = 13;
constexpr std::uint16_t SoundStart = 20;
constexpr std::uint16_t SoundEnd = 21;
constexpr std::int32_t SettingRepairWear = 340;
constexpr std::int32_t SettingBuildXp = 20;
constexpr std::int32_t GameModeNoBuild = 2;
constexpr float MinTime = 2.0f;
// The end-build command's place for a result in the last work slot.
constexpr std::uint16_t ResultSlot = 24;

// Remote implanting's answers to the requester.
constexpr std::int32_t RemoteBusy = 59;
constexpr std::int32_t RemoteNoImplant = 60;
constexpr std::int32_t RemoteWorn = 0;
constexpr std::int32_t RemoteSkill = 55;
constexpr std::int32_t RemoteSupplies = 146;
constexpr std::int32_t RemoteSlotTaken = 61;
constexpr std::int32_t RemoteNotUsable = 64;
constexpr std::int32_t RemoteStarted = 65;

// The experience a finished build grants: the CharActions row and its weight by build
// type (weight 0: none), and the factor e from the result, the skill value (its tenth,
// an integer, is squared), the build's length and gameplay setting 20.
struct REWARD {
    std::int32_t action;
    float weight;
};
REWARD RewardOf(std::uint8_t type);
float RewardFactor(bool hasResult, std::uint16_t resultType, std::int32_t skillValue, float duration, float setting);

// What the rules share of an item's definition (null, -1 and 0 without one).
const Def::Item* DefOf(const CS_BASEITEMDATA* item);
std::int32_t TypeOf(const CS_BASEITEMDATA* item);
std::int32_t TechOf(const CS_BASEITEMDATA* item);
std::int32_t TechOfId(std::int32_t typeId);
std::int32_t FlagsOf(const CS_BASEITEMDATA* item);
// A build time from the data: negative or not a number takes the shortest time.
float TimeOf(double time);
bool IsWorkSlot(std::int32_t slot);
bool IsImplantSlot(std::int32_t slot);
// The 32-bit value after an entry's two head bytes; 0 without the entry.
std::int32_t SpecialValue(const CS_BASEITEMDATA* item, std::uint8_t kind);

// What a plan is built from: the result, up to ten parts with their categories (0-7)
// and the plan's build time (0 for a plan named through the item-plan query).
struct PLANPARTS {
    std::int32_t result = 0;
    float time = 0.0f;
    bool fromQuery = false;
    std::int32_t count = 0;
    std::array<std::int32_t, 10> ids{};
    std::array<std::int32_t, 10> categories{};
};
bool PlanParts(HOSTCONTEXT* context, const CS_BASEITEMDATA* plan, PLANPARTS& out);
// The blueprint parts in the work slots: 0 with the target and the slot of each needed
// index, 142 for different targets, 143 for a missing index, -1 for none, -2 for a
// target of tech level 0.
std::int32_t CheckBlueprintParts(const FULLCHARSYSTEM& r, std::int32_t& target, std::array<std::int32_t, 10>& slots);
// Set by a start rule whose refusal ends the dispatcher's scan (full upgrade slots).
extern bool StopScan;
// Research and data research: sub-skill 35 (text 49), the tool (406), supplies -2 (144).
bool CheckResearchStart(FULLCHARSYSTEM& r, std::int32_t t, const CS_BASEITEMDATA* tool);
bool SelectsWeapon(const Def::ItemModifier& modifier, const CS_BASEITEMDATA* item);
// The highest modifier position below 8 (0 without one).
std::int32_t HighestModifierPosition(const Def::ItemModifier& modifier);
}  // namespace charbuild
