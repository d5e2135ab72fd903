// The receive path and guaranteed delivery: unpacking a game packet, the control
// messages, numbering, the out-of-order list and answering resend requests.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "host/frametick.h"
#include "net/gamenetmgr.h"
#include "net/gamenetmgr_local.h"

namespace {

// Bounds-checked little-endian reads over the received packet; a read past the end
// fails and gives 0.
class gamenetreceive_Reader {
public:
    explicit gamenetreceive_Reader(std::span<const std::byte> data) : data_(data) {}

    bool U8(std::size_t at, std::uint8_t* out) const {
        *out = 0;
        if (at >= data_.size()) return false;
        *out = static_cast<std::uint8_t>(data_[at]);
        return true;
    }
    bool U16(std::size_t at, std::uint16_t* out) const {
        *out = 0;
        if (at > data_.size() || data_.size() - at < 2) return false;
        *out = static_cast<std::uint16_t>(static_cast<unsigned>(data_[at]) | static_cast<unsigned>(data_[at + 1]) << 8);
        return true;
    }
    bool U32(std::size_t at, std::uint32_t* out) const {
        *out = 0;
        if (at > data_.size() || data_.size() - at < 4) return false;
        *out = static_cast<std::uint32_t>(data_[at]) | static_cast<std::uint32_t>(data_[at + 1]) << 8 |
               static_cast<std::uint32_t>(data_[at + 2]) << 16 | static_cast<std::uint32_t>(data_[at + 3]) << 24;
        return true;
    }
    std::size_t size() const { return data_.size(); }

private:
    std::span<const std::byte> data_;
};

// The difference a - b on the circle of 65536 numbers; 32768 counts as ahead.
int gamenetreceive_Difference(std::uint16_t a, std::uint16_t b) {
    int d = static_cast<int>(a) - static_cast<int>(b);
    if (d > 32768) d -= 65536;
    if (d < -32768) d += 65536;
    return d;
}

bool gamenetreceive_Ahead(std::uint16_t a, std::uint16_t b) { return gamenetreceive_Difference(a, b) >= 0; }

}  // namespace

