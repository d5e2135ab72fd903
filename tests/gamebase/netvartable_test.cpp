/*
 * Runs scripted operations on a pair of NETVARTABLE objects, one sending and one receiving, and
 * compares the answers and bytes with those written in the script. Small helpers build the
 * operations, a table of named cases strings them together, and a single parameterized test body
 * interprets them in order. State carries over from one operation to the next within a case: slots
 * stay defined and set, and the bytes of the latest Encode wait for a later Decode. A case
 * therefore has to define a slot before setting it, and encode before decoding the wire. Each case
 * starts with new tables and an empty wire.
 */
#include "gamebase/netvartable.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using NetvartableBytes = std::vector<std::byte>;

// Takes unsigned values so that cases can list plain numbers, as std::byte has no implicit
// conversion from integers. The cast keeps the low 8 bits, so entries belong in 0..255.
NetvartableBytes NetvartableB(std::initializer_list<unsigned> values) {
    NetvartableBytes bytes;
    for (const unsigned value : values) bytes.push_back(static_cast<std::byte>(value));
    return bytes;
}

// Gives the 12 raw bytes of three floats in the machine's own representation, the form in which
// the cases pass vectors to Set and expect them from Get. The wire form is shorter and is written
// out byte by byte instead.
NetvartableBytes NetvartableF3(float x, float y, float z) {
    const std::array<float, 3> value{x, y, z};
    NetvartableBytes bytes(sizeof value);
    std::memcpy(bytes.data(), value.data(), sizeof value);
    return bytes;
}

// Counts upward from value, wrapping after 255: a start of 0x40 and a count of 40 give 0x40 to
// 0x67. Neighbouring bytes differ, so a copy that is shifted or cut short does not compare equal.
NetvartableBytes NetvartableRun(unsigned value, std::size_t count) {
    NetvartableBytes bytes;
    for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<std::byte>(value + i));
    return bytes;
}

enum class NetvartableStep { Define, Set, Get, Encode, Decode };
// The side constants double as indices into the test's array of two tables, so they have to stay 0
// and 1.
constexpr int kNetvartableSender = 0;
constexpr int kNetvartableReceiver = 1;

// One operation on the sender's or the receiver's table. Define applies to both, as
// both sides of a link define the same layout. Encode keeps what it wrote; a Decode
// without input of its own reads that.
struct NetvartableOp {
    // The helpers below fill this struct by position. A field added or moved in the middle shifts
    // their arguments, so new fields with defaults belong at the end.
    NetvartableStep step;
    int side = kNetvartableSender;
    // The cases use slots 0 to 7 as valid. They also pass 8 and -1, for which Set is expected to
    // answer false, and 8 to Get, which is to answer 0.
    int slot = 0;
    // Sizes the cases expect, in memory and on the wire: type 1 takes 12 and 6 bytes, types 2 and
    // 3 take 12 and 3, types 4, 5 and 6 take 1, 2 and 4 in both. Type 7 is a block whose length
    // comes from the last Set. Types 0 and 9 leave a slot empty.
    std::uint16_t type = 0;
    NetvartableBytes bytes{};  // Set: source; Get: expected copy; Encode: expected wire; Decode: input
    std::size_t room = 0;    // Get and Encode
    // Bit 0 decides whether anything is transferred: the cases expect 0xFE to write and read
    // nothing, while 0x01 writes all that 255 would.
    std::uint8_t mask = 255;
    bool ok = true;          // Set's answer
    // Counts the bytes consumed, which may be fewer than the input holds: slots of 4, 1 and 2
    // bytes given two bytes of input read only the 1-byte slot, so the answer is 1.
    std::size_t read = 0;    // Decode's answer
    // A flag is needed because an empty input is a case of its own; empty bytes alone could not be
    // told from a request to read the wire.
    bool ownInput = false;
};

