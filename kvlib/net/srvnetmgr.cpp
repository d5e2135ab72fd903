/*
 * Carries framed messages between this process and its stations over TCP, for connections made
 * here and for accepted ones. Bytes from a socket pass through TakeBytes to NextMessage, which
 * cuts them into frames, and Deliver treats a frame as a registration step or hands it out as a
 * message. Messages flow only after both ends have walked a shared protocol string. The caller
 * reads stations through Receive, or receive threads pass messages to the receiver. The manager
 * lock guards the station table, the thread lock the threads' lists, a station's lock its send
 * buffer; the manager lock comes first when two are held.
 */
#include "net/srvnetmgr.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "host/configmanager.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/frametick.h"
#include "platform/win32/kernel.h"

// One thread reading up to 64 stations.
struct SRVRECEIVETHREAD {
    // ReceiveLoop puts all sockets of a thread into one fd_set, and a Winsock fd_set holds 64
    // sockets by default.
    static constexpr int MaxSockets = 64;

    // ReceiveEntry is handed just this record, so the way back to the manager has to travel in it.
    SRVNETMGR* manager = nullptr;
    SRVRECEIVETHREAD* self = nullptr;
    THREADRECORD thread;
    int count = 0;  // guarded by the manager's thread lock
    // sockets[i] belongs to stations[i], and only the first count entries are in use. Both arrays
    // must change together under the thread lock.
    SOCKET sockets[MaxSockets] = {};
    SRVSTATION* stations[MaxSockets] = {};
};

namespace {

// First byte of every frame header. A different byte at the place of a header shows that the
// framing of the stream is lost.
constexpr BYTE srvnetmgr_Marker = 0xFE;
// A body that begins with this byte is taken as a registration step even after registration, so
// the body of an ordinary message must not begin with it.
constexpr BYTE srvnetmgr_Registration = 0x80;
constexpr int srvnetmgr_HeaderSize = 3;
constexpr int srvnetmgr_SendBufferOption = 32000;
constexpr DWORD srvnetmgr_ReadWaitMs = 50;
constexpr DWORD srvnetmgr_ListenRetryMs = 2000;
// Serves as the pause of a receive thread without stations and as the select timeout, so it also
// bounds how long a waiting thread takes to notice a stop or a newly attached station.
constexpr int srvnetmgr_ThreadWaitMs = 250;
// Shared with the servers: both ends of a link must walk the same string.
constexpr const char* srvnetmgr_DefaultProtocol = "kelvarastations";

// Address and port are simply added, so different stations can share a key: address 10 with port 5
// and address 11 with port 4 both give 15. Lookups therefore compare the full address as well.
int srvnetmgr_Key(std::uint64_t address) { return static_cast<int>(AddressOfValue(address) + PortOfValue(address)); }

// Match callback for Find: context points to the wanted 64-bit address and data is the station
// pointer that the SRVSTATION constructor stores with SetData.
bool srvnetmgr_SameAddress(void* context, void* data) {
    return data != nullptr && static_cast<SRVSTATION*>(data)->address == *static_cast<const std::uint64_t*>(context);
}

// The log formats print with %i, so an address whose top bit is set appears as a negative number.
int srvnetmgr_Int(std::uint32_t value) { return static_cast<int>(value); }

// The length of a frame header, or false when the bytes are no header.
bool srvnetmgr_ReadHeader(std::span<const std::byte> header, std::uint16_t& length) {
    // Cleared first, so a refused header leaves 0 and not the caller's old value.
    length = 0;
    if (header.size() < static_cast<std::size_t>(srvnetmgr_HeaderSize) ||
        std::to_integer<BYTE>(header[0]) != srvnetmgr_Marker)
        return false;
    // The low byte comes first: the header FE 2C 01 gives 0x2C + 0x01 * 256 = 300. The length
    // counts the body without the three header bytes.
    length = static_cast<std::uint16_t>(std::to_integer<unsigned>(header[1]) | std::to_integer<unsigned>(header[2]) << 8);
    return true;
}

// Counterpart of srvnetmgr_ReadHeader. out must have room for three bytes; this is not checked
// here.
void srvnetmgr_WriteHeader(std::span<std::byte> out, std::uint16_t length) {
    out[0] = std::byte{srvnetmgr_Marker};
    out[1] = static_cast<std::byte>(length & 0xFF);
    out[2] = static_cast<std::byte>(length >> 8);
}

}  // namespace

// A registered setting is returned as it stands, even if it is too short for Init to accept. The
// default is used only when the setting is not registered at all.
std::string GetLinkProtocol() {
    const ConfigImpl* setting = GetConfigManager()->Find("net.linkprotocol");
    if (setting == nullptr) {
        LogMessage("@ESRVNETMGR : Setting net.linkprotocol is not registered");
        return srvnetmgr_DefaultProtocol;
    }
    return *setting->GetValueText();
}

// Takes over the socket. expected is the protocol position whose character the peer has to send
// first: 0 for accepted connections, 1 for those made by Connect.
SRVSTATION::SRVSTATION(std::uint64_t peer, std::unique_ptr<NETSOCKET> netSocket, std::int16_t expected)
    : expectedPosition(expected),
      socket(std::move(netSocket)),
      reassembly(new BYTE[BufferSize]),
      sendBuffer(new BYTE[BufferSize]()),
      address(peer) {
    InitCriticalSection(&stationLock);
    key = srvnetmgr_Key(peer);
    // Both match callbacks rely on this pointer: srvnetmgr_SameAddress reads the address through
    // it, and DeleteStation compares it with the station itself.
    SetData(this);
}

