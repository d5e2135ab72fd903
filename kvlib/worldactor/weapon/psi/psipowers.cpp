/*
 * Gives each psi power its look in each phase and sets off its application on discharge. A power's
 * SetPhase runs its family's SetPhase first, then adds the effects of the new phase and, when
 * discharging, queues the application for a share of the phase timer. The effects keep pointers to
 * anchors inside the power, so those anchors must stay in place while the effects live. Field
 * powers leave their look to BuildLook and spawn a networked actor in Apply. The resurrection
 * power adds its own timing, target check, light and a rule that the caster stays put.
 */
#include "worldactor/weapon/psi/psipowers.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/shot/shotrecords.h"

namespace {

constexpr std::uint16_t psipowers_FieldQueued = 0xFFFF;  // -1: the field powers' own application
constexpr float psipowers_FieldLifetime = 10.0f;
// Keeps the low ten bits of an actor id: 5125 becomes 5.
constexpr std::uint32_t psipowers_ClientBits = 0x3FF;

struct psipowers_Colour {
    float c[4];
};

// Channels and alpha run from 0 to 255, not from 0 to 1.
psipowers_Colour psipowers_Rgb(float r, float g, float b, float a = 255.0f) { return {{r, g, b, a}}; }

// The visuals of one power: every effect registered with the power, scalable unless said.
class psipowers_Look {
public:
    // L is declared before power and so is set first; it has to read the level from the parameter,
    // as the reference member is not bound yet.
    explicit psipowers_Look(PSIWEAPON& of) : L(of.GetPowerLevel()), power(of) {}

    // Takes only the first three channels from the power; the alpha comes from the caller.
    psipowers_Colour C(float alpha = 255.0f) const {
        const float* c = power.GetEffectColour();
        return psipowers_Rgb(c[0], c[1], c[2], alpha);
    }
    // A negative density asks for the one that grows with the level, 0.7 at level 1. Zero or more
    // is passed on unchanged.
    void Sphere(const PSIANCHOR& at, const psipowers_Colour& c, float density = -1.0f, float size = 1.8f) {
        Add(std::make_unique<PSICHARGESPHERE>(Context(), &power, &at, c.c, density < 0 ? L * 0.6f + 0.1f : density,
                                              size, 0.5f, true));
    }
    // Grows for 1 s and shrinks for 0.2 s. Level 1 gives a density of 1.2 and a length of 2.4.
    void Star(const PSIANCHOR& at, const psipowers_Colour& c) {
        Add(std::make_unique<PSIRAYSTAR>(Context(), &power, &at, c.c, L * 1.2f, L * 1.2f + 1.2f, 0.2f, 1.0f, 0.2f, true));
    }
    // The length grows with the level, 60 at level 1, and each ray picks its own direction, in or
    // out.
    void ChargeRay(const PSIANCHOR& at, const psipowers_Colour& c) {
        Add(std::make_unique<PSICHARGERAY>(Context(), &power, &at, c.c, L * 1.2f, L * 30.0f + 30.0f, 1.0f, 5.0f,
                                           PSICHARGERAY::RandomWay, true));
    }
    // Radius comes before density here, while the effect's constructor takes density first. All
    // are floats, so a swap would compile unnoticed.
    void Source(const PSIANCHOR& at, const psipowers_Colour& c, float radius = 15.0f, float density = 1.0f,
                float spread = 0.5f) {
        Add(std::make_unique<PSICHARGESOURCE>(Context(), &power, &at, c.c, density, radius, spread, 0.02f, 1.9f,
                                              0.008f, 6, true));
    }
    // Denser and faster turning than the star at the same level, with the same grow and shrink
    // times.
    void LightningSphere(const PSIANCHOR& at, const psipowers_Colour& c) {
        Add(std::make_unique<PSILIGHTNINGSPHERE>(Context(), &power, &at, c.c, L * 1.6f, L * 1.8f + 1.2f, 0.6f, 1.0f,
                                                 0.2f, true));
    }
    // The effect holds the addresses of both anchors and so follows them as they move; neither may
    // be a temporary.
    void Ray(const PSIANCHOR& from, const PSIANCHOR& to, const psipowers_Colour& c) {
        Add(std::make_unique<PSIRAY>(Context(), &power, &from, &to, c.c, L, L * 2.1f, 0.4f, true));
    }
    void LightningRay(const PSIANCHOR& from, const PSIANCHOR& to, const psipowers_Colour& c) {
        Add(std::make_unique<PSILIGHTNINGRAY>(Context(), &power, &from, &to, c.c, L, L * 2.1f, 0.0f, true));
    }
    // The trail length of 8 also caps the sparks that run at once, whatever density the level
    // gives.
    void FireRay(const PSIANCHOR& from, const PSIANCHOR& to, const psipowers_Colour& c) {
        Add(std::make_unique<PSIFIRERAY>(Context(), &power, &from, &to, c.c, L, 1.0f, 3.0f, 2.0f, 6.0f, 8, 0.8f,
                                         true));
    }
    // The shape has to be one of 1 to 7, the only ones FindShape knows. The fixed 1.0 fills the
    // constructor's reserved parameter.
    void Cylinder(const PSIANCHOR& at, const psipowers_Colour& c, BYTE shape, WORD texture, float heightOffset,
                  float radius, float speed) {
        Add(std::make_unique<PSICYLINDER>(Context(), &power, &at, c.c, shape, texture, heightOffset, 1.0f, radius,
                                          speed, true));
    }
    // Sphere, star and charge ray at the anchor: the sphere in one colour, the others in another.
    void Trio(const PSIANCHOR& at, const psipowers_Colour& sphere, const psipowers_Colour& rest) {
        Sphere(at, sphere);
        Star(at, rest);
        ChargeRay(at, rest);
    }
    // Does not depend on the level: the density of 0.5 bypasses the sphere's default, and the rays
    // run inward, unlike those of a charge.
    void Failure(const psipowers_Colour& c) {
        Sphere(Hand(), c, 0.5f, 1.0f);
        Add(std::make_unique<PSICHARGERAY>(Context(), &power, &Hand(), c.c, 0.7f, 80.0f, 1.0f, 5.0f,
                                           PSICHARGERAY::Inward, true));
    }
    // Returned by reference because the effects store this address; a copy would leave them
    // pointing at a dead anchor.
    const PSIANCHOR& Hand() const { return power.GetHandAnchor(); }

