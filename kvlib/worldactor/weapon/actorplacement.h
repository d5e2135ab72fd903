// The two tools that furnish a world. The placement tool shows a preview of a world model
// on the floor in front of the player, turns it while the trigger is held and, on a double
// click, asks the authority to create the model as a static world actor; the removal tool
// shows the placed actor the player aims at and asks the authority to remove it and hand
// back the item it was made from. Both talk to the other side with tool message kind 10;
// the authority checks the owner's right to change the world (and that the spot is within
// reach and in sight) before it acts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/Engine/vecmath.h"
#include "worldactor/weapon/toolmessage.h"
#include "worldactor/weapon/weapon.h"

class ACTOROBJECT;
class BASEWORLDACTOR;
class WORLDMGR;
struct kvCollisionInfo;
namespace Def {
struct Item;
struct WorldModel;
}  // namespace Def

// The WorldModels row of the id, or null (also without a database).
const Def::WorldModel* FindWorldModelDef(std::int32_t id);
// The first Items row made for the placement tool (Value1 159) whose Value2 is the model
// id, or null.
const Def::Item* FindPlacedItemDef(std::int32_t modelId);

// The placement request: position as three PackPosition16 words, yaw word, pitch byte.
struct PLACEMENTREQUEST {
    static constexpr std::size_t Size = 9;

    std::uint16_t x = 0x8000, y = 0x8000, z = 0x8000;
    std::uint16_t yaw = 0x8000;
    BYTE pitch = 128;

    static PLACEMENTREQUEST From(const kvVector3& position, const kvVector3& angles);
    kvVector3 Position() const;
    kvVector3 Angles() const;  // pitch, yaw, 0
};
std::array<std::byte, PLACEMENTREQUEST::Size> WritePlacementRequest(const PLACEMENTREQUEST& request);
// Exactly Size bytes.
bool ReadPlacementRequest(std::span<const std::byte> bytes, PLACEMENTREQUEST* out);

// The removal request: the target's actor id.
constexpr std::size_t RemovalRequestSize = 4;
std::array<std::byte, RemovalRequestSize> WriteRemovalRequest(std::int32_t targetId);
// Exactly 4 bytes.
bool ReadRemovalRequest(std::span<const std::byte> bytes, std::int32_t* targetId);

// The 68-byte record of a placed static actor (world-actor type 48).
struct PLACEDACTORRECORD {
    static constexpr std::size_t Size = 68;
    static constexpr std::int32_t Marker = 1;  // at 28

    kvVector3 position{0, 0, 0};
    kvVector3 angles{0, 0, 0};  // pitch, yaw, 0 in degrees
    float scale = 1.0f;
    std::int32_t modelId = 0;
    std::uint16_t worldModelId = 0;
};
std::array<std::byte, PLACEDACTORRECORD::Size> WritePlacedActorRecord(const PLACEDACTORRECORD& record);
// Exactly Size bytes with the marker at 28 and numbers everywhere a float is; false
// otherwise (the record may come from another machine's actor update).
bool ReadPlacedActorRecord(std::span<const std::byte> bytes, PLACEDACTORRECORD* out);

// Static actor message 74: kind 1 asks what the actor is, kind 4 whether it may go.
namespace StaticActorQuery {
constexpr std::uint32_t Code = 74;
constexpr std::uint16_t KindInfo = 1;
constexpr std::int32_t InfoSize = 28;
constexpr std::uint16_t KindRemovable = 4;
constexpr std::int32_t RemovableSize = 8;
}  // namespace StaticActorQuery

struct STATICACTORINFO {
    std::uint16_t kind = StaticActorQuery::KindInfo;
    std::uint16_t reserved0 = 0;
    std::int32_t modelId = 0;
    std::int32_t worldModelId = 0;
    kvVector3 angles{0, 0, 0};
    BYTE valid = 0;
    BYTE reserved1[3] = {};
};
static_assert(sizeof(STATICACTORINFO) == 28 && offsetof(STATICACTORINFO, modelId) == 4 &&
              offsetof(STATICACTORINFO, worldModelId) == 8 && offsetof(STATICACTORINFO, angles) == 12 &&
              offsetof(STATICACTORINFO, valid) == 24);

