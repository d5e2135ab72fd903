// The session layer of the game protocol: stations, guaranteed numbering, the game
// packet per station, stream messages, resends, bandwidth and the send thread.
// Below it the connection manager moves datagrams; above it one receiver gets whole
// game messages and connection events.
//
// Source files, one per area: gamenetmgr.cpp (the manager, stations, events, local
// messages, statistics, logging), gamenetsend.cpp (the send path and the game packet),
// gamenetreceive.cpp (receiving and guaranteed delivery), gamenetstream.cpp (large
// messages), gamenetsession.cpp (sessions and the send thread).
#pragma once

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/csection.h"
#include "base/object.h"
#include "net/connectionmgr.h"

struct HOSTCONTEXT;

// Wire values of the session layer's own messages (the type byte of a game message
// travels 10 higher, so game types stay below 246).
enum : BYTE {
    NETMGRMSG_REQUESTMSG = 1,
    NETMGRMSG_RESENDMSG = 2,
    NETMGRMSG_GUARANTEEDMSG = 3,
    NETMGRMSG_ALIVEREQ = 5,
    NETMGRMSG_ALIVEREP = 6,
    NETMGRMSG_STREAMMSG = 7,
    NETMGRMSG_FINALMSG = 8,
    NETMGRMSG_FINALMSGREP = 9,
};

// Message flags of the send calls.
enum : std::uint16_t {
    NETMSGFLAG_NONE = 1,         // only joins the packet's flags
    NETMSGFLAG_SENDNOW = 2,      // send the packet once this message is in it
    NETMSGFLAG_GUARANTEED = 4,   // numbered, kept in the history, resent on request
    NETMSGFLAG_RESENT = 8,       // a copy sent again under its old number
    NETMSGFLAG_REQUEST = 16,     // resend requests; no bandwidth check
    NETMSGFLAG_ALIVE = 32,       // alive messages; no bandwidth check
};

// Where one guaranteed message's copy lies in the ring transmit buffer. The number
// and the ring's cycle tell a resend whether the slot and the bytes still belong to
// the message asked for.
struct GAMENETHISTORYENTRY {
    std::uint32_t offset = 0;
    std::uint16_t length = 0;
    std::uint16_t number = 0;
    std::uint32_t cycle = 0;  // the ring's cycle count when the copy was written
    // The slot holds a number the peer may still ask for; it is given to a newer
    // number only once the peer has had time to ask and did not.
    BYTE inUse = 0;
    BYTE resent = 0;             // sent again at least once
    BYTE listed = 0;             // named missing by the acknowledgement being taken
    std::uint32_t sentTime = 0;  // ms when the copy last left (first send or resend)
    std::uint32_t firstSentTime = 0;
    std::uint32_t askedTime = 0;  // ms when the peer last asked for it
};

// A guaranteed message waiting for the send window: its bytes as they would enter
// the ring (type byte already shifted) and its flags.
struct GAMENETWAITING {
    std::vector<BYTE> bytes;
    std::uint32_t flags = 0;
};

// A missing message number waiting to be resent.
struct GAMENETOOOENTRY {
    BYTE inUse = 0;
    std::uint32_t time = 0;  // ms when the gap was noticed
    std::uint16_t number = 0;
    BYTE attempts = 0;
};

// One large message being collected from one station.
struct GAMENETSTREAMSTATE {
    std::uint32_t lastTime = 0;
    std::vector<BYTE> buffer;  // empty: idle
    std::set<std::uint16_t> partsReceived;
    std::uint16_t partCount = 0;
    std::int32_t received = 0;
    std::int32_t total = 0;
    // The guaranteed number of the first part collected, -1 for a stream sent plain.
    std::int32_t number = -1;
};

// One station of the session. The active and out-of-sync flags are read by the send
// thread and the receive path without the lock, so they are atomic.
struct GAMENETSTATION {
    static constexpr int PacketCapacity = 1200;

