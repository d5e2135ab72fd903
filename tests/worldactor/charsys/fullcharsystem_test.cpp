/*
 * Builds character records in the offline, client and server roles and checks what each role sets
 * up, answers, sends and keeps on disk. Most tests get their record from the fixture's Make; an
 * offline record reads the dump file when it is built and writes it again when it is destroyed.
 * The inner blocks therefore matter: a block must end before the file is read, compared or
 * replaced. Tests that damage the file first take its good bytes into memory, because the next
 * offline record to end overwrites it. The experience curve and the skill thresholds are checked
 * first, without a record.
 */
#include "worldactor/charsys/fullcharsystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "base/hashlist.h"
#include "tests/support/recordingsender.h"
#include "tests/worldactor/charsys/charsysfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/csmission.h"
#include "worldactor/charsys/xpforlevel.h"

namespace {

using charsystest::ReadBytes;
using charsystest::Role;
using charsystest::WriteBytes;

// The sample profession's start items: one inventory entry each.
constexpr std::size_t SampleStartItems = 34;

TEST(XpForLevel, FollowsTheCurveAndHoldsAtTheTopOfItsType) {
    struct Case {
        std::int32_t level;
        std::uint32_t xp;
    };
    // Levels below zero count as level 0 and give 400. Levels 200 and 255 both give the top of the
    // unsigned type, where a sum that wrapped round would give some smaller number.
    const Case cases[] = {{0, 400},   {1, 834},   {2, 1344},  {10, 9551},
                          {-3, 400},  {-100000, 400},
                          {255, std::numeric_limits<std::uint32_t>::max()},
                          {200, std::numeric_limits<std::uint32_t>::max()}};
    for (const Case& c : cases) EXPECT_EQ(XpForLevel(c.level), c.xp) << "level " << c.level;
    // Past the signed range (level 129 on) the signed threshold holds at its top.
    EXPECT_EQ(XpForLevelSigned(255), std::numeric_limits<std::int32_t>::max());
    // Below the limit the signed and the unsigned threshold agree: 9551 for level 10 in both.
    EXPECT_EQ(XpForLevelSigned(10), 9551);
    // The curve never falls, also where it leaves the 32-bit ranges.
    for (std::int32_t level = 1; level <= 300; ++level) {
        // Each level is compared with the one below it, so a value that wrapped at either limit
        // would show as a fall. The loop runs to 300, past the 255 that a skill's 8-bit level can
        // hold.
        EXPECT_GE(XpForLevel(level), XpForLevel(level - 1)) << level;
        EXPECT_GE(XpForLevelSigned(level), XpForLevelSigned(level - 1)) << level;
    }
}

TEST(SkillThresholds, AFreshSkillAtLevelZeroSpansTheFirstLevel) {
    struct Case {
        std::uint8_t level;
        std::int32_t next;
        float span;
    };
    // 0.1 x the experience between the level and the next.
    const Case cases[] = {{0, 834, 43.4f}, {1, 1344, 51.0f}, {255, std::numeric_limits<std::int32_t>::max(), 0.0f}};
    // At level 0 the next threshold is that of level 1, 834, and the span is 0.1 x (834 - 400) =
    // 43.4. At level 1 it is 0.1 x (1344 - 834) = 51. At 255 both thresholds stand at the signed
    // top, so their difference and the span are 0.
    for (const Case& c : cases) {
        CS_SKILL skill;
        skill.level = c.level;
        FULLCHARSYSTEM::SetSkillThresholds(skill, 1.0f);
        EXPECT_EQ(skill.nextLevelXp, c.next) << int(c.level);
        EXPECT_NEAR(skill.xpSpan, c.span, 0.01f) << int(c.level);
    }
}

using Record = charsystest::SampleRecord;

TEST_F(Record, FieldsAfterConstructionAsAClient) {
    auto record = Make(Role::Client);
    const FULLCHARSYSTEM& r = *record;
    // Values are widened to double so that one table can hold integers and floats; the name
    // identifies the row when a check fails.
    struct Field {
        const char* name;
        double value;
        double expected;
    };
    const Field fields[] = {
        {"charId", double(r.charId), -1},
        {"charClass", double(r.charClass), 0},
        {"gender", double(r.gender), 0},
        {"money", double(r.money), 0},
        {"logLevel", double(r.logLevel), 2},
        {"karmaRegenLimit", r.karmaRegenLimit, 1000},
        {"gpsFactor31", r.gpsFactor31, 1},
        {"gpsFactor32", r.gpsFactor32, 1},
        {"gpsFactor33", r.gpsFactor33, 1},
        {"spiritlight", double(r.spiritlight), 255},
        {"factionId", double(r.factionId), 0},
        {"sympathy", double(r.sympathy), 0},
        {"malusEnabled", double(r.malusEnabled), 0},
        {"recalcNow", double(r.recalcNow), 1},
        {"recalcPending", double(r.recalcPending), 0},
        {"xpFactor", r.xpFactor, 1},
        {"dead", double(r.dead), 0},
        {"healthHead", r.healthHead, 100},
        {"healthTorso", r.healthTorso, 100},
        {"fourthPool", r.fourthPool, 255},
        {"baseFourthPool", r.baseFourthPool, 255},
        {"maxFourthPool", r.maxFourthPool, 150},
        {"skillFactorScale", r.skillFactorScale, 1},
        {"skillScalePercent", r.skillScalePercent, 100},
        {"load", r.load, 0},
        {"speedFactorLoad", r.speedFactorLoad, -1000},
        {"tradePartnerId", double(r.tradePartnerId), 1023},
        {"activeSlot", double(r.activeSlot), 10},
        {"previousActiveSlot", double(r.previousActiveSlot), 10},
        {"slot 11 weapon", double(r.slotWeaponIds[11]), 5},
        {"slot 0 weapon", double(r.slotWeaponIds[0]), 0},
        {"buildType", double(r.buildType), 0},
        {"spare value", double(r.spareValue), -1},
        {"seven floats", r.spareFactors[6], 0.8},
        {"inventory", double(r.inventory.size()), 0},
        {"missions", double(r.missions.size()), 0},
        {"skill count", double(r.skillCount), double(GetSkillCount())},
        {"sub-skill count", double(r.subSkillCount), double(GetSubSkillCount())},
        {"faction values", double(r.factionValues.size()), double(r.factionValueCount)},
    };
    // The tolerance is needed because some fields are floats: 0.8 stored as a float and widened
    // again is not exactly the double 0.8.
    for (const Field& f : fields) EXPECT_NEAR(f.value, f.expected, 1e-5) << f.name;
    for (const CS_BASEITEMDATA* item : r.gear) EXPECT_EQ(item, nullptr);
    EXPECT_NE(r.GetCommands(), nullptr);
    EXPECT_EQ(r.GetCommands()->GetOwner(), record.get()) << "the command list is bound to the record";
    // Skills start at level 1, cap 1, value 1.
    ASSERT_EQ(r.skills.size(), static_cast<std::size_t>(GetSkillCount()));
    // The expected threshold and span are those of level 1 on the curve: 1344, and 0.1 x (1344 -
    // 834) = 51.
    for (const CS_SKILL& skill : r.skills) {
        EXPECT_EQ(skill.level, 1);
        EXPECT_EQ(skill.levelCap, 1);
        EXPECT_FLOAT_EQ(skill.value, 1.0f);
        EXPECT_EQ(skill.xp, 0u);
        EXPECT_EQ(skill.nextLevelXp, 1344);
        EXPECT_FLOAT_EQ(skill.xpSpan, 51.0f);
    }
    for (const CS_SUBSKILL& sub : r.subSkills) {
        EXPECT_EQ(sub.points, 0u);
        EXPECT_EQ(sub.tier, 1);
    }
}

TEST_F(Record, OfflineTheCharacterIsProfessionTwenty) {
    struct Case {
        Role role;
        std::uint32_t charClass;
        bool implant;
        std::int32_t money;
        std::size_t inventory;
    };
    // Only the offline role fills in a character by itself. Client and server records start
    // without class, money, items or implant.
    const Case cases[] = {{Role::Offline, 20, true, 2500, SampleStartItems},
                          {Role::Client, 0, false, 0, 0},
                          {Role::Server, 0, false, 0, 0}};
    for (const Case& c : cases) {
        auto record = Make(c.role);
        SCOPED_TRACE(static_cast<int>(c.role));
        EXPECT_EQ(record->charClass, c.charClass);
        EXPECT_EQ(record->money, c.money);
        EXPECT_EQ(record->inventory.size(), c.inventory);
        // An ASSERT, because the type check below goes through the pointer and must not be reached
        // when an expected implant is missing.
        ASSERT_EQ(record->gear[charsys::ImplantSlot] != nullptr, c.implant);
        if (c.implant) {
            EXPECT_EQ(record->gear[charsys::ImplantSlot]->GetType(), 2300);
        }
        if (c.role == Role::Offline) {
            // The profession's rows: skill 3 at level 6, cap 80, growth 3.
            EXPECT_EQ(record->skills[3].level, 6);
            EXPECT_EQ(record->skills[3].levelCap, 80);
            EXPECT_EQ(record->skills[3].growth, 3);
            EXPECT_FLOAT_EQ(record->skills[3].value, 6.0f) << "values follow the levels offline";
            EXPECT_EQ(record->subSkills[21].points, 10u);
        }
    }
}

TEST_F(Record, OnlyTheServerQueuesCommands) {
    for (Role role : {Role::Offline, Role::Client, Role::Server}) {
        auto record = Make(role);
        // The same call is made in each role; outside the server it leaves the list empty and
        // nothing pending.
        record->GetCommands()->AddSetMoney(5);
        EXPECT_EQ(record->GetCommands()->Count(), role == Role::Server ? 1u : 0u);
        EXPECT_EQ(record->GetCommands()->IsPending(), role == Role::Server);
    }
}

// Counts the notifications it gets, so that a test can tell one sent on purpose from one sent
// while the record ends.
struct CountingListener : MUTEXLISTENER {
    void OnNotify(MUTEXLIST*, std::uint32_t, std::uint32_t, void*) override { ++calls; }
    int calls = 0;
};

// A mission that reports its release through a counter owned by the test; the other overrides only
// satisfy the interface. It must be created with new, because Release deletes it, and the counter
// must outlive it.
struct CountingMission : CS_MISSION {
    explicit CountingMission(int* releases) : releases(releases) {}
    bool Receive(std::uint32_t, std::uint32_t, void*) override { return false; }
    std::int32_t Update() override { return 0; }
    void OnEvent(std::int32_t, std::int32_t, void*) override {}
    void OnWorldReply(std::int32_t, std::int32_t, const void*) override {}
    bool FindParticipant(std::int32_t, std::int32_t, std::int32_t, CS_MISSIONPARTICIPANT*) override { return false; }
    bool GetText(std::int32_t, char*, std::int32_t) override { return false; }
    std::uint32_t GetId() const override { return 0; }
    std::uint8_t GetState() const override { return 0; }
    std::uint32_t GetDefinitionId() const override { return 0; }
    std::int32_t WriteUpdate(std::uint8_t*, std::int32_t) override { return 0; }
    std::int32_t ReadUpdate(const std::uint8_t*, std::int32_t) override { return 0; }
    // References are not counted, so the first Release ends the object whatever AddRef calls came
    // before.
    void AddRef() override {}
    void Release() override {
        // The count comes before the delete because the pointer to the counter is itself a member
        // of the object being deleted.
        ++*releases;
        delete this;
    }
    std::int32_t ExpandText(const char*, char*, std::int32_t) override { return 0; }
    int* releases;
};

// Counts its own destruction through the virtual destructor, so the count is also right when it is
// deleted through a pointer to the base class.
struct CountingEffect : CS_TEMPEFFECT {
    explicit CountingEffect(int* deleted) : CS_TEMPEFFECT(1, 0, 0.0f, 0, 0), deleted(deleted) {}
    ~CountingEffect() override { ++*deleted; }
    int* deleted;
};

TEST_F(Record, DestructionEmptiesTheObserversAndLetsMissionsAndEffectsGo) {
    // The listener and both counters stand outside the block, so they outlive the record and can
    // be read after its destructor has run.
    CountingListener listener;
    int releases = 0;
    int deleted = 0;
    {
        auto record = Make(Role::Client);
        ASSERT_TRUE(record->AddObserver(&listener));
        EXPECT_EQ(record->ObserverCount(), 1);
        // One notification while the record lives proves that the listener is attached; without
        // it, the unchanged count at the end would mean nothing.
        record->NotifyObservers(5, 0, nullptr);
        EXPECT_EQ(listener.calls, 1);
        record->missions.push_back(new CountingMission(&releases));
        record->missions.push_back(new CountingMission(&releases));
        // The active mission is a third object that is not in the list, so the expected 3 releases
        // are two from the list and one from here.
        record->activeMission = new CountingMission(&releases);
        record->tempEffects.push_back(new CountingEffect(&deleted));
        record->vault[3] = CS_BASEITEMDATA::CreateNewItem(&context, 105, 0.0f, 100.0f, 0);
    }
    EXPECT_EQ(releases, 3);
    EXPECT_EQ(deleted, 1);
    // Taken off the list first: the list's own end told it nothing.
    EXPECT_EQ(listener.calls, 1);
}

TEST_F(Record, SubCommandsTheHudAsks) {
    auto record = Make(Role::Offline);
    // One request: the numbers in `in` are copied into the block at their offsets, the block is
    // sent with the stated size, and the answer is read at `at`. The last two fields count only
    // when the message is answered.
    struct Case {
        std::int32_t id;
        std::int32_t size;
        std::vector<std::pair<std::int32_t, std::int32_t>> in;  // (offset, i32)
        bool answered;
        std::int32_t at;
        std::int32_t expected;  // i32 at `at`
    };
    const Case cases[] = {
        {12, 36, {{4, 3}}, true, 8, 6},           // skill 3's level
        {12, 36, {{4, 3}}, true, 16, 80},         // its cap
        {12, 36, {{4, 99}}, false, 8, 0},         // out of range
        {12, 20, {{4, 3}}, false, 8, 0},          // too short
        {13, 20, {{4, 21}}, true, 8, 10},         // sub-skill 21's points
        {13, 20, {{4, 0}}, false, 8, 0},          // index 0 has no rules
        {25, 8, {}, true, 4, 10},                 // no quick slot active
        {125, 8, {}, true, 4, 2500},              // money
        {53, 8, {}, true, 4, static_cast<std::int32_t>(SampleStartItems)},  // entries
        {20, 24, {{4, 60}}, false, 8, 0},         // slot past the gear
    };
    for (const Case& c : cases) {
        // The block is 8 bytes longer than the size passed on, so a small write past the stated
        // size still lands inside the vector. It starts zeroed, so the nonzero answers expected
        // here must have been written by the record.
        std::vector<std::uint8_t> block(static_cast<std::size_t>(c.size) + 8, 0);
        for (auto [offset, value] : c.in) std::memcpy(block.data() + offset, &value, 4);
        EXPECT_EQ(record->ReceiveLocalMessage(c.id, c.size, block.data()), c.answered) << c.id;
        // A refused message has no answer to compare.
        if (!c.answered) continue;
        std::int32_t out = 0;
        std::memcpy(&out, block.data() + c.at, 4);
        EXPECT_EQ(out, c.expected) << c.id << " at " << c.at;
    }
    // 20: the implant in slot 26.
    std::uint8_t slot[24] = {};
    // The index goes in at offset 4 and a pointer comes back at offset 8. Both are copied with
    // memcpy, since a byte array need not be aligned for them.
    const std::int32_t index = 26;
    std::memcpy(slot + 4, &index, 4);
    ASSERT_TRUE(record->ReceiveLocalMessage(20, sizeof slot, slot));
    CS_BASEITEMDATA* item = nullptr;
    std::memcpy(&item, slot + 8, sizeof item);
    // The pointer is the one the record itself holds, not a copy of the item, so it is good only
    // as long as the record keeps that item.
    EXPECT_EQ(item, record->gear[26]);
    // 107: pool 3's current and maximum; pool 4 does not exist.
    std::uint8_t pool[8] = {};
    // Byte 2 selects the pool; the answer is two 16-bit numbers, the current value at offset 4 and
    // the maximum at offset 6.
    pool[2] = 3;
    ASSERT_TRUE(record->ReceiveLocalMessage(107, sizeof pool, pool));
    std::int16_t current = 0, maximum = 0;
    std::memcpy(&current, pool + 4, 2);
    std::memcpy(&maximum, pool + 6, 2);
    EXPECT_EQ(current, 255);
    EXPECT_EQ(maximum, 255) << "the recalculation at construction takes the base maximum";
    pool[2] = 4;
    EXPECT_FALSE(record->ReceiveLocalMessage(107, sizeof pool, pool));
    // 167 and 149: lists hold no one yet; 183 kind 19 the pending increase.
    std::uint8_t list[4] = {0, 0, 1, 0xEE};
    // Byte 2 selects the list and byte 3 receives the count. It starts as 0xEE, so the 0 for an
    // empty list is known to be written.
    ASSERT_TRUE(record->ReceiveLocalMessage(167, sizeof list, list));
    EXPECT_EQ(list[3], 0);
    ASSERT_TRUE(record->GetContactLists()->Add(1, 77));
    ASSERT_TRUE(record->GetContactLists()->Add(1, 88));
    ASSERT_TRUE(record->ReceiveLocalMessage(167, sizeof list, list));
    EXPECT_EQ(list[3], 2);
    std::uint8_t entry[24] = {};
    // Byte 2 selects the list and byte 3 the position, counted from 0: position 1 is the second
    // contact added, 88.
    entry[2] = 1;
    entry[3] = 1;
    ASSERT_TRUE(record->ReceiveLocalMessage(149, sizeof entry, entry));
    std::uint32_t id = 0;
    std::memcpy(&id, entry + 8, 4);
    EXPECT_EQ(id, 88u);
    // The answer is a whole number with the fraction cut off: 12.7 gives 12, where rounding would
    // give 13.
    record->healAccumulator = 12.7f;
    // The answer goes into this array and not into the message, which carries only its address at
    // offset 8 and its size at offset 16. The array must therefore live through the call; the -1
    // shows that the 12 was written.
    std::int32_t op[2] = {0, -1};
    std::uint8_t operation[24] = {};
    const std::uint16_t kind = 19;
    std::memcpy(operation + 2, &kind, 2);
    void* pointer = op;
    std::memcpy(operation + 8, &pointer, sizeof pointer);
    const std::uint32_t opSize = 8;
    std::memcpy(operation + 16, &opSize, 4);
    ASSERT_TRUE(record->ReceiveLocalMessage(183, sizeof operation, operation));
    EXPECT_EQ(op[1], 12);
    EXPECT_FALSE(record->ReceiveLocalMessage(999, 8, operation)) << "an id it does not know";
}

TEST_F(Record, CharacterNetMessagesGoToTheOtherSideOrBackIntoTheRecordOffline) {
    testsupport::RecordingSender sender;
    // The context now points at a local object, so the pointer has to be cleared before the test
    // returns.
    context.sessionManager = &sender;
    struct Case {
        Role role;
        std::size_t sent;
    };
    for (Case c : {Case{Role::Server, 1}, Case{Role::Client, 1}, Case{Role::Offline, 0}}) {
        // Cleared before the record is built, so a message sent during construction would upset
        // the count as well.
        sender.sent.clear();
        auto record = Make(c.role);
        const std::uint8_t payload[3] = {7, 8, 9};
        record->SendCharNetMessage(11, payload, sizeof payload);
        ASSERT_EQ(sender.sent.size(), c.sent) << static_cast<int>(c.role);
        if (c.sent) {
            // [21][u16 actor & 0x3FF][37][sub-type][payload]; no player: actor 0.
            EXPECT_EQ(sender.sent[0].bytes, (std::vector<BYTE>{21, 0, 0, 37, 11, 7, 8, 9}));
        }
    }
    // The server's text goes to the client as sub-type 21: group, id, 0, 0.
    sender.sent.clear();
    auto server = Make(Role::Server);
    // In the message the group comes before the id, the reverse of the argument order: 6 first,
    // then 140 with its low byte first.
    server->ShowCharText(140, 6, nullptr, 0);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].bytes, (std::vector<BYTE>{21, 0, 0, 37, 21, 6, 140, 0, 0, 0, 0}));
    // Cleared while the sender still exists; the server record is destroyed only after this line,
    // and the context outlives the test body.
    context.sessionManager = nullptr;
}

