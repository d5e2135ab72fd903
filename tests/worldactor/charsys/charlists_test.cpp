// The respawn stations and the contact lists of a record owned by a player actor that
// keeps what it is told: stations offered only from the Respawns rows (never row 1),
// once each, moved, sorted by name in alternating direction and carried in the record's
// bytes; contact lists held to 8 and 64, read back through the player actor's answers,
// written in their record form, and told to the player actor on the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/worldactor/charsys/charvaluesfixture.h"
#include "worldactor/charsys/charlists.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace charlists_test {

using Bytes = std::vector<std::uint8_t>;
using Point = std::pair<std::uint16_t, std::uint16_t>;

// The fixture prepares files only, and the record exists once a test has called BuildAs. Until
// then points and contacts are null, so BuildAs has to be the first call of every test here.
class Lists : public charvalues::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        // Each refused pair needs its own row. 32768 is 0x8000, so rows 6 and 7 exist to show that
        // Add turns down bit 15 and (0, 0) by itself, not because the table lacks them. Row 5
        // shows the opposite: station 0 is valid as long as the world is not 0.
        Write("Respawns.csv", {
                                  {{"EntryId", "1"}, {"WorldId", "1"}, {"StationId", "1"}, {"Description", "hidden"}},
                                  {{"EntryId", "2"}, {"WorldId", "1"}, {"StationId", "2"}, {"Description", "Bravo"}},
                                  {{"EntryId", "3"}, {"WorldId", "3"}, {"StationId", "4"}, {"Description", "alpha"}},
                                  {{"EntryId", "4"}, {"WorldId", "5"}, {"StationId", "6"}, {"Description", "Charlie"}},
                                  {{"EntryId", "5"}, {"WorldId", "7"}, {"StationId", "0"}, {"Description", "delta"}},
                                  {{"EntryId", "6"}, {"WorldId", "32768"}, {"StationId", "1"}, {"Description", "x"}},
                                  {{"EntryId", "7"}, {"WorldId", "0"}, {"StationId", "0"}, {"Description", "y"}},
                              });
        // Categories 600-602; 604 after the gap is not counted.
        testfiles::WriteFile(
            logs / "Language" / "en" / "Text.ini",
            "GUI\nset 600 \"Trade\" ;\nset 601 \"Help\" ;\nset 602 \"Events\" ;\nset 604 \"Late\" ;\n");
    }
    // The role flags are set before Build so that the record is built with its role already in
    // place. The ASSERT macros need a function returning void, which is why the two collections
    // are handed over through members.
    void BuildAs(bool server) {
        context.isServer = server ? 1 : 0;
        context.isClient = server ? 0 : 1;
        Build();
        points = record->GetRespawnPoints();
        contacts = record->GetContactLists();
        ASSERT_NE(points, nullptr);
        ASSERT_NE(contacts, nullptr);
    }
    // Copies the stations in list order, so a comparison checks the order as well as the contents.
    std::vector<Point> Points() const {
        std::vector<Point> out;
        for (std::int32_t i = 0; i < points->Count(); ++i)
            out.emplace_back(points->GetWorld(static_cast<std::uint16_t>(i)),
                             points->GetStation(static_cast<std::uint16_t>(i)));
        return out;
    }
    // Meant for lists 0 to 3. Number 4 counts text categories and holds no ids, so it would yield
    // zeros here.
    std::vector<std::int32_t> Ids(std::uint32_t list) const {
        std::vector<std::int32_t> out;
        for (std::int32_t i = 0; i < contacts->Count(list); ++i)
            out.push_back(contacts->Get(list, static_cast<std::uint32_t>(i)));
        return out;
    }
    // The player actor's part: every contact it was asked to resolve comes back as the
    // record's add message, as the controller answers it.
    void AnswerResolves() {
        // An ask is 8 bytes: the list as a 32-bit number, then the contact id. The answer puts the
        // message number in bytes 0 and 1, the list in byte 2 and the id at byte 4. An ask for
        // list 3 and id 9 comes back as 150, 0, 3, 0, 9, 0, 0, 0.
        for (const charvalues::SENTMESSAGE& asked : player->With(charlists::MsgResolveContact)) {
            ASSERT_EQ(asked.bytes.size(), 8u);
            std::uint8_t block[8] = {150, 0, static_cast<std::uint8_t>(charvalues::Get<std::int32_t>(asked.bytes, 0)),
                                     0};
            std::memcpy(block + 4, asked.bytes.data() + 4, 4);
            record->ReceiveLocalMessage(150, sizeof block, block);
        }
    }
    // Sends 150 to add or 151 to remove. The number goes in twice, as the argument and as the
    // first two bytes of the block, low byte first. The result is the record's own answer, which
    // the caller checks where it matters.
    bool Change(std::uint16_t sub, std::uint8_t list, std::int32_t id) {
        std::uint8_t block[8] = {static_cast<std::uint8_t>(sub & 0xFF), static_cast<std::uint8_t>(sub >> 8), list, 0};
        std::memcpy(block + 4, &id, 4);
        return record->ReceiveLocalMessage(sub, sizeof block, block);
    }

    // Both pointers are obtained from the record in BuildAs and are not deleted here.
    CS_RESPAWNPOINTS* points = nullptr;
    CS_CONTACTLISTS* contacts = nullptr;
};

