// The weapon class tree: everything a character holds and uses (melee weapons, firearms,
// tools, usable items, psi powers) is one of these, made by the weapon factory
// (QueryInterface kind 6 answers the WEAPON part). WEAPON is what the owning player
// calls; BASEWEAPON adds the owner links and the draw and holster transition;
// SINGLEOBJECTWEAPON, the base of every concrete class, holds the statistics from the
// weapon's Weapons row, the two models, the per-weapon generator and the trigger and
// reload state.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/object.h"
#include "engine/Engine/vecmath.h"
#include "gamebase/component.h"
#include "platform/win32/types.h"

struct HOSTCONTEXT;
class ACTORFULLMOTIONOBJECT;
class BASEWORLDACTOR;
class IRandomNumberGenerator;
class OBJECTLOG;
class PLAYER;
struct DynamicLight;
struct kvWorld;

constexpr std::uint32_t WEAPONINTERFACE_WEAPON = 6;

// The weapon's messages from the controllers and the other players.
namespace WeaponMessage {
constexpr std::uint32_t First288 = 288;  // 288 to 293
constexpr std::uint32_t Last291 = 291;
constexpr std::uint32_t ReloadDone = 288;
constexpr std::uint32_t Reloading = 289;     // 1 byte out
constexpr std::uint32_t DropModels = 290;
constexpr std::uint32_t RebuildModels = 291;
constexpr std::uint32_t ReloadRequest = 292;  // f32 time
constexpr std::uint32_t ShowModels = 293;     // 1 byte
constexpr std::uint32_t Aim = 1005;           // 32 bytes: f32 at 0, 20 and 24
constexpr std::int32_t AimSize = 32;
constexpr std::uint32_t Appearance = 1007;  // 1 byte: the first appearance flag byte
constexpr std::int32_t AppearanceSize = 1;
constexpr std::uint32_t ShotSoundLevel = 1008;  // f32
constexpr std::uint32_t Message1009 = 1009;     // f32 time: a reload started elsewhere
constexpr std::uint32_t Packet = 8001;          // 16 bytes: {u8 code, u16 size, pointer to data}
constexpr std::int32_t PacketSize = 16;
constexpr std::uint32_t WeaponIdQuery = 10011;  // 2 bytes out
}  // namespace WeaponMessage

// What a weapon asks or tells its owner (PLAYER::ProcessMessage), and the owner actor.
namespace WeaponOwnerMessage {
constexpr std::uint32_t Movement = 12;       // 12 bytes out
constexpr std::uint32_t ShotMade = 101;      // 8 bytes {f32 0, i32 -1}
constexpr std::uint32_t ShotTaken = 102;     // no block
constexpr std::uint32_t Transform = 256;     // 60 bytes {offset in, kvTransform out}
constexpr std::uint32_t ViewTransform = 257;
constexpr std::uint32_t HandTransform = 258;
constexpr std::uint32_t AmmoCheck = 260;     // 20 bytes
constexpr std::uint32_t ReloadRequest = 292; // 4 bytes {f32 time}
constexpr std::uint32_t ReloadDone = 288;    // to the owner actor, no block
}  // namespace WeaponOwnerMessage

// The 60-byte block of messages 256 to 258.
struct WEAPONTRANSFORMQUERY {
    kvVector3 offset{0, 0, 0};
    kvTransform transform{};
};
static_assert(sizeof(WEAPONTRANSFORMQUERY) == 60);

// The 20-byte block of message 260.
struct WEAPONAMMOCHECK {
    std::int32_t ammoUse = 0;
    float staminaUse = 0.0f;
    float psiUse = 0.0f;
    std::int32_t ammoLeft = 0;  // out
    BYTE permit = 0;            // out
    BYTE reserved[3] = {};
};
static_assert(sizeof(WEAPONAMMOCHECK) == 20 && offsetof(WEAPONAMMOCHECK, ammoLeft) == 12 &&
              offsetof(WEAPONAMMOCHECK, permit) == 16);

