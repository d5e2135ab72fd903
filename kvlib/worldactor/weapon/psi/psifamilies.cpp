/*
 * Decides what a psi power hits, carries that choice between the authority and its mirrors, and
 * hands the damage to the world. Release settles the aim (an actor id, a point or a group) in the
 * weapon's own fields, WriteTargets and ReadTargets move it through a message, and Apply reads the
 * same fields, so they must be filled before damage is dealt. The anchors are refreshed from live
 * actor positions and serve both the visuals and the distance or ray tests. The custom classes at
 * the end change no targeting; they add visuals on phase changes and frames, and one of them
 * delivers its damage in its own way.
 */
#include "worldactor/weapon/psi/psifamilies.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/Actor/actor.h"
#include "engine/Engine/angles.h"
#include "engine/World/collision.h"
#include "fx/fxscriptmgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "platform/win32/kernel.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/weapon/pointweapon.h"

namespace {

constexpr std::uint32_t psifamilies_Contents = 67;
constexpr std::int32_t psifamilies_RayCollide = 6;
constexpr std::int32_t psifamilies_BoxCollide = 7;
constexpr std::uint32_t psifamilies_UserFlags = 1;
constexpr std::uint32_t psifamilies_OwnerBits = 0x3FF;
constexpr float psifamilies_BoxHalf = 3.0f;
constexpr std::int32_t psifamilies_AreaForce = 16;

// Straight-line distance over all three axes, so height counts against a power's range as much as
// ground distance does.
float psifamilies_Distance(const kvVector3& a, const kvVector3& b) {
    const float x = a.X - b.X, y = a.Y - b.Y, z = a.Z - b.Z;
    return std::sqrt(x * x + y * y + z * z);
}

// Null when the context or its world manager is absent; InSight and FindArea each decide for
// themselves what a missing world means.
kvWorld* psifamilies_World(HOSTCONTEXT* context) {
    return context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
}

// NoTarget is turned away before the lookup, so callers can pass a stored id without testing it
// first.
BASEWORLDACTOR* psifamilies_Actor(HOSTCONTEXT* context, std::uint32_t id) {
    if (id == SINGLEOBJECTWEAPON::NoTarget || !context || !context->worldManager) return nullptr;
    return context->worldManager->GetActor(id);
}

// The casts leave out the caster's own bodies.
struct psifamilies_Skip {
    // Compared by address only. With a null caster no actor is left out, because Test also
    // requires a non-null user pointer.
    const BASEWORLDACTOR* caster;
    static std::int32_t Test(kvWorld_Model*, kvActor* actor, void* context) {
        // A result of 1 keeps the body in the cast and 0 leaves it out. Anything that cannot be
        // identified is kept, so it can still block.
        if (!actor || !context) return 1;
        const auto* of = static_cast<const BASEWORLDACTOR*>(kvActor_GetUserData(actor));
        return of && of == static_cast<const psifamilies_Skip*>(context)->caster ? 0 : 1;
    }
};

// Reads the pointer from the front of the record by copying bytes, so the record needs no
// particular alignment. A record too short to hold a pointer gives a null owner.
PLAYER* psifamilies_Owner(std::span<const std::byte> record) {
    void* owner = nullptr;
    if (record.size() >= sizeof owner) std::memcpy(&owner, record.data(), sizeof owner);
    return static_cast<PLAYER*>(owner);
}

// The id sits at bytes 8 to 11, hence the minimum of 12 bytes. A shorter record falls back to
// TypeIdBase, so the base constructor still gets a defined id.
std::int32_t psifamilies_TypeId(std::span<const std::byte> record) {
    std::int32_t typeId = SINGLEOBJECTWEAPON::TypeIdBase;
    if (record.size() >= 12) std::memcpy(&typeId, record.data() + 8, sizeof typeId);
    return typeId;
}

}  // namespace

// ---- TARGETPSIWEAPON

bool TARGETPSIWEAPON::MoveTargetAnchor() {
    // When the actor is not found the anchor is left untouched, so visuals stay at the last known
    // point instead of jumping. The height rises in steps of HeightUnit: shotFlag 0 adds nothing
    // and shotFlag 2 adds two units.
    BASEWORLDACTOR* target = FindActor(static_cast<std::uint32_t>(shotTarget));
    if (!target) return false;
    targetAnchor.position = Raised(target->GetPosition(), HeightUnit * static_cast<float>(shotFlag));
    return true;
}

