// Spectators: a user who flies through a world instead of steering a character.
//
// CTRLSPECTATOR is the free-flying camera the client screen drives as it drives a player
// controller: free flight with the movement keys and the mouse, following another actor,
// or replaying the world's camera paths. It takes control from the current player when
// it is made and hands it back when it goes (Escape pressed and released). On a client it
// reports its position to the server every half second and its removal when it goes.
//
// SRVSPECTATOR is what a server keeps in place of a client's spectator: it takes that
// client's position and removal reports and passes the position on as its own update.
//
// Both record their constructor's arguments as the factory's stand-ins do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/standin.h"

struct NETMESSAGE;
struct kvMotion;

// The spectator's world messages: [35][u32 actor id][class], class 3 followed by the
// position as three PackPosition16 words.
namespace SpectatorMessage {
constexpr BYTE Type = 35;
constexpr BYTE Position = 3;
constexpr BYTE Removal = 4;
constexpr std::size_t PositionSize = 12;
constexpr std::size_t RemovalSize = 6;
constexpr BYTE SendByte = 60;
constexpr std::uint16_t PositionDelivery = 0;
constexpr std::uint16_t RemovalDelivery = 4;  // guaranteed
constexpr BYTE ServerStation = 255;
}  // namespace SpectatorMessage

// To the owning player (id & 0x3FF) on a server when a spectator of it comes and goes:
// 4 bytes, the spectator's id.
constexpr std::uint32_t WAMSG_SPECTATOR = 179;

// One set for the whole program, kept from one spectator to the next.
struct SPECTATORTUNING {
    float speed = 160.0f;
    float blend = 0.07f;       // motion blend factor
    float rollover = 3.6f;     // rollover speed
    float followDistance = 150.0f;
};
SPECTATORTUNING& GetSpectatorTuning();

class CTRLSPECTATOR : public CTRLACTOR, public BASEWORLDACTOR, public INPUTOBJECT, public STANDIN {
public:
    static constexpr std::uint16_t NetworkClass = 46;
    static constexpr std::uint16_t TypeMask = 0xE0;
    static constexpr std::size_t RecordSize = 24;  // position, angles: six floats
    static constexpr std::uint32_t NoTarget = 1023;
    static constexpr std::int32_t PathCount = 30;

    // Input flags.
    static constexpr std::uint32_t InputDown = 0x0002;
    static constexpr std::uint32_t InputUp = 0x0004;
    static constexpr std::uint32_t InputStrafeLeft = 0x0008;
    static constexpr std::uint32_t InputStrafeRight = 0x0010;
    static constexpr std::uint32_t InputAlways = 0x0020;
    static constexpr std::uint32_t InputForward = 0x0040;
    static constexpr std::uint32_t InputBack = 0x0080;
    static constexpr std::uint32_t InputShoot = 0x0100;
    static constexpr std::uint32_t InputUse = 0x0200;
    static constexpr std::uint32_t InputNextMode = 0x0400;

    // Keys.
    static constexpr int KeyRestartPath = 'F';
    static constexpr int KeyPageUp = 0x21;
    static constexpr int KeyPageDown = 0x22;
    static constexpr int KeyEscape = 0x1B;
    static constexpr int KeyParameters = 112;  // F1
    static constexpr int ActionScreenshot = 160;

    enum class Mode { Free, Follow, Path };

    // (context, actor id, 24-byte record {position, angles}); a shorter record leaves
    // the camera at the origin.
    CTRLSPECTATOR(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record);
    ~CTRLSPECTATOR() override;
    CTRLSPECTATOR(const CTRLSPECTATOR&) = delete;
    CTRLSPECTATOR& operator=(const CTRLSPECTATOR&) = delete;

    // INPUTOBJECT
    BYTE OnInput() override;

    // BASEWORLDACTOR
    void Update(float time, float dt) override;
    bool SendUpdate(BYTE station) override;  // the reports leave from Update
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override;
    void PreRender(float time, float dt) override;
    bool GetEyeTransform(kvTransform* out);
    bool GetPlacement(kvTransform* out) override { return GetEyeTransform(out); }
    void* QueryInterface(std::uint32_t kind) override;

