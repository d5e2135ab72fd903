/*
 * Checks the datagram and password scrambling at three depths: single keystream bytes, whole
 * blocks, and datagrams sent between two loopback sockets. The fast code is held against two slow
 * forms: ScrambleStepByStep runs the register bit by bit, and ByteByByteBlock builds a block from
 * NextScrambleByte. A block is two seed bytes, two length bytes and the payload; each byte after
 * the seed is xored with a keystream byte that was fed from the block byte before it. Unscrambling
 * works in place and leaves the payload at the front of the buffer.
 */
#include "net/scramble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "platform/crt/crt.h"

namespace {

// Bytes that look random but repeat for the same length and seed. The product wraps, as unsigned
// arithmetic allows, and the byte comes from bits 16 to 23 because the lowest bits of such a
// generator repeat after short cycles.
std::vector<BYTE> ScramblePattern(int length, unsigned seed = 7) {
    std::vector<BYTE> bytes(static_cast<std::size_t>(length));
    unsigned x = seed;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<BYTE>(x >> 16);
    }
    return bytes;
}

std::vector<BYTE> ScrambledBlock(const std::vector<BYTE>& payload, WORD seed) {
    std::vector<BYTE> block;
    EXPECT_TRUE(ScrambleDatagramWithSeed(payload.data(), static_cast<int>(payload.size()), seed, block));
    return block;
}

TEST(ScrambleByteTest, FeedbackBitsComeOutFirstAsTheHighBits) {
    struct Case {
        WORD reg;
        BYTE input;
        BYTE expected;
    };
    // Worked by hand with the taps of the shared setting (bits 15, 13, 12 and 10).
    const Case cases[] = {
        {0x0000, 0x00, 0x00},  // nothing tapped, nothing fed in
        {0x0000, 0x01, 0x80},  // input bit 0 drives the first step, the top output bit
        {0x0000, 0xFF, 0xFF},
        {0x8000, 0x00, 0x80},  // a tapped top bit feeds back once, then leaves
        {0x0400, 0x00, 0xB4},
        {0x0080, 0x80, 0x17},
    };
    // Each case is one byte, so eight register steps. For 0x0400 the set bit 10 is tapped and
    // gives 1, then moves through bits 11 to 15, of which 12, 13 and 15 are tapped, and leaves: 1,
    // 0, 1, 1, 0, 1, 0, 0, or 0xB4. Bits fed in at the bottom get no higher than bit 7 in that
    // time, so they cannot reach a tap within the byte.
    for (const Case& c : cases) {
        WORD reg = c.reg;
        const BYTE out = NextScrambleByte(reg, c.input);
        EXPECT_EQ(out, c.expected) << "register " << c.reg << " input " << int(c.input);
        // Eight shifts: the old low byte moves up and the keystream byte fills the bottom.
        EXPECT_EQ(reg, static_cast<WORD>((c.reg & 0xFF) << 8 | out));
    }
}

// The register as the protocol defines it, one step per input bit.
BYTE ScrambleStepByStep(WORD& reg, BYTE input) {
    constexpr unsigned kTaps = 0xB400;  // the shared setting's default
    unsigned out = 0;
    for (int k = 0; k < 8; ++k) {
        // Input bits are taken lowest first while output bits are pushed in from the right, so
        // input bit 0 ends as output bit 7. The inner loop turns the feedback into the input bit
        // xored with the parity of reg & 0xB400.
        unsigned feedback = (input >> k) & 1u;
        for (int bit = 0; bit < 16; ++bit)
            if (kTaps >> bit & 1u) feedback ^= reg >> bit & 1u;
        // The feedback has to be complete before this shift, as it reads the old register.
        // Register and output take the same bit, so after eight steps the register's low byte
        // equals the output.
        reg = static_cast<WORD>(reg << 1 | feedback);
        out = out << 1 | feedback;
    }
    return static_cast<BYTE>(out);
}

TEST(ScrambleByteTest, MatchesTheRegisterStepByStep) {
    // Steps of 251 give 262 start values, and as 251 is odd their low bytes still cover all 256
    // values. The registers are compared too, because a wrong one would not show until the next
    // byte.
    for (unsigned r = 0; r < 0x10000; r += 251) {
        for (unsigned x = 0; x < 256; ++x) {
            WORD fast = static_cast<WORD>(r), slow = static_cast<WORD>(r);
            ASSERT_EQ(NextScrambleByte(fast, static_cast<BYTE>(x)), ScrambleStepByStep(slow, static_cast<BYTE>(x)))
                << "register " << r << " input " << x;
            ASSERT_EQ(fast, slow);
        }
    }
}

