/*
 * Runs the life of a held weapon: drawing, trigger pulls, ammunition, reloads, models, sounds, and
 * the hand-over of a shot to the world. The constructor copies the weapon's definition row into
 * stats and scales it by gameplay settings. Shoot only judges a pull and records it with
 * shotPending set; PrepareShot later turns the recorded pull into a transform, and
 * CreateCustomShot spawns an actor for it. Update drives the timed states, so draw, put-away and
 * reload progress only while it is called. Ammunition and reload permission come from the owner,
 * asked through messages.
 */
#include "worldactor/weapon/weapon.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "base/rngmultiplywithcarry.h"
#include "definitions/actorrscmgr.h"
#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "definitions/weapondefs.h"
#include "engine/Actor/actor.h"
#include "engine/Actor/motion.h"
#include "engine/Engine/angles.h"
#include "engine/World/light.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/worldmgr.h"
#include "host/basefunc.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "net/gamenetmgr.h"
#include "platform/crt/crt.h"
#include "scripts/scriptedactors.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/shot/shotrecords.h"

namespace {

constexpr float weapon_DegToRad = 3.1415927f / 180.0f;
constexpr WORD weapon_ModelSection = 5;
constexpr WORD weapon_FirstPersonSection = 2;
constexpr std::int32_t weapon_ThirdPersonKind = 3;
constexpr std::int32_t weapon_FirstPersonKind = 1;
constexpr float weapon_ThirdPersonScale = 0.04f;
constexpr float weapon_FirstPersonScale = 0.008f;
constexpr std::uint16_t weapon_SoundKind = 5;
constexpr float weapon_FpsPosScale = 0.2f;
constexpr float weapon_SpeedModifier = 0.8f;
constexpr float weapon_MinDamageModifier = 0.1f;
// Taken off the shot interval for pulls of mode 16, so a pull whose timing shifted on the network
// is not refused for arriving slightly early.
constexpr float weapon_ShootAllowance = 0.41f;
constexpr float weapon_ReloadFinishesAfter = 2.0f;
constexpr float weapon_ServerFinishingDelay = 0.1f;
constexpr float weapon_FinishingDelay = 0.75f;
constexpr float weapon_DefaultMaxHitChance = 95.0f;
constexpr float weapon_DefaultMinHitChance = 15.0f;
constexpr std::uint16_t weapon_CtrlTypeMask = 0x40;  // a player controlled by a person
constexpr std::uint32_t weapon_ClientIdMask = 0x3FF;
constexpr std::uint32_t weapon_SpawnLocal = 2;
constexpr std::uint32_t weapon_SpawnNetworked = 1;

// Where a custom shot kind may be spawned.
enum class weapon_Where { Everywhere, ServerOrClient, Authority };

// One way to spawn a custom shot. An actorType of 0 means that CreateCustomShot takes the actor
// type from the Shots row instead; record selects which block is written for the new actor.
struct weapon_CustomShot {
    std::uint32_t actorType;
    char record;  // 'A' to 'E'
    std::uint32_t spawnMode;
    weapon_Where where;
};

// Colour ids 0-11; 0 and 11 are black, which the tint step never applies to id 0.
constexpr BYTE weapon_Tints[SINGLEOBJECTWEAPON::TintCount][3] = {
    {0, 0, 0},       {106, 133, 38},  {165, 180, 204}, {98, 79, 45},   {243, 194, 0},   {200, 120, 120},
    {198, 132, 45},  {108, 161, 89},  {140, 140, 220}, {166, 111, 212}, {144, 130, 178}, {0, 0, 0},
};

// The fallback stands in only for a missing row; a row that holds 0 is returned as 0, which as a
// multiplier wipes out the value it scales.
float weapon_Setting(std::int32_t index, float fallback) {
    const Def::GameplaySetting* row = FindGameplaySettingDef(index);
    return row ? row->Value : fallback;
}

// Damage settings 60-71 for types 0-11; 14 and 15 read 73 and 72; others none.
std::int32_t weapon_DamageSetting(std::uint32_t type) {
    // Type 4 reads setting 64, for example. The final 0 means no setting, and the constructor
    // tests for it before it multiplies.
    if (type <= 11) return 60 + static_cast<std::int32_t>(type);
    if (type == 14) return 73;
    if (type == 15) return 72;
    return 0;
}

// 0 means no range setting, as with the damage settings: types 0, 1, 12 and 13 keep the range of
// their row.
std::int32_t weapon_RangeSetting(std::uint32_t type) {
    switch (type) {
    case 2: case 3: return 100;
    case 4: case 5: return 101;
    case 6: case 7: return 102;
    case 8: case 9: case 10: case 14: case 15: return 103;
    case 11: return 104;
    default: return 0;
    }
}

// Offset from the shot's origin in the shot's own frame. PrepareShot rotates it by the final pitch
// and yaw, so it follows the direction fired.
kvVector3 weapon_HoldOffset(BYTE holdType) {
    switch (holdType) {
    case 1: return {8, 0, -10};
    case 2: case 5: return {4, -5, -10};
    case 3: return {8, 6, -10};
    default: return {0, 0, 0};
    }
}

// A weapon id whose colour id has no tint is reported once in the process.
bool weapon_FirstTintRefusal(std::uint16_t weaponId) {
    // The set is shared by all weapons in the process, hence the lock. insert reports true only
    // for an id not yet in the set, which makes the first caller the one that logs.
    static std::mutex lock;
    static std::set<std::uint16_t> reported;
    std::lock_guard<std::mutex> guard(lock);
    return reported.insert(weaponId).second;
}

// The first-person model's index: the id itself, or negated for section 5 (taken
// unsigned, so that no row value overflows).
WORD weapon_ModelIndex(std::int32_t id) {
    // An id of -12 becomes 12, and the callers choose section 5 from the sign of the original id.
    // The result keeps only the low 16 bits.
    const auto bits = static_cast<std::uint32_t>(id);
    return static_cast<WORD>(id < 0 ? 0u - bits : bits);
}

kvWorld* weapon_EngineWorld(HOSTCONTEXT* context) {
    return context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
}

}  // namespace

// Without setting 80 a range of 10 becomes 120 world units.
float WeaponRangeToWorld(float value) { return value * weapon_Setting(80, 12.0f); }

// ---- WEAPON

