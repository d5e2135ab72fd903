// The real firearms of the sample's pistol and shotgun rows, made where the weapon
// factory would make them, that also keep what their owner did with them: every draw,
// holster, change of view, frame step, visual step, trigger pull and message, with
// what it answered. A test puts WatchedWeaponMaker first among its registry's makers
// (the first creator of a type id is asked first); then a player that takes one of
// those rows in hand holds a watched one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "gamebase/componentfactory.h"
#include "worldactor/weapon/bulletfirearms.h"

namespace testsupport {

struct WatchedCall {
    enum class Op { EnterThirdPerson, EnterFirstPerson, Activate, Deactivate, Update, UpdateGfx, Shoot, Message };
    Op op = Op::Message;
    float time = 0.0f;
    float dt = 0.0f;         // the steps
    kvVector3 eye{0, 0, 0};  // the steps: where the owner had it
    WEAPONSHOT shot{};            // the pull
    bool accepted = false;        // the pull
    std::uint32_t code = 0;       // the message
    std::vector<std::byte> data;  // the message's block
    std::int32_t answer = 0;      // the message's
};

// What a watched weapon has been through; the thread that drives the weapon reads it.
class WeaponWatch {
public:
    using Op = WatchedCall::Op;
    const std::vector<WatchedCall>& Calls() const { return calls; }
    std::size_t Count(Op op) const;
    const WatchedCall* Last(Op op) const;  // null when there was none

    // Watched weapons made and not yet destroyed in the process.
    static std::int64_t Alive() { return alive.load(); }

protected:
    WeaponWatch() { ++alive; }
    ~WeaponWatch() { --alive; }
    WatchedCall& Add(Op op, float time);
    void Add(WatchedCall call) { calls.push_back(std::move(call)); }

private:
    std::vector<WatchedCall> calls;
    static inline std::atomic<std::int64_t> alive{0};
};

template <class FIREARM>
class Watched : public FIREARM, public WeaponWatch {
public:
    using FIREARM::FIREARM;
    using WEAPON::Shoot;

    bool EnterThirdPerson(bool delayed) override {
        Add(Op::EnterThirdPerson, 0.0f);
        return FIREARM::EnterThirdPerson(delayed);
    }
    bool EnterFirstPerson() override {
        Add(Op::EnterFirstPerson, 0.0f);
        return FIREARM::EnterFirstPerson();
    }
    void Activate(float time) override {
        Add(Op::Activate, time);
        FIREARM::Activate(time);
    }
    void Deactivate(float time) override {
        Add(Op::Deactivate, time);
        FIREARM::Deactivate(time);
    }
    bool Update(float time, float dt, const kvVector3& position, const kvVector3& angles) override {
        WatchedCall& call = Add(Op::Update, time);
        call.dt = dt;
        call.eye = position;
        return FIREARM::Update(time, dt, position, angles);
    }
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override {
        WatchedCall& call = Add(Op::UpdateGfx, time);
        call.dt = dt;
        call.eye = viewPosition;
        FIREARM::UpdateGfx(time, dt, viewPosition, viewAngles);
    }
    bool Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target, BYTE flag,
               float aimQuality, float spread, BYTE mode, std::uint32_t seed) override {
        const bool accepted = FIREARM::Shoot(time, origin, direction, target, flag, aimQuality, spread, mode, seed);
        WatchedCall& call = Add(Op::Shoot, time);
        call.shot = WEAPONSHOT{time, origin, direction, target, flag, aimQuality, spread, mode, seed};
        call.accepted = accepted;
        return accepted;
    }
    std::int32_t HandleMessage(std::uint32_t code, std::int32_t size, void* data) override {
        WatchedCall call;
        call.op = Op::Message;
        call.code = code;
        if (data && size > 0) call.data.assign(static_cast<std::byte*>(data), static_cast<std::byte*>(data) + size);
        const std::int32_t answer = call.answer = FIREARM::HandleMessage(code, size, data);
        Add(std::move(call));
        return answer;
    }
};

// The watch of the weapon in a hand; null when it is not a watched one.
inline WeaponWatch* WatchOf(WEAPON* weapon) { return dynamic_cast<WeaponWatch*>(weapon); }

// Makes watched PISTOL and RIFLE for their class type ids (32001, 32002); null otherwise.
CREATORRECORD* WatchedWeaponMaker();

}  // namespace testsupport