    const float L;

private:
    HOSTCONTEXT* Context() const { return power.GetContext(); }
    // Ownership passes to the power, so the look itself can be a short-lived local.
    void Add(std::unique_ptr<PSIGFXEFFECT> effect) { power.AddGfx(std::move(effect)); }
    PSIWEAPON& power;
};

const psipowers_Colour psipowers_White = psipowers_Rgb(255, 255, 255);
const psipowers_Colour psipowers_Fail = psipowers_Rgb(16, 16, 96);

// The usual release: the power's damage id at 90 % of the discharge.
void psipowers_Queue(PSIWEAPON& power, float share = 0.9f) {
    power.QueueApply(power.GetPowerDamageId(), 1, share * power.GetPhaseTimer());
}

}  // namespace

// The owner arrives as a plain pointer and is cast without a check, so it must really be a PLAYER.
// The creation time is only part of the common signature; the cast to void keeps the compiler
// quiet about it.
#define PSIPOWERS_CTOR(NAME, FAMILY) \
    NAME::KV_PSIPOWER_CTOR(NAME) : FAMILY(weaponId, context, static_cast<PLAYER*>(owner)) { (void)creationTime; }
// May follow the macro that uses it, since macros expand at the point of use. With NAME:: in front
// it yields the constructor's definition.
#define KV_PSIPOWER_CTOR(NAME) NAME(HOSTCONTEXT* context, void* owner, float creationTime, std::int32_t weaponId)

// The second name has to be the base the class declares, or the initialiser does not compile.
PSIPOWERS_CTOR(PSIENERGYBOLT, TARGETPSIWEAPON)
PSIPOWERS_CTOR(PSIHEAL, SELFTARGETPSIWEAPON)
PSIPOWERS_CTOR(PSILIGHTNINGBOLT, TARGETPSIWEAPON)
PSIPOWERS_CTOR(PSISTUNBOLT, TARGETPSIWEAPON)
PSIPOWERS_CTOR(PSIFIRELANCE, TARGETPSIWEAPON)
PSIPOWERS_CTOR(PSIDEFLECTOR, SELFTARGETPSIWEAPON)
PSIPOWERS_CTOR(PSICHARSCAN, TARGETPSIWEAPON)
PSIPOWERS_CTOR(PSILIGHT, SELFPSIWEAPON)
PSIPOWERS_CTOR(PSICLOAK, SELFPSIWEAPON)
PSIPOWERS_CTOR(PSIFLOAT, SELFPSIWEAPON)
PSIPOWERS_CTOR(PSIHEALGROUP, MTSELFPSIWEAPON)
PSIPOWERS_CTOR(PSIDEFLECTORGROUP, MTSELFPSIWEAPON)
PSIPOWERS_CTOR(PSIENERGYBOLTGROUP, MTRANGEPSIWEAPON)
PSIPOWERS_CTOR(PSILIGHTNINGBOLTGROUP, MTRANGEPSIWEAPON)
PSIPOWERS_CTOR(PSISHOCKWAVE, MTSELFPSIWEAPON)
PSIPOWERS_CTOR(PSIPSIATTACK, TARGETPSIWEAPON)
PSIPOWERS_CTOR(PSIHEALSPHERE, SELFPSIWEAPON)
PSIPOWERS_CTOR(PSIDEFLECTORAURA, SELFPSIWEAPON)
PSIPOWERS_CTOR(PSIDAMAGEAMPLIFY, TARGETPSIWEAPON)
PSIPOWERS_CTOR(PSIDAMAGEAMPLIFYAURA, SELFPSIWEAPON)