bool GAMENETMGR::NetUpdate(BYTE station, NETMESSAGE* packet) {
    if (packet == nullptr || packet->data == nullptr || packet->length <= 0) return false;
    const std::int32_t n = packet->length;
    if (role == RoleClient) trafficBytes += static_cast<std::uint32_t>(n) + TrafficOverhead;
    GAMENETSTATION* record = Station(station);
    if (record == nullptr || record->outOfSync) return false;

    std::uint16_t muid = 0;
    try {
        GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
        record->bytesThisPeriod += n + static_cast<std::int32_t>(TrafficOverhead);
        muid = record->muid;
    } catch (...) {
        Log("NetUpdate", 0, "Fatal error setting MUID in NetUpdate");
        return false;
    }

    BYTE* bytes = packet->data;
    const gamenetreceive_Reader reader(std::as_bytes(std::span<BYTE>(bytes, static_cast<std::size_t>(n))));
    const std::string address = GetClientAddress(station);
    if (bytes[0] != 4) {
        if (CountsErrors()) ++corruptPackets;
        Log("NetUpdate", 1, "Unknown message type {} received from client {} (num {})", bytes[0], address, station);
        return true;
    }
    std::uint16_t last = 0;
    std::uint16_t check = 0;
    if (!reader.U16(1, &last) || !reader.U16(3, &check)) {
        // Too short to carry the header: nothing in it can be trusted.
        if (CountsErrors()) ++corruptPackets;
        Log("NetUpdate", 0, "Corrupted packet. {} bytes cannot hold the packet header of {} bytes", n,
            PacketHeaderSize);
        return false;
    }
    const auto expected = static_cast<std::uint16_t>(muid + check);
    if (expected != last) {
        Log("NetUpdate", 0,
            "Dropped packet. Bad MUID from client {} (num {}), RecvRaw: {} RecDeCrunch: {}, Expected: {}, MUID {}",
            address, station, check, expected, last, muid);
        return false;
    }

    std::size_t at = PacketHeaderSize;
    int answeredRequests = 0;
    bool aliveAsked = false;
    bool acknowledged = false;
    // Requests are answered once the packet is read: the last one right in front of an
    // alive reply is the acknowledgement it is.
    std::array<std::uint16_t, MaxListedGaps + 1> asked{};
    int askedCount = 0;
    bool lastWasRequest = false;
    int marker = -1;
    std::uint32_t lastProbe = 0;
    const auto answerAsked = [&] {
        for (int i = 0; i < askedCount; ++i) {
            if (i == marker) continue;
            const std::uint16_t number = asked[static_cast<std::size_t>(i)];
            if (i < marker && SentSince(station, number, lastProbe)) continue;
            AnswerResendRequest(station, number);
            ++answeredRequests;
        }
        askedCount = 0;
    };
    while (at < reader.size()) {
        std::uint16_t size = 0;
        if (!reader.U16(at, &size)) {
            Log("NetUpdate", 0, "Corrupted packet. {} trailing byte cannot hold a message size", reader.size() - at);
            if (CountsErrors()) ++corruptPackets;
            answerAsked();
            return false;
        }
        const std::size_t remaining = reader.size() - at - 2;
        if (size > remaining) {
            Log("NetUpdate", 0, "Corrupted packet. Extracted size of {} bytes is larger than actual message size {} bytes",
                size, remaining);
            if (CountsErrors()) ++corruptPackets;
            answerAsked();
            return false;
        }
        const std::size_t body = at + 2;
        if (size == 0) {
            at = body;
            continue;
        }
        const BYTE kind = bytes[body];
        BYTE* message = nullptr;
        std::int32_t length = 0;
        std::int32_t guaranteed = -1;
        if (kind == NETMGRMSG_REQUESTMSG || kind == NETMGRMSG_RESENDMSG || kind == NETMGRMSG_GUARANTEEDMSG) {
            std::uint16_t number = 0;
            if (size < 3 || !reader.U16(body + 1, &number)) {
                // The number would be read from the next sub-message or past the end.
                Log("NetUpdate", 0, "Corrupted packet. Sub-message of kind {} has {} bytes, shorter than its header of 3",
                    kind, size);
                if (CountsErrors()) ++corruptPackets;
                answerAsked();
                return false;
            }
            if (kind == NETMGRMSG_REQUESTMSG) {
                Log("NetUpdate", 1, "Received request for msg {} from client {} (num{})", number, address, station);
                if (askedCount < MaxListedGaps + 1 && marker < 0) {
                    asked[static_cast<std::size_t>(askedCount++)] = number;
                    lastWasRequest = true;
                } else {
                    AnswerResendRequest(station, number);
                    ++answeredRequests;
                    lastWasRequest = false;
                }
                at = body + size;
                if (GAMENETSTATION* current = Station(station)) ++current->messagesReceived;
                continue;
            } else {
                if (kind == NETMGRMSG_RESENDMSG)
                    Log("NetUpdate", 3, "Received response msg from Client {} (num {}) msg {}. Msg size {} bytes",
                        address, station, number, size - 3);
                if (ProcessGuaranteedMsg(station, number, kind == NETMGRMSG_RESENDMSG)) {
                    if (GAMENETSTATION* current = Station(station)) current->receivedAny = 1;
                    message = bytes + body + 3;
                    length = size - 3;
                    guaranteed = number;
                }
            }
        } else {
            if (lastWasRequest && marker < 0 && kind == NETMGRMSG_ALIVEREP && size == 1) {
                if (GAMENETSTATION* current = Station(station)) {
                    GAMENETLOCK hold(current->lock, __FILE__, __LINE__);
                    lastProbe = current->probeTime;
                }
                if (TakeAcknowledgement(station, asked[static_cast<std::size_t>(askedCount - 1)], asked.data(),
                                        askedCount - 1, GetTimeMs())) {
                    marker = askedCount - 1;
                    acknowledged = true;
                }
            }
            message = bytes + body;
            length = size;
        }
        lastWasRequest = false;
        if (message != nullptr && length > 0) {
            // Answered once the whole packet is in, so that the answer names every gap
            // it showed.
            if (message[0] == NETMGRMSG_ALIVEREQ)
                aliveAsked = true;
            else
                HandleReceivedMessage(station, message, length, guaranteed);
        }
        if (GAMENETSTATION* current = Station(station)) ++current->messagesReceived;
        at = body + size;
    }
    answerAsked();

    // The peer waits on what it asked for: the answers leave with this packet's end, not
    // with the next flush.
    if (answeredRequests > 0) ProcessSendQueue(station, true);
    // An older peer's full check: it may have more gaps than it asked for, and those it
    // could not ask for yet must not be taken as received.
    if (answeredRequests == PeerRequestLimit) {
        if (GAMENETSTATION* current = Station(station); current != nullptr && current->active) {
            GAMENETLOCK hold(current->lock, __FILE__, __LINE__);
            current->settleHoldUntil = GetTimeMs() + WindowSettleMs;
        }
    }

    GAMENETSTATION* current = Station(station);
    if (current != nullptr && current->active) {
        const std::uint16_t received = current->lastNumberReceived;
        if (last != received && gamenetreceive_Ahead(last, received)) {
            Log("NetUpdate", 2,
                "After processing, client {} (num {}) sent last msg num {}, we last saw msg num {}. Checking for "
                "packet loss",
                address, station, last, received);
            ProcessGuaranteedMsg(station, static_cast<std::uint16_t>(last + 1), false);
            GAMENETLOCK hold(current->lock, __FILE__, __LINE__);
            current->lastNumberReceived = static_cast<std::uint16_t>(current->lastNumberReceived - 1);
        }
    }
    if (aliveAsked) AnswerAlive(station);
    if (acknowledged) {
        // Slots came free: what waited for them goes now.
        try {
            GAMENETLOCK holdManager(managerLock, __FILE__, __LINE__);
            if (GAMENETSTATION* record = Station(station); record != nullptr && record->active) {
                bool released = false;
                {
                    GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
                    const std::size_t before = record->waiting.size();
                    released = before > 0 && ReleaseWaiting(station, GetTimeMs()) < before;
                }
                if (released) ProcessSendQueue(station, true);
            }
        } catch (...) {
            Log("NetUpdate", 0, "Fatal error releasing waiting messages");
        }
    }
    return true;
}

