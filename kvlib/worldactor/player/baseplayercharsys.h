// The player's share of the character system: it owns the local player's character
// system and stands between it and the game. Windows, world objects and the
// controller reach it through its message table; each frame it drives the aim model,
// the posture experience, the health reports and the character system's own update.
// Aim, hit experience, reward money and the death penalties live in
// baseplayercharsys_exp.cpp, the table and the frame in baseplayercharsys.cpp and
// baseplayercharsys_frame.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Engine/vecmath.h"
#include "platform/win32/types.h"

class BASEPLAYER;
class BASEWORLDACTOR;
class CS_BASEITEMDATA;
class DAMAGEINFO;
class FULLCHARSYSTEM;
class ITEMCON_PLAYER;
class OBJECTLOG;
struct HOSTCONTEXT;

namespace charsys_share {
constexpr std::uint32_t NoTarget = 1022;         // the target id that means none
constexpr std::uint16_t ExhaustedFlag = 4;       // bit of the flags word
constexpr std::int32_t LockMemorySize = 3;
constexpr float LockMemoryAge = 1.0f;            // seconds an entry is remembered
}  // namespace charsys_share

class BASEPLAYERCHARSYS {
public:
    // Clears every field; relative target distance 1.0, log level 2.
    explicit BASEPLAYERCHARSYS(HOSTCONTEXT* context);
    // Releases the open container, then the character system, the team ids and the log.
    virtual ~BASEPLAYERCHARSYS();
    BASEPLAYERCHARSYS(const BASEPLAYERCHARSYS&) = delete;
    BASEPLAYERCHARSYS& operator=(const BASEPLAYERCHARSYS&) = delete;

    // The virtual operations, in slot order.
    // Movement speed, first speed value, second speed.
    virtual void SetSpeeds(float movement, float first, float second) = 0;
    virtual void ReportDamage(DAMAGEINFO* damage, BASEWORLDACTOR* applier, float factor, bool onlyKind3502);
    virtual bool Receive(std::int32_t id, std::int32_t size, void* data);  // handled

    // Stores the owner and builds its character system; throws EXCEPTION
    // "BASEPLAYERCHARSYS : CharSys Creation failed" when that fails.
    void CreateCharSystem(BASEPLAYER* owner);
    void SetObjectLog(std::shared_ptr<OBJECTLOG> log);

    // Once per frame after the player actor's update: state events (0x02 jumped) and
    // movement flags (0x02 crouch, 0x08/0x10 strafe, 0x20 walk, 0x40 forward, 0x80 back).
    void Update(float time, float dt, std::uint16_t stateEvents, std::uint16_t movementFlags);
    void FlushDamageReport();
    void SetHealthFromServer(std::int16_t head, std::int16_t torso, std::int16_t legs, std::int16_t full,
                             std::int16_t fifth);

    // Aim, experience, money and the death penalties (baseplayercharsys_exp.cpp).
    void SetTarget(BASEWORLDACTOR* target, const kvVector3& eye, const kvVector3& aimPoint);
    void AddHitExperience(std::uint16_t weaponId, std::uint16_t targetLevel, float damage);
    std::int32_t SpreadHitExp();  // 0
    std::int32_t AddRewardMoney(float amount, BYTE sourceLevel, BYTE playerLevel, std::int32_t reason);
    void OnDeathMoneyLoss();
    void DropOnDeath(const kvVector3& position, std::int32_t killerId);
    float GetPsiDamageFactor();
    float GetSkillResistFactor(std::uint16_t damageType);
    // The block of messages 144 (block may be null) and 230.
    void SetAimParameters(const void* block, std::int32_t size);
    void GetAimParameters(void* block, std::int32_t size) const;

    // Respawn stations, character lists, faction, using objects.
    bool AddRespawnStation(std::int32_t worldId, std::uint16_t stationId);
    void MoveRespawnEntry(std::int16_t index, std::int32_t direction);
    void AddCharToList(const void* block);       // {byte list, i32 id at 4}
    void RemoveCharFromList(const void* block);
    void SendListText(const void* block);        // {i32 index, text pointer at 8}
    void SendGroupText(const void* block);
    void SetFaction(BYTE faction, std::int32_t value);
    void UseObject(float value, BASEWORLDACTOR* target, bool direct);