// ---- the bolts

void PSIENERGYBOLT::SetPhase(BYTE next) {
    // The family's step comes first here and in the other powers: the queued time below depends on
    // the phase timer it leaves behind.
    TARGETPSIWEAPON::SetPhase(next);
    psipowers_Look look(*this);
    const float L = look.L;
    switch (next) {
    case PsiPhase::Charging:
        look.Sphere(handAnchor, look.C(200));
        // The same figures as the look's Star. The temporary colour lives to the end of the
        // statement, which covers the constructor call.
        AddGfx(std::make_unique<PSIRAYSTAR>(context, this, &handAnchor, look.C().c, L * 1.2f, L * 1.2f + 1.2f, 0.2f,
                                            1.0f, 0.2f, true));
        look.ChargeRay(handAnchor, look.C());
        break;
    case PsiPhase::Discharging:
        look.Ray(handAnchor, targetAnchor, look.C());
        psipowers_Queue(*this);
        break;
    case PsiPhase::Failed:
        look.Failure(psipowers_Fail);
        break;
    default:
        break;
    }
}

namespace {

// The lightning powers: sphere and lightning sphere at the hand, a lightning ray to the target.
void psipowers_Lightning(TARGETPSIWEAPON& power, BYTE phase, const psipowers_Colour& second,
                         const psipowers_Colour& failure) {
    // Shared by three powers that differ only in colours. The callers have already run their
    // family's SetPhase, so the timer read by the queue belongs to this phase.
    psipowers_Look look(power);
    switch (phase) {
    case PsiPhase::Charging:
        look.Sphere(look.Hand(), look.C());
        look.LightningSphere(look.Hand(), second);
        break;
    case PsiPhase::Discharging:
        look.LightningRay(look.Hand(), power.GetTargetAnchor(), look.C());
        psipowers_Queue(power);
        break;
    case PsiPhase::Failed:
        look.Failure(failure);
        break;
    default:
        break;
    }
}

}  // namespace

void PSILIGHTNINGBOLT::SetPhase(BYTE next) {
    TARGETPSIWEAPON::SetPhase(next);
    psipowers_Lightning(*this, next, psipowers_Rgb(200, 200, 255), psipowers_Rgb(100, 100, 200));
}

void PSISTUNBOLT::SetPhase(BYTE next) {
    TARGETPSIWEAPON::SetPhase(next);
    psipowers_Lightning(*this, next, psipowers_Rgb(255, 200, 255), psipowers_Fail);
}

void PSIPSIATTACK::SetPhase(BYTE next) {
    TARGETPSIWEAPON::SetPhase(next);
    psipowers_Lightning(*this, next, psipowers_Rgb(255, 255, 230), psipowers_Rgb(96, 96, 16));
}

void PSIFIRELANCE::SetPhase(BYTE next) {
    TARGETPSIWEAPON::SetPhase(next);
    psipowers_Look look(*this);
    switch (next) {
    case PsiPhase::Charging:
        look.Sphere(handAnchor, look.C());
        // A fixed orange with the default radius of 15 and density of 1; here only the sphere
        // grows with the level.
        look.Source(handAnchor, psipowers_Rgb(255, 120, 80));
        break;
    case PsiPhase::Discharging:
        look.FireRay(handAnchor, targetAnchor, look.C());
        psipowers_Queue(*this);
        break;
    case PsiPhase::Failed:
        look.Failure(psipowers_Rgb(96, 16, 16));
        break;
    default:
        break;
    }
}

