// The character's local messages about skills, pools, factions, the lists and a few
// values: every id takes exactly its block size (one byte more or less is refused before
// anything is read or written), the answers the interface reads back, and the rules that
// depend on the world's role and on the developer setting for the grants.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "host/commandparser.h"
#include "tests/worldactor/charsys/rulesfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/factionlookups.h"
#include "worldactor/charsys/listcommands.h"
#include "worldactor/charsys/xpforlevel.h"

namespace charmessages_test {

using Bytes = std::vector<std::uint8_t>;
using rulestest::Role;

// The rules differ by role, so most loops over these call MakeIn first and start each role with a
// record of its own.
constexpr Role AllRoles[] = {Role::Offline, Role::Client, Role::Server};

// Names the role for SCOPED_TRACE, so a failure inside a loop tells which role it came from. The
// default branch stands for the server and gives every path a return.
const char* Name(Role role) {
    switch (role) {
    case Role::Offline: return "offline";
    case Role::Client: return "client";
    default: return "server";
    }
}

// Offsets count in bytes from the start of the block. The id fills bytes 0 and 1 where the block
// carries one, so the fields begin at 2 or later.
template <class T>
T At(const Bytes& block, std::size_t offset) {
    return charvalues::Get<T>(block, offset);
}

// T decides how many bytes are written, so callers spell it out: a bare 1000 would go in as an int
// even where the field has two bytes. Nothing checks the range here; the caller keeps offset plus
// sizeof(T) within the block. The copy by bytes also makes an unaligned offset harmless.
template <class T>
void Set(Bytes& block, std::size_t offset, T value) {
    std::memcpy(block.data() + offset, &value, sizeof value);
}

// Each test calls MakeIn before it touches the record, fills a block with Block and Set, passes it
// through Send and reads the answer back from the same block with At.
class Messages : public rulestest::Fixture {
protected:
    // The tables are written here, ahead of the MakeIn calls that load them. Four faction rows
    // give a faction count of 4, so the indexes 0 to 3 exist and the tests use 4 as the first one
    // outside.
    void SetUp() override {
        rulestest::Fixture::SetUp();
        Write("Factions.csv", {{{"EntryId", "1"}}, {{"EntryId", "2"}}, {{"EntryId", "3"}}, {{"EntryId", "4"}}});
        // Experience groups 1, 42 and 7 train skills 2, 3 and 4 one to one.
        testfiles::WriteFile(logs / "definitions" / "CharActions.csv",
                             "EntryId,Enabled,Target,Scale\n1,1,2,1\n7,1,4,1\n10,1,5,1\n42,1,3,1\n");
    }
    // A record of its own in the role, over tables loaded afresh.
    void MakeIn(Role role) {
        // Taken down in the reverse order of their making: the tap is built on the record, and the
        // record holds a pointer to the player.
        list.reset();
        record.reset();
        player.reset();
        // Dropping the loaded tables makes Make read the files again. The check covers the case
        // that none are loaded yet.
        if (Def::HasDatabase()) Def::DestroyDatabase();
        Make(role);
        if (role == Role::Offline) {
            // An offline record begins from the dump the one before left (these tables
            // give no health, so it would begin dead): this one begins new.
            list.reset();
            record.reset();
            std::error_code ignored;
            // The dump has to go before the next constructor runs, since an offline record starts
            // from it. The error_code form does not throw, and a dump that was never written is no
            // failure here.
            std::filesystem::remove(FULLCHARSYSTEM::DumpPath(), ignored);
            record = std::make_unique<FULLCHARSYSTEM>(&context, player.get());
            record->ClearGearAndInventory();
            // The tap is bound to one record, so it is made again once the replacement stands.
            list = std::make_unique<charcmdtest::COMMANDTAP>(*record);
        }
        record->recalcNow = 0;
    }
    // The zero fill matters: tests leave out fields whose wanted value is 0, such as pool 0 or
    // skill 0. A block of one byte, as for 195 or 6100, has no room for the id and carries none.
    Bytes Block(std::uint16_t id, std::size_t size) const {
        Bytes block(size, 0);
        if (size >= 2) std::memcpy(block.data(), &id, 2);
        return block;
    }
    // The block is taken by reference because answers are written into it. The id travels
    // separately, so a block built for one id can be sent under another, and an id overwritten by
    // data does no harm.
    bool Send(std::uint16_t id, Bytes& block) {
        return record->ReceiveLocalMessage(id, static_cast<std::int32_t>(block.size()), block.data());
    }
    // The displayed sympathy message 100 or 188 reports for a faction.
    std::int16_t Sympathy(std::uint16_t id, std::int32_t faction) {
        // The faction index goes in at 4 and the answer comes back as an int16 at 8. The check is
        // an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
        // value.
        Bytes block = Block(id, 12);
        Set<std::int32_t>(block, 4, faction);
        EXPECT_TRUE(Send(id, block)) << id;
        return At<std::int16_t>(block, 8);
    }
    // Experience the record's own gain rules add one to one (no span limit, no malus).
    void PlainGains() {
        // The largest gain sent under these settings is 12 points, far below both the span of
        // 1.0e6 and the next level at 2000000000, so neither can bend the expected numbers.
        for (CS_SKILL& skill : record->skills) {
            skill.xpSpan = 1.0e6f;
            skill.gainFactor = 1.0f;
            skill.nextLevelXp = 2000000000;
        }
        record->xpFactor = 1.0f;
        record->malusEnabled = 0;
    }
    // Builds the smallest record for a loaded item: the type with its low byte first, then the
    // section tag and its one byte of load. Type 0x0123 with load 5 becomes 23 01, the tag, 05.
    // Callers check the result for null before using it.
    CS_BASEITEMDATA* Loaded(std::uint16_t type, std::uint8_t load) {
        const std::uint8_t bytes[] = {static_cast<std::uint8_t>(type & 0xFF), static_cast<std::uint8_t>(type >> 8),
                                      itemrecord::SectionLoad, load};
        return CS_BASEITEMDATA::CreateFromRecord(&context, bytes, sizeof bytes);
    }
};

TEST_F(Messages, EveryIdTakesExactlyItsSizeAndOneByteOffIsRefusedAtOnce) {
    // The answer is a separate column because a right size does not mean true: message 10 accepts
    // its 16 bytes and still returns false.
    struct Case {
        std::uint16_t id;
        std::size_t size;
        bool answer;             // with the exact size and the block below
        std::int32_t at4 = 0;    // an int32 at 4 (an index or a faction)
    };
    // Rows with a fourth value need an index other than 0; message 5, for one, refuses skill 0.
    // All rows run against one server record, so what an earlier message changes is still there
    // for the later ones.
    const Case cases[] = {
        {5, 20, true, 1},     {6, 4, true},       {7, 4, true},       {10, 16, false},     {11, 12, true},
        {12, 36, true, 1},    {13, 20, true, 1},  {14, 12, false},    {137, 12, true},     {138, 24, false},
        {172, 8, true},       {174, 16, true},    {195, 1, true},     {199, 1, true},      {202, 1, true},
        {212, 6, false},      {214, 24, false},   {104, 12, false},   {105, 8, false},     {106, 8, false},
        {107, 8, true},       {147, 20, true},    {194, 20, true},    {100, 12, true, 1},  {188, 12, true, 1},
        {101, 8, true},       {102, 8, true},     {103, 16, true},    {197, 12, true, 1},  {133, 12, false},
        {143, 6, true},       {144, 4, true},     {145, 8, true},     {189, 4, false},     {190, 4, false},
        {149, 24, true},      {150, 8, true, 5},  {151, 8, true, 5},  {167, 4, true},      {168, 16, false},
        {159, 24, true},      {160, 28, true},    {171, 24, true},    {125, 8, true},      {169, 8, true},
        {176, 8, true},       {183, 24, true},    {1412, 40, false},  {6100, 1, false},
    };
    MakeIn(Role::Server);
    ASSERT_EQ(GetFactionCount(), 4);
    for (const Case& c : cases) {
        SCOPED_TRACE("message " + std::to_string(c.id));
        // For the ids that take one byte, the smaller size is 0 and the block is empty, which is
        // why the id is copied in only from two bytes up.
        for (std::size_t size : {c.size - 1, c.size + 1}) {
            // A fill other than zero lets the comparison below notice a handler that writes zeros
            // into a block it refuses.
            Bytes block(size, 0x5A);
            if (size >= 2) std::memcpy(block.data(), &c.id, 2);
            const Bytes before = block;
            EXPECT_FALSE(Send(c.id, block)) << "size " << size;
            EXPECT_EQ(block, before) << "size " << size << ": nothing read or written";
        }
        Bytes block = Block(c.id, c.size);
        // An int32 at offset 4 ends at byte 8, so shorter blocks are left alone; writing it into a
        // block of 4 or 6 bytes would run past the end.
        if (c.size >= 8) Set<std::int32_t>(block, 4, c.at4);
        EXPECT_EQ(Send(c.id, block), c.answer);
    }
    // The block sent for 6100 was a single zero byte, so 0 is the value that message carried.
    EXPECT_EQ(record->logLevel, 0) << "message 6100 with its one byte set the verbosity";
    Bytes block = Block(15, 24);
    EXPECT_FALSE(Send(15, block)) << "an id nobody answers";
}

TEST_F(Messages, SkillsAreReportedWithTheMultiplierAndTheInitialLevelIsOne) {
    for (Role role : AllRoles) {
        SCOPED_TRACE(Name(role));
        MakeIn(role);
        // The test writes to skills[3] directly, so there must be at least four entries, counting
        // the unused entry 0.
        ASSERT_GT(record->skillCount, 3);
        // A main skill begins at level 1, cap 1, value 1.
        Bytes skill = Block(5, 20);
        Set<std::int32_t>(skill, 4, 1);
        ASSERT_TRUE(Send(5, skill));
        EXPECT_EQ(At<std::int32_t>(skill, 8), 1);
        EXPECT_EQ(At<std::int32_t>(skill, 12), 1);
        EXPECT_EQ(At<std::int32_t>(skill, 16), 1);
        Set<std::int32_t>(skill, 4, 0);
        EXPECT_FALSE(Send(5, skill)) << "index 0 is no skill";
        // Valid indexes run from 1 to skillCount - 1, so the count itself is the first one too
        // high.
        Set<std::int32_t>(skill, 4, record->skillCount);
        EXPECT_FALSE(Send(5, skill));

        record->skills[3].level = 40;
        record->skills[3].value = 50.9f;
        record->skills[3].levelCap = 60;
        record->skills[3].xp = 12345;
        record->skills[3].points = 7;
        // One scale serves two answers: message 12 multiplies the skill value by it, and message
        // 172 reports it as it stands.
        record->skillFactorScale = 0.5f;
        Bytes detail = Block(12, 36);
        Set<std::int32_t>(detail, 4, 3);
        ASSERT_TRUE(Send(12, detail));
        EXPECT_EQ(At<std::int32_t>(detail, 8), 40);
        EXPECT_EQ(At<std::int32_t>(detail, 12), 25) << "50.9 x 0.5, truncated";
        EXPECT_EQ(At<std::int32_t>(detail, 16), 60);
        EXPECT_EQ(At<std::int32_t>(detail, 20), 12345);
        // The threshold at 24 follows from the level set above, so it is compared with the same
        // function at level 40 and not with a fixed number.
        EXPECT_EQ(At<std::int32_t>(detail, 24), XpForLevelSigned(40));
        EXPECT_EQ(At<std::int32_t>(detail, 32), 7);

        record->subSkills[1].value = -5.0f;
        record->subSkills[1].points = 12;
        Bytes sub = Block(13, 20);
        Set<std::int32_t>(sub, 4, 1);
        ASSERT_TRUE(Send(13, sub));
        EXPECT_EQ(At<std::int32_t>(sub, 8), 12);
        EXPECT_EQ(At<std::int32_t>(sub, 12), 0) << "a negative effective value is reported as 0";

        Bytes counts = Block(6, 4);
        ASSERT_TRUE(Send(6, counts));
        // The count comes back as a byte at offset 2, straight after the id, which leaves room for
        // it in a block of four bytes.
        EXPECT_EQ(counts[2], record->skillCount);
        Bytes scale = Block(172, 8);
        ASSERT_TRUE(Send(172, scale));
        EXPECT_FLOAT_EQ(At<float>(scale, 4), 0.5f);
    }
}

// Each raise costs the main skill one point. With 3 points, a request for two thousand million
// makes three raises, leaves 0 points and answers false at the fourth. A client changes neither
// number itself.
TEST_F(Messages, RaisingASubSkillStopsAtTheFirstRefusedRaise) {
    constexpr std::int32_t Sub = 1;
    for (Role role : AllRoles) {
        SCOPED_TRACE(Name(role));
        MakeIn(role);
        const std::int32_t main = GetSkillOfSubSkill(Sub);
        // Entry 0 is no skill, so a main skill below 1 would make the index used next meaningless.
        ASSERT_GE(main, 1);
        record->skills[static_cast<std::size_t>(main)].points = 3;
        const std::uint32_t before = record->subSkills[Sub].points;
        Bytes block = Block(14, 12);
        Set<std::uint16_t>(block, 4, Sub);
        Set<std::int32_t>(block, 8, 2000000000);
        // Two thousand million raises of which three are paid: it returns at once.
        EXPECT_FALSE(Send(14, block));
        const bool decides = role != Role::Client;
        EXPECT_EQ(record->subSkills[Sub].points, before + (decides ? 3u : 0u));
        EXPECT_EQ(record->skills[static_cast<std::size_t>(main)].points, decides ? 0 : 3);
        if (role == Role::Offline) continue;
        // A client sends its request although its own values stay as they were, and the server
        // sends one message too. The count asked for does not fit the two bytes on the wire; 1024
        // is 0x0400, sent as 00 04.
        const auto sent = Net(4);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], (Bytes{Sub, 0, 0x00, 0x04})) << "the sub-skill and 1024";
    }
    // One raise asked is one raise made, offline too (where a message to the peer would
    // come straight back into the record).
    for (Role role : AllRoles) {
        SCOPED_TRACE(std::string(Name(role)) + ", one raise");
        MakeIn(role);
        const std::int32_t main = GetSkillOfSubSkill(Sub);
        record->skills[static_cast<std::size_t>(main)].points = 3;
        const std::uint32_t before = record->subSkills[Sub].points;
        Bytes block = Block(14, 12);
        Set<std::uint16_t>(block, 4, Sub);
        Set<std::int32_t>(block, 8, 1);
        // The answer is left unchecked here; this loop is only about the number of raises made.
        Send(14, block);
        EXPECT_EQ(record->subSkills[Sub].points, before + (role == Role::Client ? 0u : 1u));
    }
}

