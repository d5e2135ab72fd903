#include "kelvara/clientnetbuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tests/support/logfolder.h"

struct ClientNetBuffer_TestAccess {
    static BYTE* Ring(ClientNetBuffer& buffer) { return buffer.bytes.get(); }
    static std::vector<BYTE> Copy(ClientNetBuffer& buffer) {
        return std::vector<BYTE>(Ring(buffer), Ring(buffer) + ClientNetBuffer::Size);
    }
    static void PokeI32(ClientNetBuffer& buffer, std::int32_t at, std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i) Ring(buffer)[at + i] = static_cast<BYTE>(bits >> (8 * i));
    }
    static std::int32_t PeekI32(ClientNetBuffer& buffer, std::int32_t at) {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(Ring(buffer)[at + i]) << (8 * i);
        return static_cast<std::int32_t>(bits);
    }
    static void SetReadPosition(ClientNetBuffer& buffer, std::int32_t at) { buffer.readPos = at; }
};

namespace {

using NetAccess = ClientNetBuffer_TestAccess;
using NetAppend = ClientNetBuffer::Append;

constexpr const char* NetBufferCorruptLine = "@WCLIENT : Error parsing ClientNetBuffer";

// Bytes that differ between messages and along each one, so that a shifted or
// mixed-up payload shows.
std::vector<BYTE> NetMessage(std::int32_t length, int seed) {
    std::vector<BYTE> bytes(static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i) bytes[i] = static_cast<BYTE>(i * 7 + seed * 13 + (i >> 8));
    return bytes;
}

struct SentRecord {
    BYTE station;
    std::vector<BYTE> bytes;
};

std::string DescribeRecord(const SentRecord& sent) {
    return "station " + std::to_string(sent.station) + ", " + std::to_string(sent.bytes.size()) + " bytes";
}

// Takes the next record and checks it is the one expected, copied whole and lying
// inside the ring.
void ExpectTaken(ClientNetBuffer& buffer, const SentRecord& expected) {
    SCOPED_TRACE(DescribeRecord(expected));
    CLIENTNETRECORD record;
    ASSERT_TRUE(buffer.Take(&record));
    ASSERT_EQ(record.length, static_cast<std::int32_t>(expected.bytes.size()));
    EXPECT_EQ(record.station, expected.station);
    BYTE* ring = NetAccess::Ring(buffer);
    ASSERT_GE(record.data, ring + ClientNetBuffer::HeaderSize);
    ASSERT_LE(record.data + record.length, ring + ClientNetBuffer::Size);
    EXPECT_EQ(std::memcmp(record.data, expected.bytes.data(), expected.bytes.size()), 0);
}

SentRecord PutNetMessage(ClientNetBuffer& buffer, std::int32_t length, int seed) {
    SentRecord sent{static_cast<BYTE>(seed), NetMessage(length, seed)};
    EXPECT_EQ(buffer.Put(sent.station, sent.bytes.data(), length), NetAppend::Stored) << DescribeRecord(sent);
    return sent;
}

class NetBuffer : public ::testing::Test {
protected:
    testfiles::LogFolder logs;
    ClientNetBuffer buffer;
};

TEST_F(NetBuffer, EmptyBufferHasNothingToTake) {
    CLIENTNETRECORD record;
    EXPECT_FALSE(buffer.Take(&record));
    EXPECT_EQ(buffer.ReadPosition(), 0);
    EXPECT_EQ(buffer.WritePosition(), 0);

    PutNetMessage(buffer, 3, 1);
    ExpectTaken(buffer, {1, NetMessage(3, 1)});
    EXPECT_FALSE(buffer.Take(&record));
    EXPECT_FALSE(buffer.Take(&record));
    EXPECT_EQ(buffer.ReadPosition(), 8);
    EXPECT_EQ(buffer.WritePosition(), 8);
    EXPECT_EQ(logs.ErrorLog().find(NetBufferCorruptLine), std::string::npos);
}

TEST_F(NetBuffer, RecordsAreLaidOutLittleEndianAndClosedByZero) {
    const BYTE first[] = {'a', 'b', 'c'};
    ASSERT_EQ(buffer.Put(7, first, 3), NetAppend::Stored);
    const std::vector<BYTE> afterFirst = NetAccess::Copy(buffer);
    const std::vector<BYTE> expected = {3, 0, 0, 0, 7, 'a', 'b', 'c', 0, 0, 0, 0};
    EXPECT_EQ(std::vector<BYTE>(afterFirst.begin(), afterFirst.begin() + 12), expected);
    EXPECT_EQ(buffer.WritePosition(), 8);

    const std::vector<BYTE> second = NetMessage(0x1234, 2);
    ASSERT_EQ(buffer.Put(0xFE, second.data(), 0x1234), NetAppend::Stored);
    const std::vector<BYTE> ring = NetAccess::Copy(buffer);
    EXPECT_EQ(ring[8], 0x34);
    EXPECT_EQ(ring[9], 0x12);
    EXPECT_EQ(ring[10], 0);
    EXPECT_EQ(ring[11], 0);
    EXPECT_EQ(ring[12], 0xFE);
    EXPECT_EQ(buffer.WritePosition(), 8 + 5 + 0x1234);
    EXPECT_EQ(NetAccess::PeekI32(buffer, buffer.WritePosition()), 0);
}

// With both positions at 0: what fits, what finds no room, what is refused.
TEST_F(NetBuffer, LengthsAtAnEmptyStart) {
    struct Case {
        std::int32_t length;
        bool withData;
        NetAppend result;
    };
    const Case cases[] = {
        {1, true, NetAppend::Stored},        {63991, true, NetAppend::Stored},   {63992, true, NetAppend::NoRoom},
        {63995, true, NetAppend::NoRoom},    {64000, true, NetAppend::NoRoom},   {64001, true, NetAppend::Refused},
        {100000, true, NetAppend::Refused},  {0, true, NetAppend::Refused},      {-1, true, NetAppend::Refused},
        {INT32_MIN, true, NetAppend::Refused}, {10, false, NetAppend::Refused},
    };
    const std::vector<BYTE> data = NetMessage(100000, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ClientNetBuffer fresh;
        const std::vector<BYTE> before = NetAccess::Copy(fresh);
        EXPECT_EQ(fresh.Put(9, c.withData ? data.data() : nullptr, c.length), c.result);
        if (c.result != NetAppend::Stored) {
            EXPECT_EQ(fresh.ReadPosition(), 0);
            EXPECT_EQ(fresh.WritePosition(), 0);
            EXPECT_TRUE(NetAccess::Copy(fresh) == before);
            CLIENTNETRECORD record;
            EXPECT_FALSE(fresh.Take(&record));
            continue;
        }
        EXPECT_EQ(fresh.WritePosition(), c.length + 5);
        ExpectTaken(fresh, {9, std::vector<BYTE>(data.begin(), data.begin() + c.length)});
        CLIENTNETRECORD record;
        EXPECT_FALSE(fresh.Take(&record));
    }
}

// Fills the ring with 1,000-byte records (63 fit), then takes some, so the writer
// has to go back to the start in front of the reader.
class NetBufferFullRing : public NetBuffer {
protected:
    static constexpr std::int32_t Record = 1000;