void GAMENETMGR::HandleReceivedMessage(BYTE station, BYTE* message, std::int32_t length, std::int32_t guaranteedNumber) {
    const gamenetreceive_Reader reader(std::as_bytes(std::span<BYTE>(message, static_cast<std::size_t>(length))));
    const BYTE type = message[0];
    if (type == NETMGRMSG_FINALMSG || type == NETMGRMSG_FINALMSGREP) {
        GAMENETSTATION* record = Station(station);
        std::uint16_t number = 0;
        if (length != 3 || record == nullptr || !reader.U16(1, &number)) return;
        std::uint16_t lastSent = 0;
        {
            GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
            record->remoteFinalNumber = number;
            lastSent = record->lastNumberSent;
        }
        if (type == NETMGRMSG_FINALMSG) {
            // Shifted 10 down, so that the send path's shift gives the wire value 9.
            BYTE reply[3] = {static_cast<BYTE>(NETMGRMSG_FINALMSGREP - 10), static_cast<BYTE>(lastSent & 0xFF),
                             static_cast<BYTE>(lastSent >> 8)};
            NETMESSAGE answer{3, reply, station};
            SendToStation(station, &answer, 100, NETMSGFLAG_SENDNOW | NETMSGFLAG_GUARANTEED);
        }
        return;
    }
    message[0] = static_cast<BYTE>(type - 10);
    switch (type) {
        case NETMGRMSG_ALIVEREQ:
            AnswerAlive(station);
            return;
        case NETMGRMSG_ALIVEREP:
            Log("NetUpdate", 3, "Aliverep received from client {} (num {})", GetClientAddress(station), station);
            return;
        case NETMGRMSG_STREAMMSG: {
            if (length < StreamHeaderSize) return;
            if (length == StreamHeaderSize) {
                Log("NetUpdate", 0, "Stream msg corrupted. Total packet size {} bytes cannot hold header of {} bytes",
                    StreamHeaderSize, StreamHeaderSize);
                if (CountsErrors()) ++corruptPackets;
                return;
            }
            std::uint16_t part = 0;
            std::uint32_t count = 0;
            std::uint8_t id = 0;
            std::uint32_t total = 0;
            reader.U16(1, &part);
            reader.U32(3, &count);
            reader.U8(7, &id);
            reader.U32(8, &total);
            if (part < MaxStreamParts && count <= static_cast<std::uint32_t>(MaxStreamParts)) {
                ProcessStreamMsg(id, part, static_cast<std::int32_t>(count), static_cast<std::int32_t>(total),
                                 message + StreamHeaderSize, length - StreamHeaderSize, station, guaranteedNumber);
            } else {
                Log("NetUpdate", 0, "Stream msg corrupted. Size: {}, Packet ID: {}", length - StreamHeaderSize, part);
                if (CountsErrors()) ++corruptPackets;
            }
            return;
        }
        default:
            if (receiver != nullptr) {
                NETMESSAGE delivered{length, message, station};
                receiver->NetUpdate(station, &delivered);
            }
            return;
    }
}

