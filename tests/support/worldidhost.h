// A host without a start-up that answers the current world's id (local message 10105) as
// a client screen does, for the HUD's maps and compass; it counts the questions. Its
// destructor would end the process, so tests take the one that lives as long as it.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>

#include "host/basehost.h"

namespace testsupport {

class WorldIdHost : public BASEHOST {
public:
    WorldIdHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id != HostMessage::ClientWorldId) return false;
        ++asked;
        if (!worldId || size != 4 || !data) return false;
        std::memcpy(data, &*worldId, 4);
        return true;
    }

    std::optional<std::int32_t> worldId;  // nullopt: not answered
    int asked = 0;
};

inline WorldIdHost& TheWorldIdHost() {
    static WorldIdHost* host = [] {
        auto* made = new WorldIdHost();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

}  // namespace testsupport
