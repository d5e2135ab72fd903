/*
 * Runs ground fields: it reads a spawn or state record into one argument set, builds the field
 * from it, then on each step pulses damage and counts the lifetime down until removal is queued.
 * The base step links the field into the world grid and hits players in sight; most leaves call it
 * first and then add a faster pulse through the shared leafTimer. The custom field checks its
 * bound actor before it lets the base step run. State goes out through the virtual WriteState and
 * comes back through the virtual ReadState, so one send and receive path serves both record
 * lengths.
 */
#include "worldactor/shot/fieldshot.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/World/collision.h"
#include "fx/fxscriptmgr.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/shotrandom.h"

namespace {

// These three sight settings serve both the base pulse and the placing of the custom field's
// instances, so what shields a player also stops an instance from moving there.
constexpr std::uint32_t fieldshot_SightContents = 0x43;
constexpr std::int32_t fieldshot_SightCollide = 2;
constexpr std::uint32_t fieldshot_SightUsers = 0xFFFFFFFFu;
constexpr BYTE fieldshot_BaseKind = 2;
// The poison and fire leaves pulse with this kind as well as the earthquake, so a change here
// reaches all of them.
constexpr BYTE fieldshot_QuakeKind = 3;
constexpr BYTE fieldshot_StunKind = 2;
// The spark and flame bursts start this far below the field's position; the poison smoke starts at
// the position itself.
constexpr float fieldshot_LookDrop = 5.0f;
constexpr std::uint16_t fieldshot_FlameKind = 25, fieldshot_BigFlameKind = 26, fieldshot_SparkKind = 23,
                        fieldshot_SmokeKind = 7;

}  // namespace

// What a record gives the field, whichever form it came in.
struct FIELDSHOTARGS {
    std::uint16_t shotId = 0;
    float factor = 0.0f;
    std::uint16_t weaponId = 0;
    kvVector3 position{0, 0, 0};
    float scale = 0.0f;
    float lifetime = 0.0f;
    float stateFactor = 0.0f;  // the state form keeps 0
    // Kept apart from shotId, which may hold a leaf's fixed id instead.
    std::uint16_t recordShotId = 0;
    std::uint32_t boundActorId = SHOTFIELDRECORD::NoOwner;
    // True only for the spawn form; it decides whether the constructor sets bit 0 of the type
    // mask.
    bool spawnForm = false;
};

namespace {

// Tries the spawn form first and the state form second, and throws when neither reads. It runs
// while the delegating constructor's arguments are evaluated, so a bad record throws before any
// SHOT base has been built.
FIELDSHOTARGS fieldshot_Read(SHOTRECORDBYTES record, std::int32_t fixedShotId) {
    FIELDSHOTARGS out;
    SHOTFIELDRECORD spawn;
    SHOTFIELDSTATERECORD state;
    if (ReadShotRecord(record, &spawn)) {
        out.factor = spawn.factor;
        // The spawn factor fills both values, so the state this field later sends carries the
        // factor it was spawned with.
        out.stateFactor = spawn.factor;
        out.weaponId = spawn.weaponId;
        out.position = spawn.position;
        out.scale = spawn.scale;
        out.lifetime = spawn.lifetime;
        out.recordShotId = spawn.shotId;
        out.boundActorId = spawn.boundActorId;
        out.spawnForm = true;
    } else if (ReadShotRecord(record, &state)) {
        out.factor = state.factor;
        out.weaponId = state.weaponId;
        out.position = state.position;
        out.scale = state.scale;
        out.lifetime = state.lifetime;
        out.recordShotId = state.shotId;
        out.boundActorId = state.boundActorId;
    } else {
        LogMessage("@WFIELDSHOT : corrupt record (%i bytes)", static_cast<int>(record.size()));
        throw EXCEPTION("FIELDSHOT : corrupt record (%d bytes)", static_cast<int>(record.size()));
    }
    // ShotIdFromRecord (-1) takes the id in the record; any other value wins over it. Poison
    // passes 16 and gets shot id 16 whatever the record says.
    out.shotId = fixedShotId == FIELDSHOT::ShotIdFromRecord ? out.recordShotId : static_cast<std::uint16_t>(fixedShotId);
    return out;
}

// Answers null for a null node and for an owner that is not a BASEWORLDACTOR; both pulses skip
// such entries.
BASEWORLDACTOR* fieldshot_Owner(WORLDGRIDWA* node) {
    return node ? dynamic_cast<BASEWORLDACTOR*>(node->owner) : nullptr;
}

// Makes the draw a float before it is divided: a draw of 7 over 20 gives 0.35, where integers
// would give 0.
float fieldshot_Unit(std::int32_t value) { return static_cast<float>(value); }

}  // namespace

