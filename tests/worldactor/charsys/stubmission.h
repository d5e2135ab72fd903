// A mission of a definition that keeps the events it is sent and can claim kill
// events; the test owns it (its release does nothing).
#pragma once

#include <cstdint>
#include <vector>

#include "worldactor/charsys/csmission.h"

namespace missionstub {

// A mission of a definition that can claim kill events.
class StubMission : public CS_MISSION {
public:
    explicit StubMission(std::uint32_t def, bool claims = false) : def(def), claims(claims) {}
    bool Receive(std::uint32_t, std::uint32_t, void*) override { return false; }
    std::int32_t Update() override { return 0; }
    void OnEvent(std::int32_t type, std::int32_t size, void* data) override {
        events.push_back(type);
        if (type == 1 && claims && size >= 25) static_cast<std::uint8_t*>(data)[24] = 1;
    }
    void OnWorldReply(std::int32_t, std::int32_t, const void*) override {}
    bool FindParticipant(std::int32_t, std::int32_t, std::int32_t, CS_MISSIONPARTICIPANT*) override { return false; }
    bool GetText(std::int32_t, char*, std::int32_t) override { return false; }
    std::uint32_t GetId() const override { return 77; }
    std::uint8_t GetState() const override { return state; }
    std::uint32_t GetDefinitionId() const override { return def; }
    std::int32_t WriteUpdate(std::uint8_t*, std::int32_t) override { return 0; }
    std::int32_t ReadUpdate(const std::uint8_t*, std::int32_t) override { return 0; }
    void AddRef() override {}
    void Release() override {}
    std::int32_t ExpandText(const char*, char*, std::int32_t) override { return 0; }
    std::uint32_t def;
    bool claims;
    std::uint8_t state = 2;
    std::vector<std::int32_t> events;
};

}  // namespace missionstub
