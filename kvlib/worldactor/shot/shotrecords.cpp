/*
 * Converts the shot records between structs and byte buffers, field by field at fixed offsets.
 * Each reader checks the length, decodes into a local record, checks its floats and only then
 * copies it out; the matching writer uses the same offsets, so a layout change must be made in
 * both. Some state fields travel as single scaled bytes and lose precision on the way. The spawn
 * check picks the readers by type id and runs them only for their verdict.
 */
#include "worldactor/shot/shotrecords.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "host/errorlog.h"

namespace {

// Reads little-endian values from a byte view it doesn't own. It does no bounds checks, so the
// caller must have matched the length to a record form first.
class shotrecords_In {
public:
    explicit shotrecords_In(SHOTRECORDBYTES bytes) : bytes_(bytes) {}
    BYTE U8(std::size_t at) const { return static_cast<BYTE>(bytes_[at]); }
    // The shift binds before the or: bytes 0x39, 0x05 give 0x0539, which is 1337. Building values
    // bytewise also lets fields sit at odd offsets, such as the state record's weapon id at 39.
    std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(U8(at) | U8(at + 1) << 8); }
    std::uint32_t U32(std::size_t at) const {
        return static_cast<std::uint32_t>(U16(at)) | static_cast<std::uint32_t>(U16(at + 2)) << 16;
    }
    float F32(std::size_t at) const {
        const std::uint32_t bits = U32(at);
        float value = 0.0f;
        // Copies the bit pattern, so NaN and infinity come through here and must be caught by the
        // finite checks afterwards.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    kvVector3 Vector(std::size_t at) const { return {F32(at), F32(at + 4), F32(at + 8)}; }

private:
    SHOTRECORDBYTES bytes_;
};

// Fills a buffer of fixed size that starts zeroed, so gaps a writer skips go out as 0. A write
// past the end throws std::out_of_range from at().
class shotrecords_Out {
public:
    explicit shotrecords_Out(std::size_t size) : bytes_(size) {}
    void U8(std::size_t at, BYTE value) { bytes_.at(at) = static_cast<std::byte>(value); }
    void U16(std::size_t at, std::uint16_t value) {
        U8(at, static_cast<BYTE>(value));
        U8(at + 1, static_cast<BYTE>(value >> 8));
    }
    void U32(std::size_t at, std::uint32_t value) {
        U16(at, static_cast<std::uint16_t>(value));
        U16(at + 2, static_cast<std::uint16_t>(value >> 16));
    }
    void F32(std::size_t at, float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        U32(at, bits);
    }
    void Vector(std::size_t at, const kvVector3& value) {
        F32(at, value.X);
        F32(at + 4, value.Y);
        F32(at + 8, value.Z);
    }
    // Moves the buffer out, so this has to be the last call on the writer.
    std::vector<std::byte> Take() { return std::move(bytes_); }

private:
    std::vector<std::byte> bytes_;
};

bool shotrecords_Finite(std::initializer_list<float> values) {
    for (const float value : values)
        if (!std::isfinite(value)) return false;
    return true;
}

// The braced floats match the initializer_list overload exactly, so this doesn't call itself.
bool shotrecords_Finite(const kvVector3& v) { return shotrecords_Finite({v.X, v.Y, v.Z}); }

// Lengths between the two forms are refused as well: a bullet record of 50 bytes is neither 48 nor
// 52.
bool shotrecords_SizeIs(SHOTRECORDBYTES bytes, std::size_t size, std::size_t customSize) {
    return bytes.size() == size || bytes.size() == customSize;
}

}  // namespace

bool ReadShotRecord(SHOTRECORDBYTES bytes, SHOTBULLETRECORD* out) {
    if (!out || !shotrecords_SizeIs(bytes, SHOTBULLETRECORD::Size, SHOTBULLETRECORD::CustomSize)) return false;
    const shotrecords_In in(bytes);
    SHOTBULLETRECORD r;
    r.freeShot = in.U8(0);
    r.secondFlag = in.U8(1);
    r.start = in.Vector(4);
    r.direction = in.Vector(16);
    r.targetId = static_cast<std::int32_t>(in.U32(28));
    r.targetHeight = in.U8(32);
    r.factor = in.F32(36);
    r.range = in.F32(40);
    r.damageId = in.U16(44);
    r.weaponId = in.U16(46);
    // The length alone tells the forms apart. In the short form the shot id keeps its default of
    // 0, and offset 48 would lie past the end.
    if (bytes.size() == SHOTBULLETRECORD::CustomSize) r.shotId = in.U16(48);
    if (!shotrecords_Finite(r.start) || !shotrecords_Finite(r.direction) || !shotrecords_Finite({r.factor, r.range}))
        return false;
    *out = r;
    return true;
}