TEST_F(Messages, ActionExperienceGoesToTheSubKindsGroup) {
    struct Case {
        std::int32_t kind, subKind;
        float amount;
        std::int32_t skill;  // the skill trained, 0 for none
        std::uint32_t gain;
    };
    // The skill follows from the experience group through the table written in SetUp. Kind 1 with
    // sub-kind 11 trains skill 3, which only group 42 targets, and sub-kind 15 trains skill 4,
    // which only group 7 targets. Kind 2 with amount 3 gives skill 2 the gain 3 x 4 = 12.
    const Case cases[] = {
        {2, 12, 3.0f, 0, 0},  // sub-kind 12 gives nothing
        {2, 0, 3.0f, 2, 12},  // kind 2 counts four times
        {1, 1, 3.0f, 2, 3},   {1, 11, 5.0f, 3, 5}, {1, 15, 2.0f, 4, 2}, {1, 16, 2.0f, 0, 0},
        {5, 0, 6.0f, 5, 6},   {3, 0, 9.0f, 0, 0},
    };
    for (Role role : AllRoles) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(role)) + " kind " + std::to_string(c.kind) + " sub-kind " +
                         std::to_string(c.subKind));
            // A new record for each case keeps one case's gains out of the next one's numbers.
            MakeIn(role);
            PlainGains();
            std::vector<std::uint32_t> before;
            for (const CS_SKILL& skill : record->skills) before.push_back(skill.xp);
            Bytes block = Block(10, 16);
            Set<std::int32_t>(block, 4, c.kind);
            Set<std::int32_t>(block, 8, c.subKind);
            Set<float>(block, 12, c.amount);
            EXPECT_FALSE(Send(10, block));
            // All the skills are compared, not just the trained one, so experience that lands in a
            // wrong skill is caught too. Entry 0 is skipped because it is no skill.
            for (std::size_t i = 1; i < record->skills.size(); ++i) {
                // A client mirrors: its experience comes from the server.
                const bool trained = role != Role::Client && static_cast<std::int32_t>(i) == c.skill;
                // The subtraction is unsigned: a skill that lost experience would show a huge
                // difference and fail.
                EXPECT_EQ(record->skills[i].xp - before[i], trained ? c.gain : 0u) << "skill " << i;
            }
        }
    }
    // Nothing while dead.
    MakeIn(Role::Server);
    PlainGains();
    record->dead = 1;
    const std::uint32_t before = record->skills[2].xp;
    Bytes block = Block(10, 16);
    Set<std::int32_t>(block, 4, 1);
    Set<float>(block, 12, 3.0f);
    Send(10, block);
    EXPECT_EQ(record->skills[2].xp, before);
}

