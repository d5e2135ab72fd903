// A local player controller for the interface's controls: records every message with
// its bytes, answers the usability questions (message 108 sub-commands 108 and 162) as
// told and the gamemaster level (5106); everything else answers true. Header only.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32/types.h"
#include "worldactor/player/ctrlactor.h"

namespace testsupport {

// A value of a recorded block; 0 past its end.
template <class T>
T Get(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    T value{};
    if (at + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

class RecordingPlayerController : public CTRLACTOR {
public:
    struct Message {
        std::uint32_t id;
        std::vector<std::uint8_t> bytes;
    };
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        messages.push_back({id, p ? std::vector<std::uint8_t>(p, p + size) : std::vector<std::uint8_t>{}});
        if (id == 108 && size >= 2) {
            const auto sub = Get<std::uint16_t>(messages.back().bytes, 0);
            if (sub == 108 || sub == 162) return usable;
        }
        if (id == 5106 && size == 16) {
            const BYTE* answer = &gmLevel;
            std::memcpy(data, &answer, sizeof answer);
            const std::uint16_t answered = 1;
            std::memcpy(static_cast<std::uint8_t*>(data) + 8, &answered, sizeof answered);
            return true;
        }
        return true;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }

    std::vector<Message> Of(std::uint32_t id) const {
        std::vector<Message> out;
        for (const Message& m : messages)
            if (m.id == id) out.push_back(m);
        return out;
    }

    bool usable = true;
    BYTE gmLevel = 0;
    std::vector<Message> messages;
};

}  // namespace testsupport
