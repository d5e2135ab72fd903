// The client's receive ring driven by a script of appends, takes, clears and bytes
// written straight into the ring: whatever the script, every record taken lies inside
// the ring with a length the ring can hold, the positions stay inside it, and as long
// as nothing was spoilt since the last clear the records come back as they were put.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "kelvara/clientnetbuffer.h"

struct ClientNetBuffer_TestAccess {
    static BYTE* Ring(ClientNetBuffer& buffer) { return buffer.bytes.get(); }
};

namespace {

constexpr std::int32_t Size = ClientNetBuffer::Size;

class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    // Past the end the script reads zeros.
    std::uint32_t Byte() { return at_ < size_ ? data_[at_++] : 0u; }
    std::uint32_t U16() { return Byte() | (Byte() << 8); }
    std::int32_t I32() { return static_cast<std::int32_t>(U16() | (U16() << 16)); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Message bytes are a window into one pattern, starting at the station.
const std::vector<BYTE>& Pattern() {
    static const std::vector<BYTE> pattern = [] {
        std::vector<BYTE> bytes(ClientNetBuffer::MaxMessage + 256);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 131 + (i >> 8));
        return bytes;
    }();
    return pattern;
}

struct Sent {
    BYTE station;
    std::int32_t length;
};

void CheckPositions(const ClientNetBuffer& buffer) {
    FUZZ_CHECK(buffer.ReadPosition() >= 0 && buffer.ReadPosition() <= Size - 4);
    FUZZ_CHECK(buffer.WritePosition() >= 0 && buffer.WritePosition() <= Size - 4);
}

class Run {
public:
    void Put(Script& script) {
        const std::uint32_t kind = script.Byte();
        std::int32_t length = 0;
        switch (kind % 4) {
            case 0: length = static_cast<std::int32_t>(script.Byte()) + 1; break;
            case 1: length = static_cast<std::int32_t>(script.U16()); break;
            case 2: length = Size - static_cast<std::int32_t>(script.Byte()); break;
            default: length = script.I32(); break;
        }
        const BYTE station = static_cast<BYTE>(script.Byte());
        const bool withData = (kind & 0x80) == 0;
        const BYTE* data = withData ? Pattern().data() + station : nullptr;

        const std::int32_t read = buffer.ReadPosition();
        const std::int32_t write = buffer.WritePosition();
        const ClientNetBuffer::Append result = buffer.Put(station, data, length);
        const bool refuse = !withData || length < 1 || length > ClientNetBuffer::MaxMessage;
        FUZZ_CHECK((result == ClientNetBuffer::Append::Refused) == refuse);
        FUZZ_CHECK(buffer.ReadPosition() == read);
        if (result == ClientNetBuffer::Append::Stored) {
            FUZZ_CHECK(length <= Size - ClientNetBuffer::Overhead);
            FUZZ_CHECK(buffer.WritePosition() == write + length + 5 || buffer.WritePosition() == length + 5);
            if (intact) unread.push_back({station, length});
        } else {
            FUZZ_CHECK(buffer.WritePosition() == write);
        }
        CheckPositions(buffer);
    }

    bool Take() {
        CLIENTNETRECORD record;
        const bool taken = buffer.Take(&record);
        CheckPositions(buffer);
        if (!taken) {
            FUZZ_CHECK(!intact || unread.empty());
            return false;
        }
        BYTE* ring = ClientNetBuffer_TestAccess::Ring(buffer);
        FUZZ_CHECK(record.length >= 1 && record.length <= Size - ClientNetBuffer::Overhead);
        FUZZ_CHECK(record.data >= ring + ClientNetBuffer::HeaderSize);
        FUZZ_CHECK(record.data + record.length <= ring + Size - 4);
        FUZZ_CHECK(record.station == record.data[-1]);
        if (intact) {
            FUZZ_CHECK(!unread.empty());
            const Sent expected = unread.front();
            unread.pop_front();
            FUZZ_CHECK(record.station == expected.station && record.length == expected.length);
            FUZZ_CHECK(std::memcmp(record.data, Pattern().data() + expected.station,
                                   static_cast<std::size_t>(expected.length)) == 0);
        }
        return true;
    }

    void Clear() {
        buffer.Clear();
        FUZZ_CHECK(buffer.ReadPosition() == 0 && buffer.WritePosition() == 0);
        unread.clear();
        intact = true;
    }

    // Writes into the ring where the reader or writer will look, or anywhere.
    void Spoil(Script& script) {
        const std::uint32_t how = script.Byte();
        BYTE* ring = ClientNetBuffer_TestAccess::Ring(buffer);
        std::int32_t at = 0;
        switch (how % 4) {
            case 0: ring[script.U16() % Size] = static_cast<BYTE>(script.Byte()); break;
            case 1: at = buffer.ReadPosition(); break;
            case 2: at = buffer.WritePosition(); break;
            default: at = 0; break;
        }
        if (how % 4 != 0) {
            const std::int32_t value = (how & 0x80) ? script.I32() : static_cast<std::int16_t>(script.U16());
            const auto bits = static_cast<std::uint32_t>(value);
            for (int i = 0; i < 4; ++i) ring[at + i] = static_cast<BYTE>(bits >> (8 * i));
        }
        unread.clear();
        intact = false;
    }

    ClientNetBuffer buffer;
    std::deque<Sent> unread;
    bool intact = true;  // nothing written into the ring behind its back since the last clear
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    auto run = std::make_unique<Run>();
    Script script(data, size);
    for (int step = 0; step < 4096 && !script.Done(); ++step) {
        switch (script.Byte() % 5) {
            case 0: run->Put(script); break;
            case 1: run->Take(); break;
            case 2: {
                const std::uint32_t count = script.Byte() + 1;
                for (std::uint32_t i = 0; i < count && run->Take(); ++i) {
                }
                break;
            }
            case 3: run->Clear(); break;
            default: run->Spoil(script); break;
        }
    }
    // Spoilt bytes may hold the reader in a loop of old records, so the drain is bounded.
    for (int i = 0; i < Size && run->Take(); ++i) {
    }
    return 0;
}