bool ReadShotRecord(SHOTRECORDBYTES bytes, SHOTRANGESTATERECORD* out) {
    if (!out || !shotrecords_SizeIs(bytes, SHOTRANGESTATERECORD::Size, SHOTRANGESTATERECORD::CustomSize)) return false;
    const shotrecords_In in(bytes);
    SHOTRANGESTATERECORD r;
    r.position = in.Vector(0);
    r.velocity = in.Vector(12);
    r.pitch = in.F32(24);
    r.yaw = in.F32(28);
    r.orientationExtra = in.U32(32);
    r.damageId = in.U16(36);
    // A byte of 15 gives 1.5. A factor made from a byte is always finite, so the check below
    // leaves it out.
    r.factor = static_cast<float>(in.U8(38)) / 10.0f;
    r.weaponId = in.U16(39);
    if (bytes.size() == SHOTRANGESTATERECORD::CustomSize) r.shotId = in.U16(41);
    if (!shotrecords_Finite(r.position) || !shotrecords_Finite(r.velocity) || !shotrecords_Finite({r.pitch, r.yaw}))
        return false;
    *out = r;
    return true;
}

bool ReadShotRecord(SHOTRECORDBYTES bytes, SHOTRANGELAUNCHRECORD* out) {
    if (!out || !shotrecords_SizeIs(bytes, SHOTRANGELAUNCHRECORD::Size, SHOTRANGELAUNCHRECORD::CustomSize))
        return false;
    const shotrecords_In in(bytes);
    SHOTRANGELAUNCHRECORD r;
    r.freeShot = in.U8(0);
    r.secondFlag = in.U8(1);
    r.position = in.Vector(4);
    r.pitch = in.F32(16);
    r.yaw = in.F32(20);
    // Kept as raw bits and not tested with the floats below, so no bit pattern here can refuse the
    // record.
    r.orientationExtra = in.U32(24);
    r.velocity = in.Vector(28);
    r.factor = in.F32(40);
    r.reserve = in.F32(44);
    r.damageId = in.U16(48);
    r.weaponId = in.U16(50);
    if (bytes.size() == SHOTRANGELAUNCHRECORD::CustomSize) r.shotId = in.U16(52);
    if (!shotrecords_Finite(r.position) || !shotrecords_Finite(r.velocity) ||
        !shotrecords_Finite({r.pitch, r.yaw, r.factor, r.reserve}))
        return false;
    *out = r;
    return true;
}

bool ReadShotRecord(SHOTRECORDBYTES bytes, SHOTFIELDRECORD* out) {
    if (!out || !shotrecords_SizeIs(bytes, SHOTFIELDRECORD::Size, SHOTFIELDRECORD::CustomSize)) return false;
    const shotrecords_In in(bytes);
    SHOTFIELDRECORD r;
    r.position = in.Vector(4);
    r.factor = in.F32(16);
    r.scale = in.F32(20);
    r.lifetime = in.F32(24);
    r.weaponId = in.U16(28);
    // Without the long form the shot id stays 0 and the bound actor stays NoOwner.
    if (bytes.size() == SHOTFIELDRECORD::CustomSize) {
        r.shotId = in.U16(30);
        r.boundActorId = in.U32(32);
    }
    if (!shotrecords_Finite(r.position) || !shotrecords_Finite({r.factor, r.scale, r.lifetime})) return false;
    *out = r;
    return true;
}

