// A steered drone for the HUD's tests, until the world's own drone actor answers: it
// answers the drone state (actor message 294, 56 bytes) and its heading (message 295,
// 12 bytes) as the test sets them, each for its exact size only, and counts what it was
// asked. Header only.
#pragma once

#include <cstdint>
#include <cstring>

#include "gamebase/WorldActor/baseworldactor.h"
#include "iface/ifacedronehud.h"

namespace testsupport {

class DroneTestActor : public BASEWORLDACTOR {
public:
    explicit DroneTestActor(HOSTCONTEXT* context, std::uint32_t id = 900) : BASEWORLDACTOR(context) { SetId(id); }

    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == IFACEDRONEHUD::MsgDroneState) {
            ++stateAsked;
            if (size != static_cast<std::int32_t>(sizeof state) || !data) return 0;
            std::memcpy(data, &state, sizeof state);
            return 1;
        }
        if (code == IFACEDRONEHUD::MsgHeading) {
            ++headingAsked;
            if (size != static_cast<std::int32_t>(sizeof heading) || !data || !answersHeading) return 0;
            std::memcpy(data, &heading, sizeof heading);
            return 1;
        }
        return BASEWORLDACTOR::ProcessMessage(code, size, data);
    }

    DRONEHUDSTATE state;
    DRONEHUDHEADING heading;
    bool answersHeading = true;
    int stateAsked = 0;
    int headingAsked = 0;
};

}  // namespace testsupport