TEST(ScrambleDatagramTest, BlockLayoutOfAKnownSeed) {
    // Seed 0: the length bytes and the one payload byte as worked out by hand.
    const std::vector<BYTE> payload{0x41};
    // Register 0 with input 0x00 gives mask 0x00, so the low length byte stays 0x01. That byte is
    // the next input and gives 0x80, stored as the high length byte; the register is now 0x0080.
    // With input 0x80 it gives 0x17, and 0x41 ^ 0x17 = 0x56.
    EXPECT_EQ(ScrambledBlock(payload, 0x0000), (std::vector<BYTE>{0x00, 0x00, 0x01, 0x80, 0x56}));
    // The seed travels in the clear, low byte first.
    const std::vector<BYTE> block = ScrambledBlock(payload, 0xA1B2);
    ASSERT_EQ(block.size(), 5u);
    EXPECT_EQ(block[0], 0xB2);
    EXPECT_EQ(block[1], 0xA1);
}

TEST(ScrambleDatagramTest, PayloadsRoundTrip) {
    for (int length : {1, 2, 1099, 4092}) {
        const std::vector<BYTE> payload = ScramblePattern(length, static_cast<unsigned>(length));
        std::vector<BYTE> block = ScrambledBlock(payload, static_cast<WORD>(0x1234 + length));
        ASSERT_EQ(block.size(), payload.size() + 4);
        EXPECT_NE(std::memcmp(block.data() + 4, payload.data(), payload.size()), 0) << length;
        const int produced = UnscrambleDatagram(block.data(), static_cast<int>(block.size()));
        ASSERT_EQ(produced, length);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), block.begin())) << length;
    }
}

// The block built one keystream byte at a time, as the protocol describes it.
std::vector<BYTE> ByteByByteBlock(const std::vector<BYTE>& payload, WORD seed) {
    const int length = static_cast<int>(payload.size());
    std::vector<BYTE> block(payload.size() + 4);
    WORD reg = seed;
    block[0] = LOBYTE(seed);
    block[1] = HIBYTE(seed);
    // The register starts as the seed, and each mask is drawn with the byte stored just before it,
    // so these two lines cannot change places. The first is fed the seed's high byte, the second
    // the scrambled low length byte.
    block[2] = static_cast<BYTE>(length & 0xFF) ^ NextScrambleByte(reg, block[1]);
    block[3] = static_cast<BYTE>(length >> 8) ^ NextScrambleByte(reg, block[2]);
    BYTE previous = block[3];
    for (int i = 0; i < length; ++i) {
        // The scrambled byte is carried on, not the payload byte, since scrambled bytes are all a
        // receiver has to drive the same register.
        previous = payload[static_cast<std::size_t>(i)] ^ NextScrambleByte(reg, previous);
        block[static_cast<std::size_t>(4 + i)] = previous;
    }
    return block;
}

TEST(ScrambleDatagramTest, MatchesTheByteByByteFormAtEveryLengthAndSeed) {
    // Whole words and every tail; seeds with a zero, a full or a single set register byte.
    std::mt19937 random(61);
    for (int length = 0; length <= 1500; ++length) {
        const WORD seeds[] = {0x0000, 0xFFFF, 0x00A5, 0x5A00, static_cast<WORD>(random())};
        for (const WORD seed : seeds) {
            std::vector<BYTE> payload(static_cast<std::size_t>(length));
            for (auto& b : payload) b = static_cast<BYTE>(random());
            if (seed == 0x0000) std::fill(payload.begin(), payload.end(), BYTE{0});
            if (seed == 0xFFFF) std::fill(payload.begin(), payload.end(), BYTE{0xFF});
            std::vector<BYTE> block;
            ASSERT_TRUE(ScrambleDatagramWithSeed(payload.data(), length, seed, block));
            ASSERT_EQ(block, ByteByByteBlock(payload, seed)) << "length " << length << " seed " << seed;
            // A block of length 0 is a lone header, for which the four raw bytes come back instead
            // of 0. The block is compared with the slow form before this call, because
            // unscrambling overwrites it.
            ASSERT_EQ(UnscrambleDatagram(block.data(), length + 4), length > 0 ? length : 4) << length;
            ASSERT_TRUE(std::equal(payload.begin(), payload.end(), block.begin()))
                << "length " << length << " seed " << seed;
        }
    }
}

