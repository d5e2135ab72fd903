/*
 * Checks how a character's record turns into bytes and back. A record is a run of chunks, each a
 * one-byte id, a 16-bit little-endian body length and the body. Some tests write one character and
 * load the bytes into another, comparing fields and then a second write. Others build chunks by
 * hand, so that damaged, unknown, old or oversized input reaches the reader without help from the
 * writer. The load's return value, the count of bytes it got through, tells a chunk passed over
 * from a load that stopped early. The role a record is made with matters, since upgrades and the
 * status message are expected on a client.
 */
#include "worldactor/charsys/charrecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "tests/support/recordingsender.h"
#include "tests/worldactor/charsys/charsysfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/factionlookups.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/charsys/xpforlevel.h"

namespace {

using charsystest::Role;

// Besides the writer and loader wrappers, the helpers here build chunk bytes by hand, so a reader
// test does not depend on the writer being right about the layout.
class RecordChunks : public charsystest::SampleRecord {
protected:
    // A failed write (negative length) comes back as an empty vector, which callers test with
    // empty(). On success the buffer is cut to the bytes written, so two results can be compared
    // directly with ==.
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
        // The walk needs three bytes for a chunk head and then steps by 3 plus the body length. A
        // body of 10 bytes at offset 0 puts the next chunk at 13. The length is not held against
        // the end, so a cut last chunk is still listed and then ends the loop.
        for (std::size_t at = 0; at + 3 <= bytes.size();) {
            out.emplace_back(bytes[at], at);
            at += 3 + (bytes[at + 1] | (bytes[at + 2] << 8));
        }
        return out;
    }
    // The length is taken from the body, so chunks built here are well formed on the outside.
    // Tests that need a wrong outer length write the head bytes themselves. The two length bytes
    // hold bodies up to 65,535 bytes.
    static std::vector<std::uint8_t> Chunk(std::uint8_t id, std::vector<std::uint8_t> body) {
        std::vector<std::uint8_t> out{id, static_cast<std::uint8_t>(body.size()), static_cast<std::uint8_t>(body.size() >> 8)};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    // Low byte first, as the record stores its numbers: 4444 (0x115C) becomes 5C 11 00 00.
    static void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    // The body is 10 bytes: kind, profession 20, a 16-bit value of 0, the CharID and the version.
    // With its head the chunk takes 13 bytes, which is what a load of the header alone returns.
    static std::vector<std::uint8_t> HeaderChunk(std::uint8_t kind, std::uint16_t version, std::int32_t charId = 9) {
        std::vector<std::uint8_t> body{kind, 20, 0, 0};
        Put32(body, static_cast<std::uint32_t>(charId));
        body.push_back(static_cast<std::uint8_t>(version));
        body.push_back(static_cast<std::uint8_t>(version >> 8));
        return Chunk(1, body);
    }
    // A record must be put together in reading order, so tests append to the header chunk instead
    // of building chunks apart and sorting them.
    static void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& more) {
        out.insert(out.end(), more.begin(), more.end());
    }
    // A timed effect of the kind with one add entry on the target stat.
    static CS_TEMPEFFECT* Effect(std::uint8_t kind, float seconds, std::uint16_t id, std::uint16_t stat, float value,
                                 std::int32_t applier) {
        auto* effect = new CS_TEMPEFFECT(kind, 1, seconds, applier, 7);
        effect->SetEffectId(id);
        effect->SetEntry(0, tempeffect::OpAdd, value, stat);
        return effect;
    }
    // Returns the number of bytes the reader got through. It equals the input size when no chunk
    // ran past the end, even if a chunk's content was refused or its id unknown.
    std::int32_t Load(FULLCHARSYSTEM& record, const std::vector<std::uint8_t>& bytes) {
        return record.ReadCharacterRecord(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
};

// Pins the order of the chunks, in which 12 comes between 7 and 8. The header offsets count from
// the chunk head: the body starts at 3, the CharID at 7 and the version at 11.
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
    // The sample character has no CharID of its own yet, and -1 is written as it stands.
    EXPECT_EQ(id, -1);
    EXPECT_EQ(bytes[11] | (bytes[12] << 8), 17);
}

// The source is given values that differ from the sample in several chunks at once, so a field the
// reader misses shows up either in its own check or in the byte comparison at the end.
TEST_F(RecordChunks, ARecordReadIntoAnotherCharacterGivesItTheSameRecord) {
    auto source = Make(Role::Offline);
    source->money = 98765;
    source->skills[4].level = 40;
    source->skills[4].levelCap = 60;
    source->skills[4].xp = XpForLevel(40) + 1234;
    source->skills[4].points = 9;
    source->subSkills[41].points = 33;
    source->wocLevel = 3;
    source->wocSkill = 2;
    source->factionId = 4;
    if (!source->factionValues.empty()) source->factionValues[0] = -2500.0f;
    // A half is chosen on purpose, because it shows the rounding on the way back: 12.5 must read
    // as 13.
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
    EXPECT_EQ(target->skills[4].xp, XpForLevel(40) + 1234);
    EXPECT_EQ(target->skills[4].points, 9);
    // The source's threshold is never set here, only its level. The expected value belongs to
    // level 40 as read, whose next threshold is that of level 41.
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
    // The rounding has made the two characters differ by half a point. Both are set to 13 so that
    // the byte comparison below looks at everything else.
    target->healthLegs = source->healthLegs = 13.0f;
    EXPECT_EQ(Write(*target), Write(*source)) << "the same record bytes";
}

// A character whose health parts are all gone reads back dead and without drug energy;
// its record must say so too, or a record read and written again would change.
TEST_F(RecordChunks, ADeadCharactersDrugEnergyIsNotWritten) {
    auto source = Make(Role::Client);
    // All three parts must be zero for the character to count as dead. The drug energy is then set
    // to a value other than zero, so the check fails if it gets into the record.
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

// The unknown chunk takes 7 bytes and the money chunk 8, so the load must report 15 of the 20
// bytes. The third chunk carries money too, but its 200 claimed bytes are not there and the 4444
// read before it has to stay.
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

// Each case is a chunk whose outer length is right but whose content is not. The reader must still
// step over it and report its full size, while the character stays as it was.
TEST_F(RecordChunks, DamagedChunksAreRefusedWhole) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> chunk;
    };
    std::vector<std::uint8_t> skillsSmall{2, 8};  // entry size below 9
    // Sixteen bytes are exactly two entries of 8, so the chunk is not cut and the entry size is
    // the one thing wrong with it.
    skillsSmall.insert(skillsSmall.end(), 16, 50);
    std::vector<std::uint8_t> skillsShort{3, 9};  // three entries, room for one
    // Three entries of 9 need 27 bytes and 9 are there. The first entry alone could be read, so
    // this also shows that a chunk is not applied up to the point where it breaks.
    skillsShort.insert(skillsShort.end(), 9, 50);
    // The count is 2, and the first entry has length 5: a three-byte head and two bytes of item
    // that cannot be parsed.
    std::vector<std::uint8_t> inventoryBad{2, 0, 5, 0, 0, 1, 1, 0xFF, 0xFF};  // an item that does not parse
    std::vector<std::uint8_t> poolsShort{4, 4, 1, 0};
    const Case cases[] = {{"skill entry size 8", Chunk(3, skillsSmall)},
                          {"skills cut", Chunk(3, skillsShort)},
                          {"inventory item", Chunk(5, inventoryBad)},
                          {"pools cut", Chunk(2, poolsShort)}};
    for (const Case& c : cases) {
        auto record = Make(Role::Offline);
        // Comparing the written record before and after covers all the chunks, so a stray change
        // outside the damaged one is seen as well.
        const auto before = Write(*record);
        EXPECT_EQ(record->ReadCharacterRecord(c.chunk.data(), static_cast<std::int32_t>(c.chunk.size())),
                  static_cast<std::int32_t>(c.chunk.size()))
            << c.what;
        EXPECT_EQ(Write(*record), before) << c.what << ": nothing of the chunk applied";
        record->money = 2500;
    }
}