// ---- construction

FIELDSHOT::FIELDSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record, std::int32_t shotId, std::uint16_t classId)
    : FIELDSHOT(context, classId, fieldshot_Read(record, shotId)) {}

FIELDSHOT::FIELDSHOT(HOSTCONTEXT* context, std::uint16_t classId, const FIELDSHOTARGS& args)
    : SHOT(context, args.shotId, args.factor, 0, args.weaponId), classId(classId) {
    position = args.position;
    velocity = kvVector3{0, 0, 0};
    lifetime = args.lifetime;
    stateFactor = args.stateFactor;
    fieldScale = args.scale;
    // Needs info, so it can only run once the SHOT base is built. A scale of 1.5 on a row radius
    // of 100 gives a field radius of 150.
    fieldRadius = fieldScale * info->radius;
    pulseTimer = FirstPulse;
    recordShotId = args.recordShotId;
    // The arguments are gone once this constructor ends, so the bound id is stored for the custom
    // field's constructor to pick up.
    recordBoundActorId = args.boundActorId;
    // As the launched range shots: a field the authority made carries bit 0.
    if (args.spawnForm) SetTypeMask(static_cast<std::uint16_t>(GetTypeMask() | 1));
}

// ---- the step

void FIELDSHOT::Update(float time, float step) {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    WORLDGRID* grid = manager ? manager->GetWorldGrid() : nullptr;
    // Linked anew on each step before the search, so the grid follows a field whose position was
    // changed by a state update or by the custom field's movement.
    if (grid) grid->LinkActor(GetGridNode(), 0.0f, position);

    pulseTimer -= step;
    // Strictly below zero, so a step that lands exactly on 0 waits for the next one. At most one
    // pulse falls in a step, however long the step is.
    if (pulseTimer < 0.0f) {
        WORLDGRIDWA* found[PulseTargets] = {};
        const int count = grid ? grid->FindActorsSorted(position, WATYPE_PLAYER, fieldRadius, found, PulseTargets) : 0;
        if (count > 0) {
            // One damage record serves all hits of this pulse. A damageFactor of 2 becomes 12
            // here, while the leaf pulse uses the factor as it is.
            DAMAGEINFO damage(context, GetApplier(GetShooter()), weaponId, damageId, damageFactor * PulseFactor, 0,
                              fieldshot_BaseKind, 0);
            kvWorld* world = EngineWorld();
            // Both ends of the sight line are raised by 50, so it does not run along the ground.
            const kvVector3 from{position.X, position.Y + SightRaise, position.Z};
            for (int i = 0; i < count; ++i) {
                BASEWORLDACTOR* actor = fieldshot_Owner(found[i]);
                if (!actor) continue;
                const kvVector3& at = actor->GetPosition();
                // A player exactly 160 above or below is already out of reach. The negated form
                // also skips a height that is not a number.
                if (!(std::fabs(at.Y - position.Y) < HeightReach)) continue;
                const kvVector3 to{at.X, at.Y + SightRaise, at.Z};
                // A collision between field and player means cover, and the player is skipped.
                // Without an engine world there is no sight test and everyone in reach is hit.
                kvCollisionInfo hit{};
                if (world && kvWorld_Collision(world, nullptr, nullptr, &from, &to, fieldshot_SightContents,
                                               fieldshot_SightCollide, fieldshot_SightUsers, nullptr, nullptr, &hit))
                    continue;
                manager->ApplyGlobalForce(time, position, nullptr, 1, PulseForce, 0, actor, &damage);
            }
        }
        // Set to the full interval, not added to, so an overshoot is dropped: a timer at -0.2
        // still waits 3 s. It restarts even when nobody was found.
        pulseTimer = PulseInterval;
    }

    lifetime -= step;
    // Removal is only queued, so a leaf's own pulse can still run later in this same step.
    if (lifetime < 0.0f) QueueRemoval();
}