TEST(ScrambleDatagramTest, FreshSeedsGiveDifferentBytesThatBothUnscramble) {
    crt::srand(99);
    const std::vector<BYTE> payload = ScramblePattern(300);
    std::vector<BYTE> first, second;
    ASSERT_TRUE(ScrambleDatagram(payload.data(), 300, first));
    ASSERT_TRUE(ScrambleDatagram(payload.data(), 300, second));
    // A block depends only on its payload and seed, as ByteByByteBlock shows, so equal blocks here
    // would mean that one seed was used twice. Both unscramble without being told the seed because
    // it leads the block.
    EXPECT_NE(first, second);
    for (auto* block : {&first, &second}) {
        ASSERT_EQ(UnscrambleDatagram(block->data(), 304), 300);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), block->begin()));
    }
}

// The header has two bytes for the length, so 0xFFFF is the largest payload and its block takes
// 0xFFFF + 4 = 0x10003 bytes. A refused call must leave the caller's vector alone, which the three
// old bytes show.
TEST(ScrambleDatagramTest, RefusesLengthsOutside16Bits) {
    std::vector<BYTE> out{1, 2, 3};
    const std::vector<BYTE> big(0x10000);
    EXPECT_FALSE(ScrambleDatagramWithSeed(big.data(), 0x10000, 1, out));
    EXPECT_FALSE(ScrambleDatagram(big.data(), -1, out));
    EXPECT_EQ(out, (std::vector<BYTE>{1, 2, 3}));
    EXPECT_TRUE(ScrambleDatagramWithSeed(big.data(), 0xFFFF, 1, out));
    EXPECT_EQ(out.size(), 0x10003u);
}

// The reserved 1500 bytes cover the longest block, 1099 + 4 = 1103. Moving a freshly built vector
// into out would change the data pointer and fail here.
TEST(ScrambleDatagramTest, TheSendBufferIsReusedOnceGrown) {
    std::vector<BYTE> out;
    out.reserve(1500);
    const BYTE* storage = out.data();
    const std::vector<BYTE> payload = ScramblePattern(1099);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ScrambleDatagram(payload.data(), 1099, out));
        ASSERT_TRUE(ScrambleDatagram(payload.data(), 10, out));
    }
    EXPECT_EQ(out.data(), storage);
}

// Fewer than four bytes cannot hold a header, so they pass through with their length. Zero and
// SOCKET_ERROR also come back as given, so a receive result can be handed in before it is checked.
TEST(UnscrambleDatagramTest, ShortDatagramsAndErrorsPassUnchanged) {
    for (int length : {1, 2, 3}) {
        std::vector<BYTE> datagram{0x15, 0x77, 0x99};
        const std::vector<BYTE> before = datagram;
        EXPECT_EQ(UnscrambleDatagram(datagram.data(), length), length);
        EXPECT_EQ(datagram, before);
    }
    BYTE untouched[4] = {9, 9, 9, 9};
    EXPECT_EQ(UnscrambleDatagram(untouched, 0), 0);
    EXPECT_EQ(UnscrambleDatagram(untouched, SOCKET_ERROR), SOCKET_ERROR);
    EXPECT_EQ(untouched[0], 9);
}

TEST(UnscrambleDatagramTest, AFirstBlockLongerThanTheDatagramGivesNothing) {
    std::vector<BYTE> block = ScrambledBlock(ScramblePattern(20), 0x5555);
    EXPECT_EQ(UnscrambleDatagram(block.data(), 23), 0);
}

TEST(UnscrambleDatagramTest, AnEmptyBlockGivesItsRawBytes) {
    std::vector<BYTE> block = ScrambledBlock({}, 0x3344);
    ASSERT_EQ(block.size(), 4u);
    const std::vector<BYTE> raw = block;
    EXPECT_EQ(UnscrambleDatagram(block.data(), 4), 4);
    EXPECT_EQ(block, raw);
}

