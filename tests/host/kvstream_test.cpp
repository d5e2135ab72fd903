/*
 * Pins down the byte-level behaviour of three stream buffers and of the stream class that wraps
 * them: a growing vector, a caller's fixed array and a read-only memory block. Tests either drive
 * a buffer directly through the pubseekoff and sgetc family or put a Kv::Iostream on top, which
 * turns a buffer's refusal into stream state bits. Vector and array buffers keep separate read and
 * write positions, while the memory block has one position that both sides share. Seek tables list
 * start positions, the move and the positions expected afterwards; a last group checks that
 * absolute seeks follow the same rule in all three.
 */
#include "host/kvstream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using std::ios_base;
constexpr ios_base::openmode kIn = ios_base::in;
constexpr ios_base::openmode kOut = ios_base::out;
constexpr ios_base::openmode kBoth = ios_base::in | ios_base::out;
constexpr ios_base::openmode kNeither = ios_base::openmode{};
// A direction that is none of beg, cur and end.
const ios_base::seekdir kOtherDirection = static_cast<ios_base::seekdir>(7);

// The unsigned form in which the vector buffer holds a position before the beginning: -5 becomes
// 2^64 - 5.
constexpr std::uint64_t Wrapped(std::int64_t value) { return static_cast<std::uint64_t>(value); }

// Reads the current offset of one side without moving it.
std::streamoff Tell(std::streambuf& buffer, ios_base::openmode side) {
    // A move of 0 from the current position is how a streambuf is asked where it stands.
    return static_cast<std::streamoff>(buffer.pubseekoff(0, ios_base::cur, side));
}

// ---- VectorStreamBuf

TEST(VectorStreamBuf, ByteFFReadsBackAs255NotEndOfFile) {
    // Where char is signed, 0xFF is -1, the same number as eof. The buffer has to convert through
    // unsigned char so that the byte comes out as 255.
    Kv::VectorStreamBuf buffer;
    Kv::Iostream stream(&buffer);
    stream.put(static_cast<char>(0xFF));
    ASSERT_TRUE(stream.good());

    // sgetc peeks without moving, so the get that follows sees the same byte.
    EXPECT_EQ(buffer.sgetc(), 255);
    EXPECT_EQ(stream.get(), 255);
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(stream.get(), std::char_traits<char>::eof());
    EXPECT_TRUE(stream.eof());
}

TEST(VectorStreamBuf, WritePastEndZeroFillsTheGapAndLeavesReadPosition) {
    Kv::VectorStreamBuf buffer;
    Kv::Iostream stream(&buffer);
    // The seek alone changes no size; the gap comes into being when the byte is written at 10.
    stream.seekp(10, ios_base::beg);
    stream.put('x');
    ASSERT_TRUE(stream.good());

    ASSERT_EQ(buffer.size(), 11u);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(buffer[i], '\0') << "byte " << i;
    EXPECT_EQ(buffer[10], 'x');
    // Writing moved the write position to 11, but reading still starts at 0 and meets the first
    // filler byte.
    EXPECT_EQ(buffer.GetPosition(), 0u);
    EXPECT_EQ(stream.get(), 0);
}

// From position 2, X and Y replace c and d, and Z is added behind them, so four bytes become five.
TEST(VectorStreamBuf, OverwritesInsideAndGrowsAtTheEnd) {
    Kv::VectorStreamBuf buffer("abcd", 4);
    Kv::Iostream stream(&buffer);
    stream.seekp(2);
    stream.write("XYZ", 3);
    ASSERT_TRUE(stream.good());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "abXYZ");
}

TEST(VectorStreamBuf, NewBufferStartsAtZeroWhateverItHolds) {
    Kv::VectorStreamBuf copied("hello", 5);
    EXPECT_EQ(copied.GetPosition(), 0u);
    EXPECT_EQ(copied.PutPosition(), 0u);
    EXPECT_EQ(std::string(copied.begin(), copied.end()), "hello");

    // A lone number reserves room and adds no content, unlike the pointer and length form above.
    Kv::VectorStreamBuf reserved(64);
    EXPECT_TRUE(reserved.empty());
    EXPECT_GE(reserved.capacity(), 64u);

    // Writing a copied buffer overwrites from the front.
    Kv::Iostream stream(&copied);
    stream.put('J');
    EXPECT_EQ(std::string(copied.begin(), copied.end()), "Jello");
}

