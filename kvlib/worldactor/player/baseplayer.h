// The player actor every human-shaped character shares: the local player's controllers,
// the other players this client sees and the scripted characters. It owns the animated
// body with its attached models, the appearance, the motion state, the weapon in hand,
// the temporary effects and the per-player log; it takes damage, dies and respawns.
//
// The class is split along its own seams: baseplayer.cpp (life cycle, the frame and the
// pre-render step), baseplayer_body.cpp (model, appearance, attachments),
// baseplayer_sprite.cpp (level of detail, the distant sprite, fading),
// baseplayer_movement.cpp, baseplayer_motions.cpp, baseplayer_weapons.cpp,
// baseplayer_damage.cpp, baseplayer_effects.cpp and baseplayer_messages.cpp.
//
// Usage: construct, give it its app-state manager (SetAppState) when it has one, then
// Init; the world manager's frame runs Update and its pre-render pass PreRender.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/list.h"
#include "gamebase/WorldActor/movingplayer.h"
#include "gamebase/interpqueue.h"
#include "platform/win32/kernel.h"
#include "platform/win32/types.h"

class ACTOROBJECT;
class ACTORFULLMOTIONOBJECT;
class BASEAPPMGR;
class DAMAGEINFO;
class OBJECTLOG;
class PLAYERTEMPEFFECT;
class RESISTANCEINFO;
class WEAPON;
struct kvBitmap;
struct kvWorld;

// Type-mask bits of players.
constexpr std::uint16_t WATYPE_HIDDEN = 0x2000;

// Movement flag of a player in a seat.
constexpr std::uint16_t MOVEFLAG_SEATED = 0x100;

// --- movement: the type-mask bits of players that always take the collision move, the
// player's own movement flags beside the moving object's, and the contents of the world
// that change them.
constexpr std::uint16_t WATYPE_LOCAL = 0x4000;     // locally controlled
constexpr std::uint16_t WATYPE_SCRIPTED = 0x8000;  // a scripted character
constexpr std::uint16_t MOVEFLAG_INWATER = MOVEFLAG_SURFACE1;
constexpr std::uint16_t MOVEFLAG_SWIMMING = MOVEFLAG_SURFACE2;
constexpr std::uint16_t MOVEFLAG_LADDER = MOVEFLAG_SURFACE3;
constexpr std::uint16_t MOVEFLAG_CLIMBUP = 0x200;
constexpr std::uint16_t MOVEFLAG_CLIMBDOWN = 0x400;
constexpr std::uint32_t CONTENTS_WATER = 0x20000;
// Bits 26-27: 1 climb up, 2 ladder, 3 climb down.
constexpr int CONTENTS_CLIMBSHIFT = 26;
constexpr std::uint32_t CONTENTS_CLIMBUP = 1u << CONTENTS_CLIMBSHIFT;
constexpr std::uint32_t CONTENTS_LADDER = 2u << CONTENTS_CLIMBSHIFT;
constexpr std::uint32_t CONTENTS_CLIMBDOWN = 3u << CONTENTS_CLIMBSHIFT;
// --- end of movement

// The player's state flags (and their sent copy).
namespace PlayerState {
constexpr std::uint16_t Shot = 0x1;
constexpr std::uint16_t Jump = 0x2;
constexpr std::uint16_t Landed = 0x8;  // after a fall
constexpr std::uint16_t Dead = 0x10;
constexpr std::uint16_t Reload = 0x20;
constexpr std::uint16_t WeaponChange = 0x40;
constexpr std::uint16_t UserMotion = 0x100;
}  // namespace PlayerState

// Fade state bits.
namespace PlayerFade {
constexpr BYTE In = 0x1;
constexpr BYTE Out = 0x2;
constexpr BYTE Sink = 0x4;     // into the ground
constexpr BYTE Remove = 0x8;   // from the world at the end
constexpr BYTE Sparks = 0x10;
constexpr BYTE Disable = 0x20;  // Disable at the end
}  // namespace PlayerFade

// Motion kinds whose sprite row is 0 beside those outside 1 to 8.
namespace PlayerMotion {
constexpr BYTE Idle = 0;
constexpr BYTE Die = 4;
constexpr BYTE Fall = 6;
}  // namespace PlayerMotion

// What the body should look like: 30 bytes, also the head of the record Init takes.
// The model ids are one whole-body model followed by 0, 0, or head, torso and legs.
struct PLAYERAPPEARANCE {
    static constexpr std::size_t Size = 30;
    static constexpr std::size_t BlobSize = 15;  // as app-state blob 0

