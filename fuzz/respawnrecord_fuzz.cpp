// The respawn record the server sends with its respawn, as the controller reads it and
// respawns by it: input byte 0 picks the role (bit 0 a client), the rest is the record,
// given in a block of exactly its length so a read past it is a read past the
// allocation. A record shorter than 8 bytes is refused; the host is asked for a world
// change only by the authority, only for a whole record, and only when its target is
// not -1, with the target at 28 and the world at 32 of the 36-byte request.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "worldactor/player/basectrlplayer.h"
#include "worldactor/player/playermessages.h"

namespace {

class respawnrecord_fuzz_Host : public BASEHOST {
public:
    respawnrecord_fuzz_Host() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id == playermsg::local::WorldChangeRequest) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            requests.emplace_back(bytes, bytes + size);
        }
        return true;
    }
    std::vector<std::vector<std::uint8_t>> requests;
};

// The destructor of a host ends the process, so the host lives as long as it does.
respawnrecord_fuzz_Host& respawnrecord_fuzz_TheHost() {
    static respawnrecord_fuzz_Host* host = [] {
        auto* made = new respawnrecord_fuzz_Host();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

class respawnrecord_fuzz_Player : public BASECTRLPLAYER {
public:
    explicit respawnrecord_fuzz_Player(HOSTCONTEXT* context) : BASEPLAYER(context), BASECTRLPLAYER(context) {}
};

std::int32_t respawnrecord_fuzz_I32(const std::uint8_t* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::Folder();  // the error log's folder
    respawnrecord_fuzz_Host& host = respawnrecord_fuzz_TheHost();
    host.requests.clear();
    HOSTCONTEXT context{};
    context.host = &host;
    context.isClient = data[0] & 0x1;
    respawnrecord_fuzz_Player player(&context);

    const std::size_t length = size - 1;
    auto block = std::make_unique<std::byte[]>(length ? length : 1);
    if (length) std::memcpy(block.get(), data + 1, length);
    BASECTRLPLAYER::RESPAWNRECORD record;
    const bool read = BASECTRLPLAYER::RESPAWNRECORD::Read(std::span<const std::byte>(block.get(), length), &record);
    FUZZ_CHECK(read == (length >= playermsg::damage::RespawnRecordSize));
    player.Die(nullptr);
    player.Respawn(read ? &record : nullptr);
    FUZZ_CHECK(!player.IsDead());

    const bool asked = read && !context.isClient && record.target != -1;
    FUZZ_CHECK(host.requests.size() == (asked ? 1u : 0u));
    if (asked) {
        const std::vector<std::uint8_t>& request = host.requests[0];
        FUZZ_CHECK(request.size() == playermsg::local::WorldChangeRequestSize);
        for (std::size_t i = 0; i < 24; ++i) FUZZ_CHECK(request[i] == 0);
        FUZZ_CHECK(respawnrecord_fuzz_I32(request.data() + 24) == -1);
        FUZZ_CHECK(respawnrecord_fuzz_I32(request.data() + 28) == respawnrecord_fuzz_I32(data + 1));
        FUZZ_CHECK(respawnrecord_fuzz_I32(request.data() + 32) == respawnrecord_fuzz_I32(data + 5));
    }
    return 0;
}