void* WEAPON::QueryInterface(std::uint32_t kind) {
    // The cast must come before the conversion to void pointer: a base class can sit at another
    // address than the object, and a void pointer no longer knows which type it came from. Callers
    // have to cast the answer back to the type that belongs to the kind they asked for.
    if (kind == 1) return static_cast<COMPONENT*>(this);
    if (kind == WEAPONINTERFACE_WEAPON) return this;
    return nullptr;
}

// ---- BASEWEAPON

BASEWEAPON::BASEWEAPON(HOSTCONTEXT* context, PLAYER* owner) : context(context), owner(owner) {
    // The owner and its world actor are two views of one holder, and both pointers are borrowed:
    // nothing here deletes them. Without an owner, or when it offers no actor interface, code that
    // needs the actor has to check for null.
    if (owner) ownerActor = static_cast<BASEWORLDACTOR*>(owner->QueryInterface(WAINTERFACE_ACTOR));
}

// A SINGLEOBJECTWEAPON has already removed its light and cleared both pointers by the time this
// runs, so the light is not removed twice.
BASEWEAPON::~BASEWEAPON() {
    log.reset();
    if (weaponLight && weaponLightWorld) kvWorld_RemoveLight(weaponLightWorld, weaponLight);
}

bool BASEWEAPON::EnterThirdPerson(bool) { return true; }

// drawn stays 0 while the weapon is being raised; StepTransition sets it once TransitionTime has
// passed, and until then Shoot refuses pulls unless a scripted NPC holds the weapon.
void BASEWEAPON::Activate(float time) {
    transitionStart = time;
    active = 1;
    drawn = 0;
    transition = 1;
}

// drawn is set to 1 even if the weapon was still being raised, because StepTransition reads it to
// tell putting away from drawing.
void BASEWEAPON::Deactivate(float time) {
    transitionStart = time;
    active = 0;
    drawn = 1;
    transition = 1;
}

bool BASEWEAPON::Update(float time, float, const kvVector3& position, const kvVector3& angles) {
    updating = 1;
    ownerPosition = position;
    ownerAngles = angles;
    StepTransition(time);
    updating = 0;
    return true;
}

// During a transition drawn holds the state being left: 1 ends in SetPutAway, 0 ends with the
// weapon ready. Activate and Deactivate set it up that way, so their assignments must stay in step
// with this test.
void BASEWEAPON::StepTransition(float time) {
    if (!transition || !FloatDistanceExceeds(time, transitionStart, TransitionTime)) return;
    if (drawn) {
        drawn = 0;
        transition = 0;
        SetPutAway();
    } else {
        drawn = 1;
        transition = 0;
    }
}

// The owner fills the query block in place. out is written only after the owner has answered, so
// on false the caller's transform is unchanged.
bool BASEWEAPON::GetOwnerTransform(kvTransform* out) {
    if (!owner || !out) return false;
    WEAPONTRANSFORMQUERY query;
    kvTransform_SetIdentity(&query.transform);
    if (!owner->ProcessMessage(WeaponOwnerMessage::Transform, sizeof query, &query)) return false;
    *out = query.transform;
    return true;
}

// Works like GetOwnerTransform, but also hands the owner handOffset and picks the message by view:
// the hand in third person, the view otherwise.
bool BASEWEAPON::GetOwnerViewTransform(kvTransform* out, bool thirdPerson) {
    if (!owner || !out) return false;
    WEAPONTRANSFORMQUERY query;
    query.offset = handOffset;
    kvTransform_SetIdentity(&query.transform);
    const std::uint32_t code = thirdPerson ? WeaponOwnerMessage::HandTransform : WeaponOwnerMessage::ViewTransform;
    if (!owner->ProcessMessage(code, sizeof query, &query)) return false;
    *out = query.transform;
    return true;
}

// The owner counts as local if its actor is the one this context controls, or if its actor id
// equals the session's connection id. A connection id of 0 means no connection and matches nobody.
bool BASEWEAPON::IsOwnerLocalPlayer() const {
    if (!context || !owner) return false;
    if (ownerActor && context->controlledActor == ownerActor) return true;
    GAMENETMGR* sender = context->sessionManager;
    return sender && sender->GetConnectionId() != 0 && owner->GetActorId() == sender->GetConnectionId();
}

bool BASEWEAPON::EffectsOn() const { return context && context->effectsOn; }

// ---- SINGLEOBJECTWEAPON