    std::atomic<BYTE> active{0};
    std::uint16_t lastNumberSent = 0;
    std::uint16_t remoteFinalNumber = 0;
    std::uint16_t lastNumberReceived = 0;
    std::uint16_t muid = 0xFFFF;
    std::vector<GAMENETHISTORYENTRY> history;
    std::vector<GAMENETOOOENTRY> oooList;
    // Guaranteed messages that would have run past what the peer can still place, in
    // the order they were handed over.
    std::deque<GAMENETWAITING> waiting;
    // Nothing in the history counts as received before this time: the peer showed it
    // had more gaps than one check of its asks for.
    std::uint32_t settleHoldUntil = 0;
    std::uint32_t lastPacketTime = 0;  // ms when a packet last left for the station
    // The peer asked for a number sooner after its first sending than an older peer
    // can: it asks on every turn, and its slots are free sooner.
    BYTE fastAsker = 0;
    // Acknowledgements: a peer that answers an alive request with a request for the
    // newest number it holds, behind requests for every gap it has, all in the answer's
    // datagram, tells us that every number up to that one except the gaps arrived.
    BYTE acksSeen = 0;           // the peer answers so; slots are freed by that alone
    BYTE receivedAny = 0;        // a guaranteed number has arrived from the peer
    BYTE probeOut = 0;           // an alive request left and no answer came yet
    std::uint16_t probesUnanswered = 0;
    std::uint32_t probeTime = 0;
    std::uint16_t windowHead = 1;  // the oldest number not yet known to have arrived
    // Every number from here up to the window head was acknowledged by the peer's
    // answers (those before were let go by time). Kept within AcknowledgedReach.
    std::uint16_t acknowledgedFrom = 1;
    // Bandwidth.
    std::int32_t bytesThisPeriod = 0;
    std::int32_t bytesPreviousPeriod = 0;
    std::int32_t allowance = 0;
    std::uint32_t lastAllowanceTime = 0;
    std::uint32_t lastSilenceCheck = 0;
    // By stream id; two guaranteed messages can share an id while the older waits.
    std::multimap<BYTE, GAMENETSTREAMSTATE> streams;
    std::atomic<BYTE> outOfSync{0};
    // Counters.
    std::uint32_t messagesSent = 0;
    std::uint32_t messagesReceived = 0;
    std::int32_t oooCount = 0;
    std::uint32_t resent = 0;
    // The game packet under construction.
    std::array<BYTE, PacketCapacity> packet{};
    std::uint32_t packetFlags = 0;
    std::uint16_t packetLength = 0;
    std::uint16_t packetMessages = 0;
    std::string address;
    // Re-entrant: the send path sends the packet while it holds the lock.
    std::unique_ptr<CRITICAL_SECTION> lockMemory;
    CRITICAL_SECTION* lock = nullptr;
};

// What GetStationStats fills in; the caller sets the station.
struct GAMENETSTATIONSTATS {
    BYTE station = 0;
    std::uint32_t messagesSent = 0;
    std::uint32_t messagesReceived = 0;
    std::uint32_t oooCount = 0;
    std::uint32_t resent = 0;
};

struct GAMENETSETTINGS {
    std::atomic<std::uint32_t> budget{100000};  // bytes per second; the send thread reads it
    std::atomic<BYTE> suspended{0};   // checks paused during a world change
    std::atomic<BYTE> logThreshold{0};
};

class GAMENETMGR : public NETMESSAGEOBJECT, public MEMOBJECT {
public:
    // Local messages it answers.
    static constexpr std::uint16_t MsgSuspendChecks = 1010;
    static constexpr std::uint16_t MsgResumeChecks = 1011;
    static constexpr std::uint16_t MsgConsoleVarsChanged = 10001;

