/*
 * Decides which stations get an actor's update in a frame and drops those that stopped being
 * refreshed. AddRecipient enters or refreshes a station, and CollectDueRecipients then walks the
 * entries, picks the due ones by priority and rate, and removes the stale ones through RemoveAt,
 * which also notifies the station. Entries lie unordered and without gaps in one growing array, so
 * an index or entry pointer holds only until the next add or removal. Times come from the wrapping
 * millisecond clock.
 */
#include "gamebase/netrecipientlist.h"

#include <limits>
#include <new>

#include "host/errorlog.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"

namespace {

constexpr std::uint32_t netrecipientlist_DueAt = 257;
constexpr std::uint32_t netrecipientlist_DueWithout = 64;
constexpr BYTE netrecipientlist_DisableCode = 6;
constexpr BYTE netrecipientlist_SendByte = 30;

// Distance between two readings of the wrapping millisecond clock, either way round.
std::uint32_t netrecipientlist_Apart(std::uint32_t now, std::uint32_t then) {
    // The subtraction wraps, so with now = 5 and then = 0xFFFFFFFB forward is 10 and backward is
    // huge; 10 is the answer. A stamp slightly ahead of now also counts as near.
    const std::uint32_t forward = now - then;
    const std::uint32_t backward = then - now;
    return forward < backward ? forward : backward;
}

}  // namespace

NETRECIPIENTLIST::NETRECIPIENTLIST(HOSTCONTEXT* context, BYTE ownStation, std::uint32_t actorId)
    : context(context), ownStation(ownStation), actorId(actorId) {
    // On failure the capacity stays 0, and the first AddRecipient tries again through Grow.
    entries.reset(new (std::nothrow) NETRECIPIENT[InitialCapacity]);
    if (entries)
        capacity = InitialCapacity;
    else
        LogMessage("@WNETRECIPIENTLIST : no memory for the recipients of actor %u", actorId);
}

NETRECIPIENT* NETRECIPIENTLIST::Find(BYTE station) {
    for (std::uint32_t i = 0; i < count; ++i)
        if (entries[i].station == station) return &entries[i];
    return nullptr;
}

const NETRECIPIENT* NETRECIPIENTLIST::Find(BYTE station) const {
    for (std::uint32_t i = 0; i < count; ++i)
        if (entries[i].station == station) return &entries[i];
    return nullptr;
}

bool NETRECIPIENTLIST::Grow() {
    // Doubling a larger capacity would overflow 32 bits.
    if (capacity > std::numeric_limits<std::uint32_t>::max() / 2) return false;
    const std::uint32_t wanted = capacity ? capacity * 2 : InitialCapacity;
    std::unique_ptr<NETRECIPIENT[]> grown(new (std::nothrow) NETRECIPIENT[wanted]);
    if (!grown) {
        LogMessage("@WNETRECIPIENTLIST : no memory for %u recipients of actor %u", wanted, actorId);
        return false;
    }
    // The old array stays in place until the copy is done, so a failed growth leaves the list as
    // it was.
    for (std::uint32_t i = 0; i < count; ++i) grown[i] = entries[i];
    entries = std::move(grown);
    capacity = wanted;
    return true;
}

bool NETRECIPIENTLIST::AddRecipient(BYTE station, BYTE priority) {
    // The own station is never listed; CollectDueRecipients adds it by a mode bit instead.
    if (station == ownStation) return false;
    const std::uint32_t now = GetTimeMs();
    if (NETRECIPIENT* listed = Find(station)) {
        listed->priority = priority;
        listed->lastRefresh = now;
        return listed->lastSent == 0;
    }
    if (count >= capacity && !Grow()) return false;
    NETRECIPIENT& added = entries[count++];
    added.priority = priority;
    // Starts at half the priority, the same value the accumulator returns to after a send, so a
    // high priority comes due sooner.
    added.accumulator = static_cast<std::uint16_t>((priority >> 1) & 0x7F);
    added.station = station;
    added.lastSent = 0;
    added.lastRefresh = now;
    return true;
}

