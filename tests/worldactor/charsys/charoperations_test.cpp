// The character operations of local message 183 and the faction values, flags and
// gender they share, on the installed sample's record in each role: blocks are built
// at the offsets callers use, the player keeps what the record tells it, the sender
// what it sends, and the command list is read back as the client would take it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tests/support/charauthority.h"
#include "tests/support/charcommands.h"
#include "tests/support/recordingsender.h"
#include "tests/worldactor/charsys/charsysfixture.h"
#include "tests/worldactor/charsys/charvaluesfixture.h"
#include "worldactor/charsys/basemission.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charoperations.h"
#include "worldactor/charsys/factionlookups.h"
#include "worldactor/charsys/listcommands.h"

namespace {

using charsystest::Role;
using Bytes = std::vector<std::uint8_t>;

const char* RoleName(Role role) { return role == Role::Offline ? "offline" : role == Role::Client ? "client" : "server"; }

// A block at the byte offsets callers use.
struct BLOCK {
    // The block starts zeroed, so a field that no caller filled reads as 0, and a byte that an
    // operation should leave alone can be checked against 0.
    explicit BLOCK(std::size_t size) : bytes(size, 0) {}
    // T sets the width written, so callers name it: Put<std::uint16_t>(0, 2) fills bytes 0 and 1.
    // The copy works at unaligned offsets. The caller must keep at + sizeof(T) within the block,
    // as nothing here checks it. Returning the block lets several fields be set in one chain.
    template <class T>
    BLOCK& Put(std::size_t at, T value) {
        std::memcpy(bytes.data() + at, &value, sizeof value);
        return *this;
    }
    // The counterpart of Put with the same precondition: the field must end within the block. T
    // has to match the width the operation writes, or neighbouring bytes get mixed into the value.
    template <class T>
    T Get(std::size_t at) const {
        T value{};
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    }
    Bytes bytes;
};

// Holds one record with its player, a tap on its command list and a sender that stands behind the
// session manager. A test calls Build for the role it wants, sends operations with Op, then looks
// at the record's fields and at what Told, Sent and the tap collected.
class Operations : public charsystest::SampleRecord {
protected:
    // Teardown runs against the order of Build: the tap refers to the record and the record was
    // given the player's pointer, so the user goes before what it uses. The session manager is
    // cleared because it may point at this fixture's own sender, while the context belongs to the
    // base class.
    void TearDown() override {
        tap.reset();
        record.reset();
        player.reset();
        context.sessionManager = nullptr;
        SampleRecord::TearDown();
    }
    // May be called again within a test, which is how the loops over roles work; the old tap,
    // record and player are dropped first. Role and session manager are set before the record is
    // made, so construction already runs under the role asked for. Offline has no session manager,
    // so the sender gets nothing there.
    void Build(Role role) {
        tap.reset();
        record.reset();
        player.reset();
        charsystest::SetRole(context, role);
        context.effectsOn = 1;
        context.sessionManager = role == Role::Offline ? nullptr : &sender;
        player = std::make_unique<charvalues::Player>(&context);
        record = std::make_unique<FULLCHARSYSTEM>(&context, player.get());
        tap = std::make_unique<charcmdtest::COMMANDTAP>(*record);
        // From here to the end of Build, whatever construction queued, told or sent is thrown
        // away, so the counts in the tests cover just the operations they run themselves.
        tap->Clear();
        player->messages.clear();
        player->texts.clear();
        sender.sent.clear();
    }
    // Message 183: {u16 183, u16 kind at 2, block at 8, u32 its size at 16}.
    bool Op(std::uint16_t kind, BLOCK* block, std::int32_t size = 24, std::int32_t blockSize = -1) {
        // The buffer is larger than the 24 bytes of a proper message, so the tests can pass a size
        // of 25 and still stay within memory the message owns.
        std::uint8_t message[32] = {};
        const std::uint16_t id = 183;
        std::memcpy(message, &id, 2);
        std::memcpy(message + 2, &kind, 2);
        std::uint8_t* data = block ? block->bytes.data() : nullptr;
        std::memcpy(message + 8, &data, sizeof data);
        const auto bytes = static_cast<std::uint32_t>(blockSize >= 0 ? blockSize : block ? block->bytes.size() : 0);
        std::memcpy(message + 16, &bytes, 4);
        return record->ReceiveLocalMessage(183, size, message);
    }
    // The bodies of the character messages of a type the sender was given.
    std::vector<Bytes> Sent(std::uint8_t type) const {
        // The length is tested before bytes 3 and 4 are read, so shorter messages are passed over.
        // The returned bodies start after the type byte, so index 0 is the first byte of the
        // payload.
        std::vector<Bytes> out;
        for (const testsupport::SentMessage& m : sender.sent)
            if (m.bytes.size() >= 5 && m.bytes[3] == 37 && m.bytes[4] == type) out.emplace_back(m.bytes.begin() + 5, m.bytes.end());
        return out;
    }
    // Copies the bodies, so the result stays usable after a test clears the player's messages.
    std::vector<Bytes> Told(std::uint32_t code) const {
        std::vector<Bytes> out;
        for (const charvalues::SENTMESSAGE& m : player->With(code)) out.push_back(m.bytes);
        return out;
    }
    // The appearance notices (8004) of one kind: {kind, ...}.
    std::vector<Bytes> Appearance(std::uint8_t kind) const {
        // The kind byte stays in the result, unlike the type in Sent, so an expected notice begins
        // with it: {2, 0} is kind 2 with the value 0.
        std::vector<Bytes> out;
        for (const Bytes& b : Told(8004))
            if (!b.empty() && b[0] == kind) out.push_back(b);
        return out;
    }
    // Skill values whose sum makes the skill level given (sum / 5).
    void SkillLevel(float level) {
        // The other skills go to zero first, so that skill 1 alone carries the sum: level 35 gives
        // 175, and 175 / 5 is 35 again. Entry 0 is left as it is.
        for (std::size_t i = 1; i < record->skills.size(); ++i) record->skills[i].value = 0.0f;
        record->skills[1].value = level * 5.0f;
    }
    // Replaces the whole flag set, so an empty list clears it. Bit n lands in byte n / 8 at
    // position n % 8: {56, 57, 58} gives byte 7 the value 0x07, which is why the tests on stages
    // look at charFlags[7].
    void Bits(std::initializer_list<int> bits) {
        record->charFlags = {};
        for (int bit : bits) record->charFlags[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(1u << (bit % 8));
    }

    // Declared before the record, and so destroyed after it, because the context's session manager
    // points here while a record of the client or server role is alive.
    testsupport::RecordingSender sender;
    // Owned here; the record only gets the raw pointer, so the player has to outlive it.
    std::unique_ptr<charvalues::Player> player;
    std::unique_ptr<FULLCHARSYSTEM> record;
    // Bound to the current record by reference, so it has to be renewed whenever the record is.
    std::unique_ptr<charcmdtest::COMMANDTAP> tap;
};

TEST_F(Operations, TheMessageIsTwentyFourBytesAndEveryKindGetsTheBlockItReads) {
    Build(Role::Server);
    BLOCK world(4);
    record->boundWorldId = 77;
    // The length must match exactly: one byte less and one byte more are both refused, and the
    // marker 77 must not reach the block until the size is right.
    EXPECT_FALSE(Op(16, &world, 23));
    EXPECT_FALSE(Op(16, &world, 25));
    EXPECT_EQ(world.Get<std::int32_t>(0), 0) << "a refused message writes nothing";
    EXPECT_TRUE(Op(16, &world, 24));
    EXPECT_EQ(world.Get<std::int32_t>(0), 77);

    // Each kind's least block: the end of its last field at the Part's offsets.
    const struct {
        std::uint16_t kind;
        std::size_t size;
    } kinds[] = {{1, 8},  {2, 32}, {3, 8},  {4, 10}, {6, 5},  {7, 5},  {8, 9},  {9, 9},  {10, 3}, {11, 9}, {12, 1}, {13, 1},
                 {14, 6}, {15, 2}, {16, 4}, {17, 4}, {18, 5}, {19, 8}, {20, 2}, {23, 2}, {25, 1}, {27, 1}, {29, 3}};
    for (const auto& k : kinds) {
        SCOPED_TRACE("kind " + std::to_string(k.kind));
        const charoperations::OPERATION* row = charoperations::Find(k.kind);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->blockSize, k.size);
        BLOCK shorter(k.size);
        // The 0xA5 pattern makes any written byte visible, even a written zero.
        shorter.bytes.assign(k.size, 0xA5);
        // The declared size is one byte short while the buffer really holds k.size bytes. The
        // refusal must therefore come from the declared size, and a stray write would land in the
        // test's own block, where the next check finds it.
        EXPECT_FALSE(Op(k.kind, &shorter, 24, static_cast<std::int32_t>(k.size - 1)));
        EXPECT_EQ(shorter.bytes, Bytes(k.size, 0xA5)) << "nothing written into a block too small";
        EXPECT_FALSE(Op(k.kind, nullptr, 24, static_cast<std::int32_t>(k.size))) << "a missing block";
    }
    // The kinds that read no block, and those that do nothing at all.
    for (std::uint16_t kind : {5, 21, 22, 24, 26, 28, 0, 30, 183, 65535}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        // True means that the message was accepted, not that something was done: kinds 0, 30 and
        // 65535 are answered the same way as kind 5. Callers can't use the return value to learn
        // whether a kind exists; Find gives null for that.
        EXPECT_TRUE(Op(kind, nullptr));
    }
    EXPECT_EQ(charoperations::Find(0), nullptr);
    EXPECT_EQ(charoperations::Find(30), nullptr);
}

TEST_F(Operations, TheRankStageCheckAnswersItsCodesInOrder) {
    Build(Role::Server);
    // A case is the record's state, the faction and stage asked for, and the expected answer. In
    // these rows ready is 1 exactly where the code is 0. The stage n bit is 56 + n, so stage 3
    // wants 56, 57 and 58 set and 59 still clear.
    struct Case {
        const char* name;
        std::uint16_t faction;
        std::uint8_t stage;
        std::initializer_list<int> bits;
        std::uint32_t factionFlags;
        bool pendingMission;
        float skillLevel;
        std::int32_t code;
        std::uint8_t ready;
    } cases[] = {
        {"stage 0 at level 10", 2, 0, {}, 0, false, 10, 0, 1},
        {"stage 0 at level 9", 2, 0, {}, 0, false, 9, -5, 0},
        {"stage 3 after 0-2 at level 35", 2, 3, {56, 57, 58}, 0, false, 35, 0, 1},
        {"stage 6 needs 200", 2, 6, {56, 57, 58, 59, 60, 61}, 0, false, 127, -5, 0},
        {"faction 0", 0, 0, {}, 0, false, 10, -1, 0},
        {"not the own faction", 3, 0, {}, 0, false, 10, -1, 0},
        {"faction 40", 40, 0, {}, 0, false, 10, -1, 0},
        {"track already done", 2, 0, {}, 1u << 2, false, 10, -2, 0},
        {"a mission pending", 2, 0, {}, 0, true, 10, -6, 0},
        {"an earlier stage missing", 2, 2, {56}, 0, false, 30, -3, 0},
        {"the stage already done", 2, 1, {56, 57}, 0, false, 20, -4, 0},
        // Past the seven thresholds and into bits past 63: refused, not read.
        {"stage 7", 2, 7, {56, 57, 58, 59, 60, 61, 62}, 0, false, 127, -1, 0},
        {"stage 8", 2, 8, {56, 57, 58, 59, 60, 61, 62, 63}, 0, false, 127, -1, 0},
        {"stage 255", 2, 255, {}, 0, false, 127, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record stays in faction 2 throughout, so the rows that ask for 0, 3 or 40 are
        // refused with -1 because they don't name the own faction or lie out of range.
        record->factionId = 2;
        record->factionFlags = c.factionFlags;
        Bits(c.bits);
        SkillLevel(c.skillLevel);
        // A mission made from an empty record is enough here, since the answer -6 needs no more
        // than the pointer being set.
        if (c.pendingMission) record->activeMission = new CS_BASEMISSION(&context, std::span<const std::byte>{});
        BLOCK block(12);
        // Faction at 0, stage at 2, then the two answer fields, code at 4 and ready at 8. Both are
        // filled with values that no row expects, so an answer that was never written would fail.
        // The block is 12 bytes long though the fields end at 9, which leaves room to notice a
        // write past them.
        block.Put<std::uint16_t>(0, c.faction).Put<std::uint8_t>(2, c.stage).Put<std::int32_t>(4, 99).Put<std::uint8_t>(8, 9);
        ASSERT_TRUE(Op(9, &block));
        EXPECT_EQ(block.Get<std::int32_t>(4), c.code);
        EXPECT_EQ(block.Get<std::uint8_t>(8), c.ready);
        EXPECT_EQ(block.Get<std::uint8_t>(9), 0) << "nothing past the block's fields";
        // The test made the mission, so it releases it and clears the pointer. Otherwise the next
        // case would find a mission pending and the record would keep a pointer to a released one.
        if (record->activeMission) {
            record->activeMission->Release();
            record->activeMission = nullptr;
        }
    }
}

TEST_F(Operations, CompletingStageFiveCompletesTheTrackAndTellsTheServersPlayer) {
    for (Role role : {Role::Offline, Role::Client, Role::Server}) {
        SCOPED_TRACE(RoleName(role));
        Build(role);
        record->factionId = 2;
        record->factionFlags = 0;
        // Bits 62 and 63 lie beyond the stage being completed. They are set to show that the whole
        // of byte 7 is cleared once the track is done, not just the stages up to five.
        Bits({56, 57, 62, 63});
        BLOCK block(3);
        block.Put<std::uint16_t>(0, 2).Put<std::uint8_t>(2, 5);
        ASSERT_TRUE(Op(10, &block));
        EXPECT_EQ(record->factionFlags, 1u << 2);
        EXPECT_EQ(record->charFlags[7], 0) << "the stages start again";
        const auto told = Told(8013);
        ASSERT_EQ(told.size(), role == Role::Server ? 1u : 0u);
        if (!told.empty()) {
            // The body ends in three values: the record's faction 2, then 1 because that faction's
            // track is done, then 0 because not all the tracks are.
            EXPECT_EQ(told[0], (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 255, 2, 1, 0}));
        }
    }
}

TEST_F(Operations, AStageShortOfTheTrackSetsItsBitsAndClearsACompletedTrack) {
    Build(Role::Server);
    record->factionId = 2;
    // Starts from 0x90, so the operation has to do both halves of its work: stage 2 sets bits 56
    // to 58 and drops 60 and 63, which gives 0x07.
    Bits({60, 63});
    BLOCK block(3);
    block.Put<std::uint16_t>(0, 2).Put<std::uint8_t>(2, 2);
    ASSERT_TRUE(Op(10, &block));
    EXPECT_EQ(record->charFlags[7], 0x07) << "bits 56-58 set, 59-63 cleared";
    EXPECT_TRUE(Told(8013).empty()) << "no track was completed or lost";

    // The same operation again, now with track 2 recorded as done. Falling back to stage 2 takes
    // that bit away and leaves track 5 alone: 36 becomes 32. The notice follows the change of the
    // flag word, as the first call, which changed none of it, told nothing.
    record->factionFlags = (1u << 2) | (1u << 5);
    ASSERT_TRUE(Op(10, &block));
    EXPECT_EQ(record->factionFlags, 1u << 5);
    EXPECT_EQ(Told(8013).size(), 1u);

    // Not the own faction, faction 0 or past the flag word, or a stage past 7: nothing.
    const struct {
        std::uint16_t faction;
        std::uint8_t stage;
    } refused[] = {{3, 1}, {0, 1}, {32, 1}, {40, 1}, {2, 8}};
    for (const auto& r : refused) {
        // The record is put into the faction asked for, except in the row for faction 3. Thus 0,
        // 32 and 40 are refused for their range and not merely because the record belongs
        // elsewhere.
        record->factionId = static_cast<std::uint8_t>(r.faction == 3 ? 2 : r.faction);
        Bits({});
        BLOCK other(3);
        other.Put<std::uint16_t>(0, r.faction).Put<std::uint8_t>(2, r.stage);
        ASSERT_TRUE(Op(10, &other));
        EXPECT_EQ(record->charFlags[7], 0) << r.faction << " " << int{r.stage};
        EXPECT_EQ(record->factionFlags, 1u << 5);
    }
}

TEST_F(Operations, FlagBitsOutsideZeroToSixtyThreeAndModelBytesPastTwoChangeNothing) {
    for (Role role : {Role::Offline, Role::Server}) {
        SCOPED_TRACE(RoleName(role));
        Build(role);
        record->charFlags = {};
        // Bit 64 would be byte 8, the first one past the eight flag bytes, and a negative bit
        // would index before them. Both operations must check the range before they work out a
        // byte.
        for (std::int32_t bit : {64, -1, 1000, std::numeric_limits<std::int32_t>::min()}) {
            BLOCK set(5);
            set.Put<std::int32_t>(0, bit).Put<std::uint8_t>(4, 1);
            ASSERT_TRUE(Op(7, &set));
            BLOCK test(5);
            // The answer is preset to 7, so the 0 expected below proves that a bit out of range is
            // answered and not just ignored.
            test.Put<std::int32_t>(0, bit).Put<std::uint8_t>(4, 7);
            ASSERT_TRUE(Op(6, &test));
            EXPECT_EQ(test.Get<std::uint8_t>(4), 0) << bit;
        }
        EXPECT_EQ(record->charFlags, (std::array<std::uint8_t, 8>{}));
        EXPECT_TRUE(Sent(29).empty());

        BLOCK set(5);
        // The highest valid bit: 63 / 8 is byte 7 and 63 % 8 is position 7, hence 0x80.
        set.Put<std::int32_t>(0, 63).Put<std::uint8_t>(4, 1);
        ASSERT_TRUE(Op(7, &set));
        EXPECT_EQ(record->charFlags[7], 0x80);
        BLOCK test(5);
        test.Put<std::int32_t>(0, 63);
        ASSERT_TRUE(Op(6, &test));
        EXPECT_EQ(test.Get<std::uint8_t>(4), 1);
        // The changed byte goes to the other side: {u16 byte index, u8 its value}.
        if (role == Role::Server) {
            ASSERT_EQ(Sent(29).size(), 1u);
            EXPECT_EQ(Sent(29)[0], (Bytes{7, 0, 0x80}));
        } else {
            EXPECT_EQ(record->flagTable[7], 0x80) << "offline the record is its own other side";
        }

        record->modelParts = {11, 12, 13};
        record->modelBytes = {1, 2, 3};
        // Index 3 is the first past the three model bytes. Neither the record nor the player may
        // notice it, while index 2 just below works and is told.
        BLOCK past(2);
        past.Put<std::uint8_t>(0, 3).Put<std::uint8_t>(1, 9);
        ASSERT_TRUE(Op(15, &past));
        EXPECT_EQ(record->modelBytes, (std::array<std::uint8_t, 3>{1, 2, 3}));
        EXPECT_TRUE(Appearance(6).empty());
        BLOCK last(2);
        last.Put<std::uint8_t>(0, 2).Put<std::uint8_t>(1, 9);
        ASSERT_TRUE(Op(15, &last));
        EXPECT_EQ(record->modelBytes, (std::array<std::uint8_t, 3>{1, 2, 9}));
        const auto told = Appearance(6);
        ASSERT_EQ(told.size(), 1u);
        // The notice carries the whole appearance, not just the changed byte: the three parts as
        // 16-bit values with the low byte first, then the three model bytes, then zeros up to 18
        // bytes.
        EXPECT_EQ(told[0], (Bytes{6, 0, 11, 0, 12, 0, 13, 0, 1, 2, 9, 0, 0, 0, 0, 0, 0, 0}));
    }
}

TEST_F(Operations, FactionsPastTheFlagWordOrTheTableChangeNothingAndAnswerZero) {
    Build(Role::Server);
    const std::int32_t count = GetFactionCount();
    ASSERT_GT(count, 3);
    // With every bit set, a faction that reads as not done can only have been turned away by the
    // range check, not by its own bit.
    record->factionFlags = 0xFFFFFFFFu;
    record->factionId = 1;
    record->sympathy = 5;
    for (std::int32_t faction : {40, count, 255}) {
        SCOPED_TRACE(faction);
        BLOCK done(8);
        done.Put<std::uint8_t>(0, static_cast<std::uint8_t>(faction)).Put<std::uint8_t>(4, 9);
        ASSERT_TRUE(Op(18, &done));
        // The flag word has 32 bits, and shifting by 32 or more is undefined in C++, so larger ids
        // answer 0 without a shift. The faction count may itself be below 32; then its bit is read
        // and gives 1, although the faction isn't in the table and can't be joined.
        EXPECT_EQ(done.Get<std::uint8_t>(4), faction < 32 ? 1 : 0);

        BLOCK force(8);
        // A forced value for an unknown faction must not get halfway: the id, the forced faction,
        // the forced switch and the plain sympathy are checked one by one below.
        force.Put<std::uint8_t>(0, static_cast<std::uint8_t>(faction)).Put<std::int32_t>(4, 250000);
        ASSERT_TRUE(Op(1, &force));
        BLOCK change(1);
        change.Put<std::uint8_t>(0, static_cast<std::uint8_t>(faction));
        ASSERT_TRUE(Op(13, &change));
        EXPECT_EQ(record->factionId, 1);
        EXPECT_EQ(record->forcedFaction, 0);
        EXPECT_FALSE(record->sympathyForced);
        EXPECT_EQ(record->sympathy, 5);
    }
    EXPECT_TRUE(tap->OfType({listcommands::FractionAction}).empty());
    EXPECT_TRUE(Told(8013).empty());

    // A faction id past the word (a record read with one) tells its track as not done.
    record->factionId = 40;
    record->SendFactionFlags();
    const auto told = Told(8013);
    ASSERT_EQ(told.size(), 1u);
    // The own track reads 0 because id 40 has no bit in the word, while the last byte is 1 because
    // the word still has all its bits set.
    EXPECT_EQ(told[0], (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 255, 40, 0, 1}));
}

