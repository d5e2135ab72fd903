#include "worldactor/weapon/weapon.h"

#include <cstring>

RECORDEDWEAPON::RECORDEDWEAPON(const char* className, Shape shape, HOSTCONTEXT* context, void* owner,
                               float creationTime, std::int32_t weaponId)
    : className(className), shape(shape), context(context), owner(owner), creationTime(creationTime),
      weaponId(weaponId) {
    made.fetch_add(1);
}

RECORDEDWEAPON::RECORDEDWEAPON(const char* className, HOSTCONTEXT* context, std::span<const std::byte> record,
                               float creationTime)
    : className(className),
      shape(Shape::Custom),
      context(context),
      creationTime(creationTime),
      record(record.begin(), record.end()) {
    made.fetch_add(1);
}

RECORDEDWEAPON::~RECORDEDWEAPON() { destroyed.fetch_add(1); }

void* RECORDEDWEAPON::QueryInterface(std::uint32_t kind) {
    if (kind == 1) return static_cast<COMPONENT*>(this);
    if (kind == WEAPONINTERFACE_WEAPON) return static_cast<WEAPON*>(this);
    return nullptr;
}

RECORDEDWEAPON::Call& RECORDEDWEAPON::Add(Op op, float time) {
    Call& call = calls.emplace_back();
    call.op = op;
    call.time = time;
    return call;
}

void RECORDEDWEAPON::Show() {
    Add(Op::Show);
    shown = true;
}

void RECORDEDWEAPON::Hide() {
    Add(Op::Hide);
    shown = false;
}

void RECORDEDWEAPON::BeginPutAway(float time) {
    Call& call = Add(Op::BeginPutAway, time);
    if (IsPutAway()) {
        call.acted = false;
        return;
    }
    puttingAway = true;
    putAwayStart = time;
}

void RECORDEDWEAPON::BeginDraw(float time) {
    Add(Op::BeginDraw, time);
    puttingAway = false;
}

bool RECORDEDWEAPON::Step(float time, float dt, const kvVector3& eye, const kvVector3& angles, std::int32_t extra) {
    Call& call = Add(Op::Step, time);
    call.dt = dt;
    call.eye = eye;
    call.angles = angles;
    call.extra = extra;
    if (puttingAway && time >= putAwayStart + PutAwayTime) SetPutAway();
    return true;
}

void RECORDEDWEAPON::Shoot(const WEAPONSHOT& shot) {
    Call& call = Add(Op::Shoot, shot.time);
    call.shot = shot;
    call.eye = shot.origin;
    call.angles = shot.angles;
}

void RECORDEDWEAPON::AttachModel() {
    Add(Op::Attach);
    attached = true;
}

void RECORDEDWEAPON::DetachModel() {
    Add(Op::Detach);
    attached = false;
}

std::int32_t RECORDEDWEAPON::ProcessMessage(std::uint32_t code, std::int32_t size, void* data) {
    using namespace WeaponMessage;
    const bool anySize = (code >= First288 && code <= Last291) || code == Message1009;
    const bool sized = (code == Aim && size == AimSize) || (code == Appearance && size == AppearanceSize) ||
                       (code == Packet && size == PacketSize);
    if (!anySize && !sized) return 0;
    Call& call = Add(Op::Message);
    call.code = code;
    if (data && size > 0) {
        call.data.resize(static_cast<std::size_t>(size));
        std::memcpy(call.data.data(), data, call.data.size());
    }
    return 1;
}

std::size_t RECORDEDWEAPON::Count(Op op) const {
    std::size_t n = 0;
    for (const Call& call : calls)
        if (call.op == op) ++n;
    return n;
}

const RECORDEDWEAPON::Call* RECORDEDWEAPON::Last(Op op) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->op == op) return &*it;
    return nullptr;
}
