// Damage intake and the small pool operations beside it: the constants of the one-shot
// protection, the psi shield, wear and the zone overflow. The operations are
// FULLCHARSYSTEM's (fullcharsystem.h, the damage block).
#pragma once

#include <cstdint>

namespace chardamage {
constexpr float HeadShare = 0.35f;
constexpr float TorsoShare = 0.45f;
constexpr float LegsShare = 0.2f;
constexpr float ProtectionHealthShare = 0.75f;  // above this share of the maximum a blow is scaled
constexpr float ProtectionFactor = 0.9f;
constexpr float ShieldCostFactor = 1.5f;
constexpr float WearThreshold = 160.0f;
constexpr std::int32_t FirstExperienceAction = 31;  // kind bits 2, 4, ..., 64 train 31-36
constexpr std::uint8_t NetPsi = 26;                 // float psi, 4 zero bytes
constexpr std::uint32_t MsgPoolValue = 133;          // {u8 kind, u8 0, i16 value}
constexpr std::uint8_t PoolStamina = 2;
constexpr std::int32_t TextArmourWorn = 150;
constexpr std::int32_t TextArmourBroken = 151;
constexpr std::int32_t TextImplantWorn = 152;
constexpr std::int32_t TextImplantBroken = 153;
constexpr std::int32_t DamageRequestSize = 20;  // local message 147
constexpr float MaxAmount = 1000000.0f;         // a zone's damage or healing is held within this
}  // namespace chardamage
