/*
 * Creates world actors, effects and missions from raw records, choosing the class by category,
 * type id, record size and, for some types, whether the context is server or client.
 * CreateWorldActor takes the category's table, finds the first fitting row and calls its maker,
 * which passes the record to a constructor or first converts it to a wider layout. Some makers act
 * on the world and return null on purpose, so null does not always mean failure. MakesWorldActor
 * and HoldsLocalPointers answer questions about a type and size without making anything; the
 * second keeps its own list, which has to follow changes to the tables.
 */
#include "gamebase/worldactorfactory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <span>

#include "gamebase/objectfactories.h"
#include "gamebase/typeidlist.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "scripts/scriptedactors.h"
#include "worldactor/actors/worldactors.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/basemission.h"
#include "worldactor/charsys/itemproperty.h"
#include "worldactor/player/players.h"
#include "worldactor/shot/bulletshot.h"
#include "worldactor/shot/creatureshots.h"
#include "worldactor/shot/curveshot.h"
#include "worldactor/shot/fieldshot.h"
#include "worldactor/shot/mineshots.h"
#include "worldactor/shot/rangenetshot.h"
#include "worldactor/shot/shotrecords.h"
#include "worldactor/shot/streamshot.h"
#include "worldactor/standin.h"
#include "worldactor/vehicle/vehicles.h"

