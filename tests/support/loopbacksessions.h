// A host's turned session and a client's on 127.0.0.1, each in a context of its own that
// shares one command parser: the host opens on a free port and the client joins it, as
// a server and its client run on one machine.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "platform/winsock/winsock.h"
#include "tests/support/loopbacksocket.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/turnedsession.h"

namespace testsupport {

class LoopbackSessions {
public:
    LoopbackSessions() {
        for (HOSTCONTEXT* context : {&serverContext, &clientContext}) context->commandParser = &parser;
        serverContext.isServer = 1;
        serverContext.sessionManager = &server;
        clientContext.isClient = 1;
        clientContext.sessionManager = &client;
    }
    LoopbackSessions(const LoopbackSessions&) = delete;
    LoopbackSessions& operator=(const LoopbackSessions&) = delete;

    // Whatever else the contexts need goes in before this.
    void Init() {
        ASSERT_TRUE(server.Init(&serverContext));
        ASSERT_TRUE(client.Init(&clientContext));
    }

    // The host on a free port of 127.0.0.1, the client joined to it, both stations active.
    void Connect(NETMESSAGEOBJECT* serverScreen, NETMESSAGEOBJECT* clientScreen) {
        int port = 0;
        WSADATA started{};
        ASSERT_EQ(WSAStartup(0x0202, &started), 0);  // for the port probe; the sessions start their own
        for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
            WORD candidate = 0;
            SOCKET probe = LoopbackDatagramSocket(&candidate);
            ASSERT_NE(probe, INVALID_SOCKET);
            closesocket(probe);
            if (server.OpenSession(serverScreen, nullptr, 0, candidate)) port = candidate;
        }
        WSACleanup();
        ASSERT_NE(port, 0);
        WINSOCKSESSION session(htonl(INADDR_LOOPBACK), static_cast<DWORD>(port));
        ASSERT_TRUE(client.JoinSession(clientScreen, &session, 0, 0));
        ASSERT_TRUE(Pump([&] { return client.IsStationActive(GAMENETMGR::ServerStation) && ClientStation() != 0; }));
    }

    // The station the host's session gave the client; 0 while there is none.
    BYTE ClientStation() const {
        for (int station = 1; station < GAMENETMGR::StationSlots; ++station)
            if (server.IsStationActive(station)) return static_cast<BYTE>(station);
        return 0;
    }

    // Polls the client's session until done() holds, at most timeoutMs of real time.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 2000) {
        return PollUntil([&] { client.Poll(0); }, done, timeoutMs);
    }

    void Close() {
        client.CloseSession();
        server.CloseSession();
    }

    COMMANDPARSER parser{nullptr};
    HOSTCONTEXT serverContext{};
    HOSTCONTEXT clientContext{};
    TurnedSession server;
    TurnedSession client;
};

}  // namespace testsupport
