// The base of every psi power. A power does not fire at once: a confirmed trigger starts
// a charge (phase 2) while visuals grow at the hand, the release (phase 3) shows the
// discharge and applies the effect queued for it, a failure (phase 4) plays out, and the
// power is ready again (phase 1). The authority decides every step and tells the mirror
// with the psi messages; its phases run a quarter shorter so that its messages arrive
// before the mirror's own timers end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "worldactor/weapon/psi/psigfxeffect.h"
#include "worldactor/weapon/psi/psimessages.h"
#include "worldactor/weapon/weapon.h"

class BASEWORLDACTOR;

namespace PsiPhase {
constexpr BYTE Ready = 1;
constexpr BYTE Charging = 2;
constexpr BYTE Discharging = 3;
constexpr BYTE Failed = 4;
}  // namespace PsiPhase

class PSIWEAPON : public SINGLEOBJECTWEAPON {
public:
    static constexpr std::uint16_t ChargeSound = 98;
    static constexpr std::uint16_t FailSound = 99;
    static constexpr float ChargeSoundRange = 300.0f;
    static constexpr float ReleaseSoundRange = 600.0f;
    static constexpr float FailSoundRange = 400.0f;
    static constexpr float HeightUnit = 3.0f;
    static constexpr std::size_t PendingCount = 3;
    static constexpr std::uint32_t TargetAnswerMessage = 49;  // a float
    static constexpr std::uint32_t PsiMessageCode = 8001;

    struct PENDING {
        std::uint16_t damageId = 0;  // 0: free
        std::uint16_t mode = 0;
        float delay = 0.0f;
    };

    ~PSIWEAPON() override;

    void Deactivate(float time) override;
    void Activate(float time) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;
    bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) override;
    bool Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target, BYTE flag,
               float aimQuality, float spread, BYTE mode, std::uint32_t seed) override;
    using WEAPON::Shoot;
    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;

    virtual void SetPhase(BYTE phase);
    virtual void ResetPhaseTimer();
    virtual bool CanContinueCharge(float time, float dt, const kvVector3& ownerPosition, const kvVector3& angles);
    virtual void UpdateCharge(float time, float dt, const kvVector3& ownerPosition, const kvVector3& angles);
    virtual void UpdateDischarge(float time, float dt, const kvVector3& ownerPosition, const kvVector3& angles);
    virtual void UpdateFailure(float time, float dt, const kvVector3& ownerPosition, const kvVector3& angles);
    virtual void ShootStart(float time, const kvVector3& origin, std::uint32_t targetId, BYTE targetPart);
    // transform null: none (a failure the other side reported).
    virtual void Release(float time, const kvTransform* transform, std::uint32_t targetId, BYTE targetPart,
                         bool success);
    virtual bool CheckTarget(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t targetId);
    virtual void Apply(float time, std::uint16_t damageId, std::uint16_t mode);
    virtual std::size_t WriteTargets(std::span<std::byte> out) = 0;
    virtual std::size_t ReadTargets(std::span<const std::byte> in) = 0;
    virtual void ReceivePsiMessage(BYTE kind, std::size_t size, const BYTE* data);
    virtual void SendPsiMessage(BYTE kind, std::span<const std::byte> data);

    // Takes the effect: 0 (and the effect deleted) while effects are off or the list is
    // being walked, else the effect's number.
    std::uint16_t AddGfx(std::unique_ptr<PSIGFXEFFECT> effect);
    bool QueueApply(std::uint16_t damageId, std::uint16_t mode, float delay);
    void FlushPendingApplies(bool fire);
    // The generic charge visuals of the charge style.
    void BuildChargeGfx();

    // Inspection.
    BYTE GetPhase() const { return phase; }
    float GetPhaseTimer() const { return phaseTimer; }
    float GetPhaseDuration() const { return phaseDuration; }
    float GetRange() const { return range; }
    float GetPowerLevel() const { return powerLevel; }
    float GetPowerFactor() const { return powerFactor; }
    float GetVisualScale() const { return visualScale; }
    std::uint16_t GetChargeStyle() const { return chargeStyle; }
    const std::array<PENDING, PendingCount>& GetPending() const { return pending; }
    std::size_t GfxCount() const { return visuals.size(); }
    const std::vector<std::unique_ptr<PSIGFXEFFECT>>& GetGfx() const { return visuals; }
    const PSIANCHOR& GetHandAnchor() const { return handAnchor; }
    const kvVector3& GetChargeStart() const { return chargeStart; }
    std::uint32_t GetTargetId() const { return static_cast<std::uint32_t>(shotTarget); }
    BYTE GetTargetPart() const { return shotFlag; }
    std::int32_t GetSequenceCounter() const { return sequenceCounter; }
    std::uint16_t GetPowerDamageId() const { return static_cast<std::uint16_t>(stats->builtInDamageId); }
    const float* GetEffectColour() const { return stats->fxColor; }
    // A world that only mirrors the power: a pure client.
    bool IsMirror() const;
    bool IsAuthority() const { return !IsMirror(); }