// The sum is tested before the new amount is added. 1.5 and 1.0 make 2.5; the next 1.0 finds 2.5,
// not past 3, and makes 3.5; the one after finds 3.5, hands it on and starts again at 1.0.
TEST_F(Messages, ActivityAmountsGatherOnTheServerUntilTheyPassThree) {
    auto activity = [this](std::int32_t kind, float amount) {
        Bytes block = Block(10, 16);
        Set<std::int32_t>(block, 4, kind);
        Set<float>(block, 12, amount);
        Send(10, block);
    };
    MakeIn(Role::Server);
    activity(6, 1.5f);
    activity(6, 1.0f);
    EXPECT_EQ(record->activityKind, 6);
    EXPECT_FLOAT_EQ(record->activitySum, 2.5f);
    activity(6, 1.0f);
    EXPECT_FLOAT_EQ(record->activitySum, 3.5f) << "not past 3 before this one";
    activity(6, 1.0f);
    EXPECT_FLOAT_EQ(record->activitySum, 1.0f) << "handed on, then gathered anew";
    activity(13, 0.5f);
    EXPECT_EQ(record->activityKind, 13);
    EXPECT_FLOAT_EQ(record->activitySum, 0.5f) << "another kind hands the last one on";
    for (Role role : {Role::Offline, Role::Client}) {
        SCOPED_TRACE(Name(role));
        MakeIn(role);
        activity(6, 1.0f);
        activity(6, 1.0f);
        // Two amounts of 1.0 would stand at 2.0 if they were gathered; 1.0 shows that the second
        // began anew.
        EXPECT_FLOAT_EQ(record->activitySum, 1.0f) << "without the server role each amount goes on at once";
    }
}