namespace {

// The three categories with a table; any other one makes nothing. Type ids are looked up within a
// category, so the same number can mean different things in two of them.
constexpr std::uint32_t worldactorfactory_Actors = 3;
constexpr std::uint32_t worldactorfactory_Effects = 7;
constexpr std::uint32_t worldactorfactory_Missions = 14;
constexpr std::uint32_t worldactorfactory_MissionType = 1;

// Registration order; 1 is listed twice, once more for the missions.
constexpr std::int32_t worldactorfactory_TypeIds[] = {
    1,     2,     3,     4,     5,     6,     7,     8,     9,     10,  11,  12,  13,  14,  15,  19,  16,
    17,    18,    20,    21,    22,    44,    257,   49,    23,    24,  25,  48,  26,  27,  28,  29,  30,
    220,   526,   527,   219,   31,    32,    33,    256,   258,   259, 260, 34,  35,  50,  51,  36,  37,
    45,    47,    512,   213,   38,    39,    40,    41,    42,    43,  52,  53,  54,  214, 215, 216, 217,
    218,   519,   520,   521,   528,   530,   522,   523,   524,   525, 529, 531, 46,  65551, 65546, 65547,
    65569, 1,     65565, 221,   222,   532,   533,   534,   537,   223, 535, 536, TYPEIDLIST_END,
};

// What a row's make is handed: a record of exactly the row's size, or of any size for
// the rows that take every size.
struct worldactorfactory_Call {
    HOSTCONTEXT* context;
    std::uint32_t typeId;
    std::uint32_t objectId;
    // Refers to the caller's bytes or to a maker's local array, so it holds only while the make
    // call runs.
    STANDINRECORD record;
    float time;
};
using worldactorfactory_Make = COMPONENT* (*)(const worldactorfactory_Call&);

// Which role the context must play for a row: the server flag, and the authority that
// a server or a context that is not a client has.
enum class worldactorfactory_Role : std::uint8_t { Any, Server, NotServer, PureClient, Authority };

// Negative, so it cannot equal the length of a real record.
constexpr std::int32_t worldactorfactory_AnySize = -1;

// Type, size and role together form the key, which is why one type id may have several rows with
// different makers.
struct worldactorfactory_Row {
    std::uint32_t typeId;
    std::int32_t size;  // worldactorfactory_AnySize: every size
    worldactorfactory_Role role;
    worldactorfactory_Make make;
};

// A null context counts as neither server nor client, so it plays Any, NotServer and Authority. A
// context with both flags set plays Server and Authority but not PureClient.
bool worldactorfactory_Plays(const HOSTCONTEXT* context, worldactorfactory_Role role) {
    const bool server = context && context->isServer;
    const bool client = context && context->isClient;
    switch (role) {
    case worldactorfactory_Role::Any:
        return true;
    case worldactorfactory_Role::Server:
        return server;
    case worldactorfactory_Role::NotServer:
        return !server;
    case worldactorfactory_Role::PureClient:
        return client && !server;
    case worldactorfactory_Role::Authority:
        // The exact opposite of PureClient: for any context one of the two holds and the other
        // does not. The two rows of type 39 rely on this to split the work between them.
        return server || !client;
    }
    // Reached only by a value outside the enumeration.
    return false;
}

// Little-endian reads at offsets; past the end they read 0.
class worldactorfactory_Reader {
public:
    explicit worldactorfactory_Reader(STANDINRECORD bytes) : bytes_(bytes) {}
    // Comparing at first keeps the subtraction from wrapping below zero, and at + count is never
    // formed, so it cannot overflow. With 17 bytes, 4 at offset 13 fit (17 - 13 = 4), while 4 at
    // offset 14 do not.
    bool Holds(std::size_t at, std::size_t count) const { return at <= bytes_.size() && bytes_.size() - at >= count; }
    std::uint8_t U8(std::size_t at) const { return Holds(at, 1) ? static_cast<std::uint8_t>(bytes_[at]) : 0; }
    std::uint16_t U16(std::size_t at) const {
        // A value that is only partly inside reads as 0 as a whole: at offset 16 of 17 bytes the
        // result is 0, not the last byte.
        return Holds(at, 2) ? static_cast<std::uint16_t>(U8(at) | U8(at + 1) << 8) : 0;
    }
    std::uint32_t U32(std::size_t at) const {
        // The upper half is widened to unsigned before the shift; as a promoted int, a half of
        // 0x8000 or more would be shifted into the sign bit.
        return Holds(at, 4) ? static_cast<std::uint32_t>(U16(at)) | static_cast<std::uint32_t>(U16(at + 2)) << 16 : 0;
    }
    std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
    float F32(std::size_t at) const {
        const std::uint32_t bits = U32(at);
        float value = 0.0f;
        // Copying the bits reinterprets them as a float without an aliasing violation, and the
        // source offset needs no alignment because the bytes were read one by one.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Does no range check of its own, unlike the number reads: call Holds with the same arguments
    // first.
    STANDINRECORD Bytes(std::size_t at, std::size_t count) const { return bytes_.subspan(at, count); }

private:
    STANDINRECORD bytes_;
};

template <std::size_t N>
void worldactorfactory_PutU16(std::array<std::byte, N>& out, std::size_t at, std::uint16_t value) {
    // Low byte first, to mirror the reader. The checked at() throws on an offset outside the array
    // instead of writing past it.
    out.at(at) = static_cast<std::byte>(value);
    out.at(at + 1) = static_cast<std::byte>(value >> 8);
}

template <std::size_t N>
void worldactorfactory_PutU32(std::array<std::byte, N>& out, std::size_t at, std::uint32_t value) {
    worldactorfactory_PutU16(out, at, static_cast<std::uint16_t>(value));
    worldactorfactory_PutU16(out, at + 2, static_cast<std::uint16_t>(value >> 16));
}

template <std::size_t N>
void worldactorfactory_PutF32(std::array<std::byte, N>& out, std::size_t at, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    worldactorfactory_PutU32(out, at, bits);
}

// Compact coordinates: u16 values around 0x8000.
float worldactorfactory_Coordinate(std::uint16_t value) {
    // Widened to a signed type before the subtraction so that the lower half comes out negative: 0
    // gives -32768, 0x8000 gives 0 and 0xFFFF gives 32767, in steps of one unit.
    return static_cast<float>(static_cast<std::int32_t>(value) - 0x8000);
}

// ---- the constructor shapes ----

template <class T>
COMPONENT* worldactorfactory_RecordTime(const worldactorfactory_Call& c) {
    // The tables hold plain function pointers, so each constructor argument list needs an adapter
    // like this one. A row must name the adapter that fits its class.
    return new T(c.context, c.record, c.time);
}

// For classes that are not told the creation time, which is dropped here.
template <class T>
COMPONENT* worldactorfactory_Record(const worldactorfactory_Call& c) {
    return new T(c.context, c.record);
}

template <class T>
COMPONENT* worldactorfactory_Player(const worldactorfactory_Call& c) {
    // The last argument is the same constant 1 for all classes made this way; it does not come
    // from the record.
    return new T(c.context, c.objectId, c.record, c.time, std::int32_t{1});
}

template <class T>
COMPONENT* worldactorfactory_IdRecordTime(const worldactorfactory_Call& c) {
    return new T(c.context, c.objectId, c.record, c.time);
}

// Serves type 256, whose row takes any size. The separate size argument is cut to 16 bits, so
// 65540 bytes would be passed as 4, while the record itself keeps its full length.
template <class T>
COMPONENT* worldactorfactory_IdRecordSizeTime(const worldactorfactory_Call& c) {
    return new T(c.context, c.objectId, c.record, static_cast<std::uint16_t>(c.record.size()), c.time);
}

// Differs from worldactorfactory_IdRecord only in the order of the last two arguments, as the
// constructors demand.
template <class T>
COMPONENT* worldactorfactory_RecordId(const worldactorfactory_Call& c) {
    return new T(c.context, c.record, c.objectId);
}

template <class T>
COMPONENT* worldactorfactory_IdRecord(const worldactorfactory_Call& c) {
    return new T(c.context, c.objectId, c.record);
}

// The record's content, the id and the time are all ignored; the size still matters, because the
// row has to match first.
template <class T>
COMPONENT* worldactorfactory_Context(const worldactorfactory_Call& c) {
    return new T(c.context);
}

// A shot is made only from a record its reader takes; a class that cannot be made (no
// Shots row) makes nothing.
template <worldactorfactory_Make Make>
COMPONENT* worldactorfactory_Shot(const worldactorfactory_Call& c) {
    // Tested before the constructor runs, so a record that is refused never reaches the shot
    // class.
    if (!CheckShotSpawnRecord(c.typeId, c.record)) return nullptr;
    try {
        return Make(c);
    } catch (const EXCEPTION&) {
        return nullptr;
    }
}

// ---- conversions and world actions ----

// {f32 x, y, z; u32 item definition id; i32 value}: a new item of the definition is
// placed, at rest, through the 32-byte form.
COMPONENT* worldactorfactory_TutorialItem(const worldactorfactory_Call& c) {
    // The pointer is written at offset 24, and 24 + 8 is exactly the end of the 32 bytes.
    static_assert(sizeof(CS_BASEITEMDATA*) == 8, "the 32-byte item record holds an 8-byte pointer");
    const worldactorfactory_Reader in(c.record);
    // Only the low 16 bits of the stored id are used.
    const auto definition = static_cast<std::uint16_t>(in.U32(12));
    // The first element carries the definition into the query and the second is where the answer
    // is read from afterwards.
    std::int32_t query[2] = {definition, 0};
    // Asked before the item is created, so that a failure here leaves nothing to free.
    if (!GetItemProperty(c.context, ITEMPROPERTY_MAXLOAD, sizeof query, query)) return nullptr;
    CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(c.context, definition, static_cast<float>(query[1]),
                                                           static_cast<float>(in.I32(16)), 0);
    if (!item) return nullptr;
    // Starts out all zero, so bytes 12 to 23, which are not filled in below, stay 0.
    std::array<std::byte, 32> placed{};
    std::copy_n(c.record.begin(), 12, placed.begin());
    // What is stored is the address of the item, not its data, so the widened record means
    // something only inside this process.
    std::memcpy(placed.data() + 24, &item, sizeof item);
    try {
        return new WORLDITEM_SRV(c.context, placed, c.time);
    } catch (...) {
        // Until the constructor has returned, nobody else is responsible for the item, so it is
        // deleted here or it would leak. The exception is then passed on unchanged.
        DeleteItemData(item);
        throw;
    }
}

// The 17-byte compact static actor, widened into the 68-byte record.
COMPONENT* worldactorfactory_CompactStaticActor(const worldactorfactory_Call& c) {
    const worldactorfactory_Reader in(c.record);
    // Offsets that are not written below, 20 to 23 and 42 to 67, remain 0.
    std::array<std::byte, 68> full{};
    // The u16 values at 0, 2 and 4 become floats at 0, 4 and 8.
    for (std::size_t axis = 0; axis < 3; ++axis)
        worldactorfactory_PutF32(full, 4 * axis, worldactorfactory_Coordinate(in.U16(2 * axis)));
    // One byte covers -256 to 254 in steps of 2: 0 gives -256, 128 gives 0 and 255 gives 254.
    worldactorfactory_PutF32(full, 12, static_cast<float>((static_cast<std::int32_t>(in.U8(6)) - 128) * 2));
    // Fixed point with 64 steps to the unit around 32768: 33408 gives 640 / 64 = 10, and 0 gives
    // -512.
    worldactorfactory_PutF32(full, 16, static_cast<float>(static_cast<std::int32_t>(in.U16(7)) - 32768) / 64.0f);
    const float scale = in.F32(13);
    // Written as "greater than 0" because every comparison with NaN is false; zero, negative and
    // NaN scales thus all end up as 1.
    worldactorfactory_PutF32(full, 24, scale > 0.0f ? scale : 1.0f);  // NaN too
    worldactorfactory_PutU32(full, 28, 1);
    worldactorfactory_PutU32(full, 32, in.U16(9));
    worldactorfactory_PutU32(full, 36, 0);
    worldactorfactory_PutU16(full, 40, in.U16(11));
    // The widened array is local, so the record handed over is valid only while the constructor
    // runs.
    return new LSTSTATICACTOR(c.context, STANDINRECORD(full), c.objectId);
}

// Three compact coordinates, widened into the 24-byte spectator record.
COMPONENT* worldactorfactory_CompactSpectator(const worldactorfactory_Call& c) {
    const worldactorfactory_Reader in(c.record);
    // The three coordinates fill the first 12 bytes; the other 12 stay zero.
    std::array<std::byte, 24> full{};
    for (std::size_t axis = 0; axis < 3; ++axis)
        worldactorfactory_PutF32(full, 4 * axis, worldactorfactory_Coordinate(in.U16(2 * axis)));
    return new CTRLSPECTATOR(c.context, c.objectId, STANDINRECORD(full));
}

// Hands the record to the context and always returns null, because the spawn yields no component
// here. CreateWorldActor consequently announces null for these requests even when a vehicle was
// spawned.
COMPONENT* worldactorfactory_SpawnVehicle(const worldactorfactory_Call& c) {
    if (c.context)
        c.context->SpawnVehicle(c.typeId, c.record.data(), static_cast<std::int32_t>(c.record.size()), c.time);
    return nullptr;
}

// Acts on the world and always returns null. The 12-byte record is not read; its size only serves
// to match the row. Without a context or a world manager nothing happens.
COMPONENT* worldactorfactory_Terrain(const worldactorfactory_Call& c) {
    WORLDMGR* world = c.context ? c.context->worldManager : nullptr;
    // A second terrain entity finds the terrain there and is not reported as loaded.
    if (world && world->InitTerrain() && c.context->console) c.context->console->Printf("Terrain loaded");
    return nullptr;
}

COMPONENT* worldactorfactory_PhysicVehicleAsIs(const worldactorfactory_Call& c) {
    return new PHYSICVEHICLE(c.context, c.record, c.objectId, c.time);
}

// Layout of the occupants in the 83-byte record: a count at 26, then 8 entries of 7 bytes from 27
// on, and 27 + 8 × 7 = 83. The widening code depends on these four values agreeing with each
// other.
constexpr std::size_t worldactorfactory_VehicleSlots = 8;
constexpr std::size_t worldactorfactory_VehicleSlotSize = 7;
constexpr std::size_t worldactorfactory_VehicleCountAt = 26;
constexpr std::size_t worldactorfactory_VehicleSlotsAt = 27;

// An older kind-2 record, widened into the 83-byte layout; the two older layouts differ
// only in where the occupant count and entries sit.
template <std::size_t CountAt, std::size_t EntriesAt>
COMPONENT* worldactorfactory_WidenedPhysicVehicle(const worldactorfactory_Call& c) {
    const worldactorfactory_Reader in(c.record);
    // Zero filled, so bytes 3 to 12, 24 and 25, which the older layouts do not supply, read as 0.
    std::array<std::byte, 83> full{};
    full[0] = std::byte{2};
    full[1] = static_cast<std::byte>(in.U8(1));
    full[2] = static_cast<std::byte>(in.U8(2));
    // The fields from offset 3 to 13 all move up by 10: 3 becomes 13, 9 becomes 19 and 12 becomes
    // 22.
    worldactorfactory_PutU16(full, 13, in.U16(3));
    worldactorfactory_PutU16(full, 15, in.U16(5));
    worldactorfactory_PutU16(full, 17, in.U16(7));
    full[19] = static_cast<std::byte>(in.U8(9));
    worldactorfactory_PutU16(full, 20, in.U16(10));
    worldactorfactory_PutU16(full, 22, in.U16(12));
    // The layout has room for 8 entries: a larger count would send its reader past the end.
    const std::size_t count = std::min<std::size_t>(in.U8(CountAt), worldactorfactory_VehicleSlots);
    // The capped count is stored, not the number of entries found. A 22-byte record with a count
    // of 3 holds only the entry at 15 to 21, so the result says 3 and its second and third entries
    // are all zero.
    full[worldactorfactory_VehicleCountAt] = static_cast<std::byte>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t from = EntriesAt + worldactorfactory_VehicleSlotSize * i;
        // This test has to precede Bytes, which does not check its range.
        if (!in.Holds(from, worldactorfactory_VehicleSlotSize)) continue;  // stays zero
        const STANDINRECORD entry = in.Bytes(from, worldactorfactory_VehicleSlotSize);
        std::copy(entry.begin(), entry.end(),
                  full.begin() + static_cast<std::ptrdiff_t>(worldactorfactory_VehicleSlotsAt +
                                                             worldactorfactory_VehicleSlotSize * i));
    }
    return new PHYSICVEHICLE(c.context, STANDINRECORD(full), c.objectId, c.time);
}

// Physics vehicles by the kind in their first byte and the record's length.
struct worldactorfactory_VehicleForm {
    std::uint8_t kind;
    // Both bounds are inclusive.
    std::size_t minimum;
    std::size_t maximum;
    worldactorfactory_Make make;
};

// Stands for "no upper bound" in the table below.
constexpr std::size_t worldactorfactory_Longest = std::numeric_limits<std::size_t>::max();

// For one kind the ranges do not overlap, so the order is free: kind 2 is read in one layout from
// 22 to 72 bytes, in another from 73 to 82, and taken unchanged from 83. The limit 73 is where all
// eight entries of the <16, 17> layout fit: 17 + 8 × 7.
constexpr worldactorfactory_VehicleForm worldactorfactory_VehicleForms[] = {
    {1, 48, 48, worldactorfactory_SpawnVehicle},
    {3, 115, worldactorfactory_Longest, worldactorfactory_PhysicVehicleAsIs},
    {2, 83, worldactorfactory_Longest, worldactorfactory_PhysicVehicleAsIs},
    {2, 73, 82, worldactorfactory_WidenedPhysicVehicle<16, 17>},
    {2, 22, 72, worldactorfactory_WidenedPhysicVehicle<14, 15>},
};

COMPONENT* worldactorfactory_PhysicVehicle(const worldactorfactory_Call& c) {
    // The type 49 row takes every size, so an empty record does arrive here and must be turned
    // away before its first byte is read.
    if (c.record.empty()) return nullptr;
    const auto kind = static_cast<std::uint8_t>(c.record[0]);
    for (const worldactorfactory_VehicleForm& form : worldactorfactory_VehicleForms) {
        if (form.kind == kind && c.record.size() >= form.minimum && c.record.size() <= form.maximum)
            return form.make(c);
    }
    // A kind that is not listed, or a length outside its ranges, such as kind 3 with 100 bytes,
    // makes nothing.
    return nullptr;
}

// ---- the tables ----

namespace worldactorfactory_tables {

using R = worldactorfactory_Role;

// No two of these rows fit the same request, so their order does not affect the result. That would
// change with an any-size row: placed above others of its type and role, it would hide them. A
// type that accepts several record layouts has one row for each size.
constexpr worldactorfactory_Row actorRows[] = {
    // Shots with the 48-byte spawn record.
    {10, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<SMALLPISTOLSHOT>>},
    {16, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<ARROWSHOT>>},
    {17, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<SHOTGUNSHOT>>},
    {18, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<ASSRIFLESHOT>>},
    {30, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<PLASMASHOT>>},
    {220, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<PLASMAPISTOLSHOT>>},
    {512, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<POISONSHOT>>},
    {519, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<LIGHTNINGSHOT>>},
    {520, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<SLIMESHOT>>},
    {521, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<EROCKETSHOT>>},
    {522, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<EMGSHOT>>},
    {523, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<SPIKESHOT>>},
    {524, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<BOULDERSHOT>>},
    {525, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<SPIDERNETSHOT>>},
    {526, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<FUSIONRIFLESHOT>>},
    {527, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<FUSIONPISTOLSHOT>>},
    {528, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<EFIREROCKETSHOT>>},
    {529, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<LASERSHOT>>},
    {530, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<EFIRESHOT>>},
    {531, 48, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<ECRABSHOT>>},
    // The 41-byte and the 52-byte spawn record.
    {9, 41, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<DUMMYSHOT>>},
    {9, 52, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<DUMMYSHOT>>},
    {15, 41, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<ROCKET>>},
    {15, 52, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<ROCKET>>},
    {19, 41, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<MINIROCKET>>},
    {19, 52, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<MINIROCKET>>},
    {34, 41, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<GRENADE>>},
    {34, 52, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<GRENADE>>},
    {213, 41, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<TANKGRENADE>>},
    {213, 52, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<TANKGRENADE>>},
    {219, 41, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<RAYGUNCANNONSHOT>>},
    {219, 52, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<RAYGUNCANNONSHOT>>},
    {532, 52, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<CUSTOMRAYSHOT>>},
    {533, 52, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<CUSTOMCURVESHOT>>},
    {534, 52, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<CUSTOMLINESHOT>>},
    {537, 52, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<CUSTOMDIRECTSHOT>>},
    // Mines.
    {35, 40, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<LASERMINE>>},
    {35, 12, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<LASERMINE>>},
    {50, 40, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<MOVEMENTMINE>>},
    {50, 12, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<MOVEMENTMINE>>},
    {51, 40, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<TIMEMINE>>},
    {51, 12, R::Any, worldactorfactory_Shot<worldactorfactory_RecordTime<TIMEMINE>>},
    // Actors, items and containers with the creation time.
    {11, 24, R::Any, worldactorfactory_RecordTime<GLIDER>},
    {12, 24, R::Any, worldactorfactory_RecordTime<MISCCHARACTER>},
    {13, 13, R::Any, worldactorfactory_RecordTime<WORLDOBJECT>},
    {14, 14, R::Any, worldactorfactory_RecordTime<RESPAWNOBJECT>},
    {32, 40, R::Any, worldactorfactory_RecordTime<SCRIPTEDMODEL>},
    {33, 40, R::Any, worldactorfactory_RecordTime<DECACTOR>},
    {36, 13, R::Any, worldactorfactory_RecordTime<WORLDITEM_LST>},
    {36, 14, R::Any, worldactorfactory_RecordTime<WORLDITEM_LST>},
    {36, 10, R::Any, worldactorfactory_RecordTime<WORLDITEM_LST>},
    {37, 24, R::Any, worldactorfactory_RecordTime<WORLDITEM_SRV>},
    {37, 32, R::Any, worldactorfactory_RecordTime<WORLDITEM_SRV>},
    {37, 20, R::Any, worldactorfactory_TutorialItem},
    {45, 48, R::Any, worldactorfactory_RecordTime<WORLDITEMCONTAINER_SRV>},
    {45, 24, R::Any, worldactorfactory_RecordTime<WORLDITEMCONTAINER_SRV>},
    {47, 48, R::Any, worldactorfactory_RecordTime<WORLDITEMBACKPACK_SRV>},
    {47, 24, R::Any, worldactorfactory_RecordTime<WORLDITEMBACKPACK_SRV>},
    {536, 16, R::Any, worldactorfactory_RecordTime<DYNAMICFXCONTROLLER>},
    // Field shots, custom shots, physics objects, items and terminals: (context, record).
    {214, 32, R::Any, worldactorfactory_Shot<worldactorfactory_Record<POISONFIELDSHOT>>},
    {214, 17, R::Any, worldactorfactory_Shot<worldactorfactory_Record<POISONFIELDSHOT>>},
    {215, 32, R::Any, worldactorfactory_Shot<worldactorfactory_Record<STUNFIELDSHOT>>},
    {215, 17, R::Any, worldactorfactory_Shot<worldactorfactory_Record<STUNFIELDSHOT>>},
    {216, 32, R::Any, worldactorfactory_Shot<worldactorfactory_Record<EARTHQUAKESHOT>>},
    {216, 17, R::Any, worldactorfactory_Shot<worldactorfactory_Record<EARTHQUAKESHOT>>},
    {217, 32, R::Any, worldactorfactory_Shot<worldactorfactory_Record<METEORSTORMSHOT>>},
    {217, 17, R::Any, worldactorfactory_Shot<worldactorfactory_Record<METEORSTORMSHOT>>},
    {218, 32, R::Any, worldactorfactory_Shot<worldactorfactory_Record<FIREFIELDSHOT>>},
    {218, 17, R::Any, worldactorfactory_Shot<worldactorfactory_Record<FIREFIELDSHOT>>},
    {221, 43, R::Any, worldactorfactory_Shot<worldactorfactory_Record<CUSTOMNETSHOT>>},
    {221, 56, R::Any, worldactorfactory_Shot<worldactorfactory_Record<CUSTOMNETSHOT>>},
    {222, 36, R::Any, worldactorfactory_Shot<worldactorfactory_Record<CUSTOMFIELDSHOT>>},
    {222, 23, R::Any, worldactorfactory_Shot<worldactorfactory_Record<CUSTOMFIELDSHOT>>},
    {223, 43, R::Any, worldactorfactory_Shot<worldactorfactory_Record<CUSTOMGRENADESHOT>>},
    {223, 56, R::Any, worldactorfactory_Shot<worldactorfactory_Record<CUSTOMGRENADESHOT>>},
    {6, 64, R::Any, worldactorfactory_Record<PHYSICSOBJECT>},
    {7, 64, R::Any, worldactorfactory_Record<PHYSICSJOINT>},
    {8, 40, R::Any, worldactorfactory_Record<PHYSICSSYSTEM>},
    {26, 24, R::Any, worldactorfactory_Record<ITEM>},
    {29, 40, R::Any, worldactorfactory_Record<TERMINALACTOR>},
    // Players.
    {3, 26, R::Any, worldactorfactory_Player<LSTPLAYER>},
    {257, 26, R::NotServer, worldactorfactory_Player<LSTPLAYER>},
    {20, 43, R::Any, worldactorfactory_Player<DMCTRLPLAYER>},
    {21, 43, R::Any, worldactorfactory_Player<CTRLSRVPLAYER>},
    {22, 40, R::Any, worldactorfactory_Player<WORLDCTRLPLAYER>},
    {44, 40, R::Any, worldactorfactory_Player<DUMMYWORLDCTRLPLAYER>},
    // Scripted players, drones, spawners.
    {31, 72, R::Any, worldactorfactory_IdRecordTime<SCRIPTEDPLAYER>},
    {41, 43, R::Any, worldactorfactory_IdRecordTime<DRONEACTOR>},
    {41, 64, R::Any, worldactorfactory_IdRecordTime<DRONEACTOR>},
    {258, 72, R::Any, worldactorfactory_IdRecordTime<NPCSPAWNPOINT>},
    {259, 24, R::Any, worldactorfactory_IdRecordTime<NPCGROUPSPAWN>},
    {259, 16, R::Any, worldactorfactory_IdRecordTime<NPCGROUPSPAWN>},
    {260, 40, R::Any, worldactorfactory_IdRecordTime<NPCWAVESPAWN>},
    {535, 8, R::Any, worldactorfactory_IdRecordTime<LEVELSCRIPTACTOR>},
    {256, worldactorfactory_AnySize, R::Any, worldactorfactory_IdRecordSizeTime<SCRIPTEDPLAYER>},
    // Static actors.
    {25, 36, R::Any, worldactorfactory_RecordId<STATICACTOR>},
    {25, 68, R::Any, worldactorfactory_RecordId<STATICACTOR>},
    {25, 17, R::Any, worldactorfactory_CompactStaticActor},
    {48, 36, R::Any, worldactorfactory_RecordId<SRVSTATICACTOR>},
    {48, 68, R::Any, worldactorfactory_RecordId<SRVSTATICACTOR>},
    // Cameras and spectators.
    {23, 16, R::Any, worldactorfactory_IdRecord<CAMERAACTOR>},
    {46, 24, R::Server, worldactorfactory_IdRecord<SRVSPECTATOR>},
    {46, 24, R::NotServer, worldactorfactory_IdRecord<CTRLSPECTATOR>},
    {46, 6, R::NotServer, worldactorfactory_CompactSpectator},
    {24, 43, R::Any, worldactorfactory_Context<CTRLSPECCAM>},
    // Vehicles: network information makes the mirror, a spawn record goes to the spawn.
    {38, 9, R::Any, worldactorfactory_RecordTime<HOVERBIKE>},
    {38, 24, R::Any, worldactorfactory_SpawnVehicle},
    {40, 9, R::Any, worldactorfactory_RecordTime<TANK>},
    {40, 24, R::Any, worldactorfactory_SpawnVehicle},
    {39, 7, R::PureClient, worldactorfactory_IdRecordTime<SUBWAY>},
    {39, worldactorfactory_AnySize, R::Authority, worldactorfactory_SpawnVehicle},
    {49, worldactorfactory_AnySize, R::Any, worldactorfactory_PhysicVehicle},
    // The world's terrain entity.
    {65565, 12, R::Any, worldactorfactory_Terrain},
};

// Found only through category 7; the same ids asked for as actors match no row.
constexpr worldactorfactory_Row effectRows[] = {
    {65546, 16, R::Any, worldactorfactory_Record<GLIDERSYSTEM>},
    {65547, 16, R::Any, worldactorfactory_Record<MISCCHARSYSTEM>},
    {65551, 28, R::Any, worldactorfactory_Record<SPECCAM>},
    {65569, 40, R::Any, worldactorfactory_RecordTime<DECACTORSPAWN>},
};

// Both sizes lead to the same class, and the record's length is passed along with it. Type 1
// exists only in this table; as an actor it has no row.
constexpr worldactorfactory_Row missionRows[] = {
    {worldactorfactory_MissionType, 28, R::Any, worldactorfactory_Record<CS_BASEMISSION>},  // a mission record
    {worldactorfactory_MissionType, 16, R::Any, worldactorfactory_Record<CS_BASEMISSION>},  // a mission database entry
};

}  // namespace worldactorfactory_tables

// The empty span for an unknown category is what CreateWorldActor tests to refuse it.
std::span<const worldactorfactory_Row> worldactorfactory_RowsOf(std::uint32_t category) {
    switch (category) {
    case worldactorfactory_Actors:
        return worldactorfactory_tables::actorRows;
    case worldactorfactory_Effects:
        return worldactorfactory_tables::effectRows;
    case worldactorfactory_Missions:
        return worldactorfactory_tables::missionRows;
    default:
        return {};
    }
}

// A row whose role does not fit is skipped and the search goes on. On a client that is not a
// server, type 46 with 24 bytes passes over the SRVSPECTATOR row and settles on the CTRLSPECTATOR
// row after it.
const worldactorfactory_Row* worldactorfactory_Find(std::span<const worldactorfactory_Row> rows, std::uint32_t typeId,
                                                    std::size_t size, const HOSTCONTEXT* context) {
    for (const worldactorfactory_Row& row : rows) {
        if (row.typeId != typeId) continue;
        // The any-size mark is tested first because -1 converted to std::size_t would turn into a
        // huge length.
        if (row.size != worldactorfactory_AnySize && static_cast<std::size_t>(row.size) != size) continue;
        if (worldactorfactory_Plays(context, row.role)) return &row;
    }
    return nullptr;
}

}  // namespace