TEST_F(Operations, AllTracksDoneNeedsFactionsOneToFifteenButSevenTwelveAndThirteen) {
    Build(Role::Server);
    record->factionId = 0;
    // Twelve factions count, so the word becomes 0xCF7E. Building it from the exact set shows that
    // the three left out aren't needed; taking bit 15 away again shows that a single missing one
    // is enough to turn the answer to 0.
    std::uint32_t flags = 0;
    for (int f = 1; f <= 15; ++f)
        if (f != 7 && f != 12 && f != 13) flags |= 1u << f;
    record->factionFlags = flags;
    record->SendFactionFlags();
    record->factionFlags = flags & ~(1u << 15);
    record->SendFactionFlags();
    const auto told = Told(8013);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 255, 0, 0, 1})) << "faction 0 has no track of its own";
    EXPECT_EQ(told[1][7], 0);
    // The same call in the other two roles tells nothing: this notice is the server's alone.
    for (Role role : {Role::Offline, Role::Client}) {
        Build(role);
        record->SendFactionFlags();
        EXPECT_TRUE(Told(8013).empty()) << RoleName(role);
    }
}

TEST_F(Operations, AForcedFactionAnswersItsForcedSympathyUntilCleared) {
    for (Role role : {Role::Client, Role::Server}) {
        SCOPED_TRACE(RoleName(role));
        Build(role);
        record->factionId = 1;
        record->malusEnabled = 1;
        record->recordKind = 250;
        // Read before the operation, because the summary reports this stored value at offset 28
        // while the faction is forced, and 0 once the force is cleared.
        const float stored = record->factionValues[2];
        BLOCK force(8);
        force.Put<std::uint8_t>(0, 2).Put<std::int32_t>(4, 250000);
        ASSERT_TRUE(Op(1, &force));
        EXPECT_TRUE(record->sympathyForced);
        EXPECT_EQ(record->forcedFaction, 2);
        EXPECT_EQ(record->factionId, 2);
        const auto duel = Appearance(2);
        ASSERT_EQ(duel.size(), 1u);
        // The notice has the duel switch in its second byte; 0 is off.
        EXPECT_EQ(duel[0], (Bytes{2, 0})) << "fights against players are switched off";
        if (role == Role::Server) {
            ASSERT_EQ(Sent(21).size(), 1u) << "the text goes to the client";
            EXPECT_EQ(Sent(21)[0][0], 6);
            EXPECT_EQ(Sent(21)[0][1], 89);
        } else {
            ASSERT_EQ(player->texts.size(), 1u);
            EXPECT_NE(player->texts[0].find("fights against other players are off"), std::string::npos);
        }
        EXPECT_EQ(Told(8013).size(), role == Role::Server ? 1u : 0u);

        BLOCK sympathy(8);
        // Asks about faction 3 although faction 2 is the forced one. While the force lasts, the
        // forced 250000 is the answer for a different faction too.
        sympathy.Put<std::uint8_t>(0, 3);
        ASSERT_TRUE(Op(3, &sympathy));
        EXPECT_EQ(sympathy.Get<std::int32_t>(4), 250000);
        BLOCK summary(32);
        // Filled with a pattern instead of zeros, so that gaps between the summary's fields can be
        // told from fields written as 0. Byte 12 is such a gap.
        summary.bytes.assign(32, 0xEE);
        record->money = 1234;
        record->skillLevel = 17;
        record->spiritlight = 140;
        ASSERT_TRUE(Op(2, &summary));
        EXPECT_EQ(summary.Get<std::int32_t>(0), 1234);
        EXPECT_EQ(summary.Get<std::uint8_t>(4), 17);
        EXPECT_EQ(summary.Get<std::int32_t>(8), 140);
        EXPECT_EQ(summary.Get<std::uint8_t>(12), 0xEE) << "between the fields nothing is written";
        EXPECT_EQ(summary.Get<std::int32_t>(28), static_cast<std::int32_t>(stored));

        BLOCK change(1);
        change.Put<std::uint8_t>(0, 3);
        ASSERT_TRUE(Op(13, &change));
        EXPECT_EQ(record->factionId, 2) << "no change while forced";

        // Clearing takes the forced value away but doesn't bring back faction 1: the record is
        // still in faction 2 at the end of the test.
        ASSERT_TRUE(Op(22, nullptr));
        EXPECT_FALSE(record->sympathyForced);
        ASSERT_TRUE(Op(3, &sympathy));
        // The same block is sent again with faction 3 still at offset 0. Now the record's own
        // value for that faction comes back, cut to a whole number.
        EXPECT_EQ(sympathy.Get<std::int32_t>(4), static_cast<std::int32_t>(record->factionValues[3]));
        ASSERT_TRUE(Op(2, &summary));
        EXPECT_EQ(summary.Get<std::int32_t>(28), 0);

        // Faction 0 only sets the value.
        BLOCK zero(8);
        // The faction byte is left at the block's initial 0. Only the plain sympathy takes the
        // value; no force starts and the record keeps its faction.
        zero.Put<std::int32_t>(4, -9);
        ASSERT_TRUE(Op(1, &zero));
        EXPECT_EQ(record->sympathy, -9);
        EXPECT_FALSE(record->sympathyForced);
        EXPECT_EQ(record->factionId, 2);
    }
}

