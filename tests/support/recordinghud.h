// A HUD root that keeps what comes to its door before it handles it as the real root does,
// for the messages a controller forwards that the HUD does not act on yet. A test's own
// controller puts it in place of the real root. Header only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "iface/baseiface.h"

namespace testsupport {

struct HeardHudMessage {
    std::uint32_t id = 0;
    std::int32_t size = 0;
    std::vector<std::uint8_t> block;  // a copy at the given size
};

class RecordingHud : public BASEIFACE {
public:
    using BASEIFACE::BASEIFACE;

    bool HandleMessage(std::uint32_t id, std::int32_t size, void* data) override {
        HeardHudMessage message;
        message.id = id;
        message.size = size;
        if (data && size > 0) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            message.block.assign(bytes, bytes + size);
        }
        heard.push_back(std::move(message));
        return BASEIFACE::HandleMessage(id, size, data);
    }

    std::vector<HeardHudMessage> HeardOf(std::uint32_t id) const {
        std::vector<HeardHudMessage> out;
        for (const HeardHudMessage& message : heard)
            if (message.id == id) out.push_back(message);
        return out;
    }

    std::vector<HeardHudMessage> heard;
};

}  // namespace testsupport