COMPONENT* CreateWorldActor(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                            std::uint32_t objectId, std::int32_t size, const std::byte* record, float creationTime) {
    const std::span<const worldactorfactory_Row> rows = worldactorfactory_RowsOf(category);
    // Leaves without an announcement, unlike a known category with an unknown type.
    if (rows.empty()) return nullptr;
    // A size without bytes behind it cannot be read.
    const STANDINRECORD bytes =
        record && size > 0 ? STANDINRECORD(record, static_cast<std::size_t>(size)) : STANDINRECORD();
    COMPONENT* made = nullptr;
    // The lookup uses the length of the usable bytes, not the size argument. Type 10 with size 48
    // but a null record counts as 0 bytes and finds no row; only any-size rows can still match.
    if (const worldactorfactory_Row* row = worldactorfactory_Find(rows, typeId, bytes.size(), context)) {
        try {
            made = row->make(worldactorfactory_Call{context, typeId, objectId, bytes, creationTime});
        } catch (const std::bad_alloc&) {
            // Only a lack of memory is turned into null. Any other exception leaves the function
            // before the announcement below.
            made = nullptr;
        }
    }
    // Actors and effects are announced even when no row matched and made is null. In the mission
    // category only type 1 is announced.
    if (category != worldactorfactory_Missions || typeId == worldactorfactory_MissionType)
        AnnounceComponent(category, typeId, made);
    return made;
}