    static constexpr int StationSlots = 255;
    static constexpr BYTE AllStations = 255;
    static constexpr BYTE ServerStation = 1;  // a client's only station
    static constexpr std::uint16_t HistorySize = 2048;
    static constexpr std::uint32_t DefaultBudget = 100000;
    static constexpr std::uint16_t FirstStatisticsTurns = 20;
    // The packet and its messages.
    static constexpr int PacketHeaderSize = 5;
    static constexpr int PacketLimit = 1100;     // a datagram stays below this
    static constexpr int PacketSendLength = 150;
    static constexpr int BigMessageSize = 1000;  // from here on a message is a stream
    static constexpr int StreamPartSize = 1000;
    static constexpr int StreamHeaderSize = 12;
    // Unfinished guaranteed messages collected at once under one stream id: as many as
    // the send window can hold with ids cycling through 256, so that none is dropped while
    // a part of it may still come.
    static constexpr int StreamMessagesPerId = HistorySize / 256;
    static constexpr int MaxStreamParts = 100;
    static constexpr int MaxPackedMessage = StreamPartSize + StreamHeaderSize;
    static constexpr std::uint32_t TrafficOverhead = 42;  // counted per datagram
    // The ring transmit buffer: room for every message a history can name twice over,
    // so that the copies of numbers still in the window outlast the plain messages and
    // the ring's unused tails written meanwhile.
    static constexpr std::int32_t MinRingSize = 2 * HistorySize * MaxPackedMessage;
    static constexpr std::int32_t HostRingSize = 614400;
    static constexpr std::int32_t ClientRingSize = 102400;
    static constexpr std::int32_t RingPerStation = 61440;
    static constexpr std::int32_t RingGrowth = 614400;
    // Timing.
    static constexpr std::uint32_t SendTurnMs = 125;
    static constexpr std::uint32_t SilenceCheckMs = 999;
    static constexpr std::uint32_t OutOfSyncMs = 12000;
    // A gap is asked for once it is this old, then again at every step after.
    static constexpr std::uint32_t RequestFirstMs = 20;
    static constexpr std::uint32_t RequestStepMs = 125;
    // Numbers asked for in one check: every gap the out-of-order list can hold, so that
    // no gap goes unasked for while busier ones are asked for.
    static constexpr int MaxRequests = HistorySize;
    // An older peer asks for a missing number every 250 ms and for at most this many in
    // one check, all in one packet.
    static constexpr int PeerRequestLimit = 50;
    // A number the peer has not asked for within this time of its last sending is
    // taken as received, and its slot may go to a newer number. A packet that holds
    // exactly an older peer's full check holds every slot this long again: that peer
    // may have more gaps than it could ask for.
    static constexpr std::uint32_t WindowSettleMs = 1500;
    // An older peer never asks for a number sooner than this after its first sending.
    static constexpr std::uint32_t PeerFirstRequestMs = 250;
    // The settling time for a peer that asks on every turn.
    static constexpr std::uint32_t FastSettleMs = 1000;
    // A request this close behind the resend it asked for (a check and an answer naming
    // the same gap, a doubled datagram) keeps the number's slot but sends nothing again.
    static constexpr std::uint32_t RequestEchoMs = 25;
    // An alive request rides on a packet with new guaranteed messages when none is
    // unanswered, or when the last left this long ago.
    static constexpr std::uint32_t ProbeRetryMs = 20;
    // Numbers not yet acknowledged before a packet carries an alive request; fewer are
    // asked after by the send turn once the link is quiet.
    static constexpr int ProbeAfter = 64;
    // A peer that has never answered that way after this many is asked once a second.
    static constexpr int ProbesBeforeBackoff = 50;
    static constexpr std::uint32_t ProbeBackoffMs = 1000;
    // Gaps an answer can name with the newest number and its own alive reply in one
    // datagram; with more, the answer is a plain alive reply.
    static constexpr int MaxListedGaps = 200;
    // How far behind the window head a request is still known to be for a number the
    // peer acknowledged: far more than a datagram held back on the way can lag.
    static constexpr int AcknowledgedReach = 16384;
    static constexpr std::uint32_t StreamStaleMs = 60000;
    static constexpr std::uint32_t ShutdownWaitMs = 3000;
    static constexpr std::uint32_t ShutdownSleepMs = 50;
    static constexpr std::uint32_t SendThreadStopMs = 1000;
    static constexpr std::uint32_t SendThreadGraceMs = 4000;  // after the stop budget

    enum : BYTE { RoleNone = 0, RoleHost = 1, RoleClient = 2 };

    // Why the last join failed; the caller tells the user apart from the log lines.
    enum class JoinFailure : BYTE {
        None,               // it succeeded, or no join was made yet
        NotInitialised,
        ConnectionManager,  // not made or not initialised
        SessionDescription,
        PortInUse,          // the local port is bound by another socket
        Refused,            // the connection manager's join failed otherwise
        Thread,             // the send thread did not start
    };