namespace {

// Sphere and source at the hand while charging, nothing but the application on release.
void psipowers_Quiet(PSIWEAPON& power, BYTE phase, const psipowers_Colour* charge, const psipowers_Colour& failure,
                     float sphereDensity = -1.0f) {
    psipowers_Look look(power);
    // Null picks the power's own colour. The value is copied at once, so the caller's colour need
    // only last for the call.
    const psipowers_Colour c = charge ? *charge : look.C();
    switch (phase) {
    case PsiPhase::Charging:
        // The default of -1 reaches Sphere unchanged and selects the density by level there.
        look.Sphere(look.Hand(), c, sphereDensity);
        look.Source(look.Hand(), c);
        break;
    case PsiPhase::Discharging:
        psipowers_Queue(power);
        break;
    case PsiPhase::Failed:
        look.Failure(failure);
        break;
    default:
        break;
    }
}

const psipowers_Colour psipowers_Amplify = psipowers_Rgb(255, 180, 100);

}  // namespace

void PSIDAMAGEAMPLIFY::SetPhase(BYTE next) {
    TARGETPSIWEAPON::SetPhase(next);
    psipowers_Quiet(*this, next, &psipowers_Amplify, psipowers_Rgb(80, 10, 0));
}

void PSIDAMAGEAMPLIFYAURA::SetPhase(BYTE next) {
    SELFPSIWEAPON::SetPhase(next);
    psipowers_Quiet(*this, next, &psipowers_Amplify, psipowers_Rgb(80, 20, 0));
}

void PSIHEAL::SetPhase(BYTE next) {
    SELFTARGETPSIWEAPON::SetPhase(next);
    psipowers_Quiet(*this, next, nullptr, psipowers_Fail);
}

void PSIHEALSPHERE::SetPhase(BYTE next) {
    SELFPSIWEAPON::SetPhase(next);
    const psipowers_Colour yellow = psipowers_Rgb(255, 255, 100);
    // A much denser sphere than usual: 1.7 at level 1 instead of 0.7.
    psipowers_Quiet(*this, next, &yellow, psipowers_Rgb(100, 100, 10), GetPowerLevel() * 1.6f + 0.1f);
}

// ---- scans, cloaks and the like

namespace {

// The white trio at the hand, a source at the anchor on release.
void psipowers_Scan(PSIWEAPON& power, BYTE phase, const PSIANCHOR& at) {
    // The anchor is used only on release, so one routine serves both a power on a target and one
    // on the caster.
    psipowers_Look look(power);
    switch (phase) {
    case PsiPhase::Charging:
        look.Trio(look.Hand(), psipowers_White, psipowers_White);
        break;
    case PsiPhase::Discharging:
        look.Source(at, psipowers_White);
        psipowers_Queue(power);
        break;
    case PsiPhase::Failed:
        look.Failure(psipowers_Rgb(10, 10, 80));
        break;
    default:
        break;
    }
}

}  // namespace

void PSICHARSCAN::SetPhase(BYTE next) {
    TARGETPSIWEAPON::SetPhase(next);
    psipowers_Scan(*this, next, targetAnchor);
}

void PSICLOAK::SetPhase(BYTE next) {
    SELFPSIWEAPON::SetPhase(next);
    psipowers_Scan(*this, next, casterAnchor);
}

void PSIFLOAT::SetPhase(BYTE next) {
    SELFPSIWEAPON::SetPhase(next);
    // Laid out like the scan, but the sphere and the release source take the power's colour, and
    // failure the common one.
    psipowers_Look look(*this);
    switch (next) {
    case PsiPhase::Charging:
        look.Trio(handAnchor, look.C(), psipowers_White);
        break;
    case PsiPhase::Discharging:
        look.Source(casterAnchor, look.C());
        psipowers_Queue(*this);
        break;
    case PsiPhase::Failed:
        look.Failure(psipowers_Fail);
        break;
    default:
        break;
    }
}

// ---- shields and lights

namespace {

// Sphere and source at the hand; the two counter-turning cylinders at the anchor.
void psipowers_Shield(PSIWEAPON& power, BYTE phase, const PSIANCHOR& at, const psipowers_Colour& c,
                      const psipowers_Colour& failure) {
    psipowers_Look look(power);
    const float L = look.L;
    switch (phase) {
    case PsiPhase::Charging:
        look.Sphere(look.Hand(), c);
        look.Source(look.Hand(), c);
        break;
    case PsiPhase::Discharging:
        // The speeds are opposite and the radii differ by the level, 51 and 50 at level 1, which
        // keeps the two surfaces apart.
        look.Cylinder(at, c, 1, 11, 0.0f, L * 41.0f + 10.0f, -2.0f);
        look.Cylinder(at, c, 1, 11, 0.0f, L * 40.0f + 10.0f, 2.0f);
        psipowers_Queue(power);
        break;
    case PsiPhase::Failed:
        look.Failure(failure);
        break;
    default:
        break;
    }
}

}  // namespace

