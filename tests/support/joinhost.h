// The host side of a direct session that the offline client joins: a screen of a
// host-role session manager in the test's own process that answers every world-name
// request ([24][u16 1]) at once, on the receive thread, with the send-info message
// [25][1][0][name][0], and counts the stations that come and go.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "net/gamenetmgr.h"

namespace testsupport {

class JoinHostScreen : public NETMESSAGEOBJECT {
public:
    bool NetUpdate(BYTE station, NETMESSAGE* message) override {
        if (!message || !message->data || message->length != 3) return false;
        const BYTE* data = message->data;
        if (data[0] != 24 || data[1] != 1 || data[2] != 0) return false;
        ++requests;
        requestStation = station;
        std::vector<BYTE> reply{25, 1, 0};
        reply.insert(reply.end(), worldName.begin(), worldName.end());
        reply.push_back(0);
        NETMESSAGE out{static_cast<std::int32_t>(reply.size()), reply.data(), station};
        if (net->SendToStation(station, &out, 0, NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW)) ++answers;
        return true;
    }
    // A station's leaving comes twice: with the data's address, then with the station.
    int Notify(BYTE event, void* data, int size) override {
        if (event == NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED) ++connected;
        if (event == NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED && data && size == 1)
            leftStation = *static_cast<const BYTE*>(data);
        return 0;
    }

    GAMENETMGR* net = nullptr;
    std::string worldName;  // set before the session opens
    std::atomic<int> requests{0}, answers{0}, connected{0};
    std::atomic<int> requestStation{0}, leftStation{0};
};

}  // namespace testsupport