bool TARGETPSIWEAPON::Update(float time, float dt, const kvVector3& position, const kvVector3& angles) {
    const bool result = PSIWEAPON::Update(time, dt, position, angles);
    // Runs every update so the anchor keeps up with a moving target. The result is ignored on
    // purpose of the return value: a vanished target does not alter what the base update reported.
    MoveTargetAnchor();
    return result;
}

// Measures to the actor's own position, not to the raised anchor, and changes no state. A target
// at exactly the range is refused: with range 500, a distance of 499 passes and 500 does not.
bool TARGETPSIWEAPON::CheckTarget(float, const kvVector3& origin, const kvVector3&, std::uint32_t targetId) {
    BASEWORLDACTOR* target = FindActor(targetId);
    if (!target) return false;
    if (psifamilies_Distance(target->GetPosition(), origin) >= range) return false;
    return phase == PsiPhase::Ready || phase == PsiPhase::Discharging;
}

bool TARGETPSIWEAPON::InSight(const kvVector3& origin, BASEWORLDACTOR* target) const {
    kvWorld* world = psifamilies_World(context);
    // Without a world there is nothing to cast against, so the view counts as clear, as it does
    // when the ray meets nothing.
    if (!world) return true;
    psifamilies_Skip skip{ownerActor};
    kvCollisionInfo hit{};
    if (!kvWorld_Collision(world, nullptr, nullptr, &origin, &targetAnchor.position, psifamilies_Contents,
                           psifamilies_RayCollide, psifamilies_UserFlags, &psifamilies_Skip::Test, &skip, &hit))
        return true;
    // A hit without an actor leaves struck null, which never equals the target, so plain world
    // geometry blocks the view. If the first thing struck is the target itself, the way is clear.
    const auto* struck = hit.Actor ? static_cast<const BASEWORLDACTOR*>(kvActor_GetUserData(hit.Actor)) : nullptr;
    return struck == target;
}

// The base call comes first because the tests below work on shotTarget and shotOrigin, not on the
// arguments. A target that cannot be found or seen is replaced by NoTarget, which later steps
// treat as no actor.
void TARGETPSIWEAPON::ShootStart(float time, const kvVector3& origin, std::uint32_t targetId, BYTE targetPart) {
    PSIWEAPON::ShootStart(time, origin, targetId, targetPart);
    if (static_cast<std::uint32_t>(shotTarget) == NoTarget) return;
    BASEWORLDACTOR* target = FindActor(static_cast<std::uint32_t>(shotTarget));
    if (!target) {
        shotTarget = static_cast<std::int32_t>(NoTarget);
        return;
    }
    // Every side runs the ray: a client's target behind a wall is refused by the
    // authority as well.
    MoveTargetAnchor();
    if (!InSight(shotOrigin, target)) {
        shotTarget = static_cast<std::int32_t>(NoTarget);
        OutputDebugStringA("TARGETPSIWEAPON: Target is invalid! There is an actor between applier and target.\n");
    }
}

// Tests the target again, since it may have left or moved out of range after ShootStart. The
// distance runs to the raised anchor, from the transform if there is one and otherwise from
// shotOrigin. Success can only be taken away here, never granted, and the base release runs either
// way so that it learns of the failure.
void TARGETPSIWEAPON::Release(float time, const kvTransform* transform, std::uint32_t targetId, BYTE targetPart,
                              bool success) {
    if (success) {
        const bool there = MoveTargetAnchor();
        const kvVector3 from = transform ? transform->Translation : shotOrigin;
        if (!there || range < psifamilies_Distance(targetAnchor.position, from)) success = false;
    }
    PSIWEAPON::Release(time, transform, targetId, targetPart, success);
}

void TARGETPSIWEAPON::Apply(float time, std::uint16_t, std::uint16_t mode) {
    // Only mode 1 deals damage; other modes return without effect.
    if (mode != 1) return;
    ApplyToActor(time, static_cast<std::uint32_t>(shotTarget), shotFlag, handAnchor.position, AggressiveForce());
}

