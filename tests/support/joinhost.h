// The host side of a direct session that the offline client joins: a screen of a
// host-role session manager in the test's own process that answers every world-name
// request ([24][u16 1]) at once, on the receive thread, with the send-info message
// [25][1][0][name][0], and counts the stations that come and go. Sync requests
// ([2][u32 echo]) are counted, and answered as the world server answers them
// ([3][u32 time of day][u32 echo][u16 year][u16 day]) while answerSync is set.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "net/gamenetmgr.h"

namespace testsupport {

class JoinHostScreen : public NETMESSAGEOBJECT {
public:
    bool NetUpdate(BYTE station, NETMESSAGE* message) override {
        if (!message || !message->data) return false;
        const BYTE* data = message->data;
        if (message->length == 5 && data[0] == 2) {
            ++syncRequests;
            if (!answerSync) return true;
            std::vector<BYTE> reply{3};
            const std::uint32_t time = syncTime;
            for (int i = 0; i < 4; ++i) reply.push_back(static_cast<BYTE>(time >> (8 * i)));
            reply.insert(reply.end(), data + 1, data + 5);
            reply.insert(reply.end(), {static_cast<BYTE>(year), static_cast<BYTE>(year >> 8), 1, 0});
            NETMESSAGE out{static_cast<std::int32_t>(reply.size()), reply.data(), station};
            if (net->SendToStation(station, &out, 0, NETMSGFLAG_NONE | NETMSGFLAG_SENDNOW)) ++syncAnswers;
            return true;
        }
        if (message->length != 3) return false;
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
    std::atomic<bool> answerSync{false};
    std::atomic<std::uint32_t> syncTime{0};  // the time of day it answers with
    std::atomic<int> syncRequests{0}, syncAnswers{0};
    static constexpr std::uint16_t year = 2300;
};

}  // namespace testsupport