TEST_F(Messages, PoolsChangeWithinZeroAndTheirMaximum) {
    MakeIn(Role::Server);
    record->health = 50.0f;
    record->maxHealth = 150.0f;
    // Byte 2 names the pool and the zero fill leaves it at 0, which is health. 50 - 1000 is held
    // at 0, and the new value is reported at offset 8 although the message returns false.
    Bytes block = Block(104, 12);
    Set<std::int32_t>(block, 4, -1000);
    EXPECT_FALSE(Send(104, block));
    EXPECT_FLOAT_EQ(record->health, 0.0f);
    EXPECT_EQ(At<std::int32_t>(block, 8), 0);
    block[2] = 2;
    Set<std::int32_t>(block, 4, 1000);
    Send(104, block);
    EXPECT_FLOAT_EQ(record->stamina, record->maxStamina);
    EXPECT_EQ(At<std::int32_t>(block, 8), static_cast<std::int32_t>(record->maxStamina));

    const float pools[4] = {record->health, record->psi, record->stamina, record->fourthPool};
    block[2] = 4;
    Set<std::int32_t>(block, 4, 10);
    // A changed pool reports a value of 0 or more, so -7 can only still be there if nothing was
    // written.
    Set<std::int32_t>(block, 8, -7);
    EXPECT_FALSE(Send(104, block));
    EXPECT_EQ(At<std::int32_t>(block, 8), -7) << "pool 4 answers nothing";
    const float after[4] = {record->health, record->psi, record->stamina, record->fourthPool};
    // Exact comparison is right for these floats, since no arithmetic may have touched them.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], pools[i]);

    Bytes pool = Block(107, 8);
    pool[2] = 3;
    ASSERT_TRUE(Send(107, pool));
    // Message 107 reports the pool as an int16 at offset 4, unlike 104 with its int32 at 8.
    EXPECT_EQ(At<std::int16_t>(pool, 4), static_cast<std::int16_t>(record->fourthPool));
    pool[2] = 4;
    EXPECT_FALSE(Send(107, pool));
}