    GAMENETMGR();
    ~GAMENETMGR() override;
    GAMENETMGR(const GAMENETMGR&) = delete;
    GAMENETMGR& operator=(const GAMENETMGR&) = delete;

    // The receiver interface the connection manager calls.
    bool NetUpdate(BYTE station, NETMESSAGE* packet) override;
    int Notify(BYTE event, void* data, int size) override;

    // Sessions.
    virtual std::vector<std::unique_ptr<WINSOCKSESSION>> GetSessions(const std::vector<const char*>& hosts);
    virtual bool OpenSession(NETMESSAGEOBJECT* receiver, const BYTE* description, int length, int port);
    virtual bool JoinSession(NETMESSAGEOBJECT* receiver, WINSOCKSESSION* session, int localPort, std::uint16_t flags);
    virtual bool OpenProxySession();
    virtual bool JoinProxySession(NETMESSAGEOBJECT* receiver, DWORD address, DWORD port, int localPort,
                                  const BYTE* data, BYTE length, std::uint16_t flags);
    virtual bool ShutdownConnection(BYTE station);  // the station is ignored; callers pass 255
    virtual bool CloseSession();
    virtual bool Poll(BYTE flags);
    // Sending; the byte after the message is read nowhere.
    virtual bool SendMessage(const BYTE* stations, std::uint16_t count, NETMESSAGE* message, BYTE ignored,
                             std::uint16_t flags);
    virtual bool SendToStation(BYTE station, NETMESSAGE* message, BYTE ignored, std::uint16_t flags);
    virtual bool FlushSend();
    virtual BYTE GetConnectionId();

    bool Init(HOSTCONTEXT* context);
    bool Shutdown();

    bool AddClient(int station);
    bool RemoveClient(int station);
    bool IsStationActive(int station) const;
    std::string GetClientAddress(int station) const;
    // Number modulo the history size: a message's slot in the history and the
    // out-of-order list.
    std::uint16_t GetIndex(std::uint16_t number);

    // Local messages 1010, 1011 and 10001; name: the changed variable, null when absent.
    bool Receive(std::uint16_t id, std::int32_t size, const char* name);

    // Statistics: 0 for any station but 255.
    std::uint32_t GetBytesPerSecond(int station) const;
    std::int32_t GetCorruptPacketCount(int station) const;
    std::int32_t GetDroppedMessageCount(int station) const;
    std::int32_t GetResendCount(int station) const;
    void GetStationStats(GAMENETSTATIONSTATS* stats) const;

    // Writes "GAMENETMGR [method] : text. t: ms" when the level is 0 or below the
    // threshold; nothing is formatted otherwise.
    template <typename... Args>
    void Log(const char* method, BYTE level, fmt::format_string<Args...> format, Args&&... args) {
        if (!Logs(level)) return;
        WriteLog(method, fmt::format(format, std::forward<Args>(args)...));
    }
    bool Logs(BYTE level) const { return level == 0 || level < settings->logThreshold.load(); }