SRVSTATION::~SRVSTATION() {
    // Waits for a sender that still holds the station, so the socket is not closed in the middle
    // of its send.
    EnterCriticalSection(&stationLock, __FILE__, __LINE__);
    socket.reset();
    LeaveCriticalSection(&stationLock, __FILE__, __LINE__);
    DeleteCriticalSection(&stationLock, __FILE__, __LINE__);
}

SRVNETMGR::SRVNETMGR(CONSOLE* ownerValue) : NETMGR(ownerValue), owner(ownerValue) {
    InitCriticalSection(&managerLock);
    InitCriticalSection(&threadLock);
}

SRVNETMGR::~SRVNETMGR() {
    // Must come before the locks are deleted, because the threads that Exit stops use both of
    // them.
    if (linkInitialised) Exit();
    DeleteCriticalSection(&threadLock, __FILE__, __LINE__);
    DeleteCriticalSection(&managerLock, __FILE__, __LINE__);
}

// A repeated call returns true and ignores its arguments; Exit has to run before other settings
// can take effect. With FlagNoListen neither a socket nor a thread for accepting is made, and
// stations arise from Connect alone.
bool SRVNETMGR::Init(std::uint16_t listenPort, const char* protocolText, SRVNETRECEIVER* messageReceiver,
                     int initFlags) {
    if (linkInitialised) return true;
    // The accepting side opens at positions 1 and 3.
    if (protocolText == nullptr || std::strlen(protocolText) < 4) {
        LogMessage("@ESRVNETMGR : protocol string too short (at least 4 characters)");
        return false;
    }
    try {
        receiveThreadCount = 0;
        receiveThreadCapacity = 1;
        receiveThreads = new SRVRECEIVETHREAD*[1]();
        stations = std::make_unique<HASHLIST>(StationBuckets);
        protocol = protocolText;
        receiver = messageReceiver;
        flags = initFlags;
        stopping = false;
        NETMGR::Init();
        // Set before the listening socket is opened: Exit does nothing while this is false, and
        // the failure paths below depend on Exit to undo the steps above.
        linkInitialised = true;
        if (!(flags & FlagNoListen)) {
            // Kept beyond this call because ListenLoop reopens its socket on the same port after a
            // failure.
            listenAddress = MakeAddressValue(0, listenPort);
            listenSocket = OpenSocket({0, listenPort}, 0, NETMGR::FlagStream);
            if (listenSocket < 0) {
                Exit();
                return false;
            }
            StartThread(&listenThread, &SRVNETMGR::ListenEntry, this, "srvnetmgr listen", 0);
            if (listenThread.handle == nullptr) {
                Exit();
                return false;
            }
        }
    } catch (...) {
        LogMessage("SRVNETMGR : Fatal error in init");
        if (linkInitialised) Exit();
        return false;
    }
    return true;
}

void SRVNETMGR::InsertStation(SRVSTATION* station) {
    EnterCriticalSection(&managerLock, __FILE__, __LINE__);
    // From here the table owns the station: DeleteStation takes out a single one, and Exit deletes
    // those that remain.
    stations->InsertNode(station);
    LeaveCriticalSection(&managerLock, __FILE__, __LINE__);
}

// Blocks the caller until the peer has registered, the connection is lost or RegisterWaitMs has
// passed. The station is put into the table before it is registered; Send refuses it until then,
// and a failed registration removes it again.
bool SRVNETMGR::Connect(std::uint64_t address) {
    if (!linkInitialised) return false;
    std::unique_ptr<NETSOCKET> socket = GetSocketMgr()->CreateSocket(NETSOCKET::KindStream | 8);
    if (!socket || !GetSocketMgr()->Connect(socket.get(), address)) return false;
    const auto last = static_cast<std::int16_t>(protocol.size() - 1);
    SRVSTATION* station = nullptr;
    try {
        // Init refuses protocols under four characters, so last is at least 3 and the first
        // awaited position is 1, which is also the first one ListenLoop sends.
        station = new SRVSTATION(address, std::move(socket), last > 1 ? std::int16_t{1} : last);
        InsertStation(station);
    } catch (...) {
        LogMessage("SRVNETMGR : Fatal error in connect");
        delete station;
        return false;
    }
    // A lost connection cannot register any more, so the wait ends with it.
    const std::uint32_t started = GetTimeMs();
    // Stays empty: Deliver drops messages that come before registration, and reading stops at the
    // registration itself. A message that arrives in the same read remains pending on the station.
    SRVNETMESSAGE ignored;
    while (!station->registered && station->state == SRVSTATION::StateActive &&
           !TimeReached(GetTimeMs(), started, RegisterWaitMs)) {
        ReadStation(station, ignored, true);
        if (station->registered) break;
        Sleep(srvnetmgr_ReadWaitMs);
    }
    if (!station->registered || station->state != SRVSTATION::StateActive) {
        LogMessage("SRVNETMGR : station did not register. Address:%i Port:%i", srvnetmgr_Int(AddressOfValue(address)),
                   srvnetmgr_Int(PortOfValue(address)));
        DeleteStation(station);
        return false;
    }
    if (flags & FlagReceiveThreads) {
        // Messages that arrived along with the registration have to be handed over before the
        // station is attached, since the receive thread's next Recv would replace the pending
        // bytes and reuse their buffer.
        SRVNETMESSAGE message;
        while (NextMessage(station, message))
            if (receiver != nullptr) receiver->Receive(station->address, message);
        AttachToReceiveThread(station);
    }
    station->state = SRVSTATION::StateActive;
    return true;
}