TEST_F(Messages, HealthFromTheServerIsTakenEverywhereButOnTheServer) {
    for (Role role : AllRoles) {
        SCOPED_TRACE(Name(role));
        MakeIn(role);
        Bytes block = Block(194, 20);
        const float values[5] = {200.0f, 90.0f, 30.0f, 40.0f, 20.0f};
        // Five floats of four bytes fill all 20 bytes, the place of the id included; this block
        // has no header. The first is the maximum health and the fourth the torso.
        std::memcpy(block.data(), values, sizeof values);
        EXPECT_TRUE(Send(194, block));
        const bool taken = role != Role::Server;
        // Comparing the outcome with taken checks both directions in one line: the values must
        // arrive offline and on a client, and must not on the server, which still answers true.
        EXPECT_EQ(record->maxHealth == 200.0f, taken);
        EXPECT_EQ(record->healthTorso == 40.0f, taken);
    }
}

TEST_F(Messages, SympathiesAreTheRootsOfTheStoredSquares) {
    MakeIn(Role::Server);
    // The table of faction values has to exist before the test writes into it by index.
    record->EnsureFactionValues();
    ASSERT_EQ(record->factionValues.size(), 4u);
    struct Case {
        float stored;
        std::int16_t shown;
    };
    // The shown value is the signed root of the stored one divided by 10: -40000 gives -200 and so
    // -20, and 1000000 gives 1000 and so 100. 104857600 is 10240 squared and gives 1024, so twice
    // that shows the result being held at 1024 either way.
    for (Case c : {Case{-40000.0f, -20}, Case{1000000.0f, 100}, Case{104857600.0f * 2, 1024},
                   Case{-104857600.0f * 2, -1024}, Case{0.0f, 0}}) {
        record->factionValues[1] = c.stored;
        EXPECT_EQ(Sympathy(100, 1), c.shown) << c.stored;
        EXPECT_EQ(Sympathy(188, 1), c.shown) << c.stored;
    }
    // The forced sympathy stands for the character's own faction, and only in 100.
    record->factionId = 2;
    record->factionValues[2] = 10000.0f;
    record->sympathyForced = true;
    record->sympathy = 250000;
    // The forced 250000 has the root 500 and shows 50, while the stored 10000 has the root 100 and
    // shows 10, so the two sources cannot be confused.
    EXPECT_EQ(Sympathy(100, 2), 50);
    EXPECT_EQ(Sympathy(188, 2), 10);
    record->factionValues[1] = 10000.0f;
    EXPECT_EQ(Sympathy(100, 1), 10) << "another faction reads its stored value";
    record->sympathyForced = false;
    EXPECT_EQ(Sympathy(100, 2), 10);

    Bytes outside = Block(100, 12);
    Set<std::int32_t>(outside, 4, 4);
    EXPECT_FALSE(Send(100, outside));
    Set<std::int32_t>(outside, 4, -1);
    EXPECT_FALSE(Send(188, outside));
}