TEST_F(Lists, OnlyOfferedStationsAreAddedAndEachOnce) {
    BuildAs(false);
    struct Case {
        std::uint16_t world, station;
        bool added;
        const char* why;
    };
    // The order of the rows matters, because all of them run against one list. The second (1, 2)
    // is refused only because the row before it was added.
    const Case cases[] = {
        {0, 0, false, "(0, 0), though a row names it"},
        {0x8000, 1, false, "bit 15, though a row names it"},
        {0xFFFF, 2, false, "bit 15"},
        {1, 1, false, "only the hidden row has it"},
        {1, 3, false, "no row"},
        {2, 1, false, "world and station swapped"},
        {1, 2, true, "row 2"},
        {1, 2, false, "listed already"},
        {7, 0, true, "station 0 of a world"},
        {3, 4, true, "row 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(points->Add(c.world, c.station), c.added);
    }
    EXPECT_EQ(Points(), (std::vector<Point>{{1, 2}, {7, 0}, {3, 4}}));
    // Three stations are held, so position 3 is the first one past the end. A 0 is no proof of a
    // missing entry, since (7, 0) has station 0; only Count tells the two apart.
    EXPECT_EQ(points->GetWorld(3), 0);
    EXPECT_EQ(points->GetStation(0xFFFF), 0);
    points->Clear();
    EXPECT_EQ(points->Count(), 0);
}

TEST_F(Lists, MovesSwapNeighboursInsideTheList) {
    BuildAs(false);
    for (Point p : {Point{1, 2}, Point{3, 4}, Point{5, 6}}) ASSERT_TRUE(points->Add(p.first, p.second));
    // The first entry has nothing above it and the last nothing below it. 0xFFFF is tried because
    // its successor would wrap to 0 if it were kept in 16 bits.
    points->MoveUp(0);
    points->MoveDown(2);
    points->MoveUp(3);
    points->MoveDown(0xFFFF);
    EXPECT_EQ(Points(), (std::vector<Point>{{1, 2}, {3, 4}, {5, 6}})) << "the ends and beyond change nothing";
    // Position 2 trades with position 1, so (5, 6) passes (3, 4). The MoveDown(0) that follows
    // trades positions 0 and 1, so (5, 6) ends up first.
    points->MoveUp(2);
    EXPECT_EQ(Points(), (std::vector<Point>{{1, 2}, {5, 6}, {3, 4}}));
    points->MoveDown(0);
    EXPECT_EQ(Points(), (std::vector<Point>{{5, 6}, {1, 2}, {3, 4}}));
}

TEST_F(Lists, SortingByNameAlternatesAndIgnoresCase) {
    BuildAs(false);
    // BRAVO, ALPHA, CHARLIE, DELTA: the second below the third reads as ascending.
    for (Point p : {Point{1, 2}, Point{3, 4}, Point{5, 6}, Point{7, 0}}) ASSERT_TRUE(points->Add(p.first, p.second));
    // The names in this order are alpha, Bravo, Charlie, delta. A comparison by character code
    // would put the capitals first and give Bravo, Charlie, alpha, delta.
    const std::vector<Point> ascending{{3, 4}, {1, 2}, {5, 6}, {7, 0}};
    std::vector<Point> descending = ascending;
    std::reverse(descending.begin(), descending.end());
    // The direction comes from the list as it stands: ALPHA in second place is below CHARLIE in
    // third, so this unsorted list counts as ascending and is sorted descending. Next, Charlie
    // stands before Bravo in those places, and the sort turns to ascending.
    points->SortByName();
    EXPECT_EQ(Points(), descending);
    points->SortByName();
    EXPECT_EQ(Points(), ascending) << "alpha before Bravo: compared in upper case";
    points->SortByName();
    EXPECT_EQ(Points(), descending);
    // One name is nothing to sort.
    points->Clear();
    ASSERT_TRUE(points->Add(5, 6));
    points->SortByName();
    EXPECT_EQ(Points(), (std::vector<Point>{{5, 6}}));
}

TEST_F(Lists, AReorderNeverLosesOrDoublesAStation) {
    BuildAs(false);
    for (Point p : {Point{1, 2}, Point{3, 4}, Point{5, 6}, Point{7, 0}}) ASSERT_TRUE(points->Add(p.first, p.second));
    // The number in each pair is an old position. The first 2 takes (5, 6), the second 2 is a
    // repeat, 9 and -1 lie outside the list, and 0 takes (1, 2). Positions 1 and 3 were not named,
    // so (3, 4) and (7, 0) follow in their old order.
    points->Reorder({{"", 2}, {"", 2}, {"", 9}, {"", -1}, {"", 0}});
    EXPECT_EQ(Points(), (std::vector<Point>{{5, 6}, {1, 2}, {3, 4}, {7, 0}}));
}

TEST_F(Lists, TheRespawnFieldsGoToBytesAndBack) {
    BuildAs(false);
    for (Point p : {Point{1, 2}, Point{7, 0}}) ASSERT_TRUE(points->Add(p.first, p.second));
    // The layout is a 16-bit count, one byte for the entry size, then world and station as 16 bits
    // each, low byte first. Two stations take 3 + 2 * 4 = 11 bytes.
    const Bytes golden{2, 0, 4, 1, 0, 2, 0, 7, 0, 0, 0};
    Bytes out(golden.size(), 0xEE);
    // The room is checked before the first byte is stored. The 0xEE filling shows that a refused
    // Write leaves the buffer as it was.
    EXPECT_EQ(points->Write(out.data(), static_cast<std::int32_t>(out.size()) - 1), 0) << "one byte short";
    EXPECT_EQ(out, Bytes(golden.size(), 0xEE));
    ASSERT_EQ(points->Write(out.data(), static_cast<std::int32_t>(out.size())), 11);
    EXPECT_EQ(out, golden);
    EXPECT_EQ(points->Read(golden.data(), 11), 11);
    EXPECT_EQ(Points(), (std::vector<Point>{{1, 2}, {7, 0}}));

    struct Case {
        const char* why;
        Bytes bytes;
        std::int32_t consumed;
        std::vector<Point> read;
    };
    // The consumed count covers whole entries, including those that are not added. The cut case
    // stops at 3 + 4 = 7 because only 3 bytes remain for the second entry. The 6-byte entries
    // advance by their stated size, 3 + 2 * 6 = 15. In the last case all 19 bytes are consumed
    // although just one of four pairs is kept.
    const std::vector<Case> cases{
        {"below the header", {2, 0}, 0, {}},
        {"cut inside the second entry", {2, 0, 4, 1, 0, 2, 0, 7, 0, 0}, 7, {{1, 2}}},
        {"entries of 2 bytes are skipped", {2, 0, 2, 1, 0, 2, 0}, 7, {}},
        {"entries of 6 bytes keep their first 4", {2, 0, 6, 1, 0, 2, 0, 9, 9, 3, 0, 4, 0, 9, 9}, 15, {{1, 2}, {3, 4}}},
        {"the hidden row, no row and a pair twice",
         {4, 0, 4, 1, 0, 1, 0, 9, 0, 9, 0, 3, 0, 4, 0, 3, 0, 4, 0},
         19,
         {{3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The extra station shows that Read empties the list even when it consumes nothing.
        ASSERT_TRUE(points->Add(5, 6));  // cleared by every read
        EXPECT_EQ(points->Read(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size())), c.consumed);
        EXPECT_EQ(Points(), c.read);
    }
}

TEST_F(Lists, ContactListsHoldEightAndSixtyFourIdsOnceEach) {
    BuildAs(false);
    for (std::int32_t id = 1; id <= 8; ++id) ASSERT_TRUE(contacts->Add(0, id));
    EXPECT_FALSE(contacts->Add(0, 9)) << "the ninth";
    // List 0 is full at this point, so an id already held has to be recognised before the limit is
    // applied.
    EXPECT_TRUE(contacts->Add(0, 3)) << "held already";
    for (std::int32_t id = 1; id <= 64; ++id) ASSERT_TRUE(contacts->Add(1, id));
    EXPECT_FALSE(contacts->Add(1, 65)) << "the 65th";
    EXPECT_EQ(contacts->Count(0), 8);
    EXPECT_EQ(contacts->Count(1), 64);
    // A true from Add does not mean that the id was stored. Zero and negative ids are accepted and
    // dropped, so only 5 is in the list afterwards.
    EXPECT_TRUE(contacts->Add(2, 0));
    EXPECT_TRUE(contacts->Add(2, -4));
    EXPECT_TRUE(contacts->Add(2, 5));
    EXPECT_TRUE(contacts->Add(2, 5));
    EXPECT_EQ(Ids(2), (std::vector<std::int32_t>{5})) << "nothing non-positive, nothing twice";
    // List number 4 can be counted but takes no contacts.
    EXPECT_FALSE(contacts->Add(4, 1));
    EXPECT_FALSE(contacts->Add(200, 1));
    // The last id fills the removed place.
    contacts->Remove(1, 2);
    contacts->Remove(1, 999);
    EXPECT_EQ(contacts->Count(1), 63);
    // Id 2 stood at position 1. Removing it moved id 64 there from position 63, so the order of a
    // list is not kept across a removal.
    EXPECT_EQ(contacts->Get(1, 1), 64);
    EXPECT_TRUE(contacts->Add(1, 2));
    contacts->ResetList(1);
    EXPECT_EQ(contacts->Count(1), 0);
    EXPECT_EQ(Ids(0).size(), 8u);
}

TEST_F(Lists, PositionsAtOrPastTheCountAnswerZero) {
    BuildAs(false);
    ASSERT_TRUE(contacts->Add(3, 77));
    EXPECT_EQ(contacts->Get(3, 0), 77);
    // With one id held, 1 is the first position past the count. 63 and 64 lie on either side of
    // the limit of 64, 255 is the largest byte, and 0xFFFFFFFF would be -1 if it were taken as
    // signed.
    for (std::uint32_t position : {1u, 63u, 64u, 255u, 0xFFFFFFFFu})
        EXPECT_EQ(contacts->Get(3, position), 0) << position;
    EXPECT_EQ(contacts->Get(4, 0), 0);
    // The interface's question with the highest position its byte can carry.
    std::uint8_t entry[24] = {149, 0, 3, 255};
    // The answer area is filled with 0xEE so that the zeros checked below must have been written
    // by the record: the id at byte 8 and a 64-bit value at byte 16.
    std::memset(entry + 8, 0xEE, 16);
    ASSERT_TRUE(record->ReceiveLocalMessage(149, sizeof entry, entry));
    EXPECT_EQ(charvalues::Get<std::int32_t>(Bytes(entry, entry + 24), 8), 0);
    EXPECT_EQ(charvalues::Get<std::uint64_t>(Bytes(entry, entry + 24), 16), 0u);
}

TEST_F(Lists, TheCategoryCountStopsAtTheFirstMissingText) {
    BuildAs(false);
    // Texts 600, 601 and 602 exist and 603 does not, so counting ends at 3 and never gets to 604.
    EXPECT_EQ(contacts->Count(4), 3);
    EXPECT_EQ(contacts->Count(5), 0);
    std::uint8_t count[4] = {167, 0, 4, 0xEE};
    ASSERT_TRUE(record->ReceiveLocalMessage(167, sizeof count, count));
    // Byte 2 of the message names the list and byte 3 receives the count, replacing the 0xEE.
    EXPECT_EQ(count[3], 3);
}

TEST_F(Lists, TheRecordFormNeedsRoomForEveryId) {
    BuildAs(false);
    ASSERT_TRUE(contacts->Add(0, 0x01020304));
    ASSERT_TRUE(contacts->Add(2, 7));
    ASSERT_TRUE(contacts->Add(2, 8));
    // Two header bytes give the number of lists and the size of an id. Each list follows as a
    // count byte and its ids, low byte first, so 0x01020304 becomes 4, 3, 2, 1. Four lists with
    // three ids take 2 + 4 + 3 * 4 = 18 bytes.
    const Bytes golden{4, 4, 1, 4, 3, 2, 1, 0, 2, 7, 0, 0, 0, 8, 0, 0, 0, 0};
    Bytes out(golden.size(), 0xEE);
    EXPECT_EQ(contacts->Write(out.data(), static_cast<std::int32_t>(golden.size()) - 1), 0);
    EXPECT_EQ(out, Bytes(golden.size(), 0xEE)) << "nothing written";
    ASSERT_EQ(contacts->Write(out.data(), static_cast<std::int32_t>(golden.size())), 18);
    EXPECT_EQ(out, golden);
    // Empty lists still take their header and four count bytes.
    for (std::uint32_t list = 0; list < 4; ++list) contacts->ResetList(list);
    EXPECT_EQ(contacts->Write(out.data(), 5), 0);
    EXPECT_EQ(contacts->Write(out.data(), 6), 6);
}

TEST_F(Lists, ReadingAskThePlayerActorAndItsAnswersFillTheLists) {
    BuildAs(false);
    ASSERT_TRUE(contacts->Add(1, 99));
    // List 0: 5, -1 and 0; lists 1 and 2 empty; list 3: 9.
    const Bytes bytes{4, 4, 3, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 1, 9, 0, 0, 0};
    // Read puts no ids into the lists. It empties them and sends one ask per id, and the ids
    // arrive later as 150 messages. The length is 2 for the header, 4 count bytes and 4 ids of 4
    // bytes, 22 in all.
    EXPECT_EQ(contacts->Read(bytes.data(), static_cast<std::int32_t>(bytes.size())), 22);
    EXPECT_EQ(contacts->Count(1), 0) << "reset first";
    std::vector<std::pair<std::int32_t, std::int32_t>> asked;
    for (const charvalues::SENTMESSAGE& m : player->With(charlists::MsgResolveContact))
        asked.emplace_back(charvalues::Get<std::int32_t>(m.bytes, 0), charvalues::Get<std::int32_t>(m.bytes, 4));
    // The -1 is dropped before asking, while 0 is still asked about. Its answer then adds nothing,
    // because Add does not store 0.
    EXPECT_EQ(asked, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 5}, {0, 0}, {3, 9}}));
    AnswerResolves();
    EXPECT_EQ(Ids(0), (std::vector<std::int32_t>{5}));
    EXPECT_EQ(Ids(3), (std::vector<std::int32_t>{9}));
    // What was read is written the same way again.
    Bytes out(64);
    ASSERT_EQ(contacts->Write(out.data(), 64), 14);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 14), (Bytes{4, 4, 1, 5, 0, 0, 0, 0, 0, 1, 9, 0, 0, 0}));
}