bool NETRECIPIENTLIST::RemoveRecipient(BYTE station) {
    for (std::uint32_t i = 0; i < count; ++i)
        if (entries[i].station == station) return RemoveAt(i);
    return false;
}

bool NETRECIPIENTLIST::RemoveAt(std::uint32_t index) {
    if (index >= count) return false;
    // Taken before the entry is overwritten; the message and the log still need it.
    const BYTE station = entries[index].station;
    GAMENETMGR* sender = context ? context->sessionManager : nullptr;
    if (sender) {
        // The actor id goes out low byte first, whatever the byte order of the host.
        BYTE bytes[6] = {DisableMessage,
                         static_cast<BYTE>(actorId),
                         static_cast<BYTE>(actorId >> 8),
                         static_cast<BYTE>(actorId >> 16),
                         static_cast<BYTE>(actorId >> 24),
                         netrecipientlist_DisableCode};
        NETMESSAGE message{static_cast<std::int32_t>(sizeof bytes), bytes, 0};
        if (!sender->SendToStation(station, &message, netrecipientlist_SendByte, NETMSGFLAG_GUARANTEED))
            LogMessage("@WNETRECIPIENTLIST : actor %u: the removal could not be sent to station %u", actorId,
                       static_cast<unsigned>(station));
    }
    // The last entry fills the gap, which avoids shifting the rest but changes their order.
    entries[index] = entries[count - 1];
    --count;
    return true;
}

std::uint32_t NETRECIPIENTLIST::CollectDueRecipients(BYTE* stations, std::uint32_t room, std::uint32_t rate,
                                                     std::uint32_t mode) {
    // Without an output array nothing may be written, and the loop below does not run either.
    if (!stations) room = 0;
    const std::uint32_t now = GetTimeMs();
    std::uint32_t written = 0;
    if ((mode & NETRECIPIENT_OWNSTATION) && written < room) stations[written++] = ownStation;
    std::uint32_t i = 0;
    // Entries beyond the point where the room runs out are left untouched in this call: they
    // neither accumulate nor time out.
    while (i < count && written < room) {
        NETRECIPIENT& entry = entries[i];
        bool due = false;
        if (mode & NETRECIPIENT_ALL) {
            due = true;
        } else {
            // The rate is in 256ths: priority 100 at rate 256 gives 100. The 64-bit product cannot
            // overflow.
            const std::uint64_t c = (static_cast<std::uint64_t>(entry.priority) * rate) >> 8;
            if (mode & NETRECIPIENT_ACCUMULATE) {
                // With priority 100 and a step of 100 the accumulator starts at 50, goes to 150
                // and 250, and at 350 the station is due on the third call; it then restarts at
                // 50.
                const std::uint64_t grown = entry.accumulator + c;
                if (grown >= netrecipientlist_DueAt) {
                    entry.accumulator = static_cast<std::uint16_t>(entry.priority >> 1);
                    due = true;
                } else {
                    // Below 257 here, so the narrowing loses nothing.
                    entry.accumulator = static_cast<std::uint16_t>(grown);
                }
            } else {
                // No memory between calls: a step of 65 or more is due every time, a smaller one
                // not at all.
                due = c > netrecipientlist_DueWithout;
            }
        }
        if (due) {
            stations[written++] = entry.station;
            entry.lastSent = now;
        }
        if (netrecipientlist_Apart(now, entry.lastRefresh) > RefreshTimeoutMs)
            RemoveAt(i);  // the last entry moved here is looked at next
        else
            ++i;
    }
    return written;
}

BYTE NETRECIPIENTLIST::GetPriority(BYTE station) const {
    const NETRECIPIENT* listed = Find(station);
    return listed ? listed->priority : 0;
}

void NETRECIPIENTLIST::Touch(BYTE station) {
    // Once stamped, the station no longer counts as never sent to when AddRecipient refreshes it.
    if (NETRECIPIENT* listed = Find(station)) listed->lastSent = GetTimeMs();
}
