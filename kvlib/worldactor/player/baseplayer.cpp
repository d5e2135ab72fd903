// The player actor's life cycle, its frame step and its pre-render step.
#include "worldactor/player/baseplayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/csection.h"
#include "definitions/gameplaysettings.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "host/basefunc.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/weapon/weapon.h"

namespace {

// A setting read as an integer; what no int holds is held at its range (NaN: 0).
std::int32_t baseplayer_Int(float value) {
    // NaN would fail both range tests below and reach the cast, whose result is undefined for it.
    if (!(value == value)) return 0;
    // As a float this constant rounds up to 2147483648, the first value too large for the int, so
    // >= stops exactly what does not fit.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

void baseplayer_PutU16(BYTE* at, std::uint16_t value) {
    at[0] = static_cast<BYTE>(value & 0xFF);
    at[1] = static_cast<BYTE>(value >> 8);
}

}  // namespace

// ---- the appearance record

bool PLAYERAPPEARANCE::Read(std::span<const std::byte> bytes, PLAYERAPPEARANCE* out) {
    // The fields lie at fixed offsets: model ids at 0, selectors at 6, hues at 9, brightness at
    // 12, texture ids at 16 and attachments at 22, the last ending at byte 29. Byte 15 is skipped.
    // Input that is too short leaves *out untouched.
    if (!out || bytes.size() < Size) return false;
    auto byte = [&](std::size_t at) { return static_cast<BYTE>(bytes[at]); };
    auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8); };
    for (std::size_t i = 0; i < 3; ++i) {
        out->modelIds[i] = u16(2 * i);
        out->selectors[i] = byte(6 + i);
        out->hues[i] = byte(9 + i);
        out->brightness[i] = byte(12 + i);
        out->textureIds[i] = u16(16 + 2 * i);
    }
    for (std::size_t i = 0; i < 4; ++i) out->attachments[i] = u16(22 + 2 * i);
    return true;
}

void PLAYERAPPEARANCE::Write(std::byte out[Size]) const {
    // Zeroed first so that byte 15, which no field fills, goes out as 0.
    BYTE bytes[Size] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        baseplayer_PutU16(bytes + 2 * i, modelIds[i]);
        bytes[6 + i] = selectors[i];
        bytes[9 + i] = hues[i];
        bytes[12 + i] = brightness[i];
        baseplayer_PutU16(bytes + 16 + 2 * i, textureIds[i]);
    }
    for (std::size_t i = 0; i < 4; ++i) baseplayer_PutU16(bytes + 22 + 2 * i, attachments[i]);
    std::memcpy(out, bytes, Size);
}

// A tighter layout than Write's: model 0 at 0, selectors at 2, hues at 5, brightness at 8, then
// models 1 and 2 at 11 and 13, 15 bytes in all. Texture ids and attachments are left out; Init
// hands the attachments to the app state as separate values.
void PLAYERAPPEARANCE::WriteBlob(BYTE out[BlobSize]) const {
    baseplayer_PutU16(out, modelIds[0]);
    for (std::size_t i = 0; i < 3; ++i) {
        out[2 + i] = selectors[i];
        out[5 + i] = hues[i];
        out[8 + i] = brightness[i];
    }
    baseplayer_PutU16(out + 11, modelIds[1]);
    baseplayer_PutU16(out + 13, modelIds[2]);
}

// Must mirror WriteBlob's offsets. textureIds and attachments keep their old values, since the
// blob does not carry them.
bool PLAYERAPPEARANCE::ReadBlob(std::span<const BYTE> blob) {
    if (blob.size() < BlobSize) return false;
    auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(blob[at] | blob[at + 1] << 8); };
    modelIds = {u16(0), u16(11), u16(13)};
    for (std::size_t i = 0; i < 3; ++i) {
        selectors[i] = blob[2 + i];
        hues[i] = blob[5 + i];
        brightness[i] = blob[8 + i];
    }
    return true;
}

// ---- construction

BASEPLAYER::BASEPLAYER(HOSTCONTEXT* context, std::uint16_t networkClass) : MOVINGPLAYER(context, networkClass) {
    // Has to come first: it zeroes the fade and both speeds, which are given their starting values
    // below.
    ResetState();
    SetTypeMask(WATYPE_PLAYER);
    fadeState = PlayerFade::In;
    fadeTime = FadeInTime;
    speedFactor = 1.0f;
    motionSpeed = 1.0f;
    seatActorId = 0;
    talkTimer = 0.0f;
}