    // State as callers and tests read it.
    HOSTCONTEXT* GetContext() const { return context; }
    bool IsInitialised() const { return initialised; }
    bool IsSessionOpen() const { return sessionOpen; }
    BYTE GetRole() const { return role; }
    std::uint16_t GetStationCount() const { return stationCount.load(); }
    const GAMENETSTATION* GetStation(int station) const;
    const GAMENETSETTINGS& GetSettings() const { return *settings; }
    HANDLE GetSendEvent() const { return sendEvent; }
    std::int32_t GetRingSize() const { return ringSize; }
    JoinFailure GetLastJoinFailure() const { return lastJoinFailure; }

protected:
    // How long a stop waits before it says so, and then between its reminders; tests
    // shorten them.
    std::uint32_t sendThreadStopMs = SendThreadStopMs;
    std::uint32_t sendThreadGraceMs = SendThreadGraceMs;
    // Send path.
    BYTE* CopyMessageToBuffer(const BYTE* data, std::int32_t size);
    void ResizeMessageBuffer(std::int32_t needed);
    // Takes the station lock for the bandwidth check and the packing. A plain message is
    // packed from the caller's own bytes, shift raising its first byte in the packet only;
    // a guaranteed one's bytes must be its ring copy.
    bool AddClientMessage(int station, const BYTE* data, std::int32_t size, BYTE ignored, std::uint16_t flags,
                          BYTE shift = 0);
    bool AddClientSendMessage(int station, const BYTE* data, std::int32_t size, std::uint32_t flags,
                              std::uint16_t number);
    bool ProcessSendQueue(int station, bool force);
    // The send window: whether the next guaranteed number may be given out now, i.e.
    // its slot is free or the number there is taken as received. Under the station lock.
    bool WindowOpen(const GAMENETSTATION& record, std::uint32_t now);
    // Moves waiting messages into the packet as far as the window lets them; under the
    // manager lock (they are copied into the ring). Returns how many are still waiting.
    std::size_t ReleaseWaiting(int station, std::uint32_t now);
    // A send-thread turn's share of the window: waiting messages released, and, while
    // numbers may still be missing at the peer and nothing else has left, an alive
    // request, whose packet tells the peer the last number sent.
    void ServeWindow(int station, std::uint32_t now);
    // When a new guaranteed message for the station would wait for the window, queues a
    // copy of it (its first byte raised by shift) and says so; nothing enters the ring
    // for it until it is let through. Under the manager lock.
    bool QueueIfWaiting(int station, const BYTE* data, std::int32_t size, std::uint32_t flags, BYTE shift);
    bool QueueIfWaiting(int station, const BYTE* data, std::int32_t size, std::uint32_t flags, BYTE shift,
                        std::uint32_t now);
    // The bandwidth check of a message that is not exempt from it: false, logged and
    // counted, when the station's allowance for the period is spent. Under the station lock.
    bool WithinAllowance(GAMENETSTATION& record, int station, std::int32_t size, std::uint32_t flags);
    // The packing itself, once the window has let the message through. Under the station
    // lock. shift raises the first byte in the packet only.
    bool PlaceMessage(int station, const BYTE* data, std::int32_t size, std::uint32_t flags, std::uint16_t number,
                      std::uint32_t now, BYTE shift = 0);
    // Whether an alive request should go with the next packet; under the station lock.
    bool ProbeDue(const GAMENETSTATION& record, std::uint32_t now) const;
    // Sends an alive request at once when one is due and numbers await acknowledgement.
    void SendProbeIfDue(int station, std::uint32_t now);
    // A request for upTo right in front of an alive reply: every number up to it arrived
    // but those in missing (the other requests of the datagram). False when it cannot
    // be taken so (then it is an ordinary request).
    bool TakeAcknowledgement(int station, std::uint16_t upTo, const std::uint16_t* missing, int missingCount,
                             std::uint32_t now);
    // The answer to an alive request: requests for every gap and for the newest number
    // held, and the reply, in one datagram of their own.
    void AnswerAlive(BYTE station);
    // Whether the number was sent again at or after time: a gap an answer names that left
    // again after the alive request it answers is still on its way.
    bool SentSince(BYTE station, std::uint16_t number, std::uint32_t time);
    // Receive path and guaranteed delivery.
    bool ProcessGuaranteedMsg(int station, std::uint16_t number, bool resent);
    bool AddMsgToOOOList(int station, std::uint16_t number, std::uint32_t time);
    void CheckOOOList(int station, std::uint32_t now);
    // One message taken from a packet: a control message answered, a stream part
    // collected, or a game message handed to the receiver.
    // number: the guaranteed number it came with, -1 for a plain message.
    void HandleReceivedMessage(BYTE station, BYTE* message, std::int32_t length, std::int32_t number = -1);
    void AnswerResendRequest(BYTE station, std::uint16_t number);
    bool HistoryBytesIntact(const GAMENETHISTORYENTRY& entry) const;
    // Whether the peer's answers showed that it holds the number: a request for it is a
    // late copy (held back or doubled on the way), asked before the number arrived.
    // Under the station lock.
    bool PeerAcknowledged(const GAMENETSTATION& record, std::uint16_t number) const;
    // Large messages.
    bool SendBigMessage(const BYTE* stations, std::uint16_t count, NETMESSAGE* message, BYTE ignored,
                        std::uint16_t flags);
    void ProcessStreamMsg(BYTE id, std::uint16_t part, std::int32_t count, std::int32_t total, const BYTE* data,
                          std::int32_t length, int station, std::int32_t number = -1);
    // A part of a message of several, collected until the message is whole.
    void CollectStreamPart(BYTE id, std::uint16_t part, std::int32_t count, std::int32_t total, const BYTE* data,
                           std::int32_t length, int station, std::int32_t number);
    // Sessions: the connection manager a session owns, made here so that a test can
    // put a fake one in its place. Null when it cannot be made.
    enum class ConnectionKind { Direct, Proxy };
    virtual std::unique_ptr<CONNECTIONMGR> CreateConnectionManager(ConnectionKind kind);
    // Allocates the ring transmit buffer, takes the role and flags, opens the session
    // and creates the manager lock.
    void BeginSession(std::int32_t ring, BYTE newRole, std::uint16_t flags);
    // Creates and initialises the session's connection manager; false, with the
    // method's failure line, when either step fails.
    bool AttachConnectionManager(ConnectionKind kind, const char* method, const char* createFailed,
                                 const char* initFailed);
    // The connection manager's join; on failure the last join failure says why.
    bool ConnectionManagerJoins(WINSOCKSESSION* session, int localPort, std::uint16_t flags);
    // Clears the stop request and starts the send thread; false, logged, when it cannot.
    bool StartSessionThread(const char* method);
    // The send thread. Starting it is virtual so that a test can run turns itself.
    virtual bool StartSendThread();
    static void SendThreadEntry(void* manager);
    void ThreadSend();
    // One turn of the send thread at time now: allowances, resend requests, silence
    // checks, stations out of sync and the traffic figure.
    void SendTurn(std::uint32_t now);
    void EndSendThread();