TEST(UnscrambleDatagramTest, BlocksInOneDatagramAreJoined) {
    const std::vector<BYTE> a = ScramblePattern(7, 1), b = ScramblePattern(1000, 2);
    std::vector<BYTE> datagram = ScrambledBlock(a, 0x0101);
    const std::vector<BYTE> second = ScrambledBlock(b, 0xFEED);
    datagram.insert(datagram.end(), second.begin(), second.end());
    ASSERT_EQ(UnscrambleDatagram(datagram.data(), static_cast<int>(datagram.size())), 1007);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), datagram.begin()));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), datagram.begin() + 7));
}

TEST(UnscrambleDatagramTest, BlocksOfAnyLengthsAreJoinedInPlace) {
    // The output falls behind the input by four bytes a block, at every offset in a word.
    struct Case {
        int first, second, third;
    };
    // For 1, 4, 3 the payloads start at offsets 4, 9 and 17 and must end up at 0, 1 and 5, a lag
    // of 4, 8 and 12 bytes, so writing stays behind reading. An empty block beside others adds
    // nothing: 0, 9, 6 gives 15 bytes, with no raw header among them.
    const Case cases[] = {{1, 4, 3}, {3, 5, 8}, {4, 4, 4}, {5, 1500, 2}, {2, 7, 0}, {0, 9, 6}, {1023, 1, 1}};
    for (const Case& c : cases) {
        std::vector<BYTE> datagram, joined;
        int index = 0;
        for (const int length : {c.first, c.second, c.third}) {
            const std::vector<BYTE> payload = ScramblePattern(length, static_cast<unsigned>(100 + index));
            const std::vector<BYTE> block = ByteByByteBlock(payload, static_cast<WORD>(0x1357 * ++index));
            datagram.insert(datagram.end(), block.begin(), block.end());
            joined.insert(joined.end(), payload.begin(), payload.end());
        }
        ASSERT_EQ(UnscrambleDatagram(datagram.data(), static_cast<int>(datagram.size())), static_cast<int>(joined.size()))
            << c.first << "/" << c.second << "/" << c.third;
        EXPECT_TRUE(std::equal(joined.begin(), joined.end(), datagram.begin()))
            << c.first << "/" << c.second << "/" << c.third;
    }
}

TEST(UnscrambleDatagramTest, ATruncatedLaterBlockKeepsWhatCameBefore) {
    const std::vector<BYTE> a = ScramblePattern(9, 3);
    std::vector<BYTE> datagram = ScrambledBlock(a, 0x0202);
    const std::vector<BYTE> second = ScrambledBlock(ScramblePattern(50, 4), 0x0303);
    // The second block has 54 bytes and is cut to 30, which leaves 26 of the 50 payload bytes it
    // announces. It is dropped whole, while the nine bytes already joined stand.
    datagram.insert(datagram.end(), second.begin(), second.begin() + 30);
    ASSERT_EQ(UnscrambleDatagram(datagram.data(), static_cast<int>(datagram.size())), 9);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), datagram.begin()));
    // Up to three trailing bytes after a block are not another block.
    std::vector<BYTE> tail = ScrambledBlock(a, 0x0404);
    tail.insert(tail.end(), {1, 2, 3});
    EXPECT_EQ(UnscrambleDatagram(tail.data(), static_cast<int>(tail.size())), 9);
}

TEST(ScramblePasswordTest, DisabledWritesNothing) {
    const BYTE text[] = "secret";
    const BYTE key[8] = {0x80};
    BYTE out[16];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(ScramblePassword(text, 6, key, 0, out, sizeof out), -1);
    EXPECT_EQ(std::count(out, out + 16, 0xEE), 16);
}

TEST(ScramblePasswordTest, AKeyAboveTheThresholdSpreadsEachByteOverTwo) {
    const BYTE text[] = {'a', 'b', 'c', 0xF0, 0x00};
    const BYTE key[8] = {0x11};  // one above the shared threshold
    BYTE out[10];
    ASSERT_EQ(ScramblePassword(text, 5, key, 1, out, sizeof out), 10);
    for (int i = 0; i < 5; ++i) {
        // The sum keeps eight bits and is split in halves. For 'a', 0x61 + 0x11 = 0x72: the 2 goes
        // to the top of the first byte, the 7 to the bottom of the second. 0xF0 wraps to 0x01. The
        // other two halves are not checked.
        const unsigned v = (0x11u + text[i]) & 0xFFu;
        EXPECT_EQ(out[2 * i] >> 4, v & 0x0Fu) << i;
        EXPECT_EQ(out[2 * i + 1] & 0x0Fu, v >> 4) << i;
    }
}

