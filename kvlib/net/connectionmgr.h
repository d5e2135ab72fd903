// The lowest layer of the game protocol: the UDP sockets of one session and its
// table of stations. Every received datagram becomes a connection event or a game
// message for the receiver; every packet leaves as a scrambled datagram.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/csection.h"
#include "base/object.h"
#include "net/repeatedline.h"
#include "platform/winsock/winsock.h"

// A message handed in or out without copying; the bytes belong to the caller and
// are valid only during the call.
struct NETMESSAGE {
    std::int32_t length = 0;
    BYTE* data = nullptr;
    BYTE station = 0;
};

// Connection events raised towards the receiver.
enum : BYTE {
    NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED = 1,
    NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED = 2,
    NETMESSAGEOBJECTNOTIFY_CONNECTED = 3,
    NETMESSAGEOBJECTNOTIFY_DISCONNECTED = 4,
    NETMESSAGEOBJECTNOTIFY_CHECKALIVE = 5,
    NETMESSAGEOBJECTNOTIFY_VALIDATED = 6,
    NETMESSAGEOBJECTNOTIFY_MUID = 7,
};

// The receiver of the transport (the session manager, and above it the client screen).
class NETMESSAGEOBJECT {
public:
    virtual ~NETMESSAGEOBJECT() = default;
    virtual bool NetUpdate(BYTE station, NETMESSAGE* message) = 0;
    virtual int Notify(BYTE event, void* data, int size) = 0;
};

class NETSESSION {
public:
    virtual ~NETSESSION() = default;
    virtual const BYTE* GetData(int* length) const = 0;
    virtual void SetData(int length, const BYTE* data) = 0;
};

// A session description: the proxy token of a join, or a host's free-form text.
class WINSOCKSESSION : public NETSESSION, public MEMOBJECT {
public:
    static constexpr int MaxData = 120;

    WINSOCKSESSION() = default;
    WINSOCKSESSION(DWORD address, DWORD port) : address(address), port(port) {}

    const BYTE* GetData(int* length) const override;
    // Longer data is cut to MaxData bytes; a negative length or null data clears it.
    void SetData(int length, const BYTE* data) override;

    BYTE valid = 1;
    DWORD address = 0;  // network order
    DWORD port = 0;     // host order
    std::int32_t length = 0;
    BYTE data[MaxData] = {};
};

// One peer of the session. The receiving thread and the silence check share these
// without a lock, so each field is a single atomic word or byte.
struct CONNSTATION {
    enum : BYTE { Free = 0, Connecting = 1, Connected = 2, Disconnected = 3 };
    std::atomic<DWORD> address{0};  // network order; 0 marks a free entry
    std::atomic<DWORD> port{0};     // host order
    std::atomic<BYTE> state{Free};
    std::atomic<BYTE> challenge{0};
    std::atomic<DWORD> lastHeard{0};
    std::atomic<BYTE> missedAlives{0};

    void Clear();
};

class CONNECTIONMGR : public MEMOBJECT {
public:
    virtual ~CONNECTIONMGR() = default;
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual std::vector<std::unique_ptr<WINSOCKSESSION>> GetSessions(const std::vector<const char*>& hosts) = 0;
    virtual DWORD GetStationAddress(int station) = 0;
    virtual bool OpenSession(NETMESSAGEOBJECT* receiver, const BYTE* description, int length, int port) = 0;
    virtual bool JoinSession(NETMESSAGEOBJECT* receiver, NETSESSION* session, int localPort, int flags) = 0;
    virtual bool Close() = 0;
    virtual bool Poll(BYTE flags = 0) = 0;  // the flags are the session manager's and unused here
    virtual bool SendPacket(int station, NETMESSAGE* message) = 0;
    virtual BYTE GetConnectionId() = 0;
    virtual bool CheckStations(DWORD now, int station) = 0;
    virtual bool SetSessionDesc(int length, const BYTE* data) = 0;
    virtual std::unique_ptr<WINSOCKSESSION> CreateSessionDesc(DWORD address, DWORD port) = 0;
};

