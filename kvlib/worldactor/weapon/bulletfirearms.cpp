/*
 * Builds the bullet-type firearms and gives three of them their own way of firing. Each
 * constructor hands its owner to a fire family, then sets the model's hold offset and turns the
 * view on. The shotgun and the fusion pistol take one usual shot record, change its direction and
 * start for each shot and spawn it at staggered times. The gatling pistol leaves the shot to
 * POINTWEAPON and only moves a spin phase on. Its UpdateGfx counts that phase down and turns the
 * barrel bone, so Fire and UpdateGfx share phase, phaseTimer and spinRate.
 */
#include "worldactor/weapon/bulletfirearms.h"

#include "gamebase/actorfullmotionobject.h"
#include "platform/crt/crt.h"

namespace {

constexpr float bulletfirearms_DegToRad = 3.1415927f / 180.0f;

// One offset of the C library's generator in -5..4, scaled: the spray looks alike but
// differs between machines; only the hit rolls use the weapon's generator.
float bulletfirearms_Offset(float divisor) { return static_cast<float>(crt::rand() % 10 - 5) / divisor; }

// Draws three offsets, one per axis, so the divisor sets the spread: 40 gives -0.125 to 0.1 on a
// direction, 2.5 gives -2.0 to 1.6 units on a start point.
kvVector3 bulletfirearms_Scatter(const kvVector3& v, float divisor) {
    kvVector3 out = v;
    out.X += bulletfirearms_Offset(divisor);
    out.Y += bulletfirearms_Offset(divisor);
    out.Z += bulletfirearms_Offset(divisor);
    return out;
}

}  // namespace

// The owner arrives as void*, and the static_cast checks nothing: the caller must pass a pointer
// that was a PLAYER* when it became void*. The creation time is accepted for the common
// constructor signature and ignored.
#define KV_BULLETFIREARM_BODY(NAME, FAMILY, X, Y, Z)                                              \
    NAME::NAME(HOSTCONTEXT* context, void* owner, float, std::uint16_t weaponId)                  \
        : FAMILY(weaponId, context, static_cast<PLAYER*>(owner)) {                                \
        holdOffset = {X, Y, Z};                                                                   \
        SetView(true);                                                                            \
    }

KV_BULLETFIREARM_BODY(PISTOL, ONESHOTPOINTWEAPON, 1.9f, -2.8f, 0.0f)
KV_BULLETFIREARM_BODY(ASSRIFLE, BURSTPOINTWEAPON, 7.9f, -5.8f, 0.0f)
KV_BULLETFIREARM_BODY(PLASMA, BURSTPOINTWEAPON, 11.0f, -8.0f, 5.0f)
KV_BULLETFIREARM_BODY(ANCIENTRIFLE, ONESHOTPOINTWEAPON, 10.9f, -2.8f, 0.0f)
KV_BULLETFIREARM_BODY(NAILGUN, ONESHOTPOINTWEAPON, 1.9f, -2.8f, 0.0f)
KV_BULLETFIREARM_BODY(UZI, BURSTPOINTWEAPON, 7.9f, -5.8f, 0.0f)
KV_BULLETFIREARM_BODY(PLASMAPISTOL, BURSTPOINTWEAPON, 11.0f, -8.0f, 5.0f)

#undef KV_BULLETFIREARM_BODY

// The long guns start drawn until the owner's first draw or holster.
FUSIONRIFLE::FUSIONRIFLE(HOSTCONTEXT* context, void* owner, float, std::uint16_t weaponId)
    : ONESHOTPOINTWEAPON(weaponId, context, static_cast<PLAYER*>(owner)) {
    holdOffset = {9.9f, -7.0f, 0.0f};
    drawn = 1;
    SetView(true);
}

// ---- the shotgun

RIFLE::RIFLE(HOSTCONTEXT* context, void* owner, float, std::uint16_t weaponId)
    : MULTIPLESHOTPOINTWEAPON(weaponId, context, static_cast<PLAYER*>(owner)) {
    holdOffset = {9.9f, -7.0f, 0.0f};
    drawn = 1;
    SetView(true);
}

// Sprays stats->shotCount pellets, none if the count is zero. The record is built once and reused,
// so whatever the loop does not overwrite is the same for all pellets.
void RIFLE::Fire(float time, float, const kvTransform& shot, std::uint32_t target, BYTE targetHeight, BYTE freeShot,
                 BYTE secondFlag) {
    kvVector3 forward;
    kvTransform_GetForward(&shot, &forward);
    SHOTBULLETRECORD record = UsualRecord(shot, target, targetHeight, freeShot, secondFlag);
    // The lead shot that came before the pellets carried no way and no target, and took
    // pellet 0's local id so that the first pellet was refused: it is not spawned.
    for (std::int32_t i = 0; i < stats->shotCount; ++i) {
        record.direction = bulletfirearms_Scatter(forward, 40.0f);
        record.start = bulletfirearms_Scatter(shot.Translation, 2.5f);
        // One roll per pellet, so a single blast can partly hit. An extra or skipped roll here
        // would shift the results of the rolls after it.
        const bool hit = RollHitChance(aimQuality);
        // A missed pellet still flies, but without a target and marked as a free shot. This
        // replaces the freeShot value that came in with the call.
        record.targetId = hit ? static_cast<std::int32_t>(target) : static_cast<std::int32_t>(NoTarget);
        record.freeShot = hit ? 0 : 1;
        // Pellet i is stamped i hundredths of a second after the shot: with eight pellets the last
        // one carries time + 0.07.
        SpawnShot(PelletType, time + static_cast<float>(i) * PelletSpacing, record);
    }
}