// A read position may lie beyond the content. The seek itself is no error; the failure shows at
// the next read.
TEST(VectorStreamBuf, ReadSeekPastEndSucceedsAndSeekingBackReadsAgain) {
    Kv::VectorStreamBuf buffer("abc", 3);
    Kv::Iostream stream(&buffer);
    stream.seekg(20);
    EXPECT_FALSE(stream.fail());
    EXPECT_EQ(stream.tellg(), std::streampos(20));
    EXPECT_EQ(stream.get(), std::char_traits<char>::eof());
    EXPECT_TRUE(stream.eof());

    // The failed get left failbit set, and seekg does nothing on a failed stream, so the state
    // must be cleared first.
    stream.clear();
    stream.seekg(1);
    char two[2] = {};
    stream.read(two, 2);
    // Exactly the last two bytes were asked for, so the read ends at the end of the content
    // without touching eof.
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(std::string(two, 2), "bc");
}

// Values go in as their memory image with no conversion, so the byte checks hold on a
// little-endian machine: 0x11223344 is stored as 44 33 22 11.
TEST(VectorStreamBuf, BlockWriteAndReadMoveRawLittleEndianBytes) {
    Kv::VectorStreamBuf buffer;
    Kv::Iostream stream(&buffer);
    const std::uint32_t value = 0x11223344u;
    const float real = 1.5f;
    stream.write(reinterpret_cast<const char*>(&value), sizeof value);
    stream.write(reinterpret_cast<const char*>(&real), sizeof real);
    ASSERT_EQ(buffer.size(), 8u);
    EXPECT_EQ(static_cast<unsigned char>(buffer[0]), 0x44);
    EXPECT_EQ(static_cast<unsigned char>(buffer[3]), 0x11);

    std::uint32_t readValue = 0;
    float readReal = 0;
    // No seek is needed before reading: the eight bytes written moved the write position alone.
    stream.read(reinterpret_cast<char*>(&readValue), sizeof readValue);
    stream.read(reinterpret_cast<char*>(&readReal), sizeof readReal);
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(readValue, value);
    // Exact comparison is right here, since the float's bits travel unchanged.
    EXPECT_EQ(readReal, real);
}

TEST(VectorStreamBuf, WriteAtUnreachablePositionFailsAndWritesNothing) {
    Kv::VectorStreamBuf buffer("ab", 2);
    // The largest position: position + 1 would wrap to 0.
    buffer.pubseekoff(-1, ios_base::beg, kOut);
    // Called directly, the buffer lets the exception out. The position stays where it was, so the
    // write through the stream below meets the same limit.
    EXPECT_THROW(buffer.sputc('x'), std::length_error);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "ab");

    Kv::Iostream stream(&buffer);
    stream.put('y');
    // The stream's put catches the exception and sets badbit instead of passing it on.
    EXPECT_TRUE(stream.bad());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "ab");
}

TEST(VectorStreamBuf, EndOfFileValueIsRefusedByOverflow) {
    // overflow is protected in std::streambuf; the using declaration makes it callable from the
    // test.
    struct Probe : Kv::VectorStreamBuf {
        using Kv::VectorStreamBuf::overflow;
    } buffer;
    // eof is no byte to store: the call returns eof, adds nothing and leaves the write position at
    // 0.
    EXPECT_EQ(buffer.overflow(std::char_traits<char>::eof()), std::char_traits<char>::eof());
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.PutPosition(), 0u);
}

// get and put are unsigned because the vector buffer does not limit positions, while result is the
// signed offset that pubseekoff returns. For a move before the beginning the two show the same
// bits, 2^64 - 5 and -5.
struct VectorSeekCase {
    const char* what;
    std::int64_t startGet, startPut;
    std::int64_t offset;
    ios_base::seekdir direction;
    ios_base::openmode which;
    std::uint64_t get, put;  // positions afterwards
    std::int64_t result;
};

