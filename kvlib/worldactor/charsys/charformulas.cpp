/*
 * Computes a rate of fire and two reward reductions from numbers in the definition tables. The
 * rate is built as a period per shot, the cycle plus a share of the reload, which is then divided
 * into 60 seconds. Both reductions are linear ramps between a lower and an upper setting and share
 * no code with the rate.
 */
#include "worldactor/charsys/charformulas.h"

#include <algorithm>
#include <cmath>

#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "definitions/weapondefs.h"
#include "worldactor/charsys/fullcharsystem.h"

bool CharSettingIsOn(std::int32_t index) {
    const Def::GameplaySetting* row = FindGameplaySettingDef(index);
    return row && std::fabs(Def::GetGameplaySettingValue(*row) - 1.0f) <= 0.001f;
}

// With ShotGap 0.65, ShotTime 0.1, one shot, aim 0.4 and a clip of 10, the cycle is 0.65 + 0.1 +
// 0.05 = 0.8 and the reload share 0.2, which gives 60 per minute.
float CalcShotsPerMinute(std::int32_t weaponId, float skillFactor) {
    const Def::Weapon* weapon = FindWeaponDef(weaponId);
    if (!weapon) return 1200.0f;
    const std::int32_t shots = std::max(weapon->ShotCount, weapon->AmmoUse);
    const auto type = static_cast<std::int32_t>(weapon->Type);
    const float typeFactor = (type >= 8 && type <= 10) ? 1.2f : 1.0f;
    // Without the aim switch every character aims as the least skilled one.
    const Def::GameplaySetting* aimSwitch = FindGameplaySettingDef(254);
    const float aim = (!aimSwitch || std::fabs(Def::GetGameplaySettingValue(*aimSwitch) - 1.0f) <= 0.001f)
                          ? 0.4f
                          : std::min(1.4f, skillFactor);
    float cycle = (1.4f - aim) * weapon->ShotGap + weapon->ShotTime;
    if (shots > 0) cycle /= static_cast<float>(shots);
    cycle = cycle * typeFactor + 0.05f;
    const float reload = weapon->ClipSize > 0 ? 2.0f * static_cast<float>(shots) / static_cast<float>(weapon->ClipSize)
                                              : 0.0f;
    // Negative table values can cancel the cycle out (to 0 or the rounding left of it) or
    // turn it negative: no rate rather than an infinite or negative one.
    const float period = cycle + reload;
    if (!(period > 1e-6f) || !std::isfinite(period)) return 0.0f;
    return 60.0f / period;
}

// With the settings 1, 60 and 0.25, a value of 30.5 gives 29.5 / 59 * 0.25 = 0.125.
float CalcMoneyMalus(float value, bool enabled) {
    if (!enabled) return 0.0f;
    const float lower = GetCharSetting(191, 1.0f);
    const float upper = GetCharSetting(192, 60.0f);
    const float maximum = GetCharSetting(190, 0.25f);
    if (value >= upper) return maximum;
    if (value > lower && value < upper) return std::max(0.0f, (value - lower) / (upper - lower) * maximum);
    return 0.0f;
}

float CalcXpMalus(float value, bool enabled) {
    if (!enabled) return 0.0f;
    const float lower = GetCharSetting(194, 1.0f);
    const float upper = GetCharSetting(195, 1.0f);
    const float maximum = GetCharSetting(193, 0.001f);
    // Testing upper first keeps equal bounds away from the division below.
    if (value >= upper) return maximum;
    if (value > lower && value < upper) return (value - lower) / (upper - lower) * maximum;
    return 0.0f;
}