// Direct sessions: host one, join one, or find them by broadcast.
class WINSOCKMGR : public CONNECTIONMGR {
public:
    static constexpr int MaxSockets = 8;
    static constexpr int ReceiveBufferSize = 4096;
    static constexpr int PollDatagrams = 11;
    static constexpr int SocketBufferBytes = 1 << 20;  // asked of the system for each queue
    static constexpr DWORD SilencePeriodMs = 6000;
    static constexpr BYTE MaxMissedAlives = 6;
    static constexpr DWORD ThreadStopBudgetMs = 1000;
    static constexpr int DiscoveryPort = 32768;

    explicit WINSOCKMGR(int stations);
    ~WINSOCKMGR() override;
    WINSOCKMGR(const WINSOCKMGR&) = delete;
    WINSOCKMGR& operator=(const WINSOCKMGR&) = delete;

    bool Init() override;
    bool Shutdown() override;
    std::vector<std::unique_ptr<WINSOCKSESSION>> GetSessions(const std::vector<const char*>& hosts) override;
    DWORD GetStationAddress(int station) override;
    bool OpenSession(NETMESSAGEOBJECT* receiver, const BYTE* description, int length, int port) override;
    bool JoinSession(NETMESSAGEOBJECT* receiver, NETSESSION* session, int localPort, int flags) override;
    bool Close() override;
    bool Poll(BYTE flags = 0) override;
    bool SendPacket(int station, NETMESSAGE* message) override;
    BYTE GetConnectionId() override { return ownStationId; }
    bool CheckStations(DWORD now, int station) override;
    bool SetSessionDesc(int length, const BYTE* data) override;
    std::unique_ptr<WINSOCKSESSION> CreateSessionDesc(DWORD address, DWORD port) override;
    // The receive thread's body; returns once the stop flag is set.
    virtual void ThreadReceive();

    bool ValidateOwnIP(int index);

    // State as the tests and the session manager read it.
    bool IsConnected() const { return connected; }
    bool IsSessionActive() const { return sessionActive; }
    bool IsHost() const { return hostMode; }
    int GetStationCapacity() const { return stationCapacity; }
    BYTE GetStationState(int station) const;
    BYTE GetMissedAlives(int station) const;
    DWORD GetReceivePort() const { return boundReceivePort; }
    // True while a receive thread runs (also one that outlived its stop budget).
    bool IsReceiveThreadRunning() const { return threadRunning.load(); }

protected:
    // Junk: a datagram that carried nothing once unscrambled (anyone can send one).
    enum class Received { Datagram, Junk, Nothing, Failed };

    // Socket set-up (one pair on the any-address); each logs its own failure.
    bool CreateSockets(DWORD localAddress);
    void CleanupWinsock();
    bool BindSockets(int port);
    bool SetBlocking(bool blocking);
    void CloseSockets();
    // One datagram into the receive buffer, unscrambled; the socket's blocking mode
    // decides whether the call waits.
    Received ReceiveDatagram(int* length, DWORD* address, DWORD* port);
    // Finds the station of a received datagram and handles it.
    virtual void DispatchDatagram(DWORD address, DWORD port, BYTE* data, int length, int flags);
    int PollDatagrams_(int flags);
    // Scrambled send of raw bytes to (address, port) on every socket pair.
    bool SendTo(DWORD address, DWORD port, const BYTE* data, int length);
    bool SendToSpecific(int index, DWORD address, DWORD port, const BYTE* data, int length);
    bool StartReceiveThread(const char* failureLine);
    void StopReceiveThread();
    // Waits for a thread that outlived its stop budget to end.
    void WaitForAbandonedThread();
    bool OnReceiveThread() const;
    void Notify(BYTE event, void* data, int size);
    CONNSTATION& Station(int index) { return stations[static_cast<std::size_t>(index)]; }
    const CONNSTATION& Station(int index) const { return stations[static_cast<std::size_t>(index)]; }
    // Station numbers are bytes: how a table index travels.
    static BYTE StationByte(int index) { return static_cast<BYTE>(index); }