// The block holds the target id and shotFlag, the two values ReadTargets restores. The anchor is
// not sent, because the receiver can work it out from them with MoveTargetAnchor.
std::size_t TARGETPSIWEAPON::WriteTargets(std::span<std::byte> out) {
    return WritePsiTarget(PSITARGET{static_cast<std::uint32_t>(shotTarget), shotFlag}, out);
}

std::size_t TARGETPSIWEAPON::ReadTargets(std::span<const std::byte> in) {
    const std::optional<PSITARGET> target = ReadPsiTarget(in);
    // An unreadable block returns 0 bytes used and leaves the previous target and part as they
    // were.
    if (!target) return 0;
    shotTarget = static_cast<std::int32_t>(target->targetId);
    shotFlag = target->part;
    return PsiMessage::TargetBlockSize;
}

// ---- SELFTARGETPSIWEAPON

bool SELFTARGETPSIWEAPON::CheckTarget(float time, const kvVector3& origin, const kvVector3& direction,
                                      std::uint32_t targetId) {
    // Reset on each check, so an earlier shot at the caster does not turn a later shot at someone
    // else into a self-cast.
    selfTarget = 0;
    // Self-casting needs neither a range nor a phase test, so this path accepts at once. Any other
    // id goes through the usual target check.
    if (targetId == 0 || targetId == NoTarget) {
        selfTarget = 1;
        return true;
    }
    return TARGETPSIWEAPON::CheckTarget(time, origin, direction, targetId);
}

void SELFTARGETPSIWEAPON::Release(float time, const kvTransform* transform, std::uint32_t targetId, BYTE targetPart,
                                  bool success) {
    // The authority never runs the trigger's check: no target (0 or 1022) means the caster.
    const auto target = static_cast<std::uint32_t>(shotTarget);
    if (selfTarget || target == NoTarget || target == 0) {
        // Writing the caster's id into shotTarget lets the inherited Apply and WriteTargets handle
        // a self-cast like any other target. Without an owner actor the target becomes NoTarget.
        shotTarget = ownerActor ? static_cast<std::int32_t>(ownerActor->GetId()) : static_cast<std::int32_t>(NoTarget);
        shotFlag = 0;
        if (ownerActor) targetAnchor.position = ownerActor->GetPosition();
        // Goes straight to PSIWEAPON and passes over the range test of TARGETPSIWEAPON, which has
        // no meaning when caster and target are the same.
        PSIWEAPON::Release(time, transform, targetId, targetPart, success);
        return;
    }
    TARGETPSIWEAPON::Release(time, transform, targetId, targetPart, success);
}

// ---- SELFPSIWEAPON

bool SELFPSIWEAPON::Update(float time, float dt, const kvVector3& position, const kvVector3& angles) {
    const bool result = PSIWEAPON::Update(time, dt, position, angles);
    // Set after the base update; without an owner actor the anchor keeps its last position.
    if (ownerActor) casterAnchor.position = ownerActor->GetPosition();
    return result;
}

void SELFPSIWEAPON::Apply(float, std::uint16_t damageId, std::uint16_t mode) {
    if (mode != 1 || !ownerActor || !context || !context->worldManager) return;
    // The record uses the damageId argument, unlike the custom version of this method, which asks
    // GetPowerDamageId.
    DAMAGEINFO damage(context, ownerActor, weaponId, damageId, damageFactor, shotFlag, 2, 0);
    const kvVector3 at = Raised(ownerActor->GetPosition(), HeightUnit * static_cast<float>(shotFlag));
    // Stamped with lastShotTime rather than the time argument. The radius is 0 and the caster is
    // named explicitly, where RANGEPSIWEAPON passes a radius and no actor.
    context->worldManager->ApplyGlobalForce(lastShotTime, at, nullptr, 1, AggressiveForce(), 0, ownerActor, &damage);
}

// ---- the groups

void PSIGROUPMEMBERS::Clear() {
    // Only the flags are reset. Ids and anchors of the old group remain in the slots, so every
    // reader has to test valid first.
    for (PSIGROUPENTRY& entry : entries) entry.valid = 0;
}

