/*
 * Runs sessions over UDP datagrams: a host admits stations, a joiner shakes hands with the host,
 * and both hand messages to a NETMESSAGEOBJECT. ReceiveDatagram, called from the receive thread or
 * a poll, fills one shared buffer; DispatchDatagram finds the station by address and port, and a
 * handler switches on the first byte, where values from 15 up are messages for the receiver. Init
 * must precede opening, joining or searching. Poll steps aside while the thread runs, and Close
 * stops the thread before clearing the table. CLIENTCONMGR reuses this with a token request in
 * place of the challenge handshake.
 */
#include "net/connectionmgr.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/errorlog.h"
#include "net/addresses.h"
#include "net/scramble.h"
#include "net/sessiontoken.h"
#include "platform/crt/crt.h"
#include "platform/win32/kernel.h"

namespace {

// Addresses are kept in network byte order throughout and go in unchanged, while ports are kept in
// host order and are swapped here. ReceiveDatagram returns both in the same form, so a sender's
// pair can be compared with the table or passed straight back to SendTo.
sockaddr_in ConnectionMgrSockaddr(DWORD address, DWORD port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = address;
    return to;
}

// The thread gets the manager as a bare pointer, so the object has to outlive the thread; the
// destructors wait for that.
void ConnectionMgrThreadEntry(void* data) { static_cast<WINSOCKMGR*>(data)->ThreadReceive(); }

// The 32-bit fields of the direct-session replies travel little-endian.
void ConnectionMgrPutU32(BYTE* out, DWORD value) {
    // Lowest byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
    // The caller provides four writable bytes.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace

// --- session description ---

const BYTE* WINSOCKSESSION::GetData(int* length) const {
    // The pointer returned leads into this object, so it holds only as long as the session does,
    // and a later SetData changes the bytes behind it. A caller that does not need the size may
    // pass null.
    if (length) *length = this->length;
    return data;
}

void WINSOCKSESSION::SetData(int newLength, const BYTE* bytes) {
    // A missing or empty description is stored as length 0; the old bytes stay in the array but no
    // longer count.
    if (newLength <= 0 || !bytes) {
        length = 0;
        return;
    }
    // Longer input is cut to MaxData without a report. The reply to a description query relies on
    // this bound, since its buffer has room for exactly MaxData bytes behind the kind byte.
    length = std::min(newLength, MaxData);
    std::memcpy(data, bytes, static_cast<std::size_t>(length));
}

void CONNSTATION::Clear() {
    // Address 0 is what marks an entry as free when a host looks for room for a new peer; the
    // state is not consulted there.
    address = 0;
    port = 0;
    state = Free;
    challenge = 0;
    lastHeard = 0;
    missedAlives = 0;
}

// --- WINSOCKMGR: life and set-up ---

WINSOCKMGR::WINSOCKMGR(int requested)
    : stationCapacity(requested > 2 ? 256 : 2),
      stations(new CONNSTATION[static_cast<std::size_t>(requested > 2 ? 256 : 2)]),
      sockets(std::make_unique<SOCKETBLOCK>()),
      receiveBuffer(new BYTE[ReceiveBufferSize]()) {
    // The lock has to exist before the first send, because SendLocked enters it for every datagram
    // and ValidateOwnIP for every reordering of the sockets.
    sendLockMemory = std::make_unique<CRITICAL_SECTION>();
    sendLock = InitCriticalSection(sendLockMemory.get());
    for (int i = 0; i < MaxSockets; ++i) {
        // CloseSockets skips INVALID_SOCKET, so unused slots must hold it from the start; zero
        // would be taken for a handle.
        sockets->sendSockets[i] = INVALID_SOCKET;
        sockets->receiveSockets[i] = INVALID_SOCKET;
    }
    sendBuffer.reserve(1500);
    // A manual-reset event, created unsignalled: once the receive thread sets it, it stays set
    // until StartReceiveThread resets it, so a late waiter still sees the end.
    threadEnded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Seeds the generator from which the join and discovery challenges are drawn.
    crt::srand(GetTickCount());
}

WINSOCKMGR::~WINSOCKMGR() {
    // StopReceiveThread may give up after its time budget and leave the thread running, which is
    // why the unbounded wait follows it. The sockets, the event and the lock are released after
    // that wait, the lock last because the waiting itself sends wake datagrams through it.
    StopReceiveThread();
    // Nothing the thread uses may go while it still runs.
    WaitForAbandonedThread();
    FlushRepeatedLines(timeGetTime(), true);
    if (receiveThread.handle) StopThread(&receiveThread, ThreadStopBudgetMs);
    if (socketsOpen) CloseSockets();
    CleanupWinsock();
    if (threadEnded) CloseHandle(threadEnded);
    DeleteCriticalSection(sendLock, __FILE__, __LINE__);
}

bool WINSOCKMGR::Init() {
    // Winsock counts its startups, and each one needs its own cleanup. The flag keeps this object
    // at one startup however often Init is called.
    if (winsockStarted) return true;
    const int result = WSAStartup(MAKEWORD(2, 2), &sockets->startup);
    if (result != 0) {
        LogWinsockError(result);
        LogMessage("WINSOCKMGR : Init Winsock failed");
        return false;
    }
    if (sockets->startup.wVersion != MAKEWORD(2, 2)) {
        // The startup succeeded and has to be undone, but CleanupWinsock would do nothing here
        // because winsockStarted is not set yet.
        WSACleanup();
        LogMessage("WINSOCKMGR : Get valid Winsock version failed");
        return false;
    }
    winsockStarted = true;
    connected = false;
    sessionActive = false;
    return true;
}

bool WINSOCKMGR::Shutdown() {
    // Any running thread is stopped, connected or not: the sockets close next.
    StopReceiveThread();
    if (socketsOpen) CloseSockets();
    // CloseSockets leaves the sockets open when the receive thread could not be stopped. Winsock
    // then stays up too, and the destructor finishes the work after its wait.
    if (!socketsOpen) CleanupWinsock();
    return true;
}

// Makes one pair of sockets, unbound, and refuses if a pair is already open. On failure it also
// ends Winsock for this object, so Init has to run again before another attempt.
bool WINSOCKMGR::CreateSockets(DWORD localAddress) {
    if (socketsOpen) return false;
    localSocketCount = 0;
    localAddresses[0] = localAddress;
    char text[20];
    FormatAddress(localAddress, text, sizeof text);
    LogMessage("WINSOCKMGR : Socket created on %i", static_cast<int>(localAddress));
    LogMessage("Std HostIP : %s", text);
    const SOCKET sendSocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (sendSocket == INVALID_SOCKET) {
        LogWinsockError(WSAGetLastError());
        CleanupWinsock();
        LogMessage("WINSOCKMGR : Init send socket failed");
        return false;
    }
    const SOCKET receiveSocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (receiveSocket == INVALID_SOCKET) {
        LogWinsockError(WSAGetLastError());
        // The first socket is not yet recorded in the arrays, so CloseSockets could not find it;
        // it has to be closed by hand.
        closesocket(sendSocket);
        CleanupWinsock();
        LogMessage("WINSOCKMGR : Init receive socket failed");
        return false;
    }
    // A burst of guaranteed messages arrives faster than one poll takes it: the system's
    // default queue drops datagrams on loopback. The system may cap the size asked for.
    for (const SOCKET s : {sendSocket, receiveSocket}) {
        for (const int name : {SO_RCVBUF, SO_SNDBUF}) {
            const int bytes = SocketBufferBytes;
            if (setsockopt(s, SOL_SOCKET, name, reinterpret_cast<const char*>(&bytes), sizeof bytes) == SOCKET_ERROR)
                LogMessage("WINSOCKMGR : socket buffer of %i bytes refused (%i)", bytes, WSAGetLastError());
        }
    }
    // The pair is published only when both sockets exist. From here localSocketCount is what lets
    // sends and receives through.
    sockets->sendSockets[0] = sendSocket;
    sockets->receiveSockets[0] = receiveSocket;
    localSocketCount = 1;
    socketsOpen = true;
    return true;
}

void WINSOCKMGR::CleanupWinsock() {
    if (!winsockStarted) return;
    WSACleanup();
    winsockStarted = false;
}

// Puts the receive socket on the given port and the send socket on the next one: 5000 gives 5000
// and 5001. With port 0 the system picks both. A failure leaves the sockets open, and the callers
// close them.
bool WINSOCKMGR::BindSockets(int port) {
    for (int i = 0; i < localSocketCount; ++i) {
        sockaddr_in at = ConnectionMgrSockaddr(localAddresses[i], static_cast<DWORD>(port));
        LogMessage("WINSOCKMGR : Bind recv socket HostIP %i, Addr:%i, Port:%i", i, static_cast<int>(localAddresses[i]),
                   port);
        if (bind(sockets->receiveSockets[i], reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
            LogWinsockError(WSAGetLastError());
            LogMessage("WINSOCKMGR : Bind recv socket failed, Addr %i  Port:%i", static_cast<int>(localAddresses[i]),
                       port);
            return false;
        }
        sockaddr_in bound{};
        int boundLength = sizeof bound;
        // With port 0 the real number is known only after the bind, so it is read back. The wake
        // datagram of StopReceiveThread is addressed to it.
        if (getsockname(sockets->receiveSockets[i], reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0)
            boundReceivePort = ntohs(bound.sin_port);
        else
            boundReceivePort = static_cast<DWORD>(port);

        const int sendPort = port == 0 ? 0 : port + 1;
        at = ConnectionMgrSockaddr(localAddresses[i], static_cast<DWORD>(sendPort));
        LogMessage("WINSOCKMGR : Bind send socket HostIP %i, Addr:%i, Port:%i", i, static_cast<int>(localAddresses[i]),
                   sendPort);
        if (bind(sockets->sendSockets[i], reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
            LogWinsockError(WSAGetLastError());
            LogMessage("WINSOCKMGR : Bind socket failed, Addr %i Port:%i", static_cast<int>(localAddresses[i]),
                       sendPort);
            return false;
        }
        boundLength = sizeof bound;
        if (getsockname(sockets->sendSockets[i], reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0)
            boundSendPort = ntohs(bound.sin_port);
        else
            boundSendPort = static_cast<DWORD>(sendPort);
    }
    // Entry 0 stands for this side itself, which is why every search for peers or free entries
    // starts at 1.
    Station(0).address = localAddresses[0];
    Station(0).port = boundReceivePort;
    return true;
}

// Switches the receive sockets only. Since SendLocked also sends through them, the mode holds for
// outgoing datagrams as well. A failure on one socket is logged and the others are still tried.
bool WINSOCKMGR::SetBlocking(bool blocking) {
    bool ok = true;
    for (int i = 0; i < localSocketCount; ++i) {
        u_long argument = blocking ? 0 : 1;
        if (ioctlsocket(sockets->receiveSockets[i], FIONBIO, &argument) != 0) {
            LogWinsockError(WSAGetLastError());
            LogMessage("WINSOCKMGR : Set to nonblocking failed (socket %i)", i);
            ok = false;
        }
    }
    return ok;
}

void WINSOCKMGR::CloseSockets() {
    // The receive thread itself may close the sockets, as it cannot be inside a receive at that
    // moment. Everyone else has to wait until it has ended. Callers can tell from socketsOpen
    // whether the close took place.
    if (threadRunning && !OnReceiveThread()) {
        // A thread past its stop budget may still be inside a receive on them.
        LogMessage("WINSOCKMGR : sockets kept open for the running receive thread");
        return;
    }
    for (int i = 0; i < localSocketCount; ++i) {
        for (SOCKET* s : {&sockets->sendSockets[i], &sockets->receiveSockets[i]}) {
            if (*s == INVALID_SOCKET) continue;
            if (closesocket(*s) != 0) {
                LogWinsockError(WSAGetLastError());
                LogMessage("WINSOCKMGR : Close Socket failed");
            }
            *s = INVALID_SOCKET;
        }
    }
    // A count of 0 turns later sends and receives into plain failures instead of calls on closed
    // handles.
    localSocketCount = 0;
    socketsOpen = false;
}

// --- the receive thread ---

bool WINSOCKMGR::StartReceiveThread(const char* failureLine) {
    if (threadRunning) {
        LogMessage("WINSOCKMGR : the previous receive thread is still running");
        return false;
    }
    // A thread that ended by itself, after a goodbye from the host for instance, still leaves its
    // record behind; it is cleared before the record is used again.
    if (receiveThread.handle) StopThread(&receiveThread, ThreadStopBudgetMs);
    stopFlag = 0;
    ResetEvent(threadEnded);
    // Set before the thread starts, because the thread clears it as its last act. Set afterwards,
    // it could overwrite the false of a thread that had already ended, and the destructor would
    // wait forever.
    threadRunning = true;
    StartThread(&receiveThread, ConnectionMgrThreadEntry, this, "rcv thread", 0);
    if (!receiveThread.handle) {
        threadRunning = false;
        LogMessage(failureLine, static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

bool WINSOCKMGR::OnReceiveThread() const {
    // The running flag is checked as well because the system reuses thread ids: the id of an ended
    // thread may later belong to an unrelated caller.
    return threadRunning && receiveThreadId.load() == GetCurrentThreadId();
}

// Asks the thread to end and waits for it within a time budget. There are three outcomes: called
// on the thread itself it just sets the flag, a stop in time clears the record, and a late one
// marks the thread as abandoned, after which further calls return at once while it runs.
void WINSOCKMGR::StopReceiveThread() {
    if (!threadRunning && !receiveThread.handle) return;
    if (OnReceiveThread()) {
        // The thread ends itself when the datagram in hand is done.
        stopFlag = 1;
        return;
    }
    // Given up before: it ends at its next look at the stop flag, and the
    // destructor waits for that.
    if (threadAbandoned && threadRunning) return;
    if (threadRunning) {
        // The flag must be set before the wake datagram goes out; otherwise the thread could wake,
        // find no request to stop and block again.
        stopFlag = 1;
        if (localSocketCount > 0) {
            // Wakes a receive that blocks; to loopback when bound on the any-address.
            const DWORD self = localAddresses[localSocketCount - 1];
            const BYTE wake = 0;
            SendTo(self != INADDR_ANY ? self : htonl(INADDR_LOOPBACK), boundReceivePort, &wake, 1);
        }
    }
    if (StopThread(&receiveThread, ThreadStopBudgetMs)) {
        threadAbandoned = false;
        return;
    }
    // The record stays for the thread's block; the sockets and buffers stay too.
    threadAbandoned = true;
    LogMessage("WNSOCKMGR :  rcv thread terminated");
}

void WINSOCKMGR::WaitForAbandonedThread() {
    // The loop tests threadRunning rather than the event, because the thread sets the event first
    // and clears the flag last. Ending on the event alone could free the object just before that
    // final write. The wake is sent again each round since a datagram may be lost.
    for (int round = 0; threadRunning; ++round) {
        if (WaitForSingleObject(threadEnded, ThreadStopBudgetMs) == WAIT_OBJECT_0) continue;
        if (round == 0) LogMessage("WINSOCKMGR : waiting for the receive thread to end");
        if (localSocketCount > 0) {
            const BYTE wake = 0;
            const DWORD self = localAddresses[localSocketCount - 1];
            SendTo(self != INADDR_ANY ? self : htonl(INADDR_LOOPBACK), boundReceivePort, &wake, 1);
        }
    }
}

void WINSOCKMGR::ThreadReceive() {
    // Recorded before the first datagram is handled, because a handler may call StopReceiveThread,
    // which has to recognise its own thread instead of waiting for itself.
    receiveThreadId = GetCurrentThreadId();
    while (stopFlag == 0) {
        int length = 0;
        DWORD address = 0, port = 0;
        const Received got = ReceiveDatagram(&length, &address, &port);
        // The flag is checked again after the receive, so the wake datagram ends the loop and is
        // not dispatched.
        if (stopFlag != 0) break;
        if (got == Received::Datagram) DispatchDatagram(address, port, receiveBuffer.get(), length, 1);
        // Only an empty socket or a failure waits: junk is dropped and the next read at once.
        Sleep(got == Received::Datagram || got == Received::Junk ? 0 : 1);
    }
    // The flag is cleared first, then the event set, then threadRunning cleared. As soon as
    // threadRunning is false, a waiting destructor may free the object.
    stopFlag = 0;
    SetEvent(threadEnded);
    threadRunning = false;  // the last touch of this object
}

// --- receiving ---

WINSOCKMGR::Received WINSOCKMGR::ReceiveDatagram(int* length, DWORD* address, DWORD* port) {
    // This also covers sockets that were closed in the meantime; the thread then sleeps a
    // millisecond and looks at its stop flag again.
    if (localSocketCount <= 0) return Received::Failed;
    int index = 0;
    if (localSocketCount > 1) {
        LogMessage("Receive from %i", localSocketCount);
        fd_set ready;
        for (;;) {
            // select overwrites the set with the sockets that are ready, so it is rebuilt for
            // every attempt.
            FD_ZERO(&ready);
            int highest = 0;
            for (int i = 0; i < localSocketCount; ++i) {
                FD_SET(static_cast<int>(sockets->receiveSockets[i]), &ready);
                highest = std::max(highest, static_cast<int>(sockets->receiveSockets[i]));
            }
            const int count = select(highest + 1, &ready, nullptr, nullptr, nullptr);
            if (count >= 0) {
                LogMessage("Received %i", count);
                break;
            }
            LogWinsockError(WSAGetLastError());
            LogMessage("WINSOCKMGR : select sockets failed!");
            Sleep(100);
            if (stopFlag != 0) return Received::Nothing;
        }
        // Takes the first socket that is ready. The search stops at the last index, so index stays
        // in range even if no socket is marked. With several ready, the others wait for the next
        // call.
        while (index < localSocketCount - 1 && !FD_ISSET(static_cast<int>(sockets->receiveSockets[index]), &ready))
            ++index;
    }
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int received = ScrambledRecvFrom(sockets->receiveSockets[index], reinterpret_cast<char*>(receiveBuffer.get()),
                                           ReceiveBufferSize, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        // On a non-blocking socket this is the normal sign that the queue is empty, so it is not
        // logged.
        if (error == WSAEWOULDBLOCK) return Received::Nothing;
        LogWinsockError(error);
        LogMessage("@WWINSOCKMGR : Receive from failed");
        return Received::Failed;
    }
    if (received <= 0) {
        if (emptyLine.Allow(timeGetTime())) LogMessage("@WWINSOCKMGR : Receive 0 Buffer");
        return Received::Junk;
    }
    if (localSocketCount > 1) LogMessage("Received Bytes %i", received);
    *length = received;
    *address = from.sin_addr.s_addr;
    *port = ntohs(from.sin_port);
    return Received::Datagram;
}

int WINSOCKMGR::PollDatagrams_(int flags) {
    int handled = 0;
    // The bound keeps a steady stream of datagrams from holding the caller. The loop otherwise
    // ends at an empty queue, which takes a non-blocking socket; on a blocking one it would wait
    // for the next datagram.
    while (handled < PollDatagrams) {
        int length = 0;
        DWORD address = 0, port = 0;
        const Received got = ReceiveDatagram(&length, &address, &port);
        if (got == Received::Junk) {
            ++handled;  // dropped; junk counts against the poll's share so that a flood cannot hold it
            continue;
        }
        if (got != Received::Datagram) break;
        ++handled;
        DispatchDatagram(address, port, receiveBuffer.get(), length, flags);
    }
    return handled;
}

bool WINSOCKMGR::Poll(BYTE) {
    // While the receive thread runs, it alone reads into receiveBuffer. A poll beside it would
    // overwrite a datagram still being handled.
    if (!sessionActive || threadRunning) return false;
    PollDatagrams_(1);
    return true;
}

void WINSOCKMGR::DispatchDatagram(DWORD address, DWORD port, BYTE* data, int length, int flags) {
    // Peers send from the port they receive on, so that port names the station.
    int station = -1;
    for (int i = 0; i < stationCapacity; ++i) {
        if (Station(i).address == address && Station(i).port == port) {
            station = i;
            break;
        }
    }
    // Entry 0 is this side, so its own datagrams are dropped. An unknown sender goes on with
    // station -1, because a join request or a discovery reply comes from an address that is not in
    // the table yet.
    if (station == 0) {
        if (unknownStationLine.Allow(timeGetTime()))
            LogMessage("WINSOCKMGR : Message received for unknown station, %i", length > 0 ? data[0] : 0);
        return;
    }
    HandleDirectDatagram(station, address, port, data, length, flags);
}

// Bit 1 of flags marks a datagram that belongs to a session, bit 2 one that arrives during a
// search. In the handshake a joiner sends 1 with a challenge, the host answers 2 with twice that
// value, the joiner returns 3 with four times it, and the host closes with 4 and the station
// number. All of it is modulo 256: a challenge of 200 comes back as 144 and then as 32.
void WINSOCKMGR::HandleDirectDatagram(int station, DWORD address, DWORD port, BYTE* data, int length, int flags) {
    if (length <= 0) return;
    if (station > 0) {
        // Any datagram from a known peer counts as a sign of life, whatever its kind, and sets
        // back the count that CheckStations raises.
        Station(station).lastHeard = timeGetTime();
        Station(station).missedAlives = 0;
    }
    const bool session = (flags & 1) != 0;
    const bool discovery = (flags & 2) != 0;
    switch (data[0]) {
    case 1:
        // The test for a negative station keeps a peer that is already in the table from taking a
        // second entry.
        if (hostMode && session && length == 2 && station < 0) {
            // Entry 0 is this side itself; a new peer takes the first free one after it.
            int free = -1;
            for (int i = 1; i < stationCapacity && free < 0; ++i)
                if (Station(i).address == 0) free = i;
            // A full table gives no answer at all; the joiner then runs into its own time limit.
            if (free < 0) return;
            Station(free).address = address;
            Station(free).port = port;
            Station(free).challenge = data[1];
            Station(free).state = CONNSTATION::Connecting;
            Station(free).lastHeard = timeGetTime();
            Station(free).missedAlives = 0;
            BYTE reply[10] = {2, static_cast<BYTE>(data[1] * 2)};
            ConnectionMgrPutU32(reply + 2, address);
            ConnectionMgrPutU32(reply + 6, port);
            SendTo(address, port, reply, sizeof reply);
        }
        return;
    case 2:
        // The host's reply carries the sender's address behind the two bytes checked.
        if (length < 2) return;
        if (discovery) {
            // The doubled challenge ties the answer to this search; a reply to an earlier probe
            // most likely carries another value and is ignored. The host is then asked for its
            // description with kind 5.
            if (data[1] != static_cast<BYTE>(probeChallenge * 2)) return;
            if (localSocketCount > 1 && length >= 3) ValidateOwnIP(data[2]);
            const BYTE ask = 5;
            SendTo(address, port, &ask, 1);
        } else if (session && !hostMode && station == 1) {
            if (data[1] != static_cast<BYTE>(Station(1).challenge * 2)) return;
            if (localSocketCount > 1 && length >= 3) ValidateOwnIP(data[2]);
            Station(1).state = CONNSTATION::Connected;
            const BYTE reply[2] = {3, static_cast<BYTE>(Station(1).challenge * 4)};
            SendTo(address, port, reply, sizeof reply);
        }
        return;
    case 3:
        if (hostMode && session && length == 2 && station >= 1) {
            if (static_cast<BYTE>(Station(station).challenge * 4) != data[1]) return;
            // A repeated answer (the joiner asks more than once) is answered again
            // but admits the station only once.
            const bool admitted = Station(station).state == CONNSTATION::Connected;
            Station(station).state = CONNSTATION::Connected;
            BYTE reply[10] = {4, StationByte(station)};
            ConnectionMgrPutU32(reply + 2, address);
            ConnectionMgrPutU32(reply + 6, port);
            SendTo(address, port, reply, sizeof reply);
            BYTE number = StationByte(station);
            if (!admitted) Notify(NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED, &number, 1);
        }
        return;
    case 4:
        if (!hostMode && session && length >= 2 && station == 1 && Station(1).state == CONNSTATION::Connected) {
            // exchange returns the previous value, so the receiver hears of the connection once
            // even if the host's answer arrives again.
            const bool already = connected.exchange(true);
            ownStationId = data[1];
            if (!already) Notify(NETMESSAGEOBJECTNOTIFY_CONNECTED, nullptr, 0);
        }
        return;
    case 5:
        if (hostMode && session) {
            // Sized for the longest description that SetData lets through. Without a description
            // the reply is the kind byte alone.
            BYTE reply[1 + WINSOCKSESSION::MaxData] = {6};
            int size = 0;
            if (sessionDesc) {
                const BYTE* bytes = sessionDesc->GetData(&size);
                std::memcpy(reply + 1, bytes, static_cast<std::size_t>(size));
            }
            SendTo(address, port, reply, 1 + size);
        }
        return;
    case 6:
        if (discovery && discovered) {
            // The probes go out in several turns and a host may answer each one, so a host is
            // listed once per address.
            for (const auto& known : *discovered)
                if (known->address == address) return;
            auto found = std::make_unique<WINSOCKSESSION>(address, port);
            // The description starts behind the kind byte. A datagram of length 1 gives length 0,
            // which SetData stores as empty.
            found->SetData(length - 1, data + 1);
            discovered->push_back(std::move(found));
        }
        return;
    case 8:
        if (!session) return;
        if (hostMode) {
            if (station < 1) return;
            Station(station).state = CONNSTATION::Disconnected;
            // Clearing the address frees the entry for the next join and stops later datagrams of
            // this peer from matching it.
            Station(station).address = 0;
            BYTE number = StationByte(station);
            Notify(NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED, &number, 1);
        } else {
            if (station < 1) return;  // a stranger cannot end the session
            Notify(NETMESSAGEOBJECTNOTIFY_DISCONNECTED, nullptr, 0);
            // When this runs on the receive thread, the call merely sets the stop flag; the thread
            // leaves its loop after this datagram.
            StopReceiveThread();
            connected = false;
            Station(station).state = CONNSTATION::Disconnected;
            Station(station).address = 0;
        }
        return;
    case 9: {
        // Answered for any sender, known or not. The kind 10 that goes back counts at the other
        // end as a sign of life.
        const BYTE reply = 10;
        SendTo(address, port, &reply, 1);
        return;
    }
    case 10:
        if (station >= 1) Station(station).missedAlives = 0;
        return;
    default:
        // The pointer is loaded once, so the null test and the call below see the same receiver
        // even if another thread replaces it.
        NETMESSAGEOBJECT* target = receiver.load();
        if (data[0] >= 15 && station >= 1 && target) {
            // Undoes the shift made by SendPacket: a message whose first byte is 1 travels as 16
            // and arrives as 1 again. This keeps messages apart from the protocol's own kinds
            // below 15. The change is made in the receive buffer itself, and the message points
            // into it, so its bytes last until the next receive.
            data[0] = static_cast<BYTE>(data[0] - 15);
            NETMESSAGE message{length, data, StationByte(station)};
            target->NetUpdate(StationByte(station), &message);
        }
        return;
    }
}

void WINSOCKMGR::Notify(BYTE event, void* data, int size) {
    if (NETMESSAGEOBJECT* target = receiver.load()) target->Notify(event, data, size);
}

// --- sending ---

bool WINSOCKMGR::SendTo(DWORD address, DWORD port, const BYTE* data, int length) {
    if (localSocketCount <= 0 || length <= 0) return false;
    return SendLocked(EverySocket, address, port, data, length);
}

bool WINSOCKMGR::SendToSpecific(int index, DWORD address, DWORD port, const BYTE* data, int length) {
    if (index < 0 || index >= localSocketCount || length <= 0) return false;
    return SendLocked(index, address, port, data, length);
}

bool WINSOCKMGR::SendLocked(int index, DWORD address, DWORD port, const BYTE* data, int length) {
    const bool every = index == EverySocket;
    bool ok = true;
    EnterCriticalSection(sendLock, __FILE__, __LINE__);
    try {
        const sockaddr_in to = ConnectionMgrSockaddr(address, port);
        // The count is read under the lock: ValidateOwnIP changes it.
        const int first = every ? 0 : index;
        const int end = every ? localSocketCount : index + 1;
        for (int i = first; i < end; ++i) {
            // Datagrams leave through the receive socket, so the peer sees the port on which this
            // side listens and can answer it directly. sendBuffer is shared by all senders,
            // another reason for holding the lock here.
            const int sent = ScrambledSendTo(sockets->receiveSockets[i], reinterpret_cast<const char*>(data), length, 0,
                                             reinterpret_cast<const sockaddr*>(&to), sizeof to, sendBuffer);
            if (sent != length) {
                const int error = sent < 0 ? WSAGetLastError() : 0;
                // A dead peer fails every send: its two lines once a second.
                if (sendFailedLine.Allow(timeGetTime())) {
                    if (sent < 0) LogWinsockError(error);
                    if (every && localSocketCount == 1)
                        LogMessage("WINSOCKMGR : Send Msg failed");
                    else
                        LogMessage("WINSOCKMGR : Send Msg failed (Socket %i)", i);
                }
                ok = false;
            }
        }
    } catch (...) {
        LogMessage(every ? "GAMENETMGR : Fatal error in send msg" : "GAMENETMGR : Fatal error in sendmsgspecific");
        ok = false;
    }
    LeaveCriticalSection(sendLock, __FILE__, __LINE__);
    return ok;
}

bool WINSOCKMGR::SendPacket(int station, NETMESSAGE* message) {
    if (!message || !message->data || message->length <= 0) return false;
    if (hostMode && station == 255) {
        // The shift is made once, in the caller's own buffer, and serves all the sends below. The
        // byte is not restored, so passing the same message again would shift it twice.
        message->data[0] = static_cast<BYTE>(message->data[0] + 15);
        bool ok = true;
        // Number 255 means everyone, so the loop stops before that entry. GetStationAddress gives
        // 0 for a station that is not connected, which skips it. One failed send does not stop the
        // others.
        for (int i = 1; i < std::min(stationCapacity, 255); ++i) {
            const DWORD address = GetStationAddress(i);
            if (address != 0 && !SendTo(address, Station(i).port, message->data, message->length)) ok = false;
        }
        return ok;
    }
    // A joiner has a single peer, the host in entry 1, so sending to everyone means sending to it.
    if (station == 255) station = 1;
    if (station < 0 || station >= stationCapacity) return false;
    const DWORD address = Station(station).address;
    if (address == 0) return false;
    const DWORD port = Station(station).state == CONNSTATION::Connected ? Station(station).port.load() : 0;
    message->data[0] = static_cast<BYTE>(message->data[0] + 15);
    return SendTo(address, port, message->data, message->length);
}

// --- stations and sessions ---

DWORD WINSOCKMGR::GetStationAddress(int station) {
    if (station < 0 || station >= stationCapacity) return 0;
    // A peer still in the handshake is reported as having no address, which keeps messages for
    // everyone away from it.
    return Station(station).state == CONNSTATION::Connected ? Station(station).address.load() : 0;
}

BYTE WINSOCKMGR::GetStationState(int station) const {
    if (station < 0 || station >= stationCapacity) return CONNSTATION::Free;
    return Station(station).state;
}

BYTE WINSOCKMGR::GetMissedAlives(int station) const {
    if (station < 0 || station >= stationCapacity) return 0;
    return Station(station).missedAlives;
}

void WINSOCKMGR::FlushRepeatedLines(DWORD now, bool force) {
    emptyLine.Flush(now, force);
    unknownStationLine.Flush(now, force);
    sendFailedLine.Flush(now, force);
}

// Looks for silent peers, in one station if the number is valid and otherwise in all; -1 is a way
// to ask for all. It has to be called regularly, since nothing else notices a peer that vanished
// without a goodbye.
bool WINSOCKMGR::CheckStations(DWORD now, int station) {
    FlushRepeatedLines(now, false);
    const int first = station >= 0 && station < stationCapacity ? station : 0;
    const int last = station >= 0 && station < stationCapacity ? station : stationCapacity - 1;
    for (int i = first; i <= last; ++i) {
        CONNSTATION& entry = Station(i);
        if (entry.state != CONNSTATION::Connected) continue;
        const DWORD heard = entry.lastHeard;
        // The receiving thread may stamp a datagram after the caller read its clock.
        const auto distance = static_cast<std::int32_t>(now - heard);
        if (distance <= static_cast<std::int32_t>(SilencePeriodMs)) continue;
        if (!hostMode)
            LogMessage("%s", fmt::format("GAMENETMGR [CheckStations] : Silence time diff of {} greater than threshold {}. "
                                         "Time: {} AktTime: {} Missed Alives: {}",
                                         distance, SilencePeriodMs, heard, now, entry.missedAlives.load())
                                 .c_str());
        // Each silent period raises the count by one and restarts the clock, so a peer is dropped
        // at the first silent period after the count has reached MaxMissedAlives. One datagram in
        // between sets the count back to 0.
        if (entry.missedAlives >= MaxMissedAlives) {
            LogMessage("%s", fmt::format("GAMENETMGR [CheckStations] : No alives or packets received for station {} "
                                         "(num {}) in {} ms. Killing connection",
                                         entry.address.load(), i, 30000)
                                 .c_str());
            entry.state = CONNSTATION::Disconnected;
            entry.address = 0;
            if (hostMode) {
                BYTE number = StationByte(i);
                Notify(NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED, &number, 1);
            } else {
                connected = false;
                Notify(NETMESSAGEOBJECTNOTIFY_DISCONNECTED, nullptr, 0);
            }
            continue;
        }
        BYTE number = StationByte(i);
        Notify(NETMESSAGEOBJECTNOTIFY_CHECKALIVE, &number, 1);
        // lastHeard now holds the time of this miss rather than of a datagram, so the next miss
        // takes another full period. Without it every call would count a miss, and the peer would
        // be gone within a few calls.
        entry.lastHeard = now;
        entry.missedAlives = static_cast<BYTE>(entry.missedAlives + 1);
        if (!hostMode)
            LogMessage("%s", fmt::format("GAMENETMGR [CheckStations] : Missed alives set to {}. Ack time reset set to {}",
                                         entry.missedAlives.load(), now)
                                 .c_str());
    }
    return true;
}

bool WINSOCKMGR::Close() {
    if (!sessionActive) return false;
    if (connected) {
        // The goodbye goes out first, while the table still holds the addresses and the sockets
        // are open. It is sent once and not confirmed; a peer that misses it finds out through
        // CheckStations.
        const BYTE goodbye = 8;
        for (int i = 1; i < stationCapacity; ++i)
            if (Station(i).state == CONNSTATION::Connected && Station(i).address != 0)
                SendTo(Station(i).address, Station(i).port, &goodbye, 1);
    }
    // The thread first: it reads the mode and the table.
    StopReceiveThread();
    hostMode = false;
    for (int i = 0; i < stationCapacity; ++i) Station(i).Clear();
    sessionDesc.reset();
    connected = false;
    sessionActive = false;
    CloseSockets();
    ownStationId = 0;
    return true;
}

bool WINSOCKMGR::SetSessionDesc(int length, const BYTE* data) {
    // A base-class join drops the description, so a joined peer gets false here. A host may
    // replace it at any time during the session, and the next query is answered with the new
    // bytes.
    if (!sessionDesc) return false;
    sessionDesc->SetData(length, data);
    return true;
}

std::unique_ptr<WINSOCKSESSION> WINSOCKMGR::CreateSessionDesc(DWORD address, DWORD port) {
    return std::make_unique<WINSOCKSESSION>(address, port);
}

bool WINSOCKMGR::ValidateOwnIP(int index) {
    // The index comes from a received datagram, so it is checked against the sockets that are
    // really open.
    if (index >= localSocketCount || index < 0) {
        LogMessage("WINSOCKMGR : validate own IP: received ID too high own:%i rcv:%i", localSocketCount, index);
        return false;
    }
    bool ok = true;
    EnterCriticalSection(sendLock, __FILE__, __LINE__);
    try {
        LogMessage("VALID IP received %i", index);
        // Moves the chosen pair to slot 0 and closes the rest. With three pairs and index 2, pairs
        // 0 and 2 change places, then slots 1 and 2 are closed and the count becomes 1. The lock
        // keeps SendLocked from walking the arrays in between.
        std::swap(sockets->sendSockets[0], sockets->sendSockets[index]);
        std::swap(sockets->receiveSockets[0], sockets->receiveSockets[index]);
        std::swap(localAddresses[0], localAddresses[index]);
        for (int i = 1; i < localSocketCount; ++i) {
            for (SOCKET* s : {&sockets->sendSockets[i], &sockets->receiveSockets[i]}) {
                if (*s != INVALID_SOCKET && closesocket(*s) != 0) {
                    LogWinsockError(WSAGetLastError());
                    LogMessage("WINSOCKMGR : Close Socket failed");
                }
                *s = INVALID_SOCKET;
            }
        }
        localSocketCount = 1;
        LogMessage("Good IP found %i %i", static_cast<int>(localAddresses[0]), index);
    } catch (...) {
        LogMessage("Fatal error in validate own IP");
        ok = false;
    }
    LeaveCriticalSection(sendLock, __FILE__, __LINE__);
    return ok;
}

// Starts a session as host, with a receive thread in every case, so Poll returns false for as long
// as that thread runs. Port 0 lets the system choose. An earlier session is closed first.
bool WINSOCKMGR::OpenSession(NETMESSAGEOBJECT* newReceiver, const BYTE* description, int length, int port) {
    if (sessionActive) Close();
    if (socketsOpen) CloseSockets();
    receiver = newReceiver;
    hostMode = true;
    // The description has to be in place before the thread starts, because a query can arrive at
    // once.
    sessionDesc = std::make_unique<WINSOCKSESSION>();
    sessionDesc->SetData(length, description);
    if (!CreateSockets(INADDR_ANY)) return false;
    if (!BindSockets(port)) {
        CloseSockets();
        return false;
    }
    threadMode = true;
    if (!StartReceiveThread("WINSOCKMGR : Thread Creation Failed : ErrorCode %i\n")) {
        CloseSockets();
        return false;
    }
    // A host counts as connected from the start, with no peer yet. Close looks at this flag before
    // it sends its goodbyes.
    connected = true;
    sessionActive = true;
    return true;
}

// Bit 1 of flags makes the call wait for the handshake, bit 2 asks for a receive thread. Without
// bit 1 the call returns true once the requests are sent, and the receiver learns the outcome
// through Notify. Without bit 2 the caller has to poll.
bool WINSOCKMGR::JoinSession(NETMESSAGEOBJECT* newReceiver, NETSESSION* session, int localPort, int flags) {
    receiver = newReceiver;
    hostMode = false;
    if (sessionActive) Close();
    if (socketsOpen) CloseSockets();
    auto* description = dynamic_cast<WINSOCKSESSION*>(session);
    if (!description) {
        LogMessage("WINSOCKMGR : Join without a session description");
        return false;
    }
    if (!CreateSockets(INADDR_ANY)) return false;
    threadMode = (flags & 2) != 0;
    if (!BindSockets(localPort)) {
        CloseSockets();
        return false;
    }
    // The waiting handshake empties the queue with PollDatagrams_, which on a blocking socket
    // would hang after the last datagram.
    if ((flags & 1) && !SetBlocking(false)) LogMessage("WINSOCKMGR : Set to nonblocking failed");
    sessionDesc.reset();
    const BYTE challenge = static_cast<BYTE>(crt::rand());
    const BYTE request[2] = {1, challenge};
    CONNSTATION& server = Station(1);
    // The entry is filled before the first request leaves, because the reply is accepted only from
    // the address and port stored here and checked against this challenge.
    server.address = description->address;
    server.port = description->port;
    server.state = CONNSTATION::Connecting;
    server.challenge = challenge;
    server.lastHeard = timeGetTime();
    server.missedAlives = 0;
    connected = false;
    sessionActive = true;  // the handshake's datagrams need the session
    if (flags & 1) {
        const DWORD start = timeGetTime();
        // Sends the request up to ten times, at most 2 seconds in all. The subtraction of two
        // unsigned times stays right when the clock wraps.
        for (int turn = 0; turn < 10 && !connected && timeGetTime() - start < 2000; ++turn) {
            SendTo(description->address, description->port, request, sizeof request);
            // Up to 200 ms for an answer; each datagram that comes is handled.
            for (int wait = 0; wait < 8 && !connected; ++wait) {
                fd_set readable;
                FD_ZERO(&readable);
                FD_SET(static_cast<int>(sockets->receiveSockets[0]), &readable);
                timeval timeout{0, 25000};
                if (select(static_cast<int>(sockets->receiveSockets[0]) + 1, &readable, nullptr, nullptr, &timeout) <= 0)
                    continue;
                PollDatagrams_(1);
            }
        }
        // The receive thread is meant to sleep inside its receive, so the socket goes back to
        // blocking. A polled session is switched to non-blocking again at the end.
        if (!SetBlocking(true)) LogMessage("WINSOCKMGR : Set back to blocking failed");
        if (!connected) {
            Close();
            return false;
        }
    } else {
        // Nothing waits for an answer here, so the request goes out three times in case a datagram
        // is lost.
        for (int i = 0; i < 3; ++i) SendTo(description->address, description->port, request, sizeof request);
    }
    // A join that asked for a receive thread and has none would never hear anything.
    if (threadMode && !StartReceiveThread("WINSOCKMGR : Thread Creation Failed : ErrorCode %i\n")) {
        Close();
        return false;
    }
    if (!threadMode && !SetBlocking(false)) LogMessage("WINSOCKMGR : Set to nonblocking failed");
    return true;
}

// Searches for hosts for about 2 seconds, on the given addresses and by broadcast, and hands the
// caller the descriptions found. The result is empty if a session or open sockets are in the way
// or a set-up step fails. The sockets are closed again at the end.
std::vector<std::unique_ptr<WINSOCKSESSION>> WINSOCKMGR::GetSessions(const std::vector<const char*>& hosts) {
    std::vector<std::unique_ptr<WINSOCKSESSION>> found;
    if (sessionActive || socketsOpen) return found;
    if (!CreateSockets(INADDR_ANY)) return found;
    if (!BindSockets(DiscoveryPort)) {
        CloseSockets();
        return found;
    }
    if (!SetBlocking(false)) LogMessage("WINSOCKMGR : Set to nonblocking failed");
    // The probes leave through the receive socket, so that is the one to allow it.
    const int on = 1;
    if (setsockopt(sockets->receiveSockets[0], SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on),
                   sizeof on) != 0) {
        LogWinsockError(WSAGetLastError());
        LogMessage("WINSOCKMGR : Set to Broadcast failed");
    }
    std::vector<DWORD> targets;
    for (const char* host : hosts) {
        const DWORD address = host ? static_cast<DWORD>(inet_addr(host)) : INADDR_NONE;
        if (address == INADDR_NONE)
            LogMessage("WINSOCKMGR : Get Desc skips host %s", host ? host : "(none)");
        else
            targets.push_back(address);
    }
    targets.push_back(INADDR_BROADCAST);
    // The handler for kind 6 adds to the list through this pointer. It has to be reset before the
    // function returns, since the vector it points to is local.
    discovered = &found;
    probeChallenge = static_cast<BYTE>(crt::rand());
    const BYTE probe[2] = {1, probeChallenge};
    const DWORD start = timeGetTime();
    for (int turn = 0; turn < 10 && timeGetTime() - start < 2000; ++turn) {
        for (const DWORD target : targets) {
            LogMessage("WINSOCKMGR : Get Desc Message send");
            SendTo(target, DiscoveryPort, probe, sizeof probe);
        }
        for (int wait = 0; wait < 8; ++wait) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(static_cast<int>(sockets->receiveSockets[0]), &readable);
            timeval timeout{0, 25000};
            if (select(static_cast<int>(sockets->receiveSockets[0]) + 1, &readable, nullptr, nullptr, &timeout) <= 0)
                continue;
            int length = 0;
            DWORD address = 0, port = 0;
            // Flag 2 without flag 1 lets replies 2 and 6 through and keeps join requests out,
            // including this side's own broadcast probes.
            if (ReceiveDatagram(&length, &address, &port) == Received::Datagram)
                DispatchDatagram(address, port, receiveBuffer.get(), length, 2);
        }
    }
    discovered = nullptr;
    if (!SetBlocking(true)) LogMessage("WINSOCKMGR : Set back to blocking failed");
    CloseSockets();
    return found;
}

// --- CLIENTCONMGR ---

CLIENTCONMGR::~CLIENTCONMGR() {
    // The thread runs this class's receive path: it must end while this part lives.
    StopReceiveThread();
    WaitForAbandonedThread();
}

bool CLIENTCONMGR::Init() { return WINSOCKMGR::Init(); }

bool CLIENTCONMGR::Shutdown() { return WINSOCKMGR::Shutdown(); }

// There is no search here: the caller has to bring a description, with the session token in it, to
// JoinSession.
std::vector<std::unique_ptr<WINSOCKSESSION>> CLIENTCONMGR::GetSessions(const std::vector<const char*>&) { return {}; }

DWORD CLIENTCONMGR::GetStationAddress(int station) {
    if (station < 0 || station >= stationCapacity) return 0;
    // Unlike the base class, this gives the address whatever the station's state; after a
    // disconnect it is 0.
    return Station(station).address;
}

bool CLIENTCONMGR::SetSessionDesc(int, const BYTE*) { return false; }

// Joins with a token instead of a challenge. The request is kind 1 followed by the mapped token
// bytes, and the server's kind 4 decides the outcome in HandleDatagram. The flags mean the same as
// in the base class: bit 1 waits for the answer, bit 2 starts a receive thread.
bool CLIENTCONMGR::JoinSession(NETMESSAGEOBJECT* newReceiver, NETSESSION* session, int localPort, int flags) {
    receiver = newReceiver;
    hostMode = false;
    if (sessionActive) Close();
    if (socketsOpen) CloseSockets();
    validated = false;
    connected = false;
    ownStationId = 0;

    // Everything the request needs is checked before a socket is made.
    auto* description = dynamic_cast<WINSOCKSESSION*>(session);
    int tokenLength = 0;
    const BYTE* token = description ? description->GetData(&tokenLength) : nullptr;
    if (!description || tokenLength < TokenLength) {
        LogMessage("@WWINSOCKMGR : Join refused: session token of %i bytes", tokenLength);
        return false;
    }
    if (!CreateSockets(INADDR_ANY)) return false;
    threadMode = (flags & 2) != 0;
    if (!BindSockets(localPort)) {
        CloseSockets();
        return false;
    }
    if ((flags & 1) && !SetBlocking(false)) LogMessage("@WWINSOCKMGR : Set to nonblocking failed");
    // The session keeps its own copy, so the caller may release the description after the call.
    sessionDesc = std::make_unique<WINSOCKSESSION>(description->address, description->port);
    sessionDesc->SetData(tokenLength, token);

    // The answer must be ready before the first request leaves, because HandleDatagram copies it
    // into its reply to the server's kind 4.
    ComputeValidationAnswer(token, validationAnswer);
    BYTE request[RequestLength] = {1};
    for (int i = 0; i < TokenLength; ++i) request[1 + i] = MapSessionTokenByte(token[i], i);

    CONNSTATION& server = Station(1);
    server.address = description->address;
    server.port = description->port;
    // The server counts as Connected at once, so SendPacket uses its port and CheckStations
    // watches it. Whether the join was accepted is told by the connected flag, which is set later
    // by kind 4.
    server.state = CONNSTATION::Connected;
    server.challenge = 0;
    server.lastHeard = timeGetTime();
    server.missedAlives = 0;

    if (flags & 1) {
        const DWORD start = timeGetTime();
        for (int turn = 0; turn < 10 && !connected && timeGetTime() - start < 2000; ++turn) {
            for (int pair = 0; pair < localSocketCount; ++pair) {
                // Tells the server which socket pair this copy came from. HandleDatagram reads the
                // third byte of a kind 4 as such an index when there are several pairs.
                request[9] = static_cast<BYTE>(pair);
                SendToSpecific(pair, server.address, server.port, request, RequestLength);
            }
            // One datagram per turn; the wait for it is at most the turn's 200 ms.
            for (int wait = 0; wait < 8; ++wait) {
                fd_set readable;
                FD_ZERO(&readable);
                FD_SET(static_cast<int>(sockets->receiveSockets[0]), &readable);
                timeval timeout{0, 25000};
                if (select(static_cast<int>(sockets->receiveSockets[0]) + 1, &readable, nullptr, nullptr, &timeout) > 0)
                    break;
            }
            // Reading without looking at the outcome of the wait does no harm: the socket is
            // non-blocking, so an empty queue gives Nothing and the next turn sends again.
            int length = 0;
            DWORD address = 0, port = 0;
            if (ReceiveDatagram(&length, &address, &port) == Received::Datagram)
                DispatchDatagram(address, port, receiveBuffer.get(), length, 1);
        }
        if (!SetBlocking(true)) LogMessage("@WWINSOCKMGR : Set back to blocking failed");
        if (!connected) {
            // Close returns at once without an active session, so the flag is set first to have
            // the table, the description and the sockets cleaned up.
            sessionActive = true;
            Close();
            return false;
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            request[9] = 0;
            SendToSpecific(0, server.address, server.port, request, RequestLength);
        }
    }
    sessionActive = true;
    if (threadMode && !StartReceiveThread("@WGAMENETMGR : Thread Creation Failed : ErrorCode %i\n")) {
        Close();
        return false;
    }
    if (!threadMode && !SetBlocking(false)) LogMessage("@WWINSOCKMGR : Set to nonblocking failed");
    return true;
}

bool CLIENTCONMGR::Poll(BYTE) {
    if (!sessionActive || threadRunning) return false;
    PollDatagrams_(1);
    return true;
}

void CLIENTCONMGR::ThreadReceive() { WINSOCKMGR::ThreadReceive(); }

int CLIENTCONMGR::FindStation(DWORD address, DWORD port) const {
    // The first match decides. Entry 0 is this side, so a match there counts as unknown.
    for (int i = 0; i < stationCapacity; ++i)
        if (Station(i).address == address && Station(i).port == port) return i == 0 ? -1 : i;
    return -1;
}

void CLIENTCONMGR::DispatchDatagram(DWORD address, DWORD port, BYTE* data, int length, int flags) {
    if (length <= 0) return;
    // Free entries hold address 0, so a sender address of 0 is not looked up; it could match one
    // of them.
    const int station = address != 0 ? FindStation(address, port) : -1;
    // Unlike the base class, this drops every unknown sender: a client gets its peer from
    // JoinSession and admits no others.
    if (station < 1) {
        if (unknownStationLine.Allow(timeGetTime()))
            LogMessage("@WWINSOCKMGR : Message received for unknown station, %i", data[0]);
        return;
    }
    HandleDatagram(station, address, port, data, length, flags, 0);
}

// Returns true if the datagram was used; for a message it is the receiver's own result. Kinds
// other than 4, 8 and those from 15 up give false, yet they still refresh the time the station was
// last heard.
bool CLIENTCONMGR::HandleDatagram(int station, DWORD, DWORD, BYTE* data, int length, int flags, int) {
    if (!data || length <= 0 || station < 0 || station >= stationCapacity) return false;
    CONNSTATION& entry = Station(station);
    if (station > 0) {
        entry.lastHeard = timeGetTime();
        entry.missedAlives = 0;
    }
    const BYTE kind = data[0];
    if (kind == 4) {
        if (!(flags & 1) || length < 2) return false;
        entry.state = CONNSTATION::Connected;
        if (localSocketCount > 1) {
            if (length < 3)
                LogMessage("@Wwrong contact validaterep msgsize %i", length);
            else
                ValidateOwnIP(data[2]);
        }
        ownStationId = data[1];
        // The second byte is the station number given to this side, and 0 means none. A nonzero
        // number sets the flags before the receiver is told, so it already finds the session
        // connected. A 0 ends the session only if it had been accepted before; during the join it
        // merely leaves the wait running.
        if (data[1] != 0) {
            connected = true;
            validated = true;
            Notify(NETMESSAGEOBJECTNOTIFY_VALIDATED, nullptr, 0);
        } else if (validated) {
            connected = false;
            validated = false;
            entry.state = CONNSTATION::Disconnected;
            Notify(NETMESSAGEOBJECTNOTIFY_DISCONNECTED, nullptr, 0);
        }
        // Index 4 is the last one read here, so five bytes are enough; the optional bytes 5 and 6
        // below need a length of 7.
        if (length > 4) {
            BYTE muid[4] = {data[1], 0, data[3], data[4]};
            Notify(NETMESSAGEOBJECTNOTIFY_MUID, muid, sizeof muid);
        }
        // Every accepted kind 4 is answered, repeats included. The reply carries the prepared
        // validation answer, the number from the server, and its bytes 5 and 6, or zeros if the
        // datagram was too short for them.
        BYTE answer[AnswerLength] = {3};
        std::memcpy(answer + 1, validationAnswer, sizeof validationAnswer);
        answer[5] = data[1];
        answer[6] = length >= 7 ? data[5] : 0;
        answer[7] = length >= 7 ? data[6] : 0;
        if (entry.address != 0) SendTo(entry.address, entry.port, answer, AnswerLength);
        return true;
    }
    if (kind == 8) {
        if (!(flags & 1)) return false;
        Notify(NETMESSAGEOBJECTNOTIFY_DISCONNECTED, nullptr, 0);
        // Called from the receive thread, this just requests the stop and returns, so the lines
        // below still run on that thread before it ends.
        StopReceiveThread();
        connected = false;
        entry.state = CONNSTATION::Disconnected;
        entry.address = 0;
        return true;
    }
    NETMESSAGEOBJECT* target = receiver.load();
    if (kind >= 15 && target) {
        // Takes away the 15 that SendPacket adds, so 16 becomes 1 for the receiver. The message
        // points into the receive buffer and lasts until the next datagram is read.
        data[0] = static_cast<BYTE>(kind - 15);
        NETMESSAGE message{length, data, StationByte(station)};
        return target->NetUpdate(StationByte(station), &message);
    }
    return false;
}