// The copy keeps the order and the repeated 1, so count covers both occurrences.
bool ListWorldActorTypeIds(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    return CopyTypeIdList(worldactorfactory_TypeIds, count, ids);
}

// Gives null instead of throwing when there is no memory for the record.
CREATORRECORD* MakeWorldActorCreator() {
    auto* record = new (std::nothrow) CREATORRECORD;
    if (!record) return nullptr;
    record->create = CreateWorldActor;
    record->listTypeIds = ListWorldActorTypeIds;
    return record;
}

// Looks at the actor rows alone, so effect types such as 65546 answer false. Neither the role nor
// the content is considered: type 46 with 6 bytes answers true even though a server would make
// nothing from it.
bool MakesWorldActor(std::uint32_t typeId, std::int32_t size) {
    // Without this test an any-size row would accept a negative size as well.
    if (size < 0) return false;
    for (const worldactorfactory_Row& row : worldactorfactory_tables::actorRows)
        if (row.typeId == typeId && (row.size == worldactorfactory_AnySize || row.size == size)) return true;
    return false;
}

// Tells whether a record of this type and size contains addresses, which have no meaning outside
// the process that wrote them. The size must match exactly, because one type can have forms with
// and without pointers: type 37 with 32 bytes carries an item's address at offset 24, while its
// 20-byte form carries a definition id. A new record form with a pointer in it has to be added to
// this list by hand.
bool HoldsLocalPointers(std::uint32_t typeId, std::int32_t size) {
    struct Form {
        std::uint32_t typeId;
        std::int32_t size;
    };
    static constexpr Form forms[] = {{37, 32}, {31, 72}, {32, 40}, {260, 40}, {536, 16},
                                     // The mines' spawn records: only the authority places mines.
                                     {35, 40}, {50, 40}, {51, 40},
                                     // The drone's record carries its controller's address.
                                     {41, 64}};
    for (const Form& form : forms)
        if (form.typeId == typeId && form.size == size) return true;
    return false;
}