    std::array<std::uint16_t, 3> modelIds{};
    std::array<BYTE, 3> selectors{};  // texture selectors: head, torso, legs
    std::array<BYTE, 3> hues{};
    std::array<BYTE, 3> brightness{};
    std::array<std::uint16_t, 3> textureIds{0xFFFF, 0xFFFF, 0xFFFF};  // 0xFFFF: the part's own
    std::array<std::uint16_t, 4> attachments{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

    // The 30-byte record, little-endian; false (out untouched) when it is shorter.
    static bool Read(std::span<const std::byte> bytes, PLAYERAPPEARANCE* out);
    void Write(std::byte out[Size]) const;
    // The published blob: body model, selectors, hues, brightness, second and third
    // model; receivers derive the texture ids from the selectors.
    void WriteBlob(BYTE out[BlobSize]) const;
    // Model ids, selectors, hues and brightness from a blob; false when it is shorter.
    bool ReadBlob(std::span<const BYTE> blob);
};

// --- messages and seats
// The move state the network carries and the mirrors keep: 26 bytes, little-endian.
// The place is the position, or for a seated player the seat actor id and seat index
// followed by 7 zero bytes; the move-input word then has SeatedInput set.
struct PLAYERMOVESTATE {
    static constexpr std::size_t Size = 26;
    static constexpr std::uint16_t SeatedInput = 0x1000;

    kvVector3 position{0, 0, 0};
    std::uint32_t seatActorId = 0;
    BYTE seatIndex = 0;
    kvVector3 angles{0, 0, 0};  // view pitch, yaw, roll
    std::uint16_t input = 0;

    bool IsSeated() const { return (input & SeatedInput) != 0; }
    void Write(BYTE out[Size]) const;
    // False (out untouched) when it is shorter.
    static bool Read(std::span<const BYTE> bytes, PLAYERMOVESTATE* out);
};

// The player-state record: [30][1][1][u32 actor id][the move state].
constexpr BYTE PLAYERSTATE_TYPE = 30;
constexpr std::size_t PLAYERSTATE_SIZE = 7 + PLAYERMOVESTATE::Size;

// A moving model (door, platform, lift) asks to take the player along: its owner, and
// the model's transform now and where it goes. The model stands at the old transform
// while it asks.
struct MODELCARRYREQUEST {
    BASEWORLDACTOR* mover;
    const kvTransform* oldTransform;
    const kvTransform* newTransform;
};
// --- end of messages and seats

// The newest movement input handed to the movement step.
struct PLAYERCONTROL {
    float endTime = 0.0f;
    kvVector3 angles{0, 0, 0};  // pitch, yaw, roll in degrees
    std::uint16_t input = 0;    // the move-input word
};

// A tint in 0..255 per channel.
struct PLAYERTINT {
    float red = 255.0f;
    float green = 255.0f;
    float blue = 255.0f;
};

// The tint of a body part from its hue and brightness (both 0..255).
PLAYERTINT TintFromHue(BYTE hue, BYTE brightness);
// The parts' texture ids for the selectors (0xFFFF where none applies): a whole-body
// model (second and third id 0 or 0xFFFF) takes one list of its model textures per
// part, else each part model its own first list, the selector taken modulo its length.
std::array<std::uint16_t, 3> TextureIdsFromSelectors(const std::array<std::uint16_t, 3>& models,
                                                     const std::array<BYTE, 3>& selectors);
// --- messages and seats
// The appearance of a character definition row: its whole-body model, or when that is -1
// its head, torso and leg models; its texture ids, one hue and one brightness for all
// parts and its first four attachments. Model ids, selectors, brightness and attachments
// start at 0 and the hues at 255, which an unknown id leaves; the texture ids are
// written only when the row exists.
void BuildAppearanceFromCharacterDef(std::int32_t characterId, PLAYERAPPEARANCE* out);
// --- end of messages and seats

// Each part's texture id as its position in the first list of the part model's model
// textures; 0 when it is absent.
std::array<BYTE, 3> SelectorsFromTextureIds(const std::array<std::uint16_t, 3>& models,
                                            const std::array<std::uint16_t, 3>& textureIds);

// The small interface other objects hold a player by.
class PLAYER {
public:
    virtual bool ChangeWeapon(std::uint16_t weaponId, float time) = 0;
    virtual BYTE GetCurrentMotionKind() const = 0;
    virtual std::uint32_t GetActorId() const = 0;
    virtual std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) = 0;
    virtual void* QueryInterface(std::uint32_t kind) = 0;

protected:
    ~PLAYER() = default;  // never deleted through this part
};

