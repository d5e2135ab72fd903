// The rules that react to single events on the character: a temporary effect cast on
// it, a weapon mod switched, a quick slot used, a received add-item command. The
// operations are FULLCHARSYSTEM's (fullcharsystem.h, the equipment block).
#pragma once

#include <cstdint>

namespace chareffects {
constexpr std::int32_t DrugBase = 5000;       // ids from here are Drugs rows + 5000
constexpr std::int32_t PsiBase = 4000;        // what the player is asked about is id - 4000
constexpr std::int32_t StackingEffect = 4030;  // 4030-4036 stack on 4030's strength
constexpr std::int32_t SilentEffect = 4230;   // taken back once, never listed
constexpr std::int32_t OverdoseDrugRow = 190;
constexpr std::int32_t MaxDrugEntries = 4;
constexpr float OwnerWeight = 2.8333333f;
constexpr float OwnerFactor = 3.1166668f;
constexpr float OtherFactor = 1.25f;
constexpr float FreshSeconds = 2.0f;          // an effect with less left is replaced freely
constexpr std::int32_t NetEffectBytes = 30;
constexpr std::uint8_t NetSubTypeEffect = 6;
constexpr std::uint8_t NetSubTypeWeaponMod = 12;
constexpr std::uint32_t MsgPlayerEffect = 1014;    // 24 bytes: id - 4000 at 8, strength out at 12
constexpr std::uint32_t MsgPlayerState = 8025;     // u16 kind at 0, u16 answer at 2
constexpr std::uint32_t MsgWeaponMods = 1007;      // one byte
constexpr std::uint32_t MsgChangeWeapon = 100;     // u16 weapon id at 0, float time at 4
constexpr std::uint32_t MsgWorldContainer = 8009;  // 24 bytes
constexpr std::int32_t SlotEmptyHands = 11;
constexpr std::int32_t WeaponIdLimit = 32001;      // below: a weapon or a tool
constexpr std::int32_t HealthItemId = 32003;
constexpr std::int32_t DrugItemId = 32005;
// Containers of an add-item command.
constexpr std::int32_t ContainerGear = 2;
constexpr std::int32_t ContainerInventory = 3;
constexpr std::int32_t ContainerWorld = 4;
constexpr std::int32_t ContainerTrade = 16;
constexpr std::int32_t ContainerTradePartner = 17;
constexpr std::int32_t ContainerVault = 18;

// The compatibility group of an effect id: 'A' to 'D', or 0 for none.
char EffectGroup(std::int32_t effectId);
}  // namespace chareffects
