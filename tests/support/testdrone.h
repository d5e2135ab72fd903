// A drone for the player's tests: it says it is a drone (message 12000, 1 byte, with the
// answer the test set), names its owner (message 8026, 8 bytes: the owner actor) and
// answers the applier record (message 42, 20 bytes) with the fields the test set, each
// for its exact size only; it keeps the codes it was asked. Header only.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "gamebase/WorldActor/baseworldactor.h"

namespace testsupport {

class TestDrone : public BASEWORLDACTOR {
public:
    static constexpr std::uint32_t AskDrone = 12000;
    static constexpr std::uint32_t AskOwner = 8026;
    static constexpr std::uint32_t AskApplier = 42;

    TestDrone(HOSTCONTEXT* context, std::uint32_t id, BASEWORLDACTOR* owner = nullptr)
        : BASEWORLDACTOR(context), owner(owner) {
        SetId(id);
        SetTypeMask(0x20);
    }

    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        switch (code) {
        case AskDrone:
            if (size != 1 || !data || !answersDrone) return 0;
            asked.push_back(code);
            *static_cast<BYTE*>(data) = droneAnswer;
            return 1;
        case AskOwner:
            if (size != 8 || !data || !owner) return 0;
            asked.push_back(code);
            std::memcpy(data, &owner, sizeof owner);
            return 1;
        case AskApplier:
            if (size != 20 || !data || !answersApplier) return 0;
            asked.push_back(code);
            std::memcpy(data, applier, sizeof applier);
            return 1;
        default:
            return BASEWORLDACTOR::ProcessMessage(code, size, data);
        }
    }

    BASEWORLDACTOR* owner;
    bool answersDrone = true;
    BYTE droneAnswer = 1;
    bool answersApplier = false;
    BYTE applier[20]{};  // the answer to message 42 as it stands
    std::vector<std::uint32_t> asked;
};

}  // namespace testsupport
