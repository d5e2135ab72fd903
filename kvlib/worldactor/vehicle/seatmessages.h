// The world-actor messages a player sends the actor it sits in, and their blocks. Each
// block has the exact size its message is sent with; a seat answers (handled) only for
// that size. The player fills the "in" fields, the seat writes the "out" ones.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "platform/win32/types.h"

constexpr std::uint32_t WAMSG_SEATPLACE = 29;     // SEATPLACERECORD: where the rider is moved to
constexpr std::uint32_t WAMSG_SEATDRAWPLACE = 34;  // SEATDRAWRECORD: where the rider is drawn
constexpr std::uint32_t WAMSG_SEATENTRY = 210;    // SEATENTRYRECORD: one seat by its index
constexpr std::uint32_t WAMSG_SEATVIEW = 211;     // SEATVIEWRECORD: the rider's view transform
constexpr std::uint32_t WAMSG_SEATRIDER = 212;    // SEATRIDERRECORD: does the player sit there
constexpr std::uint32_t WAMSG_SEATCOUNT = 213;    // SEATCOUNTRECORD

// Flag of the place answers: the angles are the rider's own, not relative to the seat's.
constexpr std::uint32_t SEATPLACE_ABSOLUTEANGLES = 0x1;

struct SEATPLACERECORD {
    BYTE seatIndex = 0;  // in
    BYTE pad[3]{};
    kvVector3 position{0, 0, 0};  // out, and the rest
    kvVector3 angles{0, 0, 0};    // pitch, yaw, roll in degrees
    kvVector3 velocity{0, 0, 0};
    std::uint32_t flags = 0;  // SEATPLACE_*
    BYTE reserved[20]{};
};
static_assert(sizeof(SEATPLACERECORD) == 64);

struct SEATDRAWRECORD {
    BYTE seatIndex = 0;  // in
    BYTE pad[3]{};
    float time = 0.0f;            // in
    kvVector3 position{0, 0, 0};  // out, and the rest
    kvVector3 angles{0, 0, 0};
    std::uint32_t flags = 0;      // SEATPLACE_*
    BYTE pad2[4]{};
    const char* motion = nullptr;  // a motion the rider plays, or null; the seat's text
    BYTE reserved[16]{};
};
static_assert(sizeof(SEATDRAWRECORD) == 64);

struct SEATENTRYRECORD {
    BYTE seatIndex = 0;  // in
    BYTE pose = 0;       // out: how the rider sits (0 sits, 1 astride)
    BYTE pad[2]{};
    std::uint32_t occupant = 0;  // out: the rider's actor id, 0 when free
    BYTE riderVisible = 0;       // out: 0 hides the rider
    BYTE reserved[11]{};
};
static_assert(sizeof(SEATENTRYRECORD) == 20);

// The 60-byte view record of the player's messages 256 and 257: an offset in, the
// transform out.
struct PLAYERVIEWRECORD {
    kvVector3 offset{0, 0, 0};
    kvTransform transform{};
};
static_assert(sizeof(PLAYERVIEWRECORD) == 60);

struct SEATVIEWRECORD {
    std::uint32_t seatIndex = 0;  // in
    std::uint32_t pad = 0;
    PLAYERVIEWRECORD* view = nullptr;  // the seat fills its transform
};
static_assert(sizeof(SEATVIEWRECORD) == 16);

struct SEATRIDERRECORD {
    std::uint32_t seatIndex = 0;  // in
    std::uint32_t playerId = 0;   // in
    BYTE answer = 0;              // out: 1 when the player sits in that seat
    BYTE pad[3]{};
};
static_assert(sizeof(SEATRIDERRECORD) == 12);

struct SEATCOUNTRECORD {
    BYTE count = 0;  // out
    BYTE reserved = 0;
};
static_assert(sizeof(SEATCOUNTRECORD) == 2);
static_assert(offsetof(SEATENTRYRECORD, pose) == 1);
static_assert(offsetof(SEATENTRYRECORD, occupant) == 4);
static_assert(offsetof(SEATENTRYRECORD, riderVisible) == 8);