class BASEPLAYER : public MOVINGPLAYER, public PLAYER {
public:
    static constexpr std::uint16_t NetworkClass = 1;
    static constexpr std::uint16_t NoId = 0xFFFF;
    static constexpr WORD ModelGroup = 3;    // bodies, attachments
    static constexpr WORD HolsterGroup = 5;  // holster models
    static constexpr WORD TextureGroup = 5;  // character textures
    static constexpr WORD SpriteSheet = 80;  // the distant sprite, 8 x 8 cells
    static constexpr WORD SpriteGroup = 3;
    static constexpr float ModelScale = 0.0325f;
    // The body's user flags in the engine world, as the characters' bodies carry them:
    // the traces that look for bodies ask for 1 (movement and sight lines), 2 (shots) or
    // 4 (what the item pointer points at). The attachments and holsters carry none.
    static constexpr std::int32_t BodyWorldFlags = 1 | 2 | 4;
    static constexpr int Parts = 3;
    static constexpr int AttachmentSlots = 4;
    static constexpr int HolsterSlots = 3;
    static constexpr int SpriteCells = 8;
    static constexpr float StandingHeight = 70.0f;
    static constexpr float FadeOutTime = 1.5f;
    static constexpr float FadeInTime = 1.0f;
    // The distance below which a player is drawn in full, over the field of view; it
    // follows the frame time and all players share it.
    static constexpr float SpriteDistanceStart = 4000.0f;
    static constexpr float SpriteDistanceMin = 2000.0f;
    static constexpr float SpriteDistanceMax = 8000.0f;
    static constexpr std::uint16_t AlwaysFullModel = 100;  // model ids above it are never sprites
    // Falls.
    static constexpr float FallSpeed = -300.0f;  // vertical speed before the step
    static constexpr float SafeDrop = 200.0f;
    static constexpr float DeadlyDrop = 800.0f;
    static constexpr std::uint16_t FallDamageId = 2000;
    static constexpr BYTE ControlMessage = 21;
    static constexpr BYTE FallSubType = 79;
    static constexpr BYTE FallSendByte = 0x80;
    static constexpr std::uint16_t FallDelivery = 1;
    static constexpr BYTE ServerStation = 255;

    // The rest transforms read from the body.
    enum Bone { BoneHead, BoneSpare, BoneSpine3, BoneSpine, BoneLeftClavicle, BoneRightClavicle, BoneCount };

    explicit BASEPLAYER(HOSTCONTEXT* context = nullptr, std::uint16_t networkClass = NetworkClass);
    ~BASEPLAYER() override;
    BASEPLAYER(const BASEPLAYER&) = delete;
    BASEPLAYER& operator=(const BASEPLAYER&) = delete;

    // --- inherited operations it replaces
    void Update(float time, float dt) override;
    // SyncActorPosition.
    void SyncVisual(float worldTime) override;
    // Players send their state through their controllers.
    bool SendUpdate(BYTE station) override;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override;
    void PreRender(float time, float dt) override;
    bool SetTime(float seconds) override;
    // GetEyeTransform: the render angles at the render position raised by the eye height.
    bool GetPlacement(kvTransform* out) override;
    // 1 the component, 2 the object, 3 the actor, 4 the PLAYER part.
    void* QueryInterface(std::uint32_t kind) override;

    // --- operations it adds
    virtual bool ApplyDamage(float time, DAMAGEINFO* damage, float factor, const kvVector3* push, float strength);
    virtual void ApplyDamageEffects(DAMAGEINFO* damage, BASEWORLDACTOR* applier, float factor);
    virtual bool VerifyDamageInfo(DAMAGEINFO* damage);
    virtual void Respawn();
    virtual void Die(DAMAGEINFO* killer);  // null: nobody killed
    virtual void LeaveSeat();
    virtual void Disable();  // at the end of a fade with PlayerFade::Disable
    virtual void SendPlayerInfo(BYTE station);
    virtual void ApplyAppearance();  // app state has changed
    virtual bool AppearanceCommand(BYTE subCode, const void* data, std::int32_t size);
    virtual void UpdateTempEffects(float time, float dt);
    virtual void UpdateTempEffectGfx(float time, float dt);
    virtual bool GetDamageModifiers(float time, DAMAGEINFO* damage, float modifiers[8]);
    virtual bool IsDead() const { return dead; }
    virtual void GetAngles(float out[3]);  // the render angles
    // The movement step for the record.
    virtual void ApplyControl(const PLAYERCONTROL& control);
    // Poses the body for the frame; advances the motion clock.
    virtual bool Animate(float time, float dt, BYTE kind, const kvVector3& position, const kvVector3& angles,
                         ACTORFULLMOTIONOBJECT* animated);
    virtual void UpdateEffectSprites(float time, float dt);

