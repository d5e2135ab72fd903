/*
 * Keeps tables of flag bytes, float values and byte blobs, and writes or reads them either as a
 * full state or as a list of changes. Flags and values have a current and a committed copy, and
 * setters and reads alter the current one; a blob has one buffer and a dirty mark. WriteChanges
 * works from those differences and marks, so it must run before CommitChanges removes them. The
 * stream carries neither table counts nor value widths, so both ends need the same tables.
 */
#include "worldactor/player/baseappmgr.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/exception.h"

namespace {

// The difference must exceed the tolerance, not just reach it. A NaN on either side compares false
// and so counts as no change.
bool baseappmgr_Beyond(const APPVALUESLOT& slot) { return std::fabs(slot.current - slot.committed) > slot.tolerance; }

void baseappmgr_Put(std::vector<std::byte>& out, unsigned value) { out.push_back(static_cast<std::byte>(value & 0xFF)); }

// The value as an integer, cut to its low bits on the wire; what no integer holds
// (a NaN, a value past 64 bits) goes as 0 rather than as undefined behaviour.
std::uint32_t baseappmgr_Integer(float value) {
    // The test is negated so that a NaN fails it as well. The bound lies just under 2 to the 63rd,
    // which keeps the cast to 64 bits defined.
    if (!(std::fabs(value) < 9.2e18f)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
}

}  // namespace

// Little-endian reads over the received bytes; a read past the end fails and every
// read after it fails too.
class BASEAPPMGR::Input {
public:
    explicit Input(std::span<const std::byte> bytes) : bytes_(bytes) {}