void PSIDEFLECTOR::SetPhase(BYTE next) {
    SELFTARGETPSIWEAPON::SetPhase(next);
    // This look is made only to fetch the colour, which comes back by value and so survives it;
    // the shield routine builds its own.
    psipowers_Shield(*this, next, targetAnchor, psipowers_Look(*this).C(), psipowers_Fail);
}

void PSIDEFLECTORAURA::SetPhase(BYTE next) {
    SELFPSIWEAPON::SetPhase(next);
    psipowers_Shield(*this, next, casterAnchor, psipowers_Rgb(150, 180, 255), psipowers_Rgb(10, 10, 80));
}

void PSILIGHT::SetPhase(BYTE next) {
    SELFPSIWEAPON::SetPhase(next);
    psipowers_Look look(*this);
    const float L = look.L;
    switch (next) {
    case PsiPhase::Charging:
        look.Sphere(handAnchor, look.C());
        look.ChargeRay(handAnchor, psipowers_Rgb(255, 255, 128));
        break;
    case PsiPhase::Discharging:
        // The gap between the two radii is a constant 3, so it does not shrink at low levels: 80
        // and 83 at level 1.
        look.Cylinder(casterAnchor, look.C(), 6, 0, -20.0f, L * 60.0f + 20.0f, 2.0f);
        look.Cylinder(casterAnchor, look.C(), 6, 0, -20.0f, L * 60.0f + 23.0f, -2.0f);
        psipowers_Queue(*this);
        break;
    case PsiPhase::Failed:
        look.Failure(psipowers_Fail);
        break;
    default:
        break;
    }
}

// ---- the groups

void PSIHEALGROUP::SetPhase(BYTE next) {
    MTSELFPSIWEAPON::SetPhase(next);
    psipowers_Look look(*this);
    switch (next) {
    case PsiPhase::Charging:
        look.Trio(handAnchor, look.C(), look.C());
        break;
    case PsiPhase::Discharging:
        // The source spreads as wide as the group's radius instead of the default 15.
        look.Source(casterAnchor, look.C(), group.radius);
        psipowers_Queue(*this);
        break;
    case PsiPhase::Failed:
        look.Failure(psipowers_Fail);
        break;
    default:
        break;
    }
}

void PSIDEFLECTORGROUP::SetPhase(BYTE next) {
    MTSELFPSIWEAPON::SetPhase(next);
    psipowers_Look look(*this);
    switch (next) {
    case PsiPhase::Charging:
        look.Trio(handAnchor, look.C(), look.C());
        break;
    case PsiPhase::Discharging:
        // A fixed radius of 20, whatever the group's own radius is.
        look.Source(casterAnchor, look.C(), 20.0f);
        psipowers_Queue(*this);
        break;
    case PsiPhase::Failed:
        look.Failure(psipowers_Fail);
        break;
    default:
        break;
    }
}

void PSISHOCKWAVE::SetPhase(BYTE next) {
    MTSELFPSIWEAPON::SetPhase(next);
    psipowers_Look look(*this);
    // Worked out in each phase but used only on discharge: a group radius of 100 gives 600.
    const float radius = group.radius * 5.0f + 100.0f;
    switch (next) {
    case PsiPhase::Charging:
        look.Trio(handAnchor, look.C(), psipowers_Rgb(150, 150, 255));
        break;
    case PsiPhase::Discharging:
        // Two shapes share one radius and height; their slightly different speeds make them drift
        // apart in time.
        look.Cylinder(casterAnchor, look.C(), 4, 0, 8.0f, radius, 2.8f);
        look.Cylinder(casterAnchor, look.C(), 5, 0, 8.0f, radius, 2.9f);
        psipowers_Queue(*this);
        break;
    case PsiPhase::Failed:
        look.Failure(psipowers_Fail);
        break;
    default:
        break;
    }
}

