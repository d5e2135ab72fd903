// Skill factors, pools, ranks and movement values of the character record.
#include "worldactor/charsys/fullcharsystem.h"

float FULLCHARSYSTEM::CalcSkillFactor(std::int32_t, CS_BASEITEMDATA*, float) { return 0.0f; }
float FULLCHARSYSTEM::CalcMovementSkillFactor(std::int32_t, CS_BASEITEMDATA*, float) { return 0.0f; }
void FULLCHARSYSTEM::RecalcHealthPool() {}
void FULLCHARSYSTEM::RecalcPsiPool() {}
void FULLCHARSYSTEM::RecalcStaminaPool() {}
void FULLCHARSYSTEM::RecalcCharacter() { recalcNow = 0; }
void FULLCHARSYSTEM::UpdateMovementValues() {}
void FULLCHARSYSTEM::UpdateSkillLevel() {}
void FULLCHARSYSTEM::UpdateCombatRank() {}
void FULLCHARSYSTEM::UpdateSpiritlight() {}
void FULLCHARSYSTEM::MaxAllSkills() {}
void FULLCHARSYSTEM::UpdateSpeedFactor() {}
void FULLCHARSYSTEM::ApplyMovementFactor(float) {}
std::int32_t FULLCHARSYSTEM::GetWeaponStats(std::int32_t, float[8], CS_BASEITEMDATA*) { return 0; }
float FULLCHARSYSTEM::CalcWeaponRating(float, float, float, float, float, float) { return 0.0f; }
float CalcMoneyMalus(float, bool) { return 0.0f; }
