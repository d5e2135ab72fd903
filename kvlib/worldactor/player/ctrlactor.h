// The controlled player as the client screens drive it: interface kind 5 of the local
// player actor. Every player-directed local message of a client goes through Receive.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t WAINTERFACE_CTRLACTOR = 5;

// Messages a client sends to its player.
namespace CtrlMessage {
constexpr std::uint32_t ChangeWeapon = 100;    // 8 bytes: u16 weapon id, f32 time at 4
constexpr std::uint32_t PlayerNumber = 147;    // u32 out: the player's id, low 10 bits
constexpr std::uint32_t HostPlayerNumber = 10104;  // to the host, 4 bytes: the player's number
constexpr std::uint32_t GetAngles = 150;       // 12 bytes out: pitch, yaw, 0 (degrees)
constexpr std::uint32_t SetAngles = 151;       // 12 bytes: pitch, yaw, roll (degrees)
constexpr std::uint32_t GetPosition = 152;     // 12 bytes, answered with the position
constexpr std::uint32_t MoveTo = 153;          // 12 bytes: new position
constexpr std::uint32_t SetVelocity = 154;     // 12 bytes
constexpr std::uint32_t GetVelocity = 155;     // 12 bytes out
// The camera actor still reads 150 and 155 as the setters of its view and place.
constexpr std::uint32_t SetOrientation = GetAngles;
constexpr std::uint32_t SetPosition = GetVelocity;
constexpr std::uint32_t WorldGone = 156;
constexpr std::uint32_t NewEngineWorld = 157;  // 8 bytes: the kvWorld pointer
constexpr std::uint32_t WorldChange = 159;     // 8 bytes: pointer to the world id or change record
constexpr std::uint32_t InventoryCount = 162;  // u32 out
constexpr std::uint32_t InventorySlot = 163;   // 8 bytes: u32 index in, the slot pointer out
constexpr std::uint32_t Zoom = 164;            // 8 bytes: f32 zoom factor
constexpr std::uint32_t CharacterRecord = 167;  // 69 bytes
constexpr std::uint32_t CharacterSystem = 168;  // the whole character-system message
constexpr std::uint32_t Synced = 169;
constexpr std::uint32_t CharacterReady = 201;   // 2 bytes: shown, ready
constexpr std::uint32_t MenuShown = 4018;  // 16 bytes: 1 when shown, else 2
constexpr std::uint32_t HudForward = 4025;     // passed to the HUD as it came
constexpr std::uint32_t TerminalSystem = 4036;  // 8 bytes: the terminal system
constexpr std::uint32_t ServerBlock = 5103;     // the world client's: 16 bytes, a SERVERBLOCKRECORD
constexpr std::uint32_t CharacterDied = 8008;  // from the character system
constexpr std::uint32_t GamemasterRank = 10000;  // 4 bytes out
constexpr std::uint32_t ScriptText = 20010;    // a script's text event, the text from byte 16
constexpr std::uint32_t NewInterface = 10101;
}  // namespace CtrlMessage

// World-actor messages of the controlled player (BASEWORLDACTOR::ProcessMessage).
constexpr std::uint32_t WAMSG_QUERY = 108;    // 16 bytes: query 170 and a player id -> name pointer;
                                              // 8 bytes: a CTRLQUERYRECORD (also through Receive)
constexpr std::uint32_t WAMSG_SEATOBJECT = 8026;  // 8 bytes: the object the player sits in (also through Receive)
constexpr std::uint32_t WAMSG_HUDTEXT = 202;  // 16 bytes: HUD message id, size, pointer
constexpr std::int32_t HUDTEXT_ZONE = 4012;   // the text kind of the zone text

// The record of WAMSG_HUDTEXT.
struct HUDTEXTRECORD {
    HUDTEXTRECORD() = default;
    HUDTEXTRECORD(std::int32_t kind, const char* text, std::int32_t size = 0) : kind(kind), size(size), text(text) {}
    std::int32_t kind = 0;
    std::int32_t size = 0;  // of what text points to; 0 for a zero-terminated text
    const char* text = nullptr;  // the sender's; copy what is kept
};
static_assert(sizeof(HUDTEXTRECORD) == 16 && offsetof(HUDTEXTRECORD, size) == 4);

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
    // Forgets this controller in every CTRLACTORHANDLE, so nothing hands control to it
    // once it is gone.
    virtual ~CTRLACTOR();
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

// A controller kept to hand control back to (a spectator's player). The controller may be
// deleted before the keeper goes (a world change, a new player); its destructor clears
// every handle that holds it, so Get() then answers null. Main thread only.
class CTRLACTORHANDLE {
public:
    explicit CTRLACTORHANDLE(CTRLACTOR* actor = nullptr);
    ~CTRLACTORHANDLE();
    CTRLACTORHANDLE(const CTRLACTORHANDLE&) = delete;
    CTRLACTORHANDLE& operator=(const CTRLACTORHANDLE&) = delete;

    CTRLACTOR* Get() const { return actor; }
    void Set(CTRLACTOR* next) { actor = next; }
    static void Forget(const CTRLACTOR* gone);

private:
    CTRLACTOR* actor;
};