// Clearing comes before the grid test, so a missing world or grid leaves an empty group and not
// the previous one.
void PSIGROUPMEMBERS::Select(HOSTCONTEXT* context, const kvVector3& centre) {
    Clear();
    WORLDGRID* grid = context && context->worldManager ? context->worldManager->GetWorldGrid() : nullptr;
    if (!grid) return;
    WORLDGRIDWA* found[SearchLimit] = {};
    const int count = grid->FindActors(centre, 0, radius, found, SearchLimit);
    std::size_t taken = 0;
    // taken advances only for accepted actors, so the chosen members are packed from the front.
    // The loop ends when the results run out or the slots are full, whichever is first.
    for (int i = 0; i < count && taken < entries.size(); ++i) {
        auto* actor = found[i] ? dynamic_cast<BASEWORLDACTOR*>(found[i]->owner) : nullptr;
        // Entries whose owner is not a world actor fail the cast and are passed over. The mask
        // drops an actor if any one of its bits matches: 0x31 is 0x01, 0x10 and 0x20, so a type
        // mask of 0x12 is skipped because of 0x10, while 0x02 is kept.
        if (!actor || (actor->GetTypeMask() & SkippedTypes)) continue;
        PSIGROUPENTRY& entry = entries[taken++];
        entry.valid = 1;
        entry.actorId = actor->GetId();
        entry.anchor.position = actor->GetPosition();
        entry.anchor.position.Y += AnchorHeight;
    }
}

// Copies ids only and stops at the slot count even if the group claims more. The anchors still
// hold old positions afterwards, so callers run Follow next.
void PSIGROUPMEMBERS::Take(const PSIGROUP& group) {
    Clear();
    for (std::size_t i = 0; i < group.count && i < entries.size(); ++i) {
        entries[i].valid = 1;
        entries[i].actorId = group.ids[i];
    }
}

// Closes gaps left by dropped members: if only slots 0 and 2 are valid, their ids come out at
// positions 0 and 1.
PSIGROUP PSIGROUPMEMBERS::Valid() const {
    PSIGROUP group;
    for (const PSIGROUPENTRY& entry : entries)
        if (entry.valid) group.ids[group.count++] = entry.actorId;
    return group;
}

void PSIGROUPMEMBERS::Follow(HOSTCONTEXT* context, bool drop) {
    for (PSIGROUPENTRY& entry : entries) {
        if (!entry.valid) continue;
        BASEWORLDACTOR* actor = psifamilies_Actor(context, entry.actorId);
        if (!actor) {
            // Without drop, a missing actor stays in the group with its last anchor and is looked
            // up again next time. With drop it is out until the next Select or Take.
            if (drop) entry.valid = 0;
            continue;
        }
        entry.anchor.position = actor->GetPosition();
        entry.anchor.position.Y += AnchorHeight;
    }
}

std::size_t PSIGROUPMEMBERS::ValidCount() const {
    std::size_t n = 0;
    for (const PSIGROUPENTRY& entry : entries) n += entry.valid != 0;
    return n;
}

// ---- MTSELFPSIWEAPON

void MTSELFPSIWEAPON::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    // Anchors are moved before the base update, so whatever it draws from them uses this frame's
    // positions. Members are not dropped here, so their visuals can finish at the last place.
    group.Follow(context, false);
    SELFPSIWEAPON::UpdateGfx(time, dt, viewPosition, viewAngles);
}

void MTSELFPSIWEAPON::Release(float time, const kvTransform* transform, std::uint32_t targetId, BYTE targetPart,
                              bool success) {
    // Only the authority searches for members; a mirror gets its group through ReadTargets, and so
    // cannot end up with a different selection of its own.
    if (success && IsAuthority() && ownerActor) {
        // Taken afresh, since the anchor may date from the last Update and the group is searched
        // around it.
        casterAnchor.position = ownerActor->GetPosition();
        sequenceCounter = 0;
        group.Select(context, casterAnchor.position);
    }
    SELFPSIWEAPON::Release(time, transform, targetId, targetPart, success);
}

// Looks at neither the damage id nor the mode: each call delivers to every valid member, with the
// hand as the point of origin.
void MTSELFPSIWEAPON::Apply(float time, std::uint16_t, std::uint16_t) {
    for (const PSIGROUPENTRY& entry : group.Entries())
        if (entry.valid) ApplyToActor(time, entry.actorId, shotFlag, handAnchor.position, AggressiveForce());
}