TEST_F(Operations, TheZoneOperationTellsTheDuelSwitchOffTheServer) {
    for (Role role : {Role::Offline, Role::Client, Role::Server}) {
        for (std::int32_t mode : {0, 2}) {
            SCOPED_TRACE(std::string(RoleName(role)) + " mode " + std::to_string(mode));
            Build(role);
            context.renderMode = mode;
            record->malusEnabled = 0;
            // Run once with the duel flag off to show that it silences the notice. After that both
            // kinds run with the flag on, and together they may tell the player once.
            ASSERT_TRUE(Op(5, nullptr));
            EXPECT_TRUE(Appearance(2).empty()) << "without the duel flag";
            record->malusEnabled = 1;
            ASSERT_TRUE(Op(5, nullptr));
            ASSERT_TRUE(Op(26, nullptr));
            const auto told = Appearance(2);
            ASSERT_EQ(told.size(), role == Role::Server ? 0u : 1u);
            if (!told.empty()) {
                // The switch follows the render mode: mode 2 gives 0, off, and mode 0 gives 1, on.
                EXPECT_EQ(told[0], (Bytes{2, static_cast<std::uint8_t>(mode == 2 ? 0 : 1)}));
            }
        }
    }
    // Build doesn't set the render mode, so the last value of the loop would otherwise stay in the
    // context.
    context.renderMode = 0;
}