// Message 197 undoes the root: -50 becomes 500 squared with the sign kept, -250000. For 200 the
// square is 4000000, held at 1000000, which then reads back as 100.
TEST_F(Messages, StoredSympathiesAreSignedSquaresHeldWithinTheRange) {
    for (Role role : AllRoles) {
        SCOPED_TRACE(Name(role));
        MakeIn(role);
        Bytes block = Block(197, 12);
        Set<std::int32_t>(block, 4, 3);
        Set<std::int16_t>(block, 8, -50);
        EXPECT_TRUE(Send(197, block));
        ASSERT_GT(record->factionValues.size(), 3u);
        EXPECT_FLOAT_EQ(record->factionValues[3], -250000.0f);
        EXPECT_EQ(Sympathy(100, 3), -50);
        // 200 would store 4,000,000: held at the limit every other path keeps.
        Set<std::int16_t>(block, 8, 200);
        Send(197, block);
        EXPECT_FLOAT_EQ(record->factionValues[3], 1000000.0f);
        EXPECT_EQ(Sympathy(188, 3), 100);
        Set<std::int32_t>(block, 4, 4);
        // Unlike 100 and 188, this message answers true for a faction outside the table, so only
        // the unchanged size shows that nothing was stored.
        EXPECT_TRUE(Send(197, block));
        EXPECT_EQ(record->factionValues.size(), 4u) << "a faction past the table stores nothing";
    }
}

TEST_F(Messages, TheDeveloperGrantsActOnlyWithTheSetting) {
    COMMANDPARSER parser{nullptr};
    parser.SetVariable("ctrl_giveammo", 1.0);
    context.commandParser = &parser;
    const char name[] = "ctrl_giveammo";
    for (Role role : AllRoles) {
        for (BYTE cheats : {BYTE{0}, BYTE{1}}) {
            SCOPED_TRACE(std::string(Name(role)) + (cheats ? " with" : " without") + " the setting");
            context.charCheats = cheats;
            MakeIn(role);
            record->money = 500;
            CS_BASEITEMDATA* weapon = Loaded(rulestest::Weapon, 5);
            ASSERT_NE(weapon, nullptr);
            ASSERT_EQ(weapon->GetLoad(), 5);
            record->gear[0] = weapon;
            record->activeSlot = 0;
            // The log grows over the rounds. Searching only past its present length keeps a line
            // from an earlier round from counting for this one.
            const std::string logBefore = logs.ErrorLog();

            // This message takes no block and answers false with or without the setting, so the
            // grant shows only in the record: 500 + 2000 = 2500 money, and level 100 in place of
            // 1.
            EXPECT_FALSE(record->ReceiveLocalMessage(111, 0, nullptr));
            EXPECT_EQ(record->money, cheats ? 2500 : 500);
            EXPECT_EQ(record->skills[1].level, cheats ? 100 : 1);
            // sizeof counts the closing zero, so the name arrives whole. The cast is there only
            // because the parameter is not const; the array is const and must not be written to.
            const bool answer = record->ReceiveLocalMessage(10001, sizeof name, const_cast<char*>(name));
            EXPECT_EQ(answer, cheats != 0);
            EXPECT_EQ(weapon->GetLoad(), cheats ? 255 : 5);
            const std::string log = logs.ErrorLog();
            EXPECT_EQ(log.find("dev.charcheats", logBefore.size()) != std::string::npos, cheats == 0);
        }
    }
    // The parser is local to the test while the context lives on in the fixture, so the pointer is
    // cleared before the parser goes out of scope.
    context.commandParser = nullptr;
    context.charCheats = 0;
}

TEST_F(Messages, OtherConsoleVariablesAndAnEmptyHandChangeNothing) {
    COMMANDPARSER parser{nullptr};
    parser.SetVariable("ctrl_giveammo", 0.0);
    context.commandParser = &parser;
    context.charCheats = 1;
    MakeIn(Role::Server);
    CS_BASEITEMDATA* weapon = Loaded(rulestest::Weapon, 5);
    ASSERT_NE(weapon, nullptr);
    record->gear[0] = weapon;
    record->activeSlot = 0;
    char name[] = "ctrl_giveammo";
    EXPECT_TRUE(record->ReceiveLocalMessage(10001, sizeof name, name));
    EXPECT_EQ(weapon->GetLoad(), 5) << "the variable is 0";
    parser.SetVariable("ctrl_giveammo", 1.0);
    // Five bytes reach only as far as "ctrl_", with no closing zero inside the given size.
    EXPECT_TRUE(record->ReceiveLocalMessage(10001, 5, name)) << "a name cut short";
    EXPECT_EQ(weapon->GetLoad(), 5);
    record->activeSlot = charsys::NoActiveSlot;
    EXPECT_TRUE(record->ReceiveLocalMessage(10001, sizeof name, name));
    EXPECT_EQ(weapon->GetLoad(), 5) << "nothing in hand";
    record->activeSlot = 0;
    // With the variable at 1, the whole name and a weapon in hand, the load does change. This
    // shows that each earlier try failed for its own reason and not for a fault in the setup.
    EXPECT_TRUE(record->ReceiveLocalMessage(10001, sizeof name, name));
    EXPECT_EQ(weapon->GetLoad(), 255);
    const auto loads = list->OfType({listcommands::SetItemLoad});
    // A single load command in the whole test also means that the three tries before it queued
    // none.
    ASSERT_EQ(loads.size(), 1u) << "the client's copy follows";
    context.commandParser = nullptr;
    context.charCheats = 0;
}

