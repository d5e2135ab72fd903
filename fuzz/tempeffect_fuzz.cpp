// Temporary-effect buffers from the server and the record's effect chunk: the input is
// one buffer. A record made from it holds no more entries than the buffer carries, no
// value that is not a number, and reads no byte past the buffer; every cut of the
// buffer read into a record full of old entries leaves only entries of the cut; what
// the record writes stays inside its room and reads back to the same record.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "worldactor/charsys/cs_tempeffect.h"

namespace {

using tempeffect_fuzz_Effect = std::unique_ptr<CS_TEMPEFFECT>;

// Read from a copy of exactly size bytes, so that a read past them is the sanitizer's.
tempeffect_fuzz_Effect tempeffect_fuzz_Create(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> copy(data, data + size);
    return tempeffect_fuzz_Effect(CS_TEMPEFFECT::CreateFromBuffer(copy.data(), static_cast<std::int32_t>(size)));
}

std::int32_t tempeffect_fuzz_Carried(const std::uint8_t* data, std::size_t size) {
    if (size < static_cast<std::size_t>(tempeffect::HeaderBytes)) return 0;
    const auto fit = static_cast<std::int32_t>((size - tempeffect::HeaderBytes) / tempeffect::EntryBytes);
    return data[0] < fit ? data[0] : fit;
}

void tempeffect_fuzz_CheckSane(const CS_TEMPEFFECT& effect) {
    for (const CS_TEMPEFFECTENTRY& entry : effect.Entries()) FUZZ_CHECK(std::isfinite(entry.value));
    FUZZ_CHECK(std::isfinite(effect.GetInitialLength()));
    FUZZ_CHECK(std::isfinite(effect.GetLength()) && effect.GetLength() >= 0.0f && effect.GetLength() <= 65535.0f);
}

bool tempeffect_fuzz_SameEntries(const CS_TEMPEFFECT& a, const CS_TEMPEFFECT& b) {
    if (a.GetEntryCount() != b.GetEntryCount()) return false;
    for (std::int32_t i = 0; i < a.GetEntryCount(); ++i) {
        const CS_TEMPEFFECTENTRY& x = a.Entries()[static_cast<std::size_t>(i)];
        const CS_TEMPEFFECTENTRY& y = b.Entries()[static_cast<std::size_t>(i)];
        if (x.operation != y.operation || x.target != y.target || std::memcmp(&x.value, &y.value, 4) != 0) return false;
    }
    return true;
}

// Writes into a room with guard bytes behind it; checks the guards.
std::vector<std::uint8_t> tempeffect_fuzz_Write(const CS_TEMPEFFECT& effect, std::int32_t room) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(room) + 16, 0xA5);
    const std::int32_t written = effect.Write(bytes.data(), room);
    FUZZ_CHECK(written >= 0 && written <= room);
    FUZZ_CHECK(room >= tempeffect::HeaderBytes ? written >= tempeffect::HeaderBytes : written == 0);
    for (std::size_t i = static_cast<std::size_t>(written); i < bytes.size(); ++i) FUZZ_CHECK(bytes[i] == 0xA5);
    bytes.resize(static_cast<std::size_t>(written));
    if (written > 0) {
        // The count says how many entries follow; the tail comes whole or not at all.
        const std::int32_t entries = tempeffect::HeaderBytes + bytes[0] * tempeffect::EntryBytes;
        FUZZ_CHECK(written == entries || written == entries + tempeffect::TailBytes);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    tempeffect_fuzz_Effect effect = tempeffect_fuzz_Create(data, size);
    if (size < static_cast<std::size_t>(tempeffect::HeaderBytes)) {
        FUZZ_CHECK(effect == nullptr);
        return 0;
    }
    FUZZ_CHECK(effect != nullptr);
    FUZZ_CHECK(effect->GetEntryCount() == tempeffect_fuzz_Carried(data, size));
    FUZZ_CHECK(effect->GetKind() == data[1]);
    tempeffect_fuzz_CheckSane(*effect);

    // Every cut (the first 64, then a few more) into a record that has entries of its own.
    for (std::size_t cut = 0; cut <= size; cut = cut < 64 ? cut + 1 : cut + 1 + cut / 4) {
        CS_TEMPEFFECT old(tempeffect::KindTemporary, tempeffect::MaxEntries, 5.0f, 3, 4);
        for (std::int32_t i = 0; i < old.GetEntryCount(); ++i) old.SetEntry(i, 9, 77.0f, 0xBEEF);
        const std::vector<std::uint8_t> copy(data, data + cut);
        const std::int32_t used = old.ReadFromBuffer(copy.data(), static_cast<std::int32_t>(cut));
        FUZZ_CHECK(used >= 0 && used <= static_cast<std::int32_t>(cut));
        if (cut < static_cast<std::size_t>(tempeffect::HeaderBytes)) {
            FUZZ_CHECK(used == 0 && old.GetEntryCount() == tempeffect::MaxEntries);
            continue;
        }
        FUZZ_CHECK(old.GetEntryCount() == tempeffect_fuzz_Carried(data, cut));
        FUZZ_CHECK(used >= tempeffect::HeaderBytes + old.GetEntryCount() * tempeffect::EntryBytes);
        // Nothing of the old entries is left: each is the buffer's own.
        for (std::int32_t i = 0; i < old.GetEntryCount(); ++i) {
            const std::uint8_t* at = copy.data() + tempeffect::HeaderBytes + i * tempeffect::EntryBytes;
            const CS_TEMPEFFECTENTRY& entry = old.Entries()[static_cast<std::size_t>(i)];
            float value = 0.0f;
            std::memcpy(&value, at + 1, 4);
            FUZZ_CHECK(entry.operation == at[0] && entry.target == (at[5] | at[6] << 8));
            FUZZ_CHECK(std::isfinite(value) ? std::memcmp(&entry.value, &value, 4) == 0 : entry.value == 0.0f);
        }
        tempeffect_fuzz_CheckSane(old);
    }

    // Written with room for all of it, read back: the same record; written again, the
    // same bytes.
    const std::int32_t full = tempeffect::HeaderBytes + effect->GetEntryCount() * tempeffect::EntryBytes + tempeffect::TailBytes;
    const std::vector<std::uint8_t> bytes = tempeffect_fuzz_Write(*effect, full);
    tempeffect_fuzz_Effect again = tempeffect_fuzz_Create(bytes.data(), bytes.size());
    FUZZ_CHECK(again != nullptr);
    FUZZ_CHECK(again->GetKind() == effect->GetKind() && again->GetEffectId() == effect->GetEffectId());
    FUZZ_CHECK(again->GetLength() == effect->GetLength());
    FUZZ_CHECK(tempeffect_fuzz_SameEntries(*again, *effect));
    const std::vector<std::uint8_t> twice = tempeffect_fuzz_Write(*again, full);
    tempeffect_fuzz_Effect thrice = tempeffect_fuzz_Create(twice.data(), twice.size());
    FUZZ_CHECK(thrice != nullptr && tempeffect_fuzz_Write(*thrice, full) == twice);

    // Every smaller room.
    for (std::int32_t room = 0; room < full && room < 96; ++room) {
        const std::vector<std::uint8_t> part = tempeffect_fuzz_Write(*effect, room);
        if (part.empty()) continue;
        tempeffect_fuzz_Effect cut = tempeffect_fuzz_Create(part.data(), part.size());
        FUZZ_CHECK(cut != nullptr && cut->GetEntryCount() == part[0]);
    }

    // The countdown: permanent kinds stay, the others run out within their 16 bits.
    FUZZ_CHECK(effect->Tick(65536.0f) == tempeffect::IsPermanent(effect->GetKind()));
    return 0;
}