    // A record for the number, or null (also for numbers outside the table).
    GAMENETSTATION* Station(int station);
    const GAMENETSTATION* Station(int station) const;
    // Whether error counters count: only when the context is not a server.
    bool CountsErrors() const;
    void WriteLog(const char* method, const std::string& text);

    HOSTCONTEXT* context = nullptr;
    bool initialised = false;
    std::atomic<bool> sessionOpen{false};
    std::unique_ptr<CONNECTIONMGR> connectionManager;
    std::atomic<std::uint16_t> stationCount{0};
    std::array<std::unique_ptr<GAMENETSTATION>, StationSlots> stations;
    // Ring transmit buffer.
    std::unique_ptr<BYTE[]> ringStart;
    std::int32_t ringSize = 0;
    std::int32_t ringWrite = 0;   // offset of the write position
    std::uint32_t ringCycles = 0;  // times the write position went back to the start
    BYTE role = RoleNone;
    std::uint16_t sessionFlags = 0;  // bit 2: the connection manager receives on its own
    // Send thread.
    THREADRECORD sendThread{};
    std::atomic<BYTE> stopRequest{0};
    HANDLE sendEvent = nullptr;  // "MsgSendEvent"
    NETMESSAGEOBJECT* receiver = nullptr;
    std::uint16_t historySize = HistorySize;
    std::unique_ptr<CRITICAL_SECTION> managerLockMemory;
    CRITICAL_SECTION* managerLock = nullptr;
    // Statistics.
    std::atomic<std::uint32_t> trafficBytes{0};
    std::atomic<std::uint32_t> bytesPerSecond{0};
    std::uint16_t statisticsTurns = 0;
    std::uint32_t statisticsStart = 0;
    std::atomic<std::int32_t> droppedMessages{0};
    std::atomic<std::int32_t> resends{0};
    // A peer asking again and again for numbers never sent.
    REPEATEDLINE aheadRequestLine{"GAMENETMGR : resend request for a message never sent, ignored"};
    std::atomic<std::int32_t> corruptPackets{0};
    BYTE streamId = 0;
    std::unique_ptr<GAMENETSETTINGS> settings;
    JoinFailure lastJoinFailure = JoinFailure::None;
};