TEST(ScramblePasswordTest, AKeyAtTheThresholdAddsIt) {
    const BYTE text[] = {'a', 'b', 'c', 0xF0, 0x00};
    const BYTE key[8] = {0x10};
    BYTE out[5];
    ASSERT_EQ(ScramblePassword(text, 5, key, 1, out, sizeof out), 5);
    // Here each character takes one byte. 0x61 + 0x10 = 0x71, and 0xF0 wraps to 0x00. The zero in
    // the text becomes 0x10, since the length decides where the text ends.
    EXPECT_EQ((std::vector<BYTE>(out, out + 5)), (std::vector<BYTE>{0x71, 0x72, 0x73, 0x00, 0x10}));
}

// A key whose wide form would overflow the field is moved to a narrow one (at or below
// the shared threshold of 0x10); keys that fit, and lengths the narrow form cannot hold
// either, stay as drawn.
TEST(ScramblePasswordTest, AKeyIsMovedToTheNarrowFormOnlyWhenTheWideOneWouldNotFit) {
    struct Case {
        const char* what;
        int length;
        BYTE drawn;
        bool moved;
    } cases[] = {
        {"50 wide characters fit", 50, 0xC0, false},
        {"51 do not", 51, 0xC0, true},
        {"63, the longest the login takes", 63, 0xFF, true},
        {"already narrow", 63, 0x10, false},
        {"just above the threshold", 51, 0x11, true},
        {"more than the narrow form holds: left to be refused", 101, 0xC0, true},
        {"a negative length", -1, 0xC0, false},
    };
    for (const Case& c : cases) {
        BYTE key[8] = {c.drawn, 1, 2, 3, 4, 5, 6, 7};
        // The wide form takes two bytes a character, so 50 characters just fill the 100 bytes and
        // 51 would need 102. From there on a first byte above 0x10 has to come down.
        FitPasswordKey(key, c.length, 100);
        if (c.moved) {
            EXPECT_LE(key[0], 0x10) << c.what;
        } else {
            EXPECT_EQ(key[0], c.drawn) << c.what;
        }
        EXPECT_EQ(key[1], 1) << c.what << ": only the first byte decides";
        if (c.length >= 0 && c.length <= 100) {
            const std::vector<BYTE> text(static_cast<std::size_t>(c.length), 'x');
            std::vector<BYTE> out(100);
            EXPECT_GE(ScramblePassword(text.data(), c.length, key, 1, out.data(), 100), 0) << c.what;
        }
    }
    FitPasswordKey(nullptr, 60, 100);  // nothing to move
}

TEST(ScramblePasswordTest, ATextThatDoesNotFitIsRefusedWhole) {
    // The login buffer holds 100 bytes: 50 characters fit two bytes each, 51 do not.
    const std::vector<BYTE> text(51, 'x');
    const BYTE key[8] = {0xC0};
    std::vector<BYTE> out(101, 0xEE);
    EXPECT_EQ(ScramblePassword(text.data(), 51, key, 1, out.data(), 100), -1);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xEE), 101);
    EXPECT_EQ(ScramblePassword(text.data(), 50, key, 1, out.data(), 100), 100);
    EXPECT_EQ(out[100], 0xEE);
    const BYTE low[8] = {0x01};
    EXPECT_EQ(ScramblePassword(text.data(), 51, low, 1, out.data(), 50), -1);
    EXPECT_EQ(ScramblePassword(text.data(), 50, low, 1, out.data(), 50), 50);
    // A length whose doubled count passes the integer range is refused before any byte is read.
    EXPECT_EQ(ScramblePassword(text.data(), 0x7FFFFFFF, key, 1, out.data(), 100), -1);
    EXPECT_EQ(ScramblePassword(text.data(), -1, key, 1, out.data(), 100), -1);
}