    void SetUp() override {
        for (int i = 0;; ++i) {
            SentRecord sent{static_cast<BYTE>(i), NetMessage(Record, i)};
            if (buffer.Put(sent.station, sent.bytes.data(), Record) != NetAppend::Stored) break;
            unread.push_back(std::move(sent));
        }
        ASSERT_EQ(unread.size(), 63u);
        ASSERT_EQ(buffer.WritePosition(), 63 * (Record + 5));
    }

    void TakeFront(int count) {
        for (int i = 0; i < count; ++i) {
            ExpectTaken(buffer, unread.front());
            unread.pop_front();
        }
    }

    void ExpectNoRoom(std::int32_t length) {
        SCOPED_TRACE(length);
        const std::vector<BYTE> before = NetAccess::Copy(buffer);
        const std::int32_t read = buffer.ReadPosition();
        const std::int32_t write = buffer.WritePosition();
        const std::vector<BYTE> data = NetMessage(length, 77);
        EXPECT_EQ(buffer.Put(77, data.data(), length), NetAppend::NoRoom);
        EXPECT_EQ(buffer.ReadPosition(), read);
        EXPECT_EQ(buffer.WritePosition(), write);
        EXPECT_TRUE(NetAccess::Copy(buffer) == before);
    }

    void ExpectEverythingInOrder() {
        while (!unread.empty()) {
            ExpectTaken(buffer, unread.front());
            unread.pop_front();
        }
        CLIENTNETRECORD record;
        EXPECT_FALSE(buffer.Take(&record));
        EXPECT_EQ(buffer.ReadPosition(), buffer.WritePosition());
        EXPECT_EQ(logs.ErrorLog().find(NetBufferCorruptLine), std::string::npos);
    }

