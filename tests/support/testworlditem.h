// A world item for the player's tests: it answers the collection question (message 2,
// the 4-byte value of the request) with what the test set, for that exact size only,
// and keeps the values it was asked with. Header only.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "gamebase/WorldActor/baseworldactor.h"

namespace testsupport {

class TestWorldItem : public BASEWORLDACTOR {
public:
    static constexpr std::uint32_t AskCollect = 2;

    TestWorldItem(HOSTCONTEXT* context, std::uint32_t id) : BASEWORLDACTOR(context) {
        SetId(id);
        SetTypeMask(0x10);  // an item
    }

    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == AskCollect) {
            if (size != 4 || !data) return 0;
            std::uint32_t value = 0;
            std::memcpy(&value, data, 4);
            asked.push_back(value);
            return agrees ? 1 : 0;
        }
        return BASEWORLDACTOR::ProcessMessage(code, size, data);
    }

    bool agrees = true;
    std::vector<std::uint32_t> asked;
};

}  // namespace testsupport