TEST_F(Operations, AFactionChangeClearsTheStagesAndIsQueuedOnTheServer) {
    for (Role role : {Role::Offline, Role::Client, Role::Server}) {
        SCOPED_TRACE(RoleName(role));
        Build(role);
        record->factionId = 1;
        // Bits 56 and 57 are stages of the old faction and must go; bit 3 sits in byte 0 as 0x08
        // and has nothing to do with stages, so it must survive.
        Bits({56, 57, 3});
        BLOCK change(1);
        change.Put<std::uint8_t>(0, 3);
        ASSERT_TRUE(Op(13, &change));
        EXPECT_EQ(record->factionId, 3);
        EXPECT_EQ(record->charFlags[7], 0);
        EXPECT_EQ(record->charFlags[0], 0x08) << "the other flags stay";
        const auto queued = tap->OfType({listcommands::FractionAction});
        ASSERT_EQ(queued.size(), role == Role::Server ? 1u : 0u);
        if (!queued.empty()) {
            // The command starts with the action number 4, followed by the new faction.
            EXPECT_EQ(queued[0].U8(0), 4);
            EXPECT_EQ(queued[0].U8(1), 3);
        }
        EXPECT_EQ(Told(8013).size(), role == Role::Server ? 1u : 0u);
        ASSERT_TRUE(Op(13, &change));
        EXPECT_EQ(tap->OfType({listcommands::FractionAction}).size(), queued.size()) << "the own faction again: nothing";
    }
}