// Unlike the base pulse, it tests neither height nor sight: whatever the grid finds within the
// radius is hit, apart from the untouchable types.
void FIELDSHOT::LeafPulse(float time, float step, std::uint16_t pulseDamageId, BYTE damageType, bool needShooter) {
    leafTimer -= step;
    if (!(leafTimer < 0.0f)) return;
    // Restarted before the grid is checked, so a step without a grid costs this pulse and the next
    // try comes an interval later.
    leafTimer = LeafInterval;
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    WORLDGRID* grid = manager ? manager->GetWorldGrid() : nullptr;
    if (!grid) return;
    WORLDGRIDWA* found[LeafTargets] = {};
    const int count = grid->FindActors(position, 0, fieldRadius, found, LeafTargets);
    // Hits may remove actors: ids first, each looked up again before it is hit.
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < count; ++i) {
        BASEWORLDACTOR* actor = fieldshot_Owner(found[i]);
        if (actor && !(actor->GetTypeMask() & UntouchableTypes)) ids.push_back(actor->GetId());
    }
    for (const std::uint32_t actorId : ids) {
        BASEWORLDACTOR* actor = manager->GetActor(actorId);
        if (!actor) continue;
        // Looked up again for each target, since an earlier hit in this loop may have removed the
        // shooter.
        BASEWORLDACTOR* shooter = GetShooter();
        if (needShooter && !shooter) continue;
        DAMAGEINFO damage(context, shooter, weaponId, pulseDamageId, damageFactor, 0, damageType, 0);
        // A copy, so the point stays valid if the hit removes the actor.
        const kvVector3 at = actor->GetPosition();
        manager->ApplyGlobalForce(time, at, nullptr, 1, PulseForce, 0, actor, &damage);
    }
}

// Spreads over a square of side twice the radius, so points near its corners lie outside the hit
// circle. With a radius of 200, a draw of 500 gives an offset of 100.
kvVector3 FIELDSHOT::RandomPoint(float height) const {
    SHOTVISUALRANDOM& random = SHOTVISUALRANDOM::Get();
    const float x = fieldshot_Unit(random.Between(-1000, 1000)) * fieldRadius / 1000.0f;
    const float z = fieldshot_Unit(random.Between(-1000, 1000)) * fieldRadius / 1000.0f;
    return {position.X + x, height, position.Z + z};
}

// ---- state

SHOTFIELDSTATERECORD FIELDSHOT::StateRecord() const {
    // The shot id and bound id keep the record's defaults here; a writer of the long form must
    // fill them in itself.
    SHOTFIELDSTATERECORD state;
    state.position = position;
    state.factor = stateFactor;
    state.scale = fieldScale;
    state.lifetime = lifetime;
    state.weaponId = weaponId;
    return state;
}

// Makes no room check of its own: both WriteState versions test the room before they call it.
std::int32_t FIELDSHOT::CopyState(const std::vector<std::byte>& bytes, BYTE* out) {
    std::memcpy(out, bytes.data(), bytes.size());
    return static_cast<std::int32_t>(bytes.size());
}