// Notes where the bytes of a read lie without copying them. They stay in the socket's own buffer,
// so NextMessage has to use them up before the next Recv on that socket. A length of 0 leaves
// nothing pending.
void SRVNETMGR::TakeBytes(SRVSTATION* station, BYTE* data, std::uint16_t length) {
    station->pending = length > 0;
    station->pendingData = data;
    station->pendingLength = length;
    station->pendingPosition = 0;
}

// Returns at most one message per call and uses up pending bytes before it reads again. If one
// read brings two whole messages, the first call returns the first and the next call returns the
// second without touching the socket.
bool SRVNETMGR::ReadStation(SRVSTATION* station, SRVNETMESSAGE& message, bool stopWhenRegistered) {
    if (!station->open || !station->socket) return false;
    bool read = false;
    for (;;) {
        if (!station->pending) {
            // One Recv per call: when the new bytes complete no message, the caller gets control
            // back and can turn to the next station.
            if (read) return false;
            read = true;
            NETADDRESS sender{};
            BYTE* data = nullptr;
            std::uint16_t length = 0;
            const int result = GetSocketMgr()->Recv(station->socket.get(), sender, data, length);
            if (result == 2) {
                LoseStation(station);
                return false;
            }
            // Result 1 leaves the station active; having nothing to read is the normal case here
            // and is tried again on the next call.
            if (result != 0 || data == nullptr || length == 0) return false;
            TakeBytes(station, data, length);
        }
        if (NextMessage(station, message, stopWhenRegistered)) return true;
        // Still pending: Connect stopped at the registration and leaves the rest to Receive.
        if (station->pending || !station->open) return false;
    }
}

// Checks a header and prepares the station to collect its body. It does not move pendingPosition,
// which is left to NextMessage. A wrong marker discards the rest of the read but keeps the
// station, while an oversized length loses it.
bool SRVNETMGR::OpenFrame(SRVSTATION* station, const BYTE* header) {
    std::uint16_t length = 0;
    const auto headerBytes = std::as_bytes(std::span<const BYTE>(header, srvnetmgr_HeaderSize));
    if (!srvnetmgr_ReadHeader(headerBytes, length)) {
        LogMessage("SRVNETMGR : Corrupted Message Stream. Address:%i Port:%i",
                   srvnetmgr_Int(AddressOfValue(station->address)), srvnetmgr_Int(PortOfValue(station->address)));
        station->pending = false;
        station->headerCount = 0;
        return false;
    }
    // reassembly holds the body alone, so a length of exactly BufferSize still fits and is
    // accepted.
    if (length > SRVSTATION::BufferSize) {
        // No sender of this link makes such a frame: the stream cannot be trusted past it.
        LogMessage("SRVNETMGR : Corrupted Message Stream. Address:%i Port:%i",
                   srvnetmgr_Int(AddressOfValue(station->address)), srvnetmgr_Int(PortOfValue(station->address)));
        LogMessage("@ESRVNETMGR : frame of %i bytes is longer than %i; station lost", length, SRVSTATION::BufferSize);
        station->pending = false;
        station->headerCount = 0;
        LoseStation(station);
        return false;
    }
    // partial means that a header has been accepted and its body is still wanted. A length of 0 is
    // valid and leads to a message without data.
    station->partial = true;
    station->partialCount = 0;
    station->partialLength = length;
    return true;
}

// Goes on from wherever the last read ended: inside a body, inside a header, or between frames.
// Take a read of FE 05 00, five body bytes, FE 02: the first call returns the five bytes, the
// second stores the two header bytes and returns false. When the next read starts with 00 and two
// body bytes, the header is completed and the two bytes are collected in reassembly.
bool SRVNETMGR::NextMessage(SRVSTATION* station, SRVNETMESSAGE& message, bool stopWhenRegistered) {
    while (station->pending) {
        const std::uint16_t left = static_cast<std::uint16_t>(station->pendingLength - station->pendingPosition);
        BYTE* at = station->pendingData + station->pendingPosition;
        if (station->partial) {
            const int take = std::min<int>(station->partialLength - station->partialCount, left);
            // take is 0 for an empty frame, or when the read ended right behind the header; at may
            // then point just past the last byte and must not be read.
            if (take > 0) std::memcpy(station->reassembly.get() + station->partialCount, at, static_cast<std::size_t>(take));
            station->partialCount += take;
            station->pendingPosition = static_cast<std::uint16_t>(station->pendingPosition + take);
            // The body needs more than this read held, so all its bytes are used up. partial and
            // partialCount stay set and the next read continues there.
            if (station->partialCount < station->partialLength) {
                station->pending = false;
                return false;
            }
            station->partial = false;
            // This message points into reassembly, so its bytes last only until the next cut frame
            // of the same station is collected.
            if (Deliver(station, station->reassembly.get(), static_cast<std::uint16_t>(station->partialLength), message))
                return true;
            if (stopWhenRegistered && station->registered) return false;
            continue;
        }
        if (left == 0) {
            station->pending = false;
            return false;
        }
        // A header once begun is finished here even if plenty of bytes are left: after FE 05 at
        // the end of a read, just one byte is taken from the next.
        if (station->headerCount > 0 || left < srvnetmgr_HeaderSize) {
            // A header cut by the end of a read is kept until the next one completes it.
            const int take = std::min<int>(srvnetmgr_HeaderSize - station->headerCount, left);
            std::memcpy(station->headerBytes + station->headerCount, at, static_cast<std::size_t>(take));
            station->headerCount = static_cast<std::uint16_t>(station->headerCount + take);
            station->pendingPosition = static_cast<std::uint16_t>(station->pendingPosition + take);
            if (station->headerCount < srvnetmgr_HeaderSize) continue;
            station->headerCount = 0;
            if (!OpenFrame(station, station->headerBytes)) return false;
            continue;
        }
        if (!OpenFrame(station, at)) return false;
        station->pendingPosition = static_cast<std::uint16_t>(station->pendingPosition + srvnetmgr_HeaderSize);
        // left was measured before the header was skipped. With left 10, seven body bytes are
        // there: a length of 7 is handed out directly, a length of 8 goes through reassembly.
        if (left - srvnetmgr_HeaderSize < station->partialLength) continue;  // collected by the partial step
        // Whole in this read: handed out from the socket's buffer without copying.
        station->partial = false;
        const auto length = static_cast<std::uint16_t>(station->partialLength);
        // Moved on before Deliver, because a delivered message leaves the function at once and the
        // next call has to start behind this frame.
        station->pendingPosition = static_cast<std::uint16_t>(station->pendingPosition + length);
        if (Deliver(station, at + srvnetmgr_HeaderSize, length, message)) return true;
        if (stopWhenRegistered && station->registered) return false;
    }
    return false;
}