// Whether the bytes a history entry points at are still the ones written for it: the
// ring either has not cycled since, or has cycled once and not yet reached them.
bool GAMENETMGR::HistoryBytesIntact(const GAMENETHISTORYENTRY& entry) const {
    if (!ringStart || entry.length == 0) return false;
    if (static_cast<std::int64_t>(entry.offset) + entry.length > ringSize) return false;
    if (entry.cycle == ringCycles) return true;
    return entry.cycle + 1 == ringCycles && static_cast<std::int64_t>(entry.offset) >= ringWrite;
}

bool GAMENETMGR::PeerAcknowledged(const GAMENETSTATION& record, std::uint16_t number) const {
    if (!record.acksSeen || record.history.empty()) return false;
    if (gamenetreceive_Difference(number, record.acknowledgedFrom) < 0) return false;
    if (gamenetreceive_Difference(number, record.windowHead) < 0) return true;
    // Inside the window only an answer frees a slot once the peer answers so.
    const GAMENETHISTORYENTRY& entry = record.history[number % record.history.size()];
    return entry.number == number && !entry.inUse;
}

void GAMENETMGR::AnswerResendRequest(BYTE station, std::uint16_t number) {
    GAMENETSTATION* record = Station(station);
    const std::string address = GetClientAddress(station);
    if (record == nullptr || !record->active) {
        Log("NetUpdate", 1, "Cannot process recovered packet. Client {} (num {}) invalid or not active", address,
            station);
        return;
    }
    try {
        const std::uint16_t index = GetIndex(number);
        if (index >= record->history.size()) {
            Log("NetUpdate", 0,
                "Cannot process recovered packet from client {} (num {}). Message number {} reached max history "
                "size {}",
                address, station, number, record->history.size());
            return;
        }
        GAMENETLOCK holdManager(managerLock, __FILE__, __LINE__);
        if (record->lock == nullptr) {
            if (settings->logThreshold != 0)
                Log("NetUpdate", 1, "Client {} (num {}) not found in array or invalid lock status. Lock status: {} ",
                    address, station, "unable to acquire lock");
            return;
        }
        GAMENETLOCK holdStation(record->lock, __FILE__, __LINE__);
        if (!ringStart) {
            Log("NetUpdate", 0, "Client {} (num {}) requested message {}. But message data is no longer valid", address,
                station, number);
            return;
        }
        if (index >= record->history.size()) return;  // removed while we waited for the locks
        const GAMENETHISTORYENTRY& entry = record->history[index];
        const bool sent = !gamenetreceive_Ahead(number, static_cast<std::uint16_t>(record->lastNumberSent + 1));
        if (!sent) {
            // Nothing was lost under a number not yet used, so the session stays; a peer
            // repeating it is written once a second.
            if (aheadRequestLine.Allow(GetTimeMs()))
                Log("NetUpdate", 0,
                    "Client {} (num {}) requested message {}, which was never sent (last sent {}); ignored", address,
                    station, number, record->lastNumberSent);
            return;
        }
        if (PeerAcknowledged(*record, number)) {
            // The slot may already hold a newer number: answering would end a session
            // that lost nothing.
            Log("NetUpdate", 1, "Client {} (num {}) requested message {}, which it has acknowledged; ignored", address,
                station, number);
            return;
        }
        if (entry.number != number || !HistoryBytesIntact(entry)) {
            // The slot or its bytes now belong to another message: sending them would
            // hand the peer the wrong message under this number. The gap cannot be
            // closed, so the connection ends.
            Log("NetUpdate", 0,
                "Client {} (num {}) requested message {}, which the history no longer holds. Client out of sync",
                address, station, number);
            record->outOfSync = 1;
            return;
        }
        const std::uint32_t now = GetTimeMs();
        GAMENETHISTORYENTRY& held = record->history[index];
        if (!held.resent && !TimeReached(now, held.sentTime, PeerFirstRequestMs)) record->fastAsker = 1;
        held.askedTime = now;  // the number keeps its slot
        // The second copy of a request just answered: nothing is sent twice.
        if (held.resent && !TimeReached(now, held.sentTime, RequestEchoMs)) return;
        ++record->resent;
        if (CountsErrors()) ++resends;
        AddClientSendMessage(station, ringStart.get() + entry.offset, entry.length, NETMSGFLAG_RESENT, number);
        Log("NetUpdate", 1, "Sending client {} (num {}) requested message {}", address, station, number);
    } catch (...) {
        Log("NetUpdate", 0, "Error in NetUpdate NETMGRMSG_REQUESTMSG response processing");
    }
}