std::size_t MTSELFPSIWEAPON::WriteTargets(std::span<std::byte> out) { return WritePsiGroup(group.Valid(), out); }

std::size_t MTSELFPSIWEAPON::ReadTargets(std::span<const std::byte> in) {
    std::size_t used = 0;
    const std::optional<PSIGROUP> read = ReadPsiGroup(in, &used);
    if (!read) return 0;
    sequenceCounter = 0;
    group.Take(*read);
    // Take brought only ids, so the anchors are placed now. Actors not known yet on this side stay
    // in the group, and UpdateGfx tries them again.
    group.Follow(context, false);
    return used;
}

// ---- RANGEPSIWEAPON

std::int32_t RANGEPSIWEAPON::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    if (id == WeaponMessage::SetActionMods)
        return TakeActionMods(size, data, "\nRANGEPSIWEAPON - Message 'SetActionMods' received ...", 0, 1, 2);
    return PSIWEAPON::HandleMessage(id, size, data);
}

// Leaves areaAnchor unchanged on failure, so callers must go by the result and not by the anchor.
bool RANGEPSIWEAPON::FindArea(const kvTransform& transform, std::uint32_t targetId) {
    kvWorld* world = psifamilies_World(context);
    if (!world) return false;
    const kvVector3 from = transform.Translation;
    kvVector3 aimed;
    // A known target is aimed at directly, whatever the distance; Release does the range test.
    // Otherwise the aim lies at full range ahead: from (0, 50, 0) facing (0, 0, -1) with range 500
    // it is (0, 50, -500).
    if (BASEWORLDACTOR* target = FindActor(targetId)) {
        aimed = target->GetPosition();
    } else {
        kvVector3 forward;
        kvTransform_GetForward(&transform, &forward);
        aimed = {from.X + forward.X * range, from.Y + forward.Y * range, from.Z + forward.Z * range};
    }
    // A box 6 units wide on each axis is swept instead of a thin ray, so the power also catches on
    // things it would narrowly miss.
    const kvVector3 low{-psifamilies_BoxHalf, -psifamilies_BoxHalf, -psifamilies_BoxHalf};
    const kvVector3 high{psifamilies_BoxHalf, psifamilies_BoxHalf, psifamilies_BoxHalf};
    psifamilies_Skip skip{ownerActor};
    kvCollisionInfo hit{};
    if (!kvWorld_Collision(world, &low, &high, &from, &aimed, psifamilies_Contents, psifamilies_BoxCollide,
                           psifamilies_UserFlags, &psifamilies_Skip::Test, &skip, &hit))
        return false;
    areaAnchor.position = hit.Impact;
    return true;
}

void RANGEPSIWEAPON::Release(float time, const kvTransform* transform, std::uint32_t targetId, BYTE targetPart,
                             bool success) {
    // The flag is read and cleared at once, so an area from a message serves exactly one release,
    // even one that fails. The next release without a message has to find its own area.
    const bool told = areaFromMessage != 0;
    areaFromMessage = 0;
    if (success && !told) {
        if (!transform || !FindArea(*transform, static_cast<std::uint32_t>(shotTarget)))
            success = false;
        else if (ownerActor && range < psifamilies_Distance(ownerActor->GetPosition(), areaAnchor.position))
            success = false;
    }
    PSIWEAPON::Release(time, transform, targetId, targetPart, success);
}

void RANGEPSIWEAPON::Apply(float time, std::uint16_t, std::uint16_t) {
    if (!context || !context->worldManager) return;
    // A non-zero custom shot replaces the area damage: the shot is created at the area and carries
    // the damage id itself.
    if (const std::uint16_t shot = CustomShotId()) {
        kvVector3 towards{0, 0, 0};
        if (ownerActor) {
            const kvVector3& at = ownerActor->GetPosition();
            // Points from the area back to the caster: with the caster at x 100 and the area at x
            // 400 the difference is -300, which normalizes to -1.
            towards = {at.X - areaAnchor.position.X, at.Y - areaAnchor.position.Y, at.Z - areaAnchor.position.Z};
            kvVector3_Normalize(&towards);
        }
        CreateCustomShot(shot, time, areaAnchor.position, towards, GetPowerDamageId(), damageFactor, 0, shotFlag, 1.0f);
        return;
    }
    DAMAGEINFO damage(context, ownerActor, weaponId, GetPowerDamageId(), damageFactor, shotFlag, 1, 0);
    // Converting a float outside the integer's range is undefined, so only values between 0 and
    // 2.0e9 are converted and the rest give 0. The fraction is cut off: 512.7 becomes 512.
    const auto radius = range > 0.0f && range < 2.0e9f ? static_cast<std::int32_t>(range) : 0;
    context->worldManager->ApplyGlobalForce(time, areaAnchor.position, nullptr, 1, psifamilies_AreaForce, radius,
                                            &damage);
}

