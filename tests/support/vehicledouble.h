// A local player controller sitting in a vehicle, as the vehicle windows ask it: the
// vehicle's status record (215, 156 bytes), the player's id (147) and position (10).
// Everything else it is sent is kept, with a copy of its bytes. Until the vehicles of the
// world answer the status themselves, tests build the record here.
// Header only.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "worldactor/player/ctrlactor.h"

namespace testsupport {

// One seat of the status record.
struct VehicleSeatStatus {
    std::int32_t occupant = 1023;  // 1023: free
    std::uint16_t gun = 0;
    std::uint16_t ammo = 0;
    std::uint16_t capacity = 0;
};

// The status record as the vehicle fills it; the seat count may say more than the seats
// given (the record holds eight).
inline std::array<std::uint8_t, 156> VehicleStatusRecord(std::uint16_t definition, std::uint16_t condition,
                                                         const std::vector<VehicleSeatStatus>& seats,
                                                         std::optional<std::int32_t> seatCount = std::nullopt) {
    std::array<std::uint8_t, 156> record{};
    auto put = [&](std::size_t at, const auto& value) { std::memcpy(record.data() + at, &value, sizeof value); };
    put(0, definition);
    put(2, condition);
    put(8, seatCount.value_or(static_cast<std::int32_t>(seats.size())));
    for (std::size_t i = 0; i < seats.size() && i < 8; ++i) {
        const std::size_t at = 16 + 16 * i;
        put(at, std::int32_t{seats[i].occupant == 1023 ? -1 : 0});
        put(at + 4, seats[i].occupant);
        put(at + 8, seats[i].gun);
        put(at + 10, seats[i].ammo);
        put(at + 12, seats[i].capacity);
    }
    return record;
}

class VehicleTestController : public CTRLACTOR {
public:
    static constexpr std::uint32_t StatusMessage = 215;
    static constexpr std::uint32_t PlayerIdMessage = 147;
    static constexpr std::uint32_t PositionMessage = 10;

    bool PostFrame(float, float) override { return true; }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }

    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        if (id == StatusMessage) {
            ++statusAsks;
            if (!status || size != static_cast<std::int32_t>(status->size()) || !data) return false;
            std::memcpy(data, status->data(), status->size());
            return true;
        }
        if (id == PlayerIdMessage && size == 4 && data) {
            std::memcpy(data, &playerId, sizeof playerId);
            return true;
        }
        if (id == PositionMessage && size == 12 && data) {
            std::memcpy(data, position.data(), 12);
            return true;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        received.emplace_back(id, size > 0 && bytes ? std::vector<std::uint8_t>(bytes, bytes + size)
                                                    : std::vector<std::uint8_t>{});
        return false;
    }

    // What arrived with that id, in order.
    std::vector<std::vector<std::uint8_t>> Of(std::uint32_t id) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& [what, bytes] : received)
            if (what == id) out.push_back(bytes);
        return out;
    }

    std::optional<std::array<std::uint8_t, 156>> status;  // nullopt: not in a vehicle
    std::uint32_t playerId = 5;
    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    int statusAsks = 0;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> received;
};

}  // namespace testsupport