// Adds a record that can just afford one rank: level 1, exactly two million, exactly the needed
// experience, and one token each in the inventory and in the gear. Each refusal test then spoils
// one of these, so the answer points to that one condition.
class WocPurchase : public Operations {
protected:
    // Calls Build itself, so it replaces the record of an earlier round. A test changes the record
    // afterwards, not before, as this sets all the purchase conditions anew.
    void Ready(Role role) {
        Build(role);
        record->charClass = 20;  // class 0: WoC kinds 1, 2 and 4
        record->wocSkill = 2;
        record->wocLevel = 1;
        record->money = 2000000;
        // The level is set before the threshold is asked for. Tests that raise the level ask again
        // after the change and store the new result.
        record->skills[2].xp = record->WocXpThreshold(-1);
        // The count before insertion is the index the token is put at, and it is kept so that the
        // tests can find that entry later.
        tokenIndex = record->inventoryCount;
        ASSERT_TRUE(record->PutInventoryItem(tokenIndex, 0, 0, Token(), false));
        // Looks for the first free gear slot from 0 up to 8, as the sample may already wear
        // something: with slots 0 and 1 taken the token goes to 2. The check after the loop makes
        // sure that no worn item is overwritten.
        tokenSlot = 0;
        while (tokenSlot < 9 && record->gear[static_cast<std::size_t>(tokenSlot)]) ++tokenSlot;
        ASSERT_EQ(record->gear[static_cast<std::size_t>(tokenSlot)], nullptr);
        record->gear[static_cast<std::size_t>(tokenSlot)] = Token();
        // Placing the tokens may itself queue or tell something, so the collections are emptied
        // again after the setup.
        tap->Clear();
        player->messages.clear();
        sender.sent.clear();
    }
    // Makes a new item on each call. The inventory and the gear need separate ones, since a
    // purchase removes both.
    CS_BASEITEMDATA* Token() { return CS_BASEITEMDATA::CreateNewItem(&context, charoperations::WocToken, 0, 0, 0); }
    // The result comes back in byte 1 of the block and not as the return value: a refused purchase
    // is still an accepted message. The preset 99 makes sure that a result was really written.
    std::uint8_t Buy(std::uint8_t skill) {
        BLOCK block(2);
        block.Put<std::uint8_t>(0, skill).Put<std::uint8_t>(1, 99);
        EXPECT_TRUE(Op(20, &block));
        return block.Get<std::uint8_t>(1);
    }
    // Money, rank and both tokens where they were; nothing queued or told.
    void ExpectUnchanged(std::int32_t money, std::uint8_t level) {
        EXPECT_EQ(record->money, money);
        EXPECT_EQ(record->wocLevel, level);
        // The index is checked first, because a purchase that wrongly shortened the inventory
        // would make the next line read past its end.
        ASSERT_LT(static_cast<std::size_t>(tokenIndex), record->inventory.size());
        EXPECT_NE(record->inventory[static_cast<std::size_t>(tokenIndex)].item, nullptr) << "the token stays where it was";
        EXPECT_NE(record->gear[static_cast<std::size_t>(tokenSlot)], nullptr);
        EXPECT_TRUE(tap->Taken().empty());
        EXPECT_TRUE(Told(8025).empty());
    }
    // Index of the token in the inventory, set by Ready.
    std::int32_t tokenIndex = 0;
    // Gear slot of the second token, set by Ready.
    std::int32_t tokenSlot = 0;
};

TEST_F(WocPurchase, ARankPaysTwoMillionAndTheTokensAndIsTold) {
    for (Role role : {Role::Offline, Role::Server}) {
        SCOPED_TRACE(RoleName(role));
        Ready(role);
        // Taken after the tokens are in place, so the comparison below shows that giving them up
        // never makes the load grow.
        const float before = record->load;
        EXPECT_EQ(Buy(2), charoperations::WocDone);
        EXPECT_EQ(record->money, 0);
        EXPECT_EQ(record->wocSkill, 2);
        EXPECT_EQ(record->wocLevel, 2);
        EXPECT_EQ(record->inventory[static_cast<std::size_t>(tokenIndex)].item, nullptr);
        EXPECT_EQ(record->gear[static_cast<std::size_t>(tokenSlot)], nullptr);
        EXPECT_LE(record->load, before);
        const auto told = Told(8025);
        ASSERT_EQ(told.size(), 1u);
        // Skill 2 at its new level 2, in the last two bytes. Going from level 1 to 2 used up both
        // tokens, one from each place.
        EXPECT_EQ(told[0], (Bytes{23, 0, 2, 2}));
        if (role == Role::Server) {
            // The client follows: both tokens removed, the money set, the rank sent.
            const auto removed = tap->OfType({listcommands::RemoveItem});
            ASSERT_EQ(removed.size(), 2u);
            // The first byte names the place the item left: 3 goes with the inventory index and 2
            // with the gear slot. The inventory is emptied before the gear.
            EXPECT_EQ(removed[0].U8(0), 3);
            EXPECT_EQ(removed[0].U16(1), tokenIndex);
            EXPECT_EQ(removed[1].U8(0), 2);
            EXPECT_EQ(removed[1].U16(1), tokenSlot);
            const auto money = tap->OfType({listcommands::SetMoney});
            ASSERT_EQ(money.size(), 1u);
            EXPECT_EQ(money[0].I32(0), 0);
            ASSERT_EQ(Sent(40).size(), 1u);
            EXPECT_EQ(Sent(40)[0], (Bytes{2, 2}));
        } else {
            // Without a session the record takes the sent skill and level into its own table,
            // which stands in for the other side.
            EXPECT_EQ(record->statusBytes, (std::array<std::uint8_t, 2>{2, 2}));
        }
    }
}

TEST_F(WocPurchase, WhatStopsAPurchaseChangesNothing) {
    // The setup runs on a record that could buy, and changes only what the case is about. The
    // lambdas capture nothing, so they fit into a plain function pointer. Where skill 3 or 200 is
    // asked for, the chosen skill is cleared first; otherwise the refusal could come from the
    // choice of skill 2.
    struct Case {
        const char* name;
        std::uint8_t skill;
        void (*setup)(FULLCHARSYSTEM&);
        std::uint8_t result;
    } cases[] = {
        {"money 1,999,999", 2, [](FULLCHARSYSTEM& r) { r.money = 1999999; }, charoperations::WocNoMoney},
        {"another WoC skill chosen", 4, [](FULLCHARSYSTEM&) {}, charoperations::WocNotAllowed},
        {"a kind the profession has not", 3, [](FULLCHARSYSTEM& r) { r.wocSkill = 0; }, charoperations::WocNotAllowed},
        {"level 10", 2, [](FULLCHARSYSTEM& r) { r.wocLevel = 10; }, charoperations::WocNotAllowed},
        {"no main skill", 200, [](FULLCHARSYSTEM& r) { r.wocSkill = 0; }, charoperations::WocNotAllowed},
        {"too little experience", 2, [](FULLCHARSYSTEM& r) { r.skills[2].xp = r.WocXpThreshold(-1) - 1; },
         charoperations::WocNoExperience},
        // Level 2 needs three tokens; the two there stay where they are.
        {"too few tokens", 2, [](FULLCHARSYSTEM& r) { r.wocLevel = 2; r.skills[2].xp = r.WocXpThreshold(-1); },
         charoperations::WocNoTokens},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ready(Role::Server);
        c.setup(*record);
        // Read after the setup, since some cases change the money or the level on purpose. What
        // the purchase must leave alone is the state just before it.
        const std::int32_t money = record->money;
        const std::uint8_t level = record->wocLevel;
        EXPECT_EQ(Buy(c.skill), c.result);
        ExpectUnchanged(money, level);
    }
}

TEST_F(WocPurchase, TooFewTokensInAFullInventoryLoseNone) {
    Ready(Role::Server);
    // The inventory holds as many entries as it can: a token taken out could not go back.
    for (int i = 0; i < charsys::MaxInventoryEntries; ++i) {
        CS_BASEITEMDATA* filler = CS_BASEITEMDATA::CreateNewItem(&context, 2, 0, 0, 0);
        // Fills up until the record refuses. A refused filler still belongs to the test, so it is
        // deleted here.
        if (!record->PutInventoryItem(record->inventoryCount, 255, 255, filler, false)) {
            delete filler;
            break;
        }
    }
    // Confirms that the inventory really is full: the last accepted entry leaves the count one
    // below the constant.
    ASSERT_EQ(record->inventoryCount, charsys::MaxInventoryEntries - 1);
    // At level 2 the price is three tokens and two are there. The tokens have to be counted before
    // one is taken, as a full inventory has no room to put one back.
    record->wocLevel = 2;
    record->skills[2].xp = record->WocXpThreshold(-1);
    tap->Clear();
    const std::int32_t entries = record->inventoryCount;
    EXPECT_EQ(Buy(2), charoperations::WocNoTokens);
    EXPECT_EQ(record->inventoryCount, entries);
    EXPECT_NE(record->inventory[static_cast<std::size_t>(tokenIndex)].item, nullptr);
    EXPECT_EQ(record->inventory[static_cast<std::size_t>(tokenIndex)].item->GetType(), charoperations::WocToken);
    EXPECT_NE(record->gear[static_cast<std::size_t>(tokenSlot)], nullptr);
    // The client mustn't hear of a removal either, or its inventory would differ from the
    // server's.
    EXPECT_TRUE(tap->OfType({listcommands::RemoveItem, listcommands::RemoveItemCnt, listcommands::SetMoney}).empty());
}