// True means that message was filled; false means that the frame was used up here, as a
// registration step or as a message that came too early. The data is not copied and shares the
// lifetime of the buffer it points into.
bool SRVNETMGR::Deliver(SRVSTATION* station, BYTE* bytes, std::uint16_t length, SRVNETMESSAGE& message) {
    if (length > 0 && bytes[0] == srvnetmgr_Registration) {
        HandleRegistration(station, bytes, length);
        return false;
    }
    if (!station->registered) {
        LogMessage("SRVNETMGR : message before registration dropped. Address:%i Port:%i",
                   srvnetmgr_Int(AddressOfValue(station->address)), srvnetmgr_Int(PortOfValue(station->address)));
        return false;
    }
    message.length = length;
    message.data = bytes;
    return true;
}

// Each step carries a position and the protocol's character there; a match is answered with the
// position before it, and the next one awaited lies two lower. With "kelvarastations" the
// accepting side sends 1 'e' and 3 'v' and awaits 0. The connecting side awaits 1, matches 'e', is
// registered and answers 0 'k', which registers the accepting side.
void SRVNETMGR::HandleRegistration(SRVSTATION* station, const BYTE* bytes, std::uint16_t length) {
    if (length != 3) {
        LogMessage("NETMGR : wrong reg msg size %i", length);
        return;
    }
    const int position = bytes[1];
    const int character = bytes[2];
    // Lets the peer start the walk from the higher opening: whoever answers position 3 sends 2,
    // although the accepting side was waiting for 0. That step is answered with 1, and 0 is
    // awaited again.
    if (position == 2) station->expectedPosition = 2;
    const int expected = station->expectedPosition;
    // expected can be -1 once the walk is over. own is then -1 too, which equals no received byte,
    // so such a step cannot match.
    const int own = expected >= 0 && expected < static_cast<int>(protocol.size())
                        ? static_cast<unsigned char>(protocol[static_cast<std::size_t>(expected)])
                        : -1;
    if (position == expected && own == character) {
        if (expected <= 1) {
            // Set before the answer goes out, so that a connection lost while answering ends up
            // unregistered: LoseStation clears the flag again.
            station->registered = true;
            PrintPeer("Connected To IP:%s Port:%i\r\n", station->address);
        }
        if (expected > 0) {
            SendRegistration(station, expected - 1);
            // After 1 this becomes -1 and ends the walk; after 2 it becomes 0, the last step still
            // to come.
            station->expectedPosition = static_cast<std::int16_t>(expected - 2);
            if (station->expectedPosition >= 0) LogMessage("NM:rpm%i,%i", station->expectedPosition + 1, 0);
        }
        return;
    }
    // Steps that arrive after the end of the walk are passed over silently. This happens in the
    // normal exchange, when the opening 3 reaches a side that has already finished with 1.
    if (expected != -1)
        LogMessage("NETMGR : Wrong protocol : Pos: %i SendPos: %i RecvChar:%i OwnChar:%i", expected, position,
                   character, own);
}

// position must be a valid index into protocol. The callers use 1 and 3, which the minimum length
// of four covers, or one less than a position that has just matched.
bool SRVNETMGR::SendRegistration(SRVSTATION* station, int position) {
    BYTE reply[3] = {srvnetmgr_Registration, static_cast<BYTE>(position),
                     static_cast<BYTE>(protocol[static_cast<std::size_t>(position)])};
    // A receive thread answers while a caller may be sending: the send buffer is shared.
    EnterCriticalSection(&station->stationLock, __FILE__, __LINE__);
    const bool sent = SendFrame(station, SRVNETMESSAGE{3, reply});
    LeaveCriticalSection(&station->stationLock, __FILE__, __LINE__);
    return sent;
}

