// A player of a world that keeps what it is told it took of each damage (the amounts of
// its message 46, as the character side hears them) and when, standing still: the frame
// and the visual pass leave it be. Header only.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "worldactor/player/baseplayer.h"
#include "worldactor/player/playerappmgr.h"

namespace testsupport {

class FieldPlayer : public BASEPLAYER {
public:
    FieldPlayer(HOSTCONTEXT* context, std::uint32_t id) : BASEPLAYER(context) {
        SetId(id);
        SetAppState(std::make_unique<PLAYERAPPMGR>());
        Init(0, 0, PLAYERAPPEARANCE{});
        // Still players: the frame and the visual pass leave them be.
        SetTypeMask(WATYPE_PLAYER | WATYPE_NOFRAME | WATYPE_NOPRERENDER);
        boxMin = kvVector3{-15, 0, -15};
        boxMax = kvVector3{15, 75, 15};
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == 46 && size == 8 && data) {
            std::int32_t amount = 0;
            std::memcpy(&amount, data, sizeof amount);
            taken.push_back({now ? *now : 0.0f, -amount});
            return 0;
        }
        return BASEPLAYER::ProcessMessage(code, size, data);
    }
    std::int32_t Health() const {
        std::int32_t health = 100;
        for (const Hit& hit : taken) health -= hit.amount;
        return health;
    }
    std::vector<float> TimesOf(std::int32_t amount) const {
        std::vector<float> times;
        for (const Hit& hit : taken)
            if (hit.amount == amount) times.push_back(hit.time);
        return times;
    }

    struct Hit {
        float time;
        std::int32_t amount;
    };
    std::vector<Hit> taken;
    const float* now = nullptr;  // the clock the hits are stamped with, if any
};

}  // namespace testsupport
