// The static actors as the tools meet them: where their record puts them, what they
// answer to the placement query (74) by kind and size, the dispenser's charges (51) and
// the reach (31) that makes them targets, over a database of their own WorldModels rows.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "host/hostcontext.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "worldactor/actors/worldactors.h"

namespace staticactor_test {

constexpr std::uint16_t kDispenserRow = 7, kFurnitureRow = 8, kPlainDispenserRow = 9;

class StaticActors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(work_ / "definitions");
        // A dispenser of item 77 that can be aimed at, a furnishing, a dispenser that cannot.
        testfiles::WriteFile(work_ / "definitions" / "WorldModels.csv",
                             "EntryId,Enabled,Name,Value,HackDifficulty,HackCounter,UseSound,UseFlags,Type\n"
                             "7,1,Deposit,77,0,0,0,16,5\n8,1,Crate,0,0,0,0,0,1\n9,1,Tap,78,0,0,0,0,5\n");
        Def::CreateDatabase();
    }
    void TearDown() override { Def::DestroyDatabase(); }

    // The 68-byte record: place, angles, scale, section 1, model, row, no box.
    static std::array<std::byte, 68> Long(const kvVector3& at, const kvVector3& angles, std::uint32_t model,
                                          std::uint16_t row) {
        std::array<std::byte, 68> r{};
        const float scale = 1.0f;
        const std::uint32_t section = 1;
        std::memcpy(r.data(), &at, 12);
        std::memcpy(r.data() + 12, &angles, 12);
        std::memcpy(r.data() + 24, &scale, 4);
        std::memcpy(r.data() + 28, &section, 4);
        std::memcpy(r.data() + 32, &model, 4);
        std::memcpy(r.data() + 40, &row, 2);
        return r;
    }
    // The 36-byte record of a world's content.
    static std::array<std::byte, 36> Short(const kvVector3& at, std::uint16_t model, std::uint16_t row) {
        std::array<std::byte, 36> r{};
        const std::uint16_t section = 1;
        const float scale = 2.0f;
        std::memcpy(r.data(), &at, 12);
        std::memcpy(r.data() + 24, &model, 2);
        std::memcpy(r.data() + 26, &section, 2);
        std::memcpy(r.data() + 30, &row, 2);
        std::memcpy(r.data() + 32, &scale, 4);
        return r;
    }
    // Ages the actor by this many 0.5-s steps.
    static void Age(STATICACTORSTANDIN& actor, int steps) {
        for (int i = 0; i < steps; ++i) actor.Update(0.0f, 0.5f);
    }

    HOSTCONTEXT context{};  // no effects, no world: no model is made

    testfiles::GameLogFolder work_;

private:
    testfiles::SavedFolders saved_;
};