std::int32_t FIELDSHOT::WriteState(BYTE* out, std::int32_t room) {
    if (!out || room < static_cast<std::int32_t>(SHOTFIELDSTATERECORD::Size)) return 0;
    return CopyState(WriteShotRecord(StateRecord(), false), out);
}

std::int32_t FIELDSHOT::ReadState(const BYTE* record, std::int32_t size) {
    constexpr auto n = static_cast<std::int32_t>(SHOTFIELDSTATERECORD::Size);
    // A longer record is accepted, and only its first Size bytes are read.
    if (!record || size < n) return 0;
    SHOTFIELDSTATERECORD state;
    // Only the common part is read; the weapon id and a custom tail stay as they are.
    if (!ReadShotRecord(SHOTRECORDBYTES(reinterpret_cast<const std::byte*>(record), SHOTFIELDSTATERECORD::Size),
                        &state)) {
        LogMessage("@WFIELDSHOT : state record refused (position not finite), ID :%u", id);
        return 0;
    }
    // Reached only after the whole record has been read, so a refused one leaves the field
    // unchanged.
    position = state.position;
    stateFactor = state.factor;
    fieldScale = state.scale;
    lifetime = state.lifetime;
    return n;
}

bool FIELDSHOT::OnUpdateMessage(NETMESSAGE* message) {
    std::int32_t size = 0;
    // A message that yields no state is passed over, and the answer is still true.
    if (const BYTE* state = UpdateState(message, &size)) ReadState(state, size);
    return true;
}

bool FIELDSHOT::SendUpdate(BYTE station) {
    BYTE state[64] = {};
    // WriteState is virtual, so a custom field sends its 23 bytes and the others 17; the 64-byte
    // buffer holds either.
    SendState(station, classId, state, WriteState(state, static_cast<std::int32_t>(sizeof state)), UpdateFlags);
    return true;
}

// ---- the leaves

POISONFIELDSHOT::POISONFIELDSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record)
    : FIELDSHOT(context, record, FixedShotId, TypeId) {
    // The timer defaults to 0, which would fire the pulse on the first step; this delays it by
    // half a second. The other pulsing leaves do the same.
    leafTimer = LeafInterval;
}

void POISONFIELDSHOT::Update(float time, float step) {
    FIELDSHOT::Update(time, step);
    // Passes its own damage id in place of the shot's damageId, which the other leaves use.
    LeafPulse(time, step, PulseDamageId, fieldshot_QuakeKind, true);
}

void POISONFIELDSHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    if (!EffectsOn() || !context->worldManager) return;
    const float colour[4] = {180, 220, 120, 160};
    context->worldManager->AddParticles(fieldshot_SmokeKind, RandomPoint(position.Y), kvVector3{0, 1, 0}, colour,
                                        0.6f, 1000, 0.0f);
}

STUNFIELDSHOT::STUNFIELDSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record)
    : FIELDSHOT(context, record, FixedShotId, TypeId) {
    leafTimer = LeafInterval;
}

void STUNFIELDSHOT::Update(float time, float step) {
    FIELDSHOT::Update(time, step);
    LeafPulse(time, step, damageId, fieldshot_StunKind, true);
}

namespace {

// Six particles about a point of the field square, each moved on by its own horizontal
// velocity first.
void fieldshot_Burst(WORLDMGR* manager, kvVector3 point, const float colour[4], bool flames) {
    // The point is passed by value and carried from one particle to the next, so the six form a
    // short random walk and the caller's point stays put.
    SHOTVISUALRANDOM& random = SHOTVISUALRANDOM::Get();
    for (int i = 0; i < 6; ++i) {
        const kvVector3 velocity{fieldshot_Unit(random.Between(-16, 16)), fieldshot_Unit(random.Between(-16, 112)),
                                 fieldshot_Unit(random.Between(-16, 16))};
        // Reach stays within 0.125 either way, so at a speed of 16 a particle shifts by at most 2
        // on each axis.
        const float reach = fieldshot_Unit(random.Between(-32, 32)) / 256.0f;
        point.X += velocity.X * reach;
        point.Z += velocity.Z * reach;
        // Flames turn big about one time in three and then get 600 in place of 400. Sparks skip
        // this draw altogether.
        if (flames && random.Below(3) == 0)
            manager->AddParticles(fieldshot_BigFlameKind, point, velocity, colour, 2.1f, 600, 0.0f);
        else
            manager->AddParticles(flames ? fieldshot_FlameKind : fieldshot_SparkKind, point, velocity, colour, 2.1f,
                                  400, 0.0f);
    }
}

}  // namespace

void STUNFIELDSHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    if (!EffectsOn() || !context->worldManager) return;
    const float colour[4] = {100, 100, 255, 250};
    fieldshot_Burst(context->worldManager, RandomPoint(position.Y - fieldshot_LookDrop), colour, false);
}

EARTHQUAKESHOT::EARTHQUAKESHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record)
    : EARTHQUAKESHOT(context, record, FixedShotId, TypeId) {}

// Lets a derived field reuse this step under its own shot id and class id, as METEORSTORMSHOT
// does.
EARTHQUAKESHOT::EARTHQUAKESHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record, std::uint16_t shotId,
                               std::uint16_t classId)
    : FIELDSHOT(context, record, shotId, classId) {
    leafTimer = LeafInterval;
}

void EARTHQUAKESHOT::Update(float time, float step) {
    FIELDSHOT::Update(time, step);
    // Needs no shooter: the pulses go on after the shooter has left, then with no applier.
    LeafPulse(time, step, damageId, fieldshot_QuakeKind, false);
}

METEORSTORMSHOT::METEORSTORMSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record)
    : EARTHQUAKESHOT(context, record, FixedShotId, TypeId) {}

FIREFIELDSHOT::FIREFIELDSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record)
    : FIELDSHOT(context, record, FixedShotId, TypeId) {
    leafTimer = LeafInterval;
}

void FIREFIELDSHOT::Update(float time, float step) {
    FIELDSHOT::Update(time, step);
    LeafPulse(time, step, damageId, fieldshot_QuakeKind, true);
}

void FIREFIELDSHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    if (!EffectsOn() || !context->worldManager) return;
    const float colour[4] = {255, 128, 100, 250};
    fieldshot_Burst(context->worldManager, RandomPoint(position.Y - fieldshot_LookDrop), colour, true);
}

// ---- the custom field

CUSTOMFIELDSHOT::CUSTOMFIELDSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record)
    : FIELDSHOT(context, record, ShotIdFromRecord, TypeId) {
    boundActorId = recordBoundActorId;
    // Taken from the radius before it grows, so the order of these two lines matters: a radius of
    // 100 gives a spread of 250 and then a field radius of 130.
    spread = SpreadFactor * fieldRadius;
    fieldRadius *= RadiusGrowth;
    // Done before the early return, so instance positions are valid even when no effects are made.
    places.fill(position);
    if (!EffectsOn() || !context->effectScripts) return;
    // Stays null when effects are off, and that is how the destructor and PreRender know there is
    // nothing to free or draw.
    scripts = context->effectScripts;
    SHOTVISUALRANDOM& random = SHOTVISUALRANDOM::Get();
    for (int i = 0; i < Instances; ++i) {
        const auto n = static_cast<std::size_t>(i);
        instances[n] = scripts->CreateEffect(info->frameFx);
        // A field without a spread keeps its instances on itself.
        if (spread >= 1.0f)
            places[n] = kvVector3{position.X + fieldshot_Unit(random.Between(-32, 32)), position.Y,
                                  position.Z + fieldshot_Unit(random.Between(-32, 32))};
    }
}