SINGLEOBJECTWEAPON::SINGLEOBJECTWEAPON(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner)
    : BASEWEAPON(context, owner),
      generator(RNGMultiplyWithCarry::Create()),
      stats(std::make_unique<WEAPONSTATS>()),
      weaponId(static_cast<std::uint16_t>(typeId - TypeIdBase)) {
    // weaponId is the type id less TypeIdBase and is the key of the definition row. It is stored
    // before the lookup, so a weapon without a row still answers with its id.
    stats->weaponId = weaponId;
    const Def::Weapon* row = FindWeaponDef(weaponId);
    // Without a row the weapon has no models and the spreads keep their defaults.
    if (!row) return;
    hasRow = true;
    WEAPONSTATS& s = *stats;
    s.itemId = static_cast<std::uint32_t>(row->ItemId);
    // A first ammunition id of zero or below carries the damage id itself, negated: -40 gives 40.
    // The subtraction is done unsigned so that the lowest 32-bit value does not overflow.
    if (!row->AmmoIds.empty() && row->AmmoIds.front() <= 0)
        s.builtInDamageId = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(row->AmmoIds.front()));
    s.type = static_cast<std::uint32_t>(row->Type);
    s.level = static_cast<BYTE>(row->Level);
    // This pointer, like fireEffect below, points into the row's own string and is not a copy, so
    // the definition row must outlive the weapon.
    s.name = row->Name.c_str();
    s.damageModifier = row->DamageModifier;
    s.shotCount = row->ShotCount;
    s.shotTime = row->ShotTime;
    s.shotGap = row->ShotGap;
    s.ammoUse = row->AmmoUse;
    s.psiUse = row->PsiUse;
    s.staminaUse = row->StaminaUse;
    s.clipSize = static_cast<std::uint32_t>(row->ClipSize);
    s.aimingSpeed = row->AimingSpeed;
    s.minTarget = row->MinTarget;
    s.maxTarget = row->MaxTarget;
    s.range = row->Range;
    s.recoil = row->Recoil;
    s.speedModifier = weapon_SpeedModifier;
    s.fpsModelId = row->FpsModelId;
    s.attachmentModelId = row->AttachmentModelId;
    s.holdType = static_cast<BYTE>(row->HoldType);
    s.munitionActorId = row->MunitionActorId;
    s.munitionDropTime = row->MunitionDropTime;
    s.colorId = static_cast<BYTE>(row->ColorId);
    s.fxColor[0] = static_cast<float>(row->FxColorRed);
    s.fxColor[1] = static_cast<float>(row->FxColorGreen);
    s.fxColor[2] = static_cast<float>(row->FxColorBlue);
    s.fxColor[3] = 255.0f;
    s.useDynamicLights = row->UseDynamicLights ? 1 : 0;
    s.dynamicLightingTime = row->DynamicLightingTime;
    s.fireEffect = row->FireEffect.empty() ? nullptr : row->FireEffect.c_str();
    const auto base = static_cast<std::int32_t>(row->BaseComponent);
    s.baseClassId = base != 0 ? static_cast<std::uint16_t>(base + TypeIdBase) : weaponId;
    s.isAggressive = row->IsAggressive ? 1 : 0;
    s.onTargetAccuracy = row->OnTargetAccuracy;
    s.accuracy = row->Accuracy;
    s.minimalHitChance = row->MinimalHitChance;
    s.maximalHitChance = row->MaximalHitChance;

    rareFxId = static_cast<BYTE>(row->RareFxId);
    // A row position of (10, 0, 5) becomes (2, 0, 1). AnnounceShot also uses this offset as the
    // place of the local player's own shot sound.
    kvVector3_Scale(&row->FpsPos, weapon_FpsPosScale, &fpsOffset);
    tpsPosition = row->AttachmentPosition;
    // Cancels the fixed -90 degrees that EnterThirdPerson adds around X, so hold type 3 ends with
    // no X rotation.
    if (s.holdType == 3) tpsAngles.X = 90.0f;
    holdOffset = weapon_HoldOffset(s.holdType);

    // The settings lose their fraction here. A result of 0 is meaningful: PrepareShot then uses
    // the spread that came with the pull.
    aimedSpread = static_cast<std::int32_t>(weapon_Setting(323, static_cast<float>(DefaultAimedSpread)));
    unaimedSpread = static_cast<std::int32_t>(weapon_Setting(324, static_cast<float>(DefaultUnaimedSpread)));

    // These multipliers act on the copies in stats and leave the shared row as it is, so each new
    // weapon starts again from unscaled values.
    s.aimingSpeed *= weapon_Setting(76, 1.0f);
    s.minTarget *= weapon_Setting(77, 1.0f);
    s.maxTarget *= weapon_Setting(78, 1.0f);
    s.recoil *= weapon_Setting(79, 1.0f);
    if (const std::int32_t index = weapon_DamageSetting(s.type)) s.damageModifier *= weapon_Setting(index, 1.0f);
    if (const std::int32_t index = weapon_RangeSetting(s.type)) s.range *= weapon_Setting(index, 1.0f);

    // Folds the damage of several shots into one modifier. With 5 shots and a setting of 0.5 the
    // factor is 4 * 0.5 + 1 = 3; without the row v is 1 and the factor is 5. A setting of 0 or
    // less leaves the damage unscaled.
    const Def::GameplaySetting* multiShot = FindGameplaySettingDef(105);
    const float v = multiShot ? multiShot->Value : 1.0f;
    if ((!multiShot || v > 0.0f) && s.shotCount > 1)
        s.damageModifier *= static_cast<float>(s.shotCount - 1) * v + 1.0f;
    // Comes after all the scaling, so no combination of row and settings can leave a modifier
    // below 0.1.
    if (s.damageModifier < weapon_MinDamageModifier) s.damageModifier = weapon_MinDamageModifier;

    s.soundId = static_cast<std::uint32_t>(row->SoundId);
    s.reloadSoundId = static_cast<std::int16_t>(row->ReloadSoundId);
}

// The lights go here as well as the models, since they belong to the engine world and would
// otherwise stay there after the weapon is gone.
SINGLEOBJECTWEAPON::~SINGLEOBJECTWEAPON() {
    if (modelsCreated) DestroyModels();
    fpsModel.reset();
    tpsModel.reset();
    RemoveWeaponLight();
}

// The text is formatted first and passed on through "%s", so a percent sign inside a weapon name
// is not read as a format again. Lines over 1023 characters are cut.
void SINGLEOBJECTWEAPON::Log(const char* format, ...) const {
    OBJECTLOG* target = log.get();
    if (!target) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    target->Write(false, "%s", line);
}

// Null means that no tint is to be applied. That covers id 0 as well as ids past the table;
// CreateModels tells the two apart and reports only the latter.
const BYTE* SINGLEOBJECTWEAPON::Tint(BYTE colorId) {
    if (colorId == 0 || colorId >= TintCount) return nullptr;
    return weapon_Tints[colorId];
}

// Time for which EnterThirdPerson keeps a newly made model hidden, chosen by hold type.
float SINGLEOBJECTWEAPON::AttachDelayOf(BYTE holdType) {
    switch (holdType) {
    case 1: return 0.6f;
    case 4: case 6: return 0.25f;
    case 7: case 8: case 9: return 0.0f;
    default: return 0.8f;
    }
}

// Forces a full rebuild in the wanted view and drops all running state, including a reload in
// progress and pending effects.
void SINGLEOBJECTWEAPON::SetView(bool third) {
    moveState = 0;
    smoothingStarted = 0;
    kvVector3_Clear(&smoothedPosition);
    kvVector3_Clear(&smoothedAngles);
    smoothingTime = idlePhase = movePhase = 0.0f;
    idleReset = moving = 0;
    transitionStart = 0.0f;
    if (third) {
        // The flag is first set to the opposite view, because EnterThirdPerson and
        // EnterFirstPerson return at once when the weapon is already in theirs.
        thirdPerson = 0;
        EnterThirdPerson(true);
    } else {
        thirdPerson = 1;
        EnterFirstPerson();
    }
    autoReloadPending = reloadFinishing = shellPending = muzzlePending = 0;
    reloading = 0;
    lightPending = 0;
    lastShotTime = 0.0f;
    reloadStartTime = 0.0f;
}

