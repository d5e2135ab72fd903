// The send path: the ring transmit buffer and the game packet of each station.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "host/frametick.h"
#include "net/gamenetmgr.h"
#include "net/gamenetmgr_local.h"

namespace {

constexpr std::uint16_t gamenetsend_ExemptFlags =
    NETMSGFLAG_GUARANTEED | NETMSGFLAG_RESENT | NETMSGFLAG_REQUEST | NETMSGFLAG_ALIVE;
constexpr BYTE gamenetsend_PacketKind = 4;
constexpr int gamenetsend_SizeField = 2;
constexpr int gamenetsend_NumberedHeader = 3;
// Room one more sub-message needs beyond its bytes in the overflow check.
constexpr int gamenetsend_OverflowMargin = 6;
// A wire type byte is the game's type raised by this.
constexpr BYTE gamenetsend_TypeShift = 10;

void gamenetsend_PutU16(BYTE* out, std::uint16_t value) {
    out[0] = static_cast<BYTE>(value & 0xFF);
    out[1] = static_cast<BYTE>(value >> 8);
}

// The station table's look-up as Station does it, inline on the path of every message.
template <typename Table>
auto* gamenetsend_Record(Table& table, int station) {
    return station >= 0 && station < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(station)].get()
                                                                    : nullptr;
}

}  // namespace

void GAMENETMGR::ResizeMessageBuffer(std::int32_t needed) {
    try {
        if (ringSize >= needed) return;
        // One step of growth, but never less than asked for, nor less than the
        // history can name: a resend must find the bytes its entry points at.
        const std::int32_t newSize = std::max({ringSize + RingGrowth, needed, MinRingSize});
        std::unique_ptr<BYTE[]> grown(new (std::nothrow) BYTE[static_cast<std::size_t>(newSize)]);
        if (!grown) {
            Log("ResizeMessageBuffer", 0, "Not enough memory for new message buffer: {}", newSize);
            return;
        }
        GAMENETLOCK hold(managerLock, __FILE__, __LINE__);
        if (ringStart && ringSize > 0) std::memcpy(grown.get(), ringStart.get(), static_cast<std::size_t>(ringSize));
        std::memset(grown.get() + std::max(ringSize, 0), 0, static_cast<std::size_t>(newSize - std::max(ringSize, 0)));
        ringStart = std::move(grown);
        ringSize = newSize;
    } catch (...) {
        Log("ResizeMessageBuffer", 0, "Fatal error in ResizeMessageBuffer");
    }
}

BYTE* GAMENETMGR::CopyMessageToBuffer(const BYTE* data, std::int32_t size) {
    if (data == nullptr || size <= 0) return nullptr;
    if (!ringStart || size > ringSize) {
        Log("CopyMessageToBuffer", 0, "Message does not fit into MessageBuffer. Type: {}, Size {}, Buffer Size {}",
            data[0], size, ringSize);
        return nullptr;
    }
    if (ringWrite < 0 || ringWrite > ringSize - size) {
        // Overwrites the oldest copies; the cycle count tells a resend that its
        // history entry may no longer describe the bytes now there.
        ringWrite = 0;
        ++ringCycles;
        Log("CopyMessageToBuffer", 1, "Cycling ring transmit buffer");
    }
    BYTE* copy = ringStart.get() + ringWrite;
    std::memcpy(copy, data, static_cast<std::size_t>(size));
    ringWrite += size;
    return copy;
}

bool GAMENETMGR::SendToStation(BYTE station, NETMESSAGE* message, BYTE ignored, std::uint16_t flags) {
    if (role == RoleHost) {
        if (station != AllStations) return SendMessage(&station, 1, message, ignored, flags);
        std::array<BYTE, StationSlots> targets{};
        std::uint16_t count = 0;
        const std::uint16_t known = std::min<std::uint16_t>(stationCount.load(), StationSlots);
        for (std::uint16_t i = 0; i < known; ++i)
            if (IsStationActive(i)) targets[count++] = static_cast<BYTE>(i);
        return SendMessage(targets.data(), count, message, ignored, flags);
    }
    if (station != ServerStation && station != AllStations) return false;
    BYTE server = ServerStation;
    return SendMessage(&server, 1, message, ignored, flags);
}