    // --- temporary effects
    // A strength below 0.1 weakens the nodes of the type (and removes the first that runs
    // out); otherwise adds a node or stacks onto the first of the type.
    void SetTempEffect(BYTE type, float strength, float duration, std::int32_t sourceId, std::uint16_t weaponId);
    void ClearTempEffects();
    // Hands the effects of the source to the strongest other source still in the world,
    // or removes them when there is none.
    void RemoveTempEffectsFrom(std::int32_t sourceId);
    // Blob 2 of the app state: 6-byte entries {type, level, u16 player number, u16 weapon id}.
    void PublishTempEffect(BYTE type, float strength, std::uint16_t playerNumber, std::uint16_t weaponId);
    static BYTE EffectLevel(float strength);
    static constexpr std::size_t EffectEntrySize = 6;
    // The first node of the type; null when there is none.
    PLAYERTEMPEFFECT* FindTempEffect(BYTE type) const;
    std::size_t GetTempEffectCount() const;
    // The 24-byte query of message 1014: the type as int32 at byte 8 in; source id at 0, weapon
    // id at 4, strength (a shield's pool) at 12, remaining time at 16, tick interval at 20
    // (a damage over time's, else 0.01) out. Unchanged without an effect of the type.
    void AnswerTempEffectQuery(BYTE record[24]) const;
    // An instance of the effect script shown on the bone (null or missing: the render
    // position, facing up) for duration seconds; only where effects show, and nothing is
    // kept for a script the registry does not know.
    void AttachEffectSprite(const char* bone, const char* script, float duration);
    std::size_t GetEffectSpriteCount() const;
    // The player number published with effects and sent in control messages.
    std::uint16_t GetPlayerNumber() const { return static_cast<std::uint16_t>(id & 0x3FF); }

    // --- damage
    static constexpr BYTE ZoneHead = 0;
    static constexpr BYTE ZoneTorso = 1;
    static constexpr BYTE ZoneLegs = 2;
    static constexpr BYTE ZoneAll = 3;
    static constexpr std::uint16_t WATYPE_HUMAN = 0x40;
    static constexpr std::uint16_t WATYPE_VEHICLE = 0x100;
    static constexpr std::uint16_t WATYPE_NEVERBLOCKS = 0x131;
    // The hit zone of the record (zone keeps its value for kinds that name none); false
    // when a collision or direct hit lies outside the body.
    bool GetHitZone(DAMAGEINFO* damage, BYTE* zone);
    void PlayDamageSound(DAMAGEINFO* damage);
    // Not owned: the controllers make the record.
    void SetResistances(RESISTANCEINFO* record) { resistances = record; }
    RESISTANCEINFO* GetResistances() const { return resistances; }
    bool FallsBackwards() const { return fallsBackwards != 0; }

    // --- movement
    static constexpr float MaxMoveStep = 0.05f;  // seconds of one integration step
    static constexpr float CrouchHeight = 32.0f;
    static constexpr float SwimDepth = 45.0f;    // deeper water than this is swum
    static constexpr std::uint16_t FootstepSound = 1000;  // + 9 x material + variant + gait offset
    // The seat branch of ApplyControl on its own: place, velocity and view from the seat
    // (message 29); without an answer the player stands up and the context log says so.
    void UpdateSitPos();
    // Integrates in sub-steps of at most MaxMoveStep, then the collision move (which a
    // mirrored player in the air without ground steps goes without) and the water check.
    void MoveInSteps(float gravity, float dt, const kvVector3& acceleration);
    // Water depth, swimming, ladders and climbing from the contents at the position.
    void UpdateWater(float dt);
    // The push away from the static actors near the position; false when none pushes.
    bool FindNearbyStaticActor(const kvVector3& at, float radius, kvVector3* push);
    // 5 swimming, 4 in water, 6 on a ladder, else the world's material of the ground below.
    int GetGroundMaterial(const kvVector3& at);
    // A step sound once the gait's interval has passed; the local controller, each frame.
    void PlayFootsteps(float time, std::uint16_t input);
    float GetWaterDepth() const { return waterDepth; }
    const kvVector3& GetSeatAngles() const { return seatAngles; }
    float GetTurnAngle(int which) const { return turnAngles[which & 1]; }
    void EnableFootsteps(bool on) { stepsEnabled = on; }
    void SetStepPending() { stepPending = true; }
    bool IsStepPending() const { return stepPending; }
    bool GetStepFlag() const { return stepFlag; }
    float GetLastStepTime() const { return lastStepTime; }
    BYTE GetLastStepVariant() const { return lastStepVariant; }
    // --- end of movement