BASEPLAYER::~BASEPLAYER() {
    ClearTempEffects();
    if (appState) appState->SetBlob(2, nullptr, 0);
    // The effect sprites' handles belong to the effect code, which empties its list.
    while (effectSprites.next) delete effectSprites.next;
    appState.reset();
    playerLog.reset();
    weaponInHand.reset();
    weaponPutAway.reset();
    // Only after both weapons are gone, and only if ResetState got as far as making the lock.
    if (weaponLockMade) DeleteCriticalSection(&weaponLock, __FILE__, __LINE__);
    // The models before the textures they show.
    for (auto& holder : attachments) holder.reset();
    for (auto& holder : holsters) holder.reset();
    body.reset();
    ReleaseTextures();
    ReleaseSpriteSheet();
}

void BASEPLAYER::ResetState() {
    // The lock is made on the first call only, so the rest of the state can be reset again without
    // initializing it twice.
    if (!weaponLockMade) {
        InitCriticalSection(&weaponLock);
        weaponLockMade = true;
    }
    ReloadStepSettings();
    for (auto& holder : attachments) holder.reset();
    attachmentIds.fill(NoId);
    for (auto& holder : holsters) holder.reset();
    holsterIds.fill(NoId);
    holsterOffsets.fill(kvVector3{0, 0, 0});
    holsterAdjustments.fill(0.0f);
    headAttachment = nullptr;
    restBones.fill(kvTransform{});
    ReleaseTextures();
    currentModels.fill(NoId);
    currentSelectors.fill(255);
    currentHues.fill(0);
    currentTextures.fill(NoId);
    modelDirty = false;
    modelFallback = false;
    userMotion.clear();
    userMotionEnd = 0.0f;
    resistanceCap = 0.65f;
    hasWeapon = false;
    dead = false;
    damageIndicator = false;
    talkTimer = 0.0f;
    impostorDrawn = false;
    hidden = false;
    fadeState = 0;
    fadeTime = 0.0f;
    alpha = 255.0f;
    sinkOffset = 0.0f;
    renderPosition = renderAngles = seatAngles = kvVector3{0, 0, 0};
    seatAbsoluteAngles = false;
    lean = previousLean = headPitch = renderEyeHeight = 0.0f;
    lastControl = PLAYERCONTROL{};
    bodyKind = 0;
    speedFactor = 0.0f;
    motionKind = 0;
    stateFlags = sentStateFlags = 0;
    fallPeak = 0.0f;
    turnState = 0;
    turnAngles[0] = turnAngles[1] = 0.0f;
    turnStart = 0.0f;
    movementSpeed = 0.0f;
    lastFoot = 0;
    stepPending = stepFlag = stepsEnabled = false;
    lastStepTime = 0.0f;
    lastStepVariant = 0;
    waterDepth = 0.0f;
    motionClock = 0.0f;
    motionSpeed = 0.0f;
    fallsBackwards = 0;
    resistances = nullptr;
    psiReleased = message288 = false;
    lastShotTime = lastShotClock = 0.0f;
    weaponId = weaponKind = 0;
    clearingEffects = false;
    positionLocked = false;
    spawnKind = 0;
    currentTime = 0.0f;
}

// Run by ResetState and again by Respawn, so a setting changed in between counts from the next
// respawn.
void BASEPLAYER::ReloadStepSettings() {
    groundStep = baseplayer_Int(GPS::Entry320.Get(1.0f));
    secondStep = baseplayer_Int(GPS::Entry325.Get(1.0f));
}

void BASEPLAYER::SetAppState(std::unique_ptr<BASEAPPMGR> manager) { appState = std::move(manager); }

bool BASEPLAYER::EffectsOn() const { return context && context->effectsOn; }

// True without a context, on a server, on a client that is also the server, and when neither flag
// is set; false only for a pure client.
bool BASEPLAYER::IsAuthority() const { return !context || context->isServer || !context->isClient; }