bool GAMENETMGR::SendMessage(const BYTE* targets, std::uint16_t count, NETMESSAGE* message, BYTE ignored,
                             std::uint16_t flags) {
    if (!initialised) {
        Log("SendMessageA", 0, "SendMessage not initialized");
        return false;
    }
    if (!sessionOpen) return false;
    if (message == nullptr || message->data == nullptr || message->length <= 0) {
        Log("SendMessageA", 1, "Empty message not sent");
        return false;
    }
    if (message->length >= BigMessageSize) return SendBigMessage(targets, count, message, ignored, flags);
    try {
        if ((flags & NETMSGFLAG_GUARANTEED) == 0) {
            // Nothing refers back to a plain message once it is packed, so it goes from the
            // caller's bytes straight into each packet, its type raised there, under that
            // station's lock alone: no ring copy, no manager lock, no clock.
            for (std::uint16_t i = 0; targets != nullptr && i < count; ++i) {
                const BYTE station = targets[i];
                const GAMENETSTATION* record = gamenetsend_Record(stations, station);
                if (record == nullptr || !record->active) continue;
                AddClientMessage(station, message->data, message->length, ignored, flags, gamenetsend_TypeShift);
            }
            return true;
        }
        GAMENETLOCK hold(managerLock, __FILE__, __LINE__);
        if (!ringStart || message->length > ringSize) {
            // Nothing went out: the caller must not take it as sent.
            Log("CopyMessageToBuffer", 0, "Message does not fit into MessageBuffer. Type: {}, Size {}, Buffer Size {}",
                message->data[0], message->length, ringSize);
            return false;
        }
        // One reading of the clock for the call.
        const std::uint32_t now = GetTimeMs();
        // Those that waited go first, as far as the window lets them; before the copy,
        // so that their own copies cannot cycle the ring over it. With one station this
        // is done under the lock taken for the message below.
        if (count > 1) {
            for (std::uint16_t i = 0; targets != nullptr && i < count; ++i)
                if (targets[i] != AllStations && IsStationActive(targets[i])) ReleaseWaiting(targets[i], now);
        }
        // One ring copy for every station that sends it now; none for those where it
        // waits, so that waiting messages never cycle the ring over copies a resend needs.
        BYTE* copy = nullptr;
        for (std::uint16_t i = 0; targets != nullptr && i < count; ++i) {
            const BYTE station = targets[i];
            GAMENETSTATION* record = gamenetsend_Record(stations, station);
            if (record == nullptr || !record->active) continue;
            // The station's lock once for all the message's steps.
            GAMENETLOCK holdStation(record->lock, __FILE__, __LINE__);
            if (!record->active) {
                Log("AddClientMessage", 2, "Add Client Message: Client not active");
                continue;
            }
            if (count == 1 && !record->waiting.empty()) ReleaseWaiting(station, now);
            const bool open = record->waiting.empty() && WindowOpen(*record, now);
            if (!open && QueueIfWaiting(station, message->data, message->length, flags, gamenetsend_TypeShift, now))
                continue;
            if (copy == nullptr) {
                copy = CopyMessageToBuffer(message->data, message->length);
                if (copy == nullptr) return false;
                copy[0] = static_cast<BYTE>(copy[0] + gamenetsend_TypeShift);
            }
            // Guaranteed messages have no bandwidth check.
            PlaceMessage(station, copy, message->length, flags, 0xFFFF, now);
        }
        return true;
    } catch (...) {
        Log("SendMessageA", 0, "Fatal error in SendMessage");
        return false;
    }
}