TEST_F(WocPurchase, AClientLeavesThePurchaseToTheServer) {
    Ready(Role::Client);
    // The client gets the done result at once, yet nothing on it changes and nothing is queued.
    // The result therefore doesn't tell a client that the rank was bought.
    EXPECT_EQ(Buy(2), charoperations::WocDone);
    ExpectUnchanged(2000000, 1);
}

TEST_F(Operations, TheWocResetAndSetAreTheAuthoritysAndStayInRange) {
    for (Role role : {Role::Offline, Role::Client, Role::Server}) {
        SCOPED_TRACE(RoleName(role));
        Build(role);
        record->wocSkill = 4;
        record->wocLevel = 3;
        ASSERT_TRUE(Op(28, nullptr));
        const bool authority = role != Role::Client;
        EXPECT_EQ(record->wocLevel, authority ? 0 : 3);
        const auto reset = Told(8025);
        // The reset tells one notice for each skill from 1 to 5, each with level 0, and not just
        // one for the chosen skill 4. On a client the level stays at 3 and nothing is told.
        ASSERT_EQ(reset.size(), authority ? 5u : 0u);
        for (std::size_t i = 0; i < reset.size(); ++i)
            EXPECT_EQ(reset[i], (Bytes{23, 0, static_cast<std::uint8_t>(i + 1), 0}));
        EXPECT_EQ(Sent(40).size(), role == Role::Server ? 5u : 0u);
        player->messages.clear();
        ASSERT_TRUE(Op(28, nullptr));
        EXPECT_TRUE(Told(8025).empty()) << "at level 0 there is nothing to reset";

        BLOCK set(3);
        set.Put<std::uint8_t>(0, 1).Put<std::uint8_t>(1, 6).Put<std::uint8_t>(2, 9);
        ASSERT_TRUE(Op(29, &set));
        // Byte 2 is the answer, preset to 9: 1 if the values were taken, 0 if not. A client
        // answers 0 and keeps its own.
        EXPECT_EQ(set.Get<std::uint8_t>(2), authority ? 1 : 0);
        if (authority) {
            EXPECT_EQ(record->wocSkill, 1);
            EXPECT_EQ(record->wocLevel, 6);
            EXPECT_EQ(Told(8025).back(), (Bytes{23, 0, 1, 6}));
        }
        // Level 11 is one above the highest, and 250 is no WoC skill. The level before is 6 with
        // authority and 3 on the client, so neither 11 nor 1 can be there by chance.
        for (auto [skill, level] : {std::pair<std::uint8_t, std::uint8_t>{1, 11}, {250, 1}}) {
            BLOCK bad(3);
            bad.Put<std::uint8_t>(0, skill).Put<std::uint8_t>(1, level).Put<std::uint8_t>(2, 9);
            ASSERT_TRUE(Op(29, &bad));
            EXPECT_EQ(bad.Get<std::uint8_t>(2), 0) << int{skill} << " " << int{level};
            EXPECT_NE(record->wocLevel, level);
        }
    }
}

TEST_F(Operations, TheRecordsValuesAnswerAndChangeThroughTheirKinds) {
    Build(Role::Server);
    BLOCK model(9);
    model.Put<std::uint16_t>(0, 101).Put<std::uint16_t>(2, 111).Put<std::uint16_t>(4, 121);
    model.Put<std::uint8_t>(6, 4).Put<std::uint8_t>(7, 5).Put<std::uint8_t>(8, 6);
    ASSERT_TRUE(Op(11, &model));
    EXPECT_EQ(record->modelParts, (std::array<std::uint16_t, 3>{101, 111, 121}));
    EXPECT_EQ(record->modelBytes, (std::array<std::uint8_t, 3>{4, 5, 6}));
    // Setting and asking use the same nine-byte layout, so the whole blocks can be compared.
    BLOCK asked(9);
    ASSERT_TRUE(Op(8, &asked));
    EXPECT_EQ(asked.bytes, model.bytes);

    BLOCK world(4);
    world.Put<std::int32_t>(0, 4006);
    ASSERT_TRUE(Op(17, &world));
    EXPECT_EQ(record->boundWorldId, 4006);

    // The fractions show how the values become whole numbers: they are cut towards zero, so -3.5
    // gives -3 and not -4. Selector 0 reads the first pool and 1 the second; other selectors
    // answer 0.
    record->healAccumulator = 12.9f;
    record->regenValue = -3.5f;
    for (auto [which, value] : {std::pair<std::int32_t, std::int32_t>{0, 12}, {1, -3}, {2, 0}, {-1, 0}}) {
        BLOCK pool(8);
        pool.Put<std::int32_t>(0, which).Put<std::int32_t>(4, 77);
        ASSERT_TRUE(Op(19, &pool));
        EXPECT_EQ(pool.Get<std::int32_t>(4), value) << which;
    }

    record->charClass = 3;  // class 2
    BLOCK profession(2);
    ASSERT_TRUE(Op(23, &profession));
    EXPECT_EQ(profession.bytes, (Bytes{3, 2}));
    record->charClass = 99;
    // The block still holds the earlier answer {3, 2}, so the 255 must be written and can't be
    // left over.
    ASSERT_TRUE(Op(23, &profession));
    EXPECT_EQ(profession.bytes, (Bytes{99, 255})) << "no profession row";

    player->messages.clear();
    BLOCK rank(1);
    rank.Put<std::uint8_t>(0, 7);
    ASSERT_TRUE(Op(12, &rank));
    EXPECT_EQ(record->forcedCombatRank, 7);
    EXPECT_EQ(record->combatRank, 7);
    const auto told = Appearance(4);
    ASSERT_FALSE(told.empty());
    // The last notice counts, since the operation may tell more than one. It pairs the skill level
    // with the new rank.
    EXPECT_EQ(told.back(), (Bytes{4, record->skillLevel, 7}));
}

// ---- faction values

TEST_F(Operations, NewFactionsStartAtTheirDefaultSympathySquared) {
    Build(Role::Server);
    const std::int32_t count = GetFactionCount();
    ASSERT_EQ(record->factionValueCount, count);
    for (std::int32_t f = 0; f < count; ++f) {
        BYTE affected = 0;
        std::uint32_t start = 0;
        const bool known = GetFactionAttributes(f, &affected, &start) != 0;
        // The table hands out the default as unsigned; going through the signed type keeps a
        // negative one negative. Multiplying by the absolute value then squares it without losing
        // the sign: 10 becomes 100 and then 10000, while -5 would become -50 and then -2500.
        const float shown = static_cast<float>(static_cast<std::int32_t>(start)) * 10.0f;
        const float expected = known ? shown * std::fabs(shown) : 0.0f;
        EXPECT_FLOAT_EQ(record->factionValues[static_cast<std::size_t>(f)], expected) << f;
    }
    EXPECT_FLOAT_EQ(record->factionValues[1], 10000.0f) << "the sample's sympathy 10";
    // The reference holds what the other side is taken to know. Starting out equal means that
    // there is nothing to send yet.
    EXPECT_EQ(record->factionReference, record->factionValues);

    // A shorter record grows again, keeping what it held.
    record->factionValues.resize(2);
    record->factionValues[1] = -77.0f;
    // Only the missing entries are filled: the -77 survives, while faction 2 gets its default of
    // 10000 again. The reference must grow along, as both are read with the same index.
    record->EnsureFactionValues();
    ASSERT_EQ(record->factionValues.size(), static_cast<std::size_t>(count));
    EXPECT_FLOAT_EQ(record->factionValues[1], -77.0f);
    EXPECT_FLOAT_EQ(record->factionValues[2], 10000.0f);
    EXPECT_EQ(record->factionReference.size(), record->factionValues.size());
}

