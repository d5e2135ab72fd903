// The second player's messages as the client's readers take them (sizes and fields), and
// its walk: on the square, at walking speed, facing the way it goes.
#include "tests/support/secondplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/support/worldpeermessages.h"

namespace {

namespace sp = testsupport::secondplayer;
namespace wm = testsupport::worldpeermessages;

// Copies the four bytes because a field may start at an unaligned offset, such as 6 below. The
// offset is not checked against the message size.
float secondplayer_test_Float(const sp::Bytes& m, std::size_t at) {
    float f;
    std::memcpy(&f, m.data() + at, sizeof f);
    return f;
}

TEST(SecondPlayerMessages, EachHasItsSizeAndItsPlayer) {
    const sp::Bytes full = sp::MovementUpdate({1, 2, 3}, 90, 0x40, 7, 8);
    ASSERT_EQ(full.size(), 36u);
    EXPECT_EQ(full[0], 17);
    EXPECT_EQ(wm::U32(full, 1), sp::kNumber);
    EXPECT_EQ(secondplayer_test_Float(full, 6), 1.0f);
    EXPECT_EQ(wm::U16(full, 32), 7);
    EXPECT_EQ(sp::SeatedUpdate(500, 1, 0).size(), 36u);
    // Each mask decides which optional fields follow, so the size changes with it. The masks here
    // carry the three low bits together or not at all, and a field is read back only where its bit
    // is set, as it is absent otherwise.
    for (int mask : {0x00, 0x07, 0x18, 0x20, 0x80, 0x3F, 0xBF, 0xFF}) {
        const sp::Bytes m = sp::Movement(static_cast<std::uint8_t>(mask), {1, 2, 3}, {4, 5, 6}, 9, 500, 2);
        EXPECT_EQ(m.size(), wm::MovementSize(static_cast<std::uint8_t>(mask))) << mask;
        const auto read = wm::ReadMovement(m);
        ASSERT_TRUE(read) << mask;
        EXPECT_EQ(read->actor, sp::kNumber);
        if (mask & 0x07) {
            EXPECT_EQ((*read->position)[2], 3.0f);
        }
        if (mask & 0x80) {
            EXPECT_EQ(read->seat->first, 500u);
        }
    }
    const sp::Bytes chat = sp::Chat("hi");
    // Chat carries the player number in two bytes, low byte first; the world actor and remove
    // messages below use four.
    EXPECT_EQ(chat, (sp::Bytes{21, sp::kNumber, 0, 27, 'h', 'i', 0}));
    EXPECT_EQ(sp::Shot(1, 2, 50, 1.0f).size(), 20u);
    EXPECT_EQ(sp::Kill(2).size(), 8u);
    EXPECT_EQ(sp::LeaveSeat({0, 0, 0}, 0, 0).size(), 13u);
    EXPECT_EQ(sp::KeyMessage(1, 2).size(), 9u);
    EXPECT_EQ(sp::WorldActorMessage(6), (sp::Bytes{35, sp::kNumber, 0, 0, 0, 6}));
    EXPECT_EQ(sp::Remove(), (sp::Bytes{28, sp::kNumber, 0, 0, 0}));
    const sp::Bytes info = sp::PlayerInfo("Wanderer");
    ASSERT_GT(info.size(), 7u);
    EXPECT_EQ(wm::U32(info, 3), sp::kKey);
    // The key fills bytes 3 to 6, so a cut to six bytes ends inside it.
    EXPECT_EQ(sp::Cut(info, 6).size(), 6u);
    EXPECT_TRUE(sp::IsInfoRequest({39, sp::kNumber, 0, sp::kNumber, 0, 0, 0}));
    EXPECT_FALSE(sp::IsInfoRequest({39, 5, 0, 5, 0, 0, 0}));
    // Two bytes are too few for both numbers, so this must be refused by its size.
    EXPECT_FALSE(sp::IsInfoRequest({39, sp::kNumber}));
}

TEST(SecondPlayerWalk, GoesRoundTheSquareAtWalkingSpeed) {
    const sp::Place s = sp::kSquareStart;
    struct Corner {
        double t;
        float x, z, yaw;
    };
    const double leg = sp::kSide / sp::kWalkSpeed;
    // A corner already belongs to the side ahead: at one leg the yaw is 180, for walking towards
    // greater z. After four legs the walk starts over.
    const Corner corners[] = {{0, s.x, s.z, -90},
                              {leg, s.x + sp::kSide, s.z, 180},
                              {2 * leg, s.x + sp::kSide, s.z + sp::kSide, 90},
                              {3 * leg, s.x, s.z + sp::kSide, 0},
                              {4 * leg, s.x, s.z, -90}};
    for (const Corner& c : corners) {
        const sp::WalkPoint p = sp::Walk(s, c.t);
        EXPECT_NEAR(p.at.x, c.x, 1e-3f) << c.t;
        EXPECT_NEAR(p.at.z, c.z, 1e-3f) << c.t;
        EXPECT_EQ(p.yaw, c.yaw) << c.t;
    }
    // Between samples 0.05 s apart it moves at most the walking speed's distance, and
    // exactly that along a side.
    for (double t = 0; t < 8 * leg; t += 0.05) {
        const sp::WalkPoint a = sp::Walk(s, t), b = sp::Walk(s, t + 0.05);
        const float d = std::hypot(b.at.x - a.at.x, b.at.z - a.at.z);
        EXPECT_LE(d, sp::kWalkSpeed * 0.05f + 1e-3f) << t;
        // The shortest distance occurs when a corner halves the step. Two parts of 0.025 s at
        // right angles span the full step divided by the square root of two.
        EXPECT_GE(d, sp::kWalkSpeed * 0.05f / std::sqrt(2.0f) - 1e-3f) << t;
        EXPECT_GE(a.at.x, s.x - 1e-3f);
        EXPECT_LE(a.at.z, s.z + sp::kSide + 1e-3f);
    }
    EXPECT_EQ(sp::Walk(s, -1).at.x, s.x) << "before the start it stands at the first corner";
}

}  // namespace