bool GAMENETMGR::WithinAllowance(GAMENETSTATION& record, int station, std::int32_t size, std::uint32_t flags) {
    if ((flags & gamenetsend_ExemptFlags) != 0) return true;
    const std::int64_t wanted = static_cast<std::int64_t>(record.bytesThisPeriod) + size + PacketLimit;
    if (record.allowance >= wanted) return true;
    Log("AddClientMessage", 1,
        "Packet dropped from send queue to client {} (num {}). Bandwidth allocation exceeded by {} bytes",
        record.address, station, wanted - record.allowance);
    if (CountsErrors()) ++droppedMessages;
    return false;
}

bool GAMENETMGR::AddClientMessage(int station, const BYTE* data, std::int32_t size, BYTE, std::uint16_t flags,
                                  BYTE shift) {
    GAMENETSTATION* record = gamenetsend_Record(stations, station);
    if (record == nullptr || data == nullptr) return false;
    try {
        GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
        if (!record->active) {
            Log("AddClientMessage", 2, "Add Client Message: Client not active");
            return false;
        }
        if (!WithinAllowance(*record, station, size, flags)) return false;
        // A guaranteed message may have to wait for the window; its bytes are the ring copy.
        if (flags & NETMSGFLAG_GUARANTEED) return AddClientSendMessage(station, data, size, flags, 0xFFFF);
        if (size <= 0 || size > MaxPackedMessage) {
            Log("AddClientSendMessage", 0, "Message of {} bytes cannot be packed", size);
            return false;
        }
        // Only a resent message's history entry takes the time.
        return PlaceMessage(station, data, size, flags, 0xFFFF, (flags & NETMSGFLAG_RESENT) ? GetTimeMs() : 0, shift);
    } catch (...) {
        Log("AddClientMessage", 0, "Fatal error in AddClientMessage");
        return false;
    }
}

bool GAMENETMGR::AddClientSendMessage(int station, const BYTE* data, std::int32_t size, std::uint32_t flags,
                                      std::uint16_t number) {
    GAMENETSTATION* record = Station(station);
    if (record == nullptr || data == nullptr) return false;
    // Larger messages travel as stream parts; one this size always fits an empty packet.
    if (size <= 0 || size > MaxPackedMessage) {
        Log("AddClientSendMessage", 0, "Message of {} bytes cannot be packed", size);
        return false;
    }
    try {
        GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
        if (!record->active) return false;
        const std::uint32_t now = GetTimeMs();
        if (number == 0xFFFF && QueueIfWaiting(station, data, size, flags, 0, now)) return true;
        return PlaceMessage(station, data, size, flags, number, now);
    } catch (...) {
        Log("AddClientSendMessage", 0, "Fatal error in AddClientSendMessage");
        return false;
    }
}

bool GAMENETMGR::QueueIfWaiting(int station, const BYTE* data, std::int32_t size, std::uint32_t flags, BYTE shift) {
    if ((flags & NETMSGFLAG_GUARANTEED) == 0) return false;
    return QueueIfWaiting(station, data, size, flags, shift, GetTimeMs());
}

bool GAMENETMGR::QueueIfWaiting(int station, const BYTE* data, std::int32_t size, std::uint32_t flags, BYTE shift,
                                std::uint32_t now) {
    if ((flags & NETMSGFLAG_GUARANTEED) == 0 || data == nullptr || size <= 0) return false;
    GAMENETSTATION* record = Station(station);
    if (record == nullptr) return false;
    GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
    // A new number may not overtake the peer's oldest gap by a whole history: the peer
    // could no longer place it, nor we answer for the gap. It waits instead, behind any
    // that already wait, so that the order stays the one handed over.
    if (!record->active || (record->waiting.empty() && WindowOpen(*record, now))) return false;
    if (record->waiting.empty())
        Log("AddClientSendMessage", 2, "Send window to client {} (num {}) is full at msg num {}. Guaranteed messages wait",
            record->address, station, static_cast<std::uint16_t>(record->lastNumberSent + 1));
    GAMENETWAITING waiting{std::vector<BYTE>(data, data + size), flags};
    waiting.bytes[0] = static_cast<BYTE>(waiting.bytes[0] + shift);
    record->waiting.push_back(std::move(waiting));
    return true;
}