// One trigger pull as Shoot takes it.
struct WEAPONSHOT {
    float time = 0.0f;
    kvVector3 origin{0, 0, 0};
    kvVector3 direction{0, 0, 0};  // the view's pitch and yaw in degrees, then 0
    std::uint32_t target = 1022;  // actor id; 1022: none
    BYTE flag = 0;                // the target height, in units of 3
    float aimQuality = 0.0f;      // 0..1
    float spread = 0.0f;          // used when the weapon has none of its own
    BYTE mode = 0;                // 1 own trigger, 8 accepted elsewhere, 16 with the 0.41-s allowance
    std::uint32_t seed = 0;
};

class WEAPON : public COMPONENT, public MEMOBJECT {
public:
    // How long drawing and holstering take.
    static constexpr float TransitionTime = 0.5f;

    ~WEAPON() override = default;

    // 1: the component part; 6: the weapon.
    void* QueryInterface(std::uint32_t kind) override;

    virtual bool EnterThirdPerson(bool delayed) = 0;
    virtual bool EnterFirstPerson() = 0;
    virtual void Deactivate(float time) = 0;
    virtual void Activate(float time) = 0;
    // True only while Update runs.
    virtual bool IsUpdating() const { return false; }
    virtual void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) = 0;
    virtual bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) = 0;
    // True when the trigger pull was accepted.
    virtual bool Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target,
                       BYTE flag, float aimQuality, float spread, BYTE mode, std::uint32_t seed) = 0;
    // Nonzero when the message was handled.
    virtual std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) = 0;
    // While set, the weapon writes its diagnostic lines there.
    virtual void SetLog(std::shared_ptr<OBJECTLOG> log) = 0;

    bool Shoot(const WEAPONSHOT& shot) {
        return Shoot(shot.time, shot.origin, shot.direction, shot.target, shot.flag, shot.aimQuality, shot.spread,
                     shot.mode, shot.seed);
    }

    // Set by the owner once the weapon is being put away; it is then not drawn again. The
    // owner's other threads read it, hence atomic.
    BYTE IsPutAway() const { return putAway.load(std::memory_order_relaxed); }
    void SetPutAway() { putAway.store(1, std::memory_order_relaxed); }

private:
    std::atomic<BYTE> putAway{0};
};

// The owner links and the draw and holster transition.
class BASEWEAPON : public WEAPON {
public:
    ~BASEWEAPON() override;
    BASEWEAPON(const BASEWEAPON&) = delete;
    BASEWEAPON& operator=(const BASEWEAPON&) = delete;

    bool EnterThirdPerson(bool delayed) override;
    void Deactivate(float time) override;
    void Activate(float time) override;
    bool IsUpdating() const override { return updating != 0; }
    void UpdateGfx(float, float, const kvVector3&, const kvVector3&) override {}
    bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) override;
    std::int32_t HandleMessage(std::uint32_t, std::int32_t, void*) override { return 0; }
    void SetLog(std::shared_ptr<OBJECTLOG> log) override { this->log = std::move(log); }

    // The first-person bob, sway and draw motion; the base leaves both offsets zero.
    virtual void GetViewBob(BYTE moveState, kvVector3* positionOffset, kvVector3* angleOffset, float time);
    // Messages 256, 257 (first person) and 258 (third person: the hand); false when the
    // owner did not answer.
    virtual bool GetOwnerTransform(kvTransform* out);
    virtual bool GetOwnerViewTransform(kvTransform* out, bool thirdPerson);

    // The draw and holster state: ready is drawn and not in transition; drawn clear and
    // no transition after a holster is put away.
    bool IsDrawn() const { return drawn != 0; }
    bool InTransition() const { return transition != 0; }
    bool IsReady() const { return drawn && !transition; }
    bool IsActive() const { return active != 0; }
    float GetTransitionStart() const { return transitionStart; }
    HOSTCONTEXT* GetContext() const { return context; }
    PLAYER* GetOwnerPlayer() const { return owner; }
    BASEWORLDACTOR* GetOwnerActor() const { return ownerActor; }
    OBJECTLOG* GetLog() const { return log.get(); }
    // The owner is the player of this machine: its actor is the context's controlled one,
    // or its id is the network sender's own.
    bool IsOwnerLocalPlayer() const;
    bool EffectsOn() const;

