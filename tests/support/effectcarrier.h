// A player that carries temporary effects in a loaded world and records what its effects
// send it: the damage records of message 3 (copied as they arrive), the speed factors,
// the stealth selector and the damage notices of message 46. It answers the character
// queries the effects ask (123, 125, 186, 26) as told and passes everything on to the real
// player, so damage, speed and stealth take their real course. Header only.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tests/support/fake_clock.h"
#include "tests/support/waterworld.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/playertempeffect.h"

namespace effectcarrier {

class Carrier : public BASEPLAYER {
public:
    struct Delivery {
        float time;
        float factor;
        DAMAGEINFO damage;
    };

    Carrier(HOSTCONTEXT* context, std::uint32_t id, std::uint16_t mask) : BASEPLAYER(context) {
        SetId(id);
        SetTypeMask(mask);
        SetAppState(std::make_unique<PLAYERAPPMGR>());
    }

    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        auto* bytes = static_cast<BYTE*>(data);
        switch (code) {
        case 3:
            if (size == 32 && data) {
                DAMAGEINFO* damage = nullptr;
                float time = 0, factor = 0;
                std::memcpy(&time, bytes, 4);
                std::memcpy(&factor, bytes + 20, 4);
                std::memcpy(&damage, bytes + 24, sizeof damage);
                if (damage) deliveries.push_back({time, factor, *damage});
                if (onDamage) onDamage(*this);
            }
            break;
        case 46:
            if (size == 8 && data) {
                std::int32_t amount = 0;
                std::memcpy(&amount, bytes, 4);
                notices.push_back(amount);
            }
            break;
        case 123:
        case 125:
            if (size == 1 && data && (code == 123 ? castFlag : healFlag)) {
                *bytes = *(code == 123 ? castFlag : healFlag);
                return 1;
            }
            if (size == 1) return 0;
            break;
        case 186:
            if (!health) return 0;
            if (size != 10 || !data) return 0;
            std::memcpy(data, health->data(), 10);
            return 1;
        case 26:
            if (!box) break;
            if (size != 24 || !data) return 0;
            std::memcpy(data, box->data(), 24);
            return 1;
        case 8016:
            if (size == 4 && data) {
                float speed = 0;
                std::memcpy(&speed, data, 4);
                speeds.push_back(speed);
            }
            break;
        default: break;
        }
        return BASEPLAYER::ProcessMessage(code, size, data);
    }
    void Append(PLAYERTEMPEFFECT* effect) { tempEffects.Append(effect); }

    std::vector<Delivery> deliveries;
    std::function<void(Carrier&)> onDamage;  // after a damage record is recorded
    std::vector<std::int32_t> notices;
    std::vector<float> speeds;
    std::optional<BYTE> castFlag;  // the answer to 123; none: not answered
    std::optional<BYTE> healFlag;  // 125
    std::optional<std::array<std::int16_t, 5>> health;  // 186
    std::optional<std::array<float, 6>> box;  // 26: minimum and maximum; none: the body's
};

// A loaded client world with effects on, a carrier and an applier in its table and grid,
// and a fake clock that the frames advance.
class CarrierWorld {
public:
    static constexpr std::uint32_t CarrierId = 0x105;
    static constexpr std::uint32_t ApplierId = 0x222;

    explicit CarrierWorld(std::uint16_t carrierMask = 0, bool effects = true) : world(effects) {
        world.context.worldManager = world.world.get();
        carrier = Add(CarrierId, kvVector3{0, 0, 0}, carrierMask);
        applier = world.Add(ApplierId, kvVector3{300, 0, 0});
    }
    // A further carrier in the table and the grid; the world owns it.
    Carrier* Add(std::uint32_t id, const kvVector3& at, std::uint16_t mask = 0) {
        auto* made = new Carrier(&world.context, id, mask);
        made->SetPosition(at);
        if (!world.world->AddActor(made)) {
            delete made;
            return nullptr;
        }
        world.world->GetWorldGrid()->LinkActor(made->GetGridNode(), 0.0f, at);
        return made;
    }
    // Frames of dt seconds through the carrier's effect list and drawing, the clock with them.
    void Run(float seconds, float dt, Carrier* who = nullptr) {
        Carrier* target = who ? who : carrier;
        const int frames = static_cast<int>(seconds / dt + 0.5f);
        for (int i = 0; i < frames; ++i) {
            clock.AdvanceMs(static_cast<std::uint32_t>(dt * 1000.0f));
            time += dt;
            world.context.time = time;
            target->UpdateTempEffects(time, dt);
            target->UpdateTempEffectGfx(time, dt);
        }
    }
    HOSTCONTEXT& context() { return world.context; }

    testsupport::FakeClock clock;
    waterworld::World world;
    Carrier* carrier = nullptr;
    testsupport::ForcesActor* applier = nullptr;
    float time = 0.0f;
};

}  // namespace effectcarrier
