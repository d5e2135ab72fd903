// The world manager as a character record reaches it through the host: a recording
// host that also answers as a test tells it (the world id of 10105, the queries of
// 6024). Made once for the process, as the recording host is.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/recordinghost.h"

namespace worldhosttest {

class WorldHost : public testsupport::RecordingHost {
public:
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        RecordingHost::Receive(id, size, data);
        return answer ? answer(id, size, data) : true;
    }
    std::vector<Bytes> With(std::uint32_t id) const {
        std::vector<Bytes> out;
        for (const Call& call : calls)
            if (call.id == id) out.push_back(call.block);
        return out;
    }
    void Reset() {
        calls.clear();
        answer = nullptr;
    }
    std::function<bool(std::uint32_t, std::uint32_t, void*)> answer;
};

inline WorldHost& TheWorldHost() {
    static WorldHost* host = [] {
        auto* made = new WorldHost();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

}  // namespace worldhosttest