struct STATICACTORREMOVABLE {
    std::uint16_t kind = StaticActorQuery::KindRemovable;
    std::uint16_t reserved = 0;
    std::int32_t value = 0;  // out: 0 may be removed
};
static_assert(sizeof(STATICACTORREMOVABLE) == 8);

// What the tools ask their owner and the host.
namespace PlacementMessage {
constexpr BYTE ToolKind = 10;
constexpr std::uint32_t InfoText = 32;        // 8 bytes {i32 0, i32 n}: text n + 100 of group 6
constexpr std::int32_t TextLimit = 68;        // 168: limit reached or no WorldModels row
constexpr std::int32_t TextNoRight = 61;      // 161: no right to change the world
constexpr std::int32_t TextNotRemovable = 69; // 169
constexpr std::uint32_t CharacterId = 147;    // 4 bytes out
constexpr std::uint32_t RecordLevel = 5106;   // 16 bytes: record pointer, u16 count at 8
constexpr std::int32_t RecordLevelSize = 16;
constexpr std::uint32_t PlayerRecord = 1013;  // 48 bytes: i32 values at 20 and 24
constexpr std::int32_t PlayerRecordSize = 48;
constexpr std::uint32_t CharacterRequest = 108;
constexpr std::uint16_t AddItem = 52;
constexpr std::uint32_t HostWorldQuery = 6024;
constexpr std::int32_t QueryPermission = 21;  // 16-byte block, answer byte at 12
constexpr std::int32_t QueryGroup = 10;       // 12-byte block, world value at 4
constexpr std::uint32_t HostModelCount = 6036;  // 8 bytes {i32 type, i32 count out}
constexpr std::int32_t LimitedType = 1;
constexpr std::int32_t LimitSetting = 27;
constexpr std::int32_t DefaultLimit = 20;
constexpr std::int32_t RuleSetting = 318;
constexpr std::int32_t RuleLevelSetting = 319;
constexpr std::int32_t DefaultRuleLevel = 10;
constexpr BYTE OwnLevel = 40;  // a record level that may place anywhere
}  // namespace PlacementMessage

// The host's 24-byte world query (message 6024).
struct PLACEMENTWORLDQUERY {
    std::int32_t kind = 0;
    std::uint32_t reserved = 0;
    void* block = nullptr;
    std::int32_t size = 0;
    std::uint32_t pad = 0;
};
static_assert(sizeof(PLACEMENTWORLDQUERY) == 24 && offsetof(PLACEMENTWORLDQUERY, block) == 8 &&
              offsetof(PLACEMENTWORLDQUERY, size) == 16);

// Its kind-21 block: whether the character may change this world.
struct PLACEMENTPERMISSION {
    std::int32_t characterId = 0;
    std::int32_t playerValue = 0;
    BYTE zero = 0;
    BYTE reserved[3] = {};
    BYTE answer = 0;  // bit 0: allowed
    BYTE pad[3] = {};
};
static_assert(sizeof(PLACEMENTPERMISSION) == 16 && offsetof(PLACEMENTPERMISSION, answer) == 12);

// The host's model count (message 6036).
struct PLACEMENTMODELCOUNT {
    std::int32_t type = 0;
    std::int32_t count = 0;  // out
};
static_assert(sizeof(PLACEMENTMODELCOUNT) == 8);

// The removal's item for the owner's inventory: character request 52 at a new position.
struct PLACEMENTITEMGIFT {
    std::uint16_t subId = PlacementMessage::AddItem;
    std::uint16_t reserved0 = 0;
    std::int32_t index = 0;
    BYTE column = 255;
    BYTE row = 255;
    BYTE reserved1[6] = {};
    void* item = nullptr;
};
static_assert(sizeof(PLACEMENTITEMGIFT) == 24 && offsetof(PLACEMENTITEMGIFT, column) == 8 &&
              offsetof(PLACEMENTITEMGIFT, item) == 16);