protected:
    BASEWEAPON(HOSTCONTEXT* context, PLAYER* owner);

    // The transition's end, run at the end of every Update; a finished holster puts the
    // weapon away.
    void StepTransition(float time);

    BYTE updating = 0;
    BYTE drawn = 0;
    BYTE transition = 0;
    BYTE reloading = 0;
    HOSTCONTEXT* context;
    BASEWORLDACTOR* ownerActor = nullptr;
    PLAYER* owner;
    kvVector3 handOffset{0, 0, 0};
    kvVector3 ownerPosition{0, 0, 0};
    kvVector3 modelPosition{0, 0, 0};
    // The view bob's state.
    BYTE moveState = 0;
    BYTE smoothingStarted = 0;
    kvVector3 smoothedPosition{0, 0, 0};
    kvVector3 smoothedAngles{0, 0, 0};
    float smoothingTime = 0.0f;
    float idlePhase = 0.0f;
    float movePhase = 0.0f;
    BYTE idleReset = 0;
    BYTE moving = 0;
    float transitionStart = 0.0f;
    BYTE active = 0;
    DynamicLight* weaponLight = nullptr;
    kvWorld* weaponLightWorld = nullptr;
    std::shared_ptr<OBJECTLOG> log;
    kvVector3 ownerAngles{0, 0, 0};  // pitch and yaw in degrees, as Update last had them
};

// The statistics of one weapon, from its Weapons row and the gameplay settings.
struct WEAPONSTATS {
    std::uint32_t itemId = 0;
    std::uint32_t weaponId = 0;
    std::int32_t builtInDamageId = 0;  // -AmmoIds[0] when that is not positive
    std::uint32_t type = 0;            // weapon type 0-15
    BYTE level = 0;
    const char* name = "";
    float damageModifier = 0.0f;
    std::int32_t shotCount = 0;
    float shotTime = 0.0f;
    float shotGap = 0.0f;
    std::int32_t ammoUse = 0;
    float psiUse = 0.0f;
    float staminaUse = 0.0f;
    std::uint32_t clipSize = 0;
    float aimingSpeed = 0.0f;
    float minTarget = 0.0f;
    float maxTarget = 0.0f;
    float range = 0.0f;
    float recoil = 0.0f;
    float speedModifier = 0.0f;
    std::uint32_t reserved = 0;
    std::int32_t fpsModelId = -1;         // -1 none; negative: section 5, negated id
    std::int32_t attachmentModelId = -1;  // -1 none
    BYTE holdType = 0;
    std::int32_t munitionActorId = 0;  // -1 none
    float munitionDropTime = 0.0f;
    BYTE colorId = 0;
    float fxColor[4] = {};
    BYTE useDynamicLights = 0;
    float dynamicLightingTime = 0.0f;
    std::uint32_t soundId = 0;
    std::int16_t reloadSoundId = 0;
    const char* fireEffect = nullptr;  // null when the row has none
    std::uint16_t baseClassId = 0;
    BYTE isAggressive = 0;
    float onTargetAccuracy = 0.0f;
    float accuracy = 0.0f;
    float minimalHitChance = 0.0f;
    float maximalHitChance = 0.0f;
};

// A definition range in world units: value x gameplay setting 80 (12 when it is missing).
float WeaponRangeToWorld(float value);

// The base of every concrete weapon class.
class SINGLEOBJECTWEAPON : public BASEWEAPON {
public:
    static constexpr std::uint16_t TypeIdBase = 32000;
    static constexpr std::int32_t NoModel = -1;
    static constexpr std::uint32_t NoTarget = 1022;
    static constexpr std::uint16_t DrawSound = 4;
    static constexpr float DrawSoundRange = 200.0f;
    static constexpr float DefaultReloadLength = 2.0f;
    static constexpr float MaxReloadLength = 2.5f;
    static constexpr int TintCount = 12;
    static constexpr std::int32_t DefaultAimedSpread = 1;
    static constexpr std::int32_t DefaultUnaimedSpread = 10;
    static constexpr float ReloadSoundRange = 200.0f;
    static constexpr float RemoteReloadSoundRange = 400.0f;
    static constexpr float ShotSoundRange = 600.0f;
    static constexpr std::uint16_t QuietShotSound = 100;
    static constexpr float ShotLightRadius = 150.0f;
    static constexpr BYTE NoAmmoSlot = 255;
    static constexpr int AmmoSlots = 8;
    static constexpr float CustomFieldLifetime = 10.0f;