// Builds the one model the current view needs. It starts hidden; ShowModels or an undelayed
// EnterThirdPerson reveals it. thirdPerson must therefore be set before the call.
void SINGLEOBJECTWEAPON::CreateModels() {
    DestroyModels();
    const WEAPONSTATS& s = *stats;
    const kvVector3 zero{0, 0, 0};
    if (thirdPerson) {
        if (s.attachmentModelId != NoModel && hasRow) {
            tpsModel = std::make_unique<ACTORFULLMOTIONOBJECT>(context, 1);
            tpsModel->Create(static_cast<WORD>(s.attachmentModelId), weapon_ModelSection, ownerActor,
                             weapon_ThirdPersonKind, 0, 0, weapon_ThirdPersonScale, zero, zero);
            tpsModel->SetActorsFlag(0);
        }
    } else if (s.fpsModelId != NoModel && hasRow) {
        // The sign of the id chooses the section: -12 loads model 12 of section 5, while 12 loads
        // model 12 of section 2.
        const WORD id = weapon_ModelIndex(s.fpsModelId);
        fpsModel = std::make_unique<ACTORFULLMOTIONOBJECT>(context, 1);
        fpsModel->Create(id, s.fpsModelId < 0 ? weapon_ModelSection : weapon_FirstPersonSection,
                         ownerActor, weapon_FirstPersonKind, 0, 0, weapon_FirstPersonScale, zero, zero);
        fpsModel->SetActorsFlag(0);
    }

    if (s.colorId > 0 && EffectsOn()) {
        ACTORFULLMOTIONOBJECT* model = thirdPerson ? tpsModel.get() : fpsModel.get();
        const BYTE* tint = Tint(s.colorId);
        // Reported once per weapon object by the flag and once per weapon id by the shared set, so
        // rebuilding models or making more weapons of this id does not fill the log.
        if (!tint && s.colorId >= TintCount && !tintRefusalLogged) {
            tintRefusalLogged = true;
            if (weapon_FirstTintRefusal(weaponId))
                LogMessage("@WSINGLEOBJECTWEAPON : colour id %u of weapon %u has no tint", s.colorId, weaponId);
        }
        // The material is read first so that its bitmap can be written back unchanged; only the
        // three colour values are replaced.
        kvBitmap* bitmap = nullptr;
        float r = 0, g = 0, b = 0;
        if (model && tint && model->GetMaterial(0, &bitmap, &r, &g, &b))
            model->SetMaterial(0, bitmap, tint[0], tint[1], tint[2]);
    }

    // In third person no first-person model exists, but the length of its RELOAD motion is still
    // wanted. It is read straight from the actor definition and capped at MaxReloadLength; if the
    // entry or the motion is absent, reloadLength keeps its earlier value.
    if (thirdPerson && s.fpsModelId != NoModel && hasRow && context && context->actorManager) {
        const WORD id = weapon_ModelIndex(s.fpsModelId);
        const WORD section = s.fpsModelId < 0 ? weapon_ModelSection : weapon_FirstPersonSection;
        ACTORRSCMGR* actors = context->actorManager;
        if (actors->HasEntry(id, section)) {
            auto* definition = static_cast<kvActor_Def*>(actors->Peek(id, section));
            float start = 0.0f, end = 0.0f;
            if (kvMotion* motion = definition ? kvActor_GetMotionByName(definition, "RELOAD") : nullptr;
                motion && kvMotion_GetTimeExtents(motion, &start, &end))
                reloadLength = std::fmin(end - start, MaxReloadLength);
        }
    }
    // Set even if no model was made, as for a weapon without a row. It records that the step was
    // done, so the model pointers still need their own null checks.
    modelsCreated = 1;
}

// Can be called repeatedly, since each pointer is cleared after its release. It removes the shot
// light but not the weapon light, which has its own methods.
void SINGLEOBJECTWEAPON::DestroyModels() {
    fpsModel.reset();
    tpsModel.reset();
    if (shotLight && shotLightWorld) kvWorld_RemoveLight(shotLightWorld, shotLight);
    shotLight = nullptr;
    shotLightWorld = nullptr;
    modelsCreated = 0;
}

void SINGLEOBJECTWEAPON::ShowModels(bool show) {
    if (fpsModel) fpsModel->SetActorsFlag(show ? 1 : 0);
    // The third-person model stays hidden until its attach delay has run down.
    if (tpsModel) tpsModel->SetActorsFlag(show && !attachDelayRunning ? 1 : 0);
}

// With delayed set, the model is built but stays hidden, and attachDelayRunning makes ShowModels
// keep it so. The return value is true in every case, so it does not tell whether a model exists.
bool SINGLEOBJECTWEAPON::EnterThirdPerson(bool delayed) {
    if (thirdPerson) return true;
    DestroyModels();
    thirdPerson = 1;
    CreateModels();
    if (!tpsModel) return true;
    if (!delayed) {
        attachDelayRunning = 0;
        tpsModel->SetActorsFlag(1);
    } else {
        attachDelay = AttachDelayOf(stats->holdType);
        attachDelayRunning = 1;
    }
    kvTransform bone;
    kvTransform_SetIdentity(&bone);
    // The row's angles are taken relative to a base pose of 180 degrees around Z and -90 around X.
    // The rotations build on one another, so changing their order changes how the weapon sits in
    // the hand.
    kvTransform_RotateZ(&bone, (tpsAngles.Z + 180.0f) * weapon_DegToRad);
    kvTransform_RotateX(&bone, (tpsAngles.X - 90.0f) * weapon_DegToRad);
    if (std::fabs(tpsAngles.Y) > 0.1f) kvTransform_RotateY(&bone, tpsAngles.Y * weapon_DegToRad);
    // Assigned after the rotations, so the position is used as the row gives it and is not turned
    // with them.
    bone.Translation = tpsPosition;
    tpsModel->SetBoneAttachment("BONE01", bone);
    return true;
}

bool SINGLEOBJECTWEAPON::EnterFirstPerson() {
    if (!thirdPerson) return true;
    DestroyModels();
    thirdPerson = 0;
    CreateModels();
    return true;
}

// Without a position the sound is created as an unplaced one. EffectsOn also covers a null
// context, so it has to be tested before worldManager is read.
void SINGLEOBJECTWEAPON::PlaySound(std::uint16_t soundId, float range, const kvVector3* at) {
    if (!EffectsOn() || !context->worldManager) return;
    WORLDGFX* sound = CreateSoundFx(context, soundId, weapon_SoundKind, at ? 1 : 0, at, range, 0, 1.0f, 1.0f);
    // The world takes the sound over only if it accepts it; after a refusal it still belongs to
    // this method and is deleted here.
    if (sound && !context->worldManager->AddWorldGfx(sound, false)) delete sound;
}