// The side given here is only a placeholder, since the test body defines the slot on both tables.
NetvartableOp NetvartableDefine(int slot, std::uint16_t type) { return {NetvartableStep::Define, 0, slot, type}; }
// A source shorter than a fixed type replaces just the front: {1, 2} followed by {9} reads back as
// {9, 2}. A longer one is expected to be refused with false and to leave the value alone. A block
// takes on the length of its source, including 0.
NetvartableOp NetvartableSet(int side, int slot, NetvartableBytes source, bool ok = true) {
    return {NetvartableStep::Set, side, slot, 0, std::move(source), 0, 255, ok};
}
// Expects Get to copy these bytes (none: Get answers 0 and leaves the room alone).
NetvartableOp NetvartableGet(int side, int slot, std::size_t room, NetvartableBytes expected) {
    // The size of expected is also the count Get must return. A 4-byte slot read with a room of 3
    // therefore expects an empty list, not the first three bytes.
    return {NetvartableStep::Get, side, slot, 0, std::move(expected), room};
}
NetvartableOp NetvartableEncode(std::uint8_t mask, std::size_t room, NetvartableBytes wire) {
    return {NetvartableStep::Encode, kNetvartableSender, 0, 0, std::move(wire), room, mask};
}
// The expected count can be below what was encoded, because the receiver goes by its own block
// lengths. With blocks of 5 bytes at the sender and 3 at the receiver, the wire {1, 2, 3, 4, 5,
// 0x77} gives the block 1, 2, 3 and the next 1-byte slot 4, so 4 of 6 bytes are read.
NetvartableOp NetvartableDecodeWire(std::uint8_t mask, std::size_t read) {
    return {NetvartableStep::Decode, kNetvartableReceiver, 0, 0, {}, 0, mask, true, read};
}
// Feeds the receiver hand-written bytes, for inputs that the sender would not produce, such as
// ones that end early. The wire kept from an earlier Encode stays as it is.
NetvartableOp NetvartableDecode(std::uint8_t mask, NetvartableBytes input, std::size_t read) {
    return {NetvartableStep::Decode, kNetvartableReceiver, 0, 0, std::move(input), 0, mask, true, read, true};
}

struct NetvartableCase {
    // Serves as the printed description and, with everything but letters and digits removed, as
    // the test's name.
    std::string name;
    std::vector<NetvartableOp> ops;
};

// NaN and the infinities are expected to travel as position 0, which is 0x8000 on the wire.
const float kNetvartableNaN = std::numeric_limits<float>::quiet_NaN();
const float kNetvartableInf = std::numeric_limits<float>::infinity();
constexpr int kS = kNetvartableSender;
constexpr int kR = kNetvartableReceiver;

