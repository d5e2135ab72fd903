// The game host's side of the missions' NPC messages, offline: it keeps each request
// (6005: kind 1 candidates for an NPC id, 5 a candidate chosen, 9 hold an NPC) and
// answers a mission as the host would, through its world replies.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/support/recordinghost.h"
#include "worldactor/charsys/basemission.h"

namespace testsupport {

struct MISSIONHOSTREQUEST {
    std::uint8_t kind = 0;
    std::int32_t first = 0;   // kind 1: the NPC id; else the NPC world id
    std::int32_t second = 0;  // the world id (kinds 5 and 9)
    CS_MISSION* mission = nullptr;
};

class MissionHost {
public:
    explicit MissionHost(RecordingHost& host) : host(host) {}

    std::vector<MISSIONHOSTREQUEST> Requests() const {
        std::vector<MISSIONHOSTREQUEST> out;
        for (const RecordingHost::Call& call : host.calls) {
            if (call.id != mission::HostNpcMessage || call.block.size() < 16) continue;
            MISSIONHOSTREQUEST request;
            request.kind = call.block[0];
            std::memcpy(&request.first, call.block.data() + 4, 4);
            if (request.kind == mission::HostAskCandidates) {
                std::memcpy(&request.mission, call.block.data() + 8, sizeof request.mission);
            } else if (call.block.size() >= 24) {
                std::memcpy(&request.second, call.block.data() + 8, 4);
                std::memcpy(&request.mission, call.block.data() + 16, sizeof request.mission);
            }
            out.push_back(request);
        }
        return out;
    }
    std::vector<MISSIONHOSTREQUEST> RequestsOfKind(std::uint8_t kind) const {
        std::vector<MISSIONHOSTREQUEST> out;
        for (const MISSIONHOSTREQUEST& request : Requests())
            if (request.kind == kind) out.push_back(request);
        return out;
    }
    void Clear() { host.calls.clear(); }

    // Reply 4: {count, count x (u16 NPC world id, u16 world id)}.
    static std::vector<std::uint8_t> Candidates(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& pairs) {
        std::vector<std::uint8_t> reply(4 + 4 * pairs.size());
        const auto count = static_cast<std::int32_t>(pairs.size());
        std::memcpy(reply.data(), &count, 4);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            std::memcpy(reply.data() + 4 + 4 * i, &pairs[i].first, 2);
            std::memcpy(reply.data() + 6 + 4 * i, &pairs[i].second, 2);
        }
        return reply;
    }
    static void OfferCandidates(CS_MISSION& to, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& pairs) {
        const std::vector<std::uint8_t> reply = Candidates(pairs);
        to.OnWorldReply(mission::ReplyCandidates, static_cast<std::int32_t>(reply.size()), reply.data());
    }
    // Reply 6: the NPC stands in the world.
    static void Place(CS_MISSION& to, std::int32_t worldId, std::int32_t npcWorldId, std::int32_t npcId,
                      std::int32_t placement, std::int32_t seed) {
        const std::int32_t reply[5] = {worldId, npcWorldId, npcId, placement, seed};
        to.OnWorldReply(mission::ReplyPlaced, sizeof reply, reply);
    }
    // Offers each slot still without world ids one candidate of its own and places it.
    static void PlaceAll(CS_BASEMISSION& to, std::uint16_t worldId, std::uint16_t firstNpcWorldId) {
        std::uint16_t next = firstNpcWorldId;
        for (std::int32_t k = 0; k < mission::NpcSlots; ++k) {
            const CS_MISSIONNPC* npc = to.GetNpc(k);
            if (!npc || npc->fixed || npc->HasWorldIds()) continue;
            OfferCandidates(to, {{next, worldId}});
            Place(to, worldId, next, npc->npcId, 1, next);
            ++next;
        }
    }

private:
    RecordingHost& host;
};

}  // namespace testsupport