// The record's miscellaneous chunk carries both collections; the character's own id
// never comes back into list 0, whenever the player actor answers.
TEST_F(Lists, TheRecordCarriesBothAndTheCharacterIsNoContactOfItsOwn) {
    BuildAs(false);
    // The id is set before the read, because list 0 is filtered against it while the asks are
    // sent.
    record->charId = 42;
    // Active slot, money, two stations (one of them hidden), list 0 {42, 77}, list 1
    // {42}, then the character value.
    Bytes body{10, 1, 0, 0, 0, 2, 0, 4, 1, 0, 2, 0, 1, 0, 1, 0, 4, 4, 2, 42, 0, 0, 0, 77, 0, 0, 0, 1, 42, 0, 0, 0,
               0, 0, 0x34, 0x12};
    // A chunk starts with its number and a 16-bit body length. The body is 36 bytes long, so the
    // high byte of the length can stay 0.
    Bytes chunk{8, static_cast<std::uint8_t>(body.size()), 0};
    chunk.insert(chunk.end(), body.begin(), body.end());
    ASSERT_EQ(record->ReadCharacterRecord(chunk.data(), static_cast<std::int32_t>(chunk.size())),
              static_cast<std::int32_t>(chunk.size()));
    // The value comes from the last two bytes of the body. It is right only if the stations
    // consumed exactly 11 bytes and the contact lists 18.
    EXPECT_EQ(record->characterValue, 0x1234) << "the fields after the lists stay in place";
    EXPECT_EQ(Points(), (std::vector<Point>{{1, 2}}));
    std::vector<std::pair<std::int32_t, std::int32_t>> asked;
    for (const charvalues::SENTMESSAGE& m : player->With(charlists::MsgResolveContact))
        asked.emplace_back(charvalues::Get<std::int32_t>(m.bytes, 0), charvalues::Get<std::int32_t>(m.bytes, 4));
    // The character's own id 42 is left out for list 0 only; in list 1 it is asked about like any
    // other.
    EXPECT_EQ(asked, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 77}, {1, 42}}));
    AnswerResolves();
    EXPECT_EQ(Ids(0), (std::vector<std::int32_t>{77}));
    EXPECT_EQ(Ids(1), (std::vector<std::int32_t>{42}));
    // Written again: the stations and the lists as they stand.
    Bytes out(4096);
    const std::int32_t length = record->WriteCharacterRecord(out.data(), static_cast<std::int32_t>(out.size()));
    ASSERT_GT(length, 0);
    out.resize(static_cast<std::size_t>(length));
    const Bytes expected{1, 0, 4, 1, 0, 2, 0, 4, 4, 1, 77, 0, 0, 0, 1, 42, 0, 0, 0, 0, 0};
    // The expected bytes are searched for inside the whole record, so the test does not depend on
    // where the chunk lies. The hidden station and the 42 of list 0 are gone from them.
    EXPECT_NE(std::search(out.begin(), out.end(), expected.begin(), expected.end()), out.end());
}