// Two datagram sockets on 127.0.0.1 with ports of the system's choosing.
class ScrambledSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        // Set only once the start-up has succeeded. TearDown runs even when an ASSERT ends SetUp
        // early, and it must not clean up a Winsock that never started.
        started_ = true;
        for (SOCKET* s : {&sender_, &receiver_}) {
            *s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
            ASSERT_NE(*s, INVALID_SOCKET);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(bind(*s, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        }
        int length = sizeof to_;
        // Both sockets were bound to port 0, so their real ports can be read only after bind.
        // Receive compares the sender's port with from_.
        ASSERT_EQ(getsockname(receiver_, reinterpret_cast<sockaddr*>(&to_), &length), 0);
        length = sizeof from_;
        ASSERT_EQ(getsockname(sender_, reinterpret_cast<sockaddr*>(&from_), &length), 0);
    }
    void TearDown() override {
        for (SOCKET s : {sender_, receiver_})
            if (s != INVALID_SOCKET) closesocket(s);
        if (started_) WSACleanup();
    }

    // One datagram, waited for at most two seconds; the sender's port is checked.
    int Receive(std::vector<BYTE>& buffer) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(receiver_, &ready);
        timeval limit{2, 0};
        EXPECT_EQ(select(static_cast<int>(receiver_) + 1, &ready, nullptr, nullptr, &limit), 1);
        // A timeout leaves the set empty. Returning here keeps the blocking receive from hanging
        // the test, and -2 differs from SOCKET_ERROR and from a byte count.
        if (!FD_ISSET(receiver_, &ready)) return -2;
        sockaddr_in sender{};
        int length = sizeof sender;
        const int got = ScrambledRecvFrom(receiver_, reinterpret_cast<char*>(buffer.data()),
                                          static_cast<int>(buffer.size()), 0, reinterpret_cast<sockaddr*>(&sender),
                                          &length);
        EXPECT_EQ(sender.sin_port, from_.sin_port);
        return got;
    }

    bool started_ = false;
    SOCKET sender_ = INVALID_SOCKET;
    SOCKET receiver_ = INVALID_SOCKET;
    sockaddr_in to_{};
    sockaddr_in from_{};
};

TEST_F(ScrambledSocketTest, PayloadsCrossTheWireScrambled) {
    const auto* to = reinterpret_cast<const sockaddr*>(&to_);
    std::vector<BYTE> buffer(4096);
    const std::vector<BYTE> payload = ScramblePattern(1099);
    // The socket layer's own buffer, then a caller's.
    EXPECT_EQ(ScrambledSendTo(sender_, reinterpret_cast<const char*>(payload.data()), 1099, 0, to, sizeof to_),
              1099);
    ASSERT_EQ(Receive(buffer), 1099);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), buffer.begin()));
    std::vector<BYTE> own;
    own.reserve(1500);
    EXPECT_EQ(ScrambledSendTo(sender_, reinterpret_cast<const char*>(payload.data()), 20, 0, to, sizeof to_, own),
              20);
    // What travelled was not the payload itself.
    EXPECT_NE(std::memcmp(own.data() + 4, payload.data(), 20), 0);
    ASSERT_EQ(Receive(buffer), 20);
    EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + 20, buffer.begin()));
    // A datagram too short to be a block arrives as it was sent.
    ASSERT_EQ(sendto(sender_, "\x15\x02", 2, 0, to, sizeof to_), 2);
    ASSERT_EQ(Receive(buffer), 2);
    EXPECT_EQ(buffer[0], 0x15);
    EXPECT_EQ(buffer[1], 0x02);
}

TEST_F(ScrambledSocketTest, FailuresAreReported) {
    const auto* to = reinterpret_cast<const sockaddr*>(&to_);
    const std::vector<BYTE> big(0x10000);
    // A payload too long to scramble gives 0, not SOCKET_ERROR, so a caller that looks only for
    // SOCKET_ERROR would not notice this refusal.
    EXPECT_EQ(ScrambledSendTo(sender_, reinterpret_cast<const char*>(big.data()), 0x10000, 0, to, sizeof to_), 0);
    closesocket(sender_);
    const SOCKET closed = sender_;
    // Cleared so that TearDown does not close the same handle a second time.
    sender_ = INVALID_SOCKET;
    EXPECT_EQ(ScrambledSendTo(closed, "abc", 3, 0, to, sizeof to_), SOCKET_ERROR);
    BYTE buffer[16];
    int length = 16;
    sockaddr_in from{};
    EXPECT_EQ(ScrambledRecvFrom(closed, reinterpret_cast<char*>(buffer), 16, 0, reinterpret_cast<sockaddr*>(&from),
                                &length),
              SOCKET_ERROR);
}

}  // namespace