TEST_F(Operations, SmallFactionChangesStayOnTheServerUntilTheyPassOneHundred) {
    testsupport::CHARAUTHORITY authority(7, nullptr);
    charcmdtest::COMMANDTAP sent(authority.Record());
    Build(Role::Client);
    FULLCHARSYSTEM& server = authority.Record();
    const float start = server.factionValues[2];
    // Both sides start from the same value, so the client's later value shows exactly what the
    // command brought.
    record->factionValues[2] = start;

    server.SetFactionValue(2, start + 100.0f);
    EXPECT_FLOAT_EQ(server.factionValues[2], start + 100.0f);
    EXPECT_TRUE(sent.OfType({listcommands::SetFractionValue}).empty()) << "a change of 100 stays local";
    // The distance is measured from the last value sent, not from the previous one. This step is
    // only 1, but it is 101 from the reference, so it is sent. Otherwise many small changes could
    // add up without the client ever hearing of them.
    server.SetFactionValue(2, start + 101.0f);
    const auto queued = sent.OfType({listcommands::SetFractionValue});
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].U8(0), 2);
    EXPECT_FLOAT_EQ(queued[0].F32(1), start + 101.0f);
    EXPECT_FLOAT_EQ(server.factionReference[2], start + 101.0f);
    sent.ApplyTo(*record);
    EXPECT_FLOAT_EQ(record->factionValues[2], start + 101.0f) << "the client hears the sum";

    // The reference moved to start + 101 with the command, so going back to start + 50 is a change
    // of 51 and stays local.
    server.SetFactionValue(2, start + 50.0f);
    EXPECT_EQ(sent.OfType({listcommands::SetFractionValue}).size(), 1u) << "51 back from what was sent: local";
}

TEST_F(Operations, ARecordReadIsWhatTheClientHoldsSoOnlyLaterChangesAreSent) {
    Build(Role::Server);
    record->factionValues[2] = 50000.0f;
    std::vector<std::uint8_t> saved(charsys::DumpLimit);
    const std::int32_t length = record->WriteCharacterRecord(saved.data(), static_cast<std::int32_t>(saved.size()));
    ASSERT_GT(length, 0);
    // A fresh record, so that 50000 can only have come from the saved bytes.
    Build(Role::Server);
    ASSERT_EQ(record->ReadCharacterRecord(saved.data(), length), length);
    ASSERT_FLOAT_EQ(record->factionValues[2], 50000.0f);
    EXPECT_EQ(record->factionReference, record->factionValues);
    tap->Clear();
    // 50050 is 50 away from the value read, so nothing is sent; 49899 below is 101 away and is.
    // Had the reference kept the default of 10000, the first change would already have been sent.
    record->SetFactionValue(2, 50050.0f);
    EXPECT_TRUE(tap->OfType({listcommands::SetFractionValue}).empty());
    record->SetFactionValue(2, 49899.0f);
    EXPECT_EQ(tap->OfType({listcommands::SetFractionValue}).size(), 1u);
}

TEST_F(Operations, FactionZeroRaisesItsHighestAndTheSpiritLightWhereTheRecordDecides) {
    for (Role role : {Role::Offline, Role::Client, Role::Server}) {
        SCOPED_TRACE(RoleName(role));
        Build(role);
        record->factionValues[0] = 0.0f;
        record->factionReference[0] = 0.0f;
        record->highestFaction0 = 1000.0f;
        record->spiritlight = 128;
        record->SetFactionValue(0, 5000000.0f);
        EXPECT_FLOAT_EQ(record->factionValues[0], 1000000.0f) << "held at the value range";
        // Only the server raises the highest value and queues the command. The light notice also
        // comes offline, so the two effects are decided by different roles.
        EXPECT_FLOAT_EQ(record->highestFaction0, role == Role::Server ? 1000000.0f : 1000.0f);
        EXPECT_EQ(tap->OfType({listcommands::SetFractionValue}).size(), role == Role::Server ? 1u : 0u);
        const auto light = Appearance(3);
        if (role == Role::Client) {
            EXPECT_TRUE(light.empty());
        } else {
            ASSERT_EQ(light.size(), 1u);
            EXPECT_EQ(light[0], (Bytes{3, 228})) << "sqrt(1000000) / 10 + 128";
        }
        // Values that aren't finite are refused, since NaN compares false with both limits and a
        // plain range check could let it through.
        record->SetFactionValue(0, std::numeric_limits<float>::quiet_NaN());
        record->SetFactionValue(0, std::numeric_limits<float>::infinity());
        EXPECT_FLOAT_EQ(record->factionValues[0], 1000000.0f) << "a value that is not finite is refused";
        // One past the last faction and one before the first: the calls have to return without
        // touching either array.
        record->SetFactionValue(record->factionValueCount, 5.0f);
        record->SetFactionValue(-1, 5.0f);
    }
}

TEST_F(Operations, ACommandedFactionValueShowsTheChangeBySize) {
    struct Case {
        std::int32_t faction;
        // Amounts are written as squares because the stored value is the squared sympathy, and the
        // texts follow the difference of the roots: 500 to 507 shows nothing, 508 shows a little,
        // 550 a plain rise and 600 a great one. A minus in front keeps the sign, so 100 to -100 is
        // a fall of 200.
        float from, to;
        const char* text;  // null: none shown
    } cases[] = {
        {2, 500.0f * 500.0f, 550.0f * 550.0f, "Your standing with Free Traders rises."},
        {2, 500.0f * 500.0f, 507.0f * 507.0f, nullptr},
        {2, 500.0f * 500.0f, 508.0f * 508.0f, "Your standing with Free Traders rises a little."},
        {2, 500.0f * 500.0f, 600.0f * 600.0f, "Your standing with Free Traders rises greatly."},
        {3, 100.0f * 100.0f, -100.0f * 100.0f, "Your standing with Tech Union falls greatly."},
        {3, 100.0f * 100.0f, 40.0f * 40.0f, "Your standing with Tech Union falls."},
        {1, 0.0f, -10.0f * 10.0f, "Your standing with City Guard falls a little."},
        {0, 0.0f, 100.0f * 100.0f, "Your spirit light grows much brighter."},
        {0, 0.0f, -60.0f * 60.0f, "Your spirit light dims."},
    };
    for (Role role : {Role::Offline, Role::Client}) {
        // One record serves all the rows, so each row sets its own starting value and empties the
        // texts before the command.
        Build(role);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(RoleName(role)) + " faction " + std::to_string(c.faction) + " to " + std::to_string(c.to));
            player->texts.clear();
            record->factionValues[static_cast<std::size_t>(c.faction)] = c.from;
            record->ApplyFactionValueCommand(c.faction, c.to);
            EXPECT_FLOAT_EQ(record->factionValues[static_cast<std::size_t>(c.faction)], c.to);
            if (c.text) {
                ASSERT_EQ(player->texts.size(), 1u);
                EXPECT_EQ(player->texts[0], c.text);
            } else {
                EXPECT_TRUE(player->texts.empty());
            }
        }
    }
    Build(Role::Server);
    // The default differs from the commanded value, so an accepted command would show here.
    const float held = record->factionValues[2];
    record->ApplyFactionValueCommand(2, 550.0f * 550.0f);
    EXPECT_FLOAT_EQ(record->factionValues[2], held) << "the server decides its values itself";
    Build(Role::Client);
    const std::vector<float> before = record->factionValues;
    // A command can carry an index that this record doesn't have. Neither the first index past the
    // end nor -1 may change a value or write outside the array.
    record->ApplyFactionValueCommand(record->factionValueCount, 1.0f);
    record->ApplyFactionValueCommand(-1, 1.0f);
    EXPECT_EQ(record->factionValues, before);
}