bool ReadShotRecord(SHOTRECORDBYTES bytes, SHOTFIELDSTATERECORD* out) {
    if (!out || !shotrecords_SizeIs(bytes, SHOTFIELDSTATERECORD::Size, SHOTFIELDSTATERECORD::CustomSize)) return false;
    const shotrecords_In in(bytes);
    SHOTFIELDSTATERECORD r;
    r.position = in.Vector(0);
    // A byte of 96 gives 1.5, and the largest, 255, gives 3.984375. Dividing by 64 is exact in a
    // float, so writing the value back yields the same byte.
    r.factor = static_cast<float>(in.U8(12)) / SHOTFIELDSTATERECORD::FactorUnit;
    r.scale = static_cast<float>(in.U8(13)) / SHOTFIELDSTATERECORD::FactorUnit;
    r.lifetime = static_cast<float>(in.U8(14)) / SHOTFIELDSTATERECORD::LifetimeUnit;
    r.weaponId = in.U16(15);
    if (bytes.size() == SHOTFIELDSTATERECORD::CustomSize) {
        r.shotId = in.U16(17);
        r.boundActorId = in.U32(19);
    }
    // Position holds the only floats read from raw bits; the other three come from bytes.
    if (!shotrecords_Finite(r.position)) return false;
    *out = r;
    return true;
}

std::vector<std::byte> WriteShotRecord(const SHOTBULLETRECORD& r, bool custom) {
    shotrecords_Out out(custom ? SHOTBULLETRECORD::CustomSize : SHOTBULLETRECORD::Size);
    out.U8(0, r.freeShot);
    out.U8(1, r.secondFlag);
    out.Vector(4, r.start);
    out.Vector(16, r.direction);
    // The cast keeps the bits, so a negative id survives the round trip: -1 is written as
    // 0xFFFFFFFF and read back as -1.
    out.U32(28, static_cast<std::uint32_t>(r.targetId));
    out.U8(32, r.targetHeight);
    out.F32(36, r.factor);
    out.F32(40, r.range);
    out.U16(44, r.damageId);
    out.U16(46, r.weaponId);
    if (custom) out.U16(48, r.shotId);
    return out.Take();
}

BYTE ShotStateFactorByte(float factor) {
    const float tenths = factor * 10.0f;
    // Comparisons with NaN are false, so the negated test catches it along with zero and
    // negatives. Both limits must come before the cast, since converting a float outside the
    // byte's range is undefined.
    if (!(tenths > 0.0f)) return 0;  // also not a number
    if (tenths >= 255.0f) return 255;
    // Truncates: 1.57 becomes 15.7, then 15, and the reader gets 1.5.
    return static_cast<BYTE>(tenths);
}

std::vector<std::byte> WriteShotRecord(const SHOTRANGESTATERECORD& r, bool custom) {
    shotrecords_Out out(custom ? SHOTRANGESTATERECORD::CustomSize : SHOTRANGESTATERECORD::Size);
    out.Vector(0, r.position);
    out.Vector(12, r.velocity);
    out.F32(24, r.pitch);
    out.F32(28, r.yaw);
    out.U32(32, r.orientationExtra);
    out.U16(36, r.damageId);
    // The factor is clamped here without notice, so a receiver never sees more than 25.5 or less
    // than 0.
    out.U8(38, ShotStateFactorByte(r.factor));
    out.U16(39, r.weaponId);
    if (custom) out.U16(41, r.shotId);
    return out.Take();
}

std::vector<std::byte> WriteShotRecord(const SHOTRANGELAUNCHRECORD& r, bool custom) {
    shotrecords_Out out(custom ? SHOTRANGELAUNCHRECORD::CustomSize : SHOTRANGELAUNCHRECORD::Size);
    out.U8(0, r.freeShot);
    out.U8(1, r.secondFlag);
    out.Vector(4, r.position);
    out.F32(16, r.pitch);
    out.F32(20, r.yaw);
    out.U32(24, r.orientationExtra);
    out.Vector(28, r.velocity);
    out.F32(40, r.factor);
    out.F32(44, r.reserve);
    out.U16(48, r.damageId);
    out.U16(50, r.weaponId);
    if (custom) out.U16(52, r.shotId);
    return out.Take();
}

