// Move-state records from the network into players: the input's first byte picks the
// role (bit 0 server), the rest is cut into 26-byte records, the last one possibly
// short. A short record is refused and leaves its output alone; a read record writes
// back as its bytes (a seated one with the 7 bytes after the seat index zero); a fresh
// player that applies it gives the same record back (on the server a seated record
// keeps the player's own seat); one player takes every record in turn.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseplayer.h"

namespace {

void playerstate_fuzz_Check(HOSTCONTEXT& context, BASEPLAYER& running, std::span<const BYTE> bytes) {
    PLAYERMOVESTATE state;
    state.input = 0x5A5A;
    if (!PLAYERMOVESTATE::Read(bytes, &state)) {
        FUZZ_CHECK(bytes.size() < PLAYERMOVESTATE::Size);
        FUZZ_CHECK(state.input == 0x5A5A);
        return;
    }
    BYTE written[PLAYERMOVESTATE::Size];
    state.Write(written);
    BYTE expected[PLAYERMOVESTATE::Size];
    std::memcpy(expected, bytes.data(), sizeof expected);
    if (state.IsSeated()) std::memset(expected + 5, 0, 7);
    FUZZ_CHECK(std::memcmp(written, expected, sizeof written) == 0);

    BASEPLAYER player(&context);
    player.SetMoveState(state);
    PLAYERMOVESTATE back;
    player.GetMoveState(&back);
    BYTE again[PLAYERMOVESTATE::Size];
    back.Write(again);
    const bool keepsSeat = state.IsSeated() && context.isServer;
    const std::size_t from = keepsSeat ? 12 : 0;
    FUZZ_CHECK(std::memcmp(again + from, expected + from, sizeof again - from) == 0);
    FUZZ_CHECK(((player.GetMoveFlags() & MOVEFLAG_SEATED) != 0) == state.IsSeated());

    running.SetMoveState(state);
    kvVector3 at{0, 0, 0}, angles{0, 0, 0};
    std::uint16_t input = 0;
    running.ReadMoveState(state, &at, &angles, &input);
    FUZZ_CHECK((input & PLAYERMOVESTATE::SeatedInput) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    HOSTCONTEXT context{};
    context.isServer = (data[0] & 1) ? 1 : 0;
    context.isClient = context.isServer ? 0 : 1;
    BASEPLAYER running(&context);
    const std::span<const BYTE> records(data + 1, size - 1);
    for (std::size_t at = 0; at < records.size(); at += PLAYERMOVESTATE::Size)
        playerstate_fuzz_Check(context, running,
                               records.subspan(at, std::min(PLAYERMOVESTATE::Size, records.size() - at)));
    return 0;
}
