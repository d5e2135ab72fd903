// Aim parameters and target tracking, damage factors, hit experience and its sharing,
// reward money and the penalties of death.
#include "worldactor/player/baseplayercharsys.h"

void BASEPLAYERCHARSYS::SetTarget(BASEWORLDACTOR*, const kvVector3&, const kvVector3&) {}
void BASEPLAYERCHARSYS::AddHitExperience(std::uint16_t, std::uint16_t, float) {}
std::int32_t BASEPLAYERCHARSYS::SpreadHitExp() { return 0; }
std::int32_t BASEPLAYERCHARSYS::AddRewardMoney(float, BYTE, BYTE, std::int32_t) { return 0; }
void BASEPLAYERCHARSYS::OnDeathMoneyLoss() {}
void BASEPLAYERCHARSYS::DropOnDeath(const kvVector3&, std::int32_t) {}
float BASEPLAYERCHARSYS::GetPsiDamageFactor() { return 1.0f; }
float BASEPLAYERCHARSYS::GetSkillResistFactor(std::uint16_t) { return 1.0f; }
void BASEPLAYERCHARSYS::SetAimParameters(const void*, std::int32_t) {}
void BASEPLAYERCHARSYS::GetAimParameters(void*, std::int32_t) const {}