TEST_F(Record, HealthIsTheSumOfTheZonesAndNeverAboveTheMaximum) {
    auto record = Make(Role::Client);
    struct Case {
        float head, torso, legs, maximum;
        float health, cappedHead;
    };
    // 10 + 20 + 5 = 35 is under the maximum, so the head keeps its 10. 100 + 100 + 100 = 300 is
    // over 150, so health stops at 150 and the head drops to 52.5, which is 35% of the maximum and
    // not the 50 that halving each zone would give.
    const Case cases[] = {{10, 20, 5, 150, 35, 10}, {100, 100, 100, 150, 150, 52.5f}, {0, 0, 0, 150, 0, 0}};
    for (const Case& c : cases) {
        record->healthHead = c.head;
        record->healthTorso = c.torso;
        record->healthLegs = c.legs;
        record->maxHealth = c.maximum;
        // The zones are set directly, so the total is out of date until this call adds them up.
        record->UpdateHealth();
        EXPECT_FLOAT_EQ(record->health, c.health);
        EXPECT_FLOAT_EQ(record->healthHead, c.cappedHead);
    }
}

// --- the dump

TEST_F(Record, TheOfflineDumpIsWrittenAtTheEndAndReadBackTheSame) {
    {
        // The end of this block destroys the record, which writes the dump; the file can be
        // checked only after that.
        auto first = Make(Role::Offline);
        first->money = 12345;
        first->skills[2].xp = 4321;
        first->subSkills[13].points = 17;
    }
    ASSERT_TRUE(std::filesystem::exists(Dump()));
    const auto firstBytes = ReadBytes(Dump());
    EXPECT_GT(firstBytes.size(), 50u);
    // The sample character fits the first buffer. The tests with many items further down cover the
    // case where it does not.
    EXPECT_LE(firstBytes.size(), static_cast<std::size_t>(charsys::DumpLimit));
    {
        auto second = Make(Role::Offline);
        EXPECT_EQ(second->money, 12345) << "the second run has the character of the first";
        EXPECT_EQ(second->skills[2].xp, 4321u);
        EXPECT_EQ(second->subSkills[13].points, 17u);
        EXPECT_EQ(second->inventory.size(), SampleStartItems)
            << "the start items were replaced by the dump's, not added to";
        ASSERT_NE(second->gear[26], nullptr);
        EXPECT_EQ(second->gear[26]->GetType(), 2300);
    }
    // The second record has written the file anew at the end of its block, so a value changed by
    // reading or writing would show here as a different byte.
    EXPECT_EQ(ReadBytes(Dump()), firstBytes) << "read and written again, the record is the same bytes";
}

