// A weapon's owner in a test: the player interface a weapon is made with, over a world
// actor of its own (or one the test gives, such as a scripted character), keeping every
// message the weapon sends either of them. It answers the ammunition check with the
// ammunition and permit a test sets, the reload request as a test sets, and the three
// transform queries with the placement a test sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/Engine/vecmath.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/weapon/weapon.h"

namespace testsupport {

struct OwnerMessage {
    std::uint32_t code = 0;
    std::vector<std::byte> data;
};

// The owner's world actor: keeps its messages (288 when a reload has finished).
class WeaponOwnerActor : public BASEWORLDACTOR {
public:
    explicit WeaponOwnerActor(HOSTCONTEXT* context) : BASEWORLDACTOR(context) {}
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t, void*) override {
        codes.push_back(code);
        return 1;
    }
    std::vector<std::uint32_t> codes;
};

class WeaponOwner : public PLAYER {
public:
    explicit WeaponOwner(HOSTCONTEXT* context = nullptr, std::uint32_t id = 7, BASEWORLDACTOR* given = nullptr)
        : id(id), own(given ? nullptr : std::make_unique<WeaponOwnerActor>(context)),
          actor(given ? given : own.get()) {
        kvTransform_SetIdentity(&placement);
    }
    WeaponOwner(const WeaponOwner&) = delete;
    WeaponOwner& operator=(const WeaponOwner&) = delete;
    ~WeaponOwner() = default;

    bool ChangeWeapon(std::uint16_t, float) override { return false; }
    BYTE GetCurrentMotionKind() const override { return 0; }
    std::uint32_t GetActorId() const override { return id; }
    void* QueryInterface(std::uint32_t kind) override { return kind == WAINTERFACE_ACTOR ? actor : nullptr; }

    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        OwnerMessage& kept = messages.emplace_back();
        kept.code = code;
        if (data && size > 0) {
            kept.data.resize(static_cast<std::size_t>(size));
            std::memcpy(kept.data.data(), data, kept.data.size());
        }
        switch (code) {
        case WeaponOwnerMessage::AmmoCheck: {
            if (size != sizeof(WEAPONAMMOCHECK) || !data || !answersAmmo) return 0;
            auto* check = static_cast<WEAPONAMMOCHECK*>(data);
            check->ammoLeft = ammoLeft;
            check->permit = permit ? 1 : 0;
            return 1;
        }
        case WeaponOwnerMessage::ReloadRequest:
            return acceptsReload ? 1 : 0;
        case WeaponOwnerMessage::Transform:
        case WeaponOwnerMessage::ViewTransform:
        case WeaponOwnerMessage::HandTransform:
            if (size != sizeof(WEAPONTRANSFORMQUERY) || !data) return 0;
            static_cast<WEAPONTRANSFORMQUERY*>(data)->transform = placement;
            return 1;
        default:
            return 1;
        }
    }

    std::size_t Count(std::uint32_t code) const {
        std::size_t n = 0;
        for (const OwnerMessage& m : messages) n += m.code == code;
        return n;
    }
    BASEWORLDACTOR* Actor() const { return actor; }
    WeaponOwnerActor* OwnActor() const { return own.get(); }

    std::uint32_t id;
    std::vector<OwnerMessage> messages;
    bool answersAmmo = true;
    std::int32_t ammoLeft = 10;
    bool permit = true;
    bool acceptsReload = true;
    kvTransform placement{};

private:
    std::unique_ptr<WeaponOwnerActor> own;
    BASEWORLDACTOR* actor;
};

}  // namespace testsupport
