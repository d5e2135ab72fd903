// A controlled player that records the camera shakes the shots ask it for, each as
// {point x, y, z, radius, strength}. Header only.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/forcesworld.h"
#include "worldactor/shot/shot.h"

namespace testsupport {

class ShakenPlayer : public ForcesActor {
public:
    using ForcesActor::ForcesActor;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == SHOT::MsgCameraShake && size == 20) {
            float shake[5];
            std::memcpy(shake, data, sizeof shake);
            shakes.push_back({shake[0], shake[1], shake[2], shake[3], shake[4]});
            return 1;
        }
        return ForcesActor::ProcessMessage(code, size, data);
    }
    std::vector<std::vector<float>> shakes;
};

}  // namespace testsupport