// Expects position to be set already, as all three snapshots start from it. Until this has run
// there are no snapshots, and PreRender returns without drawing.
void BASEPLAYER::Init(std::int32_t newSpawnKind, BYTE newBodyKind, const PLAYERAPPEARANCE& newAppearance) {
    dead = false;
    ReleaseTextures();
    modelDirty = false;
    modelFallback = false;
    bodyKind = newBodyKind;
    spawnKind = newSpawnKind;
    // Below zero means idle: PreRender counts the timer down only while it is above 0.
    talkTimer = -1.0f;
    currentModels.fill(NoId);
    currentSelectors.fill(255);
    currentTextures.fill(NoId);

    for (auto& snapshot : snapshots) snapshot = std::make_unique<INTERPKEY>();
    snapshots[0]->position = position;
    // PreRender uses this field as the eye height, and it is set before the key is copied to the
    // other two.
    snapshots[0]->a = 100.0f;
    snapshots[0]->state = PlayerMotion::Idle;
    *snapshots[1] = *snapshots[0];
    *snapshots[2] = *snapshots[0];

    boxMin = kvVector3{-15.0f, 0.0f, -15.0f};
    boxMax = kvVector3{15.0f, 75.0f, 15.0f};
    eyeHeight = standingEyeHeight = StandingHeight;
    ResetMoveState();
    velocity = kvVector3{0, 0, 0};
    pitch = yaw = 0.0f;
    body = std::make_unique<ACTORFULLMOTIONOBJECT>(context, 2);

    appearance = newAppearance;
    if (appState) {
        // The blob holds models, selectors, hues and brightness; the attachments follow as values
        // from 13 up. A 16-bit id survives the trip through float exactly, since a float holds
        // whole numbers up to 2^24.
        BYTE blob[PLAYERAPPEARANCE::BlobSize];
        appearance.WriteBlob(blob);
        appState->SetBlob(0, blob, sizeof blob);
        for (int i = 0; i < AttachmentSlots; ++i)
            appState->SetValue(static_cast<BYTE>(13 + i), static_cast<float>(appearance.attachments[i]));
    }
    for (int i = 0; i < AttachmentSlots; ++i) SetItemAttachment(i, appearance.attachments[i]);

    modelDirty = true;
    UpdateModel();

    motionKind = PlayerMotion::Idle;
    stateFlags = sentStateFlags = 0;
    lastFoot = 0;
    stepPending = stepFlag = false;
    lastStepTime = 0.0f;
    turnState = 0;
    turnAngles[0] = turnAngles[1] = 0.0f;
    turnStart = 0.0f;
    userMotion.clear();
    userMotionEnd = 0.0f;
    motionSpeed = 1.0f;
    if (appState) {
        appState->SetValue(2, 0.0f);
        for (BYTE bit = 0; bit <= 4; ++bit) appState->SetFlag(bit, false);
        // Update runs ApplyAppearance whenever changes are pending and then commits; committing
        // here settles the values Init has just set itself.
        appState->CommitChanges();
    }
}

// With every key at the same place, interpolation has no distance to cover, so the player does not
// glide in from where it was. The eye height and motion state in the keys are left alone.
void BASEPLAYER::SnapSnapshots() {
    for (auto& snapshot : snapshots) {
        if (!snapshot) continue;
        snapshot->position = position;
        snapshot->angles[0] = pitch;
        snapshot->angles[1] = yaw;
        snapshot->velocity = kvVector3{0, 0, 0};
    }
}

// ---- the frame

void BASEPLAYER::Update(float time, float dt) {
    if (appState && appState->HasChanges()) {
        ApplyAppearance();
        appState->CommitChanges();
    }
    if (modelDirty) UpdateModel();
    UpdateTempEffects(time, dt);

    TrackFallPeak();
    // The move can change the vertical speed on touching ground, so CheckFall gets the one from
    // before it.
    const float velocityBefore = velocity.Y;
    lastControl.endTime = time + dt;
    lastControl.angles = kvVector3{pitch, yaw, 0.0f};
    lastControl.input = controlBits;
    // The move clock stands at the frame's start while the control is applied and at its end
    // afterwards; currentTime must be at the end before CheckFall dates its damage.
    SetMoveClock(time);
    ApplyControl(lastControl);
    SetMoveClock(time + dt);
    currentTime = time + dt;

    CheckFall(velocityBefore);

    if (body) {
        // The box top follows the eye and not boxMax.Y: an eye height of 60 gives a top of 80
        // alive and 65 dead.
        const float top = eyeHeight + (dead ? 5.0f : 20.0f);
        body->SetBoundingBoxBone(kvExtBox{boxMin, kvVector3{boxMax.X, top, boxMax.Z}}, nullptr);
        SyncActorPosition();
    }
    // Linked after the move, so the grid files the actor under its new position.
    if (context && context->worldManager)
        if (WORLDGRID* grid = context->worldManager->GetWorldGrid()) grid->LinkActor(GetGridNode(), time, position);
}