bool GAMENETMGR::WindowOpen(const GAMENETSTATION& record, std::uint32_t now) {
    const std::uint16_t slot = GetIndex(static_cast<std::uint16_t>(record.lastNumberSent + 1));
    if (slot >= record.history.size()) return true;  // no history: nothing to keep
    const GAMENETHISTORYENTRY& entry = record.history[slot];
    if (!entry.inUse) return true;
    // A peer that acknowledges, or has shown it is one that does by asking sooner than an
    // older peer can, is waited for: time alone never frees a slot it may need.
    if (record.acksSeen || record.fastAsker) return false;
    if (static_cast<std::int32_t>(now - record.settleHoldUntil) < 0) return false;
    const std::uint32_t settle = record.fastAsker ? FastSettleMs : WindowSettleMs;
    return TimeReached(now, entry.sentTime, settle) && TimeReached(now, entry.askedTime, settle);
}

bool GAMENETMGR::ProbeDue(const GAMENETSTATION& record, std::uint32_t now) const {
    if (!record.acksSeen && record.probesUnanswered >= ProbesBeforeBackoff)
        return TimeReached(now, record.probeTime, ProbeBackoffMs);
    return !record.probeOut || TimeReached(now, record.probeTime, ProbeRetryMs);
}

void GAMENETMGR::SendProbeIfDue(int station, std::uint32_t now) {
    GAMENETSTATION* record = Station(station);
    if (record == nullptr || !record->active) return;
    {
        GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
        if (!record->active || !ProbeDue(*record, now)) return;
        // Whatever is not yet acknowledged, the newest or a gap behind it, is asked after.
        if (record->windowHead == static_cast<std::uint16_t>(record->lastNumberSent + 1)) return;
        record->probeOut = 1;
        record->probeTime = now;
        if (record->probesUnanswered < 0xFFFF) ++record->probesUnanswered;
    }
    // Shifted 10 down, so that the send path's shift gives the wire value 5.
    BYTE alive[1] = {static_cast<BYTE>(NETMGRMSG_ALIVEREQ - 10)};
    NETMESSAGE message{1, alive, static_cast<BYTE>(station)};
    SendToStation(static_cast<BYTE>(station), &message, 100, NETMSGFLAG_SENDNOW | NETMSGFLAG_ALIVE);
}

std::size_t GAMENETMGR::ReleaseWaiting(int station, std::uint32_t now) {
    GAMENETSTATION* record = Station(station);
    if (record == nullptr) return 0;
    try {
        GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
        if (!record->active) return 0;
        while (!record->waiting.empty() && WindowOpen(*record, now)) {
            GAMENETWAITING& next = record->waiting.front();
            const auto size = static_cast<std::int32_t>(next.bytes.size());
            // A resend takes the bytes from the ring, so the message enters it now.
            BYTE* copy = CopyMessageToBuffer(next.bytes.data(), size);
            if (copy == nullptr) break;  // no ring: the session is closing
            const std::uint32_t flags = next.flags;
            record->waiting.pop_front();
            PlaceMessage(station, copy, size, flags, 0xFFFF, now);
        }
        return record->waiting.size();
    } catch (...) {
        Log("ReleaseWaiting", 0, "Fatal error in ReleaseWaiting");
        return 0;
    }
}