bool GAMENETMGR::ProcessGuaranteedMsg(int station, std::uint16_t number, bool resent) {
    GAMENETSTATION* record = Station(station);
    if (record == nullptr || !record->active) return true;
    try {
        GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
        const auto expected = static_cast<std::uint16_t>(record->lastNumberReceived + 1);
        const int direction = number == expected ? 0 : gamenetreceive_Ahead(number, expected) ? 1 : -1;
        Log("ProcessGuaranteedMsg", 4, "Received {}, expected {}. direction is {}", number, expected, direction);
        if (direction == 0 && !resent) {
            record->lastNumberReceived = number;
            return true;
        }
        if (direction == 1 && !resent) {
            const std::string address = GetClientAddress(station);
            Log("ProcessGuaranteedMsg", 1,
                "Packet loss detected for client {} (num {}). Expected {} received {}. Adding {} - {} to OOO list",
                address, station, expected, number, expected, static_cast<std::uint16_t>(number - 1));
            const std::uint32_t now = GetTimeMs();
            for (auto missing = expected; missing != number; ++missing) {
                if (AddMsgToOOOList(station, missing, now)) continue;
                if (!record->outOfSync) {
                    record->outOfSync = 1;
                    Log("ProcessGuaranteedMsg", 0, "Could not add OOO message {} to list. Disconnecting client {} (num {})",
                        missing, address, station);
                }
                break;
            }
            record->lastNumberReceived = number;
            return true;
        }
        const std::uint16_t index = GetIndex(number);
        if (index >= record->oooList.size()) {
            Log("RemoveMsgFromOOOList", 0, "Bad OOO message index {}, OOOMessage size {}", index, record->oooList.size());
            return false;
        }
        GAMENETOOOENTRY& entry = record->oooList[index];
        if (entry.inUse && entry.number == number) {
            entry = GAMENETOOOENTRY{};
            if (record->oooCount > 0) --record->oooCount;
            Log("ProcessGuaranteedMsg", 1, "OOO message num {} {}. Removed from OOO list", number,
                resent ? "recovered via request" : "received late");
            return true;
        }
        Log("ProcessGuaranteedMsg", 3, "OOO message num {} is {} and not in OOO list. Ignoring.", number,
            resent ? "recovered" : "old");
        return false;
    } catch (...) {
        Log("ProcessGuaranteedMsg", 0, "Fatal error in ProcessGuaranteedMsg");
        return false;
    }
}

