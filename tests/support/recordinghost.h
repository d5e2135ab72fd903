// A host without a start-up that keeps the local messages it is given, for tests of what
// players and screens tell the host. Its destructor would end the process, so a test takes
// the one that lives as long as the process.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/basehost.h"

namespace testsupport {

class RecordingHost : public BASEHOST {
public:
    using Bytes = std::vector<std::uint8_t>;
    struct Call {
        std::uint32_t id;
        Bytes block;  // empty without data
    };

    RecordingHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (std::find(ignored.begin(), ignored.end(), id) != ignored.end()) return true;
        const auto* b = static_cast<const std::uint8_t*>(data);
        calls.push_back({id, b && size > 0 ? Bytes(b, b + size) : Bytes{}});
        return true;
    }

    std::vector<Call> calls;
    std::vector<std::uint32_t> ignored;  // ids answered but not kept
};

// The process's recording host, made once; made without a start-up, it does not stay
// the host under construction.
inline RecordingHost& TheRecordingHost() {
    static RecordingHost* host = [] {
        auto* made = new RecordingHost();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

}  // namespace testsupport
