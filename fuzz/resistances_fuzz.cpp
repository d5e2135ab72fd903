// The server's resistance record into the local player (message 184) and back out (187):
// the first byte picks the record (bit 0 three zones, bit 1 none at all), the rest is the
// message at whatever size it came. Only 60 bytes into a three-zone record are taken, and
// what comes back out is the same 60 bytes; anything else is refused and writes nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/shot/resistanceinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    HOSTCONTEXT context{};
    const bool threeZones = (data[0] & 1) != 0;
    RESISTANCEINFO record(&context, threeZones ? RESISTANCEINFO::ThreeZones : RESISTANCEINFO::SingleSet);
    BASEPLAYER player(&context);
    if (!(data[0] & 2)) player.SetResistances(&record);
    const bool taken = threeZones && !(data[0] & 2) && size - 1 == BASEPLAYER::ResistanceRecordSize;

    std::vector<BYTE> in(data + 1, data + size);
    const std::vector<BYTE> sent = in;
    const auto length = static_cast<std::int32_t>(in.size());
    FUZZ_CHECK((player.ProcessMessage(184, length, in.empty() ? nullptr : in.data()) != 0) == taken);
    FUZZ_CHECK(in == sent);

    std::vector<BYTE> out(in.size(), 0xA5);
    FUZZ_CHECK((player.ProcessMessage(187, length, out.empty() ? nullptr : out.data()) != 0) == taken);
    if (taken)
        FUZZ_CHECK(out == sent);
    else
        for (BYTE b : out) FUZZ_CHECK(b == 0xA5);
    return 0;
}