TEST_F(Messages, ReviveSettlesTheBodyStateOnlyOnTheServer) {
    for (Role role : AllRoles) {
        SCOPED_TRACE(Name(role));
        MakeIn(role);
        std::uint8_t block[4] = {142, 0, 1, 0};
        EXPECT_FALSE(record->ReceiveLocalMessage(142, sizeof block, block));
        const bool server = role == Role::Server;
        // The scale follows the percentage: 57.5 / 100 = 0.575. Offline and on a client both stay
        // full, at 100 and 1.
        EXPECT_FLOAT_EQ(record->bodyStatePercent, server ? 57.5f : 100.0f);
        EXPECT_FLOAT_EQ(record->skillFactorScale, server ? 0.575f : 1.0f);
        EXPECT_EQ(list->OfType({listcommands::CommandAction}).size(), server ? 1u : 0u) << "only a server queues";
    }
}

TEST_F(Messages, DeathEmptiesTheBodyAndPutsTheWeaponAway) {
    MakeIn(Role::Server);
    // The values start away from their cleared state, so the checks below can tell a reset from a
    // field nobody touched.
    record->activeSlot = 3;
    record->activeWeaponType = 7;
    record->drugEnergy = 30.0f;
    EXPECT_TRUE(record->ReceiveLocalMessage(161, 0, nullptr));
    EXPECT_EQ(record->dead, 1);
    EXPECT_EQ(record->healthHead + record->healthTorso + record->healthLegs, 0.0f);
    EXPECT_EQ(record->activeSlot, charsys::NoActiveSlot);
    EXPECT_EQ(record->activeWeaponType, 0);
    EXPECT_EQ(record->drugEnergy, 0.0f);
}

// The block carries two pointers, the first number at 8 and one past the last at 16. A distance of
// four numbers is refused before anything is written; a distance of five is filled with the
// thresholds of ranks 1 to 5. The sixth number stands guard behind the range.
TEST_F(Messages, RankValuesFillExactlyFiveNumbers) {
    MakeIn(Role::Server);
    std::int32_t values[6] = {-1, -1, -1, -1, -1, -1};
    Bytes block = Block(214, 24);
    Set<std::int32_t*>(block, 8, values);
    Set<std::int32_t*>(block, 16, values + 4);
    EXPECT_FALSE(Send(214, block));
    EXPECT_EQ(values[0], -1) << "four numbers are no range";
    Set<std::int32_t*>(block, 16, values + 5);
    EXPECT_TRUE(Send(214, block));
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(values[i - 1], static_cast<std::int32_t>(record->WocXpThreshold(i))) << i;
    EXPECT_EQ(values[5], -1);
}

TEST_F(Messages, TheFirstEightOfListZeroAreSearchedForAnId) {
    MakeIn(Role::Server);
    CS_CONTACTLISTS* lists = record->GetContactLists();
    ASSERT_NE(lists, nullptr);
    for (std::int32_t id : {11, 12, 13}) ASSERT_TRUE(lists->Add(0, id));
    Bytes block = Block(168, 16);
    // 12 is the second entry of the list, so finding it takes more than a look at the first.
    Set<std::int32_t>(block, 4, 12);
    EXPECT_TRUE(Send(168, block));
    Set<std::int32_t>(block, 4, 14);
    EXPECT_FALSE(Send(168, block));

    Bytes count = Block(144, 4);
    std::uint8_t add[6] = {143, 0, 2, 0, 1, 0};  // station 2 of world 1
    record->ReceiveLocalMessage(143, sizeof add, add);
    ASSERT_TRUE(Send(144, count));
    const std::uint16_t points = At<std::uint16_t>(count, 2);
    EXPECT_EQ(points, static_cast<std::uint16_t>(record->GetRespawnPoints()->Count()));
    Bytes entry = Block(145, 8);
    Set<std::uint16_t>(entry, 2, 40);
    // The filler shows that the 0 read afterwards was written by the message and was not simply
    // there already.
    Set<std::uint16_t>(entry, 4, 0xEEEE);
    EXPECT_TRUE(Send(145, entry));
    EXPECT_EQ(At<std::uint16_t>(entry, 4), 0) << "out of range reads 0";
}

