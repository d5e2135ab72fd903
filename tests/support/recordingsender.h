// A network sender that keeps what it is asked to send instead of sending it: every
// SendToStation and SendMessage call with a copy of the message bytes. AddClient(n)
// makes station n active, as the world's relays read it; the local station is set.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"

namespace testsupport {

struct SentMessage {
    std::vector<BYTE> stations;  // one entry for SendToStation
    bool toStation = false;      // SendToStation rather than SendMessage
    std::vector<BYTE> bytes;
    BYTE byte = 0;
    std::uint16_t flags = 0;
    bool operator==(const SentMessage&) const = default;
};

// Bytes as "1d fe 07 00 00", for failure messages.
inline std::string HexBytes(const std::vector<BYTE>& bytes) {
    std::string text;
    char two[4];
    for (BYTE b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        if (!text.empty()) text += ' ';
        text += two;
    }
    return text;
}

inline void PrintTo(const SentMessage& sent, std::ostream* out) {
    *out << (sent.toStation ? "SendToStation [" : "SendMessage [") << HexBytes(sent.stations) << "] <"
         << HexBytes(sent.bytes) << "> byte " << int{sent.byte} << " flags " << sent.flags;
}

class RecordingSender : public GAMENETMGR {
public:
    bool SendMessage(const BYTE* stations, std::uint16_t count, NETMESSAGE* message, BYTE byte,
                     std::uint16_t flags) override {
        SentMessage sent;
        if (stations) sent.stations.assign(stations, stations + count);
        Keep(sent, message, byte, flags);
        return true;
    }
    bool SendToStation(BYTE station, NETMESSAGE* message, BYTE byte, std::uint16_t flags) override {
        SentMessage sent;
        sent.stations = {station};
        sent.toStation = true;
        Keep(sent, message, byte, flags);
        return true;
    }
    BYTE GetConnectionId() override { return localStation; }

    BYTE localStation = 0;
    std::vector<SentMessage> sent;

private:
    void Keep(SentMessage& record, const NETMESSAGE* message, BYTE byte, std::uint16_t flags) {
        if (message && message->data && message->length > 0)
            record.bytes.assign(message->data, message->data + message->length);
        record.byte = byte;
        record.flags = flags;
        sent.push_back(std::move(record));
    }
};

}  // namespace testsupport
