// The spawn records the shot classes are made from: the bullet record (bullet, curve and
// stream shots), the range shot's state and launch records, and the field spawn record.
// They arrive from the firing weapon or from another machine's world-actor update, so
// each reader takes only its exact sizes and refuses floats that are not finite. All
// fields are little-endian; vectors are three floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/Engine/vecmath.h"
#include "platform/win32/types.h"

using SHOTRECORDBYTES = std::span<const std::byte>;

// Bullet record: 48 bytes, 52 with the shot id (the custom kinds).
struct SHOTBULLETRECORD {
    static constexpr std::size_t Size = 48;
    static constexpr std::size_t CustomSize = 52;
    static constexpr std::int32_t NoTarget = 1022;

    BYTE freeShot = 0;    // 0: the no-impact flag of the bullet's damage records
    BYTE secondFlag = 0;  // 1: kept, not read
    kvVector3 start{0, 0, 0};        // 4
    kvVector3 direction{0, 0, 0};    // 16, a unit vector
    std::int32_t targetId = NoTarget;  // 28
    BYTE targetHeight = 0;             // 32, units of 3 above the target's origin
    float factor = 0.0f;               // 36
    float range = 0.0f;                // 40
    std::uint16_t damageId = 0;        // 44, 0: the shot definition's
    std::uint16_t weaponId = 0;        // 46
    std::uint16_t shotId = 0;          // 48, the 52-byte form only
};

// Range shot state record: 41 bytes, 43 with the shot id. Also the payload of the
// range shot's updates.
struct SHOTRANGESTATERECORD {
    static constexpr std::size_t Size = 41;
    static constexpr std::size_t CustomSize = 43;

    kvVector3 position{0, 0, 0};  // 0
    kvVector3 velocity{0, 0, 0};  // 12, units per second
    float pitch = 0.0f;           // 24, degrees
    float yaw = 0.0f;             // 28
    std::uint32_t orientationExtra = 0;  // 32, copied through unread
    std::uint16_t damageId = 0;          // 36
    float factor = 0.0f;                 // 38, carried as a byte of factor x 10
    std::uint16_t weaponId = 0;          // 39
    std::uint16_t shotId = 0;            // 41, the 43-byte form only
};

// Range shot launch record: 52 bytes, 56 with the shot id.
struct SHOTRANGELAUNCHRECORD {
    static constexpr std::size_t Size = 52;
    static constexpr std::size_t CustomSize = 56;

    BYTE freeShot = 0;    // 0, not read by the shot
    BYTE secondFlag = 0;  // 1, not read by the shot
    kvVector3 position{0, 0, 0};  // 4
    float pitch = 0.0f;           // 16
    float yaw = 0.0f;             // 20
    std::uint32_t orientationExtra = 0;  // 24
    kvVector3 velocity{0, 0, 0};         // 28
    float factor = 0.0f;                 // 40
    float reserve = 0.0f;                // 44, kept for the drone actor
    std::uint16_t damageId = 0;          // 48
    std::uint16_t weaponId = 0;          // 50
    std::uint16_t shotId = 0;            // 52, the 56-byte form only
};

// Field spawn record: 32 bytes, 36 with the shot id and the bound actor (the custom field).
struct SHOTFIELDRECORD {
    static constexpr std::size_t Size = 32;
    static constexpr std::size_t CustomSize = 36;
    static constexpr std::uint32_t NoOwner = 1023;

    kvVector3 position{0, 0, 0};  // 4
    float factor = 0.0f;          // 16, also the field's state factor
    float scale = 0.0f;           // 20
    float lifetime = 0.0f;        // 24, seconds
    std::uint16_t weaponId = 0;   // 28
    std::uint16_t shotId = 0;     // 30, the 36-byte form only
    std::uint32_t boundActorId = NoOwner;  // 32, the 36-byte form only
};

// Field state record: 17 bytes, 23 with the shot id and the bound actor (the custom
// field). The payload of a field's updates and what mirrored copies are made from.
struct SHOTFIELDSTATERECORD {
    static constexpr std::size_t Size = 17;
    static constexpr std::size_t CustomSize = 23;
    static constexpr float FactorUnit = 64.0f;    // factor and scale bytes: value x 64
    static constexpr float LifetimeUnit = 10.0f;  // lifetime byte: seconds x 10

    kvVector3 position{0, 0, 0};  // 0
    float factor = 0.0f;          // 12, a byte
    float scale = 0.0f;           // 13, a byte
    float lifetime = 0.0f;        // 14, a byte: at most 25.5 s
    std::uint16_t weaponId = 0;   // 15
    std::uint16_t shotId = 0;     // 17, the 23-byte form only
    std::uint32_t boundActorId = SHOTFIELDRECORD::NoOwner;  // 19, the 23-byte form only
};

// False (and *out untouched) for another size or a float that is not finite.
bool ReadShotRecord(SHOTRECORDBYTES bytes, SHOTBULLETRECORD* out);
bool ReadShotRecord(SHOTRECORDBYTES bytes, SHOTRANGESTATERECORD* out);
bool ReadShotRecord(SHOTRECORDBYTES bytes, SHOTRANGELAUNCHRECORD* out);
bool ReadShotRecord(SHOTRECORDBYTES bytes, SHOTFIELDRECORD* out);
bool ReadShotRecord(SHOTRECORDBYTES bytes, SHOTFIELDSTATERECORD* out);

// The record in its short form, or with custom set in the form that carries the shot id.
// Reserved bytes are 0. The state record's factor byte is factor x 10 cut to 0-255.
std::vector<std::byte> WriteShotRecord(const SHOTBULLETRECORD& record, bool custom);
std::vector<std::byte> WriteShotRecord(const SHOTRANGESTATERECORD& record, bool custom);
std::vector<std::byte> WriteShotRecord(const SHOTRANGELAUNCHRECORD& record, bool custom);
std::vector<std::byte> WriteShotRecord(const SHOTFIELDRECORD& record, bool custom);
std::vector<std::byte> WriteShotRecord(const SHOTFIELDSTATERECORD& record, bool custom);

// The factor byte of the state record: factor x 10 truncated, within 0-255 (not a number: 0).
BYTE ShotStateFactorByte(float factor);
// A field state byte: value x unit truncated, within 0-255 (not a number: 0).
BYTE ShotFieldStateByte(float value, float unit);

// Which record a shot class reads, by its type id: the factory checks the record with it
// before the class sees it.
enum class SHOTRECORDKIND : std::uint8_t { None, Bullet, Range, Field };
SHOTRECORDKIND ShotRecordKindOf(std::uint32_t typeId);
// True when the record is one of the kind's exact forms with finite floats; otherwise
// logs "@WSHOT : corrupt spawn record (type %i)" and answers false. The field kinds take
// both their spawn and their state forms. Kinds without a reader here pass unread.
bool CheckShotSpawnRecord(std::uint32_t typeId, SHOTRECORDBYTES bytes);
