// A connection manager without sockets that keeps every datagram the session layer
// hands down, counts the calls a session makes and answers what the test sets. It is
// called on the test's own thread only.
#pragma once

#include <map>
#include <vector>

#include "tests/support/stubconnection.h"

namespace testsupport {

struct SentPacket {
    int station;
    std::vector<BYTE> bytes;
};

class RecordingConnection : public StubConnection {
public:
    bool SendPacket(int station, NETMESSAGE* message) override {
        ++sendCalls;
        packets.push_back({station, std::vector<BYTE>(message->data, message->data + message->length)});
        return sendResult;
    }
    DWORD GetStationAddress(int station) override {
        const auto named = addresses.find(station);
        return named != addresses.end() ? named->second : otherAddress;
    }
    BYTE GetConnectionId() override { return connectionId; }
    bool Poll(BYTE) override {
        ++pollCalls;
        return pollResult;
    }
    bool Close() override {
        ++closeCalls;
        return closeResult;
    }

    // The datagrams to one station, in the order they were sent.
    std::vector<std::vector<BYTE>> PacketsTo(int station) const {
        std::vector<std::vector<BYTE>> to;
        for (const SentPacket& packet : packets)
            if (packet.station == station) to.push_back(packet.bytes);
        return to;
    }

    std::vector<SentPacket> packets;
    int sendCalls = 0;
    int pollCalls = 0;
    int closeCalls = 0;

    bool sendResult = true;
    bool pollResult = false;
    bool closeResult = true;
    BYTE connectionId = 1;
    // Stations not named here answer otherAddress.
    std::map<int, DWORD> addresses;
    DWORD otherAddress = 0x0100007F;  // 127.0.0.1
};

}  // namespace testsupport
