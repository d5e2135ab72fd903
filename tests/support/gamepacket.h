// Cuts a game packet of the session layer into its sub-messages, as the receiver
// would, for tests that read what went out.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/win32/types.h"

namespace testsupport {

struct GamePacketSub {
    int kind;    // 3 guaranteed, 2 resent, 0 plain
    int number;  // -1 for a plain one
    std::vector<BYTE> bytes;
};

// The sub-messages after the packet's 5-byte header; a sub-message running past the
// packet, or bytes left over, fail the test.
inline std::vector<GamePacketSub> UnpackGamePacket(const std::vector<BYTE>& packet) {
    std::vector<GamePacketSub> out;
    std::size_t at = 5;
    while (at + 2 <= packet.size()) {
        const std::size_t size = packet[at] | packet[at + 1] << 8;
        at += 2;
        if (at + size > packet.size()) {
            ADD_FAILURE() << "sub-message runs past the packet";
            break;
        }
        GamePacketSub sub{0, -1, {}};
        std::size_t body = at;
        if (size >= 3 && (packet[at] == 2 || packet[at] == 3)) {
            sub.kind = packet[at];
            sub.number = packet[at + 1] | packet[at + 2] << 8;
            body += 3;
        }
        sub.bytes.assign(packet.begin() + static_cast<std::ptrdiff_t>(body),
                         packet.begin() + static_cast<std::ptrdiff_t>(at + size));
        out.push_back(std::move(sub));
        at += size;
    }
    EXPECT_EQ(at, packet.size());
    return out;
}

}  // namespace testsupport
