// The fixture of the socket layer's tests: the layer's start-up and clean-up counts
// and its version answer start from nothing in every test and are left at nothing,
// and errors go to a log folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "net/addresses.h"
#include "net/netsocket.h"
#include "platform/testing.h"
#include "platform/winsock/winsock.h"
#include "tests/support/logfolder.h"

namespace testsupport {

class WinsockTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kLoopback = 0x0100007fu;  // 127.0.0.1 in network order

    void SetUp() override { platform::testing::ResetWinsock(); }
    void TearDown() override { platform::testing::ResetWinsock(); }

    static std::uint64_t AddressOf(const NETSOCKET& socket) {
        return MakeAddressValue(socket.GetAddress(), socket.GetPort());
    }
    // Whether the socket has something to read within the time, real time: the few
    // milliseconds a loopback datagram takes.
    static bool WaitReadable(const NETSOCKET& socket, int milliseconds) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(static_cast<int>(socket.GetHandle()), &readable);
        timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
        return select(static_cast<int>(socket.GetHandle()) + 1, &readable, nullptr, nullptr, &wait) > 0;
    }

    testfiles::LogFolder logs_;
};

}  // namespace testsupport