void GAMENETMGR::ServeWindow(int station, std::uint32_t now) {
    GAMENETSTATION* record = Station(station);
    if (record == nullptr || !record->active) return;
    try {
        GAMENETLOCK holdManager(managerLock, __FILE__, __LINE__);
        ReleaseWaiting(station, now);
        bool probe = false;
        {
            GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
            if (!record->active) return;
            const std::uint16_t slot = GetIndex(record->lastNumberSent);
            // The newest number is the last to be taken as received; while it may still
            // be missing, the peer must learn of it even when nothing else is sent.
            if (slot < record->history.size()) {
                const GAMENETHISTORYENTRY& newest = record->history[slot];
                const bool held =
                    record->acksSeen ||
                    !TimeReached(now, newest.sentTime, record->fastAsker ? FastSettleMs : WindowSettleMs);
                // A peer that acknowledges is asked while anything, the newest or a gap
                // behind it, is not yet acknowledged.
                const bool unanswered =
                    record->acksSeen ? record->windowHead != static_cast<std::uint16_t>(record->lastNumberSent + 1)
                                     : newest.inUse && newest.number == record->lastNumberSent && held;
                probe = unanswered && TimeReached(now, record->lastPacketTime, SendTurnMs) && record->packetLength == 0;
            }
        }
        if (!probe) return;
        {
            GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
            record->probeOut = 1;
            record->probeTime = now;
        }
        // Shifted 10 down, so that the send path's shift gives the wire value 5.
        BYTE alive[1] = {static_cast<BYTE>(NETMGRMSG_ALIVEREQ - 10)};
        NETMESSAGE message{1, alive, static_cast<BYTE>(station)};
        SendToStation(static_cast<BYTE>(station), &message, 100, NETMSGFLAG_SENDNOW | NETMSGFLAG_ALIVE);
    } catch (...) {
        Log("ServeWindow", 0, "Fatal error in ServeWindow");
    }
}

bool GAMENETMGR::PlaceMessage(int station, const BYTE* data, std::int32_t size, std::uint32_t flags,
                              std::uint16_t number, std::uint32_t now, BYTE shift) {
    GAMENETSTATION* record = gamenetsend_Record(stations, station);
    if (record == nullptr) return false;
    if (record->packetLength + size + gamenetsend_OverflowMargin > PacketLimit) {
        record->packetFlags |= NETMSGFLAG_SENDNOW;
        ProcessSendQueue(station, true);
    }
    BYTE* packet = record->packet.data();
    if (record->packetLength == 0) {
        packet[0] = gamenetsend_PacketKind;
        record->packetLength = PacketHeaderSize;  // numbers filled in when sent
    }
    std::uint16_t at = record->packetLength;
    const std::uint16_t sizeField = at;
    at += gamenetsend_SizeField;
    bool numbered = false;
    if (flags & NETMSGFLAG_GUARANTEED) {
        if (number == 0xFFFF) {
            number = ++record->lastNumberSent;
            // The oldest number not known to have arrived is never more than a history behind.
            if (static_cast<std::int16_t>(number - record->windowHead) >= static_cast<int>(record->history.size()))
                record->windowHead = static_cast<std::uint16_t>(number - record->history.size() + 1);
            const std::uint16_t slot = GetIndex(number);
            if (slot < record->history.size()) {
                GAMENETHISTORYENTRY entry;
                entry.number = number;
                entry.cycle = ringCycles;
                entry.inUse = 1;
                entry.sentTime = now;
                entry.firstSentTime = now;
                entry.askedTime = now;
                const BYTE* start = ringStart.get();
                // Only bytes in the ring can be sent again; length 0 leaves
                // nothing to resend.
                if (start != nullptr && data >= start && data + size <= start + ringSize) {
                    entry.offset = static_cast<std::uint32_t>(data - start);
                    entry.length = static_cast<std::uint16_t>(size);
                } else {
                    Log("AddClientSendMessage", 1, "Guaranteed message {} is not in the ring", number);
                }
                record->history[slot] = entry;
            }
        }
        packet[at] = NETMGRMSG_GUARANTEEDMSG;
        numbered = true;
    } else if (flags & NETMSGFLAG_RESENT) {
        packet[at] = NETMGRMSG_RESENDMSG;
        numbered = true;
        // Sent again: the peer gets a new chance to ask before the slot may go.
        const std::uint16_t slot = GetIndex(number);
        if (slot < record->history.size() && record->history[slot].number == number) {
            record->history[slot].sentTime = now;
            record->history[slot].resent = 1;
        }
    }
    if (numbered) {
        gamenetsend_PutU16(packet + at + 1, number);
        at += gamenetsend_NumberedHeader;
    }
    std::memcpy(packet + at, data, static_cast<std::size_t>(size));
    // From the source: reading back the byte just copied waits for the copy's store.
    packet[at] = static_cast<BYTE>(data[0] + shift);
    at = static_cast<std::uint16_t>(at + size);
    gamenetsend_PutU16(packet + sizeField,
                       static_cast<std::uint16_t>(size + (numbered ? gamenetsend_NumberedHeader : 0)));
    record->packetLength = at;
    ++record->packetMessages;
    record->packetFlags |= flags;
    if (record->packetFlags & NETMSGFLAG_SENDNOW) ProcessSendQueue(station, false);
    return true;
}