TEST_F(Record, ClientAndServerNeitherReadNorWriteTheDump) {
    for (Role role : {Role::Client, Role::Server}) {
        // Removed in each pass, so a file found afterwards can only come from this role.
        std::filesystem::remove(Dump());
        { auto record = Make(role); }
        EXPECT_FALSE(std::filesystem::exists(Dump())) << static_cast<int>(role);
    }
    { auto offline = Make(Role::Offline); offline->money = 777; }
    // The second half starts with a dump in place. Money of 0 instead of 777 shows that it is not
    // read, and equal bytes show that it is not written.
    const auto kept = ReadBytes(Dump());
    for (Role role : {Role::Client, Role::Server}) {
        auto record = Make(role);
        EXPECT_EQ(record->money, 0);
        // Destroyed here and not at the end of the loop body, so that the comparison sees what the
        // destructor left.
        record.reset();
        EXPECT_EQ(ReadBytes(Dump()), kept);
    }
}

// A chunk setting the money: the miscellaneous chunk's active slot and money.
std::vector<std::uint8_t> MoneyChunk(std::int32_t money, std::size_t padding) {
    // A chunk is an id byte, a 16-bit body length with the low byte first, and the body. The two
    // length bytes are placeholders until the size is known; the 10 is the active slot.
    std::vector<std::uint8_t> chunk{8, 0, 0, 10};
    // The money goes in low byte first: 555 becomes 43, 2, 0, 0, since 2 x 256 + 43 = 555.
    for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<std::uint8_t>(money >> (8 * i)));
    chunk.insert(chunk.end(), padding, 0);
    // The length leaves out the 3 header bytes, so the body is 5 bytes plus the padding. It has to
    // fit 16 bits, which limits the padding to 65,530; more would be cut off by the cast.
    const auto body = static_cast<std::uint16_t>(chunk.size() - 3);
    chunk[1] = static_cast<std::uint8_t>(body);
    chunk[2] = static_cast<std::uint8_t>(body >> 8);
    return chunk;
}

