// Datagrams as the client's connection manager receives them. The input is a run of
// records [how][length][bytes]: bit 0 of how sends the datagram from the server's
// address (else from this side's own address or a stranger, bit 1), bit 2 hands it
// to HandleDatagram directly instead of the receive path, bit 3 runs a silence check
// a second later first. The receiver checks every message and event it is given.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "net/connectionmgr.h"
#include "platform/testing.h"
#include "platform/win32/kernel.h"
#include "tests/support/loopbacksocket.h"

namespace {

// What the receiver must see of the datagram in hand.
struct ConnectionFuzzExpect {
    std::vector<BYTE> bytes;
    bool game = false;
};

class ConnectionFuzzReceiver : public NETMESSAGEOBJECT {
public:
    bool NetUpdate(BYTE station, NETMESSAGE* message) override {
        FUZZ_CHECK(station == 1);
        FUZZ_CHECK(expect && expect->game);
        FUZZ_CHECK(message->length == static_cast<std::int32_t>(expect->bytes.size()));
        FUZZ_CHECK(message->data[0] == static_cast<BYTE>(expect->bytes[0] - 15));
        FUZZ_CHECK(std::memcmp(message->data + 1, expect->bytes.data() + 1, expect->bytes.size() - 1) == 0);
        return true;
    }
    int Notify(BYTE event, void* data, int size) override {
        FUZZ_CHECK(event >= NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED && event <= NETMESSAGEOBJECTNOTIFY_MUID);
        // A client raises no host events.
        FUZZ_CHECK(event != NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED && event != NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED);
        if (event == NETMESSAGEOBJECTNOTIFY_MUID) FUZZ_CHECK(size == 4 && data);
        if (event == NETMESSAGEOBJECTNOTIFY_CHECKALIVE) FUZZ_CHECK(size == 1 && *static_cast<BYTE*>(data) == 1);
        if (event == NETMESSAGEOBJECTNOTIFY_VALIDATED || event == NETMESSAGEOBJECTNOTIFY_DISCONNECTED)
            FUZZ_CHECK(size == 0);
        return 0;
    }
    const ConnectionFuzzExpect* expect = nullptr;
};

// The server's socket: takes the client's answers, which nobody reads.
struct ConnectionFuzzServer {
    ConnectionFuzzServer() {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
        WORD bound = 0;
        s = testsupport::LoopbackDatagramSocket(&bound);
        address = htonl(INADDR_LOOPBACK);
        port = bound;
        u_long on = 1;
        ioctlsocket(s, FIONBIO, &on);
    }
    void Drain() {
        char buffer[2048];
        while (recvfrom(s, buffer, sizeof buffer, 0, nullptr, nullptr) > 0) {
        }
    }
    SOCKET s = INVALID_SOCKET;
    DWORD address = 0;
    DWORD port = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    static ConnectionFuzzServer server;
    fuzz::StillClock clock;
    platform::testing::SetClock(&clock);
    {
        ConnectionFuzzReceiver receiver;
        CLIENTCONMGR manager;
        FUZZ_CHECK(manager.Init());
        WINSOCKSESSION session(server.address, server.port);
        const BYTE token[8] = {9, 8, 7, 6, 5, 4, 3, 2};
        session.SetData(8, token);
        FUZZ_CHECK(manager.JoinSession(&receiver, &session, 0, 0));
        const DWORD ownPort = manager.GetReceivePort();

        std::size_t at = 0;
        while (at + 2 <= size) {
            const BYTE how = data[at];
            const std::size_t length = data[at + 1];
            at += 2;
            if (at + length > size) break;
            ConnectionFuzzExpect expect;
            expect.bytes.assign(data + at, data + at + length);
            at += length;
            if (how & 8) {
                clock.Sleep(1000);
                manager.CheckStations(timeGetTime(), 255);
            }
            const bool fromServer = (how & 1) != 0 && manager.GetStationAddress(1) != 0;
            expect.game = fromServer && !expect.bytes.empty() && expect.bytes[0] >= 15;
            receiver.expect = &expect;
            std::vector<BYTE> datagram = expect.bytes;
            BYTE* bytes = datagram.empty() ? nullptr : datagram.data();
            const int count = static_cast<int>(datagram.size());
            if (how & 4) {
                if (fromServer) manager.HandleDatagram(1, server.address, server.port, bytes, count, 1, 0);
            } else if (fromServer) {
                manager.DispatchDatagram(server.address, server.port, bytes, count, 1);
            } else if (how & 2) {
                manager.DispatchDatagram(htonl(INADDR_LOOPBACK), ownPort, bytes, count, 1);
            } else {
                manager.DispatchDatagram(server.address, server.port + 1, bytes, count, 1);
            }
            receiver.expect = nullptr;
            // This side is never a station, whatever the server said.
            FUZZ_CHECK(manager.FindStation(htonl(INADDR_LOOPBACK), ownPort) == -1);
            if (manager.IsValidated() && manager.IsConnected()) FUZZ_CHECK(manager.GetConnectionId() != 0);
        }
        FUZZ_CHECK(manager.Close() || !manager.IsSessionActive());
        server.Drain();
    }
    platform::testing::SetClock(nullptr);
    return 0;
}