void PSIENERGYBOLTGROUP::SetPhase(BYTE next) {
    MTRANGEPSIWEAPON::SetPhase(next);
    psipowers_Look look(*this);
    switch (next) {
    case PsiPhase::Charging:
        look.Trio(handAnchor, look.C(), psipowers_Rgb(100, 200, 255));
        break;
    case PsiPhase::Discharging:
        look.Ray(handAnchor, areaAnchor, look.C());
        // The loop variable must stay a reference: each ray keeps the address of entry.anchor, and
        // a copied entry would be gone after its pass. The entries must not move either while the
        // rays live.
        for (const PSIGROUPENTRY& entry : group.Entries())
            if (entry.valid) look.Ray(areaAnchor, entry.anchor, look.C());
        // Queued once for the whole group, not once per entry; without a valid entry the ray to
        // the area still shows and this still runs.
        psipowers_Queue(*this);
        break;
    case PsiPhase::Failed:
        look.Failure(psipowers_Fail);
        break;
    default:
        break;
    }
}

void PSILIGHTNINGBOLTGROUP::SetPhase(BYTE next) {
    MTRANGEPSIWEAPON::SetPhase(next);
    psipowers_Look look(*this);
    switch (next) {
    case PsiPhase::Charging:
        look.Sphere(handAnchor, look.C());
        look.LightningSphere(handAnchor, psipowers_Rgb(200, 200, 255));
        break;
    case PsiPhase::Discharging:
        look.LightningRay(handAnchor, areaAnchor, look.C());
        // As with the energy bolts, the anchors are kept by address, so the entry is taken by
        // reference. Three valid entries make four bolts in all.
        for (const PSIGROUPENTRY& entry : group.Entries())
            if (entry.valid) look.LightningRay(areaAnchor, entry.anchor, look.C());
        psipowers_Queue(*this);
        break;
    case PsiPhase::Failed:
        look.Failure(psipowers_Rgb(96, 96, 192));
        break;
    default:
        break;
    }
}

// ---- the field powers

PSIFIELDPOWER::PSIFIELDPOWER(HOSTCONTEXT* context, void* owner, std::int32_t weaponId, std::uint16_t fieldType,
                             float fieldFactor)
    : RANGEPSIWEAPON(weaponId, context, static_cast<PLAYER*>(owner)), fieldType(fieldType), fieldFactor(fieldFactor) {}

void PSIFIELDPOWER::SetPhase(BYTE next) {
    RANGEPSIWEAPON::SetPhase(next);
    // The derived power only adds visuals here. The queueing stays in this class, so a new field
    // power cannot forget it.
    BuildLook(next);
    // Uses the marker id instead of the power's damage id; Apply below ignores that argument.
    if (next == PsiPhase::Discharging) QueueApply(psipowers_FieldQueued, 1, 0.9f * phaseTimer);
}

// Turns the queued application into a field actor. Any mode but 1 does nothing, and so does a
// context without a world manager.
void PSIFIELDPOWER::Apply(float time, std::uint16_t, std::uint16_t mode) {
    // Fields are networked actors: only the authority makes them, the mirrors get its copy.
    if (mode != 1 || !IsAuthority() || !context || !context->worldManager) return;
    SHOTFIELDRECORD record;
    // Read when the application falls due, not when it was queued, so the field appears where the
    // area anchor is by then.
    record.position = areaAnchor.position;
    record.factor = fieldFactor;
    record.scale = 1.0f;
    record.lifetime = psipowers_FieldLifetime;
    record.weaponId = weaponId;
    // The spawn call gets a bare pointer into this buffer, so it has to stay alive until the call
    // returns.
    const std::vector<std::byte> bytes = WriteShotRecord(record, false);
    // A power without an owner spawns its field under client id 0.
    const std::uint32_t clientId = owner ? owner->GetActorId() & psipowers_ClientBits : 0;
    context->worldManager->SpawnWorldActor(fieldType, clientId, WORLDMGR::NewId, time,
                                           static_cast<std::int32_t>(bytes.size()),
                                           reinterpret_cast<const BYTE*>(bytes.data()), 1);
}

// TYPE is the actor type that Apply spawns and FACTOR goes into the field's record; neither
// affects the visuals.
#define PSIPOWERS_FIELD(NAME, TYPE, FACTOR) \
    NAME::KV_PSIPOWER_CTOR(NAME) : PSIFIELDPOWER(context, owner, weaponId, TYPE, FACTOR) { (void)creationTime; }

