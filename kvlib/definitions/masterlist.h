// The master list: one slot per definition file, in loading order, with the
// row class a slot's table holds, how the file is loaded and, for a child
// table, the parent slot and the parent row's list the linking step fills.
// Links run in slot order of their child tables.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>

#include "definitions/rows.h"

namespace Def {

// Selects how a slot is loaded. In the item and NPC tables, row classes based on Detail::Entry are
// Single and those based on Detail::MultiEntry are Grouped. NeverRead marks a file that holds a
// place in the list but is not read; DBCommands.csv is the one slot of that kind, with plain
// Detail::Entry as its row class.
enum class TableKind { Single, Grouped, NeverRead };

// Empty tag for a slot without a parent. It has no parentSlot or list, so code that walks the
// slots must rule it out before using either. Grouped slots can have it too: CharActions,
// NpcArmors, VehicleArmors and VehicleFx are grouped but not linked into another table.
struct NoParent {};
// The child table's groups are linked into List of the rows of slot ParentSlot.
template <std::size_t ParentSlot, auto List>
struct ParentLink {
    // Zero-based position in kMasterList, so 5 is the sixth entry, Armors.csv. It is a plain
    // number and does not follow its slot when entries move.
    static constexpr std::size_t parentSlot = ParentSlot;
    // Pointer to the vector member of the parent row. The auto parameter keeps its exact type, so
    // linking code can learn the parent class and the element type at compile time: for
    // &Armor::Modifiers these are Armor and const Detail::ArmorModifierRow*.
    static constexpr auto list = List;
};

// Row class, kind and parent are part of the type, so compile-time code can branch on them slot by
// slot, while the file name is the one value stored in the object.
template <class Row, TableKind Kind, class Parent = NoParent>
struct Slot {
    using RowType = Row;
    using ParentType = Parent;
    static constexpr TableKind kind = Kind;
    std::string_view file;
};

// An entry's position is its slot number, and the ParentLink numbers rely on it. A file inserted
// before Armors would move Armors from 5 to 6 while the ArmorModifiers link still said 5, so the
// number in each link to a later parent has to be raised too. The unread DBCommands entry must
// stay for the same reason: without it Drugs would slip from 15 to 14. Children of one parent are
// linked in list order, so MissionBase::Npcs (slot 39) is filled before MissionBase::Targets (slot
// 40).
inline constexpr std::tuple kMasterList{
    Slot<ActionModifier, TableKind::Single>{"ActionModifiers.csv"},
    Slot<ActionModifierPart, TableKind::Grouped, ParentLink<0, &ActionModifier::Parts>>{"ActionModifierParts.csv"},
    Slot<Ammo, TableKind::Single>{"Ammo.csv"},
    Slot<Apartment, TableKind::Single>{"Apartments.csv"},
    Slot<AppPlaces, TableKind::Single>{"AppPlaces.csv"},
    Slot<Armor, TableKind::Single>{"Armors.csv"},
    Slot<ArmorModifier, TableKind::Grouped, ParentLink<5, &Armor::Modifiers>>{"ArmorModifiers.csv"},
    Slot<BlueprintPiece, TableKind::Single>{"BlueprintPieces.csv"},
    Slot<Character, TableKind::Single>{"Characters.csv"},
    Slot<CharAction, TableKind::Grouped>{"CharActions.csv"},
    Slot<CustomAnimString, TableKind::Single>{"CustomAnimStrings.csv"},
    Slot<Damage, TableKind::Single>{"Damage.csv"},
    Slot<DamageInstant, TableKind::Grouped, ParentLink<11, &Damage::Instants>>{"DamageInstants.csv"},
    Slot<DamageDot, TableKind::Grouped, ParentLink<11, &Damage::Dots>>{"DamageDots.csv"},
    Slot<Detail::Entry, TableKind::NeverRead>{"DBCommands.csv"},
    Slot<Drug, TableKind::Single>{"Drugs.csv"},
    Slot<DrugModifier, TableKind::Grouped, ParentLink<15, &Drug::Modifiers>>{"DrugModifiers.csv"},
    Slot<Effect, TableKind::Single>{"Effects.csv"},
    Slot<EffectIcon, TableKind::Single>{"EffectIcons.csv"},
    Slot<Faction, TableKind::Single>{"Factions.csv"},
    Slot<FactionStanding, TableKind::Grouped, ParentLink<19, &Faction::Standings>>{"FactionStandings.csv"},
    Slot<GameplaySetting, TableKind::Single>{"GameplaySettings.csv"},
    Slot<Hack, TableKind::Single>{"Hacks.csv"},
    Slot<HackTarget, TableKind::Grouped, ParentLink<22, &Hack::Targets>>{"HackTargets.csv"},
    Slot<Implant, TableKind::Single>{"Implants.csv"},
    Slot<ImplantModifier, TableKind::Grouped, ParentLink<24, &Implant::Modifiers>>{"ImplantModifiers.csv"},
    Slot<Item, TableKind::Single>{"Items.csv"},
    Slot<ItemRestriction, TableKind::Grouped, ParentLink<26, &Item::Restrictions>>{"ItemRestrictions.csv"},
    Slot<ItemContainer, TableKind::Single>{"ItemContainers.csv"},
    Slot<ItemContainerChild, TableKind::Grouped, ParentLink<28, &ItemContainer::Children>>{"ItemContainerChildren.csv"},
    Slot<ItemGroup, TableKind::Single>{"ItemGroups.csv"},
    Slot<ItemModifier, TableKind::Single>{"ItemModifiers.csv"},
    Slot<ItemModifierQualifier, TableKind::Grouped, ParentLink<31, &ItemModifier::Qualifiers>>{"ItemModifierQualifiers.csv"},
    Slot<ItemOverlay, TableKind::Single>{"ItemOverlays.csv"},
    Slot<ItemPlan, TableKind::Single>{"ItemPlans.csv"},
    Slot<ItemPlanItem, TableKind::Grouped, ParentLink<34, &ItemPlan::Items>>{"ItemPlanItems.csv"},
    Slot<Map, TableKind::Single>{"Maps.csv"},
    Slot<MapLegend, TableKind::Grouped, ParentLink<36, &Map::Legends>>{"MapLegends.csv"},
    Slot<MissionBase, TableKind::Single>{"MissionBases.csv"},
    Slot<MissionNpc, TableKind::Grouped, ParentLink<38, &MissionBase::Npcs>>{"MissionNpcs.csv"},
    Slot<MissionTarget, TableKind::Grouped, ParentLink<38, &MissionBase::Targets>>{"MissionTargets.csv"},
    Slot<ModelTexture, TableKind::Single>{"ModelTextures.csv"},
    Slot<Npc, TableKind::Single>{"Npcs.csv"},
    Slot<NpcArmor, TableKind::Grouped>{"NpcArmors.csv"},
    Slot<NpcFamily, TableKind::Single>{"NpcFamilies.csv"},
    Slot<NpcGroupSpawn, TableKind::Single>{"NpcGroupSpawns.csv"},
    Slot<NpcGroupSpawnChild, TableKind::Grouped, ParentLink<45, &NpcGroupSpawn::Children>>{"NpcGroupSpawnChildren.csv"},
    Slot<Outpost, TableKind::Single>{"Outposts.csv"},
    Slot<OutpostInfluence, TableKind::Grouped, ParentLink<47, &Outpost::Influences>>{"OutpostInfluences.csv"},
    Slot<Profession, TableKind::Single>{"Professions.csv"},
    Slot<ProfessionMainSkillStats, TableKind::Grouped, ParentLink<49, &Profession::MainSkillStats>>{"ProfessionMainSkillStats.csv"},
    Slot<ProfessionSubSkillStats, TableKind::Grouped, ParentLink<49, &Profession::SubSkillStats>>{"ProfessionSubSkillStats.csv"},
    Slot<ProfessionStartItem, TableKind::Grouped, ParentLink<49, &Profession::StartItems>>{"ProfessionStartItems.csv"},
    Slot<Recycle, TableKind::Single>{"Recycle.csv"},
    Slot<Respawn, TableKind::Single>{"Respawns.csv"},
    Slot<RouteMenu, TableKind::Single>{"RouteMenus.csv"},
    Slot<RouteSubMenu, TableKind::Single>{"RouteSubMenus.csv"},
    Slot<Script, TableKind::Single>{"Scripts.csv"},
    Slot<Shot, TableKind::Single>{"Shots.csv"},
    Slot<Skill, TableKind::Single>{"Skills.csv"},
    Slot<SubSkill, TableKind::Single>{"SubSkills.csv"},
    Slot<Terminal, TableKind::Single>{"Terminals.csv"},
    Slot<Trader, TableKind::Single>{"Traders.csv"},
    Slot<TraderItem, TableKind::Grouped, ParentLink<62, &Trader::Items>>{"TraderItems.csv"},
    Slot<Vehicle, TableKind::Single>{"Vehicles.csv"},
    Slot<VehicleArmor, TableKind::Grouped>{"VehicleArmors.csv"},
    Slot<VehicleFx, TableKind::Grouped>{"VehicleFx.csv"},
    Slot<VehicleSeat, TableKind::Single>{"VehicleSeats.csv"},
    Slot<Warzone, TableKind::Single>{"Warzones.csv"},
    Slot<Weapon, TableKind::Single>{"Weapons.csv"},
    Slot<WeaponFamily, TableKind::Single>{"WeaponFamilies.csv"},
    Slot<WeatherBase, TableKind::Single>{"WeatherBases.csv"},
    Slot<WeatherPart, TableKind::Grouped, ParentLink<71, &WeatherBase::Parts>>{"WeatherParts.csv"},
    Slot<WorldInfo, TableKind::Single>{"WorldInfo.csv"},
    Slot<WorldModel, TableKind::Single>{"WorldModels.csv"}
};

// Taken from the tuple's type, so it follows the list by itself: 75 entries, with slot numbers 0
// to 74. The NeverRead slot is counted as well, so 74 of them are files to read.
inline constexpr std::size_t kSlotCount = std::tuple_size_v<decltype(kMasterList)>;

}  // namespace Def