    // --- PLAYER
    bool ChangeWeapon(std::uint16_t weaponId, float time) override;
    BYTE GetCurrentMotionKind() const override { return motionKind; }
    std::uint32_t GetActorId() const override { return id; }

    // --- life cycle
    // spawnKind 2 and 4 draw with other render flags; bodyKind 0 is human.
    void Init(std::int32_t spawnKind, BYTE bodyKind, const PLAYERAPPEARANCE& appearance);
    void ResetState();
    void ReloadStepSettings();  // gameplay settings 320 and 325
    // Puts the weapon away and gives back the body, the snapshots, the holsters, the
    // attachments and the texture references.
    void ReleaseModel();
    // Rebuilds the body from the appearance; logs "Player model not found: %i" once per
    // model change and builds model 0 instead.
    void UpdateModel();
    void UpdateFade(float dt);
    void StartFade(BYTE state, float time);
    void RecreateActors(kvWorld* world);  // the body, the holsters and the attachments
    void SetAppearance(const std::array<std::uint16_t, 3>& models, const std::array<BYTE, 3>& selectors,
                       const std::array<BYTE, 3>& hues, const std::array<BYTE, 3>& brightness);
    void SetItemAttachment(int slot, std::uint16_t modelId);  // 0: none
    void UpdateItemAttachments();
    void ShowActors(bool show);
    void SetAlpha(float alpha);
    BYTE GetMotionKind(std::uint16_t input) const;

    // --- weapons in hand
    // The holster slots and the type-mask bit of an aggressive weapon in hand.
    enum HolsterSlot { HolsterRight, HolsterLeft, HolsterBack };
    static constexpr std::uint16_t WATYPE_AGGRESSIVE = 0x8;
    static constexpr float HolsterScale = 0.0325f;
    // Puts the weapon in hand away: the one put away before is deleted, the hand is left
    // empty and the weapon goes on being put away until the next change.
    void HolsterWeapon(float time);
    void SetWeapon(std::unique_ptr<WEAPON> weapon);
    WEAPON* GetWeapon();  // null while no weapon is in hand
    // A weapon replaced or dropped while its own Update runs (a cast whose effect changed
    // the hand) is kept until that Update has returned; the caller of Update then
    // deletes it here.
    void DeleteRetiredWeapons();
    std::size_t RetiredWeaponCount() const { return retiredWeapons.size(); }
    bool HasWeapon() const { return hasWeapon; }
    // The weapon ids of the quick-slot weapons that are not in hand, as app-state values
    // 10 (right), 11 (left) and 12 (back).
    void PublishWeaponSlots();
    // The holster model of the weapon in the slot; 0xFFFF: none.
    void SetHolster(int slot, std::uint16_t weaponId);
    void UpdateHolsters();
    std::uint16_t GetWeaponId() const { return weaponId; }
    std::uint16_t GetHoldType() const { return weaponKind; }
    ACTOROBJECT* GetHolster(int slot) const;
    std::uint16_t GetHolsterModelId(int slot) const;
    friend std::unique_ptr<WEAPON> CreatePlayerWeapon(BASEPLAYER* player, std::uint16_t weaponId);

    // --- the app-state manager (owned) and the log
    void SetAppState(std::unique_ptr<BASEAPPMGR> manager);
    BASEAPPMGR* GetAppState() const { return appState.get(); }
    void SetPlayerLog(std::shared_ptr<OBJECTLOG> log) { playerLog = std::move(log); }

    // Every snapshot at the actor's position and view, motion kind kept.
    void SnapSnapshots();
    // 0 current, 1 previous, 2 next; null before Init or after ReleaseModel.
    INTERPKEY* GetSnapshot(int which) const { return which >= 0 && which < 3 ? snapshots[which].get() : nullptr; }
    void SetSeat(std::uint32_t actorId, BYTE index) {
        seatActorId = actorId;
        seatIndex = index;
    }

    // The distance of the sprite level of detail, shared by all players.
    static float GetSpriteDistance() { return spriteDistance; }
    static void SetSpriteDistance(float distance) { spriteDistance = distance; }
    // The threshold after a frame of dt seconds.
    static float AdaptSpriteDistance(float distance, float dt);
    // The sheet cell (column, row) of a sprite seen from viewYaw.
    static std::array<int, 2> SpriteCell(float yaw, float viewYaw, BYTE motionKind, float clock);
    // The alpha (0..255) of a fade state at that fade time.
    static float FadeAlpha(BYTE state, float fadeTime);

