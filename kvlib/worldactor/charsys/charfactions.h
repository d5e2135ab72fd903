// Faction consequences of kills and mission outcomes, the slow drift of faction
// values, and the effect summaries other code reads (the effect list of the
// interface, the drug-energy penalty). The operations are FULLCHARSYSTEM's
// (fullcharsystem.h, the faction block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace charfactions {
constexpr std::uint16_t SubKillRecord = 132;
constexpr std::uint16_t SubBuildTimer = 124;  // 16 bytes: running u8 at 2, remaining and total floats at 4 and 8
constexpr std::uint32_t MsgWorldId = 10105;    // to the world manager: 4 bytes, the world id
constexpr std::uint32_t MsgNpcKilled = 8002;   // to the client: {1, char id, NPC id}
constexpr std::uint32_t MsgMissionResult = 6013;  // to the client: {31, reward, faction}
constexpr std::int32_t MaxListedEffects = 50;
constexpr std::int32_t EntryBytes = 16;
constexpr std::int32_t KillRecordBytes = 32;
constexpr float ValueLimit = 1000000.0f;
constexpr std::uint8_t ReasonKarmaDrift = 5;
constexpr std::uint8_t ReasonMissionFailure = 7;
constexpr std::uint8_t ReasonMissionReward = 8;
constexpr std::uint8_t ReasonDrift = 10;

// A kill as the server reports it (local message 132).
struct KILLRECORD {
    bool hasVictim = false;
    std::uint32_t victimId = 0;
    std::uint32_t victimFlags = 0;  // bit 0x40: no faction change in an outpost zone
    std::int32_t charId = 0;
    std::int32_t secondId = 0;
    std::int32_t faction = 0;
    std::int16_t change = 0;
    std::uint8_t level = 0;
    std::int32_t npcId = 0;
};
// The 32-byte form: u16 sub-code, u8 victim given at 2, victim id at 4, victim flags
// at 8, char id at 12, second id at 16, faction at 20, i16 change at 24, level at 26,
// NPC id at 28. Nothing when it is shorter.
std::optional<KILLRECORD> ReadKillRecord(std::span<const std::byte> bytes);

// The zone a world id counts as for faction changes.
std::int32_t ZoneOfWorld(std::int32_t worldId);
// The level a faction value stands for, and the value of a level.
float LevelOfValue(float value);
float ValueOfLevel(float level);
// A reason's amount as stored: amount + 128, kept inside a byte.
std::uint8_t ReasonByte(float amount);
// A duration in whole seconds inside 16 bits (negative and non-finite are 0).
std::uint16_t Seconds16(float seconds);
// Gameplay settings 14 and 15: 1 when missing, negative or not finite.
float MissionFactor(std::int32_t index);
}  // namespace charfactions