std::size_t RANGEPSIWEAPON::WriteTargets(std::span<std::byte> out) { return WritePsiPoint(areaAnchor.position, out); }

std::size_t RANGEPSIWEAPON::ReadTargets(std::span<const std::byte> in) {
    const std::optional<kvVector3> point = ReadPsiPoint(in);
    if (!point) return 0;
    areaAnchor.position = *point;
    // Tells the next Release to trust this point and skip its own cast, so the message has to be
    // read before that release.
    areaFromMessage = 1;
    return PsiMessage::PointSize;
}

// ---- MTRANGEPSIWEAPON

bool MTRANGEPSIWEAPON::Update(float time, float dt, const kvVector3& position, const kvVector3& angles) {
    const bool result = RANGEPSIWEAPON::Update(time, dt, position, angles);
    // Here members whose actor is gone are dropped, so they are neither written nor hit
    // afterwards. This happens only while the base update reports true.
    if (result) group.Follow(context, true);
    return result;
}

void MTRANGEPSIWEAPON::Release(float time, const kvTransform* transform, std::uint32_t targetId, BYTE targetPart,
                               bool success) {
    // Cleared because this family does not use the flag: a mirror simply never casts for an area.
    areaFromMessage = 0;
    if (success && IsAuthority()) {
        if (transform && FindArea(*transform, static_cast<std::uint32_t>(shotTarget)))
            group.Select(context, areaAnchor.position);
        else
            success = false;
    }
    // Skips RANGEPSIWEAPON::Release, which would cast a second time on the authority and make a
    // mirror's release depend on a cast of its own.
    PSIWEAPON::Release(time, transform, targetId, targetPart, success);
}

void MTRANGEPSIWEAPON::Apply(float time, std::uint16_t, std::uint16_t mode) {
    if (mode != 1) return;
    // Force goes out from the area's anchor, not from the hand as in the group around the caster.
    for (const PSIGROUPENTRY& entry : group.Entries())
        if (entry.valid) ApplyToActor(time, entry.actorId, shotFlag, areaAnchor.position, 10);
}

std::size_t MTRANGEPSIWEAPON::WriteTargets(std::span<std::byte> out) {
    return WritePsiAreaGroup(areaAnchor.position, group.Valid(), out);
}

std::size_t MTRANGEPSIWEAPON::ReadTargets(std::span<const std::byte> in) {
    // Emptied before reading, so a block without a usable group leaves no members of the last shot
    // behind.
    group.Clear();
    sequenceCounter = 0;
    const PSIAREAGROUP read = ReadPsiAreaGroup(in);
    // A missing point keeps the former area, while the group is replaced regardless.
    if (read.point) areaAnchor.position = *read.point;
    group.Take(read.group);
    group.Follow(context, false);
    // Reports the whole span as used, whatever could be read from it, so nothing placed after this
    // block would be left for the caller.
    return in.size();
}

// ---- the scripted effect

PSISCRIPTEDEFFECT::PSISCRIPTEDEFFECT(HOSTCONTEXT* context, const char* name) : context(context) {
    // Any missing piece, including effects being switched off or an empty name, leaves effect
    // null. The trigger methods then do nothing, so the weapons need no test of their own.
    if (!context || !context->effectsOn || !context->effectScripts || !name || !*name) return;
    effect = context->effectScripts->CreateEffect(name);
}

PSISCRIPTEDEFFECT::~PSISCRIPTEDEFFECT() {
    // The handle belongs to this object alone; copying is deleted in the class so that it cannot
    // be freed twice.
    if (effect && context && context->effectScripts) context->effectScripts->FreeEffect(effect);
}

