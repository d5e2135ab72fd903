/*
 * Builds weapons that log the operations called on them and then pass each one to the
 * SINGLEOBJECTWEAPON base, so the weapon behaves as a real one while a test reads the log. A
 * constructor run ends by setting the constructed flag, and the two view-entering methods log
 * nothing before that. The second half is a creator that turns a type id, an indirection record or
 * a custom record into such a weapon and announces the outcome. MakeCreator pairs that creator
 * with the list of type ids it offers, for installation as a weapon factory.
 */
#include "tests/support/recordedweapon.h"

#include <cstring>
#include <new>
#include <vector>

#include "gamebase/componentfactory.h"
#include "gamebase/creationrecord.h"
#include "gamebase/typeidlist.h"
#include "gamebase/weaponfactory.h"

namespace {

// Picks the type id handed to the base constructor, which runs before this class has members of
// its own; hence a free function and not a method.
std::uint16_t recordedweapon_TypeId(RECORDEDWEAPON::Shape shape, std::int32_t weaponId) {
    // Tools are made without an id: no row of their own.
    if (shape == RECORDEDWEAPON::Shape::Tool) return SINGLEOBJECTWEAPON::TypeIdBase;
    // Only the low 16 bits reach the base. The full 32-bit value is kept apart in recordedId, so a
    // psi power's wide id can still be read back unchanged.
    return static_cast<std::uint16_t>(weaponId);
}

// {owner pointer (8 bytes), weapon type id, custom kind}; the factory checked the size.
PLAYER* recordedweapon_Owner(std::span<const std::byte> record) {
    // The bytes are copied out because a byte span promises no alignment for a pointer. A record
    // too short for one leaves the owner null.
    void* owner = nullptr;
    if (record.size() >= sizeof owner) std::memcpy(&owner, record.data(), sizeof owner);
    return static_cast<PLAYER*>(owner);
}

// Reads the four bytes at offset 8, right behind the owner pointer, so 12 bytes are needed. A
// shorter record falls back to the base type id.
std::uint16_t recordedweapon_CustomTypeId(std::span<const std::byte> record) {
    std::int32_t typeId = SINGLEOBJECTWEAPON::TypeIdBase;
    if (record.size() >= 12) std::memcpy(&typeId, record.data() + 8, sizeof typeId);
    return static_cast<std::uint16_t>(typeId);
}

}  // namespace

RECORDEDWEAPON::RECORDEDWEAPON(const char* className, Shape shape, HOSTCONTEXT* context, void* owner,
                               float creationTime, std::int32_t weaponId)
    : SINGLEOBJECTWEAPON(recordedweapon_TypeId(shape, weaponId), context, static_cast<PLAYER*>(owner)),
      className(className),
      shape(shape),
      recordedOwner(owner),
      creationTime(creationTime),
      recordedId(weaponId) {
    // The order matters: SetView runs while constructed is still false, so view changes it brings
    // about stay out of the log and a test starts with an empty one.
    made.fetch_add(1);
    SetView(true);
    constructed = true;
}

// Custom weapons keep the whole record as a copy and leave recordedOwner null and recordedId 0;
// only the base is given the owner and type id read from it.
RECORDEDWEAPON::RECORDEDWEAPON(const char* className, HOSTCONTEXT* context, std::span<const std::byte> record,
                               float creationTime)
    : SINGLEOBJECTWEAPON(recordedweapon_CustomTypeId(record), context, recordedweapon_Owner(record)),
      className(className),
      shape(Shape::Custom),
      creationTime(creationTime),
      record(record.begin(), record.end()) {
    made.fetch_add(1);
    SetView(true);
    constructed = true;
}

RECORDEDWEAPON::~RECORDEDWEAPON() { destroyed.fetch_add(1); }

// The reference points into the calls vector, so it is good only until the next Add, which may
// move the elements.
RECORDEDWEAPON::Call& RECORDEDWEAPON::Add(Op op, float time) {
    Call& call = calls.emplace_back();
    call.op = op;
    call.time = time;
    return call;
}

// Logged before the base acts, so a call the base makes in turn appears after the one that caused
// it.
bool RECORDEDWEAPON::EnterThirdPerson(bool delayed) {
    if (constructed) Add(Op::EnterThirdPerson).delayed = delayed;
    return SINGLEOBJECTWEAPON::EnterThirdPerson(delayed);
}

bool RECORDEDWEAPON::EnterFirstPerson() {
    if (constructed) Add(Op::EnterFirstPerson);
    return SINGLEOBJECTWEAPON::EnterFirstPerson();
}

void RECORDEDWEAPON::Deactivate(float time) {
    Add(Op::Deactivate, time);
    SINGLEOBJECTWEAPON::Deactivate(time);
}

void RECORDEDWEAPON::Activate(float time) {
    Add(Op::Activate, time);
    SINGLEOBJECTWEAPON::Activate(time);
}

// The fields are filled before the base runs. Should the base log something itself, the reference
// could no longer be used afterwards.
bool RECORDEDWEAPON::Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) {
    Call& call = Add(Op::Update, time);
    call.dt = dt;
    call.eye = ownerPosition;
    call.angles = ownerAngles;
    return SINGLEOBJECTWEAPON::Update(time, dt, ownerPosition, ownerAngles);
}

