// A second player as the world server plays it to a client: the messages a remote
// player's mirror reads, each built as the server sends it, and a walk round a square
// at walking speed. A test or kvpeer sends them through WorldServerPeer::Send; Cut
// makes the short forms a faulty server would send.
#pragma once

#include <cstdint>
#include <string>
#include <vector>


namespace testsupport::secondplayer {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kNumber = 7;  // the player's number: a station below 255
constexpr std::int32_t kCharacter = 1;  // the sample's "Characters" row (model 0)
constexpr std::uint32_t kKey = 0x5EC0D001u;
constexpr float kWalkSpeed = 100.0f;  // units a second: a player walking (about 1.4 body heights)
constexpr float kSide = 100.0f;       // of the square
// The motion flags of a player walking forward (forward and the walking gait). The
// mirror's target runs on between updates by the movement step, which walks them at
// about 140 units a second (forward alone runs at about 240): close enough to kWalkSpeed
// that it runs less than 10 units ahead of the walk before the next update.
constexpr std::uint8_t kWalkingMotion = 0x60;
constexpr std::uint16_t kWeapon = 1;  // the sample's first "Weapons" row, the pistol

struct Place {
    float x = 0, y = 0, z = 0;
};

// The walk's first corner in the sample world's first room: the square lies in front of
// the start at (128, 24, 128), which looks along +z, clear of the walls.
constexpr Place kSquareStart{78.0f, 0.0f, 140.0f};

// [17][u32 player][class 2][26-byte move state][u16 status A][u16 status B]: 36 bytes.
Bytes MovementUpdate(const Place& at, float yaw, std::uint16_t input, std::uint16_t statusA = 0,
                     std::uint16_t statusB = 0);
// The same for a player on a seat.
Bytes SeatedUpdate(std::uint32_t seat, std::uint8_t index, float yaw);
// [22][u16 player][mask][position 0x07][angles 0x18][motion 0x20][seat 0x80]
Bytes Movement(std::uint8_t mask, const Place& at = {}, const Place& angles = {}, std::uint8_t motion = 0,
               std::uint32_t seat = 0, std::uint8_t seatIndex = 0);
// [21][u16 player][sub-type][payload]
Bytes Control(std::uint8_t subType, const Bytes& payload = {});
Bytes Chat(const std::string& text);  // sub-type 27, the text with its terminator
// Sub-type 1: a shot of the weapon at the target, with its hit chance, aim and seed.
Bytes Shot(std::uint16_t weapon, std::uint32_t target, std::uint8_t hitChance, float time);
Bytes Jump();  // sub-type 2
// Sub-type 34: off the seat, standing at `at` with the view.
Bytes LeaveSeat(const Place& at, float pitch, float yaw);
Bytes Kill(std::uint32_t killer);  // sub-type 22
// [27][u16 player][u32 key][the whole replicated state]: the answer to the client's
// [39][u16 player][u32]; the state holds the character row's appearance and the name.
Bytes PlayerInfo(const std::string& name = "Wanderer", std::uint16_t weapon = 0);
// [37][u16 player][changes]: value `index` set to `value`.
Bytes StateChange(std::uint8_t index, float value);
// [35][u32 player][class]: class 6 disables the mirror.
Bytes WorldActorMessage(std::uint8_t kind);
// [38][u32 actor][u32 key]
Bytes KeyMessage(std::uint32_t actor, std::uint32_t key);
// [28][u32 player]: the player leaves.
Bytes Remove();

// The first `size` bytes (a short form); longer sizes pad with zeros.
Bytes Cut(Bytes message, std::size_t size);

// True for the client's request for this player's information.
bool IsInfoRequest(const std::vector<std::uint8_t>& message);

// Where the walk is `seconds` after it started: round the square of kSide from `start`
// (along +x, +z, -x, -z) at kWalkSpeed, and the yaw it faces.
struct WalkPoint {
    Place at;
    float yaw = 0;
};
WalkPoint Walk(const Place& start, double seconds);

}  // namespace testsupport::secondplayer
