// Damage that reaches the character: the one-shot protection, the psi shield, the
// experience of being hit, wear of worn armour and implants, and the spread of damage
// and overflow between the three zones; beside it healing, psi and stamina changes.
#include "worldactor/charsys/chardamage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/errorlog.h"
#include "platform/win32/kernel.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/baseplayer.h"

namespace {

void chardamage_SendPsi(FULLCHARSYSTEM& record) {
    std::uint8_t payload[8] = {};
    std::memcpy(payload, &record.psi, sizeof record.psi);
    record.SendCharNetMessage(chardamage::NetPsi, payload, sizeof payload);
}

// The block holds the pool id in byte 0 and the value as a 16-bit integer at byte 2. The fraction
// is dropped, so 57.9 is sent as 57.
void chardamage_SendStamina(FULLCHARSYSTEM& record) {
    BASEPLAYER* owner = record.GetOwner();
    if (!owner) return;
    std::uint8_t block[4] = {chardamage::PoolStamina, 0, 0, 0};
    // The clamp comes before the cast because converting a float outside the 16-bit range is
    // undefined.
    const auto value = static_cast<std::int16_t>(std::clamp(record.stamina, -32768.0f, 32767.0f));
    std::memcpy(block + 2, &value, 2);
    owner->ProcessMessage(chardamage::MsgPoolValue, sizeof block, block);
}

// One wear roll over a range of worn slots: armour or implants.
void chardamage_Wear(FULLCHARSYSTEM& record, bool implants) {
    const std::int32_t first = implants ? charsys::ImplantFirst : charsys::ArmourFirst;
    const std::int32_t last = implants ? charsys::ImplantLast : charsys::ArmourLast;
    CS_RANDOM& random = GetCsRandom();
    bool damaged = false;
    for (std::int32_t slot = first; slot <= last; ++slot) {
        CS_BASEITEMDATA* item = record.gear[static_cast<std::size_t>(slot)];
        if (!item || item->GetConditionCount() <= 0) continue;
        if (implants && item->GetType() == charsys::OfflineImplantType) continue;
        if (random.Rand() % (implants ? 32 : 16) != 0) continue;
        const std::int32_t loss = implants ? random.Rand() % 2 + 2 : random.Rand() % 4 + 4;
        // The floor keeps the cast to a byte from wrapping: condition 3 with a loss of 5 gives 0,
        // not 254.
        const auto condition = static_cast<std::uint8_t>(std::max(item->GetCondition(0) - loss, 0));
        item->SetCondition(0, condition);
        if (CS_CMDL* list = record.GetCommands())
            list->AddSetItemQuality(charsys::ContGear, static_cast<std::uint16_t>(slot), 0, condition);
        if (condition > 0) {
            // Only items that survive count for the shared text after the loop; a broken one shows
            // its own text at once.
            damaged = true;
            continue;
        }
        record.ShowCharText(implants ? chardamage::TextImplantBroken : chardamage::TextArmourBroken, 6, nullptr, 0);
        // A worn-out implant leaves its slot as a move command does; without the flag the
        // slot keeps it.
        const std::uint8_t saved = record.moveFlag;
        if (implants) record.moveFlag = 1;
        record.MoveItem(charsys::ContGear, slot, charsys::ContInventory,
                        static_cast<std::uint16_t>(record.inventoryCount), 1);
        record.moveFlag = saved;
    }
    if (damaged) record.ShowCharText(implants ? chardamage::TextImplantWorn : chardamage::TextArmourWorn, 6, nullptr, 0);
}

}  // namespace

