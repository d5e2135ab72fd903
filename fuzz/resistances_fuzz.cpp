// The server's resistance record into the local player (message 184) and back out (187):
// the first byte picks the record (bits 0-1 its kind, bit 2 none at all), the rest is the
// message at whatever size it came. Only 60 bytes into the local player's three-zone
// record are taken; what comes back out is each signed value the record accepts (0..255)
// and 0 for the others. Anything else is refused and writes nothing. Whatever was taken,
// damage of every kind and zone then gets through by a factor of the record's range.
#include <cmath>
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
    const auto kind = static_cast<WORD>(data[0] & 3);
    const bool none = (data[0] & 4) != 0;
    RESISTANCEINFO record(&context, kind);
    BASEPLAYER player(&context);
    if (!none) player.SetResistances(&record);
    const bool taken = kind == RESISTANCEINFO::LocalPlayer && !none && size - 1 == BASEPLAYER::ResistanceRecordSize;

    std::vector<BYTE> in(data + 1, data + size);
    const std::vector<BYTE> sent = in;
    const auto length = static_cast<std::int32_t>(in.size());
    FUZZ_CHECK((player.ProcessMessage(184, length, in.empty() ? nullptr : in.data()) != 0) == taken);
    FUZZ_CHECK(in == sent);

    std::vector<BYTE> out(in.size(), 0xA5);
    FUZZ_CHECK((player.ProcessMessage(187, length, out.empty() ? nullptr : out.data()) != 0) == taken);
    if (taken) {
        for (std::size_t i = 0; i + 1 < sent.size(); i += 2) {
            const auto value = static_cast<std::int16_t>(sent[i] | (sent[i + 1] << 8));
            const auto back = static_cast<std::int16_t>(out[i] | (out[i + 1] << 8));
            FUZZ_CHECK(back == (value >= 0 && value <= 255 ? value : 0));
        }
    } else {
        for (BYTE b : out) FUZZ_CHECK(b == 0xA5);
    }

    const float least = 1.0f - record.GetAbsorption();
    for (BYTE damageKind = 0; damageKind < RESISTANCEINFO::DamageKinds; ++damageKind)
        for (BYTE zone = 0; zone <= RESISTANCEINFO::ZoneAll; ++zone) {
            const float factor = record.GetDamageFactor(damageKind, zone);
            FUZZ_CHECK(factor >= least && factor <= 1.0f);
            const float through = record.AbsorbDamage(damageKind, 100.0f, zone);
            FUZZ_CHECK(std::isfinite(through) && through >= 100.0f * least - 0.001f && through <= 100.0f);
        }
    return 0;
}