TEST_F(Messages, EffectEntriesInTheTargetRangeFillTheCapacityInWholeEntries) {
    MakeIn(Role::Server);
    // The range in message 159 is matched against the effect's id, 2001, with both ends included,
    // and not against the ids 1002 and 1003 of its entries.
    auto* effect = new CS_TEMPEFFECT(1, 2, 30.0f, 0, 0);
    effect->SetEffectId(2001);
    effect->SetEntry(0, 1, 5.5f, 1002);
    effect->SetEntry(1, 2, -3.0f, 1003);
    record->tempEffects.push_back(effect);  // the record's from here
    // An entry takes 8 bytes, so there is room for three while the effect has two; the third place
    // keeps its filler and shows any write too far.
    std::array<std::uint8_t, 24> out{};
    out.fill(0xEE);
    struct Case {
        std::int16_t lowest, highest;
        std::int32_t capacity, written;
    };
    // Only whole entries are written: a capacity of 12 holds one and reports 8, while 24 holds
    // both and reports 16. A range that misses the effect or a capacity of 0 reports 0 and still
    // answers true.
    for (Case c : {Case{2000, 2002, 12, 8}, Case{2001, 2001, 24, 16}, Case{3000, 3001, 24, 0}, Case{2000, 2002, 0, 0}}) {
        Bytes block = Block(159, 24);
        Set<std::int16_t>(block, 2, c.lowest);
        Set<std::int16_t>(block, 4, c.highest);
        Set<std::int32_t>(block, 8, c.capacity);
        Set<std::uint8_t*>(block, 16, out.data());
        EXPECT_TRUE(Send(159, block));
        EXPECT_EQ(At<std::int32_t>(block, 12), c.written) << c.lowest << "-" << c.highest << " in " << c.capacity;
    }
    // The cases share one buffer. What is read here was left by the second case, the only one that
    // wrote both entries, as the two after it wrote nothing. An entry has its id at 0, a byte at 2
    // and its value as a float at 4.
    EXPECT_EQ(charvalues::Get<std::uint16_t>(Bytes(out.begin(), out.end()), 0), 1002);
    EXPECT_EQ(out[2], 1);
    EXPECT_FLOAT_EQ(charvalues::Get<float>(Bytes(out.begin(), out.end()), 4), 5.5f);
    EXPECT_EQ(charvalues::Get<std::uint16_t>(Bytes(out.begin(), out.end()), 8), 1003);
    EXPECT_EQ(out[16], 0xEE) << "nothing past two entries";
}

TEST_F(Messages, GrantedExperienceIsShownOnAClientAndAddedOnTheServer) {
    testfiles::WriteFile(logs / "Language" / "en" / "Text.ini",
                         "MISC\nset 5 \"%i experience.\" ;\nset 13 \"%i experience in %s.\" ;\n");
    for (Role role : {Role::Client, Role::Offline}) {
        SCOPED_TRACE(Name(role));
        MakeIn(role);
        player->texts.clear();  // these tables carry nothing, so a new record starts overloaded
        Bytes block = Block(137, 12);
        Set<std::int32_t>(block, 8, 40);
        EXPECT_TRUE(Send(137, block));
        // With skill 0 in the block the first message used text 5, without a name; a skill number
        // selects text 13, which names the skill.
        Set<std::int32_t>(block, 4, 2);
        EXPECT_TRUE(Send(137, block));
        EXPECT_EQ(player->texts, (std::vector<std::string>{"40 experience.", "40 experience in Dexterity."}));
        EXPECT_EQ(record->skills[2].xp, 0u) << "only the server adds it";
    }
    MakeIn(Role::Server);
    Bytes block = Block(137, 12);
    Set<std::int32_t>(block, 4, 2);
    Set<std::int32_t>(block, 8, 500);
    EXPECT_TRUE(Send(137, block));
    EXPECT_EQ(record->skills[2].xp, 500u);
    EXPECT_EQ(record->skills[3].xp, 0u);
    // On the server skill 0 stands for all skills. Each gains 25, so skill 2 goes from 500 to 525
    // and the others from 0 to 25.
    Set<std::int32_t>(block, 4, 0);
    Set<std::int32_t>(block, 8, 25);
    Send(137, block);
    for (std::int32_t skill = 1; skill < record->skillCount; ++skill)
        EXPECT_EQ(record->skills[static_cast<std::size_t>(skill)].xp, skill == 2 ? 525u : 25u) << skill;
    // A loss past nothing leaves nothing, not the highest experience there is.
    Set<std::int32_t>(block, 4, 3);
    // Skill 3 has 25 here. 25 - 1000 in unsigned 32-bit numbers would wrap round to 4294966321, so
    // the loss has to be held at 0.
    Set<std::int32_t>(block, 8, -1000);
    Send(137, block);
    EXPECT_EQ(record->skills[3].xp, 0u);
    EXPECT_TRUE(player->texts.empty());
}

}  // namespace charmessages_test