    ~SINGLEOBJECTWEAPON() override;

    bool EnterThirdPerson(bool delayed) override;
    bool EnterFirstPerson() override;
    void Deactivate(float time) override;
    void Activate(float time) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;
    bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) override;
    bool Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target, BYTE flag,
               float aimQuality, float spread, BYTE mode, std::uint32_t seed) override;
    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;
    using WEAPON::Shoot;

    virtual void PlayMuzzleEffect(float time, const kvTransform& muzzle);
    // The steady particles of a rare weapon (rare effect id not 0) at the muzzle.
    void PlayRareEffect(float dt, const kvTransform& muzzle);
    virtual bool PrepareShot(kvTransform* shotTransform, const kvVector3& origin, kvVector3* angles, bool aiming);
    // The owner's shot-made message and the shot's sound, as every shot starts.
    void AnnounceShot(const kvVector3& origin);
    // The aiming values' log lines, the same for every weapon that logs them.
    void LogAimingValues(float shownDamage, float interval, float targetSpeed, float targetMinimum,
                         float targetMaximum, float upthrow, float maxRange, float speedModifier) const;
    virtual bool Reload(float time);

    // Clears the view and reload state and enters the view: third person when true.
    void SetView(bool thirdPerson);
    void CreateModels();
    void DestroyModels();
    bool CheckAmmo(float time);
    bool CanFireNow(float time);
    bool IsOwnerScriptedNpc() const;
    void SetWeaponLight(const kvVector3& position, float radius, const float colour[4]);
    void RemoveWeaponLight();
    // The damage id, shot type and shot id of the ammunition in the slot (255: none).
    void ProcessAmmoType(BYTE slot);
    // Moves pitch and yaw (degrees) by up to sqrt(2 x spread) in a direction from the C
    // library's rand(): visual randomness, not the weapon's generator.
    static void ApplySpread(float spread, float* pitch, float* yaw);
    // Rolls the percent chance on the weapon's generator, within its hit-chance bounds.
    bool RollHitChance(std::int32_t chance);
    // Spawns the custom shot of the Shots row through the world manager; false when
    // nothing was spawned (no row, a type without a shot class, a world of the wrong
    // role, or the world refused it).
    bool CreateCustomShot(std::uint16_t shotId, float time, const kvVector3& origin, const kvVector3& direction,
                          std::uint16_t damageId, float factor, std::uint32_t target, BYTE flag, float range);

    // Inspection.
    const WEAPONSTATS& GetStats() const { return *stats; }
    std::uint16_t GetWeaponRowId() const { return weaponId; }
    bool HasRow() const { return hasRow; }
    ACTORFULLMOTIONOBJECT* GetFirstPersonModel() const { return fpsModel.get(); }
    ACTORFULLMOTIONOBJECT* GetThirdPersonModel() const { return tpsModel.get(); }
    bool ModelsCreated() const { return modelsCreated != 0; }
    bool IsThirdPerson() const { return thirdPerson != 0; }
    bool AttachDelayRunning() const { return attachDelayRunning != 0; }
    float GetAttachDelay() const { return attachDelay; }
    bool IsReloading() const { return reloading != 0; }
    bool ShotPending() const { return shotPending != 0; }
    float GetReloadLength() const { return reloadLength; }
    float GetLastTriggerTime() const { return lastTriggerTime; }
    float GetShotInterval() const { return shotInterval; }
    void SetShotInterval(float seconds) { shotInterval = seconds; }
    float GetShotSoundLevel() const { return shotSoundLevel; }
    const kvVector3& GetHoldOffset() const { return holdOffset; }
    const kvVector3& GetFirstPersonOffset() const { return fpsOffset; }
    const kvVector3& GetThirdPersonPosition() const { return tpsPosition; }
    const kvVector3& GetThirdPersonAngles() const { return tpsAngles; }
    std::int32_t GetAimedSpread() const { return aimedSpread; }
    std::int32_t GetUnaimedSpread() const { return unaimedSpread; }
    BYTE GetRareFxId() const { return rareFxId; }
    bool ModelsHidden() const { return modelsHidden != 0; }
    IRandomNumberGenerator* GetGenerator() const { return generator.get(); }
    std::uint16_t GetDamageId() const { return damageId; }
    std::int32_t GetShotType() const { return shotType; }
    std::uint16_t GetShotId() const { return shotId; }
    bool ShellPending() const { return shellPending != 0; }
    bool MuzzlePending() const { return muzzlePending != 0; }
    bool LightPending() const { return lightPending != 0; }
    float GetShotLightRadius() const { return shotLightRadius; }
    bool AutoReloadPending() const { return autoReloadPending != 0; }
    bool ReloadFinishing() const { return reloadFinishing != 0; }
    std::int32_t GetAimQuality() const { return aimQuality; }
    float GetDamageFactor() const { return damageFactor; }
    // The tint of a colour id; null for ids without one (0, 11 and 12 or more).
    static const BYTE* Tint(BYTE colorId);
    // The third-person attach delay of a hold type, in seconds.
    static float AttachDelayOf(BYTE holdType);

