// A character authority in the test process: a server-role character record whose
// player actor takes the record's command-list packets (message 205 and its size-0
// probe) and hands each on, to the world server peer that sends it to the real client
// or straight to another record in the same process.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "host/hostcontext.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/playerbase.h"

namespace testsupport {

using CharPacket = std::vector<std::uint8_t>;

// What message 205 hands over: {u16 entries length, entries at 8, u16 last id at 16,
// descriptor at 24}, the descriptor {i32 packet length, packet at 8}.
struct COMMANDLISTHANDOVER {
    CharPacket packet;  // whole, header first
    std::uint16_t lastId = 0;
    std::uint16_t entriesLength = 0;
};

inline std::optional<COMMANDLISTHANDOVER> ReadCommandListHandover(std::int32_t size, const void* data) {
    if (size != 32 || !data) return std::nullopt;
    const auto* block = static_cast<const std::uint8_t*>(data);
    const std::uint8_t* descriptor = nullptr;
    std::memcpy(&descriptor, block + 24, sizeof descriptor);
    if (!descriptor) return std::nullopt;
    std::int32_t length = 0;
    const std::uint8_t* packet = nullptr;
    std::memcpy(&length, descriptor, 4);
    std::memcpy(&packet, descriptor + 8, sizeof packet);
    if (!packet || length < cmdl::HeaderSize || length > cmdl::PacketLimit) return std::nullopt;
    COMMANDLISTHANDOVER out;
    out.packet.assign(packet, packet + length);
    std::memcpy(&out.lastId, block + 16, 2);
    std::memcpy(&out.entriesLength, block, 2);
    return out;
}

// The character-system message inside a packet, as the client's player hands it to its
// record: from the type byte on, after the control message's four-byte head.
inline CharPacket CharSystemBody(const CharPacket& packet) {
    return packet.size() > 4 ? CharPacket(packet.begin() + 4, packet.end()) : CharPacket{};
}

// The authority side's player actor: the one that accepts message 205.
class AUTHORITYPLAYER : public PLAYERBASE {
public:
    AUTHORITYPLAYER(HOSTCONTEXT* context, std::uint32_t actorId, std::function<void(const CharPacket&)> sink)
        : BASEPLAYER(context), PLAYERBASE(context), sink(std::move(sink)) {
        SetAppState(std::make_unique<PLAYERAPPMGR>());
        SetId(actorId);
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code != cmdl::SendMessage) return Receive(static_cast<std::int32_t>(code), size, data) ? 1 : 0;
        if (size == 0) {
            ++probes;
            return accepting ? 1 : 0;
        }
        std::optional<COMMANDLISTHANDOVER> handed = ReadCommandListHandover(size, data);
        if (!handed) return 0;
        packets.push_back(handed->packet);
        if (sink) sink(handed->packet);
        return 1;
    }

    bool accepting = true;  // the answer to the probe
    int probes = 0;
    std::vector<CharPacket> packets;

private:
    std::function<void(const CharPacket&)> sink;
};

// The authority: a context of its own in the server role (records in one process tell
// their roles apart by their contexts), its player actor and its record.
class CHARAUTHORITY {
public:
    CHARAUTHORITY(std::uint32_t actorId, std::function<void(const CharPacket&)> sink) {
        context.isServer = 1;
        context.isClient = 0;
        player = std::make_unique<AUTHORITYPLAYER>(&context, actorId, std::move(sink));
        record = std::make_unique<FULLCHARSYSTEM>(&context, player.get());
    }
    ~CHARAUTHORITY() {
        record.reset();  // its last packet still goes out through the whole player
        player.reset();
    }
    CHARAUTHORITY(const CHARAUTHORITY&) = delete;
    CHARAUTHORITY& operator=(const CHARAUTHORITY&) = delete;

    FULLCHARSYSTEM& Record() { return *record; }
    CS_CMDL& Commands() { return *record->GetCommands(); }
    AUTHORITYPLAYER& Player() { return *player; }
    void Update(float dt) { record->Update(dt); }

    HOSTCONTEXT context{};

private:
    std::unique_ptr<AUTHORITYPLAYER> player;
    std::unique_ptr<FULLCHARSYSTEM> record;
};

}  // namespace testsupport