    // --- inspection
    const PLAYERAPPEARANCE& GetAppearance() const { return appearance; }
    const std::array<std::uint16_t, 3>& GetCurrentModelIds() const { return currentModels; }
    const std::array<BYTE, 3>& GetCurrentSelectors() const { return currentSelectors; }
    const std::array<std::uint16_t, 3>& GetCurrentTextureIds() const { return currentTextures; }
    bool IsModelFallback() const { return modelFallback; }
    bool IsModelDirty() const { return modelDirty; }
    ACTORFULLMOTIONOBJECT* GetBody() const { return body.get(); }
    ACTOROBJECT* GetAttachment(int slot) const;
    std::uint16_t GetAttachmentId(int slot) const;
    BYTE GetBodyKind() const { return bodyKind; }
    std::int32_t GetSpawnKind() const { return spawnKind; }
    bool IsSpriteDrawn() const { return impostorDrawn; }
    float GetAlpha() const { return alpha; }
    BYTE GetFadeState() const { return fadeState; }
    float GetFadeTime() const { return fadeTime; }
    float GetFallPeak() const { return fallPeak; }
    void SetFallPeak(float height) { fallPeak = height; }
    std::uint16_t GetStateFlags() const { return stateFlags; }
    float GetMotionClock() const { return motionClock; }
    float GetMovementSpeed() const { return movementSpeed; }
    float GetTalkTimer() const { return talkTimer; }
    const kvVector3& GetRenderPosition() const { return renderPosition; }
    const kvVector3& GetRenderAngles() const { return renderAngles; }
    const PLAYERCONTROL& GetLastControl() const { return lastControl; }
    std::int32_t GetGroundStepSetting() const { return groundStep; }
    std::int32_t GetSecondStepSetting() const { return secondStep; }
    float GetStatusInterval() const { return statusInterval; }
    void SetStatusInterval(float seconds) { statusInterval = seconds; }
    void SetPositionLocked(bool locked) { positionLocked = locked; }

    // --- motions
    // Added to the root of the posed body; zero unless an owner sets it.
    void SetBodyOffset(const kvVector3& offset) { bodyOffset = offset; }

    // --- messages and seats
    static constexpr std::uint32_t NoSeat = 0xFFFFFFFF;
    static constexpr BYTE NoSeatIndex = 255;
    static constexpr std::size_t MaxVisiblePlayers = 40;
    static constexpr float VisibleRange = 2000.0f;
    static constexpr std::size_t HudTextLimit = 250;  // longest format HudPrintf takes
    void EnterSeat(BASEWORLDACTOR* seat, BYTE index);
    // The seat actor, when one is remembered and it still has this player in the seat.
    bool GetSeatActor(BASEWORLDACTOR** out);
    std::uint32_t GetSeatActorId() const { return seatActorId; }
    BYTE GetSeatIndex() const { return seatIndex; }
    using MOVINGPLAYER::GetMoveState;
    using MOVINGPLAYER::SetMoveState;
    void GetMoveState(PLAYERMOVESTATE* out) const;
    void SetMoveState(const PLAYERMOVESTATE& state);
    // As SetMoveState, but position, angles and move-input word are handed out; a seated
    // record still takes the seat, the word and the seated flag.
    void ReadMoveState(const PLAYERMOVESTATE& state, kvVector3* position, kvVector3* angles, std::uint16_t* input);
    // The 33-byte player-state record.
    void WritePlayerState(BYTE out[PLAYERSTATE_SIZE]) const;
    void SetName(const char* text);
    void ShowHudText(const char* text);
    void HudPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void UpdateTransform();
    // Carries the player's box with the mover's model through the world. Blocked: the
    // mover is told (message 20 with the player at 0) and false. Else true; a move of more
    // than 0.01 puts the mover among the carriers (at most three) and the player at the end.
    bool MoveWithModel(const MODELCARRYREQUEST& request);
    static constexpr std::uint32_t CarryBlockedMessage = 20;
    static constexpr std::size_t CarryBlockedSize = 24;
    // Messages 184 (set) and 187 (get): 3 zones x 10 kinds of u16, zone by zone.
    static constexpr std::size_t ResistanceRecordSize = 60;
    const std::string& GetUserMotion() const { return userMotion; }
    float GetUserMotionEnd() const { return userMotionEnd; }
    bool IsHidden() const { return hidden; }
    bool HasMessage288() const { return message288; }
    float GetSpeedFactor() const { return speedFactor; }
    float GetResistanceCap() const { return resistanceCap; }
    // --- end of messages and seats

protected:
    // --- motions: the human body's steps and the other body kinds'
    void AnimateHuman(float time, float dt, BYTE kind, const kvVector3& at, const kvVector3& angles,
                      ACTORFULLMOTIONOBJECT* animated);
    void AnimateOtherBody(float time, BYTE kind, const kvVector3& at, const kvVector3& angles,
                          ACTORFULLMOTIONOBJECT* animated);
    // The body yaw follows the view: at once while moving, in turns while standing.
    void TurnBody(float time, float viewYaw, bool moving);
    // The upper body's motion; true when the lower body plays its whole-body variant.
    bool ChooseUpperBody(float time, char motionClass, ACTORFULLMOTIONOBJECT* animated);
    void ChooseLowerBody(float time, BYTE kind, bool wholeBody, const kvVector3& at,
                         ACTORFULLMOTIONOBJECT* animated);
    // The death motion once, after Die.
    void StartDeath(float time, const char* name, ACTORFULLMOTIONOBJECT* animated);
    void TurnBones(bool seated, const kvVector3& angles, ACTORFULLMOTIONOBJECT* animated);
    // The bone's rest transform turned about z, then about x (degrees), set on the body;
    // nothing when no rest transform was read for it.
    void TurnBone(ACTORFULLMOTIONOBJECT* animated, Bone rest, const char* name, float aboutZ, float aboutX);
    void CheckFootsteps(BYTE kind, const kvVector3& at, ACTORFULLMOTIONOBJECT* animated);
    // Whether the user motion still plays; an ended one is dropped with its state flag.
    bool UserMotionRuns(float time);
    // The pose byte of the seat this player sits in; 0 when no seat says.
    BYTE SeatPose();