CUSTOMFIELDSHOT::~CUSTOMFIELDSHOT() {
    // A registry that went first took its instances with it.
    if (!scripts || !context || context->effectScripts != scripts) return;
    for (FXHANDLE*& instance : instances) {
        scripts->FreeEffect(instance);
        instance = nullptr;
    }
}

void CUSTOMFIELDSHOT::Update(float time, float step) {
    SetClock(GetClock() + step);
    // Moved before the base step, so the grid link and the pulse use the new position.
    position = kvVector3{position.X + velocity.X * step, position.Y + velocity.Y * step,
                         position.Z + velocity.Z * step};
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    // Only the low 10 bits name the actor: a bound id of 5125 looks up actor 5. Without a manager
    // the field ends as well.
    if (!manager || !manager->GetActor(boundActorId & OwnerBits)) {
        // A negative lifetime stops PreRender from drawing while the removal is pending, and the
        // return below skips the pulse of this step.
        lifetime = -1.0f;
        QueueRemoval();
        return;
    }
    FIELDSHOT::Update(time, step);
}

void CUSTOMFIELDSHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    if (!EffectsOn() || !scripts || context->effectScripts != scripts || lifetime < 0.0f) return;
    SHOTVISUALRANDOM& random = SHOTVISUALRANDOM::Get();
    kvWorld* world = EngineWorld();
    const kvVector3 from{position.X, position.Y + SightRaise, position.Z};
    // Below a spread of 1 there is no point to pick: every instance stays where it is.
    const auto range = static_cast<std::int32_t>(spread);
    for (int i = 0; i < Instances; ++i) {
        const auto n = static_cast<std::size_t>(i);
        if (!instances[n]) continue;
        // Each instance has about one chance in eight per call to move, so they shift one by one
        // and not all together.
        if (range >= 1 && random.Below(8) == 0) {
            // Centred on the field: with a spread of 250, a draw of 200 lands 75 to the positive
            // side.
            const kvVector3 to{position.X + fieldshot_Unit(random.Below(range)) - spread / 2.0f,
                               position.Y + SightRaise,
                               position.Z + fieldshot_Unit(random.Below(range)) - spread / 2.0f};
            kvCollisionInfo hit{};
            // A blocked point is dropped, and the instance keeps its old place and phase until a
            // later draw succeeds. Without a world any point is taken.
            if (!world || !kvWorld_Collision(world, nullptr, nullptr, &from, &to, fieldshot_SightContents,
                                             fieldshot_SightCollide, fieldshot_SightUsers, nullptr, nullptr, &hit)) {
                // The raised height served only the sight test; the instance itself sits at the
                // field's own height.
                places[n] = kvVector3{to.X, position.Y, to.Z};
                phases[n] = fieldshot_Unit(random.Below(100)) / 20.0f;
            }
        }
        // Only the fraction is passed on, so the effect loops: time 12.7 with phase 0.45 gives
        // 13.15 and a progress of 0.15.
        const float progress = time + phases[n];
        scripts->TriggerEffect(instances[n], progress - std::floor(progress), step, places[n], places[n],
                               kvVector3{0, 1, 0});
    }
}

std::int32_t CUSTOMFIELDSHOT::ReadState(const BYTE* record, std::int32_t size) {
    // Demands the full custom length although the base reads only the common part, so a plain
    // 17-byte state is refused here.
    if (size < static_cast<std::int32_t>(SHOTFIELDSTATERECORD::CustomSize)) return 0;
    return FIELDSHOT::ReadState(record, size);
}

std::int32_t CUSTOMFIELDSHOT::WriteState(BYTE* out, std::int32_t room) {
    if (!out || room < static_cast<std::int32_t>(SHOTFIELDSTATERECORD::CustomSize)) return 0;
    SHOTFIELDSTATERECORD state = StateRecord();
    // StateRecord leaves these two out, and the long form written below carries them, so they must
    // be set first.
    state.shotId = shotId;
    state.boundActorId = boundActorId;
    return CopyState(WriteShotRecord(state, true), out);
}