// What the two tools share: the owner's and host's answers, the aim ray and the reach
// check of the authority.
class PLACEMENTTOOL : public SINGLEOBJECTWEAPON {
public:
    static constexpr float RayLength = 200.0f;
    static constexpr std::uint32_t RayContents = 0x43;
    static constexpr std::int32_t RayCollide = 7;
    static constexpr std::uint32_t RayUsers = 0xFFFFFFFFu;
    static constexpr float AimingFactor = 1.4f;
    static constexpr float AimingRange = 10000.0f;
    // How far from the owner's view the authority lets a request reach: the aim ray's
    // length, and the few units the packed position and the lift off the surface add.
    static constexpr float Reach = RayLength;
    static constexpr float ReachSlack = 4.0f;

    // Text n + 100 of group 6 on the owner's screen.
    void TellOwner(std::int32_t text);
    // Message 147; false when the owner does not answer.
    bool AskCharacterId(std::int32_t* id);
    // The first byte of message 5106's record; 0 without one.
    BYTE AskRecordLevel();
    // Message 1013's values at 20 and 24; false when not answered.
    bool AskPlayerValues(std::int32_t* at20, std::int32_t* at24);
    // Host message 6024 kind 21: bit 0 of its answer.
    bool AskWorldPermission(std::int32_t characterId, std::int32_t playerValue);
    // The world the owner may change at all: message 147, 1013 and the world's permission.
    bool OwnerMayChangeWorld();
    // Whether the point lies within reach of the owner's view with no wall or world model
    // in between.
    bool WithinReach(const kvVector3& point);
    bool IsServer() const;
    // A world that is its own authority with no other side to ask.
    bool IsOffline() const;

protected:
    PLACEMENTTOOL(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner);

    // The aim ray from the view; true on a hit with the collision record filled.
    bool Aim(const kvVector3& viewPosition, const kvVector3& viewAngles, kvVector3* end, kvCollisionInfo* hit);
    // The tool's own preview, which the aim ray passes through.
    virtual ACTOROBJECT* PreviewForRay() const = 0;
    void SendAimingRecord(float targetSpeed);
    bool AskHost(std::uint32_t id, std::int32_t size, void* data);
    // Tool message kind 10 to the owner actor, for the other side's copy of the tool.
    std::int32_t SendRequest(std::span<const std::byte> payload);
    // A line on the context's console.
    void Print(const char* line) const;
};

class ACTORPLACEMENTWEAPON : public PLACEMENTTOOL {
public:
    static constexpr std::uint16_t WeaponId = 159;
    static constexpr float TurnAfter = 0.2f;
    static constexpr float TurnSpeed = 20.0f;  // degrees per second
    static constexpr float ClickWindow = 0.5f;
    static constexpr float FloorNormalY = 0.707f;
    static constexpr std::uint16_t RefusedSound = 4;
    static constexpr float RefusedSoundRange = 200.0f;
    static constexpr WORD PreviewSection = 1;
    static constexpr std::int32_t PreviewKind = 3;
    // A preview, not the thing: the floor shows through it.
    static constexpr float PreviewAlpha = 180.0f;

    ACTORPLACEMENTWEAPON(HOSTCONTEXT* context, void* owner, float creationTime);
    ~ACTORPLACEMENTWEAPON() override;