TEST_F(Lists, ATruncatedContactBufferEndsBeforeTheListThatDoesNotFit) {
    BuildAs(false);
    struct Case {
        const char* why;
        Bytes bytes;
        std::int32_t consumed;
        std::size_t asked;
    };
    // A list is consumed only if its count and all of its ids fit. In the second case the first
    // list ends at 2 + 1 + 4 = 7, and the next would need 8 bytes where 6 remain, so its count
    // byte is not consumed either. A count of 255 asks for 1020 bytes and leaves only the header
    // consumed.
    const std::vector<Case> cases{
        {"five bytes only reset", {4, 4, 0, 0, 0}, 0, 0},
        {"the second list's ids cut", {4, 4, 1, 5, 0, 0, 0, 2, 6, 0, 0, 0, 7, 0}, 7, 1},
        {"a count byte missing", {4, 4, 1, 5, 0, 0, 0, 0, 0}, 9, 1},
        {"a count of 255 with a few bytes", {4, 4, 255, 1, 0, 0, 0, 0, 0, 0}, 2, 0},
        {"entries of 3 bytes are skipped", {4, 3, 1, 1, 2, 3, 0, 0, 0}, 9, 0},
        {"more than four lists: four read", {9, 4, 0, 0, 0, 1, 5, 0, 0, 0, 3}, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The 42 must be gone after every case, even the one that consumes nothing. Clearing the
        // messages keeps asks of earlier cases out of the count.
        ASSERT_TRUE(contacts->Add(2, 42));
        player->messages.clear();
        EXPECT_EQ(contacts->Read(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size())), c.consumed);
        EXPECT_EQ(player->With(charlists::MsgResolveContact).size(), c.asked);
        // No ask is answered in this test, so the lists stay empty even where ids were read.
        for (std::uint32_t list = 0; list < 4; ++list) EXPECT_EQ(contacts->Count(list), 0);
    }
}