// ---- the fusion pistol

FUSIONPISTOL::FUSIONPISTOL(HOSTCONTEXT* context, void* owner, float, std::uint16_t weaponId)
    : ONESHOTPOINTWEAPON(weaponId, context, static_cast<PLAYER*>(owner)) {
    holdOffset = {9.9f, -7.0f, 0.0f};
    drawn = 1;
    SetView(true);
}

// Unlike the shotgun there is no hit roll here: both shots keep the target and free-shot flag that
// UsualRecord put in the record, and only direction and start differ.
void FUSIONPISTOL::Fire(float time, float, const kvTransform& shot, std::uint32_t target, BYTE targetHeight,
                        BYTE freeShot, BYTE secondFlag) {
    kvVector3 forward;
    kvTransform_GetForward(&shot, &forward);
    SHOTBULLETRECORD record = UsualRecord(shot, target, targetHeight, freeShot, secondFlag);
    // The second shot goes a hundredth later: at the same time it would get the same id.
    for (int twin = 0; twin < 2; ++twin) {
        record.direction = bulletfirearms_Scatter(forward, 40.0f);
        record.start = bulletfirearms_Scatter(shot.Translation, 2.5f);
        SpawnShot(TwinType, time + static_cast<float>(twin) * RIFLE::PelletSpacing, record);
    }
}

// ---- the gatling pistol

GATLINPISTOL::GATLINPISTOL(HOSTCONTEXT* context, void* owner, float, std::uint16_t weaponId)
    : BURSTPOINTWEAPON(weaponId, context, static_cast<PLAYER*>(owner)) {
    holdOffset = {7.9f, -5.8f, 0.0f};
    SetView(true);
}

void GATLINPISTOL::Fire(float time, float dt, const kvTransform& shot, std::uint32_t target, BYTE targetHeight,
                        BYTE freeShot, BYTE secondFlag) {
    // The shot is passed on before the phase is looked at, so the barrel's spin never delays or
    // blocks firing.
    POINTWEAPON::Fire(time, dt, shot, target, targetHeight, freeShot, secondFlag);
    switch (phase) {
    case Idle:
        phase = SpinningUp;
        phaseTimer = SpinUpTime;
        break;
    case FullSpeed:
        phaseTimer = FullSpeedTime;
        break;
    case SpinningDown:
        // Spinning up again from the speed reached.
        phase = SpinningUp;
        // Carries the present rate over so that the barrel does not jump. With 0.7 of 1.4 seconds
        // left it turns at 207.5 degrees per second; the new timer is 0.5 x 0.3 = 0.15, which the
        // spin-up formula also turns into 207.5.
        phaseTimer = (1.0f - phaseTimer / SpinDownTime) * SpinUpTime;
        break;
    // A shot during spin-up leaves the timer alone; restarting it would hold the barrel at low
    // speed under steady fire.
    default:
        break;
    }
}

void GATLINPISTOL::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    // The modifications' step always goes on to the barrel, drawn or not.
    WEAPONGFXMODS::UpdateGfx(time, dt, viewPosition, viewAngles);
    if (phase != Idle) {
        phaseTimer -= dt;
        // The rate follows from the time left: 0.1 of 0.3 seconds remaining gives two thirds of
        // TopRate, about 277 degrees per second.
        if (phase == SpinningUp) spinRate = (1.0f - phaseTimer / SpinUpTime) * TopRate;
        else if (phase == FullSpeed) spinRate = TopRate;
        else spinRate = phaseTimer / SpinDownTime * TopRate;
        // At most one phase change per call, and the overshoot is dropped: a timer of 0.01 with a
        // dt of 0.05 still starts the next phase at its full length.
        if (phaseTimer < 0.0f) {
            if (phase == SpinningUp) {
                phase = FullSpeed;
                phaseTimer = FullSpeedTime;
            } else if (phase == FullSpeed) {
                phase = SpinningDown;
                phaseTimer = SpinDownTime;
            } else {
                phase = Idle;
                // The timer is below zero here, so the rate computed above came out negative and
                // has to be cleared.
                spinRate = 0.0f;
            }
        }
    }
    // Comes after the phase step on purpose: the spin keeps time even while no first-person barrel
    // is there to turn.
    if (thirdPerson || phase == Idle || !fpsModel) return;
    kvTransform barrel;
    if (!fpsModel->GetBoneTransform("BONE04", barrel)) return;
    kvTransform turn;
    kvTransform_SetIdentity(&turn);
    // Only this frame's share of the turn: at 415 degrees per second and a dt of 0.02 that is 8.3
    // degrees, converted to radians.
    kvTransform_RotateY(&turn, dt * spinRate * bulletfirearms_DegToRad);
    kvTransform turned;
    kvTransform_Multiply(&barrel, &turn, &turned);
    fpsModel->SetBoneAttachment("BONE04", turned);
}