// A chunk of padding: an id the reader skips, with a body of the given size.
std::vector<std::uint8_t> PaddingChunk(std::size_t body) {
    // The same header as above. The body may be at most 65,535 bytes, or the length would no
    // longer match it.
    std::vector<std::uint8_t> chunk{77, static_cast<std::uint8_t>(body & 0xFF), static_cast<std::uint8_t>(body >> 8)};
    chunk.insert(chunk.end(), body, 0);
    return chunk;
}

TEST_F(Record, ADumpIsReadUpToOneMebibyte) {
    { auto record = Make(Role::Offline); }
    const auto good = ReadBytes(Dump());
    struct Case {
        std::size_t fileSize;  // the money chunk ends here
        std::int32_t money;
    };
    // A chunk ending at byte 10,001 (past the first buffer) and one ending at the last
    // byte read are taken; one ending a byte later claims a byte the reader never took.
    const Case cases[] = {{10001, 555}, {std::size_t{1} << 20, 555}, {(std::size_t{1} << 20) + 1, 2500}};
    for (const Case& c : cases) {
        // Each case starts from the bytes in memory, because the record of the previous pass wrote
        // the file again when it ended.
        std::vector<std::uint8_t> bytes = good;
        // The 8 is the size of a money chunk without padding. A padding chunk takes 60,003 bytes
        // and is added only while more than that is still needed, so the unsigned difference
        // cannot pass below zero here. It does require a good dump of at most 9,993 bytes for the
        // smallest case. What remains, at most 60,003, fits the length field of the money chunk.
        while (c.fileSize - bytes.size() - 8 > 60003) {
            const auto padding = PaddingChunk(60000);
            bytes.insert(bytes.end(), padding.begin(), padding.end());
        }
        const std::size_t padding = c.fileSize - bytes.size() - 8;
        // The money chunk comes last, so its 555 replaces the 2500 read earlier, but only if the
        // reader accepts the chunk. In the third case it ends one byte too late and the 2500
        // stays.
        const auto chunk = MoneyChunk(555, padding);
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        ASSERT_EQ(bytes.size(), c.fileSize);
        WriteBytes(Dump(), bytes);
        auto record = Make(Role::Offline);
        EXPECT_EQ(record->money, c.money) << c.fileSize;
        record->money = 2500;
    }
}