// The caller must hold the station's lock, because the frame is built in the station's one send
// buffer. Refused messages are logged before that buffer is touched.
bool SRVNETMGR::SendFrame(SRVSTATION* station, const SRVNETMESSAGE& message) {
    if (!station->open || !station->socket) {
        LogMessage("Station not connected. Address:%i Port:%i", srvnetmgr_Int(AddressOfValue(station->address)),
                   srvnetmgr_Int(PortOfValue(station->address)));
        return false;
    }
    if (message.length > MaxMessageLength) {
        const BYTE* m = message.data;
        if (m != nullptr)
            LogMessage("SRVNETMGR : packet Size too high %i : msg: %i %i %i %i %i %i", message.length, m[0], m[1], m[2],
                       m[3], m[4], m[5]);
        else
            LogMessage("SRVNETMGR : packet Size too high %i", message.length);
        return false;
    }
    if (message.length > 0 && message.data == nullptr) {
        LogMessage("@ESRVNETMGR : message of %i bytes without data", message.length);
        return false;
    }
    // Covers just the bytes of this frame, so a 5-byte message sends and afterwards wipes 8 bytes,
    // not the whole buffer.
    const std::span<std::byte> frame(reinterpret_cast<std::byte*>(station->sendBuffer.get()),
                                     static_cast<std::size_t>(message.length) + srvnetmgr_HeaderSize);
    srvnetmgr_WriteHeader(frame, message.length);
    if (message.length > 0) std::memcpy(frame.data() + srvnetmgr_HeaderSize, message.data, message.length);
    const int result = GetSocketMgr()->Send(station->socket.get(), station->address, station->sendBuffer.get(),
                                            static_cast<std::uint16_t>(frame.size()));
    // A login's frame holds the scrambled password and its salt: nothing sent stays here.
    std::fill(frame.begin(), frame.end(), std::byte{0});
    if (result == 2) {
        LoseStation(station);
        // LoseStation only marks the station. Close shuts the sending side down, while the socket
        // object itself lives on until the station is deleted; IsShutDown keeps this from being
        // done twice.
        if (station->socket && !station->socket->IsShutDown()) GetSocketMgr()->Close(station->socket.get());
        return false;
    }
    return true;
}

// Prints from verbosity 2 upwards. The longest dotted address takes 16 bytes with its terminator,
// so the buffer is large enough.
void SRVNETMGR::PrintPeer(const char* format, std::uint64_t address) {
    if (verbosity <= 1 || owner == nullptr) return;
    char dotted[20];
    FormatAddress(AddressOfValue(address), dotted, sizeof dotted);
    owner->Printf(format, dotted, srvnetmgr_Int(PortOfValue(address)));
}

// Marks the connection as gone but deletes nothing, since callers further up still use the
// station. Repeated calls are harmless and print the line once. Bytes still pending are given up.
void SRVNETMGR::LoseStation(SRVSTATION* station) {
    if (station->state != SRVSTATION::StateLost) PrintPeer("Disconnected From IP:%s Port:%i\r\n", station->address);
    station->open = false;
    station->registered = false;
    station->pending = false;
    station->state = SRVSTATION::StateLost;
}

// The pointer must not be used afterwards. Callers may already hold the manager lock, as
// IsConnected does: a critical section can be entered again by the thread that owns it.
void SRVNETMGR::DeleteStation(SRVSTATION* station) {
    if (station == nullptr || !stations) return;
    try {
        EnterCriticalSection(&managerLock, __FILE__, __LINE__);
        // Only the very node: another one may share the address while this one waits.
        stations->Remove(station->key, station, [](void* context, void* data) { return data == context; });
        LeaveCriticalSection(&managerLock, __FILE__, __LINE__);
    } catch (...) {
        LeaveCriticalSection(&managerLock, __FILE__, __LINE__);
        LogMessage("SRVNETMGR : Fatal error in delete station.");
    }
}

bool SRVNETMGR::IsConnected(std::uint64_t address) {
    if (!linkInitialised) return false;
    bool connected = false;
    EnterCriticalSection(&managerLock, __FILE__, __LINE__);
    try {
        // Without receive threads this walk also clears out lost stations; with them, that is left
        // to the thread that reads the station.
        if (!(flags & FlagReceiveThreads)) {
            for (HASHNODE* node = stations->First(); node != nullptr;) {
                // Fetched before the station may be deleted, since its node goes with it.
                HASHNODE* next = stations->Next(node);
                auto* station = static_cast<SRVSTATION*>(node);
                if (station->state == SRVSTATION::StateLost) DeleteStation(station);
                node = next;
            }
        }
        HASHNODE* found = stations->Find(srvnetmgr_Key(address), &address, srvnetmgr_SameAddress);
        connected = found != nullptr && static_cast<SRVSTATION*>(found)->registered;
    } catch (...) {
        LogMessage("SRVNETMGR : Fatal error in isconnectedtostation");
        connected = false;
    }
    LeaveCriticalSection(&managerLock, __FILE__, __LINE__);
    return connected;
}

// Walks the table from its first station and stops at the first message found. The message's data
// points into that station's buffers and has to be used before the station is read again.
bool SRVNETMGR::Receive(std::uint64_t& address, SRVNETMESSAGE& message, int) {
    if (!linkInitialised) return false;
    // With receive threads the stations they read are theirs; the walk then holds the
    // manager lock so that none is deleted under it.
    const bool threaded = (flags & FlagReceiveThreads) != 0;
    if (threaded) EnterCriticalSection(&managerLock, __FILE__, __LINE__);
    bool found = false;
    for (HASHNODE* node = stations->First(); node != nullptr && !found;) {
        HASHNODE* next = stations->Next(node);
        auto* station = static_cast<SRVSTATION*>(node);
        if (station->state == SRVSTATION::StateActive) {
            // A station attached to a receive thread is skipped, because two readers would disturb
            // each other's pending bytes and frame state.
            if (station->receiveThread == nullptr && ReadStation(station, message, false)) {
                address = station->address;
                found = true;
            }
        } else if (!threaded) {
            // A station lost during this walk's own read is still in the table; a later call finds
            // it lost and deletes it here.
            DeleteStation(station);
        }
        node = next;
    }
    if (threaded) LeaveCriticalSection(&managerLock, __FILE__, __LINE__);
    return found;
}