// Positions are plain unsigned sums with no limit at either end. A move relative to the end counts
// from the 8 bytes of content: -2 gives 6, and 4 gives 12. With both sides named, each moves from
// its own position, so 1 and 6 moved by 1 become 2 and 7, and the write side's 7 is returned. An
// unknown direction or no side moves nothing and still reports a position.
TEST(VectorStreamBuf, SeekRules) {
    // Content is 8 bytes throughout.
    const VectorSeekCase cases[] = {
        {"read from beginning", 0, 0, 3, ios_base::beg, kIn, 3, 0, 3},
        {"read from current", 3, 0, 2, ios_base::cur, kIn, 5, 0, 5},
        {"read back from current", 3, 0, -2, ios_base::cur, kIn, 1, 0, 1},
        {"read from end", 0, 0, -2, ios_base::end, kIn, 6, 0, 6},
        {"read past end is not limited", 0, 0, 4, ios_base::end, kIn, 12, 0, 12},
        {"read before beginning wraps", 0, 0, -5, ios_base::beg, kIn, Wrapped(-5), 0, -5},
        {"read, other direction", 3, 5, 1, kOtherDirection, kIn, 3, 5, 3},
        {"write from beginning", 2, 0, 10, ios_base::beg, kOut, 2, 10, 10},
        {"write from current", 2, 4, 3, ios_base::cur, kOut, 2, 7, 7},
        {"write from end", 2, 4, -1, ios_base::end, kOut, 2, 7, 7},
        {"write, other direction", 3, 5, 1, kOtherDirection, kOut, 3, 5, 5},
        {"both report the write side", 1, 6, 1, ios_base::cur, kBoth, 2, 7, 7},
        {"both from the beginning", 1, 6, 4, ios_base::beg, kBoth, 4, 4, 4},
        {"neither side reports the read side", 3, 5, 1, ios_base::beg, kNeither, 3, 5, 3},
    };
    for (const VectorSeekCase& c : cases) {
        SCOPED_TRACE(c.what);
        Kv::VectorStreamBuf buffer("01234567", 8);
        // Each side is placed on its own, through the same seek that the case then tests, on a
        // buffer made new for each row.
        buffer.pubseekoff(c.startGet, ios_base::beg, kIn);
        buffer.pubseekoff(c.startPut, ios_base::beg, kOut);

        const std::streampos result = buffer.pubseekoff(c.offset, c.direction, c.which);
        EXPECT_EQ(static_cast<std::streamoff>(result), c.result);
        EXPECT_EQ(buffer.GetPosition(), c.get);
        EXPECT_EQ(buffer.PutPosition(), c.put);
        EXPECT_EQ(buffer.size(), 8u);  // seeking never resizes
    }
}

// ---- ArrayStreamBuf