// The types must match what the world manager spawns for these numbers. The meteor storm alone
// passes its factor at 1.0, ten times that of the others.
PSIPOWERS_FIELD(PSIPOISONFIELD, 214, 0.1f)
PSIPOWERS_FIELD(PSISTUNFIELD, 215, 0.1f)
PSIPOWERS_FIELD(PSIEARTHQUAKE, 216, 0.1f)
PSIPOWERS_FIELD(PSIMETEORSTORM, 217, 1.0f)
PSIPOWERS_FIELD(PSIFIREFIELD, 218, 0.1f)

namespace {

void psipowers_FieldTrio(PSIWEAPON& power, BYTE phase, const psipowers_Colour& rest, const psipowers_Colour& failure) {
    // Adds nothing on discharge; these powers show their look at the hand only, while charging or
    // on failure.
    psipowers_Look look(power);
    if (phase == PsiPhase::Charging) look.Trio(look.Hand(), look.C(), rest);
    if (phase == PsiPhase::Failed) look.Failure(failure);
}

}  // namespace

void PSIPOISONFIELD::BuildLook(BYTE next) { psipowers_FieldTrio(*this, next, psipowers_Rgb(100, 255, 100), psipowers_Rgb(16, 96, 16)); }

void PSISTUNFIELD::BuildLook(BYTE next) { psipowers_FieldTrio(*this, next, psipowers_Rgb(200, 200, 255), psipowers_Rgb(64, 64, 96)); }

namespace {

// Ignores the power's own colour. Unlike the trio above, it marks the area with a source on
// discharge.
void psipowers_Quake(PSIWEAPON& power, BYTE phase, const PSIANCHOR& area) {
    psipowers_Look look(power);
    if (phase == PsiPhase::Charging) look.Trio(look.Hand(), psipowers_White, psipowers_White);
    if (phase == PsiPhase::Discharging) look.Source(area, psipowers_White);
    if (phase == PsiPhase::Failed) look.Failure(psipowers_Rgb(10, 10, 80));
}

}  // namespace

void PSIEARTHQUAKE::BuildLook(BYTE next) { psipowers_Quake(*this, next, areaAnchor); }

void PSIMETEORSTORM::BuildLook(BYTE next) { psipowers_Quake(*this, next, areaAnchor); }

void PSIFIREFIELD::BuildLook(BYTE next) {
    psipowers_Look look(*this);
    switch (next) {
    case PsiPhase::Charging:
        look.Sphere(handAnchor, look.C());
        look.Source(handAnchor, psipowers_Rgb(255, 120, 80));
        look.LightningSphere(handAnchor, psipowers_Rgb(255, 160, 128));
        break;
    case PsiPhase::Discharging:
        // The radii are fixed and do not grow with the level. Both cylinders turn the same way at
        // slightly different speeds.
        look.Cylinder(areaAnchor, look.C(), 5, 0, 4.0f, 1300.0f, 2.0f);
        look.Cylinder(areaAnchor, look.C(), 5, 0, 4.0f, 1400.0f, 1.9f);
        break;
    case PsiPhase::Failed:
        look.Failure(psipowers_Rgb(96, 16, 16));
        break;
    default:
        break;
    }
}

// ---- PSIRESURRECTION

PSIRESURRECTION::KV_PSIPOWER_CTOR(PSIRESURRECTION) : TARGETPSIWEAPON(weaponId, context, static_cast<PLAYER*>(owner)) {
    (void)creationTime;
    // Raises an interval that is too short from the start; ResetPhaseTimer repeats this on its
    // local copy.
    shotInterval = std::max(shotInterval, MinInterval);
}

// Covers a power destroyed in mid-charge, when neither a failure nor Apply has taken the light
// away.
PSIRESURRECTION::~PSIRESURRECTION() { RemoveWeaponLight(); }

void PSIRESURRECTION::ResetPhaseTimer() {
    // The action modifiers set the interval anew: the charge never drops below a second.
    const float interval = std::max(shotInterval, MinInterval);
    // Charge and discharge together fill the interval: 10 s splits into 9 and 1. Other phases keep
    // the duration they had.
    if (phase == PsiPhase::Charging)
        phaseDuration = interval - 1.0f;
    else if (phase == PsiPhase::Discharging || phase == PsiPhase::Failed)
        phaseDuration = 1.0f;
    phaseTimer = phaseDuration;
    // Only the running timer is shortened, not the duration. With an interval of 10 s the
    // authority charges for 6.75 s and discharges for 0.75 s.
    if (IsAuthority()) phaseTimer *= 0.75f;
}