bool RECORDEDWEAPON::Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target,
                           BYTE flag, float aimQuality, float spread, BYTE mode, std::uint32_t seed) {
    // The result is known only after the base has run, and by then the vector may have grown. The
    // index still finds this entry where a reference might not.
    const std::size_t at = calls.size();
    Add(Op::Shoot, time);
    const bool accepted =
        SINGLEOBJECTWEAPON::Shoot(time, origin, direction, target, flag, aimQuality, spread, mode, seed);
    Call& call = calls[at];
    call.shot = WEAPONSHOT{time, origin, direction, target, flag, aimQuality, spread, mode, seed};
    call.eye = origin;
    call.angles = direction;
    call.accepted = accepted;
    return accepted;
}

// The base sees the message first. An unhandled one outside the listed codes is neither logged nor
// taken and gives 0; the rest are logged and give 1, whatever nonzero value the base returned.
std::int32_t RECORDEDWEAPON::HandleMessage(std::uint32_t code, std::int32_t size, void* data) {
    using namespace WeaponMessage;
    const bool anySize = (code >= First288 && code <= Last291) || code == Message1009;
    const bool sized = (code == Aim && size == AimSize) || (code == Appearance && size == AppearanceSize) ||
                       (code == Packet && size == PacketSize);
    const std::int32_t handled = SINGLEOBJECTWEAPON::HandleMessage(code, size, data);
    if (!anySize && !sized && !handled) return 0;
    Call& call = Add(Op::Message);
    call.code = code;
    // The bytes are copied after the base has handled them, so changes the base makes in place
    // show in the log. Null data or a size of 0 or less leaves the entry's data empty.
    if (data && size > 0) {
        call.data.resize(static_cast<std::size_t>(size));
        std::memcpy(call.data.data(), data, call.data.size());
    }
    return 1;
}

void RECORDEDWEAPON::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    Call& call = Add(Op::UpdateGfx, time);
    call.dt = dt;
    call.eye = viewPosition;
    call.angles = viewAngles;
    SINGLEOBJECTWEAPON::UpdateGfx(time, dt, viewPosition, viewAngles);
}

std::size_t RECORDEDWEAPON::Count(Op op) const {
    std::size_t n = 0;
    for (const Call& call : calls)
        if (call.op == op) ++n;
    return n;
}

// Searches from the newest entry back. The pointer leads into the log and must not be kept across
// a further recorded call.
const RECORDEDWEAPON::Call* RECORDEDWEAPON::Last(Op op) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->op == op) return &*it;
    return nullptr;
}

// ---- the recording factory

namespace {

class recordedweapon_Made final : public RECORDEDWEAPON {
public:
    // Gives the factory something it can construct, since the constructors of RECORDEDWEAPON are
    // protected.
    recordedweapon_Made(HOSTCONTEXT* context, void* owner, float time, std::int32_t weaponId)
        : RECORDEDWEAPON("RECORDING", Shape::Weapon, context, owner, time, weaponId) {}
    recordedweapon_Made(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
        : RECORDEDWEAPON("RECORDINGCUSTOM", context, record, time) {}
};

// A foreign category is turned away without an announcement. Within the weapon category the
// announcement is made even when nothing was built, with a null component.
COMPONENT* recordedweapon_Create(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId, std::uint32_t,
                                 std::int32_t size, const std::byte* data, float time) {
    if (category != WEAPONFACTORY_CATEGORY) return nullptr;
    const CREATIONRECORD record(data, size);
    std::uint32_t classTypeId = typeId;
    COMPONENT* made = nullptr;
    if (typeId == WEAPONFACTORY_CUSTOM) {
        CustomWeaponRecord custom;
        if (CustomWeaponRecord::Read(record, &custom) && custom.customKind == recordingweapons::RecordedCustomKind)
            made = new recordedweapon_Made(context, std::span<const std::byte>(data, static_cast<std::size_t>(size)),
                                           time);
    } else if (typeId == WEAPONFACTORY_INDIRECTION) {
        WeaponIndirectionRecord indirection;
        if (WeaponIndirectionRecord::Read(record, &indirection)) {
            // An indirection is announced under the class type id from its record, not under the
            // indirection id it was asked for with.
            classTypeId = static_cast<std::uint32_t>(indirection.classTypeId);
            if (indirection.classTypeId != recordingweapons::NoClassTypeId)
                made = new recordedweapon_Made(context, indirection.owner, time, indirection.weaponId);
        }
    } else if (static_cast<std::int32_t>(typeId) != recordingweapons::NoClassTypeId) {
        // For a fixed class the data pointer is itself the owner, not a record to read, so it is
        // passed on without being dereferenced.
        made = new recordedweapon_Made(context, const_cast<std::byte*>(data), time, static_cast<std::int32_t>(typeId));
    }
    AnnounceComponent(WEAPONFACTORY_CATEGORY, classTypeId, made);
    return made;
}

// Hands out a copy of a list built once, on the first call. TYPEIDLIST_END has to stay the last
// entry, behind the indirection and custom ids.
bool recordedweapon_List(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    static const std::vector<std::int32_t> all = [] {
        // The ids rows reach up to 300, then the indirection and the custom kinds.
        std::vector<std::int32_t> list;
        for (std::int32_t id = WEAPONFACTORY_IDBASE + 1; id <= WEAPONFACTORY_IDBASE + 300; ++id) list.push_back(id);
        list.push_back(static_cast<std::int32_t>(WEAPONFACTORY_INDIRECTION));
        list.push_back(static_cast<std::int32_t>(WEAPONFACTORY_CUSTOM));
        list.push_back(TYPEIDLIST_END);
        return list;
    }();
    return CopyTypeIdList(all, count, ids);
}

}  // namespace

// Gives null when the allocation fails, as the nothrow form does not throw.
CREATORRECORD* recordingweapons::MakeCreator() {
    return new (std::nothrow) CREATORRECORD{recordedweapon_Create, recordedweapon_List};
}