TEST_F(StaticActors, ThePlacementQueryAnswersByKindAndExactSize) {
    const auto record = Long({10, 20, 30}, {5, 90, 0}, 42, kFurnitureRow);
    SRVSTATICACTOR placed(&context, record, 0x80000401u);
    STATICACTOR content(&context, record, 0x401u);
    EXPECT_EQ(placed.GetPosition().X, 10.0f);
    EXPECT_EQ(placed.GetPosition().Z, 30.0f);

    struct Case {
        const char* what;
        std::uint16_t kind;
        std::int32_t size;
        std::int32_t answer;
    };
    const Case cases[] = {{"info", 1, 28, 1},     {"info, short", 1, 27, 0}, {"info, long", 1, 32, 0},
                          {"contents", 4, 8, 1}, {"contents, long", 4, 28, 0}, {"clear", 3, 28, 0},
                          {"other", 2, 28, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<std::byte, 32> block{};
        block.fill(std::byte{0xAB});
        std::memcpy(block.data(), &c.kind, 2);
        EXPECT_EQ(placed.ProcessMessage(74, c.size, block.data()), c.answer);
        if (!c.answer) {
            EXPECT_EQ(block[4], std::byte{0xAB}) << "nothing written";
            continue;
        }
        std::int32_t first = -1;
        std::memcpy(&first, block.data() + 4, 4);
        EXPECT_EQ(first, c.kind == 1 ? 42 : 0) << "the model, or no contents";
    }

    // The info block: model, row, orientation and the valid flag of the placed form only.
    const auto info = [](STATICACTORSTANDIN& actor) {
        std::array<std::byte, 28> block{};
        block[0] = std::byte{1};
        EXPECT_EQ(actor.ProcessMessage(74, 28, block.data()), 1);
        return block;
    };
    const auto mine = info(placed);
    std::int32_t row = 0;
    float angles[3] = {};
    std::memcpy(&row, mine.data() + 8, 4);
    std::memcpy(angles, mine.data() + 12, 12);
    EXPECT_EQ(row, kFurnitureRow);
    EXPECT_EQ(angles[0], 5.0f);
    EXPECT_EQ(angles[1], 90.0f);
    EXPECT_EQ(mine[24], std::byte{1}) << "the authority's may be taken away";
    EXPECT_EQ(info(content)[24], std::byte{0}) << "the world's own content may not";
}

TEST_F(StaticActors, TheShortRecordPlacesTheActorWithItsModelAndRow) {
    STATICACTOR actor(&context, Short({-5, 0, 64}, 3, kDispenserRow), 0x401u);
    EXPECT_EQ(actor.GetPosition().X, -5.0f);
    EXPECT_EQ(actor.GetPosition().Z, 64.0f);
    EXPECT_EQ(actor.GetModelResource(), 3);
    EXPECT_EQ(actor.GetWorldModelId(), kDispenserRow);
    // A record of another size places nothing and names no row.
    std::array<std::byte, 40> odd{};
    STATICACTOR none(&context, odd, 0x402u);
    EXPECT_EQ(none.GetWorldModelId(), 0);
    std::int32_t item = 0;
    EXPECT_EQ(none.ProcessMessage(51, 4, &item), 0);
}

TEST_F(StaticActors, ADispenserGainsACharge30SecondsAfterTheLastUpToThree) {
    STATICACTOR deposit(&context, Short({0, 0, 0}, 1, kDispenserRow), 0x401u);
    std::int32_t item = 0;
    EXPECT_EQ(deposit.ProcessMessage(51, 4, &item), 0) << "it starts empty";
    EXPECT_EQ(item, -1);
    Age(deposit, 60);  // 30.0 s: not yet over
    EXPECT_EQ(deposit.GetCharges(), 0);
    Age(deposit, 1);
    ASSERT_EQ(deposit.GetCharges(), 1);
    item = 0;
    EXPECT_EQ(deposit.ProcessMessage(51, 3, &item), 0) << "only the 4-byte query";
    EXPECT_EQ(item, 0);
    EXPECT_EQ(deposit.ProcessMessage(51, 4, &item), 1);
    EXPECT_EQ(item, 77);
    EXPECT_EQ(deposit.GetCharges(), 0) << "taken";
    EXPECT_EQ(deposit.ProcessMessage(51, 4, &item), 0);

    Age(deposit, 61 * 5);
    EXPECT_EQ(deposit.GetCharges(), 3) << "no more than three";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(deposit.ProcessMessage(51, 4, &item), 1) << i;
    EXPECT_EQ(deposit.ProcessMessage(51, 4, &item), 0);

    // A row of another type dispenses nothing, whatever the time.
    STATICACTOR crate(&context, Short({0, 0, 0}, 1, kFurnitureRow), 0x402u);
    Age(crate, 200);
    item = 5;
    EXPECT_EQ(crate.ProcessMessage(51, 4, &item), 0);
    EXPECT_EQ(item, 5) << "nothing written";
}

TEST_F(StaticActors, OnlyARowMarkedSoIsATarget) {
    STATICACTOR deposit(&context, Short({0, 0, 0}, 1, kDispenserRow), 0x401u);
    STATICACTOR tap(&context, Short({0, 0, 0}, 1, kPlainDispenserRow), 0x402u);
    float reach[2] = {0.0f, 0.0f};
    EXPECT_EQ(deposit.ProcessMessage(31, sizeof reach, reach), 1);
    EXPECT_EQ(reach[0], 50.0f);
    reach[0] = 0.0f;
    EXPECT_EQ(tap.ProcessMessage(31, sizeof reach, reach), 0);
    EXPECT_EQ(reach[0], 0.0f);
}

}  // namespace staticactor_test
