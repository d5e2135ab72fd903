// Every player this client sees but does not control: a player actor fed only by the
// server's messages. It keeps a target state that the messages set and that runs ahead
// between them, and a displayed state that chases it; it replays the player's shots,
// deaths, seats, used actors and chat lines, keeps its appearance, weapon and effects in
// step with the replicated state, and answers the interface's questions about the
// player (name, status values, status entries).
//
// The class is split along its two concerns: lstplayer.cpp (life cycle, the local
// messages, appearance, weapon, damage, disabling), lstplayer_messages.cpp (the network
// messages) and lstplayer_smooth.cpp (the per-frame movement towards the target).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "worldactor/player/baseplayer.h"
#include "worldactor/standin.h"

struct NETMESSAGE;

// A status entry as the server sends it (16 bytes); the bytes this client does not
// read are kept as they came.
struct LSTSTATUSENTRY {
    static constexpr std::size_t Size = 16;
    std::array<BYTE, Size> bytes{};

    std::uint16_t ItemId() const { return static_cast<std::uint16_t>(bytes[4] | (bytes[5] << 8)); }
    std::uint16_t Kind() const { return static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8)); }
    BYTE Source() const { return bytes[8]; }
    std::uint16_t Duration() const { return static_cast<std::uint16_t>(bytes[10] | (bytes[11] << 8)); }  // seconds
};
static_assert(sizeof(LSTSTATUSENTRY) == 16);

// The status record, also the 56-byte block of local message 66 (the status query).
struct LSTSTATUSRECORD {
    std::int32_t statusA = -1;
    std::int32_t statusB = -1;
    BYTE statusC = 255;
    std::vector<LSTSTATUSENTRY> entries;
    std::array<BYTE, 8> summary{};
    std::uint32_t summaryCount = 0;
};
static_assert(sizeof(void*) != 8 || sizeof(LSTSTATUSRECORD) == 56, "the query block is 56 bytes");

// The floating number over a player (HUD message 4024, 20 bytes): the HUD reads the value
// as a 32-bit integer, for damage and for status gains alike.
struct LSTFLOATINGNUMBER {
    static constexpr std::uint32_t HudMessage = 4024;
    static constexpr std::size_t Size = 20;
    kvVector3 position{0, 0, 0};
    std::int32_t value = 0;
    BYTE flagA = 0;
    BYTE flagB = 0;
    BYTE kind = 0;
    BYTE unused = 0;
};
static_assert(sizeof(LSTFLOATINGNUMBER) == 20);

class LSTPLAYER : public virtual BASEPLAYER, public STANDIN {
public:
    // --- other players
    static constexpr std::uint16_t NetworkClass = 21;
    static constexpr std::uint16_t TypeMask = 0x44;
    static constexpr std::uint16_t WATYPE_LISTED = 0x80;
    static constexpr std::uint16_t WATYPE_FLAGBIT5 = 0x100;  // replicated flag bit 5
    static constexpr std::size_t SpawnRecordSize = PLAYERMOVESTATE::Size;
    static constexpr std::size_t MovementUpdateSize = 36;  // type 17
    static constexpr std::size_t MaxStatusEntries = 16;
    static constexpr float ParkedCoordinate = -32000.0f;
    static constexpr float OutOfWorldHeight = 30000.0f;
    static constexpr float StatusRequestInterval = 0.5f;   // request 63, message 48
    static constexpr float EntryRequestInterval = 0.75f;   // request 88, message 66
    static constexpr float StatusAnswerWindow = 7.0f;      // gains follow a status answer this recent
    static constexpr float RemovalFadeTime = 1.5f;
    static constexpr BYTE StatusGainThreshold = 4;
    // Requests to the server: [35][u32 actor id][sub-type].
    static constexpr BYTE RequestType = 35;
    static constexpr BYTE StatusRequest = 63;
    static constexpr BYTE EntryRequest = 88;
    static constexpr BYTE InfoRequestType = 39;
    // Motion-flag bits of a walking player (forward, backward, strafing, walking gait).
    static constexpr std::uint16_t WalkMotionBits = 0x00F8;
    // The developer setting that logs where every other player is shown each frame,
    // and its shots and chat lines (never their text).
    static constexpr const char* TraceSettingKey = "dev.traceplayers";
    static bool Tracing();

    // (context, actor id, 26-byte movement record or empty, creation time, most derived).
    // Without a context throws EXCEPTION "LSTPLAYER : Internal Error". A class derived
    // from it constructs the BASEPLAYER part itself, with the same context.
    LSTPLAYER(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record, float time,
              std::int32_t mostDerived);
    ~LSTPLAYER() override;
    LSTPLAYER(const LSTPLAYER&) = delete;
    LSTPLAYER& operator=(const LSTPLAYER&) = delete;

    // BASEWORLDACTOR
    // The network messages of the player; false except for control sub-type 25.
    bool OnUpdateMessage(NETMESSAGE* message) override;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override;
    // The drawing step only while the leaf 45 above the player is visible.
    void PreRender(float time, float dt) override;

    // BASEPLAYER
    bool ApplyDamage(float time, DAMAGEINFO* damage, float factor, const kvVector3* push, float strength) override;
    // Parks the player out of the world without weapon or actors until a position comes.
    void Disable() override;
    void ApplyAppearance() override;

    // PLAYER
    bool ChangeWeapon(std::uint16_t weaponId, float time) override { return ChangeWeapon(weaponId, time, false); }
    bool ChangeWeapon(std::uint16_t weaponId, float time, bool forced);