// 8 bytes "abcdefgh" lent to the buffer, with 4 guard bytes behind them.
struct ArrayFixture {
    // Twelve bytes of which the buffer is told of eight. Any write beyond its length would change
    // a '#'.
    std::array<char, 12> storage{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', '#', '#', '#', '#'};
    Kv::ArrayStreamBuf buffer{storage.data(), 8};

    std::string Guard() const { return std::string(storage.begin() + 8, storage.end()); }
};

// Unlike in the vector table, get and put are signed offsets that stay within 0 to 8, because the
// array buffer limits every target.
struct ArraySeekCase {
    const char* what;
    std::int64_t startGet, startPut;
    std::int64_t offset;
    ios_base::seekdir direction;
    ios_base::openmode which;
    std::int64_t get, put;  // offsets afterwards
    std::int64_t result;
};

// A target is compared as an unsigned number, so one before the beginning is huge and ends up at
// the end of the array, not at its start: 3 - 5 = -2 lands at 8, just as 8 + 5 = 13 does.
TEST(ArrayStreamBuf, SeekRulesClampUnsignedTargetsToTheArray) {
    const ArraySeekCase cases[] = {
        {"read from beginning", 0, 0, 3, ios_base::beg, kIn, 3, 0, 3},
        {"read from current", 3, 0, 2, ios_base::cur, kIn, 5, 0, 5},
        {"read back from current", 3, 0, -2, ios_base::cur, kIn, 1, 0, 1},
        {"read from end", 0, 0, -3, ios_base::end, kIn, 5, 0, 5},
        {"read before beginning lands at end", 0, 0, -5, ios_base::beg, kIn, 8, 0, 8},
        {"read back past beginning lands at end", 3, 0, -5, ios_base::cur, kIn, 8, 0, 8},
        {"read past end lands at end", 0, 0, 5, ios_base::end, kIn, 8, 0, 8},
        {"read, other direction", 3, 0, 2, kOtherDirection, kIn, 3, 0, 3},
        {"write from beginning", 2, 0, 6, ios_base::beg, kOut, 2, 6, 6},
        {"write from current", 2, 4, 3, ios_base::cur, kOut, 2, 7, 7},
        {"write from end", 2, 0, -1, ios_base::end, kOut, 2, 7, 7},
        {"write before beginning lands at end", 2, 0, -5, ios_base::beg, kOut, 2, 8, 8},
        {"write past end lands at end", 2, 0, 5, ios_base::end, kOut, 2, 8, 8},
        {"write, other direction", 2, 4, 1, kOtherDirection, kOut, 2, 4, 4},
        {"both report the write side", 1, 6, 1, ios_base::cur, kBoth, 2, 7, 7},
        {"neither side reports the read side", 3, 5, 1, ios_base::beg, kNeither, 3, 5, 3},
    };
    for (const ArraySeekCase& c : cases) {
        SCOPED_TRACE(c.what);
        ArrayFixture array;
        array.buffer.pubseekoff(c.startGet, ios_base::beg, kIn);
        array.buffer.pubseekoff(c.startPut, ios_base::beg, kOut);

        const std::streampos result = array.buffer.pubseekoff(c.offset, c.direction, c.which);
        EXPECT_EQ(static_cast<std::streamoff>(result), c.result);
        // Asked through seeks of 0, as the tests use no position getters on this buffer. Both must
        // be read after the move, since the result reports one side alone.
        EXPECT_EQ(Tell(array.buffer, kIn), c.get);
        EXPECT_EQ(Tell(array.buffer, kOut), c.put);
        // The positions are real: the byte under the read side is the one read.
        const int expected = c.get < 8 ? 'a' + static_cast<int>(c.get) : std::char_traits<char>::eof();
        // At offset 8 nothing is left to read, so eof is expected and not the guard byte that lies
        // there in storage.
        EXPECT_EQ(array.buffer.sgetc(), expected);
    }
}

// The buffer works on the caller's memory and keeps no copy: a write appears in storage at once,
// and a later read through the same stream finds it. Reading three bytes does not move the write
// side, which is placed by its own seek.
TEST(ArrayStreamBuf, ReadsAndWritesTheCallersArrayInPlace) {
    ArrayFixture array;
    Kv::Iostream stream(&array.buffer);
    char first[3] = {};
    stream.read(first, 3);
    EXPECT_EQ(std::string(first, 3), "abc");
    stream.seekp(4);
    stream.write("XY", 2);
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(std::string(array.storage.data(), 8), "abcdXYgh");
    // The read side sees the write at once.
    stream.seekg(4);
    EXPECT_EQ(stream.get(), 'X');
}

TEST(ArrayStreamBuf, WriteIntoFullArrayFailsWithoutOverrunning) {
    ArrayFixture array;
    Kv::Iostream stream(&array.buffer);
    // Two bytes of room are left. 1 and 2 are stored, 3 does not fit and the stream goes bad, so a
    // failed write may still have changed the array.
    stream.seekp(6);
    stream.write("1234", 4);
    EXPECT_TRUE(stream.bad());
    EXPECT_EQ(std::string(array.storage.data(), 8), "abcdef12");
    EXPECT_EQ(array.Guard(), "####");

    // A write side seeked "before the beginning" sits at the end: nothing fits.
    ArrayFixture wrapped;
    Kv::Iostream second(&wrapped.buffer);
    // The negative target is limited to 8, the end, so the first byte is already refused and 'a'
    // is not overwritten.
    second.seekp(-5, ios_base::beg);
    second.put('!');
    EXPECT_TRUE(second.bad());
    // All twelve bytes are compared, content and guard together.
    EXPECT_EQ(std::string(wrapped.storage.data(), 12), "abcdefgh####");
}

// From 5, three bytes remain of the eight asked for. They are delivered and counted, and the short
// read sets both eofbit and failbit.
TEST(ArrayStreamBuf, ReadingPastTheEndStopsAtTheArray) {
    ArrayFixture array;
    Kv::Iostream stream(&array.buffer);
    stream.seekg(5);
    char out[8] = {};
    stream.read(out, 8);
    EXPECT_EQ(stream.gcount(), 3);
    EXPECT_TRUE(stream.eof());
    EXPECT_TRUE(stream.fail());
    EXPECT_EQ(std::string(out, 3), "fgh");
}

// A null pointer with length 0 is a valid, empty array: reading gives eof, writing is refused, and
// a seek to 3 is limited to 0.
TEST(ArrayStreamBuf, EmptyArrayReadsNothingAndRefusesWrites) {
    Kv::ArrayStreamBuf buffer(nullptr, 0);
    Kv::Iostream stream(&buffer);
    EXPECT_EQ(stream.get(), std::char_traits<char>::eof());
    // Without this the put would stop at the state left by the failed get and not reach the
    // buffer, and badbit would stay unset.
    stream.clear();
    stream.put('x');
    EXPECT_TRUE(stream.bad());
    EXPECT_EQ(static_cast<std::streamoff>(buffer.pubseekoff(3, ios_base::beg, kBoth)), 0);
}

// ---- MemReadBuffer

struct MemSeekCase {
    const char* what;
    std::int64_t start;
    std::int64_t offset;
    ios_base::seekdir direction;
    ios_base::openmode which;
    std::int64_t get;  // the read offset afterwards, also the result
};

// The limits are those of the array buffer, but the side named makes no difference: a write-side
// move of 2 from 1 puts the read position at 3. With both sides named the position moves once, not
// twice.
TEST(MemReadBuffer, SeekRulesMoveOnlyTheReadSideClampedToTheBlock) {
    const MemSeekCase cases[] = {
        {"from beginning", 0, 3, ios_base::beg, kIn, 3},
        {"from current", 3, 2, ios_base::cur, kIn, 5},
        {"back from current", 3, -2, ios_base::cur, kIn, 1},
        {"from end", 0, -2, ios_base::end, kIn, 6},
        {"before beginning lands at end", 0, -5, ios_base::beg, kIn, 8},
        {"back past beginning lands at end", 3, -5, ios_base::cur, kIn, 8},
        {"past end lands at end", 0, 5, ios_base::end, kIn, 8},
        {"other direction", 3, 2, kOtherDirection, kIn, 3},
        {"write side moves the read side", 1, 5, ios_base::beg, kOut, 5},
        {"write side, from current", 1, 2, ios_base::cur, kOut, 3},
        {"both sides", 1, 4, ios_base::beg, kBoth, 4},
    };
    // The literal adds a terminating zero as a ninth byte. The length 8 passed below leaves it
    // out, so reading at the end gives eof and not 0.
    const char block[] = "01234567";
    for (const MemSeekCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemReadBuffer buffer(block, 8);
        buffer.pubseekoff(c.start, ios_base::beg, kIn);
        const std::streampos result = buffer.pubseekoff(c.offset, c.direction, c.which);
        EXPECT_EQ(static_cast<std::streamoff>(result), c.get);
        EXPECT_EQ(Tell(buffer, kIn), c.get);
        const int expected = c.get < 8 ? '0' + static_cast<int>(c.get) : std::char_traits<char>::eof();
        EXPECT_EQ(buffer.sgetc(), expected);
    }
}

// tellp asks the write side for a move of 0, which here answers with the shared read position and
// must leave it unchanged, as the following get shows.
TEST(MemReadBuffer, TellOnTheWriteSideReportsTheReadPosition) {
    const char block[] = "0123456789";
    MemReadBuffer buffer(block, 10);
    Kv::Iostream stream(&buffer);
    stream.seekg(4);
    EXPECT_EQ(stream.tellp(), std::streampos(4));
    EXPECT_EQ(stream.tellg(), std::streampos(4));
    EXPECT_EQ(stream.get(), '4');
}

TEST(MemReadBuffer, ReadsTheBlockAndStopsAtItsEnd) {
    const char block[] = "abcdefghij";
    MemReadBuffer buffer(block, 10);
    Kv::Iostream stream(&buffer);
    char out[16];
    // The dots show how far the read got: ten bytes are replaced and the last six stay.
    std::memset(out, '.', sizeof out);
    stream.read(out, 16);
    EXPECT_EQ(stream.gcount(), 10);
    EXPECT_TRUE(stream.eof());
    EXPECT_EQ(std::string(out, 16), "abcdefghij......");
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
}

// The block is writable memory here, so the refusal comes from the buffer and not from where the
// bytes lie.
TEST(MemReadBuffer, WritesAreRefusedAndTheBlockStaysUntouched) {
    char block[] = "abc";
    MemReadBuffer buffer(block, 3);
    Kv::Iostream stream(&buffer);
    stream.put('x');
    EXPECT_TRUE(stream.bad());
    EXPECT_STREQ(block, "abc");
}

// The same rule as for the vector buffer, checked with the call that moves as well as the one that
// peeks: sbumpc returns 255 and goes on to 'a'.
TEST(MemReadBuffer, ByteFFIsAByteNotEndOfFile) {
    const char block[] = {static_cast<char>(0xFF), 'a'};
    MemReadBuffer buffer(block, 2);
    EXPECT_EQ(buffer.sgetc(), 255);
    EXPECT_EQ(buffer.sbumpc(), 255);
    EXPECT_EQ(buffer.sbumpc(), 'a');
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
}

// ---- The absolute seek rule shared by every buffer

TEST(StreamBufs, AbsoluteSeekEqualsSeekFromBeginning) {
    // Static storage lets the lambdas below use block without capturing it. The two arrays keep
    // the pair of array buffers apart; their content does not matter, as positions alone are
    // compared.
    static char arrayA[8], arrayB[8];
    static const char block[] = "01234567";
    // A name for the trace and a maker for each kind. The argument is the memory to lend, which
    // the array buffer alone uses.
    const std::pair<const char*, std::function<std::unique_ptr<std::streambuf>(char*)>> kinds[] = {
        {"vector", [](char*) { return std::make_unique<Kv::VectorStreamBuf>(block, 8); }},
        {"array", [](char* array) { return std::make_unique<Kv::ArrayStreamBuf>(array, 8); }},
        {"memory", [](char*) { return std::make_unique<MemReadBuffer>(block, 8); }},
    };
    // Inside, at the end, past the end and before the beginning of the 8 bytes. -1 is also the
    // value by which streams report a failed seek, and as a target it must still be treated like
    // other offsets.
    const std::int64_t offsets[] = {0, 3, 8, 12, -1, -5};
    const ios_base::openmode sides[] = {kIn, kOut, kBoth, kNeither};
    for (const auto& [name, make] : kinds) {
        for (std::int64_t offset : offsets) {
            for (ios_base::openmode which : sides) {
                SCOPED_TRACE(std::string(name) + " offset " + std::to_string(offset) + " sides " +
                             std::to_string(static_cast<int>(which)));
                // A new pair for each combination, so no position carries over from the one
                // before.
                std::unique_ptr<std::streambuf> byPosition = make(arrayA);
                std::unique_ptr<std::streambuf> byOffset = make(arrayB);
                // Start both away from 0 so an ignored seek shows.
                for (std::streambuf* buffer : {byPosition.get(), byOffset.get()}) {
                    buffer->pubseekoff(2, ios_base::beg, kIn);
                    buffer->pubseekoff(1, ios_base::beg, kOut);
                }
                // One buffer is moved by pubseekpos, its twin by pubseekoff from the beginning.
                // Results and both positions must then agree, whatever rule the kind has for
                // limits.
                const std::streampos viaPosition = byPosition->pubseekpos(std::streampos(offset), which);
                const std::streampos viaOffset = byOffset->pubseekoff(offset, ios_base::beg, which);
                EXPECT_EQ(static_cast<std::streamoff>(viaPosition), static_cast<std::streamoff>(viaOffset));
                EXPECT_EQ(Tell(*byPosition, kIn), Tell(*byOffset, kIn));
                EXPECT_EQ(Tell(*byPosition, kOut), Tell(*byOffset, kOut));
            }
        }
    }
}

// ---- Iostream

TEST(Iostream, NullBufferIsBadUntilOneIsInstalled) {
    Kv::VectorStreamBuf buffer("ok", 2);
    // A stream without a buffer starts with badbit set. Installing one through rdbuf also clears
    // the state, so no separate clear is needed.
    Kv::Iostream stream(nullptr);
    EXPECT_TRUE(stream.bad());
    stream.rdbuf(&buffer);
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(stream.get(), 'o');
}

TEST(Iostream, DestroyedThroughItsBaseLeavesTheBufferAlone) {
    Kv::VectorStreamBuf buffer;
    // The base pointer makes reset go through the virtual destructor of std::iostream.
    std::unique_ptr<std::iostream> stream = std::make_unique<Kv::Iostream>(&buffer);
    *stream << "kept";
    // The buffer belongs to the caller and is a local variable here, so the stream must not delete
    // it. Its content is still readable once the stream is gone.
    stream.reset();
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "kept");
}

}  // namespace
