// A session manager that opens no session: it records what the world and its actors
// send (the stations, the bytes, the byte and the flags) and reports the local station
// the test chooses. AddClient makes a station active, as a connection would.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"

namespace testsupport {

class RecordingNetSender : public GAMENETMGR {
public:
    struct Sent {
        std::vector<BYTE> stations;  // one entry for SendToStation
        std::vector<BYTE> bytes;
        BYTE byte = 0;
        std::uint16_t flags = 0;
        bool toOne = false;  // SendToStation, not SendMessage
    };

    bool SendMessage(const BYTE* stations, std::uint16_t count, NETMESSAGE* message, BYTE byte,
                     std::uint16_t flags) override {
        Sent sent;
        if (stations) sent.stations.assign(stations, stations + count);
        Record(sent, message, byte, flags);
        return true;
    }
    bool SendToStation(BYTE station, NETMESSAGE* message, BYTE byte, std::uint16_t flags) override {
        Sent sent;
        sent.stations.push_back(station);
        sent.toOne = true;
        Record(sent, message, byte, flags);
        return true;
    }
    BYTE GetConnectionId() override { return localStation; }

    BYTE localStation = 0;
    std::vector<Sent> sent;

private:
    void Record(Sent& entry, const NETMESSAGE* message, BYTE byte, std::uint16_t flags) {
        if (message && message->data && message->length > 0)
            entry.bytes.assign(message->data, message->data + message->length);
        entry.byte = byte;
        entry.flags = flags;
        sent.push_back(std::move(entry));
    }
};

}  // namespace testsupport
