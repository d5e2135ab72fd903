/*
 * Exercises how long messages travel as parts of up to 1000 bytes, at both ends. The first group
 * hands parts straight to the manager without a connection, then reads the outcome from the
 * receiver's delivered messages, the station's table of unfinished streams, the console lines and
 * the corrupt-packet count. The second group starts a host with a recording connection, sends
 * through the manager and unpacks the recorded datagrams to check how a message was cut. Messages,
 * console lines and counts build up within a test, so several tests compare with an earlier value
 * or clear them first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/gamenetmgr.h"
#include "tests/support/sessionmanager.h"

namespace {

// A message whose bytes tell where they came from.
std::vector<BYTE> StreamPattern(std::size_t size, BYTE seed) {
    std::vector<BYTE> bytes(size);
    // Seven times the index repeats modulo 256 every 256 bytes, and the i / 251 term breaks that
    // repeat. Two seeds differ in every byte, so a part from the wrong message or stored at the
    // wrong offset fails the comparison.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(seed + i * 7 + i / 251);
    return bytes;
}

std::vector<BYTE> StreamSlice(const std::vector<BYTE>& bytes, std::size_t part) {
    // The part must begin inside the message or at its end. For 2500 bytes, part 2 runs from 2000
    // to 2500 and holds 500 bytes.
    const std::size_t from = part * 1000;
    const std::size_t to = std::min(bytes.size(), from + 1000);
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

// The stream collector reached without sockets.
class GameNetStreamTest : public testsupport::SessionTest<> {
protected:
    void SetUp() override {
        testsupport::SessionSetup setup;
        setup.role = GAMENETMGR::RoleNone;
        setup.connection = false;
        setup.stations = {1, 2};
        StartSession(setup);
    }

    // Hands every part of the message over in the given order.
    void Send(BYTE id, const std::vector<BYTE>& message, const std::vector<std::uint16_t>& order, int station = 1) {
        const auto total = static_cast<std::int32_t>(message.size());
        // Rounds up without an empty last part: 2500 bytes give 3 parts, 2000 give 2 and 1000 give
        // 1.
        const std::int32_t count = (total + 999) / 1000;
        for (std::uint16_t part : order) manager.Part(id, part, count, total, StreamSlice(message, part), station);
    }

    // As Send, for a guaranteed message whose part 0 had the number first.
    void SendNumbered(BYTE id, const std::vector<BYTE>& message, const std::vector<std::uint16_t>& order,
                      std::int32_t first) {
        const auto total = static_cast<std::int32_t>(message.size());
        const std::int32_t count = (total + 999) / 1000;
        // Each part takes the next number after the one before it, kept to 16 bits: with first
        // 65535, part 1 has number 0.
        for (std::uint16_t part : order)
            manager.Part(id, part, count, total, StreamSlice(message, part), 1, (first + part) & 0xFFFF);
    }

    // The pointer is followed unchecked, so the station must be one that SetUp added and no test
    // has removed.
    const GAMENETSTATION& Record(int station) const { return *manager.GetStation(station); }
};

TEST_F(GameNetStreamTest, PartsInAnyOrderAreDeliveredOnceWhole) {
    // The short part 2 arrives last, first and in the middle, so storage can't depend on arrival
    // order or on full-sized parts coming first.
    const std::vector<std::vector<std::uint16_t>> orders = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
    BYTE id = 1;
    for (const auto& order : orders) {
        const std::vector<BYTE> message = StreamPattern(2500, id);
        // The receiver keeps the messages of earlier rounds, so each round looks for exactly one
        // more.
        const std::size_t before = receiver.Messages().size();
        Send(id, message, order);
        const auto messages = receiver.Messages();
        ASSERT_EQ(messages.size(), before + 1) << "order starting " << order[0];
        EXPECT_EQ(messages.back().station, 1);
        EXPECT_EQ(messages.back().bytes, message);
        EXPECT_TRUE(Record(1).streams.empty());
        ++id;
    }
    EXPECT_EQ(manager.GetCorruptPacketCount(255), 0);
}

TEST_F(GameNetStreamTest, FirstByteIsDeliveredAsTheSenderWroteIt) {
    std::vector<BYTE> message = StreamPattern(1000, 0);
    message[0] = 0;  // a game type 0 is not shifted inside a stream
    Send(9, message, {0});
    ASSERT_EQ(receiver.Messages().size(), 1u);
    EXPECT_EQ(receiver.Messages()[0].bytes, message);
}

// A message of one part is handed up as it arrives, with nothing left collected, and
// leaves an unfinished message under another id as it was.
TEST_F(GameNetStreamTest, AMessageOfOnePartIsDeliveredWholeAndLeavesCollectionsAlone) {
    struct Case {
        const char* name;
        std::size_t size;
        std::int32_t total;  // as the part's header says
        std::int32_t number;
    };
    // The last case claims 5000 bytes but brings 600. Exactly those 600 must be delivered, so the
    // header's total may neither pad the message nor hold it back.
    const Case cases[] = {
        {"one byte, plain", 1, 1, -1},
        {"a whole part, plain", 1000, 1000, -1},
        {"a guaranteed part", 1000, 1000, 77},
        {"a total past the part's bytes", 600, 5000, -1},
    };
    BYTE id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> unfinished = StreamPattern(2500, id);
        // Two of three parts leave a stream open under this id while the single part passes under
        // the next one.
        Send(id, unfinished, {0, 1});
        ASSERT_EQ(Record(1).streams.size(), 1u);
        const std::vector<BYTE> whole = StreamPattern(c.size, static_cast<BYTE>(id + 1));
        const std::size_t before = receiver.Messages().size();
        manager.Part(static_cast<BYTE>(id + 1), 0, 1, c.total, whole, 1, c.number);
        const auto messages = receiver.Messages();
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.back().bytes, whole);
        EXPECT_EQ(Record(1).streams.size(), 1u) << "only the unfinished one is collected";
        // Completing the open stream now shows that its stored bytes, and not just its entry,
        // survived the single-part message.
        Send(id, unfinished, {2});
        ASSERT_EQ(receiver.Messages().size(), before + 2);
        EXPECT_EQ(receiver.Messages().back().bytes, unfinished);
        EXPECT_TRUE(Record(1).streams.empty());
        // Each round uses two ids, one for the open stream and one for the single part.
        id = static_cast<BYTE>(id + 2);
    }
    EXPECT_EQ(manager.GetCorruptPacketCount(255), 0);
}

TEST_F(GameNetStreamTest, DuplicatePartIsIgnoredWithItsLine) {
    const std::vector<BYTE> message = StreamPattern(2500, 3);
    // The repeated part 1 must not count as the third: three arrivals would otherwise complete the
    // message with part 2 still absent.
    Send(4, message, {0, 1, 1});
    EXPECT_EQ(LinesWith("StreamID 4 - Packet stream rcv ID: 1 is a duplicate. Ignoring. Received 2 of 3 packets"), 1);
    EXPECT_TRUE(receiver.Messages().empty());
    Send(4, message, {2});
    ASSERT_EQ(receiver.Messages().size(), 1u);
    EXPECT_EQ(receiver.Messages()[0].bytes, message);
    // A part of the finished message coming late starts a new stream; it is not delivered again.
    Send(4, message, {1});
    EXPECT_EQ(receiver.Messages().size(), 1u);
}

TEST_F(GameNetStreamTest, CorruptPartsDropTheStreamAndCount) {
    struct Case {
        const char* name;
        std::uint16_t part;
        std::int32_t count;
        std::size_t length;
        const char* line;
    };
    // Both cases follow a valid part 0 of 3. In the second, part 5 starts at 5 * 1000 = 5000, and
    // 10 more bytes end beyond the storage, which is sized by the count (3 * 1000) and not by the
    // total of 2500.
    const Case cases[] = {
        {"count mismatch", 1, 4, 1000, "Extracted packet total 4 does not equal initial packet total 3"},
        {"past the buffer", 5, 3, 10, "Storage offset 5000 + packet size 10 greater than allocated storage of 3000 bytes"},
    };
    BYTE id = 20;
    for (const Case& c : cases) {
        // The lines are cleared for each case so that the expected line is counted once, while the
        // corrupt count runs on and is compared with its earlier value.
        console.lines.clear();
        const std::int32_t corruptBefore = manager.GetCorruptPacketCount(255);
        manager.Part(id, 0, 3, 2500, StreamPattern(1000, 1));
        manager.Part(id, c.part, c.count, 2500, StreamPattern(c.length, 2));
        EXPECT_EQ(manager.GetCorruptPacketCount(255), corruptBefore + 1) << c.name;
        EXPECT_EQ(Record(1).streams.count(id), 0u) << c.name;
        EXPECT_EQ(LinesWith(c.line), 1) << c.name;
        // The rest of the message never completes the dropped stream.
        manager.Part(id, 1, 3, 2500, StreamPattern(1000, 1));
        // Part 0 went with the dropped stream, so these two make only 2 of 3.
        manager.Part(id, 2, 3, 2500, StreamPattern(500, 1));
        EXPECT_TRUE(receiver.Messages().empty()) << c.name;
        // A new id keeps the leftover parts 1 and 2 out of the next case.
        ++id;
    }
}

TEST_F(GameNetStreamTest, PartsTheCollectorCannotTakeAreRefused) {
    const std::vector<BYTE> bytes = StreamPattern(1000, 1);
    // 100500 bytes do need 101 parts, so this header agrees with itself and only the limit on
    // parts refuses it.
    manager.Part(1, 100, 101, 100500, bytes);  // more than 100 parts
    // Parts count from 0, so the last of 100 is 99.
    manager.Part(1, 100, 100, 100000, bytes);  // part number past the last
    manager.Part(1, 0, 0, 1000, bytes);        // no parts
    manager.Part(1, 0, 1, 0, bytes);           // no size
    manager.Part(1, 0, 1, 1000, bytes, 7);     // no such station
    manager.Part(1, 0, 1, 1000, bytes, 255);
    // The raw form takes a pointer and a length, which lets it pass a null buffer and a negative
    // size that a vector can't express.
    manager.RawPart(1, 0, 1, 1000, nullptr, 1000, 1);
    manager.RawPart(1, 0, 1, 1000, bytes.data(), -1, 1);
    EXPECT_TRUE(receiver.Messages().empty());
    EXPECT_TRUE(Record(1).streams.empty());
    // Two of the eight calls count as corrupt; the others are refused without being counted.
    EXPECT_EQ(manager.GetCorruptPacketCount(255), 2);
}

TEST_F(GameNetStreamTest, ServerCountsNoCorruptPackets) {
    context.isServer = 1;
    manager.Part(1, 0, 3, 2500, StreamPattern(1000, 1));
    // A count of 2 against the first part's 3 is a mismatch. On a server the stream is still
    // dropped, but the count stays at 0.
    manager.Part(1, 1, 2, 2500, StreamPattern(1000, 1));
    EXPECT_EQ(manager.GetCorruptPacketCount(255), 0);
    EXPECT_TRUE(Record(1).streams.empty());
}

TEST_F(GameNetStreamTest, StaleStreamIsRestartedAfterSixtySeconds) {
    const std::vector<BYTE> old = StreamPattern(2500, 1);
    Send(5, old, {0, 1});
    clock.AdvanceMs(60000);  // not yet stale: a part now still joins the old stream
    const std::vector<BYTE> fresh = StreamPattern(2500, 9);
    // Part 1 is already held, so the duplicate line proves that the old stream is still in use at
    // exactly 60000 ms.
    manager.Part(5, 1, 3, 2500, StreamSlice(fresh, 1));
    EXPECT_EQ(LinesWith("is a duplicate"), 1);
    // This is past the limit even if the duplicate is taken as the last part received.
    clock.AdvanceMs(60001);
    Send(5, fresh, {0});
    EXPECT_EQ(LinesWith("StreamID 5 - Stale stream has not received packets in 60000 ms. Resetting and re-using ID"), 1);
    EXPECT_TRUE(receiver.Messages().empty());
    // Part 1 has to be accepted again here, which shows that the restart forgot which parts had
    // come as well as their bytes.
    Send(5, fresh, {1, 2});
    ASSERT_EQ(receiver.Messages().size(), 1u);
    EXPECT_EQ(receiver.Messages()[0].bytes, fresh);
}

TEST_F(GameNetStreamTest, IncompleteStreamIsDroppedOnceTheIdsMoveOnBy128) {
    const std::vector<BYTE> lost = StreamPattern(2500, 1);
    Send(10, lost, {0, 1});  // its last part never comes
    // Newer streams up to 127 ids on leave it alone.
    for (int id = 11; id <= 137; ++id) Send(static_cast<BYTE>(id), StreamPattern(1000, static_cast<BYTE>(id)), {0});
    EXPECT_EQ(Record(1).streams.count(10), 1u);
    // 138 - 10 = 128, one step beyond the last distance that was tolerated. The messages in
    // between have a single part and leave nothing collected, yet their ids still count as the
    // sender moving on.
    Send(138, StreamPattern(1000, 138), {0});
    EXPECT_EQ(Record(1).streams.count(10), 0u);
    EXPECT_EQ(LinesWith("StreamID 10 - Incomplete stream dropped, the sender has moved on to ID 138"), 1);
    // When id 10 comes round again, only the new message's bytes are delivered.
    receiver.Clear();
    const std::vector<BYTE> next = StreamPattern(2500, 77);
    // Part 2 comes first on purpose: had the lost parts 0 and 1 been kept, it would complete a
    // message mixed from both.
    Send(10, next, {2, 0, 1});
    ASSERT_EQ(receiver.Messages().size(), 1u);
    EXPECT_EQ(receiver.Messages()[0].bytes, next);
}

TEST_F(GameNetStreamTest, GuaranteedStreamWaitsForItsResentPartHoweverFarTheIdsMoveOn) {
    const std::vector<BYTE> slow = StreamPattern(2500, 1);
    SendNumbered(10, slow, {0, 1}, 1);  // part 2, number 3, is being resent
    std::int32_t number = 4;
    // Each message has one part, so id and number rise together. The ids end 190 past the open
    // stream, well beyond the 128 that drops a plain one.
    for (int id = 11; id <= 200; ++id, ++number)
        SendNumbered(static_cast<BYTE>(id), StreamPattern(1000, static_cast<BYTE>(id)), {0}, number);
    EXPECT_EQ(Record(1).streams.count(10), 1u);
    receiver.Clear();
    SendNumbered(10, slow, {2}, 1);
    ASSERT_EQ(receiver.Messages().size(), 1u);
    EXPECT_EQ(receiver.Messages()[0].bytes, slow);
}

TEST_F(GameNetStreamTest, PartOfAnotherMessageIsNeverMergedIntoTheStreamWithItsId) {
    struct Case {
        const char* what;
        std::int32_t oldFirst;  // number of the old message's part 0; -1: sent plain
        std::int32_t newFirst;
    };
    // A part's number less its index is the same throughout a message. In the first case the old
    // part 1 has 41, giving 40, while the new message starts at 808, which is 256 ids of 3 parts
    // later. In the second, 65500 + 600 wraps to 564.
    const std::vector<Case> cases = {
        {"a late part of an old message, then the next with its id", 40, 40 + 256 * 3},
        {"the same across the wrap of the numbers", 65500, (65500 + 600) & 0xFFFF},
        {"a plain part, then a guaranteed message", -1, 900},
        {"a guaranteed part, then a plain message", 900, -1},
    };
    BYTE id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        receiver.Clear();
        const std::vector<BYTE> old = StreamPattern(2500, 3);
        const std::vector<BYTE> next = StreamPattern(2500, 4);  // the same size and part count
        const auto send = [&](const std::vector<BYTE>& message, const std::vector<std::uint16_t>& order,
                              std::int32_t first) {
            if (first < 0)
                Send(id, message, order);
            else
                SendNumbered(id, message, order, first);
        };
        send(old, {1}, c.oldFirst);
        // Part 1 comes last so that a merge would show: parts 0 and 2 would close the message
        // around the old part 1.
        send(next, {0, 2, 1}, c.newFirst);
        ASSERT_EQ(receiver.Messages().size(), 1u);
        EXPECT_EQ(receiver.Messages()[0].bytes, next);
        EXPECT_EQ(Record(1).streams.count(id), 1u) << "the old message still waits";
        // Its other parts come late and complete it with its own bytes.
        send(old, {2, 0}, c.oldFirst);
        ASSERT_EQ(receiver.Messages().size(), 2u);
        EXPECT_EQ(receiver.Messages()[1].bytes, old);
        EXPECT_EQ(Record(1).streams.count(id), 0u);
        ++id;
    }
}

TEST_F(GameNetStreamTest, OneUnfinishedMessageMoreWithAnIdThanTheWindowHoldsDropsTheLongestUntouched) {
    // The send window holds 2,048 numbers and the ids cycle through 256: up to 8
    // unfinished messages can share an id, each waiting for a resent part.
    constexpr int kept = GAMENETMGR::StreamMessagesPerId;
    ASSERT_EQ(kept, 8);
    // Nine messages start with numbers 100, 400 and so on up to 2500, one more than is kept, so
    // the first has to go.
    for (int i = 0; i <= kept; ++i) {
        SendNumbered(9, StreamPattern(2500, static_cast<BYTE>(i)), {0}, 100 + 300 * i);
        // Gives each stream its own time, making the first clearly the longest untouched. The 90
        // ms in total stay far below the 60000 ms at which a stream goes stale.
        clock.AdvanceMs(10);
    }
    EXPECT_EQ(Record(1).streams.count(9), static_cast<std::size_t>(kept));
    EXPECT_EQ(LinesWith("StreamID 9 - Unfinished stream (msg 100) dropped for a newer message with its ID"), 1);
    EXPECT_EQ(LinesWith("dropped for a newer message"), 1);
    // All those kept still complete, each with its own bytes.
    for (int i = 1; i <= kept; ++i) SendNumbered(9, StreamPattern(2500, static_cast<BYTE>(i)), {1, 2}, 100 + 300 * i);
    ASSERT_EQ(receiver.Messages().size(), static_cast<std::size_t>(kept));
    // Message 0 was the one dropped, so message i was delivered at position i - 1.
    for (int i = 1; i <= kept; ++i) EXPECT_EQ(receiver.Messages()[i - 1].bytes, StreamPattern(2500, static_cast<BYTE>(i)));
    EXPECT_TRUE(Record(1).streams.empty());
}

TEST_F(GameNetStreamTest, NewerStreamsArrivingFirstAreKept) {
    // Stream 6 begins before the last part of stream 5 comes.
    const std::vector<BYTE> five = StreamPattern(2000, 5);
    const std::vector<BYTE> six = StreamPattern(2000, 6);
    Send(5, five, {0});
    Send(6, six, {0});
    Send(5, five, {1});
    Send(6, six, {1});
    const auto messages = receiver.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].bytes, five);
    EXPECT_EQ(messages[1].bytes, six);
}

TEST_F(GameNetStreamTest, StationsCollectTheSameIdApart) {
    const std::vector<BYTE> one = StreamPattern(2500, 1);
    const std::vector<BYTE> two = StreamPattern(2500, 2);
    Send(3, one, {0, 1}, 1);
    // If the stations shared a stream, this part 2 would complete station 1's message with station
    // 2's bytes.
    Send(3, two, {2, 1}, 2);
    Send(3, one, {2}, 1);
    Send(3, two, {0}, 2);
    const auto messages = receiver.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].station, 1);
    EXPECT_EQ(messages[0].bytes, one);
    EXPECT_EQ(messages[1].station, 2);
    EXPECT_EQ(messages[1].bytes, two);
}

TEST_F(GameNetStreamTest, LargestStreamCompletes) {
    const std::vector<BYTE> message = StreamPattern(100000, 4);
    std::vector<std::uint16_t> order;
    // Sends the full 100 parts backwards, so the first to arrive is stored at offset 99000 and the
    // space for the whole message must exist by then.
    for (int part = 99; part >= 0; --part) order.push_back(static_cast<std::uint16_t>(part));
    Send(200, message, order);
    ASSERT_EQ(receiver.Messages().size(), 1u);
    EXPECT_EQ(receiver.Messages()[0].bytes, message);
}

TEST_F(GameNetStreamTest, RemovedStationDropsItsStreams) {
    Send(8, StreamPattern(2500, 1), {0});
    ASSERT_TRUE(manager.RemoveClient(1));
    // These two would complete the message if part 0 were still held for the removed station.
    Send(8, StreamPattern(2500, 1), {1, 2});
    EXPECT_TRUE(receiver.Messages().empty());
}

}  // namespace

namespace {

// The stream parts in the datagrams to one station, each as it was written.
std::vector<std::vector<BYTE>> StreamParts(const testsupport::RecordingConnection& recorder, int station) {
    std::vector<std::vector<BYTE>> parts;
    for (const auto& packet : recorder.PacketsTo(station)) {
        EXPECT_LE(packet.size(), 1099u);
        // Messages start after the first 5 bytes of a datagram, each behind a two-byte size with
        // the low byte first: 0xF4 0x03 is 1012.
        std::size_t at = 5;
        while (at + 2 <= packet.size()) {
            const std::size_t size = packet[at] | packet[at + 1] << 8;
            at += 2;
            if (at + size > packet.size()) break;
            std::size_t body = at;
            // Types 2 and 3 put three bytes before the message they carry. Skipping them makes
            // every returned part begin at its stream type byte, so the tests can use fixed
            // offsets.
            if (packet[body] == 2 || packet[body] == 3) body += 3;
            if (packet[body] == NETMGRMSG_STREAMMSG) parts.emplace_back(packet.begin() + body, packet.begin() + at + size);
            // Steps by the whole size from the start of the message, whether or not the three
            // bytes were skipped.
            at += size;
        }
    }
    return parts;
}

// A host with two stations, whose datagrams are recorded.
class GameNetBigSendTest : public testsupport::SessionTest<> {
protected:
    void SetUp() override {
        testsupport::SessionSetup setup;
        setup.role = GAMENETMGR::RoleHost;
        setup.open = true;
        setup.stations = {1, 2};
        setup.logValue = 0;
        StartSession(setup);
        recorder = manager.Connection();
    }
    testsupport::RecordingConnection* recorder = nullptr;
};

TEST_F(GameNetBigSendTest, MessageIsCutIntoPartsWithTheirHeaders) {
    std::vector<BYTE> message = StreamPattern(2500, 1);
    // The 255 between the two stations must neither fail the call nor keep station 2 from getting
    // its parts.
    ASSERT_TRUE(manager.Big({1, 255, 2}, message, NETMSGFLAG_SENDNOW));
    for (int station : {1, 2}) {
        const auto parts = StreamParts(*recorder, station);
        ASSERT_EQ(parts.size(), 3u) << station;
        const std::size_t sizes[] = {1000, 1000, 500};
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& part = parts[i];
            // Twelve header bytes come before the data: the part number is read at 1, the count at
            // 3, the stream id at 7 and the total size at 8. For 2500 the size bytes are 0xC4 and
            // 0x09.
            ASSERT_EQ(part.size(), sizes[i] + 12);
            EXPECT_EQ(part[1] | part[2] << 8, static_cast<int>(i));
            EXPECT_EQ(part[3], 3);
            EXPECT_EQ(part[7], 1);  // the first stream id
            EXPECT_EQ(part[8] | part[9] << 8, 2500);
            EXPECT_TRUE(std::equal(part.begin() + 12, part.end(), message.begin() + static_cast<std::ptrdiff_t>(i * 1000)));
        }
    }
    std::vector<BYTE> exact = StreamPattern(1000, 2);
    ASSERT_TRUE(manager.Big({1}, exact, NETMSGFLAG_SENDNOW));
    const auto parts = StreamParts(*recorder, 1);
    // The recorder still holds the first message's three parts, so the new one is at index 3.
    // Exactly 1000 bytes make one part, with no empty second.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[3].size(), 1012u);
    EXPECT_EQ(parts[3][3], 1);
    EXPECT_EQ(parts[3][7], 2);
}

TEST_F(GameNetBigSendTest, BandwidthDropsTheWholeMessageOrNone) {
    // The whole message with its headers and 1100 more comes to 3636. Station 1 gets 3635 and must
    // receive nothing, not the first parts that would still fit.
    manager.Record(1)->allowance = 2500 + 3 * 12 + 1100 - 1;  // short of the whole message
    manager.Record(2)->allowance = 2500 + 3 * 12 + 1100;
    std::vector<BYTE> message = StreamPattern(2500, 3);
    // The call succeeds even though one of its two stations gets nothing.
    ASSERT_TRUE(manager.Big({1, 2}, message, NETMSGFLAG_SENDNOW));
    EXPECT_TRUE(StreamParts(*recorder, 1).empty());
    EXPECT_EQ(StreamParts(*recorder, 2).size(), 3u);
    // The drop counts once for the message, not once for each of its three parts.
    EXPECT_EQ(manager.GetDroppedMessageCount(255), 1);
    // A guaranteed message is never dropped.
    ASSERT_TRUE(manager.Big({1}, message, NETMSGFLAG_GUARANTEED | NETMSGFLAG_SENDNOW));
    EXPECT_EQ(StreamParts(*recorder, 1).size(), 3u);
}

}  // namespace
