// The psi powers the weapon factory makes by weapon id. Each is one of the families and
// adds the visuals of its phases and the application it queues on its release; the
// damage, healing or shield itself comes from the Damage row its weapon names, or from the
// field shot an area power spawns. A class whose name ends in 2 is the same power under a
// second weapon id.
#pragma once

#include <cstdint>

#include "worldactor/weapon/psi/psifamilies.h"

#define KV_PSIPOWER_CTOR(NAME) NAME(HOSTCONTEXT* context, void* owner, float creationTime, std::int32_t weaponId)

#define KV_PSIPOWER(NAME, FAMILY)                  \
    class NAME : public FAMILY {                    \
    public:                                         \
        KV_PSIPOWER_CTOR(NAME);                     \
        void SetPhase(BYTE phase) override;         \
    };

#define KV_PSITWIN(NAME, PLAIN)                     \
    class NAME final : public PLAIN {               \
    public:                                         \
        using PLAIN::PLAIN;                         \
    };

// The area powers that spawn a field shot of their type on the authority.
class PSIFIELDPOWER : public RANGEPSIWEAPON {
public:
    void SetPhase(BYTE phase) override;
    void Apply(float time, std::uint16_t damageId, std::uint16_t mode) override;
    std::uint16_t GetFieldType() const { return fieldType; }

protected:
    PSIFIELDPOWER(HOSTCONTEXT* context, void* owner, std::int32_t weaponId, std::uint16_t fieldType,
                  float fieldFactor);
    // The visuals of each phase; the queued field application is the base's.
    virtual void BuildLook(BYTE phase) = 0;

    std::uint16_t fieldType;
    float fieldFactor;
};

#define KV_PSIFIELD(NAME)                           \
    class NAME : public PSIFIELDPOWER {             \
    public:                                         \
        KV_PSIPOWER_CTOR(NAME);                     \
                                                    \
    protected:                                      \
        void BuildLook(BYTE phase) override;        \
    };

KV_PSIPOWER(PSIENERGYBOLT, TARGETPSIWEAPON)
KV_PSIPOWER(PSIHEAL, SELFTARGETPSIWEAPON)
KV_PSIPOWER(PSILIGHTNINGBOLT, TARGETPSIWEAPON)
KV_PSIPOWER(PSISTUNBOLT, TARGETPSIWEAPON)
KV_PSIPOWER(PSIFIRELANCE, TARGETPSIWEAPON)
KV_PSIPOWER(PSIDEFLECTOR, SELFTARGETPSIWEAPON)
KV_PSIPOWER(PSICHARSCAN, TARGETPSIWEAPON)
KV_PSIPOWER(PSILIGHT, SELFPSIWEAPON)
KV_PSIPOWER(PSICLOAK, SELFPSIWEAPON)
KV_PSIPOWER(PSIFLOAT, SELFPSIWEAPON)
KV_PSIPOWER(PSIHEALGROUP, MTSELFPSIWEAPON)
KV_PSIPOWER(PSIDEFLECTORGROUP, MTSELFPSIWEAPON)
KV_PSIPOWER(PSIENERGYBOLTGROUP, MTRANGEPSIWEAPON)
KV_PSIPOWER(PSILIGHTNINGBOLTGROUP, MTRANGEPSIWEAPON)
KV_PSIPOWER(PSISHOCKWAVE, MTSELFPSIWEAPON)
KV_PSIPOWER(PSIPSIATTACK, TARGETPSIWEAPON)
KV_PSIPOWER(PSIHEALSPHERE, SELFPSIWEAPON)
KV_PSIPOWER(PSIDEFLECTORAURA, SELFPSIWEAPON)
KV_PSIPOWER(PSIDAMAGEAMPLIFY, TARGETPSIWEAPON)
KV_PSIPOWER(PSIDAMAGEAMPLIFYAURA, SELFPSIWEAPON)

// Revives a fallen target: a longer charge, a caster who must stand still and a light at
// the target from the charge to the application.
class PSIRESURRECTION : public TARGETPSIWEAPON {
public:
    static constexpr float MinInterval = 2.0f;
    static constexpr float StandRadius = 200.0f;
    static constexpr std::uint32_t ReviveQuery = 25;  // one byte: not 0 when it can be revived

    KV_PSIPOWER_CTOR(PSIRESURRECTION);
    ~PSIRESURRECTION() override;
    void SetPhase(BYTE phase) override;
    void ResetPhaseTimer() override;
    bool CheckTarget(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t targetId) override;
    bool CanContinueCharge(float time, float dt, const kvVector3& ownerPosition, const kvVector3& angles) override;
    void Apply(float time, std::uint16_t damageId, std::uint16_t mode) override;
    const kvVector3& GetStandPosition() const { return standPosition; }
    bool HasLight() const { return weaponLight != nullptr; }

private:
    bool StillStanding() const;
    kvVector3 standPosition{0, 0, 0};
};

KV_PSIFIELD(PSIPOISONFIELD)
KV_PSIFIELD(PSISTUNFIELD)
KV_PSIFIELD(PSIEARTHQUAKE)
KV_PSIFIELD(PSIMETEORSTORM)
KV_PSIFIELD(PSIFIREFIELD)

KV_PSITWIN(PSIENERGYBOLT2, PSIENERGYBOLT)
KV_PSITWIN(PSIHEAL2, PSIHEAL)
KV_PSITWIN(PSILIGHTNINGBOLT2, PSILIGHTNINGBOLT)
KV_PSITWIN(PSISTUNBOLT2, PSISTUNBOLT)
KV_PSITWIN(PSIFIRELANCE2, PSIFIRELANCE)
KV_PSITWIN(PSIHEALGROUP2, PSIHEALGROUP)
KV_PSITWIN(PSIENERGYBOLTGROUP2, PSIENERGYBOLTGROUP)
KV_PSITWIN(PSILIGHTNINGBOLTGROUP2, PSILIGHTNINGBOLTGROUP)
KV_PSITWIN(PSISHOCKWAVE2, PSISHOCKWAVE)
KV_PSITWIN(PSIPSIATTACK2, PSIPSIATTACK)
KV_PSITWIN(PSIPOISONFIELD2, PSIPOISONFIELD)
KV_PSITWIN(PSISTUNFIELD2, PSISTUNFIELD)
KV_PSITWIN(PSIFIREFIELD2, PSIFIREFIELD)

#undef KV_PSIPOWER
#undef KV_PSIFIELD
#undef KV_PSITWIN
#undef KV_PSIPOWER_CTOR