void PSISCRIPTEDEFFECT::Trigger(float start, float duration, const kvVector3& from, const kvVector3& to) {
    if (!effect) return;
    kvVector3 direction{to.X - from.X, to.Y - from.Y, to.Z - from.Z};
    kvVector3_Normalize(&direction);
    // context and effectScripts need no test here, because effect is only set when both were
    // present in the constructor.
    context->effectScripts->TriggerEffect(effect, start, duration, from, to, direction);
}

void PSISCRIPTEDEFFECT::TriggerAlong(float start, float duration, const kvVector3& at, const kvVector3& angles) {
    if (!effect) return;
    kvVector3 direction{0, 0, 0};
    // Only the X and Y angles shape the direction; Z is not used.
    AnglesToDirection(angles.X, angles.Y, &direction);
    context->effectScripts->TriggerEffect(effect, start, duration, at, at, direction);
}

// ---- the custom powers

#define PSIFAMILIES_CUSTOM_CTOR(CLASS, FAMILY)                                                              \
    CLASS::CLASS(HOSTCONTEXT* context, std::span<const std::byte> record, float)                            \
        : FAMILY(psifamilies_TypeId(record), context, psifamilies_Owner(record)),                           \
          script(context, stats->fireEffect) {}

// The family base is built first, which is what makes stats available for the effect name when
// script is constructed. The creation time argument is accepted but not used.
PSIFAMILIES_CUSTOM_CTOR(CUSTOMTARGETPSIWEAPON, TARGETPSIWEAPON)
PSIFAMILIES_CUSTOM_CTOR(CUSTOMSELFTARGETPSIWEAPON, SELFTARGETPSIWEAPON)
PSIFAMILIES_CUSTOM_CTOR(CUSTOMSELFPSIWEAPON, SELFPSIWEAPON)
PSIFAMILIES_CUSTOM_CTOR(CUSTOMMTSELFPSIWEAPON, MTSELFPSIWEAPON)
PSIFAMILIES_CUSTOM_CTOR(CUSTOMRANGEPSIWEAPON, RANGEPSIWEAPON)
PSIFAMILIES_CUSTOM_CTOR(CUSTOMMTRANGEPSIWEAPON, MTRANGEPSIWEAPON)

#undef PSIFAMILIES_CUSTOM_CTOR

namespace {

// The cylinder both single-target custom powers draw at the target.
std::unique_ptr<PSICYLINDER> psifamilies_TargetCylinder(HOSTCONTEXT* context, void* owner, const PSIANCHOR* at,
                                                        const float* colour, float level) {
    // The row's colour supplies three components and the fourth is fixed at 200. The size argument
    // grows with the power level: level 0 gives 16, level 1 gives 48 and level 2 gives 80.
    const float c[4] = {colour[0], colour[1], colour[2], 200.0f};
    return std::make_unique<PSICYLINDER>(context, owner, at, c, 6, 11, 32.0f, 1.0f, level * 32.0f + 16.0f, 2.0f,
                                         false);
}

}  // namespace

void CUSTOMTARGETPSIWEAPON::SetPhase(BYTE next) {
    TARGETPSIWEAPON::SetPhase(next);
    // CustomPhase must stay on the left: it has to run on every phase change, and the type test in
    // front would skip it for other types.
    if (CustomPhase(next) &&
        stats->type == 8)
        AddGfx(psifamilies_TargetCylinder(context, this, &targetAnchor, stats->fxColor, powerLevel));
}

void CUSTOMTARGETPSIWEAPON::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    TARGETPSIWEAPON::UpdateGfx(time, dt, viewPosition, viewAngles);
    // Triggered again on each frame of the discharge, so the effect follows both anchors, and it
    // stops as soon as the target can no longer be found.
    if (phase == PsiPhase::Discharging && FindActor(static_cast<std::uint32_t>(shotTarget)))
        script.Trigger(0.0f, 1.0f, handAnchor.position, targetAnchor.position);
}