    // --- item moves (baseplayercharsys_items.cpp)
    // Opens the world container (releasing one that is open) with the player's copy of
    // its contents: kind 0 an item record, kind 1 a trade list. True.
    bool UseContainer(BASEWORLDACTOR* container, BYTE kind, const void* record, std::uint16_t size);
    // Hands the contents back to the container object and closes it; nothing when none is open.
    void ReleaseContainer();
    // Carries out a move where this player is the authority. Stops without change, or
    // redirects to kind 3 position 0, at the first check that fails; tradeCheck 1
    // refuses a move out of the second trade inventory.
    void MoveItem(BYTE sourceKind, std::uint16_t sourcePosition, BYTE destKind, std::uint16_t destPosition,
                  std::uint16_t count, BYTE tradeCheck);
    // The 7-byte sort request {kind, flag, u32 container id at 2, byte}; false when
    // refused or when the result did not check out (the positions are then restored).
    bool SortContainer(const void* request);
    // Messages 134 (move request), 137 (sort request) and 8009 (take from or put into
    // the open container); false for any other id and for a block of the wrong size.
    bool ReceiveItemMessage(std::int32_t id, std::int32_t size, void* data);
    ITEMCON_PLAYER* GetOpenContainer() const { return openContainer; }
    std::uint32_t GetContainerObjectId() const { return containerObjectId; }
    bool IsContainerOpen() const { return containerOpen != 0; }

protected:
    // Takes the item from a source kind; null when there is none or the source refused.
    CS_BASEITEMDATA* TakeMoveItem(BYTE kind, std::uint16_t position, std::uint16_t count);
    // Puts the item at a destination kind; false when it was not taken (the caller still owns it).
    bool PutMoveItem(BYTE kind, std::uint16_t position, CS_BASEITEMDATA* item);
    // A copy of the trader's item at the position, paid for; null when the purchase stopped.
    CS_BASEITEMDATA* BuyItem(std::uint16_t position, std::uint16_t count);
    // Pays for the item and destroys it; false (the item kept) when the money was refused.
    bool SellItem(CS_BASEITEMDATA* item);
    // Puts a taken item back where it came from, else on the ground: a move that could
    // not finish loses nothing.
    void KeepMoveItem(BYTE sourceKind, std::uint16_t sourcePosition, CS_BASEITEMDATA* item);
    // The ground: the controller places it (141); without one it is spawned at the player.
    bool DropToGround(CS_BASEITEMDATA* item);
    bool ClientInSync();
    bool PlayerMayNotAct();
    // Notice to the client screen (6033) with the text.
    void MoveNotice(const char* text);
    float TradeFactor(bool* answered);
    std::uint32_t TraderOwnerId();
    bool TakeOrPutOpenContainer(void* block);
    bool SendSortRequest(const void* request);

public:
    // --- end of item moves

    // Read by the controller and tests.
    FULLCHARSYSTEM* GetCharSystem() const { return charSystem; }
    BASEPLAYER* GetOwnerPlayer() const { return ownerPlayer; }
    float GetSynapticImpairment() const { return synapticImpairment; }
    void SetSynapticImpairment(float value) { synapticImpairment = value; }
    void SetUnderWater(bool on) { underWater = on ? 1 : 0; }
    void SetSeated(bool on) { seated = on ? 1 : 0; }

protected:
    // Sends a block to the character system; false when it is missing or did not handle it.
    bool CharSystemMessage(std::int32_t id, std::int32_t size, void* data);
    // Local message to the client screen that owns the world; false without one.
    bool ClientScreenMessage(std::uint32_t id, std::int32_t size, void* data);
    // The line goes to the console log only when the log level is above 2.
    void LogLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::uint32_t OwnerId() const;