    // The moving object's clock, which the movement step reads its step time from.
    float GetMoveClock() const { return timeA; }
    void SetMoveClock(float seconds) { timeA = seconds; }
    void SyncActorPosition();
    // Fall damage of the step just taken (velocityBefore: the vertical speed before it).
    void CheckFall(float velocityBefore);
    void TrackFallPeak();
    // The control message [21][u16 player][79][u16 amount] to the server.
    void SendFallMessage(float drop);
    // The authority over damage: the server, or a world that is no client.
    bool IsAuthority() const;
    bool EffectsOn() const;
    // Draws the distant sprite; false when there is no sheet or no world to queue it in.
    bool DrawSprite(const kvTransform& camera);
    void ReleaseTextures();
    void ReleaseSpriteSheet();
    // The seat's place for drawing (false: no answer) and whether it shows its rider.
    bool GetSeatPlace(float time);
    bool IsRiderVisible();
    // --- messages and seats: the handlers of ProcessMessage that take more than a line.
    std::int32_t CollectItem(const void* data);
    std::int32_t ItemCollected(const void* data);
    std::int32_t FindVisiblePlayers(void* data);
    std::int32_t ViewTransform(std::uint32_t code, void* data);
    std::int32_t StatusQuery(void* data);
    std::int32_t StateQuery(void* data);
    std::int32_t ResistanceRecord(std::uint32_t code, void* data);
    void TalkIdle(std::int32_t size, const void* data);
    void SetUserMotion(const char* name);
    // The motion's length in the body; false when the body does not have it.
    bool FindMotionLength(const char* name, float* length) const;
    void NotifyDamage(const void* data);
    // The weapon in hand's per-frame effects.
    void UpdateWeaponEffects(float time, float dt, const kvVector3& eye, const kvVector3& angles);