bool GAMENETMGR::ProcessSendQueue(int station, bool force) {
    GAMENETSTATION* record = Station(station);
    if (record == nullptr || !record->active) return false;
    try {
        GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
        const bool due = force || (record->packetFlags & NETMSGFLAG_SENDNOW) != 0 ||
                         record->packetLength >= PacketSendLength;
        // An empty packet never leaves, whatever its flags.
        if (!due || record->packetLength == 0) return true;
        BYTE* packet = record->packet.data();
        const std::uint32_t now = GetTimeMs();
        // New numbers in it: an alive request last, so that the peer's answer tells
        // which of them arrived.
        const auto unacknowledged = static_cast<std::int16_t>(record->lastNumberSent - record->windowHead) + 1;
        if ((record->packetFlags & NETMSGFLAG_GUARANTEED) != 0 && unacknowledged >= ProbeAfter &&
            record->packetLength + 3 <= PacketLimit &&
            static_cast<std::size_t>(record->packetLength) + 3 <= record->packet.size() && ProbeDue(*record, now)) {
            gamenetsend_PutU16(packet + record->packetLength, 1);
            packet[record->packetLength + 2] = NETMGRMSG_ALIVEREQ;
            record->packetLength = static_cast<std::uint16_t>(record->packetLength + 3);
            record->probeOut = 1;
            record->probeTime = now;
            if (record->probesUnanswered < 0xFFFF) ++record->probesUnanswered;
        }
        gamenetsend_PutU16(packet + 1, record->lastNumberSent);
        gamenetsend_PutU16(packet + 3, static_cast<std::uint16_t>(record->lastNumberSent - record->muid));
        NETMESSAGE datagram;
        datagram.length = record->packetLength;
        datagram.data = packet;
        datagram.station = static_cast<BYTE>(station);
        bool sent = false;
        if (connectionManager) sent = connectionManager->SendPacket(station, &datagram);
        const std::uint32_t counted = record->packetLength + TrafficOverhead;
        trafficBytes += counted;
        record->bytesThisPeriod += static_cast<std::int32_t>(counted);
        record->messagesSent += record->packetMessages;
        record->lastPacketTime = now;
        record->packetLength = 0;
        record->packetFlags = 0;
        record->packetMessages = 0;
        // Guaranteed messages in it are asked for again; the others are gone.
        if (!sent) Log("ProcessSendQueue", 1, "Packet to client {} (num {}) not sent", record->address, station);
        return sent;
    } catch (...) {
        Log("ProcessSendQueue", 0, "Fatal error in ProcessSendQueue");
        return false;
    }
}

bool GAMENETMGR::FlushSend() {
    if (!sessionOpen) return false;
    try {
        GAMENETLOCK hold(managerLock, __FILE__, __LINE__);
        const std::uint32_t now = GetTimeMs();
        for (int i = 0; i < stationCount.load() && i < StationSlots; ++i) {
            if (!IsStationActive(i)) continue;
            const std::size_t waiting = ReleaseWaiting(i, now);
            ProcessSendQueue(i, true);
            // Messages wait for answers that may have been lost: ask again.
            if (waiting > 0) SendProbeIfDue(i, now);
        }
        return true;
    } catch (...) {
        Log("FlushSend", 0, "Fatal error in FlushSend");
        return false;
    }
}