TEST_F(Record, ATruncatedOrDamagedDumpIsRefusedChunkByChunk) {
    {
        auto record = Make(Role::Offline);
        record->money = 4242;
        record->skills[1].level = 33;
    }
    const auto good = ReadBytes(Dump());
    // Walk the chunks to find the inventory (5) and gear (6) chunks.
    std::size_t inventoryAt = 0, gearAt = 0;
    // Each step skips the 3 header bytes and the body: a chunk with length 5 moves the position on
    // by 8. The condition keeps the header reads inside the file.
    for (std::size_t at = 0; at + 3 <= good.size();) {
        const std::size_t length = good[at + 1] | (good[at + 2] << 8);
        if (good[at] == 5) inventoryAt = at;
        if (good[at] == 6) gearAt = at;
        at += 3 + length;
    }
    // Zero stands for not found. That works only because neither chunk is the first one in the
    // file.
    ASSERT_GT(inventoryAt, 0u);
    ASSERT_GT(gearAt, 0u);

    // Cut inside the inventory: what came before is read, the rest is the profession's.
    {
        // Ten bytes of the chunk stay: its header and 7 bytes of the body. Its length thus claims
        // more than the file still holds.
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(inventoryAt + 10));
        WriteBytes(Dump(), cut);
        auto record = Make(Role::Offline);
        EXPECT_EQ(record->skills[1].level, 33) << "the skills came before the cut";
        EXPECT_EQ(record->money, 2500) << "the money chunk lies past the cut";
        EXPECT_EQ(record->inventory.size(), SampleStartItems);
        ASSERT_NE(record->gear[26], nullptr);
        EXPECT_EQ(record->gear[26]->GetType(), 2300);
    }
    // A gear entry that claims more than its chunk: the gear chunk alone is refused.
    {
        // Taken from the good bytes again, since the record of the block above has written its own
        // dump over the cut one.
        std::vector<std::uint8_t> damaged = good;
        // These two bytes become 0x7FFF, low byte first, which is 32,767. The length in the
        // chunk's header stays as it was, and so the reader can still step over this chunk to the
        // next one.
        damaged[gearAt + 4] = 0xFF;
        damaged[gearAt + 5] = 0x7F;
        WriteBytes(Dump(), damaged);
        auto record = Make(Role::Offline);
        EXPECT_EQ(record->money, 4242) << "the chunks after the damaged one are still read";
        ASSERT_NE(record->gear[26], nullptr) << "the profession's implant stays";
        EXPECT_EQ(record->gear[26]->GetType(), 2300);
    }
}