    bool winsockStarted = false;
    bool socketsOpen = false;
    std::atomic<bool> sessionActive{false};
    std::atomic<bool> hostMode{false};
    std::atomic<bool> connected{false};

    int localSocketCount = 0;
    DWORD localAddresses[MaxSockets] = {};
    DWORD boundSendPort = 0;
    DWORD boundReceivePort = 0;

    std::atomic<BYTE> ownStationId{0};
    std::unique_ptr<WINSOCKSESSION> sessionDesc;
    std::unique_ptr<CRITICAL_SECTION> sendLockMemory;
    CRITICAL_SECTION* sendLock = nullptr;

    int stationCapacity;
    std::unique_ptr<CONNSTATION[]> stations;

    struct SOCKETBLOCK {
        WSADATA startup{};
        SOCKET sendSockets[MaxSockets];
        SOCKET receiveSockets[MaxSockets];
    };
    std::unique_ptr<SOCKETBLOCK> sockets;

    std::unique_ptr<BYTE[]> receiveBuffer;
    std::vector<BYTE> sendBuffer;

    bool threadMode = false;
    THREADRECORD receiveThread{};
    std::atomic<DWORD> receiveThreadId{0};
    std::atomic<DWORD> stopFlag{0};
    std::atomic<bool> threadRunning{false};
    bool threadAbandoned = false;  // outlived its stop budget
    // Set by the thread as its last act; the destructor waits on it for a thread
    // that outlived its stop budget.
    HANDLE threadEnded = nullptr;

    std::atomic<NETMESSAGEOBJECT*> receiver{nullptr};

    // Lines a stranger or a dead peer can make the path write for every datagram.
    REPEATEDLINE emptyLine{"@WWINSOCKMGR : Receive 0 Buffer"};
    REPEATEDLINE unknownStationLine{"WINSOCKMGR : Message received for unknown station"};
    REPEATEDLINE sendFailedLine{"WINSOCKMGR : Send Msg failed"};
    void FlushRepeatedLines(DWORD now, bool force);

private:
    static constexpr int EverySocket = -1;
    // The one send path of SendTo and SendToSpecific: scrambles and sends on the
    // receive socket of the index, or of every pair for EverySocket, under the send
    // lock, logging each failure.
    bool SendLocked(int index, DWORD address, DWORD port, const BYTE* data, int length);
    void HandleDirectDatagram(int station, DWORD address, DWORD port, BYTE* data, int length, int flags);

    // What GetSessions collects while it probes.
    std::vector<std::unique_ptr<WINSOCKSESSION>>* discovered = nullptr;
    BYTE probeChallenge = 0;
};

// The client's manager: a session joined through a proxy with a session token.
// Station 0 is the client itself, station 1 the server.
class CLIENTCONMGR : public WINSOCKMGR {
public:
    static constexpr int TokenLength = 8;
    static constexpr int RequestLength = 10;
    static constexpr int AnswerLength = 8;

    CLIENTCONMGR() : WINSOCKMGR(2) {}
    ~CLIENTCONMGR() override;

    bool Init() override;
    bool Shutdown() override;
    std::vector<std::unique_ptr<WINSOCKSESSION>> GetSessions(const std::vector<const char*>& hosts) override;
    DWORD GetStationAddress(int station) override;
    bool JoinSession(NETMESSAGEOBJECT* receiver, NETSESSION* session, int localPort, int flags) override;
    bool Poll(BYTE flags = 0) override;
    bool SetSessionDesc(int length, const BYTE* data) override;
    void ThreadReceive() override;
    // One datagram of a known station; true when handled.
    virtual bool HandleDatagram(int station, DWORD address, DWORD port, BYTE* data, int length, int flags,
                                int argument);

    // The station whose address and port both equal the sender's; -1 for this side
    // itself and for senders not in the table.
    int FindStation(DWORD address, DWORD port) const;
    // The receive path after the socket: station lookup, then HandleDatagram.
    void DispatchDatagram(DWORD address, DWORD port, BYTE* data, int length, int flags) override;

    bool IsValidated() const { return validated; }

private:
    std::atomic<bool> validated{false};
    BYTE validationAnswer[4] = {};
};