    bool Byte(BYTE* out) {
        // pos_ never passes the size, so the subtraction cannot wrap. The assignment in the return
        // both latches the failure and yields false; the output is left untouched.
        if (!ok_ || bytes_.size() - pos_ < 1) return ok_ = false;
        *out = static_cast<BYTE>(bytes_[pos_++]);
        return true;
    }
    bool U16(WORD* out) {
        if (!ok_ || bytes_.size() - pos_ < 2) return ok_ = false;
        *out = static_cast<WORD>(static_cast<unsigned>(bytes_[pos_]) | static_cast<unsigned>(bytes_[pos_ + 1]) << 8);
        pos_ += 2;
        return true;
    }
    bool F32(float* out) {
        if (!ok_ || bytes_.size() - pos_ < 4) return ok_ = false;
        std::uint32_t bits = 0;
        // Runs from the last byte to the first, so the first byte on the wire ends up lowest
        // whatever the host's byte order.
        for (int i = 3; i >= 0; --i) bits = bits << 8 | static_cast<std::uint32_t>(bytes_[pos_ + i]);
        std::memcpy(out, &bits, 4);
        pos_ += 4;
        return true;
    }
    // The next size bytes, in place; null when fewer are left.
    const BYTE* Take(std::size_t size) {
        if (!ok_ || bytes_.size() - pos_ < size) {
            ok_ = false;
            return nullptr;
        }
        // The pointer refers to the received bytes themselves, so it is valid only as long as they
        // are.
        const auto* at = reinterpret_cast<const BYTE*>(bytes_.data() + pos_);
        pos_ += size;
        return at;
    }

private:
    std::span<const std::byte> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

BASEAPPMGR::BASEAPPMGR() = default;

// The tables are the derived class's; it frees its blob buffers itself.
BASEAPPMGR::~BASEAPPMGR() = default;

void BASEAPPMGR::FreeBlobs() {
    for (int i = 0; i < blobCount; ++i) {
        delete[] blobs[i].data;
        // Replacing the slot drops the freed pointer along with its size, capacity and dirty mark.
        blobs[i] = APPBLOBSLOT{};
    }
}

bool BASEAPPMGR::HasChanges() { return changed != 0; }

BYTE BASEAPPMGR::GetFlag(BYTE bit) {
    const int byte = bit / 8;
    if (byte >= flagCount) return 0;
    // The result is the masked bit, not 1: bit 10 lies in byte 1 under mask 4, so a set flag
    // returns 4.
    return flags[byte].current & static_cast<BYTE>(1u << (bit % 8));
}

float BASEAPPMGR::GetValue(BYTE index) { return index < valueCount ? values[index].current : 0.0f; }

void BASEAPPMGR::GetBlob(BYTE index, const BYTE** data, WORD* size) {
    // An index out of range sets only the data pointer, so a caller has to look at that before
    // using the size.
    if (index >= blobCount) {
        if (data) *data = nullptr;
        return;
    }
    if (data) *data = blobs[index].data;
    if (size) *size = blobs[index].size;
}

void BASEAPPMGR::CopyFlagBytes(BYTE count, BYTE* destination) {
    if (!destination || count > flagCount) return;
    // Current and committed bytes alternate: a count of 3 yields flags[0].current,
    // flags[0].committed and flags[1].current.
    for (int i = 0; i < count; ++i) destination[i] = (i % 2 == 0) ? flags[i / 2].current : flags[i / 2].committed;
}

bool BASEAPPMGR::SetFlag(BYTE bit, bool on) {
    const int byte = bit / 8;
    if (byte >= flagCount) return false;
    const auto mask = static_cast<BYTE>(1u << (bit % 8));
    APPFLAGSLOT& slot = flags[byte];
    slot.current = on ? (slot.current | mask) : (slot.current & static_cast<BYTE>(~mask));
    // The whole byte is compared, so the result is also true when another flag in it still
    // differs. Setting a flag back does not lower changed; CommitChanges does that.
    if (slot.current == slot.committed) return false;
    changed = 1;
    return true;
}

void BASEAPPMGR::SetValue(BYTE index, float value) {
    if (index >= valueCount) return;
    values[index].current = value;
    // Measured against the committed value, not the previous one: with 10 committed and tolerance
    // 0.5, 10.4 raises nothing and a later 10.6 does.
    if (baseappmgr_Beyond(values[index])) changed = 1;
}

bool BASEAPPMGR::SetBlob(BYTE index, const BYTE* bytes, WORD size) {
    // A blob's size travels as one byte. The check comes before the index check, so an oversized
    // call throws even for an unknown slot.
    if (size > 255) throw EXCEPTION("APPMGRSLOT : Size too big");
    if (index >= blobCount) return false;
    if (AssignBlob(blobs[index], bytes, size)) changed = 1;
    return false;
}

bool BASEAPPMGR::AssignBlob(APPBLOBSLOT& blob, const BYTE* bytes, WORD size) {
    // No bytes to take: nothing to copy from, so the blob stays as it is.
    if (!bytes && size > 0) return false;
    // A buffer that is large enough is reused and keeps its capacity when the blob shrinks. Equal
    // size and bytes return early, so an unchanged blob is not marked for sending.
    if (blob.data && blob.capacity >= size) {
        if (size == blob.size && (size == 0 || std::memcmp(blob.data, bytes, size) == 0)) return false;
        if (size > 0) std::memcpy(blob.data, bytes, size);
        blob.size = size;
        blob.dirty = 1;
        return true;
    }
    // Null bytes reach this point only with size 0 and no buffer yet; the slot then stays unset.
    if (!bytes) return false;
    delete[] blob.data;
    blob.data = new BYTE[size];
    blob.capacity = size;
    blob.size = size;
    if (size > 0) std::memcpy(blob.data, bytes, size);
    blob.dirty = 1;
    return true;
}

void BASEAPPMGR::CommitChanges() {
    for (int i = 0; i < flagCount; ++i) flags[i].committed = flags[i].current;
    for (int i = 0; i < valueCount; ++i) {
        // A drift within the tolerance is left uncommitted so that it can add up. Copying it each
        // time would move the reference along, and a slow change would never be written.
        if (baseappmgr_Beyond(values[i])) values[i].committed = values[i].current;
    }
    for (int i = 0; i < blobCount; ++i) blobs[i].dirty = 0;
    changed = 0;
}

void BASEAPPMGR::ClearCurrent() {
    for (int i = 0; i < flagCount; ++i) flags[i].current = 0;
    for (int i = 0; i < blobCount; ++i) {
        // Only the contents are zeroed; the blob keeps its size and buffer.
        if (blobs[i].data && blobs[i].size > 0) std::memset(blobs[i].data, 0, blobs[i].size);
    }
    for (int i = 0; i < valueCount; ++i) values[i].current = 0.0f;
}

void BASEAPPMGR::ClearCommitted() {
    for (int i = 0; i < flagCount; ++i) flags[i].committed = 0;
    // Blobs have no committed copy to clear, so the buffers themselves are released.
    FreeBlobs();
    for (int i = 0; i < valueCount; ++i) values[i].committed = 0.0f;
}

bool BASEAPPMGR::IsValueChanged(BYTE index) { return index < valueCount && baseappmgr_Beyond(values[index]); }

bool BASEAPPMGR::IsBlobChanged(BYTE index) { return index < blobCount && blobs[index].dirty != 0; }

void BASEAPPMGR::WriteValue(std::vector<std::byte>& out, const APPVALUESLOT& slot) {
    switch (slot.width) {
    case 1:
        // Only the low byte goes out: 300 is sent as 44 and -1 as 255, and the reader gets those
        // as positive numbers.
        baseappmgr_Put(out, baseappmgr_Integer(slot.current));
        break;
    case 2: {
        const std::uint32_t word = baseappmgr_Integer(slot.current);
        baseappmgr_Put(out, word);
        baseappmgr_Put(out, word >> 8);
        break;
    }
    case 3: {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &slot.current, 4);
        for (int shift = 0; shift < 32; shift += 8) baseappmgr_Put(out, bits >> shift);
        break;
    }
    default:
        break;  // no width: nothing a reader could take back
    }
}

void BASEAPPMGR::WriteBlob(std::vector<std::byte>& out, const APPBLOBSLOT& blob) {
    // SetBlob keeps every blob within 255 bytes, so the size fits its byte.
    const WORD size = blob.data ? blob.size : 0;
    baseappmgr_Put(out, size);
    if (size > 0) {
        const auto* first = reinterpret_cast<const std::byte*>(blob.data);
        out.insert(out.end(), first, first + size);
    }
}

void BASEAPPMGR::WriteAll(std::vector<std::byte>& out) {
    // Nothing marks where a field starts, so the order of flags, values and blobs must match
    // ReadAll.
    for (int i = 0; i < flagCount; ++i) baseappmgr_Put(out, flags[i].current);
    for (int i = 0; i < valueCount; ++i) WriteValue(out, values[i]);
    for (int i = 0; i < blobCount; ++i) WriteBlob(out, blobs[i]);
}

void BASEAPPMGR::WriteChanges(std::vector<std::byte>& out) {
    for (int i = 0; i < flagCount; ++i) {
        // Each change is a kind byte (1 flag byte, 2 value, 3 blob), an index byte and the data.
        // Flag byte 2 now holding 5 goes out as 1, 2, 5.
        if (flags[i].current == flags[i].committed) continue;
        baseappmgr_Put(out, 1);
        baseappmgr_Put(out, static_cast<unsigned>(i));
        baseappmgr_Put(out, flags[i].current);
    }
    for (int i = 0; i < valueCount; ++i) {
        if (!baseappmgr_Beyond(values[i])) continue;
        baseappmgr_Put(out, 2);
        baseappmgr_Put(out, static_cast<unsigned>(i));
        WriteValue(out, values[i]);
    }
    for (int i = 0; i < blobCount; ++i) {
        if (!blobs[i].dirty) continue;
        baseappmgr_Put(out, 3);
        baseappmgr_Put(out, static_cast<unsigned>(i));
        WriteBlob(out, blobs[i]);
    }
}

bool BASEAPPMGR::ReadValue(Input& in, APPVALUESLOT& slot) {
    float value = 0.0f;
    switch (slot.width) {
    case 1: {
        BYTE byte = 0;
        if (!in.Byte(&byte)) return false;
        value = byte;
        break;
    }
    case 2: {
        WORD word = 0;
        if (!in.U16(&word)) return false;
        value = word;
        break;
    }
    case 3:
        if (!in.F32(&value)) return false;
        break;
    default:
        // An unknown width has no known length, so the caller has to stop reading here.
        return false;
    }
    slot.current = value;
    if (baseappmgr_Beyond(slot)) changed = 1;
    return true;
}

bool BASEAPPMGR::ReadBlob(Input& in, APPBLOBSLOT& blob) {
    BYTE size = 0;
    if (!in.Byte(&size)) return false;
    const BYTE* bytes = in.Take(size);
    // The size byte was read from the same span, so null can only mean too few bytes, even for
    // size 0.
    if (!bytes) return false;
    // An empty blob read from the wire is still a blob the sender set.
    static const BYTE none = 0;
    // AssignBlob ignores null bytes for a slot without a buffer; the address of a dummy byte makes
    // it allocate one and mark the blob dirty.
    AssignBlob(blob, size > 0 ? bytes : &none, size);
    if (blob.dirty) changed = 1;
    return true;
}

void BASEAPPMGR::ReadAll(std::span<const std::byte> bytes) {
    Input in(bytes);
    for (int i = 0; i < flagCount; ++i) {
        // When the input ends early, the fields read so far keep their new values and the rest
        // stay as they were.
        if (!in.Byte(&flags[i].current)) return;
        if (flags[i].current != flags[i].committed) changed = 1;
    }
    for (int i = 0; i < valueCount; ++i) {
        if (!ReadValue(in, values[i])) return;
    }
    for (int i = 0; i < blobCount; ++i) {
        if (!ReadBlob(in, blobs[i])) return;
    }
}

BYTE BASEAPPMGR::ReadChanges(std::span<const std::byte> bytes) {
    Input in(bytes);
    for (;;) {
        BYTE kind = 0, index = 0;
        // Running out of bytes here is also the normal end of the list.
        if (!in.Byte(&kind) || !in.Byte(&index)) break;
        if (kind == 1 && index < flagCount) {
            BYTE value = 0;
            if (!in.Byte(&value)) break;
            flags[index].current = value;
            if (value != flags[index].committed) changed = 1;
        } else if (kind == 2 && index < valueCount) {
            if (!ReadValue(in, values[index])) break;
        } else if (kind == 3 && index < blobCount) {
            if (!ReadBlob(in, blobs[index])) break;
        } else {
            // An unknown kind or index leaves the length of its data unknown, so nothing after it
            // can be read; changes already applied remain.
            break;
        }
    }
    // The mark may also stem from a setter or an earlier read, since reading never lowers it.
    return changed;
}