TEST_F(Operations, TheServersCommandReachesTheClientsScreenAsText301) {
    testsupport::CHARAUTHORITY authority(7, nullptr);
    charcmdtest::COMMANDTAP sent(authority.Record());
    Build(Role::Client);
    FULLCHARSYSTEM& server = authority.Record();
    // The reference is set along with the value; the step to 302500 is then 52500 from what was
    // sent and well over the 100 that would stay local.
    server.factionValues[2] = server.factionReference[2] = 250000.0f;
    record->factionValues[2] = 250000.0f;
    server.SetFactionValue(2, 302500.0f);
    ASSERT_EQ(sent.OfType({listcommands::SetFractionValue}).size(), 1u);
    sent.ApplyTo(*record);
    EXPECT_FLOAT_EQ(record->factionValues[2], 302500.0f);
    // 250000 is 500 squared and 302500 is 550 squared, so the client sees the text for a rise of
    // 50.
    ASSERT_EQ(player->texts.size(), 1u);
    EXPECT_EQ(player->texts[0], "Your standing with Free Traders rises.");
}

// ---- over tables of a test's own: missions of both kinds, figure rows

class OwnTables : public charvalues::Fixture {
protected:
    // The byte buffer ends with this function, so the mission must take what it needs while it is
    // being constructed.
    CS_MISSION* Mission(std::uint32_t id, std::uint32_t definition) {
        CS_MISSIONRECORD made;
        made.missionId = id;
        made.definitionId = definition;
        const auto bytes = made.ToBytes();
        return new CS_BASEMISSION(&context, std::span<const std::byte>(bytes));
    }
    // An empty entry shows up as 0 rather than being skipped, so a hole left in the list would
    // fail the comparison.
    std::vector<std::uint32_t> Ids() const {
        std::vector<std::uint32_t> out;
        for (const CS_MISSION* m : record->missions) out.push_back(m ? m->GetId() : 0);
        return out;
    }
};

TEST_F(OwnTables, AMissionRecordReplacesTheFirstMissionOfKindTwo) {
    // Definition 8 has source type 1 and definition 9 source type 2. The table is written before
    // Build, so that the record works over it.
    Write("MissionBases.csv", {{{"EntryId", "8"}, {"SourceType", "1"}}, {{"EntryId", "9"}, {"SourceType", "2"}}});
    Build();
    // Missions 2 and 3 are both of type 2, and 2 comes first, so the order decides which of them
    // is replaced.
    record->missions = {Mission(1, 8), Mission(2, 9), Mission(3, 9)};
    auto replace = [&](std::uint32_t id, bool withRecord) {
        CS_MISSIONRECORD made;
        made.missionId = id;
        // New missions use definition 8, which is of type 1. They can't be picked as the one to
        // replace in a later call.
        made.definitionId = 8;
        const auto bytes = made.ToBytes();
        // {record pointer, u16 length at 8}
        std::uint8_t block[10] = {};
        const std::byte* at = bytes.data();
        std::memcpy(block, &at, sizeof at);
        // The pointer stays set in both cases; a length of 0 alone means that there is no record.
        const std::uint16_t length = withRecord ? static_cast<std::uint16_t>(bytes.size()) : 0;
        std::memcpy(block + 8, &length, 2);
        std::uint8_t message[24] = {183, 0, 4, 0};
        std::uint8_t* pointer = block;
        const std::uint32_t size = sizeof block;
        std::memcpy(message + 8, &pointer, sizeof pointer);
        std::memcpy(message + 16, &size, 4);
        return record->ReceiveLocalMessage(183, sizeof message, message);
    };
    ASSERT_TRUE(replace(4, true));
    // Mission 2 goes and 4 is added at the end, not in the freed place.
    EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{1, 3, 4}));
    ASSERT_TRUE(replace(3, true));
    EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{1, 3, 4})) << "a listed id: the new one goes, nothing else changes";
    ASSERT_TRUE(replace(5, false));
    // Mission 3 is now the first of type 2, so it goes, and nothing is added.
    EXPECT_EQ(Ids(), (std::vector<std::uint32_t>{1, 4})) << "no record: only the replaced one goes";
}

// ---- gender: the sample's figure rows and rows of a test's own

TEST_F(Operations, TheGenderOperationsAnswerTheRecomputedGender) {
    Build(Role::Client);
    record->genderOverride = 3;
    // The stored gender is stale on purpose: the answer 0 can only come from working it out again
    // from the override 3.
    record->gender = 1;
    BLOCK gender(1);
    gender.Put<std::uint8_t>(0, 9);
    ASSERT_TRUE(Op(25, &gender));
    EXPECT_EQ(gender.Get<std::uint8_t>(0), 0) << "override 3";
    record->genderOverride = -1;
    BLOCK parts(6);
    parts.Put<std::uint16_t>(0, 101);  // the sample's rows 2000, 2002, 2004 and 2006
    ASSERT_TRUE(Op(14, &parts));
    EXPECT_EQ(record->modelParts[0], 101);
    // Part 101 is found first in row 2000 and an even row gives 1; part 102 is found first in
    // 2001, which is odd and gives 0.
    EXPECT_EQ(record->gender, 1u);
    parts.Put<std::uint16_t>(0, 102);  // first in row 2001
    ASSERT_TRUE(Op(14, &parts));
    ASSERT_TRUE(Op(27, &gender));
    EXPECT_EQ(gender.Get<std::uint8_t>(0), 0);
}

TEST_F(OwnTables, TheFirstRowListingModelPartOneDecides) {
    // Model 7 only in row 2003, 8 in 2004 and 2005, 9 nowhere; 6 in a row outside 2000-2007.
    testfiles::WriteFile(logs / "definitions" / "ModelTextures.csv",
                         "EntryId,Enabled,HeadTexturesOrModels,TorsoTexturesOrModels,LegTexturesOrModels\n"
                         "1999,1,\"{6}\",,\n2000,1,\"{1, 2}\",\"{7}\",\n2001,1,\"{3}\",,\n2003,1,\"{4, 7}\",,\n"
                         "2004,1,\"{8}\",,\n2005,1,\"{8}\",,\n2008,1,\"{6}\",,\n");
    Build();
    // An override from 0 to 3 decides by itself: even gives 1 and odd gives 0, whatever the part.
    // A negative one, -5 as well as -1, leaves it to the first row listing the part among its
    // heads. Part 7 is also a torso in row 2000, yet 2003 decides and gives 0. Part 8 takes 2004
    // over 2005, and parts found in none of these rows give 1.
    const struct {
        std::int32_t override;
        std::uint16_t part;
        std::uint32_t gender;
    } cases[] = {{3, 7, 0}, {2, 7, 1}, {0, 3, 1}, {1, 8, 0}, {-1, 7, 0}, {-1, 8, 1}, {-1, 3, 0},
                 {-1, 1, 1}, {-1, 9, 1}, {-1, 6, 1}, {-5, 7, 0}};
    for (const auto& c : cases) {
        record->genderOverride = c.override;
        record->modelParts[0] = c.part;
        // 7 is no gender, so a case in which nothing was written can't pass.
        record->gender = 7;
        record->UpdateGender();
        EXPECT_EQ(record->gender, c.gender) << "override " << c.override << " part " << c.part;
    }
}

}  // namespace
