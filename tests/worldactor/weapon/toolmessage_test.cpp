// The tool message: the 16-byte block a tool sends its owner actor and a weapon receives,
// and the body of the control message that carries it to the other side.
#include "worldactor/weapon/toolmessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/weaponowner.h"
#include "worldactor/player/playermessages.h"

namespace toolmessage_test {

// Follows a tool message along its two routes. MakeToolMessage builds a block around a caller's
// payload, which ReadToolMessage checks on receipt and SendToolMessage hands to an actor.
// WriteToolMessageWire flattens a block to a body and ReadToolMessageWire parses one back. The
// block holds the payload's address, not its bytes, so the tests keep each vector alive while its
// block is in use.
std::vector<std::byte> toolmessage_test_Bytes(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

TEST(ToolMessage, TheBlocksGoldenBytesAreThoseThePlayerLayerReads) {
    const std::vector<std::byte> payload = toolmessage_test_Bytes({0xDE, 0xAD, 0xBE});
    TOOLMESSAGE message;
    ASSERT_TRUE(MakeToolMessage(0x2A, payload, &message));
    std::uint8_t bytes[16];
    std::memcpy(bytes, &message, sizeof bytes);
    const void* pointer = payload.data();
    // Kind sits at byte 0, the size starts at byte 2 with its low byte first, and the pointer
    // fills bytes 8 to 15. The compare covers all 16 bytes, so those between the fields must be
    // zero too.
    std::uint8_t expected[16] = {0x2A, 0, 3, 0, 0, 0, 0, 0};
    std::memcpy(expected + 8, &pointer, 8);
    EXPECT_EQ(0, std::memcmp(bytes, expected, 16));
    // The player layer's view of the same block.
    static_assert(sizeof(TOOLMESSAGE) == sizeof(playermsg::TOOLDATARECORD));
    playermsg::TOOLDATARECORD seen;
    std::memcpy(&seen, &message, sizeof seen);
    EXPECT_EQ(seen.kind, 0x2A);
    EXPECT_EQ(seen.length, 3);
    EXPECT_EQ(seen.payload, payload.data());
}

TEST(ToolMessage, TheWireBodyIsTheKindThenThePayloadAndReadsBackToTheSameBlock) {
    // The limit counts the kind byte: a body of 0x10000 bytes leaves a payload of 65535, the most
    // 16 bits can count, and one byte more is refused.
    const struct {
        const char* name;
        std::vector<std::byte> body;
        bool read;
    } cases[] = {
        {"kind and payload", toolmessage_test_Bytes({7, 1, 2, 3, 4}), true},
        {"kind only", toolmessage_test_Bytes({9}), true},
        {"nothing", {}, false},
        {"the longest payload", std::vector<std::byte>(0x10000, std::byte{5}), true},
        {"a byte too long", std::vector<std::byte>(0x10001, std::byte{5}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOOLMESSAGE message;
        ASSERT_EQ(ReadToolMessageWire(c.body, &message), c.read);
        // A refused body has no block to check, and the empty one has no body[0] to read.
        if (!c.read) continue;
        EXPECT_EQ(message.kind, static_cast<BYTE>(c.body[0]));
        EXPECT_EQ(message.size, c.body.size() - 1);
        EXPECT_EQ(message.payload == nullptr, c.body.size() == 1) << "no pointer without a payload";
        EXPECT_EQ(WriteToolMessageWire(message), c.body);
    }
}

TEST(ToolMessage, AReceivedBlockIsTakenAtSixteenBytesWithAPayloadBehindItsSize) {
    const std::vector<std::byte> payload = toolmessage_test_Bytes({1, 2});
    TOOLMESSAGE good;
    ASSERT_TRUE(MakeToolMessage(3, payload, &good));
    TOOLMESSAGE out;
    EXPECT_TRUE(ReadToolMessage(&good, 16, &out));
    EXPECT_EQ(ToolMessagePayload(out).size(), 2u);
    EXPECT_FALSE(ReadToolMessage(&good, 15, &out));
    EXPECT_FALSE(ReadToolMessage(&good, 17, &out));
    EXPECT_FALSE(ReadToolMessage(nullptr, 16, &out));
    // The copy keeps the size of 2, so only the missing pointer can cause the refusal.
    TOOLMESSAGE dangling = good;
    dangling.payload = nullptr;
    EXPECT_FALSE(ReadToolMessage(&dangling, 16, &out)) << "a size with nothing behind it";
    TOOLMESSAGE empty = good;
    empty.size = 0;
    ASSERT_TRUE(ReadToolMessage(&empty, 16, &out));
    EXPECT_EQ(out.payload, nullptr) << "a pointer without a size is dropped";
}

TEST(ToolMessage, SendingHandsTheBlockToTheActorAsMessage8001) {
    testsupport::WeaponOwnerActor actor(nullptr);
    const std::vector<std::byte> payload = toolmessage_test_Bytes({4, 5, 6});
    EXPECT_EQ(SendToolMessage(&actor, 12, payload), 1);
    EXPECT_EQ(actor.codes, (std::vector<std::uint32_t>{8001}));
    EXPECT_EQ(SendToolMessage(nullptr, 12, payload), 0);
    // 65536 bytes of payload alone, one over the limit; a wire body of that length passes because
    // its first byte is the kind.
    const std::vector<std::byte> tooLong(0x10000, std::byte{1});
    EXPECT_EQ(SendToolMessage(&actor, 12, tooLong), 0);
    // Still the one code from the first send: the refused payload never reached the actor.
    EXPECT_EQ(actor.codes.size(), 1u);
}

}  // namespace toolmessage_test