    void Deactivate(float time) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;
    bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) override;
    bool Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target, BYTE flag,
               float aimQuality, float spread, BYTE mode, std::uint32_t seed) override;
    using WEAPON::Shoot;
    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;

    // The authority's checks of a request; true when it was taken (placing set).
    bool TakeRequest(const PLACEMENTREQUEST& request);

    std::int32_t GetModelId() const { return modelId; }
    std::int32_t GetWorldModelId() const { return worldModelId; }
    float GetScale() const { return scale; }
    float GetTurn() const { return turn; }
    BYTE GetClickCount() const { return clickCount; }
    bool IsHeld() const { return held != 0; }
    bool IsTurning() const { return turning != 0; }
    bool IsPlacing() const { return placing != 0; }
    bool SurfaceFits() const { return surfaceFit != 0; }
    const kvVector3& GetPlacementPosition() const { return placementPosition; }
    const kvVector3& GetPlacementAngles() const { return placementAngles; }
    ACTOROBJECT* GetPreview() const { return preview.get(); }

protected:
    ACTOROBJECT* PreviewForRay() const override;

private:
    // The first three values of message 1005's block, once a preview exists.
    void TakeActionMods(std::int32_t size, const void* data);
    void PlayRefusedSound();
    bool WithinLimit();
    bool SecondRule(std::int32_t characterId, std::int32_t playerValue);
    // The authority's placement: the base Shoot, then the static actor; the owner actor
    // decides the spawn when askOwner is set.
    void Place(float time, bool askOwner);

    std::int32_t modelId = 0;
    std::int32_t worldModelId = 0;
    float scale = 1.0f;
    float turn = 0.0f;
    BYTE clickCount = 0;
    BYTE held = 0;
    BYTE turning = 0;
    BYTE pressedThisFrame = 0;
    BYTE placing = 0;
    BYTE surfaceFit = 1;
    float pressStartTime = 0.0f;
    float lastPressTime = 0.0f;
    kvVector3 placementPosition{0, 0, 0};
    kvVector3 placementAngles{0, 0, 0};
    std::unique_ptr<ACTOROBJECT> preview;
};

class ACTORREMOVEALWEAPON : public PLACEMENTTOOL {
public:
    static constexpr std::uint16_t WeaponId = 158;
    static constexpr float PreviewScale = 1.1f;
    static constexpr float KnownAlpha = 180.0f;
    static constexpr float UnknownAlpha = 64.0f;
    static constexpr float ItemQuality = 128.0f;

    ACTORREMOVEALWEAPON(HOSTCONTEXT* context, void* owner, float creationTime);
    ~ACTORREMOVEALWEAPON() override;

    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;
    bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) override;
    bool Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target, BYTE flag,
               float aimQuality, float spread, BYTE mode, std::uint32_t seed) override;
    using WEAPON::Shoot;
    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;

    // The authority's checks of a request; true when the removal is pending.
    bool TakeRequest(std::int32_t targetId);

    std::int32_t GetPreviewModelId() const { return previewModelId; }
    std::int32_t GetWorldModelId() const { return worldModelId; }
    std::int32_t GetRemovalTargetId() const { return removalTargetId; }
    ACTOROBJECT* GetPreview() const { return preview.get(); }

protected:
    ACTOROBJECT* PreviewForRay() const override;
    // The condition a new item of the Items row starts with (item property 1); false when
    // the query has no answer.
    virtual bool AskItemCondition(std::int32_t itemId, std::int32_t* condition);

private:
    // The authority's removal of the pending target.
    void Remove();

    std::int32_t previewModelId = 0;
    std::int32_t worldModelId = 0;
    std::unique_ptr<ACTOROBJECT> preview;
    std::int32_t removalTargetId = 0;
};

// The static actor's answer to message 74 kind 1; false when it does not answer at that
// size or says it is not valid.
bool AskStaticActorInfo(BASEWORLDACTOR* actor, STATICACTORINFO* out);
// The valid static actors of the world whose WorldModels row has the type.
std::int32_t CountWorldModelActors(const WORLDMGR* world, std::int32_t type);
// What a world without another side answers for the tools: the permission query (6024
// kind 21: the world is the player's own) and the model count (6036). False for other
// messages and kinds, and for blocks of other sizes.
bool AnswerOwnWorldQuery(const WORLDMGR* world, std::uint32_t id, std::uint32_t size, void* data);