    // Sharing (baseplayercharsys_exp.cpp): the occupied seats of the player's vehicle but
    // its own (counted also when no actor has the occupant's id) and the actors found;
    // the team members near enough whose level lies within the window of the own level
    // (own level 60 and above, 30 to 59, below 30).
    std::vector<BASEWORLDACTOR*> VehicleOccupants(std::int32_t* counted);
    std::vector<BASEWORLDACTOR*> TeamMembersInReach(std::int32_t high, std::int32_t middle, std::int32_t low);
    // Places a dropped item in the world, which then owns it; deleted when refused.
    bool SpawnWorldItem(CS_BASEITEMDATA* item, const kvVector3& position);
    // The character id the player actor answers (147); 0 without one.
    std::int32_t AskCharacterId();

    // Context.
    HOSTCONTEXT* charContext;
    BASEPLAYER* ownerPlayer = nullptr;
    FULLCHARSYSTEM* charSystem = nullptr;  // owned

    // Player status.
    BYTE gamemasterRank = 0;
    BYTE faction = 0;
    std::int32_t groupId = 0;
    BYTE groupRank = 0;

    // Team: filled from outside, read through message 8027.
    BYTE teamCount = 0;
    std::uint32_t* teamIds = nullptr;  // owned (new[])

    // Open container (item moves).
    std::uint32_t containerObjectId = 0;
    ITEMCON_PLAYER* openContainer = nullptr;  // owned
    BYTE containerOpen = 0;

    // Hit experience.
    BYTE ownLevel = 0;
    float baseExperience = 0.0f;
    float hitExperience = 0.0f;
    float hitExperienceSeconds = 0.0f;
    std::uint16_t lastWeaponId = 0;
    std::uint16_t weaponType = 0;
    std::uint16_t lastTargetLevel = 0xFFFF;  // no level yet: its factor 0 is the factor of 0xFFFF
    float levelFactor = 0.0f;

    // Speeds from message 135.
    float firstSpeed = 0.0f;
    float movementSpeedValue = 0.0f;
    float secondSpeed = 0.0f;

    // Mode bytes.
    BYTE malus = 0;
    BYTE underWater = 0;
    BYTE seated = 0;

    // Health.
    BYTE healthChanged = 1;
    float lastHealthReport = 0.0f;
    std::int16_t healthHead = 0;
    std::int16_t healthTorso = 0;
    std::int16_t healthLegs = 0;
    std::int16_t healthFull = 0;
    std::int16_t healthFifth = 0;
    std::int16_t stamina = 0;
    float synapticImpairment = 0.0f;

    // Damage report.
    BYTE reportPending = 0;
    float reportTimer = 0.0f;
    float reportSums[3] = {};
    BYTE reportBytes[4] = {};

    // Aim model.
    BYTE aimByte = 0;
    float aimState = 0.0f;
    float shotImpulse = 0.0f;
    std::uint16_t ammoCount = 0;
    float shotImpulseSum = 0.0f;
    float maxRange = 0.0f;
    float maxRangeSquared = 0.0f;
    BYTE lockMode = 0;
    BYTE spreadMode = 0;
    float targetSizeFactor = 0.0f;  // percent, 20 to 300
    float aimValue = 0.0f;
    float TargetSpeed = 0.0f;
    float relativeDistance = 1.0f;
    float lockMemoryValues[charsys_share::LockMemorySize] = {};
    std::uint32_t lockMemoryIds[charsys_share::LockMemorySize] = {};
    float lockMemoryTimes[charsys_share::LockMemorySize] = {};
    float MinTarget = 0.0f;
    float MaxTarget = 0.0f;
    std::uint32_t targetId = 0;
    std::uint32_t targetIdCopy = 0;
    float targetSetTime = 0.0f;
    BYTE heightBand = 0;
    float targetDistance = 0.0f;
    float targetDistanceSquared = 0.0f;
    float lockValue = 0.0f;
    float previousLockValue = 0.0f;
    float lockAtTargetSet = 0.0f;

    BYTE logLevel = 2;
    std::uint16_t flags = 0;
    std::shared_ptr<OBJECTLOG> objectLog;
    float currentTime = 0.0f;
};

// Ray-test filter: 0 when the candidate is the shooter (low 10 bits of the ids equal),
// else 1.
std::int32_t IsOtherPlayer(HOSTCONTEXT* context, BASEWORLDACTOR* candidate, const std::uint16_t* shooterId);