// Wire numbers are offset so that zero sits mid-range, and 16-bit ones go low byte first. A
// position is floored, then 32768 is added modulo 65536: -12.7 becomes -13, then 32755, written F3
// 7F; 40000 wraps to 7232 and reads back as -25536. A vector part is 128 plus value / 32, clamped
// to a byte: 100 gives 131 and returns as 96. Pitch is 128 plus half the degrees, so 90 gives 173.
// Yaw is 32768 plus 64 per degree: 10 gives 33408, written 80 82.
const std::vector<NetvartableCase> kNetvartableCases = {
    {"position keeps the low 16 bits and rounds down",
     {NetvartableDefine(0, 1), NetvartableSet(kS, 0, NetvartableF3(40000.0f, 12.7f, -12.7f)),
      NetvartableEncode(255, 47, NetvartableB({0x40, 0x1C, 0x0C, 0x80, 0xF3, 0x7F})), NetvartableDecodeWire(255, 6),
      NetvartableGet(kR, 0, 12, NetvartableF3(-25536.0f, 12.0f, -13.0f))}},
    {"position ends of the exact range",
     {NetvartableDefine(0, 1), NetvartableSet(kS, 0, NetvartableF3(-32768.0f, 32767.0f, 0.0f)),
      NetvartableEncode(255, 47, NetvartableB({0x00, 0x00, 0xFF, 0xFF, 0x00, 0x80})), NetvartableDecodeWire(255, 6),
      NetvartableGet(kR, 0, 12, NetvartableF3(-32768.0f, 32767.0f, 0.0f))}},
    {"position that is not finite goes out as 0, a large one wraps",
     {NetvartableDefine(0, 1), NetvartableSet(kS, 0, NetvartableF3(kNetvartableNaN, 70000.5f, -kNetvartableInf)),
      NetvartableEncode(255, 47, NetvartableB({0x00, 0x80, 0x70, 0x91, 0x00, 0x80})), NetvartableDecodeWire(255, 6),
      NetvartableGet(kR, 0, 12, NetvartableF3(0.0f, 4464.0f, 0.0f))}},
    {"vector clamps to a byte in steps of 32",
     {NetvartableDefine(0, 2), NetvartableSet(kS, 0, NetvartableF3(-5000.0f, 100.0f, 5000.0f)),
      NetvartableEncode(255, 47, NetvartableB({0x00, 0x83, 0xFF})), NetvartableDecodeWire(255, 3),
      NetvartableGet(kR, 0, 12, NetvartableF3(-4096.0f, 96.0f, 4064.0f))}},
    {"angles: pitch 90 is byte 173, yaw 370 goes as 10, the third is dropped",
     {NetvartableDefine(0, 3), NetvartableSet(kS, 0, NetvartableF3(90.0f, 370.0f, 55.0f)),
      NetvartableEncode(255, 47, NetvartableB({173, 0x80, 0x82})), NetvartableDecodeWire(255, 3),
      NetvartableGet(kR, 0, 12, NetvartableF3(90.0f, 10.0f, 0.0f))}},
    {"negative angles",
     {NetvartableDefine(0, 3), NetvartableSet(kS, 0, NetvartableF3(-90.0f, -370.0f, 1.0f)),
      NetvartableEncode(255, 47, NetvartableB({0x53, 0x80, 0x7D})), NetvartableDecodeWire(255, 3),
      NetvartableGet(kR, 0, 12, NetvartableF3(-90.0f, -10.0f, 0.0f))}},
    {"mask bit 0 clear writes and reads nothing",
     {NetvartableDefine(0, 4), NetvartableDefine(1, 6), NetvartableSet(kS, 0, NetvartableB({0x11})),
      NetvartableSet(kR, 0, NetvartableB({0x33})), NetvartableEncode(0xFE, 47, {}),
      NetvartableDecode(0xFE, NetvartableB({0x22, 1, 2, 3, 4}), 0), NetvartableGet(kR, 0, 1, NetvartableB({0x33})),
      NetvartableEncode(0x01, 47, NetvartableB({0x11, 0, 0, 0, 0}))}},
    {"the 47-byte room skips what does not fit and still writes later smaller slots",
     {NetvartableDefine(0, 7), NetvartableDefine(1, 1), NetvartableDefine(2, 6), NetvartableDefine(3, 4),
      NetvartableDefine(4, 5), NetvartableSet(kS, 0, NetvartableRun(0x40, 40)),
      NetvartableSet(kS, 1, NetvartableF3(1.0f, 2.0f, 3.0f)), NetvartableSet(kS, 2, NetvartableB({9, 9, 9, 9})),
      NetvartableSet(kS, 3, NetvartableB({0xAB})), NetvartableSet(kS, 4, NetvartableB({7, 7})),
      NetvartableSet(kR, 0, NetvartableRun(0, 40)), NetvartableSet(kR, 2, NetvartableB({5, 6, 7, 8})),
      NetvartableSet(kR, 4, NetvartableB({1, 2})),
      NetvartableEncode(255, 47, [] {
          // The block takes 40 of the 47 bytes and the position 6 more, leaving one. Slot 2 needs
          // 4 and is skipped, slot 3 fills the last byte with 0xAB, and slot 4 finds no room. The
          // receiver has the same lengths, so it skips the same slots and keeps its earlier values
          // there.
          NetvartableBytes wire = NetvartableRun(0x40, 40);
          for (const unsigned b : {0x01u, 0x80u, 0x02u, 0x80u, 0x03u, 0x80u, 0xABu}) wire.push_back(std::byte(b));
          return wire;
      }()),
      NetvartableDecodeWire(255, 47), NetvartableGet(kR, 0, 40, NetvartableRun(0x40, 40)),
      NetvartableGet(kR, 1, 12, NetvartableF3(1.0f, 2.0f, 3.0f)), NetvartableGet(kR, 2, 4, NetvartableB({5, 6, 7, 8})),
      NetvartableGet(kR, 3, 1, NetvartableB({0xAB})), NetvartableGet(kR, 4, 2, NetvartableB({1, 2}))}},
    {"short input reads only the slots that fit and never past the end",
     {NetvartableDefine(0, 6), NetvartableDefine(1, 4), NetvartableDefine(2, 5),
      NetvartableSet(kR, 0, NetvartableB({1, 1, 1, 1})), NetvartableSet(kR, 2, NetvartableB({2, 2})),
      NetvartableDecode(255, NetvartableB({0xC1, 0xC2}), 1), NetvartableGet(kR, 0, 4, NetvartableB({1, 1, 1, 1})),
      NetvartableGet(kR, 1, 1, NetvartableB({0xC1})), NetvartableGet(kR, 2, 2, NetvartableB({2, 2})),
      NetvartableDecode(255, {}, 0)}},
    {"block: the receiver's slot length decides what is read",
     {NetvartableDefine(0, 7), NetvartableDefine(1, 7), NetvartableDefine(2, 4),
      NetvartableSet(kS, 0, NetvartableB({1, 2, 3, 4, 5})), NetvartableSet(kS, 2, NetvartableB({0x77})),
      NetvartableSet(kR, 0, NetvartableB({0, 0, 0})),
      NetvartableEncode(255, 47, NetvartableB({1, 2, 3, 4, 5, 0x77})), NetvartableDecodeWire(255, 4),
      NetvartableGet(kR, 0, 47, NetvartableB({1, 2, 3})), NetvartableGet(kR, 1, 47, {}),
      NetvartableGet(kR, 2, 1, NetvartableB({4}))}},
    {"a block grown by Set is not read from input too short for it; a shrunk one is",
     {NetvartableDefine(0, 7), NetvartableDefine(1, 4), NetvartableSet(kR, 0, NetvartableB({0, 0, 0, 0})),
      NetvartableDecode(255, NetvartableB({1, 2, 3}), 1), NetvartableGet(kR, 0, 47, NetvartableB({0, 0, 0, 0})),
      NetvartableGet(kR, 1, 1, NetvartableB({1})), NetvartableSet(kR, 0, NetvartableB({9})),
      NetvartableDecode(255, NetvartableB({5, 6}), 2), NetvartableGet(kR, 0, 47, NetvartableB({5})),
      NetvartableGet(kR, 1, 1, NetvartableB({6}))}},
    {"block Set with equal and other lengths",
     {NetvartableDefine(0, 7), NetvartableGet(kS, 0, 47, {}), NetvartableEncode(255, 47, {}),
      NetvartableSet(kS, 0, NetvartableB({1, 2, 3})), NetvartableSet(kS, 0, NetvartableB({4, 5, 6})),
      NetvartableGet(kS, 0, 3, NetvartableB({4, 5, 6})), NetvartableSet(kS, 0, NetvartableB({7, 8, 9, 10, 11})),
      NetvartableGet(kS, 0, 5, NetvartableB({7, 8, 9, 10, 11})), NetvartableSet(kS, 0, NetvartableB({12})),
      NetvartableGet(kS, 0, 1, NetvartableB({12})), NetvartableEncode(255, 47, NetvartableB({12})),
      NetvartableSet(kS, 0, {}), NetvartableEncode(255, 47, {})}},
    {"fixed types take only what fits their length",
     {NetvartableDefine(0, 5), NetvartableDefine(1, 1), NetvartableSet(kS, 0, NetvartableB({1, 2})),
      NetvartableSet(kS, 0, NetvartableB({3, 4, 5}), false), NetvartableSet(kS, 0, NetvartableB({9})),
      NetvartableGet(kS, 0, 2, NetvartableB({9, 2})), NetvartableSet(kS, 1, NetvartableRun(0, 13), false),
      NetvartableGet(kS, 1, 12, NetvartableF3(0.0f, 0.0f, 0.0f)), NetvartableSet(kS, 8, NetvartableB({1}), false),
      NetvartableSet(kS, -1, NetvartableB({1}), false)}},
    {"Get with too little room copies nothing",
     {NetvartableDefine(0, 6), NetvartableDefine(1, 1), NetvartableDefine(2, 7),
      NetvartableSet(kS, 0, NetvartableB({1, 2, 3, 4})), NetvartableSet(kS, 2, NetvartableB({5, 6})),
      NetvartableGet(kS, 0, 3, {}), NetvartableGet(kS, 0, 4, NetvartableB({1, 2, 3, 4})),
      NetvartableGet(kS, 1, 11, {}), NetvartableGet(kS, 2, 1, {}), NetvartableGet(kS, 2, 2, NetvartableB({5, 6})),
      NetvartableGet(kS, 3, 47, {}), NetvartableGet(kS, 8, 47, {})}},
    {"unknown types leave the slot empty, a redefinition replaces the old one",
     {NetvartableDefine(0, 9), NetvartableDefine(1, 4), NetvartableSet(kS, 1, NetvartableB({0x55})),
      NetvartableDefine(1, 5), NetvartableGet(kS, 1, 2, NetvartableB({0, 0})), NetvartableDefine(2, 0),
      NetvartableDefine(8, 4), NetvartableSet(kS, 0, NetvartableB({1}), false),
      NetvartableEncode(255, 47, NetvartableB({0, 0})), NetvartableDecode(255, NetvartableB({3, 4, 5}), 2),
      NetvartableGet(kR, 1, 2, NetvartableB({3, 4}))}},
    {"a block redefined as a fixed type holds the fixed value, and back as a block starts empty",
     {NetvartableDefine(0, 7), NetvartableSet(kS, 0, NetvartableB({1, 2, 3, 4, 5, 6})), NetvartableDefine(0, 6),
      NetvartableGet(kS, 0, 47, NetvartableB({0, 0, 0, 0})), NetvartableSet(kS, 0, NetvartableB({9, 8, 7, 6})),
      NetvartableEncode(255, 47, NetvartableB({9, 8, 7, 6})), NetvartableDecodeWire(255, 4),
      NetvartableGet(kR, 0, 47, NetvartableB({9, 8, 7, 6})), NetvartableDefine(0, 7), NetvartableGet(kS, 0, 47, {}),
      NetvartableEncode(255, 47, {}), NetvartableSet(kS, 0, NetvartableB({5, 5})),
      NetvartableEncode(255, 47, NetvartableB({5, 5}))}},
    {"all seven types and an empty slot round trip",
     {NetvartableDefine(0, 1), NetvartableDefine(2, 2), NetvartableDefine(3, 3), NetvartableDefine(4, 4),
      NetvartableDefine(5, 5), NetvartableDefine(6, 6), NetvartableDefine(7, 7),
      NetvartableSet(kS, 0, NetvartableF3(100.0f, -200.0f, 300.0f)),
      NetvartableSet(kS, 2, NetvartableF3(-4096.0f, 0.0f, 4064.0f)),
      NetvartableSet(kS, 3, NetvartableF3(-20.0f, 45.5f, 0.0f)), NetvartableSet(kS, 4, NetvartableB({7})),
      NetvartableSet(kS, 5, NetvartableB({1, 2})), NetvartableSet(kS, 6, NetvartableB({1, 2, 3, 4})),
      NetvartableSet(kS, 7, NetvartableB({9, 8, 7, 6, 5})), NetvartableSet(kR, 7, NetvartableB({0, 0, 0, 0, 0})),
      NetvartableEncode(255, 47,
                        NetvartableB({0x64, 0x80, 0x38, 0x7F, 0x2C, 0x81, 0x00, 0x80, 0xFF, 0x76, 0x60, 0x8B, 7, 1, 2,
                                      1, 2, 3, 4, 9, 8, 7, 6, 5})),
      NetvartableDecodeWire(255, 24), NetvartableGet(kR, 0, 12, NetvartableF3(100.0f, -200.0f, 300.0f)),
      NetvartableGet(kR, 1, 0, {}), NetvartableGet(kR, 2, 12, NetvartableF3(-4096.0f, 0.0f, 4064.0f)),
      NetvartableGet(kR, 3, 12, NetvartableF3(-20.0f, 45.5f, 0.0f)), NetvartableGet(kR, 4, 1, NetvartableB({7})),
      NetvartableGet(kR, 5, 2, NetvartableB({1, 2})), NetvartableGet(kR, 6, 4, NetvartableB({1, 2, 3, 4})),
      NetvartableGet(kR, 7, 5, NetvartableB({9, 8, 7, 6, 5}))}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NetvartableCase. Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const NetvartableCase& c, std::ostream* os) { *os << c.name; }

class NetvartableTest : public ::testing::TestWithParam<NetvartableCase> {};

// A failed EXPECT lets the remaining operations run, while a failed ASSERT leaves the body and
// ends the case.
TEST_P(NetvartableTest, Runs) {
    std::array<NETVARTABLE, 2> tables;
    // Outlives the single operation so that a Decode can read what an earlier Encode wrote; a
    // further Encode replaces it.
    NetvartableBytes wire;
    int index = 0;
    for (const NetvartableOp& op : GetParam().ops) {
        // The trace lasts for one pass of the loop, so a failure names the operation by its
        // position in the case, counted from 0.
        SCOPED_TRACE("operation " + std::to_string(index++));
        NETVARTABLE& table = tables[static_cast<std::size_t>(op.side)];
        switch (op.step) {
            case NetvartableStep::Define:
                // Here side is a table, not the index in op.side, which Define ignores.
                for (NETVARTABLE& side : tables) side.Define(op.slot, op.type);
                break;
            case NetvartableStep::Set: EXPECT_EQ(table.Set(op.slot, op.bytes), op.ok); break;
            case NetvartableStep::Get: {
                // A guard byte past the room shows a copy that overruns it.
                NetvartableBytes out(op.room + 1, std::byte{0xEE});
                // The span ends one byte before the buffer does, so the table is told of the room
                // but not of the guard.
                const std::size_t copied = table.Get(op.slot, std::span(out).first(op.room));
                // Stops the case on a wrong count, before the count is used to form an iterator
                // into out.
                ASSERT_EQ(copied, op.bytes.size());
                EXPECT_EQ(NetvartableBytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(copied)), op.bytes);
                // Starts at the first byte not copied, so it covers unused room as well as the
                // guard. When Get answers 0, the whole buffer has to be unchanged.
                for (std::size_t i = copied; i < out.size(); ++i) EXPECT_EQ(out[i], std::byte{0xEE}) << i;
                break;
            }
            case NetvartableStep::Encode: {
                NetvartableBytes out(op.room + 1, std::byte{0xEE});
                const std::size_t written = table.Encode(op.mask, std::span(out).first(op.room));
                // Must hold before the next line builds a range from written; a larger count would
                // reach into the guard or past the buffer.
                ASSERT_LE(written, op.room);
                // Keeps the bytes actually written rather than the expected ones, so after a
                // mismatch a following Decode still works on the real output.
                wire.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
                EXPECT_EQ(wire, op.bytes);
                // Skipped slots must leave no partial bytes behind: everything after the reported
                // count still has to be the fill value.
                for (std::size_t i = written; i < out.size(); ++i) EXPECT_EQ(out[i], std::byte{0xEE}) << i;
                break;
            }
            case NetvartableStep::Decode: {
                // Exactly sized, so a read past the end shows under the sanitizers.
                const NetvartableBytes input = op.ownInput ? op.bytes : wire;
                EXPECT_EQ(table.Decode(op.mask, input), op.read);
                break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NetvartableTest, ::testing::ValuesIn(kNetvartableCases),
                         [](const ::testing::TestParamInfo<NetvartableCase>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in a test
                             // name and requires names to be unique, so "negative angles" becomes
                             // "negativeangles". Two cases whose names differ only in spaces or
                             // punctuation would collide. The cast to unsigned char matters
                             // because std::isalnum is undefined for negative values other than
                             // EOF.
                             for (const char c : info.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace
