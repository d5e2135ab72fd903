// Large messages: cutting them into stream parts on the way out and collecting the
// parts per station and stream id on the way in.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "host/frametick.h"
#include "host/hostcontext.h"
#include "net/gamenetmgr.h"
#include "net/gamenetmgr_local.h"

namespace {

// An incomplete stream is given up once a part arrives whose id is this far ahead of
// it: the sender's ids then come round to it again before long, and its old parts must
// not be merged with the new message. Ids a little ahead of the part in hand (up to
// 256 minus the window's end) are newer streams that arrived first and stay.
constexpr int gamenetstream_GiveUpFrom = 128;
constexpr int gamenetstream_GiveUpTo = 191;

// Parts of one guaranteed message lie this close in number; the next message with
// the same stream id comes at least 256 numbers later (one per stream id between).
constexpr int gamenetstream_SameMessageSpan = 2 * GAMENETMGR::MaxStreamParts;

bool gamenetstream_SameMessage(std::int32_t collected, std::int32_t number) {
    if (collected < 0 || number < 0) return collected == number;
    const int ahead = (number - collected) & 0xFFFF;
    return ahead <= gamenetstream_SameMessageSpan || 0x10000 - ahead <= gamenetstream_SameMessageSpan;
}

constexpr int gamenetstream_MessagesPerId = GAMENETMGR::StreamMessagesPerId;

bool gamenetstream_Superseded(BYTE newer, BYTE older) {
    const int ahead = (newer - older) & 0xFF;
    return ahead >= gamenetstream_GiveUpFrom && ahead <= gamenetstream_GiveUpTo;
}

void gamenetstream_WriteU16(BYTE* at, std::uint16_t value) {
    at[0] = static_cast<BYTE>(value & 0xFF);
    at[1] = static_cast<BYTE>(value >> 8);
}

void gamenetstream_WriteU32(BYTE* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>((value >> (8 * i)) & 0xFF);
}

}  // namespace

bool GAMENETMGR::SendBigMessage(const BYTE* stations, std::uint16_t count, NETMESSAGE* message, BYTE,
                                std::uint16_t flags) {
    try {
        if (message == nullptr || message->data == nullptr || message->length <= 0) return false;
        const std::int32_t total = message->length;
        const std::int32_t partCount = (total + StreamPartSize - 1) / StreamPartSize;
        ++streamId;
        BYTE header[StreamHeaderSize] = {};
        header[0] = NETMGRMSG_STREAMMSG;
        gamenetstream_WriteU16(header + 1, 0);
        gamenetstream_WriteU32(header + 3, static_cast<std::uint32_t>(partCount));
        header[7] = streamId;
        gamenetstream_WriteU32(header + 8, static_cast<std::uint32_t>(total));
        Log("SendBigMessage", 1, "Processing big message. Total message packet count is {} at {} bytes", partCount,
            total);

        GAMENETLOCK hold(managerLock, __FILE__, __LINE__);
        // One reading of the clock for all the parts: they leave together.
        const std::uint32_t now = GetTimeMs();
        // The bandwidth check is made once for the whole message per station: parts
        // dropped one by one would leave the receiver a message that never completes.
        std::array<BYTE, StationSlots> targetList{};
        std::size_t targetCount = 0;
        const bool exempt = (flags & (NETMSGFLAG_GUARANTEED | NETMSGFLAG_RESENT | NETMSGFLAG_REQUEST |
                                      NETMSGFLAG_ALIVE)) != 0;
        for (std::uint16_t i = 0; i < count && stations != nullptr; ++i) {
            const BYTE number = stations[i];
            if (number == AllStations) continue;
            GAMENETSTATION* record = Station(number);
            if (record == nullptr || !record->active) continue;
            const auto listed = targetList.begin() + static_cast<std::ptrdiff_t>(targetCount);
            if (std::find(targetList.begin(), listed, number) != listed) continue;
            if (!exempt) {
                GAMENETLOCK station(record->lock, __FILE__, __LINE__);
                const std::int32_t needed =
                    record->bytesThisPeriod + total + partCount * StreamHeaderSize + PacketLimit;
                if (record->allowance < needed) {
                    if (settings->logThreshold.load() != 0)
                        Log("SendBigMessage", 1,
                            "StreamID {} - Big message dropped from send queue to client {} (num {}). Bandwidth "
                            "allocation exceeded by {} bytes",
                            streamId, record->address, number, needed - record->allowance);
                    if (CountsErrors()) ++droppedMessages;
                    continue;
                }
            }
            targetList[targetCount++] = number;
        }
        const std::span<const BYTE> targets(targetList.data(), targetCount);

        std::int32_t offset = 0;
        std::uint16_t part = 0;
        while (offset < total) {
            const std::int32_t len = std::min(total - offset, static_cast<std::int32_t>(StreamPartSize));
            const std::int32_t size = len + StreamHeaderSize;
            if (size > ringSize || ringStart == nullptr) {
                Log("SendBigMessage", 3, "Big message does not fit into MessageBuffer, Msg Size {}, Buffer Size {}",
                    size, ringSize);
                return false;
            }
            BYTE assembled[MaxPackedMessage];
            std::memcpy(assembled, header, StreamHeaderSize);
            std::memcpy(assembled + StreamHeaderSize, message->data + offset, static_cast<std::size_t>(len));
            // The part enters the ring once, for the stations that send it now; where it
            // waits for the send window it is queued and copied in when let through.
            BYTE* copy = nullptr;
            for (const BYTE number : targets) {
                GAMENETSTATION* record = Station(number);
                if (record == nullptr || !record->active) continue;
                Log("SendBigMessage", 3,
                    "StreamID {} - Adding big message to queue for client {}. Packet ID {} of {}. Size {} bytes. {} "
                    "of {} bytes remaining",
                    streamId, number, part, partCount - 1, len, total - offset - len, total);
                GAMENETLOCK station(record->lock, __FILE__, __LINE__);
                if (!record->active) continue;
                if (QueueIfWaiting(number, assembled, size, flags, 0, now)) continue;
                if (copy == nullptr) {
                    // Header and bytes lie back to back, as a resend sends them.
                    copy = CopyMessageToBuffer(assembled, size);
                    if (copy == nullptr) return false;
                }
                PlaceMessage(number, copy, size, flags, 0xFFFF, now);
            }
            ++part;
            gamenetstream_WriteU16(header + 1, part);
            offset += len;
        }
        return true;
    } catch (...) {
        Log("SendBigMessage", 0, "Fatal error in SendBigMessage");
        return false;
    }
}

void GAMENETMGR::ProcessStreamMsg(BYTE id, std::uint16_t part, std::int32_t count, std::int32_t total,
                                  const BYTE* data, std::int32_t length, int station, std::int32_t number) {
    GAMENETSTATION* record = Station(station);
    if (record == nullptr || !record->active || data == nullptr || length < 0 || count <= 0 || total <= 0) return;
    // The receive path refuses these already; a part read from outside is checked again
    // before it sizes a buffer.
    if (count > MaxStreamParts || part >= MaxStreamParts || length > StreamPartSize) {
        Log("ProcessStreamMsg", 1, "StreamID {} - Packet ID {} of {} packets with {} bytes refused", id, part, count,
            length);
        if (CountsErrors()) ++corruptPackets;
        return;
    }
    bool collecting = count != 1 || part != 0;
    try {
        GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
        for (auto it = record->streams.begin(); it != record->streams.end();) {
            // A guaranteed stream is never given up: its parts still come, and their
            // numbers tell it from the next message with its id.
            if (it->first != id && !it->second.buffer.empty() && it->second.number < 0 &&
                gamenetstream_Superseded(id, it->first)) {
                Log("ProcessStreamMsg", 1,
                    "StreamID {} - Incomplete stream dropped, the sender has moved on to ID {}. Received {} of {} "
                    "packets",
                    it->first, id, it->second.partsReceived.size(), it->second.partCount);
                it = record->streams.erase(it);
            } else {
                ++it;
            }
        }
        // One under its id already: the part is read against it.
        if (!collecting) collecting = record->streams.find(id) != record->streams.end();
    } catch (...) {
        Log("ProcessStreamMsg", 0, "Fatal error in ProcessStreamMsg");
        if (CountsErrors()) ++corruptPackets;
        return;
    }
    if (collecting) {
        CollectStreamPart(id, part, count, total, data, length, station, number);
        return;
    }
    // A message of one part is whole as it stands: it is handed up in a copy of its own,
    // with no collection made for it.
    Log("ProcessStreamMsg", 1, "StreamID {} - Packet stream of one packet received. {} of {} bytes", id, length, total);
    if (receiver == nullptr || length <= 0) return;
    std::array<BYTE, StreamPartSize> whole;
    std::memcpy(whole.data(), data, static_cast<std::size_t>(length));
    NETMESSAGE message{length, whole.data(), static_cast<BYTE>(station)};
    receiver->NetUpdate(static_cast<BYTE>(station), &message);
}

void GAMENETMGR::CollectStreamPart(BYTE id, std::uint16_t part, std::int32_t count, std::int32_t total,
                                   const BYTE* data, std::int32_t length, int station, std::int32_t number) {
    GAMENETSTATION* record = Station(station);
    if (record == nullptr) return;
    std::vector<BYTE> complete;
    std::int32_t completeSize = 0;
    try {
        GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
        const std::uint32_t now = GetTimeMs();
        // The collection of this message: the one under its id whose parts came with
        // numbers close to this part's (plain parts join the plain one).
        auto [first, last] = record->streams.equal_range(id);
        auto found = std::find_if(first, last, [&](const auto& entry) {
            return gamenetstream_SameMessage(entry.second.number, number);
        });
        if (found == last) {
            // Another message with this id, while an older one still waits for a resent
            // part: both are collected, the one longest untouched dropped past the limit.
            if (static_cast<int>(std::distance(first, last)) >= gamenetstream_MessagesPerId) {
                auto oldest = std::min_element(first, last, [](const auto& a, const auto& b) {
                    return a.second.lastTime < b.second.lastTime;
                });
                Log("ProcessStreamMsg", 1,
                    "StreamID {} - Unfinished stream (msg {}) dropped for a newer message with its ID. Received {} of {} "
                    "packets",
                    id, oldest->second.number, oldest->second.partsReceived.size(), oldest->second.partCount);
                record->streams.erase(oldest);
            }
            found = record->streams.emplace(id, GAMENETSTREAMSTATE{});
        }
        GAMENETSTREAMSTATE& state = found->second;
        bool start = state.buffer.empty();
        if (!start && now - state.lastTime > StreamStaleMs) {
            Log("ProcessStreamMsg", 1, "StreamID {} - Stale stream has not received packets in {} ms. Resetting and "
                "re-using ID", id, StreamStaleMs);
            start = true;
        }
        if (start) {
            state.number = number;
            state.received = 0;
            state.total = total;
            state.partCount = static_cast<std::uint16_t>(count);
            state.partsReceived.clear();
            state.buffer.assign(static_cast<std::size_t>(count) * StreamPartSize, 0);
            Log("ProcessStreamMsg", 1,
                "StreamID {} - First stream packet ID {} received. Stream has {} packets and {} total bytes", id, part,
                count, total);
        }
        state.lastTime = now;
        if (state.partsReceived.count(part) != 0) {
            Log("ProcessStreamMsg", 2,
                "StreamID {} - Packet stream rcv ID: {} is a duplicate. Ignoring. Received {} of {} packets", id, part,
                state.partsReceived.size(), state.partCount);
            return;
        }
        const std::int32_t offset = part * StreamPartSize;
        const auto bufferLength = static_cast<std::int32_t>(state.buffer.size());
        if (state.received > state.total || offset + length > bufferLength || count != state.partCount) {
            const BYTE level = CountsErrors() ? 0 : 1;
            if (offset + length > bufferLength)
                Log("ProcessStreamMsg", level,
                    "StreamID {} - Stream corrupted at packet ID {}. Storage offset {} + packet size {} greater than "
                    "allocated storage of {} bytes",
                    id, part, offset, length, bufferLength);
            else if (count == state.partCount)
                Log("ProcessStreamMsg", level,
                    "StreamID {} - Stream corrupted at packet ID {}. Total packet size {} bytes is greater than "
                    "expected size {} bytes",
                    id, part, offset + length, state.total);
            else
                Log("ProcessStreamMsg", level,
                    "StreamID {} - Stream corrupted at packet ID {}. Extracted packet total {} does not equal initial "
                    "packet total {}",
                    id, part, count, state.partCount);
            record->streams.erase(found);
            if (CountsErrors()) ++corruptPackets;
            return;
        }
        if (length > 0) std::memcpy(state.buffer.data() + offset, data, static_cast<std::size_t>(length));
        state.partsReceived.insert(part);
        state.received += length;
        Log("ProcessStreamMsg", 3,
            "StreamID {} - Packet stream rcv ID {}. Packet count is {} of {}. RcvSize: {}  FullSize: {}", id, part,
            state.partsReceived.size(), state.partCount, state.received, state.total);
        if (state.received >= state.total || state.partsReceived.size() >= state.partCount) {
            Log("ProcessStreamMsg", 1,
                "StreamID {} - Packet stream processing completed, last packet ID was {}. {} of {} packets received. "
                "{} of {} bytes received",
                id, part, state.partsReceived.size(), state.partCount, state.received, state.total);
            // Taken out under the lock, so a part of the next message with this id
            // starts a stream of its own while the receiver has this one.
            completeSize = std::min(state.received, static_cast<std::int32_t>(state.buffer.size()));
            complete = std::move(state.buffer);
            record->streams.erase(found);
        }
    } catch (...) {
        Log("ProcessStreamMsg", 0, "Fatal error in ProcessStreamMsg");
        try {
            GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
            record->streams.erase(id);
        } catch (...) {
        }
        if (CountsErrors()) ++corruptPackets;
        return;
    }
    if (!complete.empty() && receiver != nullptr) {
        NETMESSAGE whole;
        whole.length = completeSize;
        whole.data = complete.data();
        whole.station = static_cast<BYTE>(station);
        receiver->NetUpdate(static_cast<BYTE>(station), &whole);
    }
}