    // The target of the displayed player, from a movement message.
    void SetTarget(const kvVector3& position, const kvVector3& angles, std::uint16_t motionFlags);
    void SitOnActor(BASEWORLDACTOR* actor, BYTE seat);
    // A floating number for a status A gain above the threshold.
    void ShowStatusGain(BYTE threshold);
    struct STATUSSUMMARY {
        std::array<BYTE, 8> bytes{};
        std::uint32_t count = 0;
    };
    static STATUSSUMMARY SummarizeStatusEntries(const std::vector<LSTSTATUSENTRY>& entries);

    // --- inspection
    std::uint32_t GetPlayerKey() const { return playerKey; }
    std::uint32_t GetInfoHigh() const { return infoHigh; }
    std::uint32_t GetInfoLow() const { return infoLow; }
    std::int32_t GetStatusA() const { return statusA; }
    std::int32_t GetShownStatusA() const { return shownStatusA; }
    std::int32_t GetStatusB() const { return statusB; }
    const LSTSTATUSRECORD& GetStatusRecord() const { return statusRecord; }
    std::uint16_t GetRememberedWeaponId() const { return rememberedWeaponId; }
    bool GetSnapToNextUpdate() const { return snapToNextUpdate; }
    std::uint32_t GetMovementMessages() const { return movementMessages; }
    std::uint32_t GetUsedActorId() const { return usedActorId; }
    bool IsUsingActor() const { return usingActor; }
    // Disabled and waiting for a position.
    bool IsHiddenUntilPosition() const { return hiddenUntilPosition; }

protected:
    // The network messages by type; each reads only what the message holds.
    void OnMovementUpdate(const BYTE* bytes, std::size_t size, bool* positionArrived);   // 17
    bool OnControl(const BYTE* bytes, std::size_t size);                                 // 21: true ends a use
    void OnCompactMovement(const BYTE* bytes, std::size_t size, bool* positionArrived);  // 22
    void OnPlayerInfo(const BYTE* bytes, std::size_t size);                              // 27
    void OnStateChanges(const BYTE* bytes, std::size_t size);                            // 37
    void OnWorldActorMessage(const BYTE* bytes, std::size_t size);                       // 35
    void OnKeyMessage(const BYTE* bytes, std::size_t size);                              // 38
    // Shows a hidden player again at its target.
    void ShowAgain();
    // Message 66.
    void AnswerStatusQuery(LSTSTATUSRECORD* out);
    // Message 22.
    std::int32_t PushTest(std::int32_t size, void* data);
    void SendRequest(BYTE subType);
    // Message 202 to the context's current player.
    void SendHud(std::uint32_t hudMessage, std::uint32_t size, void* data);
    void ShowFloatingNumber(std::int32_t value, BYTE flagA, BYTE flagB, BYTE kind);
    void ApplyTempEffects();
    bool IsServer() const;
    bool IsClient() const;
    // The context's console.
    void LogToSink(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The process log, only while the trace setting is on.
    void Trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    BASEWORLDACTOR* FindActor(std::uint32_t actorId) const;
    float PlayerClock() const { return GetMoveClock(); }

    std::uint32_t playerKey = 0;
    std::uint32_t infoHigh = 0;
    std::uint32_t infoLow = 0;
    std::int32_t statusA = -1;
    std::int32_t shownStatusA = -1;
    std::int32_t statusB = -1;
    LSTSTATUSRECORD statusRecord;
    float popupCheckTime = 0.0f;
    float statusRequestTime = 0.0f;  // request 63
    float statusAnswerTime = 0.0f;
    float entryRequestTime = 0.0f;   // request 88
    std::uint16_t rememberedWeaponId = 0;
    bool snapToNextUpdate = false;
    std::uint32_t movementMessages = 0;
    std::uint32_t usedActorId = 0;
    bool usingActor = false;
    bool hiddenUntilPosition = false;
    float messageTime = 0.0f;  // the player's current time at the last message
    std::unique_ptr<RESISTANCEINFO> ownResistances;
    // --- end of other players

public:
    // --- movement smoothing
    // Once per frame: the target runs ahead, the displayed player chases it.
    void Update(float time, float dt) override;
    void SimulateTarget(float time, float dt);
    void BlendToTarget(float time, float dt);
    void SlideToTarget(float time, float dt);

    const MOVESTATE& GetTargetState() const { return targetState; }
    const kvVector3& GetTargetAngles() const { return targetAngles; }
    const kvVector3& GetLastMoveDirection() const { return lastMoveDirection; }
    float GetBlendProgress() const { return blendProgress; }
    float GetBlendDistance() const { return blendDistance; }
    std::uint16_t GetMotionFlagsCopy() const { return motionFlagsCopy; }
    float GetLastUpdateTime() const { return lastUpdateTime; }
    float GetJumpFactor() const { return jumpFactor; }
    bool AnglesPending() const { return anglesPending; }
    bool InSlideMode() const { return slideMode; }
    bool HasVerticalGap() const { return verticalGap; }

protected:
    // The angles towards the target angles; the walk bits from how the player moved.
    void EaseAngles(float dt);
    void ClassifyMotion(const kvVector3& from, float dt);
    // The slide's ray from the position to dest; on a hit dt loses the part of the way
    // that was made, and a ratio outside the way is logged.
    bool SlideRay(const kvVector3& dest, float* dt, kvCollisionInfo* hit);

    MOVESTATE targetState;  // the target's movement state; its control bits are the motion flags
    kvVector3 lastMoveDirection{0, 0, 0};
    float blendProgress = 0.0f;
    float blendDistance = 0.0f;
    std::uint16_t motionFlagsCopy = 0;
    float lastUpdateTime = 0.0f;
    float jumpFactor = 1.0f;
    kvVector3 targetAngles{0, 0, 0};  // pitch, yaw, roll in degrees
    bool anglesPending = false;
    bool slideMode = false;
    bool verticalGap = false;
    // --- end of movement smoothing
};