TEST_F(Lists, TheServerTellsThePlayerActorListZeroAfterEveryChange) {
    BuildAs(true);
    ASSERT_TRUE(Change(150, 0, 0x11223344));
    ASSERT_TRUE(Change(150, 0, 5));
    ASSERT_TRUE(Change(150, 1, 6));
    ASSERT_TRUE(Change(151, 0, 0x11223344));
    const std::vector<charvalues::SENTMESSAGE> told = player->With(charlists::MsgPlayerAction);
    // Four changes were made, and the one to list 1 sent nothing.
    ASSERT_EQ(told.size(), 3u) << "list 1 is not told";
    // The message has a fixed length: 6 in byte 0, the count in byte 1 and eight id places from
    // byte 4, so 4 + 8 * 4 = 36. Unused places are zero.
    Bytes first(36, 0);
    first[0] = 6;
    first[1] = 1;
    std::memcpy(first.data() + 4, "\x44\x33\x22\x11", 4);
    EXPECT_EQ(told[0].bytes, first);
    Bytes second = first;
    second[1] = 2;
    std::memcpy(second.data() + 8, "\x05\0\0\0", 4);
    EXPECT_EQ(told[1].bytes, second);
    // After the removal, 5 stands in the first place and the place it left is zero again.
    Bytes third(36, 0);
    third[0] = 6;
    third[1] = 1;
    third[4] = 5;
    EXPECT_EQ(told[2].bytes, third) << "the last id took the removed place";
    // Nine asks: the ninth refused, the message still eight ids.
    for (std::int32_t id = 10; id < 20; ++id) Change(150, 0, id);
    const Bytes last = player->With(charlists::MsgPlayerAction).back().bytes;
    EXPECT_EQ(last[1], 8);
    // The list already held 5, so 10 to 16 filled it and the later ids were refused. The eighth
    // place starts at byte 4 + 7 * 4 = 32 and holds 16.
    EXPECT_EQ(charvalues::Get<std::int32_t>(last, 32), 16);
}