protected:
    // typeId is 32000 + the weapon's row id.
    SINGLEOBJECTWEAPON(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner);

    // Sound id from the sound resources at the listener (local) or at the point.
    void PlaySound(std::uint16_t soundId, float range, const kvVector3* at);
    // The reload's motion on the first-person model and its sound.
    void StartReloadShow(float time, float range);
    void ShowModels(bool show);
    // One shell, or two for a munition actor id other than 0, from the model's shell bone.
    void EjectShells(float time, const kvTransform& model, const kvVector3& viewAngles);
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    std::unique_ptr<IRandomNumberGenerator> generator;
    std::unique_ptr<WEAPONSTATS> stats;
    std::uint16_t weaponId = 0;
    std::uint16_t damageId = 0;
    std::int32_t shotType = 0;
    std::uint16_t shotId = 0;
    kvVector3 fpsOffset{0, 0, 0};
    kvVector3 holdOffset{0, 0, 0};
    kvVector3 shotOrigin{0, 0, 0};
    kvVector3 shotDirection{0, 0, 0};
    kvVector3 tpsPosition{0, 0, 0};
    kvVector3 tpsAngles{0, 0, 0};
    BYTE rareFxId = 0;
    BYTE modelsCreated = 0;
    BYTE thirdPerson = 0;
    BYTE attachDelayRunning = 0;
    BYTE autoReloadPending = 0;
    BYTE reloadFinishing = 0;
    BYTE shellPending = 0;
    BYTE muzzlePending = 0;
    BYTE lightPending = 0;
    BYTE shotPending = 0;
    BYTE modelsHidden = 0;  // message 293
    float attachDelay = 0.0f;
    float reloadFinishTime = 0.0f;
    float lastShotTime = 0.0f;
    float reloadStartTime = 0.0f;
    float lastTriggerTime = 0.0f;
    float reloadLength = DefaultReloadLength;
    float sequenceTime = 0.0f;
    float sequenceTime2 = 0.0f;
    float shotInterval = 0.0f;
    std::unique_ptr<ACTORFULLMOTIONOBJECT> fpsModel;
    std::unique_ptr<ACTORFULLMOTIONOBJECT> tpsModel;
    DynamicLight* shotLight = nullptr;
    kvWorld* shotLightWorld = nullptr;
    float shotLightRadius = 0.0f;
    float rareTimer = 0.0f;
    float rarePhase = 0.0f;  // radians, 0..2 pi
    float shotSoundLevel = 1.0f;
    std::int32_t shotTarget = NoTarget;
    BYTE shotFlag = 0;
    std::int32_t sequenceCounter = 0;
    float fallbackSpread = 0.0f;
    std::int32_t aimQuality = 0;
    float damageFactor = 0.0f;
    std::int32_t aimedSpread = DefaultAimedSpread;
    std::int32_t unaimedSpread = DefaultUnaimedSpread;

private:
    bool hasRow = false;
    bool tintRefusalLogged = false;
};