// Finds the station under the manager lock but sends under the station's lock alone. False covers
// an unknown or unregistered station, a refused message and a lost connection.
bool SRVNETMGR::Send(std::uint64_t address, const SRVNETMESSAGE& message, int sendFlags) {
    if (!linkInitialised) return false;
    EnterCriticalSection(&managerLock, __FILE__, __LINE__);
    SRVSTATION* station = FindStationlocked(address);
    if (station == nullptr) {
        LeaveCriticalSection(&managerLock, __FILE__, __LINE__);
        LogMessage("Station not found. Address: %i Port: %i", srvnetmgr_Int(AddressOfValue(address)),
                   srvnetmgr_Int(PortOfValue(address)));
        return false;
    }
    if (!station->registered) {
        UnlockStation(station);
        LeaveCriticalSection(&managerLock, __FILE__, __LINE__);
        LogMessage("Station not connected. Address: %i Port: %i", srvnetmgr_Int(AddressOfValue(address)),
                   srvnetmgr_Int(PortOfValue(address)));
        return false;
    }
    // Released before sending, because a stream send may wait for room and would otherwise hold up
    // every other use of the table. The station's own lock stays held.
    LeaveCriticalSection(&managerLock, __FILE__, __LINE__);
    bool sent = false;
    try {
        sent = SendFrame(station, message);
    } catch (...) {
        LogMessage("NETHOST : Fatal error in sendmessage");
        if (owner != nullptr) owner->Printf("NETHOST : Fatal error in sendmessage");
    }
    // Has to be given up before the manager lock is taken again: FindStationlocked takes the two
    // in the opposite order, and two threads could block each other.
    UnlockStation(station);
    if (!sent && !(sendFlags & SendKeepLost)) {
        EnterCriticalSection(&managerLock, __FILE__, __LINE__);
        // No lock was held for a moment, so another thread may have removed the station or put
        // another under the same address. station is looked into only if the table still holds
        // that very pointer. SendKeepLost leaves the lost station in place.
        HASHNODE* again = stations->Find(srvnetmgr_Key(address), &address, srvnetmgr_SameAddress);
        if (again == station && station->state == SRVSTATION::StateLost) DeleteStation(station);
        LeaveCriticalSection(&managerLock, __FILE__, __LINE__);
    }
    return sent;
}

// The result comes back without a lock and is good only while no other thread removes the station;
// FindStationlocked returns it locked.
SRVSTATION* SRVNETMGR::FindStation(std::uint64_t address) {
    if (!linkInitialised) return nullptr;
    SRVSTATION* station = nullptr;
    EnterCriticalSection(&managerLock, __FILE__, __LINE__);
    try {
        station = static_cast<SRVSTATION*>(stations->Find(srvnetmgr_Key(address), &address, srvnetmgr_SameAddress));
    } catch (...) {
        LogMessage("SRVNETMGR : Fatal error in findstation");
    }
    LeaveCriticalSection(&managerLock, __FILE__, __LINE__);
    return station;
}

// A non-null result is locked, and the caller must pass it to UnlockStation. The station's lock is
// taken while the manager lock is still held, so the station cannot be removed between being found
// and being locked.
SRVSTATION* SRVNETMGR::FindStationlocked(std::uint64_t address) {
    if (!linkInitialised) return nullptr;
    SRVSTATION* station = nullptr;
    EnterCriticalSection(&managerLock, __FILE__, __LINE__);
    try {
        station = static_cast<SRVSTATION*>(stations->Find(srvnetmgr_Key(address), &address, srvnetmgr_SameAddress));
        if (station != nullptr) EnterCriticalSection(&station->stationLock, __FILE__, __LINE__);
    } catch (...) {
        LogMessage("SRVNETMGR : Fatal error in FindStationlocked");
        station = nullptr;
    }
    LeaveCriticalSection(&managerLock, __FILE__, __LINE__);
    return station;
}

void SRVNETMGR::UnlockStation(SRVSTATION* station) {
    if (station != nullptr) LeaveCriticalSection(&station->stationLock, __FILE__, __LINE__);
}

// Combines the host's address with the port stations can connect to. address is left untouched on
// failure, and an address of 0 counts as failure.
bool SRVNETMGR::GetLocalAddress(std::uint64_t& address) {
    if (!linkInitialised) return false;
    char text[32] = {};
    if (!GetSocketMgr()->GetHostAddressText(text, sizeof text)) return false;
    std::uint64_t value = ParseHostAddress(text);
    if (AddressOfValue(value) == 0) return false;
    if (listenSocket >= 0) {
        const NETMGRSOCKET* entry = Find(listenSocket);
        // The socket's own port is preferred; the port given to Init stands in when the listening
        // socket cannot be found.
        const std::uint32_t port = entry != nullptr ? entry->socket->GetPort() : PortOfValue(listenAddress);
        value = MakeAddressValue(AddressOfValue(value), port);
    }
    address = value;
    return true;
}

// On failure address is set to all ones, so callers get a defined value in either case.
bool SRVNETMGR::GetAdapterAddress(std::uint64_t& address) {
    if (linkInitialised && GetSocketMgr()->GetAdapterAddress(address)) return true;
    address = ~std::uint64_t{0};
    return false;
}