TEST_F(Lists, AClientTellsThePlayerActorNothing) {
    BuildAs(false);
    // The client accepts both changes to list 0; only the message to the player actor is left out.
    ASSERT_TRUE(Change(150, 0, 5));
    ASSERT_TRUE(Change(151, 0, 5));
    EXPECT_TRUE(player->With(charlists::MsgPlayerAction).empty());
}

TEST_F(Lists, AShortListMessageChangesNothing) {
    BuildAs(true);
    std::uint8_t add[8] = {150, 0, 1, 0, 5, 0, 0, 0};
    // The block itself is complete and only the stated size is one byte short, so the refusal must
    // come from the size check.
    EXPECT_FALSE(record->ReceiveLocalMessage(150, 7, add));
    EXPECT_EQ(contacts->Count(1), 0);
    ASSERT_TRUE(record->ReceiveLocalMessage(150, 8, add));
    // The id in this block is the one held, so a removal that ignored the size would empty list 1.
    EXPECT_FALSE(record->ReceiveLocalMessage(151, 4, add));
    EXPECT_EQ(Ids(1), (std::vector<std::int32_t>{5}));
    std::uint8_t entry[24] = {149, 0, 1, 0};
    EXPECT_FALSE(record->ReceiveLocalMessage(149, 23, entry));
    std::uint8_t count[3] = {167, 0, 1};
    EXPECT_FALSE(record->ReceiveLocalMessage(167, sizeof count, count));
}

}  // namespace charlists_test
