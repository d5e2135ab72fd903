// The network messages of an other player as the world manager hands them on: input
// byte 0 picks the role (bit 0 server, bit 1 effects shown), then [u8 length][message]
// records, each message given in a block of exactly its length so a read past it is a
// read past the allocation. After each one the status query is asked as the interface
// asks it. The status list never holds more than 16 entries, only control sub-type 25
// answers true, a movement update of any size but 36 leaves the target alone, and a
// shot cut before its last field is never replayed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzzsupport.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "worldactor/player/lstplayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::Folder();  // the error log's folder
    HOSTCONTEXT context{};
    context.isServer = data[0] & 0x1;
    context.isClient = context.isServer ? 0 : 1;
    context.effectsOn = (data[0] & 0x2) ? 1 : 0;
    LSTPLAYER player(&context, 5, {}, 0.0f, 1);

    for (std::size_t at = 1; at < size;) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        ++at;
        auto bytes = std::make_unique<BYTE[]>(length ? length : 1);
        if (length) std::memcpy(bytes.get(), data + at, length);
        at += length;

        const MOVESTATE before = player.GetTargetState();
        const bool shotBefore = (player.GetStateFlags() & PlayerState::Shot) != 0;
        NETMESSAGE message{static_cast<std::int32_t>(length), length ? bytes.get() : nullptr, 1};
        const bool answered = player.OnUpdateMessage(&message);
        if (answered) FUZZ_CHECK(length >= 8 && bytes[0] == 21 && bytes[3] == 25);
        if (length && bytes[0] == 17 && length != LSTPLAYER::MovementUpdateSize) {
            const MOVESTATE& after = player.GetTargetState();
            FUZZ_CHECK(std::memcmp(&after.position, &before.position, sizeof after.position) == 0);
            FUZZ_CHECK(after.controlBits == before.controlBits);
        }
        FUZZ_CHECK(player.GetStatusRecord().entries.size() <= LSTPLAYER::MaxStatusEntries);
        if (length >= 4 && length < 20 && bytes[0] == 21 && bytes[3] <= 15 && (bytes[3] & 0x1) && !shotBefore)
            FUZZ_CHECK(!(player.GetStateFlags() & PlayerState::Shot));

        LSTSTATUSRECORD record;
        FUZZ_CHECK(player.ProcessMessage(66, sizeof record, &record) == 1);
        FUZZ_CHECK(record.entries.size() <= LSTPLAYER::MaxStatusEntries);
        const char* name = nullptr;
        player.ProcessMessage(1001, sizeof name, &name);
    }
    return 0;
}
