// Reading the engine error ring in tests: what was recorded since a mark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine/kverrorlog.h"

namespace testsupport {

class EngineErrors {
public:
    EngineErrors() : start_(kvErrorLog_Get().count) {}

    // Entries recorded since construction (or the last Mark), oldest first; at most the ring's size.
    std::vector<std::string> Since() const {
        const kvErrorLog& ring = kvErrorLog_Get();
        std::vector<std::string> out;
        std::int32_t first = start_;
        if (ring.count - first > ring.capacity) first = ring.count - ring.capacity;
        for (std::int32_t i = first; i < ring.count; ++i) out.emplace_back(ring.entries[i % ring.capacity].text);
        return out;
    }
    std::int32_t Count() const { return kvErrorLog_Get().count - start_; }
    // True when some entry since the mark ends with the message.
    bool Has(const std::string& message) const {
        for (const std::string& text : Since())
            if (text.size() >= message.size() && text.compare(text.size() - message.size(), message.size(), message) == 0)
                return true;
        return false;
    }
    void Mark() { start_ = kvErrorLog_Get().count; }

private:
    std::int32_t start_;
};

}  // namespace testsupport