protected:
    // typeId is 32000 + the weapon's row id; only its low 16 bits name the row.
    PSIWEAPON(std::int32_t typeId, HOSTCONTEXT* context, PLAYER* owner);

    void SendTime(BYTE kind, float time);
    void PlayAt(std::uint16_t soundId, const kvVector3& at, float range, bool positional);
    void PlayMotion(const char* name, float time, bool replace);
    void FinishGfx();
    // The actor of an id; null for 1022 or none.
    BASEWORLDACTOR* FindActor(std::uint32_t id) const;
    // The actor's position raised by units on the up axis.
    static kvVector3 Raised(const kvVector3& at, float units) { return kvVector3{at.X, at.Y + units, at.Z}; }
    // The first Shots id of the row's ammunition when it is positive, else 0.
    std::uint16_t CustomShotId() const;
    // The single-target application: the target actor takes the power's damage (or its
    // custom shot, launched from the point) at its target part.
    void ApplyToActor(float time, std::uint32_t actorId, BYTE part, const kvVector3& from, std::int32_t force);
    std::int32_t AggressiveForce() const { return stats->isAggressive ? 10 : 0; }
    // The failure pair at the hand in the colour.
    void AddFailureGfx(const float colour[4]);
    // What every custom power shows and queues on entering the phase: the charge
    // visuals, the application (true: phase 3) or the failure pair at half colour.
    bool CustomPhase(BYTE phase);
    // The 1005 handler of the powers; the title heads the log and the aiming flags differ
    // for the range family.
    std::int32_t TakeActionMods(std::int32_t size, const void* data, const char* title, BYTE pointFlag,
                                BYTE rangeFlag, BYTE weaponClass);

    float perShotTime = 0.0f;
    float perShotGap = 0.0f;
    float mods[6] = {0, 0, 0, 0.5f, 1, 0};  // Dmg, Aim, Trg, Frq, Hnd, Rng
    BYTE thirdPersonScale = 0;
    float visualScale = 1.0f;
    std::uint16_t nextVisualId = 0;
    std::vector<std::unique_ptr<PSIGFXEFFECT>> visuals;  // newest first
    PSIANCHOR handAnchor;
    std::uint16_t chargeStyle = 0;
    BYTE phase = PsiPhase::Ready;
    float phaseTimer = 0.0f;
    float phaseDuration = 0.0f;
    float handlingModifier = 1.0f;
    float powerFactor = 1.0f;
    float range = 1000.0f;
    float powerLevel = 1.0f;
    kvVector3 chargeStart{0, 0, 0};
    std::array<PENDING, PendingCount> pending{};
    BYTE visualLock = 0;
    BYTE fromMessage = 0;  // set while the other side's message is acted on
};