bool GAMENETMGR::AddMsgToOOOList(int station, std::uint16_t number, std::uint32_t time) {
    GAMENETSTATION* record = Station(station);
    if (record == nullptr) return false;
    const std::uint16_t index = GetIndex(number);
    if (index >= record->oooList.size()) {
        Log("AddMsgToOOOList", 0, "Bad OOO message index {}, OOOMessage size {}", index, record->oooList.size());
        return false;
    }
    GAMENETOOOENTRY& entry = record->oooList[index];
    if (!entry.inUse) {
        entry.inUse = 1;
        entry.number = number;
        entry.time = time;
        entry.attempts = 0;
        ++record->oooCount;
        return true;
    }
    if (entry.number == number) {
        Log("AddMsgToOOOList", 1, "OOO message index {} already active", index);
        return true;
    }
    Log("AddMsgToOOOList", 0, "OOO message index {} already taken. Cannot add OOO message", index);
    return false;
}

void GAMENETMGR::CheckOOOList(int station, std::uint32_t now) {
    GAMENETSTATION* record = Station(station);
    if (record == nullptr || record->lock == nullptr || record->outOfSync || record->oooCount < 1) return;
    struct Request {
        std::uint16_t number;
        BYTE attempt;
    };
    std::vector<Request> requests;
    requests.reserve(MaxRequests);
    bool lost = false;
    std::uint16_t lostNumber = 0;
    try {
        {
            GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
            std::int32_t visited = 0;
            for (auto& entry : record->oooList) {
                if (visited >= record->oooCount) break;
                if (!entry.inUse) continue;
                ++visited;
                // The receive thread may note a gap after this turn took its time: such a
                // gap is new, not 4 billion ms old.
                const auto signedAge = static_cast<std::int32_t>(now - entry.time);
                const std::uint32_t age = signedAge < 0 ? 0u : static_cast<std::uint32_t>(signedAge);
                if (age > OutOfSyncMs) {
                    lost = true;
                    lostNumber = entry.number;
                    record->outOfSync = 1;
                    requests.clear();
                    break;
                }
                // Asked for soon and then at every step: the sender may only reuse a
                // slot once the gap in it has gone unasked for a while.
                const std::uint32_t threshold = RequestFirstMs + entry.attempts * RequestStepMs;
                if (age < threshold) continue;
                Log("CheckOOOList", 3, "Queuing request for packet {} b/c total time {}ms exceeded threshold time {}ms",
                    entry.number, age, threshold);
                if (entry.attempts < 255) ++entry.attempts;
                requests.push_back({entry.number, entry.attempts});
                if (requests.size() == static_cast<std::size_t>(MaxRequests)) {
                    Log("CheckOOOList", 3, "Max OOO request queue size of {} packets reached. {} OOO packets still "
                        "require processing", MaxRequests, record->oooCount > 0 ? record->oooCount : 0);
                    break;
                }
            }
        }
        const std::string address = GetClientAddress(station);
        if (record->outOfSync && lost) {
            Log("CheckOOOList", 0, "Client {} (num {}) out-of-sync. Msg num {} more than {}ms behind. Disconnecting",
                address, station, lostNumber, OutOfSyncMs);
            return;
        }
        if (requests.empty()) return;
        // A check goes out in packets of its own.
        for (const Request& request : requests) {
            // Shifted 10 down, so that the send path's shift gives the wire value 1.
            BYTE bytes[3] = {static_cast<BYTE>(NETMGRMSG_REQUESTMSG - 10), static_cast<BYTE>(request.number & 0xFF),
                             static_cast<BYTE>(request.number >> 8)};
            NETMESSAGE message{3, bytes, static_cast<BYTE>(station)};
            SendToStation(static_cast<BYTE>(station), &message, 255, NETMSGFLAG_REQUEST);
            Log("CheckOOOList", 2, "Sending request to client {} (num {}) for missed msg number {}. Attempt {}", address,
                station, request.number, request.attempt);
        }
        ProcessSendQueue(station, true);
        if (CountsErrors()) resends += static_cast<std::int32_t>(requests.size());
    } catch (...) {
        Log("CheckOOOList", 0, "Fatal error in CheckOOOList");
    }
}