void CUSTOMSELFTARGETPSIWEAPON::SetPhase(BYTE next) {
    SELFTARGETPSIWEAPON::SetPhase(next);
    if (!CustomPhase(next))
        return;
    if (!FindActor(static_cast<std::uint32_t>(shotTarget))) return;
    // The script is preferred and the cylinder is the fallback when no effect was made. Both are
    // started once, on the phase change, and not on each frame.
    if (script.Present())
        script.Trigger(0.0f, 1.0f, handAnchor.position, targetAnchor.position);
    else
        AddGfx(psifamilies_TargetCylinder(context, this, &targetAnchor, stats->fxColor, powerLevel));
}

void CUSTOMSELFPSIWEAPON::SetPhase(BYTE next) {
    SELFPSIWEAPON::SetPhase(next);
    CustomPhase(next);
}

void CUSTOMSELFPSIWEAPON::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    SELFPSIWEAPON::UpdateGfx(time, dt, viewPosition, viewAngles);
    // The start time wraps every second, so the effect loops while charging: at time 12.75 it
    // starts at 0.75 and covers the length of this frame.
    if (phase == PsiPhase::Charging) script.TriggerAlong(std::fmod(time, 1.0f), dt, viewPosition, viewAngles);
}

// Replaces the inherited delivery: it starts from the hand anchor, uses the time argument and
// takes its damage id from GetPowerDamageId. A custom shot, if there is one, is created in place
// of the direct damage.
void CUSTOMSELFPSIWEAPON::Apply(float time, std::uint16_t, std::uint16_t mode) {
    if (mode != 1 || !ownerActor || !context || !context->worldManager) return;
    if (const std::uint16_t shot = CustomShotId()) {
        const kvVector3 ahead{0, 0, -1};  // pitch and yaw 0
        CreateCustomShot(shot, time, handAnchor.position, ahead, GetPowerDamageId(), damageFactor, ownerActor->GetId(),
                         shotFlag, range);
        return;
    }
    DAMAGEINFO damage(context, ownerActor, weaponId, GetPowerDamageId(), damageFactor, shotFlag, 2, 0);
    context->worldManager->ApplyGlobalForce(time, handAnchor.position, nullptr, 1, AggressiveForce(), 0, ownerActor,
                                            &damage);
}

void CUSTOMMTSELFPSIWEAPON::SetPhase(BYTE next) {
    MTSELFPSIWEAPON::SetPhase(next);
    CustomPhase(next);
}

void CUSTOMMTSELFPSIWEAPON::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    MTSELFPSIWEAPON::UpdateGfx(time, dt, viewPosition, viewAngles);
    if (phase != PsiPhase::Discharging) return;
    // One effect handle is triggered once per valid member, giving a separate line from the hand
    // to each of them.
    for (const PSIGROUPENTRY& entry : group.Entries())
        if (entry.valid) script.Trigger(0.0f, 1.0f, handAnchor.position, entry.anchor.position);
}

void CUSTOMRANGEPSIWEAPON::SetPhase(BYTE next) {
    RANGEPSIWEAPON::SetPhase(next);
    CustomPhase(next);
}

void CUSTOMRANGEPSIWEAPON::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    RANGEPSIWEAPON::UpdateGfx(time, dt, viewPosition, viewAngles);
    // Drawn from the hand to the area on each discharging frame; without a script the call does
    // nothing.
    if (phase == PsiPhase::Discharging) script.Trigger(0.0f, 1.0f, handAnchor.position, areaAnchor.position);
}

void CUSTOMMTRANGEPSIWEAPON::SetPhase(BYTE next) {
    MTRANGEPSIWEAPON::SetPhase(next);
    CustomPhase(next);
}

void CUSTOMMTRANGEPSIWEAPON::UpdateGfx(float time, float dt, const kvVector3& viewPosition,
                                       const kvVector3& viewAngles) {
    MTRANGEPSIWEAPON::UpdateGfx(time, dt, viewPosition, viewAngles);
    if (phase != PsiPhase::Discharging) return;
    // First the line from the hand to the area, then one from the area to each member, so a group
    // of three makes four triggers per frame.
    script.Trigger(0.0f, 1.0f, handAnchor.position, areaAnchor.position);
    for (const PSIGROUPENTRY& entry : group.Entries())
        if (entry.valid) script.Trigger(0.0f, 1.0f, areaAnchor.position, entry.anchor.position);
}
