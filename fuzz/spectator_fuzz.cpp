// What the spectators read from other stations: the creation record of a class-46 update
// (6 bytes on a client, 24 on either side) through the actor factory, then [u8 length]
// [u8 station][message] records handed to both the client's spectator and the server's,
// each message in a block of exactly its length so a read past it is a read past the
// allocation. Input byte 0 is the creation record's size (kept below 32). The server's
// spectator moves only for a position report of 12 bytes or more from its owner's station
// (3) and never for anything else; neither spectator leaves the origin for a message
// that is not its own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/Engine/angles.h"
#include "fuzz/fuzzsupport.h"
#include "gamebase/worldactorfactory.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "worldactor/player/spectator.h"

namespace {

constexpr std::uint32_t spectator_fuzz_Id = 0x00012C03;  // owned by station 3

bool spectator_fuzz_Same(const kvVector3& a, const kvVector3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::Folder();  // the error log's folder
    const std::size_t recordSize = std::min<std::size_t>(data[0] & 0x1F, size - 1);
    std::size_t at = 1;

    HOSTCONTEXT client{};
    client.isClient = 1;
    {
        auto record = std::make_unique<std::byte[]>(recordSize ? recordSize : 1);
        if (recordSize) std::memcpy(record.get(), data + at, recordSize);
        std::unique_ptr<COMPONENT> made(CreateWorldActor(&client, 3, 46, spectator_fuzz_Id,
                                                         static_cast<std::int32_t>(recordSize),
                                                         recordSize ? record.get() : nullptr, 0.0f));
        if (made) FUZZ_CHECK(recordSize == 6 || recordSize == 24);
        if (recordSize == 6 || recordSize == 24) FUZZ_CHECK(dynamic_cast<CTRLSPECTATOR*>(made.get()) != nullptr);
    }
    at += recordSize;

    CTRLSPECTATOR spectator(&client, spectator_fuzz_Id, {});
    HOSTCONTEXT server{};
    server.isServer = 1;
    SRVSPECTATOR kept(&server, spectator_fuzz_Id, {});

    while (at + 1 < size) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 2);
        const BYTE station = data[at + 1];
        at += 2;
        auto bytes = std::make_unique<BYTE[]>(length ? length : 1);
        if (length) std::memcpy(bytes.get(), data + at, length);
        at += length;

        const kvVector3 before = kept.GetPosition();
        NETMESSAGE message{static_cast<std::int32_t>(length), length ? bytes.get() : nullptr, station};
        const bool taken = kept.OnUpdateMessage(&message);
        FUZZ_CHECK(taken == (length >= 1 && bytes[0] == SpectatorMessage::Type));
        const bool moves = station == 3 && length >= SpectatorMessage::PositionSize &&
                           bytes[0] == SpectatorMessage::Type && bytes[5] == SpectatorMessage::Position;
        if (moves) {
            kvVector3 expected{};
            UnpackPosition16(static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8),
                             static_cast<std::uint16_t>(bytes[8] | bytes[9] << 8),
                             static_cast<std::uint16_t>(bytes[10] | bytes[11] << 8), &expected);
            FUZZ_CHECK(spectator_fuzz_Same(kept.GetPosition(), expected));
        } else {
            FUZZ_CHECK(spectator_fuzz_Same(kept.GetPosition(), before));
        }

        NETMESSAGE copy{static_cast<std::int32_t>(length), length ? bytes.get() : nullptr, station};
        spectator.OnUpdateMessage(&copy);
        FUZZ_CHECK(spectator_fuzz_Same(spectator.GetPosition(), kvVector3{0, 0, 0}));
    }
    return 0;
}