bool GAMENETMGR::SentSince(BYTE station, std::uint16_t number, std::uint32_t time) {
    GAMENETSTATION* record = Station(station);
    if (record == nullptr) return false;
    GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
    const std::uint16_t slot = GetIndex(number);
    if (slot >= record->history.size()) return false;
    const GAMENETHISTORYENTRY& entry = record->history[slot];
    return entry.number == number && entry.resent && static_cast<std::int32_t>(entry.sentTime - time) >= 0;
}

void GAMENETMGR::AnswerAlive(BYTE station) {
    GAMENETSTATION* record = Station(station);
    if (record == nullptr || !record->active) return;
    try {
        // Both locks for the whole answer: no request of a check may slip in between, and
        // nothing sent before shares its datagram.
        GAMENETLOCK holdManager(managerLock, __FILE__, __LINE__);
        GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
        if (!record->active) return;
        // Every gap, oldest first: with more than an answer can name, the oldest are named
        // and the answer speaks for the numbers below the first one left out.
        std::vector<std::uint16_t> all;
        // The whole list, not only as far as its count says: a gap left out would be taken
        // as arrived.
        all.reserve(static_cast<std::size_t>(std::max(record->oooCount, 0)));
        for (const auto& entry : record->oooList)
            if (entry.inUse) all.push_back(entry.number);
        const std::uint16_t seen = record->lastNumberReceived;
        std::sort(all.begin(), all.end(), [seen](std::uint16_t a, std::uint16_t b) {
            return gamenetreceive_Difference(a, seen) < gamenetreceive_Difference(b, seen);
        });
        // The answer speaks for the numbers up to the newest one held below the first gap
        // it leaves out (or below none). Between the oldest gap and the newest number seen,
        // whatever is not a gap has arrived; below the oldest gap, everything has.
        const std::size_t count = std::min(all.size(), static_cast<std::size_t>(MaxListedGaps));
        std::uint16_t newest = count < all.size() ? static_cast<std::uint16_t>(all[count] - 1) : seen;
        std::size_t below = count;
        for (; below > 0 && all[below - 1] == newest; --below) --newest;
        // Every named gap walked past with more left out: what lies below the oldest may
        // never have arrived (the first numbers all lost), so the answer speaks for none.
        const bool named = record->receivedAny != 0 && (below > 0 || count == all.size());
        ProcessSendQueue(station, true);
        const auto request = [&](std::uint16_t number) {
            // Shifted 10 down, so that the send path's shift gives the wire value 1.
            BYTE bytes[3] = {static_cast<BYTE>(NETMGRMSG_REQUESTMSG - 10), static_cast<BYTE>(number & 0xFF),
                             static_cast<BYTE>(number >> 8)};
            NETMESSAGE message{3, bytes, station};
            SendToStation(station, &message, 255, NETMSGFLAG_REQUEST);
        };
        for (std::size_t i = 0; i < count; ++i) request(all[i]);
        if (named)
            request(newest);
        else
            ProcessSendQueue(station, true);  // a gap right in front of the reply would read as held
        BYTE reply[1] = {static_cast<BYTE>(NETMGRMSG_ALIVEREP - 10)};
        NETMESSAGE answer{1, reply, station};
        SendToStation(station, &answer, 100, NETMSGFLAG_SENDNOW | NETMSGFLAG_ALIVE);
        Log("NetUpdate", 3, "Aliverep sent to client {} (num {})", GetClientAddress(station), station);
    } catch (...) {
        Log("NetUpdate", 0, "Fatal error answering an alive request");
    }
}

