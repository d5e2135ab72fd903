// The authority side's list of the stations that receive one actor's updates: which of
// them get an update this frame, by priority, and the removal of stations that are no
// longer refreshed, each told with message 35 that the actor is gone for it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/types.h"

struct HOSTCONTEXT;

struct NETRECIPIENT {
    BYTE priority = 0;
    std::uint16_t accumulator = 0;
    BYTE station = 0;
    std::uint32_t lastSent = 0;     // ms; 0: never sent to
    std::uint32_t lastRefresh = 0;  // ms
};

// Mode bits of CollectDueRecipients.
constexpr std::uint32_t NETRECIPIENT_ALL = 1;         // every listed station is due
constexpr std::uint32_t NETRECIPIENT_OWNSTATION = 2;  // the own station comes first
constexpr std::uint32_t NETRECIPIENT_ACCUMULATE = 4;  // due each time the accumulator reaches 257

class NETRECIPIENTLIST {
public:
    static constexpr std::uint32_t InitialCapacity = 4;
    static constexpr std::uint32_t RefreshTimeoutMs = 5000;
    static constexpr BYTE DisableMessage = 35;

    NETRECIPIENTLIST(HOSTCONTEXT* context, BYTE ownStation, std::uint32_t actorId);
    NETRECIPIENTLIST(const NETRECIPIENTLIST&) = delete;
    NETRECIPIENTLIST& operator=(const NETRECIPIENTLIST&) = delete;

    // False for the own station, and when the array could not grow. A listed station
    // takes the new priority and is refreshed; the answer is then whether it was never
    // sent to.
    bool AddRecipient(BYTE station, BYTE priority);
    // Sends the station [35][u32 actor id][6] guaranteed and drops it; false when not listed.
    bool RemoveRecipient(BYTE station);
    // The same for the entry at an index; false for an index past the entries.
    bool RemoveAt(std::uint32_t index);
    // Writes at most `room` due stations to `stations` and returns how many; their
    // last-sent time becomes now. Entries not refreshed for over 5000 ms are removed on
    // the way (after being written when due).
    std::uint32_t CollectDueRecipients(BYTE* stations, std::uint32_t room, std::uint32_t rate, std::uint32_t mode);
    BYTE GetPriority(BYTE station) const;  // 0 when not listed
    void Touch(BYTE station);              // last-sent = now for a listed station

    std::uint32_t GetCount() const { return count; }
    std::uint32_t GetCapacity() const { return capacity; }
    const NETRECIPIENT* GetEntry(std::uint32_t index) const { return index < count ? &entries[index] : nullptr; }

private:
    NETRECIPIENT* Find(BYTE station);
    const NETRECIPIENT* Find(BYTE station) const;
    bool Grow();

    HOSTCONTEXT* context;
    BYTE ownStation;
    std::uint32_t actorId;
    std::uint32_t capacity = 0;
    std::uint32_t count = 0;
    std::unique_ptr<NETRECIPIENT[]> entries;
};