TEST_F(Record, AWriteThatCannotFinishLeavesTheLastCharacter) {
    { auto record = Make(Role::Offline); record->money = 31337; }
    const auto kept = ReadBytes(Dump());
    // No file can be opened for the new dump (a full descriptor table stands for a
    // full disk here, and holds for root too).
    {
        auto record = Make(Role::Offline);
        record->money = 2;
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
        // Only the soft limit is lowered. The hard limit stays, and so the process can raise the
        // soft one again without special rights.
        rlimit none = saved;
        none.rlim_cur = 0;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
        // The result is kept and checked later because the limit holds for the whole process: a
        // check that returned from here would leave every later open to fail.
        const bool written = record->WriteDump();
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
        EXPECT_FALSE(written);
        // The record writes the dump once more when the block ends, now with descriptors
        // available, so it must hold the kept value again.
        record->money = 31337;
    }
    EXPECT_EQ(ReadBytes(Dump()), kept);
}

// A record just under the first buffer leaves its last effect out for room and still
// counts as written: the dump grows for it, and the effect comes back.
TEST_F(Record, ACharacterJustUnderTheFirstBufferKeepsItsEffects) {
    {
        auto record = Make(Role::Offline);
        // One buffer of the first size and one of the largest, so the same record can be written
        // both ways and the lengths compared.
        std::vector<std::uint8_t> first(charsys::DumpLimit), whole(charsys::DumpMaxBytes);
        auto* effect = new CS_TEMPEFFECT(5, 1, 600.0f, -1, 7);
        effect->SetEffectId(4321);
        effect->SetEntry(0, tempeffect::OpAdd, 2.0f, 3);
        record->InsertTempEffect(effect);
        // Items until the first buffer takes the record only without something of it.
        bool cut = false;
        // The bound of 1000 ends the loop even if the wanted size is not met; the assertion after
        // it then fails.
        for (int i = 0; i < 1000 && !cut; ++i) {
            record->PutInventoryItem(static_cast<std::int32_t>(record->inventory.size()), 0, 0,
                                     CS_BASEITEMDATA::CreateNewItem(&context, 101, 30.0f, 50.0f, 0), false);
            const std::int32_t length = record->WriteCharacterRecord(first.data(), charsys::DumpLimit);
            // Without room for the record the writer returns no positive length. The search must
            // stop before that point, while the record still fits by leaving something out.
            ASSERT_GT(length, 0) << i;
            // Both calls write the same record, so a different length means that the smaller
            // buffer did not take all of it, although the call succeeded.
            cut = length != record->WriteCharacterRecord(whole.data(), charsys::DumpMaxBytes);
        }
        ASSERT_TRUE(cut) << "the first buffer leaves something out";
        ASSERT_TRUE(record->WriteDump());
    }
    auto record = Make(Role::Offline);
    bool found = false;
    for (const CS_TEMPEFFECT* effect : record->tempEffects) found = found || effect->GetEffectId() == 4321;
    EXPECT_TRUE(found) << "the effect is in the dump";
}