// Gives the station to the first receive thread with a free place and starts a new thread when all
// are full. From then on that thread reads the station, and Receive passes it by.
void SRVNETMGR::AttachToReceiveThread(SRVSTATION* station) {
    EnterCriticalSection(&threadLock, __FILE__, __LINE__);
    try {
        // One thread serves up to 64 sockets in turn, so a read that blocked would hold up the
        // other stations.
        GetSocketMgr()->SetOption(station->socket.get(), SOCKETMGR::OptionNonBlocking, 0);
        GetSocketMgr()->SetOption(station->socket.get(), SOCKETMGR::OptionSendBufferSize, srvnetmgr_SendBufferOption);
        SRVRECEIVETHREAD* chosen = nullptr;
        for (int i = 0; i < receiveThreadCount && chosen == nullptr; ++i)
            if (receiveThreads[i]->count < SRVRECEIVETHREAD::MaxSockets) chosen = receiveThreads[i];
        if (chosen == nullptr) {
            if (receiveThreadCount == receiveThreadCapacity) {
                // The array starts with room for one thread and doubles when full: the 65th
                // station at the same time needs a second thread and takes it from 1 to 2, the
                // 129th from 2 to 4.
                auto** grown = new SRVRECEIVETHREAD*[static_cast<std::size_t>(receiveThreadCapacity) * 2]();
                std::copy(receiveThreads, receiveThreads + receiveThreadCount, grown);
                delete[] receiveThreads;
                receiveThreads = grown;
                receiveThreadCapacity *= 2;
            }
            chosen = new SRVRECEIVETHREAD();
            chosen->manager = this;
            chosen->self = chosen;
            receiveThreads[receiveThreadCount++] = chosen;
            StartThread(&chosen->thread, &SRVNETMGR::ReceiveEntry, chosen, "srvnetmgr receive", 0);
            if (chosen->thread.handle == nullptr) LogMessage("SRVNETMGR : Fatal error in start receivethread.");
        }
        // A newly started thread reads count under the thread lock, which is held here, so it sees
        // the station only when both arrays are filled in.
        chosen->sockets[chosen->count] = station->socket->GetHandle();
        chosen->stations[chosen->count] = station;
        ++chosen->count;
        station->receiveThread = chosen;
    } catch (...) {
        LogMessage("SRVNETMGR : Fatal error in addstationtoreceive");
    }
    LeaveCriticalSection(&threadLock, __FILE__, __LINE__);
}

void SRVNETMGR::ReceiveEntry(void* data) {
    auto* thread = static_cast<SRVRECEIVETHREAD*>(data);
    thread->manager->ReceiveLoop(thread);
}

// Each round copies the thread's list, waits for readable sockets, hands complete messages to the
// receiver and takes lost stations out. The receiver is therefore called on this thread, and a
// slow one delays the other stations it serves.
void SRVNETMGR::ReceiveLoop(SRVRECEIVETHREAD* thread) {
    while (!stopping) {
        SOCKET sockets[SRVRECEIVETHREAD::MaxSockets];
        SRVSTATION* owners[SRVRECEIVETHREAD::MaxSockets];
        // Working on a copy lets select wait without the lock, so attaching a station need not
        // wait for it. A station attached meanwhile is seen in the next round.
        EnterCriticalSection(&threadLock, __FILE__, __LINE__);
        const int count = thread->count;
        std::copy(thread->sockets, thread->sockets + count, sockets);
        std::copy(thread->stations, thread->stations + count, owners);
        LeaveCriticalSection(&threadLock, __FILE__, __LINE__);
        // Winsock's select fails at once when it has no sockets to watch, so without this pause an
        // idle thread would spin.
        if (count == 0) {
            Sleep(srvnetmgr_ThreadWaitMs);
            continue;
        }
        fd_set readable;
        FD_ZERO(&readable);
        int highest = 0;
        for (int i = 0; i < count; ++i) {
            FD_SET(static_cast<int>(sockets[i]), &readable);
            highest = std::max(highest, static_cast<int>(sockets[i]));
        }
        // The second field is in microseconds: 250 * 1000 makes a quarter of a second.
        timeval wait{0, srvnetmgr_ThreadWaitMs * 1000};
        // A timeout and an error are treated alike: the next round checks stopping again and takes
        // a fresh copy of the list.
        if (select(highest + 1, &readable, nullptr, nullptr, &wait) <= 0) continue;
        for (int i = 0; i < count && !stopping; ++i) {
            if (!FD_ISSET(static_cast<int>(sockets[i]), &readable)) continue;
            SRVSTATION* station = owners[i];
            bool lost = !station->open;
            if (!lost) {
                NETADDRESS sender{};
                BYTE* bytes = nullptr;
                std::uint16_t length = 0;
                const int result = GetSocketMgr()->Recv(station->socket.get(), sender, bytes, length);
                if (result == 2) {
                    LoseStation(station);
                    lost = true;
                } else if (result == 0 && bytes != nullptr && length > 0) {
                    // All messages of this read are handed over before the socket is read again,
                    // because they may point into its buffer. The start of a cut frame is kept on
                    // the station.
                    TakeBytes(station, bytes, length);
                    SRVNETMESSAGE message;
                    while (NextMessage(station, message))
                        if (receiver != nullptr) receiver->Receive(station->address, message);
                    // Handling the bytes can lose the station as well, through an oversized frame
                    // or a failed registration answer.
                    lost = station->state == SRVSTATION::StateLost;
                }
            }
            if (!lost) continue;
            if (station->state != SRVSTATION::StateLost) LoseStation(station);
            EnterCriticalSection(&threadLock, __FILE__, __LINE__);
            // Searched by pointer, since earlier removals may have moved the entry away from index
            // i. The last entry fills the gap: if the first of three is lost, the third moves to
            // the front and count becomes 2.
            for (int k = 0; k < thread->count; ++k) {
                if (thread->stations[k] != station) continue;
                thread->sockets[k] = thread->sockets[thread->count - 1];
                thread->stations[k] = thread->stations[thread->count - 1];
                --thread->count;
                break;
            }
            LeaveCriticalSection(&threadLock, __FILE__, __LINE__);
            try {
                // Done after the entry is gone from the list, so that the next copy cannot contain
                // a deleted station.
                DeleteStation(station);
            } catch (...) {
                LogMessage("NETSRVMGR : Fatal error in delete SRVSTATION 2");
            }
        }
    }
}

