// The world server peer's readers of a client's control messages (type 21), movement
// updates (type 22), spectator reports (type 35) and the shot record of a control
// message, as the peer calls them on each game message: whatever arrives, a message is either dropped or read within its bytes, and
// what is read says what the bytes say.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "tests/support/worldpeermessages.h"

namespace {

void worldpeermessages_Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace m = testsupport::worldpeermessages;
    const std::span<const std::uint8_t> in(data, size);
    if (const auto control = m::ReadControl(in)) {
        worldpeermessages_Check(size >= m::kHeadSize && data[0] == m::kControlType);
        worldpeermessages_Check(control->bytes.size() == size && std::memcmp(control->bytes.data(), data, size) == 0);
        worldpeermessages_Check(control->subType == data[3]);
    } else {
        worldpeermessages_Check(size < m::kHeadSize || data[0] != m::kControlType);
    }
    if (const auto shot = m::ShotRecord(in)) {
        // Only a control message long enough for its shot's fields.
        worldpeermessages_Check(size >= m::kHeadSize && data[0] == m::kControlType);
        const bool plain = data[3] <= 15 && (data[3] & 0x1);
        worldpeermessages_Check(plain ? size >= m::kHeadSize + 16 : data[3] == 32 && size >= m::kHeadSize + 39);
        worldpeermessages_Check(shot->find("shot of actor ") == 0);
    }
    if (const auto movement = m::ReadMovement(in)) {
        worldpeermessages_Check(data[0] == m::kMovementType && size == m::MovementSize(data[3]));
        worldpeermessages_Check(movement->position.has_value() == ((data[3] & m::kMaskPosition) != 0));
        worldpeermessages_Check(movement->angles.has_value() == ((data[3] & m::kMaskAngles) != 0));
        worldpeermessages_Check(movement->input.has_value() == ((data[3] & m::kMaskInput) != 0));
        worldpeermessages_Check(movement->seat.has_value() == ((data[3] & m::kMaskSeat) != 0));
        if (movement->input) worldpeermessages_Check(*movement->input == data[size - (movement->seat ? 6 : 1)]);
        if (movement->seat) worldpeermessages_Check(movement->seat->second == data[size - 1]);
    } else if (size >= m::kHeadSize && data[0] == m::kMovementType) {
        worldpeermessages_Check(size != m::MovementSize(data[3]));
    }
    if (const auto report = m::ReadSpectatorReport(in)) {
        worldpeermessages_Check(data[0] == m::kSpectatorType && size >= m::kSpectatorRemovalSize);
        worldpeermessages_Check(report->kind == data[5] && report->size == size);
        worldpeermessages_Check(report->position.has_value() == (data[5] == m::kSpectatorPosition));
        if (report->position) worldpeermessages_Check(size == m::kSpectatorPositionSize);
        if (data[5] == m::kSpectatorRemoval) worldpeermessages_Check(size == m::kSpectatorRemovalSize);
    } else if (size >= m::kSpectatorRemovalSize && data[0] == m::kSpectatorType) {
        worldpeermessages_Check((data[5] == m::kSpectatorPosition && size != m::kSpectatorPositionSize) ||
                                (data[5] == m::kSpectatorRemoval && size != m::kSpectatorRemovalSize));
    }
    return 0;
}
