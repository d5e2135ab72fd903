// The character record a world server sends in its character-system information:
// [34][2][0] and then the record's chunks ([u8 id][u16 body length][body]) as the
// character system's own writer lays them out. The peers send the header, the pools
// (with the three health parts) and the header copy; the client keeps its own values
// for the chunks left out.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/winsock/winsock.h"

namespace testsupport {

struct ServerRecordValues {
    std::int32_t charId = 1;
    std::uint8_t profession = 1;
    std::uint16_t characterValue = 0;
    std::uint16_t health = 100, maxHealth = 100;  // head, torso and legs share the health 35/45/20
    std::uint16_t psi = 50, maxPsi = 50;
    std::uint16_t stamina = 100, maxStamina = 100;
    std::uint16_t fourth = 0, maxFourth = 0;
};

// The record's chunks alone.
std::vector<BYTE> ServerCharacterRecord(const ServerRecordValues& values);
// The sample account's character (Rask, 101, a Ranger) as kvpeer's world server sends
// it: unhurt, its pools full at the maxima its skills give.
std::vector<BYTE> SampleServerCharacterRecord();
// The whole message 34 of kind 2 that carries the record.
std::vector<BYTE> CharacterSystemMessage(const std::vector<BYTE>& record);

}  // namespace testsupport
