// The controlled player as the client screens drive it: interface kind 5 of the local
// player actor. Every player-directed local message of a client goes through Receive.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t WAINTERFACE_CTRLACTOR = 5;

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
constexpr std::uint32_t CharacterRecord = 167;  // 69 bytes
constexpr std::uint32_t CharacterSystem = 168;  // the whole character-system message
constexpr std::uint32_t Synced = 169;
constexpr std::uint32_t CharacterReady = 201;   // 2 bytes: shown, ready
constexpr std::uint32_t MenuShown = 4018;  // 16 bytes: 1 when shown, else 2
constexpr std::uint32_t TerminalSystem = 4036;  // 8 bytes: the terminal system
constexpr std::uint32_t ServerBlock = 5103;     // the world client's: 16 bytes, a SERVERBLOCKRECORD
constexpr std::uint32_t NewInterface = 10101;
}  // namespace CtrlMessage

// World-actor messages of the controlled player (BASEWORLDACTOR::ProcessMessage).
constexpr std::uint32_t WAMSG_QUERY = 108;    // 16 bytes: query 170 and a player id -> name pointer;
                                              // 8 bytes: a CTRLQUERYRECORD (also through Receive)
constexpr std::uint32_t WAMSG_SEATOBJECT = 8026;  // 8 bytes: the object the player sits in (also through Receive)
constexpr std::uint32_t WAMSG_HUDTEXT = 202;  // 16 bytes: text kind and text pointer
constexpr std::int32_t HUDTEXT_ZONE = 4012;   // the text kind of the zone text

// The record of WAMSG_HUDTEXT.
struct HUDTEXTRECORD {
    std::int32_t kind;
    const char* text;  // the sender's; copy what is kept
};
static_assert(sizeof(HUDTEXTRECORD) == 16);

// The 8-byte record of WAMSG_QUERY: the query in, the answer out.
struct CTRLQUERYRECORD {
    std::uint16_t query;
    std::uint32_t answer;
};
static_assert(sizeof(CTRLQUERYRECORD) == 8 && offsetof(CTRLQUERYRECORD, answer) == 4);

namespace CtrlQuery {
constexpr std::uint16_t Faction = 101;      // the player's faction
constexpr std::uint16_t LastCommand = 176;  // the last command number of the character command list
}  // namespace CtrlQuery

// The 16-byte record of CtrlMessage::ServerBlock: the bytes after the character record.
struct SERVERBLOCKRECORD {
    const std::uint8_t* data;  // the sender's
    std::uint16_t length;
};
static_assert(sizeof(SERVERBLOCKRECORD) == 16 && offsetof(SERVERBLOCKRECORD, length) == 8);

class CTRLACTOR {
public:
    virtual ~CTRLACTOR() = default;
    // After the world has been drawn (0 and the client time in seconds); false asks the
    // screen to leave the world.
    virtual bool PostFrame(float unused, float time) = 0;
    virtual bool Receive(std::uint32_t id, std::int32_t size, void* data) = 0;  // handled
    virtual bool AddToWorld() = 0;
    virtual bool RemoveFromWorld() = 0;
    virtual bool MakeCurrent() = 0;
    virtual bool IsCurrent() const = 0;
    // Before the world update, once per render step, drawn or not.
    virtual bool PreFrame(float time, float dt) = 0;
    // The same answer as the world actor's query: one override serves both.
    virtual void* QueryInterface(std::uint32_t kind) = 0;
};