// The arrays run head, torso, legs, and negative amounts heal. False means the input was refused
// and nothing changed. The order matters: protection scales the blow first, then the shield, and
// only then do the zones lose health.
bool FULLCHARSYSTEM::TakeDamage(const float damage[3], const std::uint8_t kinds[3], std::uint8_t protection) {
    if (!damage || !kinds) return false;
    if (!std::isfinite(damage[0]) || !std::isfinite(damage[1]) || !std::isfinite(damage[2])) {
        // One such amount would leave every zone and the health not a number for good.
        LogMessage("@WCharacter System: damage %g %g %g refused (not a number)", static_cast<double>(damage[0]),
                   static_cast<double>(damage[1]), static_cast<double>(damage[2]));
        return false;
    }
    // Far beyond any health, and small enough that the overflow spread stays a number.
    float zone[3];
    for (int i = 0; i < 3; ++i) zone[i] = std::clamp(damage[i], -chardamage::MaxAmount, chardamage::MaxAmount);
    float total = zone[0] + zone[1] + zone[2];
    const std::uint8_t bits = static_cast<std::uint8_t>(kinds[0] | kinds[1] | kinds[2]);

    // Protection applies only to a blow of a known kind that would use up all the health of a
    // character above the set share of the maximum. The test for a positive total also guards the
    // division below.
    if (protection && bits && health > chardamage::ProtectionHealthShare * maxHealth && total >= health && total > 0.0f) {
        const float f = health / total * chardamage::ProtectionFactor;
        zone[0] *= f * chardamage::HeadShare;
        zone[1] *= f * chardamage::TorsoShare;
        zone[2] *= f * chardamage::LegsShare;
        char line[96];
        std::snprintf(line, sizeof line, "FULLCHARSYSTEM: OneShotProtection - Damage will be scaled down by %0.3f!\n",
                      static_cast<double>(f));
        OutputDebugStringA(line);
        // The zones were scaled by different shares, so the sum is taken again for the shield,
        // wear and experience steps.
        total = zone[0] + zone[1] + zone[2];
    }

    if (total > 0.0f) {
        if (psiShield && psi > 1.0f) {
            const float cost = total * chardamage::ShieldCostFactor;
            // With enough psi a quarter of the damage gets through. If psi covers half the cost,
            // the factor is 0.5 + 0.5 * 0.5 = 0.75, and it nears 1 as psi runs out.
            float factor = 0.25f;
            if (psi < cost) {
                factor = 0.5f + 0.5f * std::max(1.0f - psi / cost, 0.0f);
                psi = 0.0f;
            } else {
                psi -= cost;
            }
            // Only the zones are reduced; total keeps the amount before the shield, and wear and
            // experience below go by that.
            for (float& z : zone) z *= factor;
            chardamage_SendPsi(*this);
            psiReportCounter = 0;
        }
        if (!IsPureClient()) {
            wearDamage += total;
            if (wearDamage > chardamage::WearThreshold) {
                // The cap at 1e9 bounds the value for the cast. A whole part ending in 0 or 5
                // wears the implants, any other the armour, and the sum then starts again from
                // zero.
                const auto whole = static_cast<std::int64_t>(std::min(wearDamage, 1e9f));
                if (whole % 5 == 0)
                    WearImplants();
                else
                    WearArmour();
                wearDamage = 0.0f;
            }
        }
        // Only the lowest set bit from 1 to 6 earns experience, however many kinds the blow has. A
        // total of 8 gives strength 2 and passes on its square, 4.
        for (std::int32_t bit = 1; bit <= 6; ++bit) {
            if (!(bits & (1u << bit))) continue;
            const float strength = total * 0.25f;
            IncActionFromCharAction(chardamage::FirstExperienceAction + bit - 1, strength * strength, 1.0f);
            break;
        }
    }

    float* const values[3] = {&healthHead, &healthTorso, &healthLegs};
    const float caps[3] = {maxHealth * chardamage::HeadShare, maxHealth * chardamage::TorsoShare,
                           maxHealth * chardamage::LegsShare};
    // Overflow is positive for damage a zone could not absorb and negative for healing above its
    // cap, so the same spread below handles both.
    float overflow[3] = {};
    for (int i = 0; i < 3; ++i) {
        float& v = *values[i];
        v -= zone[i];
        if (v < 0.0f) {
            overflow[i] = -v;
            v = 0.0f;
        } else if (v > caps[i]) {
            overflow[i] = caps[i] - v;
            v = caps[i];
        }
    }
    // Each zone passes its whole overflow to the other two. A head at 10 that takes 30 overflows
    // by 20: the legs lose 5 and the torso 15. All overflows were measured before the spread, so
    // it does not cascade.
    healthLegs -= 0.25f * overflow[0];
    healthTorso -= 0.75f * overflow[0];
    healthLegs -= 0.4f * overflow[1];
    healthHead -= 0.6f * overflow[1];
    healthTorso -= 0.8f * overflow[2];
    healthHead -= 0.2f * overflow[2];
    // Only the upper caps are applied again; a zone pushed below zero by the spread reaches
    // UpdateHealth that way.
    for (int i = 0; i < 3; ++i) *values[i] = std::min(*values[i], caps[i]);
    UpdateHealth();
    return true;
}