    // Weapons.
    std::unique_ptr<WEAPON> weaponPutAway;
    // Dropped while their Update ran; under the weapon lock.
    std::vector<std::unique_ptr<WEAPON>> retiredWeapons;
    void RetireWeapon(std::unique_ptr<WEAPON>& slot);
    // Read without the weapon lock, from any thread.
    std::atomic<bool> hasWeapon{false};
    CRITICAL_SECTION weaponLock;
    bool weaponLockMade = false;
    std::int32_t groundStep = 1;
    std::int32_t secondStep = 1;
    bool dead = false;
    bool damageIndicator = false;
    float talkTimer = 0.0f;
    std::unique_ptr<ACTORFULLMOTIONOBJECT> body;
    std::array<std::unique_ptr<ACTOROBJECT>, AttachmentSlots> attachments;
    std::array<std::uint16_t, AttachmentSlots> attachmentIds{NoId, NoId, NoId, NoId};
    ACTOROBJECT* headAttachment = nullptr;  // not owned
    std::array<std::unique_ptr<ACTOROBJECT>, HolsterSlots> holsters;
    std::array<std::uint16_t, HolsterSlots> holsterIds{NoId, NoId, NoId};
    std::array<kvVector3, HolsterSlots> holsterOffsets{};
    std::array<float, HolsterSlots> holsterAdjustments{};
    std::array<kvTransform, BoneCount> restBones{};
    bool impostorDrawn = false;
    bool hidden = false;
    bool modelDirty = false;
    bool modelFallback = false;  // model 0 stands in for an unknown body model
    std::array<std::uint16_t, 3> currentModels{NoId, NoId, NoId};
    std::array<BYTE, 3> currentSelectors{255, 255, 255};
    std::array<BYTE, 3> currentHues{};
    std::array<std::uint16_t, 3> currentTextures{NoId, NoId, NoId};
    // The texture references taken for the parts: the entry that served each.
    struct HeldTexture {
        bool held = false;
        WORD index = 0;
        WORD section = 0;
    };
    std::array<HeldTexture, 3> heldTextures{};
    PLAYERAPPEARANCE appearance;
    BYTE fadeState = 0;
    float fadeTime = 0.0f;
    float alpha = 255.0f;
    float sinkOffset = 0.0f;  // how far the sinking body is lowered
    kvVector3 renderPosition{0, 0, 0};
    kvVector3 renderAngles{0, 0, 0};
    kvVector3 seatAngles{0, 0, 0};
    bool seatAbsoluteAngles = false;
    float lean = 0.0f;
    float previousLean = 0.0f;
    float headPitch = 0.0f;
    float renderEyeHeight = 0.0f;
    PLAYERCONTROL lastControl;
    BYTE bodyKind = 0;
    float speedFactor = 1.0f;
    std::array<std::unique_ptr<INTERPKEY>, 3> snapshots;  // current, previous, next
    BYTE motionKind = 0;
    std::uint16_t stateFlags = 0;
    std::uint16_t sentStateFlags = 0;
    float fallPeak = 0.0f;
    BYTE turnState = 0;
    float turnAngles[2] = {0.0f, 0.0f};
    float turnStart = 0.0f;
    float movementSpeed = 0.0f;
    BYTE lastFoot = 0;
    bool stepPending = false;
    bool stepFlag = false;
    bool stepsEnabled = false;
    float lastStepTime = 0.0f;
    BYTE lastStepVariant = 0;
    float waterDepth = 0.0f;
    std::string userMotion;
    float userMotionEnd = 0.0f;
    float motionClock = 0.0f;
    float motionSpeed = 1.0f;
    std::int32_t fallsBackwards = 0;
    RESISTANCEINFO* resistances = nullptr;  // not owned
    float resistanceCap = 0.65f;
    bool psiReleased = false;
    bool message288 = false;
    std::unique_ptr<WEAPON> weaponInHand;
    float lastShotTime = 0.0f;
    float lastShotClock = 0.0f;
    std::uint16_t weaponId = 0;
    std::uint16_t weaponKind = 0;
    std::unique_ptr<BASEAPPMGR> appState;
    bool clearingEffects = false;
    // The effect whose Process runs, and whether that effect was deleted meanwhile (its
    // damage reached the player and weakened it away): the walk then ends for the frame.
    PLAYERTEMPEFFECT* processingEffect = nullptr;
    bool processingDeleted = false;
    LIST tempEffects;
    LIST effectSprites;
    std::shared_ptr<OBJECTLOG> playerLog;
    bool positionLocked = false;
    std::int32_t spawnKind = 0;
    float currentTime = 0.0f;
    // Read by the other players' status pop-ups.
    float statusInterval = 5.0f;
    std::uint32_t seatActorId = 0;
    BYTE seatIndex = 0;
    float spriteClock = 0.0f;
    kvBitmap* spriteSheet = nullptr;
    HeldTexture heldSheet;
    // --- motions
    float twist = 0.0f;  // how far the upper body has turned from the body yaw towards the view
    kvVector3 bodyOffset{0, 0, 0};

    static inline float spriteDistance = SpriteDistanceStart;
};

// The weapon ChangeWeapon would make for the player, at the player's current time; not
// stored or drawn. Null for an unknown id or what the factory cannot make.
std::unique_ptr<WEAPON> CreatePlayerWeapon(BASEPLAYER* player, std::uint16_t weaponId);

// The hit effects of a damage at the position (raised by 3 x height, or by half the body
// height for height 0): particles by kind 1-12 scaled by ratio (clamped to 0..1), blood
// splashes for blood kinds 0-3.
void SpawnHitEffects(HOSTCONTEXT* context, float time, BYTE kind, const kvVector3* position,
                     const kvVector3* direction, BYTE height, float ratio, float bodyHeight, BYTE bloodKind);