void SRVNETMGR::ListenEntry(void* data) { static_cast<SRVNETMGR*>(data)->ListenLoop(); }

// Accepts connections until stopping is set and opens the registration on each. A station goes
// into the table unregistered; the peer's answer is handled later by whoever reads it.
void SRVNETMGR::ListenLoop() {
    while (!stopping) {
        // Looked up anew in each round, because a failed socket is replaced below and listenSocket
        // then names a different one.
        NETMGRSOCKET* entry = Find(listenSocket);
        std::unique_ptr<NETSOCKET> accepted;
        NETADDRESS peer{};
        if (entry != nullptr && GetSocketMgr()->Accept(entry->socket.get(), accepted, peer)) {
            if (stopping) break;  // the wake-up connection of Exit
            const std::uint64_t address = MakeAddressValue(peer.address, peer.port);
            PrintPeer("Trying to register new Station IP:%s Port:%i\r\n", address);
            SRVSTATION* station = nullptr;
            try {
                station = new SRVSTATION(address, std::move(accepted), 0);
                // Both openings go out at once: a peer made by Connect answers 1 and ignores 3,
                // while one that awaits 3 starts its walk there.
                SendRegistration(station, 1);
                SendRegistration(station, 3);
                EnterCriticalSection(&managerLock, __FILE__, __LINE__);
                stations->InsertNode(station);
                if (flags & FlagReceiveThreads) AttachToReceiveThread(station);
                LeaveCriticalSection(&managerLock, __FILE__, __LINE__);
            } catch (...) {
                LogMessage("SRVNETMGR : Fatal error in registerstation");
            }
            continue;
        }
        if (stopping) break;
        // Keeps a lasting failure from turning into a busy loop. stopping is checked on both sides
        // of the pause, so that no new socket is opened once Exit has begun.
        Sleep(srvnetmgr_ListenRetryMs);
        if (stopping) break;
        LogMessage("SRVNETMGR : Listen from socket failed . creating new");
        if (verbosity != 0 && owner != nullptr) owner->Printf("SRVNETMGR : Listen from socket failed . creating new");
        CloseSocket(listenSocket);
        listenSocket = OpenSocket({0, PortOfValue(listenAddress)}, 0, NETMGR::FlagStream);
    }
}

// Takes the link down in the order of use: first the threads, then the stations they read, then
// the listening socket and the base class. Without an initialised link it does nothing, so it can
// be called again.
void SRVNETMGR::Exit() {
    if (!linkInitialised) return;
    stopping = true;
    if (listenThread.handle != nullptr) {
        // Accept blocks: a connection of our own wakes it to see the stop.
        const NETMGRSOCKET* entry = Find(listenSocket);
        if (entry != nullptr) {
            std::unique_ptr<NETSOCKET> wake = GetSocketMgr()->CreateSocket(NETSOCKET::KindStream | 8);
            if (wake) GetSocketMgr()->Connect(wake.get(), MakeAddressValue(0x0100007fu, entry->socket->GetPort()));
            StopThread(&listenThread, 2000);
        } else {
            StopThread(&listenThread, 2000);
        }
    }
    EnterCriticalSection(&threadLock, __FILE__, __LINE__);
    try {
        for (int i = 0; i < receiveThreadCount; ++i) {
            if (StopThread(&receiveThreads[i]->thread, 2000)) delete receiveThreads[i];
            // A thread that would not stop keeps its record: it may still read it.
        }
        delete[] receiveThreads;
    } catch (...) {
        LogMessage("NETSRVMGR : Fatal error in free receivethreads");
    }
    receiveThreads = nullptr;
    receiveThreadCount = 0;
    LeaveCriticalSection(&threadLock, __FILE__, __LINE__);
    // The stations go after the receive threads have been told to stop, because those loops work
    // with plain pointers to them.
    EnterCriticalSection(&managerLock, __FILE__, __LINE__);
    try {
        stations.reset();  // deletes every station
    } catch (...) {
        LogMessage("SRVNETMGR : Fatal error in Exit");
    }
    LeaveCriticalSection(&managerLock, __FILE__, __LINE__);
    protocol.clear();
    if (listenSocket >= 0) CloseSocket(listenSocket);
    listenSocket = -1;
    NETMGR::Shutdown();
    // Cleared last: the other methods test this flag, and a later Init starts over only when it is
    // false.
    linkInitialised = false;
}

// Takes the verbosity from the first byte of a SetVerbosityMessage. It returns false in every
// case, including the one it has handled. From 1 on the listen failure is printed on the console,
// from 2 on connections too.
bool SRVNETMGR::Receive(std::uint32_t id, std::uint32_t size, void* data) {
    if (id == SetVerbosityMessage && data != nullptr && size >= 1) verbosity = *static_cast<const BYTE*>(data);
    return false;
}