void FULLCHARSYSTEM::WearArmour() { chardamage_Wear(*this, false); }

void FULLCHARSYSTEM::WearImplants() { chardamage_Wear(*this, true); }

// The amount goes to each zone in full, so total health can rise by three times as much. A pure
// client leaves the zones alone and only applies the movement factor.
void FULLCHARSYSTEM::HealZones(float amount) {
    if (!std::isfinite(amount)) return;
    if (!IsPureClient()) {
        float* const values[3] = {&healthHead, &healthTorso, &healthLegs};
        const float caps[3] = {maxHealth * chardamage::HeadShare, maxHealth * chardamage::TorsoShare,
                               maxHealth * chardamage::LegsShare};
        int capped = 0;
        for (int i = 0; i < 3; ++i) {
            *values[i] += amount;
            if (*values[i] > caps[i]) {
                *values[i] = caps[i];
                ++capped;
            }
        }
        healAccumulator += amount;
        // Regeneration stops only when this call found all three zones above their caps.
        if (capped == 3) {
            regenValue = 0.0f;
            health = healthHead + healthTorso + healthLegs;
        } else if (std::fabs(healAccumulator) > 2.0f) {
            UpdateHealth();
            healAccumulator = 0.0f;
        } else {
            health = healthHead + healthTorso + healthLegs;
        }
    }
    ApplyMovementFactor(speedFactor);
}

// Reaching past the maximum caps psi and returns without a report. Otherwise small changes gather
// in a counter so that not every one sends a message.
void FULLCHARSYSTEM::ChangePsi(float amount) {
    if (!std::isfinite(amount)) return;
    psi += amount;
    if (psi > maxPsi) {
        psi = maxPsi;
        psiAuxValue = 0.0f;
        return;
    }
    bool clamped = false;
    if (psi < 0.0f) {
        psi = 0.0f;
        clamped = true;
    }
    // Only whole units count, whatever the sign, limited to what a byte holds. Three changes of
    // -3.7 add 3 each, and the third brings the counter to 9 and sends the value.
    const double whole = std::min(std::fabs(std::trunc(static_cast<double>(amount))), 255.0);
    psiReportCounter = static_cast<std::uint8_t>(psiReportCounter + static_cast<std::uint8_t>(whole));
    // Running dry is reported at once, without waiting for the counter.
    if (psiReportCounter > 8 || clamped) {
        chardamage_SendPsi(*this);
        psiReportCounter = 0;
    }
}

void FULLCHARSYSTEM::DrainStamina(float amount) {
    if (!std::isfinite(amount)) return;
    // A higher staminaGain makes draining cheaper, a higher speedFactor dearer. Gain 1 and speed
    // factor 0.5 cost exactly the amount. The floor of 0 keeps a negative product from adding
    // stamina.
    stamina -= std::max((1.5f - staminaGain + speedFactor) * amount, 0.0f);
    stamina = std::max(stamina, 0.0f);
    chardamage_SendStamina(*this);
}

void FULLCHARSYSTEM::GainStamina(float amount) {
    if (!std::isfinite(amount)) return;
    // The upper bound is held at 0 or more because std::clamp needs its low limit not to exceed
    // the high one.
    stamina = std::clamp(stamina + amount * staminaGain, 0.0f, std::max(maxStamina, 0.0f));
    chardamage_SendStamina(*this);
}