    // CTRLACTOR
    bool PostFrame(float unused, float time) override;  // the parameter display
    bool Receive(std::uint32_t, std::int32_t, void*) override { return false; }
    bool AddToWorld() override;
    bool RemoveFromWorld() override;
    bool MakeCurrent() override;
    bool IsCurrent() const override;
    bool PreFrame(float, float) override { return true; }

    // Picks the next camera path of the world that can be played; none leaves the
    // camera where it is.
    void NextPath();

    Mode GetMode() const { return pathMode ? Mode::Path : followMode ? Mode::Follow : Mode::Free; }
    std::uint32_t GetInputFlags() const { return inputFlags; }
    std::uint32_t GetTarget() const { return target; }
    const kvVector3& GetAngles() const { return angles; }
    std::int32_t GetPathCounter() const { return pathCounter; }
    float GetPathTime() const { return pathTime; }
    kvMotion* GetCurrentPath() const { return currentPath; }
    bool GetParameterDisplay() const { return parameterDisplay != 0; }
    bool IsRemovalQueued() const { return removalQueued != 0; }
    CTRLACTOR* GetPreviousController() const { return previous.Get(); }
    const kvVector3& GetSmoothedPosition() const { return smoothed; }

private:
    void MouseLook();
    void SwitchMode();
    void ChooseTarget();
    bool SearchTarget();
    void FollowCamera();
    void FreeFlight();
    void Report(float time);
    void SendToServer(const BYTE* bytes, std::int32_t length, std::uint16_t delivery);
    void TellOwner();  // the server's message 179

    BYTE escapePressed = 0;
    BYTE escapeReleased = 0;
    BYTE removalQueued = 0;
    CTRLACTORHANDLE previous;
    BYTE externalCamWasOn = 0;
    BYTE followMode = 0;
    BYTE pathMode = 0;
    BYTE modeLatch = 0;
    std::uint32_t target = NoTarget;
    float lastUpdateTime = 0.0f;
    float lastDt = 0.0f;
    kvVector3 previousPosition{0, 0, 0};
    kvVector3 positionBefore{0, 0, 0};
    kvVector3 angles{0, 0, 0};  // pitch, yaw, roll slot
    kvVector3 previousAngles{0, 0, 0};
    kvVector3 anglesBefore{0, 0, 0};
    float mouseX = 0.0f;
    float mouseY = 0.0f;
    float roll = 0.0f;
    float rollLast = 0.0f;
    float rollTwoAgo = 0.0f;
    BYTE shootLatch = 0;
    BYTE jumpLatch = 0;
    std::int32_t pathCounter = 0;
    float pathTime = 0.0f;
    kvMotion* currentPath = nullptr;  // the world's camera set's
    kvVector3 smoothed{0, 0, 0};
    float smoothedPitch = 0.0f;
    float smoothedYaw = 0.0f;
    float rollSpring = 0.0f;
    float eyeRoll = 0.0f;
    std::uint32_t inputFlags = 0;
    BYTE parameterDisplay = 0;
    std::int32_t rollDirection = 0;
    std::int32_t lastRollDirection = 0;
    float rollSpeed = 0.0f;
    BYTE resetSmoothing = 1;
    float lastReportTime = 0.0f;
    kvVector3 direction{0, 0, -1};
};

class SRVSPECTATOR : public BASEWORLDACTOR, public STANDIN {
public:
    // (context, actor id, record with the position first)
    SRVSPECTATOR(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record);
    ~SRVSPECTATOR() override;
    SRVSPECTATOR(const SRVSPECTATOR&) = delete;
    SRVSPECTATOR& operator=(const SRVSPECTATOR&) = delete;

    void Update(float time, float dt) override;
    // Reports of the owner's station only; a report too short for its class changes nothing.
    bool OnUpdateMessage(NETMESSAGE* message) override;
    // The position as a class-46 update to the owner's station, on a server only.
    bool SendUpdate(BYTE station) override;

    float GetLastUpdateTime() const { return lastUpdateTime; }

private:
    void TellOwner();
    float lastUpdateTime = 0.0f;
};