bool GAMENETMGR::TakeAcknowledgement(int station, std::uint16_t upTo, const std::uint16_t* missing, int missingCount,
                                     std::uint32_t now) {
    GAMENETSTATION* record = Station(station);
    if (record == nullptr || !record->active) return false;
    try {
        GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
        const std::size_t slots = record->history.size();
        if (!record->active || slots == 0) return false;
        // Never a number not yet sent.
        if (gamenetreceive_Difference(upTo, record->lastNumberSent) > 0) return false;
        const int window = static_cast<int>(slots);
        if (gamenetreceive_Difference(record->lastNumberSent, record->windowHead) >= window)
            record->windowHead = static_cast<std::uint16_t>(record->lastNumberSent - window + 1);
        const bool stale = gamenetreceive_Difference(upTo, record->windowHead) < 0;
        GAMENETHISTORYENTRY& named = record->history[GetIndex(upTo)];
        if (!record->acksSeen) {
            // A peer that does not answer so can only ask for a number it misses, and never
            // this soon after its first sending: the first answer must come that soon, or
            // the peer must have asked that soon before.
            if (stale || named.number != upTo ||
                (!record->fastAsker && TimeReached(now, named.firstSentTime, PeerFirstRequestMs))) {
                // Answered all the same: the next alive request need not wait for a retry.
                record->probeOut = 0;
                record->probesUnanswered = 0;
                return false;
            }
            record->acksSeen = 1;
            record->acknowledgedFrom = record->windowHead;
            Log("NetUpdate", 2, "Client {} (num {}) acknowledges what arrived; the send window follows its answers",
                record->address, station);
        }
        record->probeOut = 0;
        record->probesUnanswered = 0;
        // A late copy of an older answer: all it says is known already.
        if (stale) return true;
        for (int i = 0; i < missingCount; ++i) {
            const std::uint16_t number = missing[i];
            GAMENETHISTORYENTRY& entry = record->history[GetIndex(number)];
            if (entry.number == number && entry.inUse) entry.listed = 1;
        }
        for (std::uint16_t number = record->windowHead;; ++number) {
            GAMENETHISTORYENTRY& entry = record->history[GetIndex(number)];
            if (entry.number == number && !entry.listed) entry.inUse = 0;
            if (number == upTo) break;
        }
        for (int i = 0; i < missingCount; ++i) record->history[GetIndex(missing[i])].listed = 0;
        const auto next = static_cast<std::uint16_t>(record->lastNumberSent + 1);
        while (record->windowHead != next) {
            const GAMENETHISTORYENTRY& entry = record->history[GetIndex(record->windowHead)];
            if (entry.number == record->windowHead && entry.inUse) break;
            ++record->windowHead;
        }
        if (gamenetreceive_Difference(record->windowHead, record->acknowledgedFrom) > AcknowledgedReach)
            record->acknowledgedFrom = static_cast<std::uint16_t>(record->windowHead - AcknowledgedReach);
        return true;
    } catch (...) {
        Log("NetUpdate", 0, "Fatal error taking an acknowledgement");
        return false;
    }
}