// More than the first buffer holds: the dump grows to take it, and every item comes back.
TEST_F(Record, ALargeCharacterIsKeptWhole) {
    std::size_t items = 0;
    {
        auto record = Make(Role::Offline);
        record->money = 1;
        std::vector<std::uint8_t> buffer(charsys::DumpLimit);
        for (int i = 0; i < 1000; ++i)
            record->PutInventoryItem(static_cast<std::int32_t>(record->inventory.size()), 0, 0,
                                     CS_BASEITEMDATA::CreateNewItem(&context, 101, 30.0f, static_cast<float>(i % 90 + 1), 0),
                                     false);
        // Taken before the record ends, to compare with the record that is read back.
        items = record->inventory.size();
        // Here the inventory itself does not fit, and the result is -1 and not the length of a
        // shortened record.
        EXPECT_EQ(record->WriteCharacterRecord(buffer.data(), charsys::DumpLimit), -1) << "more than 10,000 bytes";
    }
    const auto bytes = ReadBytes(Dump());
    // More than three times the first buffer, so the file cannot have been written from that
    // buffer alone.
    EXPECT_GT(bytes.size(), 30000u);
    auto record = Make(Role::Offline);
    EXPECT_EQ(record->money, 1);
    EXPECT_EQ(record->inventory.size(), items);
    std::size_t held = 0;
    // An entry may exist without an item, so an equal number of entries is not enough; those that
    // hold an item are counted too.
    for (const CS_INVENTRY& entry : record->inventory) held += entry.item ? 1 : 0;
    EXPECT_GE(held, 1000u);
}