void BASEPLAYER::CheckFall(float velocityBefore) {
    constexpr std::uint16_t landed = MOVEFLAG_SURFACE1 | MOVEFLAG_SURFACE2 | MOVEFLAG_STANDING;
    // A landing needs both halves: falling fast enough before the move and touching ground after
    // it. Downward speed is negative, hence the less-than.
    if (velocityBefore < FallSpeed && (moveFlags & landed)) {
        stateFlags |= PlayerState::Landed;
        sentStateFlags |= PlayerState::Landed;
        // Below a terrain world's floor there is nothing to land on.
        if (context && context->worldManager && context->worldManager->HasTerrain() && position.Y < -30.0f)
            fallPeak = position.Y;
        // With a peak of 500 and a landing at 100 the drop is 400. What exceeds SafeDrop is scaled
        // by 0.01, so 150 units beyond it make an amount of 1.5.
        const float drop = fallPeak - position.Y;
        if (drop > SafeDrop) {
            DAMAGEINFO damage(context, this, 0, FallDamageId, (drop - SafeDrop) * 0.01f, 0, DAMAGEINFO::TypeCollision,
                              0);
            ApplyDamage(currentTime, &damage, 1.0f, nullptr, 0.0f);
            // A pure client does not decide on death by itself; it reports the drop to the server
            // in the next step instead.
            if (drop > DeadlyDrop && IsAuthority()) Die(nullptr);
            if (context && context->isClient && !context->isServer) SendFallMessage(drop);
        }
    }
    // Only now, with the drop measured: on the ground this sets the peak to the current height,
    // and done earlier it would have made every drop 0.
    TrackFallPeak();
}

// The height a fall is measured from: the highest point since the ground was left.
void BASEPLAYER::TrackFallPeak() {
    // On the ground the peak follows the player down as well as up. In the air it only rises:
    // leaving at 100 and jumping to 140 keeps 140 through the whole descent.
    if (moveFlags & (MOVEFLAG_SURFACE1 | MOVEFLAG_SURFACE2 | MOVEFLAG_STANDING))
        fallPeak = position.Y;
    else
        fallPeak = std::max(fallPeak, position.Y);
}

void BASEPLAYER::SendFallMessage(float drop) {
    GAMENETMGR* sender = context ? context->sessionManager : nullptr;
    if (!sender) return;
    // The cap keeps the amount within the 16 bits it is sent in. CheckFall calls only with a drop
    // above SafeDrop, so it is not negative, and the cast cuts off the fraction.
    const float amount = std::min(drop - SafeDrop, 1000.0f);
    BYTE bytes[6];
    bytes[0] = ControlMessage;
    // Only the low 10 bits of the id travel: 1025 would arrive as 1.
    baseplayer_PutU16(bytes + 1, static_cast<std::uint16_t>(id & 0x3FF));
    bytes[3] = FallSubType;
    baseplayer_PutU16(bytes + 4, static_cast<std::uint16_t>(amount));
    NETMESSAGE message{static_cast<std::int32_t>(sizeof bytes), bytes, ServerStation};
    sender->SendToStation(ServerStation, &message, FallSendByte, FallDelivery);
}

void BASEPLAYER::SyncVisual(float) { SyncActorPosition(); }

void BASEPLAYER::SyncActorPosition() {
    // A locked position leaves the body where it was put last, whatever the player's own position
    // does.
    if (body && !positionLocked) body->SetPosition(position);
}

bool BASEPLAYER::SendUpdate(BYTE) { return true; }

bool BASEPLAYER::SetTime(float seconds) {
    currentTime = seconds;
    return MOVINGPLAYER::SetTime(seconds);
}

// These are the angles of the last PreRender, not the pitch and yaw that Update moves with.
void BASEPLAYER::GetAngles(float out[3]) {
    out[0] = renderAngles.X;
    out[1] = renderAngles.Y;
    out[2] = renderAngles.Z;
}

bool BASEPLAYER::GetPlacement(kvTransform* out) {
    if (!out) return false;
    // The eye as last rendered, including any sinking, so the result lags behind position until
    // the next PreRender.
    const kvVector3 eye{renderPosition.X, renderPosition.Y + renderEyeHeight, renderPosition.Z};
    GENMGR::BuildTransform(out, &eye, &renderAngles);
    return true;
}

void* BASEPLAYER::QueryInterface(std::uint32_t kind) {
    // The cast matters because the result is a void pointer: the PLAYER part may lie at another
    // address than this, and the caller can only cast back to the type that was put in.
    if (kind == WAINTERFACE_CHARACTER) return static_cast<PLAYER*>(this);
    return MOVINGPLAYER::QueryInterface(kind);
}