void SINGLEOBJECTWEAPON::Activate(float time) {
    // A weapon that has finished being put away is not drawn again by this method.
    if (IsPutAway()) return;
    transitionStart = time;
    // Drawing counts as a trigger pull for the clock, so a full shot interval has to pass after it
    // before Shoot accepts a pull of mode 1.
    lastTriggerTime = time;
    active = 1;
    drawn = 0;
    transition = 1;
    if (EffectsOn() && IsOwnerLocalPlayer()) PlaySound(DrawSound, DrawSoundRange, nullptr);
    if (!fpsModel && !tpsModel) CreateModels();
    ShowModels(!modelsHidden);
    if (log) {
        const WEAPONSTATS& s = *stats;
        Log("\nSINGLEOBJECTWEAPON: Weapon was activated!");
        Log("Status of %s (WeaponID %i, WeaponLevel %i, Type %i)", s.name, static_cast<int>(weaponId),
            static_cast<int>(s.level), static_cast<int>(s.type));
        Log("Usage of Ammo %i, Stamina %0.3f, PSI %0.3f", s.ammoUse, static_cast<double>(s.staminaUse),
            static_cast<double>(s.psiUse));
        Log("ShotValues: Count %i, Time %0.3f, Duration %0.3f", s.shotCount, static_cast<double>(s.shotTime),
            static_cast<double>(s.shotGap));
        Log("DamageModifier from Weapon %0.3f", static_cast<double>(damageFactor));
    }
}

// The models vanish at once, but the weapon counts as put away only when StepTransition has seen
// the transition time pass.
void SINGLEOBJECTWEAPON::Deactivate(float time) {
    transitionStart = time;
    drawn = 1;
    transition = 1;
    active = 0;
    ShowModels(false);
    if (EffectsOn() && IsOwnerLocalPlayer()) PlaySound(DrawSound, DrawSoundRange, nullptr);
}

// Moves the reload through its two phases and then the draw transition. A reload first runs for
// 2.0, then holds in reloadFinishing for 0.1 on a server or 0.75 elsewhere, so outside a server it
// blocks shooting for about 2.75 in all.
bool SINGLEOBJECTWEAPON::Update(float time, float, const kvVector3& position, const kvVector3& angles) {
    updating = 1;
    ownerPosition = position;
    // The first-person model's reload motion runs on with the model's own clock (each
    // frame's Animate), so only the reload's end is judged here.
    if (reloading && !reloadFinishing) {
        // The owner actor is told once: setting reloadFinishing keeps this branch from being
        // entered again. On the same Update the elapsed finishing time is still 0, so the second
        // phase ends in a later Update at the earliest.
        if (ownerActor && FloatDistanceExceeds(time, reloadStartTime, weapon_ReloadFinishesAfter)) {
            ownerActor->ProcessMessage(WeaponOwnerMessage::ReloadDone, 0, nullptr);
            reloadFinishTime = time;
            reloadFinishing = 1;
        }
    } else if (autoReloadPending && FloatDistanceExceeds(time, lastShotTime, shotInterval)) {
        // An automatic reload waits until the interval of the last shot has passed, so it does not
        // cut that shot short.
        Reload(time);
    }
    if (reloadFinishing) {
        // Each weapon's own world decides: one process may run a server and a client world.
        const float delay = context && context->isServer ? weapon_ServerFinishingDelay : weapon_FinishingDelay;
        if (FloatDistanceExceeds(time, reloadFinishTime, delay)) {
            reloadFinishTime = time;
            reloadFinishing = reloading = autoReloadPending = 0;
        }
    }
    ownerAngles = angles;
    StepTransition(time);
    updating = 0;
    return true;
}

bool SINGLEOBJECTWEAPON::IsOwnerScriptedNpc() const {
    return ownerActor && dynamic_cast<SCRIPTEDPLAYER*>(ownerActor) != nullptr;
}

// Asks the owner whether a shot may be paid for and, if so, reports it as taken. It is not a pure
// query: each true result has sent one ShotTaken message, so call it last, after the cheaper
// checks.
bool SINGLEOBJECTWEAPON::CheckAmmo(float time) {
    if (!owner) return false;
    WEAPONAMMOCHECK check;
    check.ammoUse = stats->ammoUse;
    check.staminaUse = stats->staminaUse;
    check.psiUse = stats->psiUse;
    const bool handled = owner->ProcessMessage(WeaponOwnerMessage::AmmoCheck, sizeof check, &check) != 0;
    // Too little ammunition marks an automatic reload for a later Update, whether or not the owner
    // permits this shot.
    if (handled && check.ammoLeft < check.ammoUse) autoReloadPending = 1;
    if (handled && check.permit) {
        owner->ProcessMessage(WeaponOwnerMessage::ShotTaken, 0, nullptr);
        return true;
    }
    // A refused shot that is short of ammunition starts a reload right away. A weapon with an
    // ammoUse of 0 does not get here, and neither does a block with permit set that the owner did
    // not handle.
    if (!(!handled && check.permit) && check.ammoUse > 0 && check.ammoLeft < check.ammoUse) Reload(time);
    return false;
}

// Passes on the side effects of CheckAmmo: a true answer has already reported a shot to the owner,
// and a false one may have started a reload.
bool SINGLEOBJECTWEAPON::CanFireNow(float time) {
    if (reloading || !FloatDistanceExceeds(time, lastTriggerTime, shotInterval)) return false;
    return CheckAmmo(time);
}

