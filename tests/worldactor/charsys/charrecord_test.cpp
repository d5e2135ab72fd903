#include "worldactor/charsys/charrecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/worldactor/charsys/charsysfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/xpforlevel.h"

namespace {

using charsystest::Role;

class RecordChunks : public charsystest::SampleRecord {
protected:
    std::vector<std::uint8_t> Write(FULLCHARSYSTEM& record, std::int32_t room = charsys::DumpLimit) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(room));
        const std::int32_t length = record.WriteCharacterRecord(buffer.data(), room);
        if (length < 0) return {};
        buffer.resize(static_cast<std::size_t>(length));
        return buffer;
    }
    // The chunk ids in order, and where each starts.
    static std::vector<std::pair<std::uint8_t, std::size_t>> Chunks(const std::vector<std::uint8_t>& bytes) {
        std::vector<std::pair<std::uint8_t, std::size_t>> out;
        for (std::size_t at = 0; at + 3 <= bytes.size();) {
            out.emplace_back(bytes[at], at);
            at += 3 + (bytes[at + 1] | (bytes[at + 2] << 8));
        }
        return out;
    }
    static std::vector<std::uint8_t> Chunk(std::uint8_t id, std::vector<std::uint8_t> body) {
        std::vector<std::uint8_t> out{id, static_cast<std::uint8_t>(body.size()), static_cast<std::uint8_t>(body.size() >> 8)};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    static void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
};

TEST_F(RecordChunks, TheWriterWritesEveryChunkInItsOrder) {
    auto record = Make(Role::Client);
    const auto bytes = Write(*record);
    std::vector<std::uint8_t> ids;
    for (auto [id, at] : Chunks(bytes)) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 12, 8, 9, 10, 11, 13}));
    // The header: kind 250, profession, value, CharID, version 17.
    ASSERT_GE(bytes.size(), 13u);
    EXPECT_EQ(bytes[1] | (bytes[2] << 8), 10);
    EXPECT_EQ(bytes[3], 250);
    std::int32_t id = 0;
    std::memcpy(&id, bytes.data() + 7, 4);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(bytes[11] | (bytes[12] << 8), 17);
}

TEST_F(RecordChunks, ARecordReadIntoAnotherCharacterGivesItTheSameRecord) {
    auto source = Make(Role::Offline);
    source->money = 98765;
    source->skills[4].level = 40;
    source->skills[4].xp = 123456;
    source->skills[4].points = 9;
    source->subSkills[41].points = 33;
    source->wocLevel = 3;
    source->wocSkill = 2;
    source->factionId = 4;
    if (!source->factionValues.empty()) source->factionValues[0] = -2500.0f;
    source->healthLegs = 12.5f;
    source->vault[7] = CS_BASEITEMDATA::CreateNewItem(&context, 105, 0.0f, 100.0f, 0);
    source->inventory[1].column = 3;
    source->inventory[1].row = 2;
    const auto bytes = Write(*source);
    ASSERT_FALSE(bytes.empty());

    auto target = Make(Role::Client);
    EXPECT_EQ(target->ReadCharacterRecord(bytes.data(), static_cast<std::int32_t>(bytes.size())),
              static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(target->money, 98765);
    EXPECT_EQ(target->charClass, 20u);
    EXPECT_EQ(target->skills[4].level, 40);
    EXPECT_EQ(target->skills[4].xp, 123456u);
    EXPECT_EQ(target->skills[4].points, 9);
    EXPECT_EQ(target->skills[4].nextLevelXp, static_cast<std::int32_t>(XpForLevel(41)));
    EXPECT_EQ(target->subSkills[41].points, 33u);
    EXPECT_EQ(target->wocLevel, 3);
    EXPECT_EQ(target->factionId, 4);
    EXPECT_FLOAT_EQ(target->healthLegs, 13.0f) << "a part with a fraction rounds up";
    ASSERT_NE(target->vault[7], nullptr);
    EXPECT_EQ(target->vault[7]->GetType(), 105);
    ASSERT_EQ(target->inventory.size(), source->inventory.size());
    EXPECT_EQ(target->inventory[1].column, 3);
    EXPECT_EQ(target->inventory[1].row, 2);
    ASSERT_NE(target->gear[26], nullptr);
    target->healthLegs = source->healthLegs = 13.0f;
    EXPECT_EQ(Write(*target), Write(*source)) << "the same record bytes";
}

// A character whose health parts are all gone reads back dead and without drug energy;
// its record must say so too, or a record read and written again would change.
TEST_F(RecordChunks, ADeadCharactersDrugEnergyIsNotWritten) {
    auto source = Make(Role::Client);
    source->healthHead = source->healthTorso = source->healthLegs = 0.0f;
    source->drugEnergy = -128.0f;
    const auto first = Write(*source);
    ASSERT_FALSE(first.empty());
    auto copy = Make(Role::Client);
    ASSERT_EQ(copy->ReadCharacterRecord(first.data(), static_cast<std::int32_t>(first.size())),
              static_cast<std::int32_t>(first.size()));
    EXPECT_EQ(copy->drugEnergy, 0.0f);
    EXPECT_EQ(Write(*copy), first);
}

TEST_F(RecordChunks, UnknownChunksAreSkippedAndAChunkPastTheEndStopsTheLoad) {
    auto record = Make(Role::Client);
    std::vector<std::uint8_t> bytes = Chunk(77, {1, 2, 3, 4});
    std::vector<std::uint8_t> misc{10};
    Put32(misc, 4444);
    const auto miscChunk = Chunk(8, misc);
    bytes.insert(bytes.end(), miscChunk.begin(), miscChunk.end());
    const std::size_t before = bytes.size();
    // A chunk claiming 200 bytes with 2 left.
    bytes.insert(bytes.end(), {8, 200, 0, 10, 0});
    EXPECT_EQ(record->ReadCharacterRecord(bytes.data(), static_cast<std::int32_t>(bytes.size())),
              static_cast<std::int32_t>(before));
    EXPECT_EQ(record->money, 4444);
}

TEST_F(RecordChunks, DamagedChunksAreRefusedWhole) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> chunk;
    };
    std::vector<std::uint8_t> skillsSmall{2, 8};  // entry size below 9
    skillsSmall.insert(skillsSmall.end(), 16, 50);
    std::vector<std::uint8_t> skillsShort{3, 9};  // three entries, room for one
    skillsShort.insert(skillsShort.end(), 9, 50);
    std::vector<std::uint8_t> inventoryBad{2, 0, 5, 0, 0, 1, 1, 0xFF, 0xFF};  // an item that does not parse
    std::vector<std::uint8_t> poolsShort{4, 4, 1, 0};
    const Case cases[] = {{"skill entry size 8", Chunk(3, skillsSmall)},
                          {"skills cut", Chunk(3, skillsShort)},
                          {"inventory item", Chunk(5, inventoryBad)},
                          {"pools cut", Chunk(2, poolsShort)}};
    for (const Case& c : cases) {
        auto record = Make(Role::Offline);
        const auto before = Write(*record);
        EXPECT_EQ(record->ReadCharacterRecord(c.chunk.data(), static_cast<std::int32_t>(c.chunk.size())),
                  static_cast<std::int32_t>(c.chunk.size()))
            << c.what;
        EXPECT_EQ(Write(*record), before) << c.what << ": nothing of the chunk applied";
        record->money = 2500;
    }
}