void BASEPLAYER::Respawn() {
    ReloadStepSettings();
    HolsterWeapon(0.0f);
    ClearTempEffects();
    dead = false;
    fallsBackwards = 0;
    // Takes the present position, so the player must already stand at the new place when Respawn
    // is called.
    SnapSnapshots();
    if (body) {
        body->SetRenderFlags(body->GetRequestedRenderFlags() | 8);
        kvTransform turned;
        const kvVector3 angles{-90.0f, 0.0f, 0.0f};
        GENMGR::BuildTransform(&turned, nullptr, &angles);
        body->ResetPose(turned);
        // Started 2 units in the past, so at a motion clock of 50 the idle runs as if begun at 48
        // and is under way in the first frame.
        body->StartMotionsByName(0, "UIDLE", motionClock - 2.0f);
        body->StartMotionsByName(1, "OIDLE", motionClock - 2.0f);
    }
    SetTypeMask(GetTypeMask() | WATYPE_PLAYER);
    eyeHeight = standingEyeHeight;
}

// UpdateFade calls this when a fade with the Disable bit runs out; there is nothing to do for it
// here.
void BASEPLAYER::Disable() {}

// ---- pre-render

void BASEPLAYER::PreRender(float time, float dt) {
    MOVINGPLAYER::PreRender(time, dt);
    // Key 0 is the result that gets drawn; keys 1 and 2 are the two it is interpolated from.
    INTERPKEY* current = snapshots[0].get();
    if (!current) return;
    current->time = time + dt;
    const bool seated = (moveFlags & MOVEFLAG_SEATED) != 0;
    bool absolute = false;
    if (seated) {
        // A rider's key is not interpolated, and absolute angles count only when a seat place was
        // actually found.
        if (GetSeatPlace(time + dt)) absolute = seatAbsoluteAngles;
    } else if (snapshots[1] && snapshots[2]) {
        InterpolateKeys(time + dt, snapshots[1].get(), snapshots[2].get(), current);
    }
    renderAngles = kvVector3{current->angles[0], current->angles[1], 0.0f};
    // A seat with absolute angles keeps seatAngles as they are; otherwise they follow the angles
    // just rendered.
    if (!(seated && absolute)) {
        float angles[3];
        GetAngles(angles);
        seatAngles = kvVector3{angles[0], angles[1], angles[2]};
    }

    // Without a fade in or out the last alpha stays, which is why UpdateFade sets it to 255 itself
    // when a fade in ends.
    if (fadeState & (PlayerFade::In | PlayerFade::Out)) alpha = FadeAlpha(fadeState, fadeTime);
    // Grows from 0 to the full box height as fadeTime runs from FadeOutTime down to 0: a box 75
    // high is 37.5 down at half time. Only the rendered position sinks, not the actor's own.
    sinkOffset = (fadeState & PlayerFade::Sink) ? (boxMax.Y - boxMin.Y) * (1.0f - fadeTime / FadeOutTime) : 0.0f;

    renderPosition = kvVector3{current->position.X, current->position.Y - sinkOffset, current->position.Z};
    renderEyeHeight = current->a;
    motionKind = current->state;

    hidden = (GetTypeMask() & WATYPE_HIDDEN) != 0;
    // A hidden player is still animated and its effects still advance, so they are up to date when
    // it shows again. The detail choice and the weapon effects below are skipped.
    if (hidden) {
        alpha = 0.0f;
        SetAlpha(alpha);
        Animate(motionClock, dt, current->state, renderPosition, renderAngles, body.get());
        UpdateTempEffectGfx(time, dt);
        UpdateEffectSprites(time, dt);
        return;
    }

    spriteDistance = AdaptSpriteDistance(spriteDistance, dt);
    GENMGR* engine = context ? context->engineManager : nullptr;
    kvTransform camera{};
    kvTransform_SetIdentity(&camera);
    // Stays true without an engine or for a model id up to AlwaysFullModel, so only the distance
    // test can choose the sprite.
    bool full = true;
    if (engine && currentModels[0] <= AlwaysFullModel) {
        engine->GetCameraTransform(&camera);
        const float fov = engine->GetFov();
        const kvVector3& eye = camera.Translation;
        // The sum of the three axis distances, not the straight line: an offset of 300, 0, 400
        // counts as 700, not 500.
        const float distance = std::fabs(eye.X - renderPosition.X) + std::fabs(eye.Y - renderPosition.Y) +
                               std::fabs(eye.Z - renderPosition.Z);
        // Half the field of view doubles the distance at which the full model is kept, as a zoomed
        // view shows it larger. A field of view of 0 or NaN gives the full model and avoids the
        // division.
        full = !(fov > 0.0f) || distance < spriteDistance / fov;
    }
    if (full) {
        impostorDrawn = false;
        ShowActors(true);
        SetAlpha(alpha);
        Animate(motionClock, dt, current->state, renderPosition, renderAngles, body.get());
        UpdateTempEffectGfx(time, dt);
        UpdateEffectSprites(time, dt);
        // Counts down only while the full model is drawn; in the distance or while hidden the
        // timer stands still.
        if (talkTimer > 0.0f) talkTimer -= dt;
    } else if (!seated) {
        ShowActors(false);
        spriteClock += dt;
        impostorDrawn = DrawSprite(camera);
    } else {
        // A distant rider keeps its last pose.
        impostorDrawn = false;
    }

    // Runs for the model and the sprite alike. The eye comes from the key without the sink offset,
    // so it does not go down with the body.
    if (hasWeapon) {
        const kvVector3 eye{current->position.X, current->position.Y + current->a, current->position.Z};
        UpdateWeaponEffects(time, dt, eye, renderAngles);
    }
}

// ---- fading

float BASEPLAYER::FadeAlpha(BYTE state, float time) {
    // time is what remains of the fade: 1 gives 0, 0.25 gives 191.25 and 0 gives 255. A value
    // above 1 would go negative. With both bits set, the fade in wins.
    if (state & PlayerFade::In) return 255.0f - time * 255.0f;
    // Falls from 255 at FadeOutTime to 0 at the end, so half the time left gives 127.5.
    if (state & PlayerFade::Out) return time * 255.0f / FadeOutTime;
    return 255.0f;
}

// Replaces a fade still running, whose closing actions are then not carried out. The state may
// combine several PlayerFade bits, and time is the duration that UpdateFade counts down.
void BASEPLAYER::StartFade(BYTE state, float time) {
    fadeState = state;
    fadeTime = time;
}

void BASEPLAYER::UpdateFade(float dt) {
    if (!fadeState) return;
    fadeTime -= dt;
    if (fadeTime < 0.0f) {
        // The bits are copied and the state cleared before the closing actions, so a new fade
        // begun by one of them would not be wiped out.
        const BYTE ended = fadeState;
        fadeState = 0;
        if (ended & PlayerFade::In) alpha = 255.0f;
        if (ended & PlayerFade::Disable) Disable();
        if ((ended & PlayerFade::Remove) && context && context->worldManager)
            context->worldManager->QueueRemoveActor(this);
        return;
    }
    WORLDMGR* world = context ? context->worldManager : nullptr;
    // Only the particles depend on the world and the effects switch; the countdown above has
    // already run without them.
    if (!world || !EffectsOn()) return;
    if (fadeState & PlayerFade::Sink) {
        // For a non-negative random number the sideways offset lies between -12 and 11.7 and the
        // height between 0 and 5.7. One puff is added per call, so the density follows the call
        // rate and not dt.
        const kvVector3 at{position.X + 0.3f * static_cast<float>(RandomInt() % 80 - 40),
                           position.Y + 0.3f * static_cast<float>(RandomInt() % 20),
                           position.Z + 0.3f * static_cast<float>(RandomInt() % 80 - 40)};
        const float dust[4] = {100, 80, 60, 128};
        world->AddParticles(7, at, kvVector3{0, 0, 0}, dust, 0.6f, 600, 0.0f);
    }
    if (fadeState & PlayerFade::Sparks) {
        const float sparks[4] = {150, 150, 200, 128};
        // Each of the ten spots gets one still particle and one sent upward at 50 to 349, which
        // makes twenty per call.
        for (int i = 0; i < 10; ++i) {
            const kvVector3 at{position.X + static_cast<float>(RandomInt() % 41 - 20),
                               position.Y + static_cast<float>(RandomInt() % 10),
                               position.Z + static_cast<float>(RandomInt() % 41 - 20)};
            world->AddParticles(10, at, kvVector3{0, 0, 0}, sparks, 1.2f, 200, 0.0f);
            const kvVector3 rising{0, static_cast<float>(50 + RandomInt() % 300), 0};
            world->AddParticles(20, at, rising, sparks, 1.5f, 400, 0.0f);
        }
    }
}