bool PSIRESURRECTION::CheckTarget(float time, const kvVector3& origin, const kvVector3& direction,
                                  std::uint32_t targetId) {
    // The family's rules go first, so the query below is sent only to a target they accept.
    if (!TARGETPSIWEAPON::CheckTarget(time, origin, direction, targetId)) return false;
    BASEWORLDACTOR* target = FindActor(targetId);
    BYTE revivable = 0;
    // The target has to handle the query and also set the byte. As that starts at 0, an answer
    // that leaves it untouched counts as no.
    return target && target->ProcessMessage(ReviveQuery, sizeof revivable, &revivable) && revivable != 0;
}

// Compares with the spot stored when the charge began, so it means nothing before that. Without an
// owner the answer is false, which ends a charge and blocks the application.
bool PSIRESURRECTION::StillStanding() const {
    if (!ownerActor) return false;
    const kvVector3& at = ownerActor->GetPosition();
    const float x = at.X - standPosition.X, y = at.Y - standPosition.Y, z = at.Z - standPosition.Z;
    // Height counts as well, and the limit itself still passes: a shift of 3, 4 and 0 is a
    // distance of 5.
    return std::sqrt(x * x + y * y + z * z) <= StandRadius;
}

bool PSIRESURRECTION::CanContinueCharge(float, float, const kvVector3&, const kvVector3&) {
    // Movement breaks only the charge here; after that Apply checks the position once more.
    return phase != PsiPhase::Charging || StillStanding();
}

void PSIRESURRECTION::SetPhase(BYTE next) {
    TARGETPSIWEAPON::SetPhase(next);
    psipowers_Look look(*this);
    const float L = look.L;
    switch (next) {
    case PsiPhase::Charging: {
        // Has to be stored anew for each charge, or the distance would be measured from where the
        // last one began.
        if (ownerActor) standPosition = ownerActor->GetPosition();
        look.Sphere(handAnchor, look.C(100));
        look.LightningSphere(handAnchor, psipowers_Rgb(240, 240, 255, 200));
        look.Source(targetAnchor, look.C(50), 80.0f, 1.0f, 0.5f);
        // The same orbit with the spread negated and a bluish colour, laid over the first source.
        look.Source(targetAnchor, psipowers_Rgb(140, 140, 255, 50), 80.0f, 1.0f, -0.5f);
        // Equal radii, 91 at level 1, turning opposite ways. An alpha of 5 out of 255 keeps them
        // barely visible until the release.
        look.Cylinder(targetAnchor, look.C(5), 1, 0, 0.0f, L * 81.0f + 10.0f, -10.0f);
        look.Cylinder(targetAnchor, look.C(5), 1, 0, 0.0f, L * 81.0f + 10.0f, 10.0f);
        SetWeaponLight(targetAnchor.position, 150.0f, stats->fxColor);
        break;
    }
    case PsiPhase::Discharging:
        // Half the discharge instead of the usual 90 %: 0.5 s of a 1 s timer, or 0.375 s on the
        // authority's shortened one.
        psipowers_Queue(*this, 0.5f);
        SetWeaponLight(targetAnchor.position, 500.0f, stats->fxColor);
        break;
    case PsiPhase::Failed:
        look.Failure(psipowers_Fail);
        // A failed charge must drop the light here, since it was lit when charging began.
        RemoveWeaponLight();
        break;
    default:
        break;
    }
}

void PSIRESURRECTION::Apply(float time, std::uint16_t damageId, std::uint16_t mode) {
    // Checked again because the caster may have walked off during the discharge. Then neither the
    // visuals nor the family's Apply happen.
    if (mode == 1 && StillStanding()) {
        psipowers_Look look(*this);
        const float L = look.L;
        // The strong counterpart of the faint charge cylinders: alpha 160, double the speed, and
        // radii of 71 and 70 at level 1.
        look.Cylinder(targetAnchor, look.C(160), 1, 0, 0.0f, L * 61.0f + 10.0f, -20.0f);
        look.Cylinder(targetAnchor, look.C(160), 1, 0, 0.0f, L * 60.0f + 10.0f, 20.0f);
        look.Cylinder(targetAnchor, look.C(160), 4, 0, 0.0f, 2000.0f, 10.0f);
        look.Cylinder(targetAnchor, psipowers_Rgb(140, 140, 255, 160), 4, 0, 0.0f, 2000.0f, -10.0f);
        TARGETPSIWEAPON::Apply(time, damageId, mode);
    }
    // Outside the condition on purpose: the light goes out even when the caster moved or the mode
    // was another one.
    RemoveWeaponLight();
}