TEST_F(RecordChunks, RecordKindsAndVersions) {
    // Kind 252: item chunks are skipped, the CharID is not taken.
    {
        auto record = Make(Role::Client);
        std::vector<std::uint8_t> header{252, 20, 0, 0};
        Put32(header, 55);
        header.insert(header.end(), {17, 0});
        auto bytes = Chunk(1, header);
        const auto gear = Chunk(6, {0});
        bytes.insert(bytes.end(), gear.begin(), gear.end());
        record->gear[5] = CS_BASEITEMDATA::CreateNewItem(&context, 105, 0.0f, 100.0f, 0);
        record->ReadCharacterRecord(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        EXPECT_EQ(record->charId, -1);
        EXPECT_NE(record->gear[5], nullptr) << "the gear chunk was not read";
    }
    // Version 14: experience is a float, truncated; a negative one is the level's threshold.
    struct Case {
        std::uint16_t version;
        std::uint32_t raw;
        std::uint32_t xp;
    };
    float old = 1500.75f;
    std::uint32_t oldRaw = 0;
    std::memcpy(&oldRaw, &old, 4);
    const Case cases[] = {{14, oldRaw, 1500}, {17, 1500, 1500}, {17, static_cast<std::uint32_t>(-5), 1344},
                          {17, 2100000000u, 1999999999u}};
    for (const Case& c : cases) {
        auto record = Make(Role::Client);
        std::vector<std::uint8_t> header{250, 20, 0, 0};
        Put32(header, 9);
        header.push_back(static_cast<std::uint8_t>(c.version));
        header.push_back(static_cast<std::uint8_t>(c.version >> 8));
        auto bytes = Chunk(1, header);
        std::vector<std::uint8_t> skills{2, 9, 1, 0, 0, 0, 0, 0, 0, 1, 1, 2, 0, 0};
        Put32(skills, c.raw);
        skills.insert(skills.end(), {0, 5});
        const auto chunk = Chunk(3, skills);
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        record->ReadCharacterRecord(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        EXPECT_EQ(record->charId, 9);
        EXPECT_EQ(record->skills[1].level, 2) << c.version;
        EXPECT_EQ(record->skills[1].xp, c.xp) << c.version << " " << c.raw;
        EXPECT_EQ(record->skills[1].levelCap, 5);
        EXPECT_FLOAT_EQ(record->skills[1].gainFactor, 16.0f);
    }
}

TEST_F(RecordChunks, AFactionCountAbove3000LeavesTheValues) {
    auto record = Make(Role::Client);
    if (record->factionValues.empty()) record->factionValues.push_back(0.0f);
    record->factionValues[0] = 321.0f;
    std::vector<std::uint8_t> body{0xB9, 0x0B, 3, 0, 4};  // 3001
    body.insert(body.end(), 16, 0);
    const auto chunk = Chunk(9, body);
    record->ReadCharacterRecord(chunk.data(), static_cast<std::int32_t>(chunk.size()));
    EXPECT_FLOAT_EQ(record->factionValues[0], 321.0f);
    EXPECT_EQ(record->factionId, 0);
}

TEST_F(RecordChunks, ARoomTooSmallFailsTheWholeWrite) {
    auto record = Make(Role::Offline);
    for (std::int32_t room : {0, 5, 12, 100}) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(room) + 1, 0xAB);
        EXPECT_EQ(record->WriteCharacterRecord(buffer.data(), room), -1) << room;
        EXPECT_EQ(buffer.back(), 0xAB) << "nothing written past the room";
    }
}

}  // namespace