TEST_F(RecordChunks, RecordKindsAndVersions) {
    // Kind 252: item chunks are skipped, the CharID is not taken (offline, where no
    // reset follows).
    {
        auto record = Make(Role::Offline);
        std::vector<std::uint8_t> header{252, 20, 0, 0};
        Put32(header, 55);
        header.insert(header.end(), {17, 0});
        auto bytes = Chunk(1, header);
        const auto gear = Chunk(6, {0});
        bytes.insert(bytes.end(), gear.begin(), gear.end());
        // This item is the marker. It stays in its slot only if the gear chunk that follows the
        // header is passed over.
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
    // 1500.75 as a float becomes 1500. For version 17 the four bytes are a whole number: -5 turns
    // into 1344, the threshold of level 2, and 2,100,000,000 is held to 1,999,999,999.
    const Case cases[] = {{14, oldRaw, 1500}, {17, 1500, 1500}, {17, static_cast<std::uint32_t>(-5), 1344},
                          {17, 2100000000u, 1999999999u}};
    for (const Case& c : cases) {
        // The file at Dump() goes before each record is made, so no case can start from what an
        // earlier one left there.
        std::filesystem::remove(Dump());
        auto record = Make(Role::Offline);
        std::vector<std::uint8_t> header{250, 20, 0, 0};
        Put32(header, 9);
        header.push_back(static_cast<std::uint8_t>(c.version));
        header.push_back(static_cast<std::uint8_t>(c.version >> 8));
        auto bytes = Chunk(1, header);
        // Two entries of 9 bytes. The second one is under test: level 2 in its first byte, the
        // experience in bytes 3 to 6 and the cap 5 in its last byte, which is why the value is put
        // in between two literal parts.
        std::vector<std::uint8_t> skills{2, 9, 1, 0, 0, 0, 0, 0, 0, 1, 1, 2, 0, 0};
        Put32(skills, c.raw);
        skills.insert(skills.end(), {0, 5});
        const auto chunk = Chunk(3, skills);
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        record->ReadCharacterRecord(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        EXPECT_EQ(record->charId, 9);
        EXPECT_EQ(record->skills[1].level, 2) << c.version;
        EXPECT_EQ(record->skills[1].xp, c.xp) << c.version << " " << c.raw;
        // The cap from the chunk stays 5 even for version 14, because the record is offline. A
        // client would take the profession's limit for that version.
        EXPECT_EQ(record->skills[1].levelCap, 5);
        EXPECT_FLOAT_EQ(record->skills[1].gainFactor, 16.0f);
    }
}

TEST_F(RecordChunks, AFactionCountAbove3000LeavesTheValues) {
    auto record = Make(Role::Client);
    // The check below needs a first value to look at, so an empty list gets one.
    if (record->factionValues.empty()) record->factionValues.push_back(0.0f);
    record->factionValues[0] = 321.0f;
    // The count is 0x0BB9, low byte first, one above the limit. The zeros after it would overwrite
    // the 321 if any value were read, and the faction id must stay 0 because the chunk is refused
    // as a whole.
    std::vector<std::uint8_t> body{0xB9, 0x0B, 3, 0, 4};  // 3001
    body.insert(body.end(), 16, 0);
    const auto chunk = Chunk(9, body);
    record->ReadCharacterRecord(chunk.data(), static_cast<std::int32_t>(chunk.size()));
    EXPECT_FLOAT_EQ(record->factionValues[0], 321.0f);
    EXPECT_EQ(record->factionId, 0);
}

TEST_F(RecordChunks, ARoomTooSmallFailsTheWholeWrite) {
    auto record = Make(Role::Offline);
    // The header chunk alone needs 13 bytes, so 0, 5 and 12 fail on the first chunk. A room of 100
    // takes the header and fails later, and that too must give -1 and not a shorter record.
    for (std::int32_t room : {0, 5, 12, 100}) {
        // One byte more than the room is allocated and filled with 0xAB. It sits at offset room,
        // the first place a write past the limit would touch.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(room) + 1, 0xAB);
        EXPECT_EQ(record->WriteCharacterRecord(buffer.data(), room), -1) << room;
        EXPECT_EQ(buffer.back(), 0xAB) << "nothing written past the room";
    }
}

// The money and the sub-skill points arrive in chunks behind the header, so a reset has to hold
// after those chunks are read. Resetting on the header alone would let the 5000 and the 30 points
// come back.
TEST_F(RecordChunks, RecordsOfEveryKindAndVersionAreUpgradedByTheirTable) {
    // Sub-skill 41 (main skill 4) and 2 at 30 points, money 5000, an item in the
    // inventory: what each kind and version keeps of them when a client reads them.
    struct Case {
        std::uint8_t kind;
        std::uint16_t version;
        bool moneyReset;   // flag 0x01 and the starting money (0x08)
        bool itemsGone;    // 0x02
        bool subsRefunded; // 0x10 (and 0x80)
    };
    const Case cases[] = {{250, 4, true, true, true},    {250, 7, false, false, true},  {250, 9, false, false, true},
                          {250, 10, false, false, true}, {250, 13, false, false, true}, {250, 14, false, false, true},
                          {250, 16, false, false, true}, {250, 17, false, false, false}, {251, 17, true, true, true},
                          {100, 3, false, false, false}};
    for (const Case& c : cases) {
        auto record = Make(Role::Client);
        auto bytes = HeaderChunk(c.kind, c.version);
        // Subs and money follow this header, but no inventory chunk does. The item is put in by
        // hand further down, so its loss can only come from the upgrade.
        std::vector<std::uint8_t> subs{static_cast<std::uint8_t>(record->subSkills.size()), 2};
        for (std::size_t i = 0; i < record->subSkills.size(); ++i) {
            // Entries are two bytes each and go by position, so the 30 points must stand at index
            // 2 and 41, with zeros filling the rest.
            subs.push_back(i == 41 || i == 2 ? 30 : 0);
            subs.push_back(0);
        }
        Append(bytes, Chunk(4, subs));
        std::vector<std::uint8_t> misc{10};
        Put32(misc, 5000);
        Append(bytes, Chunk(8, misc));
        record->PutInventoryItem(0, 1, 1, CS_BASEITEMDATA::CreateNewItem(&context, 105, 0.0f, 100.0f, 0), true);
        // 99 is neither the profession's limit nor sent in a chunk. It turns into 60 if the limits
        // are applied and stays 99 if they are not.
        record->skills[1].levelCap = 99;
        ASSERT_EQ(Load(*record, bytes), static_cast<std::int32_t>(bytes.size()));
        const auto what = ::testing::Message() << "kind " << int{c.kind} << " version " << c.version;
        EXPECT_EQ(record->money != 5000, c.moneyReset) << what << ": money " << record->money;
        if (c.moneyReset) {
            EXPECT_GE(record->money, 10000) << what << ": the starting money";
        }
        bool items = false;
        for (const CS_INVENTRY& entry : record->inventory) items = items || entry.item;
        EXPECT_EQ(!items, c.itemsGone) << what;
        EXPECT_EQ(record->subSkills[41].points == 0, c.subsRefunded) << what;
        EXPECT_EQ(record->subSkills[2].points == 0, c.subsRefunded) << what;
        // Older records of this format take the profession's skill limits again (cap 60).
        const bool limits = c.kind == 250 && c.version < 17;
        EXPECT_EQ(record->skills[1].levelCap, limits ? 60 : 99) << what;
    }
}

// No skill chunk is sent, so the changes come from a step that runs over the skills already in the
// record. It moves the experience to match the level and leaves the level alone. A skill whose
// level equals its cap is not touched.
TEST_F(RecordChunks, AHeaderAloneOnlyMovesTheExperienceIntoItsLevelsWindow) {
    auto record = Make(Role::Client);
    record->money = 4321;
    record->skills[1].level = 10;
    record->skills[1].levelCap = 20;
    record->skills[1].xp = 5;                      // below level 10: its threshold + 3
    record->skills[2].level = 10;
    record->skills[2].levelCap = 20;
    record->skills[2].xp = XpForLevel(12);         // past level 11: its threshold - 3
    record->skills[3].level = 10;
    record->skills[3].levelCap = 10;
    record->skills[3].xp = 5;                      // at its cap: left
    const auto bytes = HeaderChunk(250, 17);
    ASSERT_EQ(Load(*record, bytes), 13);
    EXPECT_EQ(record->skills[1].xp, XpForLevel(10) + 3);
    EXPECT_EQ(record->skills[2].xp, XpForLevel(11) - 3);
    EXPECT_EQ(record->skills[3].xp, 5u);
    EXPECT_EQ(record->money, 4321);
    EXPECT_EQ(record->skills[1].level, 10);
}

TEST_F(RecordChunks, Kind254RebuildsTheFactionValues) {
    auto record = Make(Role::Client);
    auto bytes = HeaderChunk(254, 17);
    std::vector<std::uint8_t> factions{40, 0, 3, 0, 4};
    // The same odd value is sent for each faction, so a single one left over from the chunk would
    // be found in the loop below.
    for (int i = 0; i < 40; ++i) Put32(factions, 0x4640e400);  // 12345.0f
    Append(bytes, Chunk(9, factions));
    Load(*record, bytes);
    EXPECT_EQ(record->factionValueCount, GetFactionCount());
    for (float value : record->factionValues) EXPECT_NE(value, 12345.0f);
}

// The money chunk behind the unknown one shows that the load went on at the right place, which the
// returned size alone would not prove.
TEST_F(RecordChunks, UnknownIdsAreSkippedAndShortSetUpsIgnored) {
    for (std::uint8_t id : {14, 100, 253, 254, 255}) {
        auto record = Make(Role::Client);
        auto bytes = Chunk(id, {1, 2, 3, 4, 5});
        std::vector<std::uint8_t> misc{10};
        Put32(misc, 777);
        Append(bytes, Chunk(8, misc));
        EXPECT_EQ(Load(*record, bytes), static_cast<std::int32_t>(bytes.size())) << int{id};
        EXPECT_EQ(record->money, 777) << int{id};
    }
}

// Bounds that the chunks' own counts and lengths could pass.
TEST_F(RecordChunks, CountsAndEntryLengthsStayInsideWhatTheyFill) {
    // Five pools of four bytes: the fifth is passed over by its size.
    {
        auto record = Make(Role::Client);
        std::vector<std::uint8_t> pools{5, 4};
        for (int i = 0; i < 5; ++i) pools.insert(pools.end(), {static_cast<std::uint8_t>(10 + i), 0, 100, 0});
        // The three parts stand right behind the pools. If the reader stopped after the four pools
        // it has fields for, it would take the fifth pool's 14 as the head's health instead of 20.
        pools.insert(pools.end(), {20, 0, 20, 0, 20, 0});
        const auto bytes = Chunk(2, pools);
        ASSERT_EQ(Load(*record, bytes), static_cast<std::int32_t>(bytes.size()));
        EXPECT_FLOAT_EQ(record->health, 10.0f);
        EXPECT_FLOAT_EQ(record->fourthPool, 13.0f);
        EXPECT_FLOAT_EQ(record->healthHead, 20.0f) << "the parts follow the fifth entry";
    }
    // Seventy sub-skills: the character's own count is set, the rest passed over.
    {
        auto record = Make(Role::Client);
        std::vector<std::uint8_t> subs{70, 2};
        // Each entry is 7, 1. The points must come out as 7, so the second byte is not part of the
        // number; read as 16 bits it would be 263.
        for (int i = 0; i < 70; ++i) subs.insert(subs.end(), {7, 1});
        const auto bytes = Chunk(4, subs);
        ASSERT_EQ(Load(*record, bytes), static_cast<std::int32_t>(bytes.size()));
        // Makes sure the chunk really holds more entries than the record, or the bound would not
        // be put to the test.
        ASSERT_LT(record->subSkills.size(), 70u);
        EXPECT_EQ(record->subSkills.back().points, 7u);
    }
    // Inventory entries of length 1 and 2 are shorter than their head: empty positions.
    {
        auto record = Make(Role::Client);
        // The item is needed for its bytes only and no record takes it over, so the test owns it.
        auto item = std::unique_ptr<CS_BASEITEMDATA>(CS_BASEITEMDATA::CreateNewItem(&context, 105, 0.0f, 100.0f, 0));
        const auto itemBytes = item->Serialize();
        // Count 3, then an entry of length 1 and one of length 2, with 9 as filler. The reader
        // must still step by these lengths, or the third entry, the real one, would be read from
        // the wrong place.
        std::vector<std::uint8_t> inventory{3, 0, 1, 0, 9, 2, 0, 9, 9};
        // The length covers the item and its three-byte head. Its high byte is written as 0, so
        // this holds for an item of up to 252 bytes.
        inventory.push_back(static_cast<std::uint8_t>(itemBytes.size() + 3));
        inventory.push_back(0);
        inventory.insert(inventory.end(), {0, 4, 5});
        inventory.insert(inventory.end(), itemBytes.begin(), itemBytes.end());
        const auto bytes = Chunk(5, inventory);
        ASSERT_EQ(Load(*record, bytes), static_cast<std::int32_t>(bytes.size()));
        ASSERT_EQ(record->inventory.size(), 3u);
        EXPECT_EQ(record->inventory[0].item, nullptr);
        EXPECT_EQ(record->inventory[1].item, nullptr);
        ASSERT_NE(record->inventory[2].item, nullptr);
        EXPECT_EQ(record->inventory[2].column, 4);
    }
    // An inventory count above 1,024 is refused.
    {
        auto record = Make(Role::Client);
        // 0x0401 is 1,025, the first count over the limit. The item put in beforehand shows that
        // the old inventory is not cleared before the count is checked.
        const auto bytes = Chunk(5, {0x01, 0x04, 0, 0});
        record->PutInventoryItem(0, 1, 1, CS_BASEITEMDATA::CreateNewItem(&context, 105, 0.0f, 100.0f, 0), true);
        Load(*record, bytes);
        ASSERT_EQ(record->inventory.size(), 1u);
        EXPECT_NE(record->inventory[0].item, nullptr);
    }
    // An effect entry running past its chunk ends the chunk; the entries before it stay.
    {
        auto record = Make(Role::Client);
        std::unique_ptr<CS_TEMPEFFECT> effect(Effect(5, 30.0f, 4100, 13, 5.0f, 1023));
        std::uint8_t buffer[64] = {};
        const std::int32_t n = effect->Write(buffer, sizeof buffer);
        std::vector<std::uint8_t> chunk{static_cast<std::uint8_t>(n), 0};
        chunk.insert(chunk.end(), buffer, buffer + n);
        // This entry claims 200 bytes with 4 behind its length. The load still returns the full
        // size, since the outer chunk is whole, and the 30-second effect read before it is kept.
        chunk.insert(chunk.end(), {200, 0, 1, 5, 30, 0});
        const auto bytes = Chunk(10, chunk);
        ASSERT_EQ(Load(*record, bytes), static_cast<std::int32_t>(bytes.size()));
        ASSERT_EQ(record->tempEffects.size(), 1u);
        EXPECT_FLOAT_EQ(record->tempEffects[0]->GetLength(), 30.0f);
    }
}

TEST_F(RecordChunks, TheStatusFlagGoesToTheServerOnlyFromAClient) {
    testsupport::RecordingSender sender;
    context.sessionManager = &sender;
    // The status flag is the last of 35 bytes. All the fields before it have to be there at their
    // full width, even when empty, or the reader would take the flag from another place.
    std::vector<std::uint8_t> misc{10};
    Put32(misc, 1);
    misc.insert(misc.end(), {0, 0, 4});        // no respawn points
    misc.insert(misc.end(), {4, 4, 0, 0, 0, 0});  // four empty contact lists
    misc.insert(misc.end(), {0, 0});           // character value
    misc.insert(misc.end(), 8, 0);             // flags
    misc.insert(misc.end(), {0, 0, 0, 0, 0, 0});  // model part 1, bytes, combat rank
    Put32(misc, static_cast<std::uint32_t>(-1));
    misc.push_back(1);                         // the status flag
    const auto bytes = Chunk(8, misc);
    for (Role role : {Role::Offline, Role::Server, Role::Client}) {
        std::filesystem::remove(Dump());
        // Cleared before the record is made, so the count covers this role's making and loading
        // and nothing from the role before.
        sender.sent.clear();
        auto record = Make(role);
        ASSERT_EQ(Load(*record, bytes), static_cast<std::int32_t>(bytes.size()));
        EXPECT_EQ(record->statusFlag, 1);
        if (role != Role::Client) {
            EXPECT_TRUE(sender.sent.empty()) << static_cast<int>(role);
            continue;
        }
        ASSERT_EQ(sender.sent.size(), 1u);
        const testsupport::SentMessage& sent = sender.sent[0];
        EXPECT_TRUE(sent.toStation);
        EXPECT_EQ(sent.stations, std::vector<BYTE>{255});
        EXPECT_EQ(sent.byte, 60) << "the status channel";
        EXPECT_EQ(sent.flags, 4);
        EXPECT_EQ(sent.bytes, (std::vector<BYTE>{21, 0, 0, 62, 0, 0, 0, 0, 1}));
    }
    context.sessionManager = nullptr;
}

// Loading has to replace what is there and not add to it. Lists such as the inventory or the
// effects would grow with each load otherwise, and the written bytes would differ from the first.
TEST_F(RecordChunks, OneRecordLoadedAThousandTimesGivesTheSameCharacter) {
    auto source = Make(Role::Client);
    source->combatRank = 7;
    source->skills[3].level = 25;
    source->skills[3].levelCap = 30;
    // Ten above the level's threshold lies inside the level's window, so the load has no reason to
    // move it.
    source->skills[3].xp = XpForLevel(25) + 10;
    const auto bytes = Write(*source);
    ASSERT_FALSE(bytes.empty());
    auto record = Make(Role::Server);
    ASSERT_EQ(Load(*record, bytes), static_cast<std::int32_t>(bytes.size()));
    // The yardstick is the record's own first write after a load, not the source's bytes, so the
    // test asks for a stable result and nothing more.
    const auto first = Write(*record);
    for (int i = 0; i < 1000; ++i) {
        Load(*record, bytes);
        ASSERT_EQ(Write(*record), first) << "load " << i;
    }
    EXPECT_EQ(record->combatRank, 7);
    EXPECT_EQ(record->skills[3].level, 25);
}

// Generated characters: everything the record carries comes back the same.
TEST_F(RecordChunks, GeneratedCharactersComeBackWhole) {
    // The fixed seed gives the same characters on each run with a given standard library, so a
    // failing round can be repeated. Adding or moving a pick changes all that are drawn after it.
    std::mt19937 random(1234);
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 12; ++round) {
        std::filesystem::remove(Dump());
        auto source = Make(Role::Offline);
        source->money = pick(0, 20000000);
        source->characterValue = static_cast<std::uint16_t>(pick(0, 65535));
        for (auto& flag : source->charFlags) flag = static_cast<std::uint8_t>(pick(0, 255));
        source->modelParts = {static_cast<std::uint16_t>(pick(0, 9999)), static_cast<std::uint16_t>(pick(0, 9999)),
                              static_cast<std::uint16_t>(pick(0, 9999))};
        source->modelBytes = {static_cast<std::uint8_t>(pick(0, 255)), static_cast<std::uint8_t>(pick(0, 255)),
                              static_cast<std::uint8_t>(pick(0, 255))};
        source->combatRank = static_cast<std::uint8_t>(pick(0, 40));
        source->boundWorldId = pick(-1, 3000);
        source->statusFlag = static_cast<std::uint8_t>(pick(0, 1));
        for (std::size_t i = 1; i < source->skills.size(); ++i) {
            CS_SKILL& skill = source->skills[i];
            skill.level = static_cast<std::uint8_t>(pick(1, 90));
            // The cap is drawn from the level upwards, so no skill starts above its own cap.
            skill.levelCap = static_cast<std::uint8_t>(pick(skill.level, 100));
            // At least 3 above the threshold, the lowest place the move into a level's window
            // would give it.
            skill.xp = XpForLevel(skill.level) + static_cast<std::uint32_t>(pick(3, 100));
            skill.points = static_cast<std::uint16_t>(pick(0, 500));
        }
        for (std::size_t i = 1; i < source->subSkills.size(); ++i) source->SetSubSkill(static_cast<std::int32_t>(i), pick(0, 120));
        source->GetRespawnPoints()->Add(1, 2);
        const int items = pick(0, 300);
        for (int i = 0; i < items; ++i)
            source->PutInventoryItem(static_cast<std::int32_t>(source->inventory.size()), static_cast<std::uint8_t>(pick(0, 9)),
                                     static_cast<std::uint8_t>(pick(0, 9)),
                                     CS_BASEITEMDATA::CreateNewItem(&context, 101, 30.0f, static_cast<float>(pick(1, 100)), 0),
                                     false);
        // The sample may already wear something in these slots. Such an item is kept, and only
        // empty slots are filled.
        for (int slot : {0, 3, 12, 40})
            if (!source->gear[slot]) source->gear[slot] = CS_BASEITEMDATA::CreateNewItem(&context, 105, 0.0f, 50.0f, 0);
        // The step is drawn anew each time, which leaves gaps of changing width and so tests that
        // items return to their own slots and not just in order.
        for (int slot = 0; slot < 40; slot += pick(1, 9))
            if (!source->vault[slot]) source->vault[slot] = CS_BASEITEMDATA::CreateNewItem(&context, 105, 0.0f, 60.0f, 0);
        const int effects = pick(0, 12);
        for (int i = 0; i < effects; ++i)
            source->InsertTempEffect(Effect(static_cast<std::uint8_t>(pick(0, 1) ? 5 : 2), static_cast<float>(pick(1, 3000)),
                                            static_cast<std::uint16_t>(4100 + i), static_cast<std::uint16_t>(pick(1, 50)),
                                            static_cast<float>(pick(1, 9)), 1023));
        // About half the rounds have a build running, so both forms of that part of the record are
        // written. The time left stays within the duration of 40.
        if (pick(0, 1)) {
            source->buildType = 3;
            source->buildDuration = 40.0f;
            source->buildTarget = 12;
            source->buildLevel = 2;
            source->buildTimeLeft = static_cast<float>(pick(1, 40));
        }
        // Room for all of it: near the first buffer's end a chunk would leave its rest out.
        const auto bytes = Write(*source, charsys::DumpMaxBytes);
        ASSERT_FALSE(bytes.empty()) << round;
        auto copy = Make(Role::Offline);
        ASSERT_EQ(Load(*copy, bytes), static_cast<std::int32_t>(bytes.size())) << round;
        EXPECT_EQ(copy->money, source->money);
        EXPECT_EQ(copy->charFlags, source->charFlags);
        EXPECT_EQ(copy->modelParts, source->modelParts);
        EXPECT_EQ(copy->modelBytes, source->modelBytes);
        EXPECT_EQ(copy->boundWorldId, source->boundWorldId);
        EXPECT_EQ(copy->statusFlag, source->statusFlag);
        EXPECT_EQ(copy->characterValue, source->characterValue);
        EXPECT_EQ(copy->GetRespawnPoints()->Count(), 1);
        EXPECT_EQ(copy->inventory.size(), source->inventory.size());
        EXPECT_EQ(copy->buildType, source->buildType);
        // Permanent effects are left out of the count on both sides, so only the timed ones have
        // to match in number.
        std::size_t timed = 0;
        for (const CS_TEMPEFFECT* effect : source->tempEffects) timed += tempeffect::IsPermanent(effect->GetKind()) ? 0 : 1;
        std::size_t copied = 0;
        for (const CS_TEMPEFFECT* effect : copy->tempEffects) copied += tempeffect::IsPermanent(effect->GetKind()) ? 0 : 1;
        EXPECT_EQ(copied, timed) << round;
        for (std::size_t i = 1; i < source->skills.size(); ++i) {
            EXPECT_EQ(copy->skills[i].xp, source->skills[i].xp);
            EXPECT_EQ(copy->skills[i].points, source->skills[i].points);
        }
        // Covers what has no check of its own above, such as the vault, the gear and the rest of
        // the build's fields.
        EXPECT_EQ(Write(*copy, charsys::DumpMaxBytes), bytes) << "round " << round << ": the same record bytes";
    }
}

// One chunk at a time: the inventory keeps 200 bytes of the room free behind it (or
// fails whole), an id outside the record writes an empty body, and a chunk reads as its
// length + 3 or -1 past the bytes left.
TEST_F(RecordChunks, SingleChunksKeepTheirRoomAndLengths) {
    auto record = Make(Role::Client);
    for (int i = 0; i < 200; ++i)
        record->PutInventoryItem(static_cast<std::int32_t>(record->inventory.size()), 0, 0,
                                 CS_BASEITEMDATA::CreateNewItem(&context, 101, 30.0f, 50.0f, 0), false);
    std::vector<std::uint8_t> buffer(65536);
    const std::int32_t whole = record->WriteRecordChunk(5, buffer.data(), static_cast<std::int32_t>(buffer.size()));
    // Makes sure the inventory is large enough for the room limits below to mean something.
    ASSERT_GT(whole, 3000);
    // If the chunk took 3,500 bytes, a room of 3,700 would do and 3,699 would give -1, although
    // the chunk itself would fit. A refused write must not return a shortened inventory.
    for (std::int32_t room : {whole + 200, whole + 199, whole, whole - 1}) {
        const std::int32_t written = record->WriteRecordChunk(5, buffer.data(), room);
        if (room >= whole + 200) {
            EXPECT_EQ(written, whole) << room;
        } else {
            EXPECT_EQ(written, -1) << room << ": the held-back room is not the inventory's";
        }
    }
    for (std::uint8_t id : {0, 14, 253, 254, 255}) {
        // Filled with 0xEE so that the zero length must have been written and was not simply there
        // before.
        std::vector<std::uint8_t> out(8, 0xEE);
        EXPECT_EQ(record->WriteRecordChunk(id, out.data(), 8), 3) << int{id};
        EXPECT_EQ(out[0], id);
        EXPECT_EQ(out[1] | (out[2] << 8), 0);
    }
    const auto chunk = Chunk(77, {1, 2, 3, 4});
    // The id is unknown, yet the chunk counts as read: 3 + 4 = 7. With 6 bytes left the body is
    // one short, and with 2 there is not even a whole head, so both give -1.
    EXPECT_EQ(record->ReadRecordChunk(chunk.data(), static_cast<std::int32_t>(chunk.size())), 7);
    EXPECT_EQ(record->ReadRecordChunk(chunk.data(), 6), -1);
    EXPECT_EQ(record->ReadRecordChunk(chunk.data(), 2), -1);
}

}  // namespace