// Accepts or refuses a pull and records it; nothing is fired here. A refusal returns before the
// clocks and the recorded shot are touched. Modes 1 and 16 are judged here, mode 8 was accepted
// elsewhere, and any other mode is refused.
bool SINGLEOBJECTWEAPON::Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target,
                               BYTE flag, float quality, float spread, BYTE mode, std::uint32_t seed) {
    const bool npc = IsOwnerScriptedNpc();
    // Scripted NPCs may shoot before the draw transition is over, but nobody may shoot with a
    // weapon that has been put away.
    if ((!npc && !drawn) || IsPutAway()) return false;
    // A mirrored shot's time comes from the network: one that is not a number would stop
    // every later interval from passing.
    if (!std::isfinite(time)) return false;
    // "Accepted elsewhere" is only believed from the authority: the authority itself
    // judges such a shot as one with the network allowance.
    const bool authority = context && (context->isServer || !context->isClient);
    if (mode == 8 && authority) mode = 16;
    switch (mode) {
    // Skips the interval, reload and ammunition checks, so on a client no ShotTaken message is
    // sent for such a shot.
    case 8:
        break;
    case 1:
        if (reloading || !FloatDistanceExceeds(time, lastTriggerTime, shotInterval) || !CheckAmmo(time)) return false;
        break;
    case 16:
        // With an interval of 1.0 a pull passes once more than 0.59 has gone by. Ammunition is
        // checked last, because that check already reports the shot to the owner.
        if (reloading || !FloatDistanceExceeds(time, lastTriggerTime, shotInterval - weapon_ShootAllowance) ||
            !CheckAmmo(time))
            return false;
        break;
    default:
        return false;
    }
    // Tested a second time because CheckAmmo has sent messages to the owner since the first test,
    // and handling them can change the weapon's state.
    if (IsPutAway()) return false;
    // Seeding for each pull ties the rolls of RollHitChance to that pull, so the same seed gives
    // the same rolls on each side.
    if (generator) generator->Seed(seed);
    shotTarget = static_cast<std::int32_t>(target);
    shotFlag = flag;
    fallbackSpread = spread;
    // Kept in whole percent with the fraction dropped: 0.756 becomes 75. CreateCustomShot turns it
    // back into 0.75.
    aimQuality = static_cast<std::int32_t>(quality * 100.0f);
    shotOrigin = origin;
    shotDirection = direction;
    // The trigger clock is moved only for accepted pulls, so a refused pull does not delay the
    // next one.
    lastTriggerTime = lastShotTime = sequenceTime = time;
    sequenceCounter = 0;
    shotPending = 1;
    return true;
}

// With a first-person model the sound is played unplaced, otherwise at the owner's last known
// position. A negative reloadSoundId means silence.
void SINGLEOBJECTWEAPON::StartReloadShow(float time, float range) {
    if (fpsModel) fpsModel->SwitchMotionsByName(0, "RELOAD", time, true);
    if (stats->reloadSoundId >= 0)
        PlaySound(static_cast<std::uint16_t>(stats->reloadSoundId), range, fpsModel ? nullptr : &ownerPosition);
}

// The owner decides whether a reload starts. False does not prove that the weapon is idle: on a
// pure client a refusal still sets reloading, and a call during a running reload also returns
// false.
bool SINGLEOBJECTWEAPON::Reload(float time) {
    if (reloadFinishing || reloading) return false;
    float at = time;
    if (!owner || !owner->ProcessMessage(WeaponOwnerMessage::ReloadRequest, sizeof at, &at)) {
        // A pure client shows the reload until the server's answer (1009) or a reset.
        if (context && context->isClient && !context->isServer) {
            reloadStartTime = time;
            reloading = 1;
        }
        // Cleared after a refusal too, so Update does not repeat the request every frame.
        autoReloadPending = 0;
        return false;
    }
    StartReloadShow(time, ReloadSoundRange);
    reloadStartTime = time;
    reloading = 1;
    autoReloadPending = 0;
    return true;
}


// Tells the owner about the shot and plays its sound; weapons of type 11 make none here. A sound
// level below 0.98 swaps the weapon's sound for the quiet one.
void SINGLEOBJECTWEAPON::AnnounceShot(const kvVector3& origin) {
    if (owner) {
        struct {
            float zero;
            std::int32_t none;
        } made{0.0f, -1};
        owner->ProcessMessage(WeaponOwnerMessage::ShotMade, sizeof made, &made);
    }
    const WEAPONSTATS& s = *stats;
    if (EffectsOn() && s.type != 11 && context->worldManager) {
        const auto id = static_cast<std::uint16_t>(shotSoundLevel < 0.98f ? QuietShotSound : s.soundId);
        // The local player's own shot is played unplaced at fpsOffset; everyone else's is placed
        // in the world at the shot's origin.
        const bool local = ownerActor && context->controlledActor == ownerActor;
        WORLDGFX* sound = CreateSoundFx(context, id, weapon_SoundKind, local ? 0 : 1, local ? &fpsOffset : &origin,
                                        ShotSoundRange, 0, 1.0f, 1.0f);
        if (sound && !context->worldManager->AddWorldGfx(sound, false)) delete sound;
    }
}

void SINGLEOBJECTWEAPON::LogAimingValues(float shownDamage, float interval, float targetSpeed, float targetMinimum,
                                         float targetMaximum, float upthrow, float maxRange, float speedModifier) const {
    if (!log) return;
    Log("Damage: \t%0.3f", static_cast<double>(shownDamage));
    Log("TargetSpeed: \t%0.3f", static_cast<double>(targetSpeed));
    Log("Target (Min):\t%0.3f", static_cast<double>(targetMinimum));
    Log("Target (Max):\t%0.3f", static_cast<double>(targetMaximum));
    Log("ShotLength: \t%0.3f", static_cast<double>(interval));
    Log("Upthrow: \t%0.3f", static_cast<double>(upthrow));
    Log("MaxRange: \t\t%0.3f", static_cast<double>(maxRange));
    Log("SpeedMod: \t%0.3f", static_cast<double>(speedModifier));
}

// Starts the motion, sound and effects of a shot and works out where it leaves from. angles are
// input and output: the spread is added to them, so the caller sees the direction really fired.
// Null angles count as pitch and yaw 0.
bool SINGLEOBJECTWEAPON::PrepareShot(kvTransform* shotTransform, const kvVector3& origin, kvVector3* angles,
                                     bool aiming) {
    if (fpsModel) fpsModel->SwitchMotionsByName(0, "SHOOT1", lastShotTime, true);
    AnnounceShot(origin);
    const WEAPONSTATS& s = *stats;
    // The spread has three sources in turn: the row's accuracy, then the setting if the row has 0,
    // then the spread recorded by Shoot if the setting is 0 as well.
    float spread = aiming ? s.onTargetAccuracy : s.accuracy;
    if (spread == 0.0f) {
        const std::int32_t setting = aiming ? aimedSpread : unaimedSpread;
        spread = setting != 0 ? static_cast<float>(setting) : fallbackSpread;
    }
    float pitch = angles ? angles->X : 0.0f;
    float yaw = angles ? angles->Y : 0.0f;
    ApplySpread(spread, &pitch, &yaw);
    if (angles) {
        angles->X = pitch;
        angles->Y = yaw;
    }
    if (shotTransform) {
        kvTransform_SetIdentity(shotTransform);
        kvTransform_RotateX(shotTransform, pitch * weapon_DegToRad);
        kvTransform_RotateY(shotTransform, yaw * weapon_DegToRad);
        kvVector3 offset;
        // The offset is rotated by the angles after spread, so the starting point and the
        // direction of the shot agree.
        kvTransform_Rotate(shotTransform, &holdOffset, &offset);
        kvVector3_Add(&origin, &offset, &shotTransform->Translation);
    }
    // Flags that the shell and muzzle effects are due; nothing is shown at this point.
    shellPending = muzzlePending = 1;
    if (s.useDynamicLights) {
        lightPending = 1;
        shotLightRadius = ShotLightRadius;
    }
    return true;
}