// An effect still running at leave runs again at the next start with the time it had
// left, its entries on and its drug energy share counted once.
TEST_F(Record, ARunningEffectRunsAgainWithItsTimeLeft) {
    float energy = 0.0f;
    float boosted = 0.0f;
    {
        auto record = Make(Role::Offline);
        auto* effect = new CS_TEMPEFFECT(2, 1, 120.0f, 1023, 9);
        effect->SetEffectId(4100);
        effect->SetEntry(0, tempeffect::OpAdd, 6.0f, 13);
        record->InsertTempEffect(effect);
        ASSERT_TRUE(effect->IsActive());
        // Uses up 83 of the 120, which leaves 37 to be stored.
        effect->Tick(83.0f);
        // Both values are taken while the effect is on. If reading the dump added its share or its
        // entry a second time, the new record would hold different numbers.
        energy = record->drugEnergy;
        boosted = record->subSkills[13].value;
    }
    auto record = Make(Role::Offline);
    const CS_TEMPEFFECT* found = nullptr;
    for (const CS_TEMPEFFECT* effect : record->tempEffects)
        if (effect->GetEffectId() == 4100) found = effect;
    // The checks below go through the pointer, so the test must stop here when no effect with this
    // id came back.
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->IsActive());
    EXPECT_EQ(found->GetKind(), 2);
    // The effect that is read back has the remaining time as its whole length, 120 - 83 = 37, and
    // not the length it was created with.
    EXPECT_FLOAT_EQ(found->GetLength(), 37.0f);
    EXPECT_EQ(found->GetSourceId(), 9);
    EXPECT_FLOAT_EQ(record->drugEnergy, energy);
    EXPECT_FLOAT_EQ(record->subSkills[13].value, boosted);
}

TEST_F(Record, AReadOnlyFolderLeavesTheOldDump) {
    // Root is not bound by the permission bits, so the write would succeed and the test would
    // prove nothing.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    { auto record = Make(Role::Offline); record->money = 999; }
    const auto kept = ReadBytes(Dump());
    // Without write permission on the folder no file can be created, renamed or deleted in it,
    // though existing files can still be read.
    std::filesystem::permissions(work->path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    { auto record = Make(Role::Offline); record->money = 5; }
    // Given back before the comparison, because the folder's files cannot be deleted without it.
    std::filesystem::permissions(work->path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_EQ(ReadBytes(Dump()), kept);
}

}  // namespace
