// The sound and wreck effects made by number: the creation record each hands the
// registry, and what comes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fx/worldgfx.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "tests/support/scopedregistry.h"

namespace {

// One call as the creator received it. The data is copied because the creator gets only a pointer,
// which need not stay valid once the call returns.
struct worldfxcreators_test_Call {
    std::uint32_t category, typeId, id;
    std::int32_t size;
    std::vector<std::byte> data;
    float time;
};
// These are globals because the registry calls plain functions, which have no object to carry the
// test's state.
std::vector<worldfxcreators_test_Call> worldfxcreators_test_calls;
int worldfxcreators_test_freed = 0;
bool worldfxcreators_test_notAnEffect = false;

class worldfxcreators_test_Effect : public BASEWORLDGFX {
public:
    worldfxcreators_test_Effect() : BASEWORLDGFX(nullptr, 0.0f) {}
};

// Stands in for an object of the wrong sort: it answers to interface kind 1 alone, and its
// destructor counts how often one was freed.
class worldfxcreators_test_Other : public COMPONENT {
public:
    ~worldfxcreators_test_Other() override { ++worldfxcreators_test_freed; }
    void* QueryInterface(std::uint32_t kind) override { return kind == 1 ? this : nullptr; }
};

COMPONENT* worldfxcreators_test_Create(HOSTCONTEXT*, std::uint32_t category, std::uint32_t typeId, std::uint32_t id,
                                       std::int32_t size, const std::byte* data, float time) {
    // A size of zero or less yields an empty copy instead of an invalid range, while the size
    // field keeps the number as it came.
    worldfxcreators_test_calls.push_back(
        {category, typeId, id, size, std::vector<std::byte>(data, data + (size > 0 ? size : 0)), time});
    if (worldfxcreators_test_notAnEffect) return new worldfxcreators_test_Other;
    return new worldfxcreators_test_Effect;
}

bool worldfxcreators_test_List(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    count = 2;
    // The two numbers are the types the tests expect from CreateSoundFx and CreateWreckActor;
    // count must equal the array's length.
    ids.reset(new std::int32_t[2]{65554, 65556});
    return true;
}

CREATORRECORD* worldfxcreators_test_Maker() {
    return new CREATORRECORD{&worldfxcreators_test_Create, &worldfxcreators_test_List};
}

// Joins n bytes with the lowest first, so 34 12 gives 0x1234. n may be at most 8, as a longer run
// would shift past 64 bits, and at + n must stay within the vector, since no bounds are checked.
std::uint64_t worldfxcreators_test_Le(const std::vector<std::byte>& b, std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
    return v;
}

float worldfxcreators_test_F32(const std::vector<std::byte>& b, std::size_t at) {
    const auto raw = static_cast<std::uint32_t>(worldfxcreators_test_Le(b, at, 4));
    float v;
    std::memcpy(&v, &raw, sizeof v);
    return v;
}

class WorldFxCreatorsTest : public ::testing::Test {
protected:
    // The globals outlive each test, so calls and settings left by one would otherwise show up in
    // the next.
    void SetUp() override {
        worldfxcreators_test_calls.clear();
        worldfxcreators_test_freed = 0;
        worldfxcreators_test_notAnEffect = false;
    }
    static constexpr CREATORMAKER makers_[] = {&worldfxcreators_test_Maker};
    testsupport::ScopedRegistry registry_{makers_};
};

TEST_F(WorldFxCreatorsTest, TheSoundEffectRecordHoldsItsArgumentsInOrder) {
    const kvVector3 position{1, 2, 3};
    // The returned effect belongs to the caller, so the unique_ptr frees it at the end of the
    // test.
    std::unique_ptr<WORLDGFX> sound(CreateSoundFx(nullptr, 0x1234, 5, 1, &position, 400.0f, 1, 0.5f, 1.25f));
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(worldfxcreators_test_calls.size(), 1u);
    const auto& call = worldfxcreators_test_calls[0];
    EXPECT_EQ(call.category, 7u);
    EXPECT_EQ(call.typeId, 65554u);
    EXPECT_EQ(call.id, 0u);
    EXPECT_EQ(call.size, 32);
    EXPECT_EQ(call.time, 0.0f);
    // The size is asserted before the reads by offset, which would otherwise run past a shorter
    // record.
    ASSERT_EQ(call.data.size(), 32u);
    EXPECT_EQ(worldfxcreators_test_Le(call.data, 0, 2), 0x1234u);
    EXPECT_EQ(worldfxcreators_test_Le(call.data, 2, 2), 5u);
    EXPECT_EQ(worldfxcreators_test_Le(call.data, 4, 1), 1u);
    // The record carries the address of the position, not its three floats, so the vector must
    // stay alive until the creator has used it. The pointer takes eight bytes and starts at offset
    // 8, after a gap at 5 to 7.
    EXPECT_EQ(worldfxcreators_test_Le(call.data, 8, 8), reinterpret_cast<std::uintptr_t>(&position));
    EXPECT_EQ(worldfxcreators_test_F32(call.data, 16), 400.0f);
    EXPECT_EQ(worldfxcreators_test_Le(call.data, 20, 1), 1u);
    EXPECT_EQ(worldfxcreators_test_F32(call.data, 24), 0.5f);
    EXPECT_EQ(worldfxcreators_test_F32(call.data, 28), 1.25f);
}

TEST_F(WorldFxCreatorsTest, ASoundWithoutPositionCarriesANullSlot) {
    std::unique_ptr<WORLDGFX> sound(CreateSoundFx(nullptr, 7, 1, 0, nullptr, 200.0f, 0, 1.0f, 1.0f));
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(worldfxcreators_test_calls.size(), 1u);
    // The slot stays in the record and holds zero, so the fields after it keep their offsets
    // whether or not a position is given.
    EXPECT_EQ(worldfxcreators_test_Le(worldfxcreators_test_calls[0].data, 8, 8), 0u);
}

TEST_F(WorldFxCreatorsTest, TheWreckRecordHoldsItsArgumentsInOrder) {
    const kvVector3 position{1, 2, 3}, velocity{0, 50, 0};
    std::unique_ptr<WORLDGFX> wreck(CreateWreckActor(nullptr, 301, &position, &velocity, 10.0f, -45.0f, 2.0f));
    ASSERT_NE(wreck, nullptr);
    ASSERT_EQ(worldfxcreators_test_calls.size(), 1u);
    const auto& call = worldfxcreators_test_calls[0];
    EXPECT_EQ(call.category, 7u);
    EXPECT_EQ(call.typeId, 65556u);
    // The last float ends at 36, and the record is rounded up to 40, a multiple of the pointer
    // size. The final four bytes are therefore padding, which is checked to be zero below.
    EXPECT_EQ(call.size, 40);
    ASSERT_EQ(call.data.size(), 40u);
    EXPECT_EQ(worldfxcreators_test_Le(call.data, 0, 2), 301u);
    EXPECT_EQ(worldfxcreators_test_Le(call.data, 8, 8), reinterpret_cast<std::uintptr_t>(&position));
    EXPECT_EQ(worldfxcreators_test_Le(call.data, 16, 8), reinterpret_cast<std::uintptr_t>(&velocity));
    EXPECT_EQ(worldfxcreators_test_F32(call.data, 24), 10.0f);
    EXPECT_EQ(worldfxcreators_test_F32(call.data, 28), -45.0f);
    EXPECT_EQ(worldfxcreators_test_F32(call.data, 32), 2.0f);
    EXPECT_EQ(worldfxcreators_test_Le(call.data, 36, 4), 0u) << "the tail is zero";
}

TEST_F(WorldFxCreatorsTest, AnObjectThatIsNoEffectIsFreedNotHandedOn) {
    worldfxcreators_test_notAnEffect = true;
    // Null alone would not show that the unsuitable object was released; the counter on the next
    // line rules out a leak.
    EXPECT_EQ(CreateSoundFx(nullptr, 1, 5, 1, nullptr, 200.0f, 0, 1.0f, 1.0f), nullptr);
    EXPECT_EQ(worldfxcreators_test_freed, 1);
}

TEST(WorldFxCreatorsEmpty, NothingIsMadeWithoutACreator) {
    // An array cannot have zero elements in C++, so it holds one null entry and the span of length
    // 0 keeps the registry from seeing it.
    const CREATORMAKER none[] = {nullptr};
    testsupport::ScopedRegistry registry{std::span<const CREATORMAKER>(none, 0)};
    EXPECT_EQ(CreateSoundFx(nullptr, 1, 5, 1, nullptr, 200.0f, 0, 1.0f, 1.0f), nullptr);
    const kvVector3 at{0, 0, 0};
    EXPECT_EQ(CreateWreckActor(nullptr, 1, &at, &at, 0, 0, 1), nullptr);
}

}  // namespace