void SINGLEOBJECTWEAPON::ApplySpread(float spread, float* pitch, float* yaw) {
    // A spread of 1 or less means a perfectly straight shot.
    if (spread <= 1.0f || !pitch || !yaw) return;
    // The shot is moved by exactly r degrees in a random direction, so it lands on a ring and not
    // inside it. A spread of 8 gives r = 4; at an angle of 90 degrees the pitch grows by 4 and the
    // yaw stays. The angle comes from crt::rand and not from the generator, so the seed given to
    // Shoot does not fix it.
    const float r = std::sqrt(2.0f * spread);
    const float a = static_cast<float>(crt::rand() % 360) * weapon_DegToRad;
    *pitch += std::sin(a) * r;
    *yaw += std::cos(a) * r;
}

// Chances outside 0 to 100 are settled before the limits apply: below 0 misses and above 100 hits
// without a roll. A chance of exactly 100 is still capped, to 95 by default.
bool SINGLEOBJECTWEAPON::RollHitChance(std::int32_t chance) {
    const WEAPONSTATS& s = *stats;
    const float high = s.maximalHitChance == 0.0f ? weapon_DefaultMaxHitChance : s.maximalHitChance;
    const float low = s.minimalHitChance == 0.0f ? weapon_DefaultMinHitChance : s.minimalHitChance;
    if (chance < 0) return false;
    if (chance > 100) return true;
    // The lower limit is applied last, so it wins if a row has its limits crossed. With the
    // defaults a chance of 0 is raised to 15.
    if (static_cast<float>(chance) > high) chance = static_cast<std::int32_t>(high);
    if (static_cast<float>(chance) < low) chance = static_cast<std::int32_t>(low);
    if (!generator) return false;
    const auto n = static_cast<std::int32_t>(generator->Next());
    // The remainder is taken before abs, because abs of the lowest integer would overflow. The
    // roll runs from 1 to 100 and must lie below the chance, so 95 hits on 94 of the 100 values.
    const std::int32_t roll = std::abs(n % 100) + 1;
    return chance > roll;
}

// Takes damage id, shot type and shot id from the ammunition in the given slot. NoAmmoSlot keeps
// the current values.
void SINGLEOBJECTWEAPON::ProcessAmmoType(BYTE slot) {
    if (slot == NoAmmoSlot) return;
    // Cleared first, so an empty slot or an unknown ammunition id leaves both at 0. shotId is not
    // cleared and keeps its last value.
    damageId = 0;
    shotType = 0;
    const Def::Weapon* row = hasRow ? FindWeaponDef(weaponId) : nullptr;
    if (row && slot < AmmoSlots && slot < row->AmmoIds.size()) {
        const auto ammoId = static_cast<std::uint16_t>(static_cast<std::uint32_t>(row->AmmoIds[slot]) & 0xFFFF);
        if (ammoId != 0) {
            const Def::Ammo* ammo = FindAmmoDef(ammoId);
            // An id without an ammunition row ends here, before the log line.
            if (!ammo) return;
            damageId = static_cast<std::uint16_t>(ammo->DamageId);
            shotType = static_cast<std::int32_t>(ammo->ShotType);
            shotId = static_cast<std::uint16_t>(ammo->ShotId);
        }
    }
    Log("SINGLEOBJECTWEAPON::ProcessAmmoType(...) - DamageID %i, ShotType %i\n", static_cast<int>(damageId),
        static_cast<int>(shotType));
}

namespace {

// The shot classes of the Shots row's Type; null for a type without one.
const weapon_CustomShot* weapon_CustomShotOf(const Def::Shot& row) {
    using W = weapon_Where;
    static constexpr weapon_CustomShot small{0, 'A', weapon_SpawnLocal, W::Everywhere};
    static constexpr weapon_CustomShot large{0, 'C', weapon_SpawnNetworked, W::ServerOrClient};
    static constexpr weapon_CustomShot table[] = {
        {532, 'B', weapon_SpawnLocal, W::Everywhere},     {221, 'D', weapon_SpawnNetworked, W::Authority},
        {533, 'B', weapon_SpawnLocal, W::Everywhere},     {222, 'E', weapon_SpawnNetworked, W::Authority},
        {534, 'B', weapon_SpawnLocal, W::Everywhere},     {537, 'B', weapon_SpawnLocal, W::Everywhere},
        {223, 'D', weapon_SpawnNetworked, W::Authority},
    };
    const auto type = static_cast<std::int32_t>(row.Type);
    // Type -1 has no actor type of its own and is split by radius: 201 and up is large, 200 and
    // below small. Both entries hold actor type 0, so the row's CustomType is used.
    if (type == -1) return row.Radius > 200 ? &large : &small;
    // Types start at 1 and the table at 0: type 4 picks the fourth entry, actor 222 with record E.
    // The order of the table is therefore part of its meaning.
    if (type >= 1 && type <= 7) return &table[type - 1];
    return nullptr;
}

}  // namespace

// Spawns the actor of a custom shot: finds the shot kind, checks that this world may create it,
// packs the matching record and passes it to the world manager. False means that nothing was
// spawned.
bool SINGLEOBJECTWEAPON::CreateCustomShot(std::uint16_t id, float time, const kvVector3& origin,
                                          const kvVector3& direction, std::uint16_t damage, float factor,
                                          std::uint32_t target, BYTE flag, float range) {
    const Def::Shot* row = FindShotDef(id);
    if (!row || !context || !context->worldManager) return false;
    const std::uint32_t type = stats->type;
    // For a person's weapon of type 0, 1 or 9 the aim quality costs up to a tenth of the factor:
    // quality 50 multiplies it by 0.95, and 100 leaves it whole.
    if ((type == 0 || type == 1 || type == 9) && ownerActor && (ownerActor->GetTypeMask() & weapon_CtrlTypeMask)) {
        const float q = std::clamp(static_cast<float>(aimQuality) / 100.0f, 0.0f, 1.0f);
        factor *= 0.9f + 0.1f * q;
    }
    const weapon_CustomShot* kind = weapon_CustomShotOf(*row);
    if (!kind) return false;
    const bool server = context->isServer != 0, client = context->isClient != 0;
    if (kind->where == weapon_Where::ServerOrClient && !server && !client) return false;
    // Blocks a pure client only. A server passes, and so does a world that is neither server nor
    // client.
    if (kind->where == weapon_Where::Authority && client && !server) return false;
    const std::uint32_t actorType =
        kind->actorType != 0 ? kind->actorType : static_cast<std::uint32_t>(static_cast<std::int32_t>(row->CustomType));

    std::vector<std::byte> record;
    // The letter fixes the layout of the block, which has to fit the actor type it is sent with; a
    // new table entry needs both to match.
    switch (kind->record) {
    case 'A':
    case 'B': {
        SHOTBULLETRECORD r;
        r.start = origin;
        r.direction = direction;
        r.targetId = static_cast<std::int32_t>(target);
        r.targetHeight = flag;
        r.factor = factor;
        r.range = range;
        r.damageId = damage;
        r.weaponId = weaponId;
        r.shotId = id;
        record = WriteShotRecord(r, kind->record == 'B');
        break;
    }
    case 'C':
    case 'D': {
        SHOTRANGELAUNCHRECORD r;
        r.position = origin;
        // The record carries the direction twice, as pitch and yaw and as the velocity vector,
        // both taken from the same input.
        DirectionToAngles(&direction, &r.pitch, &r.yaw);
        r.velocity = direction;
        r.factor = factor;
        r.reserve = range;
        r.damageId = damage;
        r.weaponId = weaponId;
        r.shotId = id;
        record = WriteShotRecord(r, kind->record == 'D');
        break;
    }
    default: {
        SHOTFIELDRECORD r;
        r.position = origin;
        // Field shots carry a tenth of the factor: 20 is written as 2.
        r.factor = factor / 10.0f;
        r.scale = range;
        r.lifetime = CustomFieldLifetime;
        r.weaponId = weaponId;
        r.shotId = id;
        r.boundActorId = ownerActor ? ownerActor->GetId() : SHOTFIELDRECORD::NoOwner;
        record = WriteShotRecord(r, true);
        break;
    }
    }
    // Only the low ten bits of the actor id form the client id, so 1025 would give 1. Without an
    // owner it is 0.
    const std::uint32_t clientId = owner ? owner->GetActorId() & weapon_ClientIdMask : 0;
    return context->worldManager->SpawnWorldActor(actorType, clientId, WORLDMGR::NewId, time,
                                                  static_cast<std::int32_t>(record.size()),
                                                  reinterpret_cast<const BYTE*>(record.data()), kind->spawnMode);
}

// Each message checks the size of its block before touching it. A return of 0 does not mean that
// nothing happened: DropModels, RebuildModels and WeaponIdQuery do their work and still return 0.
std::int32_t SINGLEOBJECTWEAPON::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    using namespace WeaponMessage;
    switch (id) {
    case ReloadDone:
        return size == 0 ? 1 : 0;
    case Reloading:
        if (size != 1 || !data) return 0;
        *static_cast<BYTE*>(data) = reloading;
        return 1;
    case DropModels:
        if (size != 0) return 0;
        DestroyModels();
        return 0;
    case RebuildModels:
        if (size != 0) return 0;
        // Rebuilds in the current view, which through SetView also ends a running reload and
        // clears the shot clock.
        SetView(thirdPerson != 0);
        return 0;
    case WeaponMessage::ReloadRequest: {
        if (size != 4 || !data) return 0;
        float time;
        // Copied bytewise because the block is raw memory with no promise of alignment for a
        // float.
        std::memcpy(&time, data, sizeof time);
        // A time that is not a number would never finish the reload.
        if (!std::isfinite(time)) return 0;
        return Reload(time) ? 1 : 0;
    }
    case WeaponMessage::ShowModels:
        if (size != 1 || !data) return 0;
        // The byte says show, the field says hidden, hence the inversion. Only the flag changes
        // here; Activate applies it to the models.
        modelsHidden = *static_cast<const BYTE*>(data) == 0 ? 1 : 0;
        return 1;
    case ShotSoundLevel:
        if (size != 4 || !data) return 0;
        std::memcpy(&shotSoundLevel, data, sizeof shotSoundLevel);
        return 1;
    case Message1009: {
        if (size != 4 || !data) return 0;
        float time;
        std::memcpy(&time, data, sizeof time);
        if (!std::isfinite(time)) return 0;
        // A reload already in its finishing phase is left to run out rather than being started
        // over.
        if (reloadFinishing) return 1;
        // Motion, sound and start time belong to a reload that is new to this side. If one is
        // already running, its start time stays, so a repeated message does not lengthen it.
        if (!reloading) {
            StartReloadShow(time, RemoteReloadSoundRange);
            reloadStartTime = time;
        }
        reloading = 1;
        autoReloadPending = 0;
        return 1;
    }
    case WeaponIdQuery: {
        if (!data || size < 2) return 0;
        // The id is given only for a block of exactly 2 bytes; a larger one gets 0xFFFF in its
        // first two bytes. The caller must read the block, as the return value is 0 either way.
        const std::uint16_t answer = size == 2 ? weaponId : 0xFFFF;
        std::memcpy(data, &answer, sizeof answer);
        return 0;
    }
    default:
        return 0;
    }
}

// Creates the light on first use and afterwards only updates it. A light belongs to one engine
// world, so after a change of world the old one is removed from its own world before a new one is
// added.
void SINGLEOBJECTWEAPON::SetWeaponLight(const kvVector3& position, float radius, const float colour[4]) {
    kvWorld* world = weapon_EngineWorld(context);
    if (!world) return;
    if (!weaponLight || weaponLightWorld != world) {
        RemoveWeaponLight();
        weaponLight = kvWorld_AddLight(world);
        // The world is stored only together with a light, so a failed creation leaves both null
        // and the next call tries again.
        weaponLightWorld = weaponLight ? world : nullptr;
    }
    if (weaponLight) kvWorld_SetLightAttributes(world, weaponLight, &position, colour, radius, 1);
}

// Uses the world stored with the light, not the current one, since the two can differ. Clearing
// both pointers makes a second call, and the base destructor, do nothing.
void SINGLEOBJECTWEAPON::RemoveWeaponLight() {
    if (weaponLight && weaponLightWorld) kvWorld_RemoveLight(weaponLightWorld, weaponLight);
    weaponLight = nullptr;
    weaponLightWorld = nullptr;
}