std::vector<std::byte> WriteShotRecord(const SHOTFIELDRECORD& r, bool custom) {
    shotrecords_Out out(custom ? SHOTFIELDRECORD::CustomSize : SHOTFIELDRECORD::Size);
    // Offsets 0 to 3 are not written and stay 0; the reader skips them too.
    out.Vector(4, r.position);
    out.F32(16, r.factor);
    out.F32(20, r.scale);
    out.F32(24, r.lifetime);
    out.U16(28, r.weaponId);
    if (custom) {
        out.U16(30, r.shotId);
        out.U32(32, r.boundActorId);
    }
    return out.Take();
}

// Scales, clamps and truncates. With unit 64, a value of 1.3 becomes 83.2, then 83, and reads back
// as 1.296875; a positive value below 1/64 becomes 0.
BYTE ShotFieldStateByte(float value, float unit) {
    const float scaled = value * unit;
    if (!(scaled > 0.0f)) return 0;  // also not a number
    if (scaled >= 255.0f) return 255;
    return static_cast<BYTE>(scaled);
}

std::vector<std::byte> WriteShotRecord(const SHOTFIELDSTATERECORD& r, bool custom) {
    shotrecords_Out out(custom ? SHOTFIELDSTATERECORD::CustomSize : SHOTFIELDSTATERECORD::Size);
    out.Vector(0, r.position);
    out.U8(12, ShotFieldStateByte(r.factor, SHOTFIELDSTATERECORD::FactorUnit));
    out.U8(13, ShotFieldStateByte(r.scale, SHOTFIELDSTATERECORD::FactorUnit));
    // A lifetime of 40 seconds scales to 400, is cut to 255 and arrives as 25.5 seconds.
    out.U8(14, ShotFieldStateByte(r.lifetime, SHOTFIELDSTATERECORD::LifetimeUnit));
    out.U16(15, r.weaponId);
    if (custom) {
        out.U16(17, r.shotId);
        out.U32(19, r.boundActorId);
    }
    return out.Take();
}

// The kind has to come from the type id because length is ambiguous: 52 bytes is both the long
// bullet form and the short range launch form.
SHOTRECORDKIND ShotRecordKindOf(std::uint32_t typeId) {
    switch (typeId) {
    case 10: case 16: case 17: case 18: case 30: case 220: case 512:
    case 519: case 520: case 521: case 522: case 523: case 524: case 525: case 526: case 527: case 528:
    case 529: case 530: case 531: case 532: case 533: case 534: case 537:
        return SHOTRECORDKIND::Bullet;
    case 9: case 15: case 19: case 34: case 213: case 219: case 221: case 223:
        return SHOTRECORDKIND::Range;
    case 214: case 215: case 216: case 217: case 218: case 222:
        return SHOTRECORDKIND::Field;
    default:
        // An id missing from the lists above gets no record check at all, so a new shot type that
        // uses one of these layouts must be added to its list.
        return SHOTRECORDKIND::None;
    }
}

bool CheckShotSpawnRecord(std::uint32_t typeId, SHOTRECORDBYTES bytes) {
    // Starts true so that kinds without a reader pass.
    bool sound = true;
    switch (ShotRecordKindOf(typeId)) {
    case SHOTRECORDKIND::Bullet: {
        SHOTBULLETRECORD record;
        sound = ReadShotRecord(bytes, &record);
        break;
    }
    case SHOTRECORDKIND::Range: {
        SHOTRANGESTATERECORD state;
        SHOTRANGELAUNCHRECORD launch;
        // The state forms (41, 43) and launch forms (52, 56) share no length, so at most one
        // reader can accept and their order doesn't matter.
        sound = ReadShotRecord(bytes, &state) || ReadShotRecord(bytes, &launch);
        break;
    }
    case SHOTRECORDKIND::Field: {
        SHOTFIELDRECORD record;
        SHOTFIELDSTATERECORD state;
        // Here too the lengths differ, 32 or 36 for the spawn form against 17 or 23 for the state
        // form.
        sound = ReadShotRecord(bytes, &record) || ReadShotRecord(bytes, &state);
        break;
    }
    case SHOTRECORDKIND::None:
        break;
    }
    // A wrong length and a float that isn't finite give the same message; the type id is the only
    // detail logged.
    if (!sound) LogMessage("@WSHOT : corrupt spawn record (type %i)", static_cast<int>(typeId));
    return sound;
}