    std::deque<SentRecord> unread;
};

// 685 bytes are left behind the last record; with the reader at 0 nothing can wrap.
TEST_F(NetBufferFullRing, RestOfTheRingFillsThenNothingFits) {
    ExpectNoRoom(677);
    ExpectNoRoom(Record);
    unread.push_back(PutNetMessage(buffer, 676, 100));
    EXPECT_EQ(buffer.WritePosition(), ClientNetBuffer::Size - 4);
    ExpectNoRoom(1);
    ExpectEverythingInOrder();
}

// After five records are taken the reader is at 5,025: a record at the start must end
// (closing 0 included) before it, and once the writer is behind the reader, a record
// must end before it too; ending exactly at it is no room.
TEST_F(NetBufferFullRing, RecordsNeverReachTheReader) {
    TakeFront(5);
    const std::int32_t read = 5 * (Record + 5);
    ASSERT_EQ(buffer.ReadPosition(), read);

    ExpectNoRoom(read - 9);
    ExpectNoRoom(read);
    const std::int32_t atStart = 2000;
    unread.push_back(PutNetMessage(buffer, atStart, 200));
    EXPECT_EQ(buffer.WritePosition(), atStart + 5);
    EXPECT_EQ(NetAccess::PeekI32(buffer, 63 * (Record + 5)), ClientNetBuffer::WrapMarker);

    const std::int32_t room = read - buffer.WritePosition() - 9;
    ExpectNoRoom(room);
    ExpectNoRoom(room + 1);
    ExpectNoRoom(Record * 10);
    unread.push_back(PutNetMessage(buffer, room - 1, 201));
    EXPECT_EQ(buffer.WritePosition(), read - 5);
    ExpectNoRoom(1);

    ExpectEverythingInOrder();
    EXPECT_EQ(buffer.ReadPosition(), read - 5);
}

// Reader and writer meet in the middle of an empty ring: a record too long for the
// rest of the ring goes to the start only when it ends before the reader.
TEST_F(NetBufferFullRing, EmptyRingWrapsOnlyInFrontOfTheReader) {
    TakeFront(63);
    const std::int32_t at = buffer.ReadPosition();
    ASSERT_EQ(at, buffer.WritePosition());
    ExpectNoRoom(at - 9);
    unread.push_back(PutNetMessage(buffer, at - 10, 3));
    EXPECT_EQ(buffer.WritePosition(), at - 5);
    ExpectEverythingInOrder();
}

// Mixed sizes round the ring many times: whatever is stored comes back in order, byte
// for byte, and a message that finds no room fits once the reader has caught up.
TEST_F(NetBuffer, OrderHoldsAcrossManyWraps) {
    const std::int32_t sizes[] = {1, 2, 3, 4, 5, 9, 100, 1000, 4091, 12000, 31990, 40000, 63000, 63991};
    std::deque<SentRecord> unread;
    std::uint32_t random = 12345;
    auto next = [&random] {
        random = random * 1103515245u + 12345u;
        return random >> 16;
    };
    int wraps = 0;
    int stored = 0;
    int noRoom = 0;
    for (int step = 0; step < 4000; ++step) {
        if (next() % 3 == 0 && !unread.empty()) {
            ExpectTaken(buffer, unread.front());
            unread.pop_front();
            continue;
        }
        const std::int32_t length = sizes[next() % std::size(sizes)];
        const int seed = step % 251;
        SentRecord sent{static_cast<BYTE>(seed), NetMessage(length, seed)};
        const std::int32_t write = buffer.WritePosition();
        NetAppend result = buffer.Put(sent.station, sent.bytes.data(), length);
        if (result == NetAppend::NoRoom) {
            ++noRoom;
            while (!unread.empty()) {
                ExpectTaken(buffer, unread.front());
                unread.pop_front();
            }
            CLIENTNETRECORD record;
            ASSERT_FALSE(buffer.Take(&record));
            // Empty now, but a long message may still find no place: reset as the owner would.
            result = buffer.Put(sent.station, sent.bytes.data(), length);
            if (result == NetAppend::NoRoom) {
                buffer.Clear();
                result = buffer.Put(sent.station, sent.bytes.data(), length);
            }
        }
        ASSERT_EQ(result, NetAppend::Stored);
        if (buffer.WritePosition() < write) ++wraps;
        ++stored;
        unread.push_back(std::move(sent));
    }
    while (!unread.empty()) {
        ExpectTaken(buffer, unread.front());
        unread.pop_front();
    }
    CLIENTNETRECORD record;
    EXPECT_FALSE(buffer.Take(&record));
    EXPECT_GT(wraps, 100);
    EXPECT_GT(noRoom, 100);
    EXPECT_GT(stored, 2000);
    EXPECT_EQ(logs.ErrorLog().find(NetBufferCorruptLine), std::string::npos);
}

TEST_F(NetBuffer, ClearForgetsEverythingUnread) {
    PutNetMessage(buffer, 500, 1);
    PutNetMessage(buffer, 600, 2);
    CLIENTNETRECORD record;
    ASSERT_TRUE(buffer.Take(&record));
    buffer.Clear();
    EXPECT_EQ(buffer.ReadPosition(), 0);
    EXPECT_EQ(buffer.WritePosition(), 0);
    EXPECT_EQ(NetAccess::PeekI32(buffer, 0), 0);
    EXPECT_FALSE(buffer.Take(&record));

    const SentRecord after = PutNetMessage(buffer, 63991, 3);
    ExpectTaken(buffer, after);
    EXPECT_FALSE(buffer.Take(&record));
}

// A broken record is logged and everything unread is dropped; the buffer then works
// on from the write position.
TEST(NetBufferCorrupt, DropsEverythingUnread) {
    struct Case {
        const char* what;
        int readable;  // records still taken before the broken one
        void (*spoil)(ClientNetBuffer&);
    };
    // Each case starts from two 10-byte records at 0 and 15 (write position 30).
    const Case cases[] = {
        {"payload past the writer", 0, [](ClientNetBuffer& b) { NetAccess::PokeI32(b, 0, 26); }},
        {"second payload past the writer", 1, [](ClientNetBuffer& b) { NetAccess::PokeI32(b, 15, 11); }},
        {"negative length", 0, [](ClientNetBuffer& b) { NetAccess::PokeI32(b, 0, -2); }},
        {"most negative length", 0, [](ClientNetBuffer& b) { NetAccess::PokeI32(b, 0, INT32_MIN); }},
        {"largest length", 0, [](ClientNetBuffer& b) { NetAccess::PokeI32(b, 0, INT32_MAX); }},
        {"length at the writer", 2, [](ClientNetBuffer& b) { NetAccess::PokeI32(b, 30, 1); }},
        {"a second wrap marker in one take", 0,
         [](ClientNetBuffer& b) { NetAccess::PokeI32(b, 0, ClientNetBuffer::WrapMarker); }},
        {"reader in the last bytes", 0,
         [](ClientNetBuffer& b) { NetAccess::SetReadPosition(b, ClientNetBuffer::Size - 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testfiles::LogFolder logs;
        ClientNetBuffer buffer;
        const SentRecord sent[] = {PutNetMessage(buffer, 10, 1), PutNetMessage(buffer, 10, 2)};
        ASSERT_EQ(buffer.WritePosition(), 30);
        c.spoil(buffer);
        CLIENTNETRECORD record;
        for (int i = 0; i < c.readable; ++i) ExpectTaken(buffer, sent[i]);
        EXPECT_FALSE(buffer.Take(&record));
        EXPECT_NE(logs.ErrorLog().find(NetBufferCorruptLine), std::string::npos);
        EXPECT_EQ(buffer.ReadPosition(), 30);
        EXPECT_EQ(buffer.WritePosition(), 30);

        NetAccess::PokeI32(buffer, 30, 0);
        EXPECT_FALSE(buffer.Take(&record));
        const SentRecord after = PutNetMessage(buffer, 4, 3);
        ExpectTaken(buffer, after);
        EXPECT_FALSE(buffer.Take(&record));
    }
}

// The largest record that still ends at the writer is read, not taken for broken.
TEST_F(NetBuffer, RecordEndingAtTheWriterIsRead) {
    PutNetMessage(buffer, 10, 1);
    PutNetMessage(buffer, 10, 2);
    NetAccess::PokeI32(buffer, 0, 25);
    CLIENTNETRECORD record;
    ASSERT_TRUE(buffer.Take(&record));
    EXPECT_EQ(record.length, 25);
    EXPECT_EQ(buffer.ReadPosition(), 30);
    EXPECT_FALSE(buffer.Take(&record));
    EXPECT_EQ(logs.ErrorLog().find(NetBufferCorruptLine), std::string::npos);
}

// With the writer gone back to the start, the reader's record may lie anywhere up to
// the end of the ring but not past it.
TEST_F(NetBufferFullRing, RecordPastTheEndOfTheRingIsBroken) {
    TakeFront(5);
    unread.push_back(PutNetMessage(buffer, 700, 9));
    const std::int32_t read = buffer.ReadPosition();
    ASSERT_GT(read, buffer.WritePosition());
    const std::int32_t write = buffer.WritePosition();

    NetAccess::PokeI32(buffer, read, ClientNetBuffer::Size - read - 8);
    CLIENTNETRECORD record;
    EXPECT_FALSE(buffer.Take(&record));
    EXPECT_NE(logs.ErrorLog().find(NetBufferCorruptLine), std::string::npos);
    EXPECT_EQ(buffer.ReadPosition(), write);
    EXPECT_EQ(buffer.WritePosition(), write);
    EXPECT_FALSE(buffer.Take(&record));
}

}  // namespace
