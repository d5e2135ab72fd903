// The controlled player as the client screens drive it: interface kind 5 of the local
// player actor. Every player-directed local message of a client goes through Message.
#pragma once

#include <cstdint>

constexpr std::uint32_t WAINTERFACE_CTRLACTOR = 5;
constexpr std::uint32_t WAINTERFACE_NETWORK = 3;  // of QueryCtrlInterface: the owner id's holder

// Messages a client sends to its player.
namespace CtrlMessage {
constexpr std::uint32_t SetOrientation = 150;  // 12 bytes: pitch, yaw, roll (degrees)
constexpr std::uint32_t SetAngles = 151;       // 12 bytes: pitch, yaw, roll (degrees)
constexpr std::uint32_t GetPosition = 152;     // 12 bytes, answered with the position
constexpr std::uint32_t MoveTo = 153;          // 12 bytes: new position
constexpr std::uint32_t SetVelocity = 154;     // 12 bytes
constexpr std::uint32_t SetPosition = 155;     // 12 bytes: new position
constexpr std::uint32_t WorldGone = 156;
constexpr std::uint32_t NewEngineWorld = 157;  // 8 bytes: the kvWorld pointer
constexpr std::uint32_t WorldChange = 159;     // 8 bytes: pointer to the world id or change record
constexpr std::uint32_t CharacterRecord = 167;
constexpr std::uint32_t CharacterSystem = 168;
constexpr std::uint32_t Synced = 169;
constexpr std::uint32_t CharacterReady = 201;
constexpr std::uint32_t MenuShown = 4018;  // 16 bytes: 1 when shown, else 2
constexpr std::uint32_t TerminalSystem = 4036;
constexpr std::uint32_t ServerBlock = 5103;
constexpr std::uint32_t NewInterface = 10101;
}  // namespace CtrlMessage

// World-actor messages of the controlled player (BASEWORLDACTOR::ProcessMessage).
constexpr std::uint32_t WAMSG_QUERY = 108;    // 16 bytes: query 170 and a player id -> name pointer
constexpr std::uint32_t WAMSG_HUDTEXT = 202;  // 16 bytes: text kind and text pointer
constexpr std::int32_t HUDTEXT_ZONE = 4012;   // the text kind of the zone text

// The record of WAMSG_HUDTEXT.
struct HUDTEXTRECORD {
    std::int32_t kind;
    const char* text;  // the sender's; copy what is kept
};
static_assert(sizeof(HUDTEXTRECORD) == 16);

class CTRLACTOR {
public:
    virtual ~CTRLACTOR() = default;
    // The frame of a drawn world; false asks the screen to end.
    virtual bool Frame(std::int32_t unused, float time) = 0;
    virtual bool Message(std::uint32_t id, std::int32_t size, void* data) = 0;  // handled
    virtual void EnterWorld() = 0;
    virtual void LeaveWorld() = 0;
    virtual void Start() = 0;
    virtual bool IsStarted() const = 0;
    // Once per render step, drawn or not.
    virtual void Step(float time, float dt) = 0;
    virtual void* QueryCtrlInterface(std::uint32_t kind) = 0;
};
