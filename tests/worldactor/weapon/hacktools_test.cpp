// The hack, implant and repair tools in a compiled world (tests/support/shotworld.h's)
// with the actors they aim at (tests/support/tooltargets.h): the hack level against the
// target's difficulty, the mirrored side's pacing, the answer that starts the hacking
// game through the host, the stops; the implant and repair tools' checks and the tool
// actions they hand the character system, byte for byte.
#include "worldactor/weapon/hacktools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/toolworld.h"
#include "worldactor/charsys/baseitemdata.h"

namespace hacktools_test {

using testsupport::HackableObject;
using testsupport::ToolOwner;
using testsupport::ToolOwnerActor;
using testsupport::ToolTarget;
using testsupport::VehicleDouble;

// Item type ids for the two rows of Items.csv that the fixture writes. InHand creates items by
// these ids, so a new level needs both a constant here and a row there; the TechLevel column, not
// the id, decides how a hack goes.
constexpr std::uint16_t hacktools_test_Level120 = 600;
constexpr std::uint16_t hacktools_test_Level150 = 601;

// Every tool gets the same handling row, Range included, yet the tests below expect different
// reaches: 300 for the hack, under 200 for the implant tool, under 400 for the repair. Changing
// Range here is therefore not the way to move one tool's limit.
testfiles::DefinitionRow hacktools_test_Tool(int id) {
    return {{"EntryId", std::to_string(id)}, {"ShotCount", "1"}, {"ShotTime", "1.0"}, {"Range", "10"}};
}

// Two recorders take what the tools send. The actor `user` keeps the hack's start, its texts and
// the tool messages passed on (`user.tools`); `owner` keeps the character system's questions and
// actions and the stop that is shown. Tests begin on the serving side and call Client() to become
// the mirrored one, so the place of that call in a test matters.
class AimedTools : public testsupport::ToolWorld {
public:
    AimedTools()
        : ToolWorld({{"Weapons.csv", {hacktools_test_Tool(59), hacktools_test_Tool(62), hacktools_test_Tool(63)}},
                     {"Items.csv",
                      {{{"EntryId", std::to_string(hacktools_test_Level120)}, {"TechLevel", "120"}},
                       {{"EntryId", std::to_string(hacktools_test_Level150)}, {"TechLevel", "150"}}}}}) {}
    // Puts a new item in the actor's hand. `user.hand` is a plain pointer into `item`, so both
    // must change together: the next call destroys the item before it. For an empty hand a test
    // sets handSlot to -1 and the pointer to null itself.
    CS_BASEITEMDATA* InHand(std::uint16_t type) {
        item.reset(CS_BASEITEMDATA::CreateNewItem(&world.context, type, 1.0f, 1.0f, 0));
        user.handSlot = 2;
        user.hand = item.get();
        return item.get();
    }
    // Owns what `user.hand` points at; the recorder does not free it.
    std::unique_ptr<CS_BASEITEMDATA> item;
};

// Takes ints so that expected blocks can be written as plain numbers; the cast keeps the low eight
// bits of each.
std::vector<std::byte> hacktools_test_Bytes(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

// ---- the blocks

TEST(ToolActionBlocks, AreWrittenAsTheCharacterSystemReadsThem) {
    // Not a real object: the address is only written and compared. Its eight bytes all differ, so
    // a swapped or shortened pointer would show in the block.
    auto* target = reinterpret_cast<BASEWORLDACTOR*>(std::uintptr_t{0x1122334455667788});
    // The kind, 1, fills the first eight bytes with its zeros, and the pointer follows at offset
    // 8, lowest byte first: 16 bytes in all.
    EXPECT_EQ(WriteToolAction({TOOLACTION::Implant, target}),
              hacktools_test_Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
    // A repair adds two floats after the pointer: the amount at offset 16, 30.0 being 0x41F00000,
    // and the wear at offset 20, 0.8 being 0x3F4CCCCD. Both stand lowest byte first, which makes
    // 24 bytes.
    EXPECT_EQ(WriteToolAction({TOOLACTION::Repair, target, 30.0f, 0.8f}),
              hacktools_test_Bytes({6, 0, 0, 0, 0, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,
                                    0x00, 0x00, 0xF0, 0x41, 0xCD, 0xCC, 0x4C, 0x3F}));
    // A refusal carries no target and no values, even if some were set.
    EXPECT_EQ(WriteToolAction({TOOLACTION::Repair, nullptr, 5.0f, 1.0f}),
              std::vector<std::byte>({std::byte{6}, std::byte{}, std::byte{}, std::byte{}, std::byte{}, std::byte{},
                                      std::byte{}, std::byte{}, std::byte{}, std::byte{}, std::byte{}, std::byte{},
                                      std::byte{}, std::byte{}, std::byte{}, std::byte{}, std::byte{}, std::byte{},
                                      std::byte{}, std::byte{}, std::byte{}, std::byte{}, std::byte{}, std::byte{}}));
}

TEST(ToolActionBlocks, AreReadOnlyWholeAndOfAKnownKind) {
    auto* target = reinterpret_cast<BASEWORLDACTOR*>(std::uintptr_t{0x1000});
    // 2.5 and 0.5 have exact binary forms, so the values read back are the ones written.
    const std::vector<std::byte> repair = WriteToolAction({TOOLACTION::Repair, target, 2.5f, 0.5f});
    TOOLACTION read;
    ASSERT_TRUE(ReadToolAction(repair, &read));
    EXPECT_EQ(read.kind, TOOLACTION::Repair);
    EXPECT_EQ(read.target, target);
    EXPECT_FLOAT_EQ(read.amount, 2.5f);
    EXPECT_FLOAT_EQ(read.wear, 0.5f);
    EXPECT_FALSE(ReadToolAction(std::span(repair).first(23), &read)) << "a repair needs 24 bytes";
    const std::vector<std::byte> implant = WriteToolAction({TOOLACTION::Implant, target});
    EXPECT_TRUE(ReadToolAction(implant, &read));
    // The length needed depends on the kind: 16 bytes are enough for an implant, while a repair is
    // refused even at 23.
    EXPECT_FALSE(ReadToolAction(std::span(implant).first(15), &read));
    std::vector<std::byte> other = repair;
    // Kind 2 is neither the implant's 1 nor the repair's 6. The length is still a full repair's,
    // so the kind alone causes the refusal.
    other[0] = std::byte{2};
    EXPECT_FALSE(ReadToolAction(other, &read));
    EXPECT_FALSE(ReadToolAction({}, &read));
    std::vector<std::byte> poisoned = repair;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Offset 16 is the amount. The block as a whole is still accepted; just the bad number is
    // replaced, so whoever applies the action never does sums with a NaN from this field.
    std::memcpy(poisoned.data() + 16, &nan, 4);
    ASSERT_TRUE(ReadToolAction(poisoned, &read));
    EXPECT_EQ(read.amount, 0.0f) << "no number reads as 0";
}

// A float, a 32-bit id and one byte with no padding: 4 + 4 + 1 = 9. A struct with these members
// would normally be padded to 12, so the block cannot be a plain copy of it. Unlike the tool
// action's test, this one also refuses a block that is one byte too long.
TEST(HackAnswerBlock, IsNineBytesExactly) {
    const std::vector<std::byte> bytes = WriteHackAnswer({1.5f, 0x01020304, 200});
    EXPECT_EQ(bytes, hacktools_test_Bytes({0x00, 0x00, 0xC0, 0x3F, 0x04, 0x03, 0x02, 0x01, 200}));
    HACKANSWER read;
    ASSERT_TRUE(ReadHackAnswer(bytes, &read));
    EXPECT_EQ(read.targetId, 0x01020304);
    EXPECT_EQ(read.difficulty, 200);
    std::vector<std::byte> longer = bytes;
    longer.push_back(std::byte{});
    EXPECT_FALSE(ReadHackAnswer(longer, &read));
    EXPECT_FALSE(ReadHackAnswer(std::span(bytes).first(8), &read));
}

// ---- the hack

TEST(HackAttack, TheFourthPowerIsTakenInSixtyFourBitsAndCappedAt128) {
    // The cases fit difficulty - 128 + lead^4, capped at 128, where lead is difficulty - skill and
    // counts as 0 when negative. 199 against 200 gives 72 + 1 = 73. 250 against 200 stays at 72,
    // although (-50)^4 would have hit the cap. -255 against 255 needs 510^4 = 67652010000, beyond
    // 32 bits. There is no lower cap at 0: 100 against 50 gives -78.
    struct Case {
        std::int32_t skill, difficulty, attack;
    };
    const Case cases[] = {
        {127, 200, 128},  // 73^4
        {0, 255, 128},    // 255^4 does not fit 32 bits
        {-255, 255, 128},
        {199, 200, 73},   // 200 - 128 + 1
        {200, 200, 72},
        {250, 200, 72},
        {100, 50, -78},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skill << " against " << c.difficulty);
        EXPECT_EQ(HACKTOOL::Attack(c.skill, c.difficulty), c.attack);
    }
}

// Besides the floor of 30 for the hand's level, the level asked for has a ceiling of 150.
// Difficulty 100 asks for 150, not 200, and a level 150 item passes even difficulty 255. Equality
// is enough: 120 passes difficulty 60, while 61 asks for 122 and is refused.
TEST_F(AimedTools, TheHackLevelIsTheHandItemsTechLevelAtLeast30AgainstTwiceTheDifficulty) {
    struct Case {
        std::uint16_t item;  // 0: an empty hand
        BYTE difficulty;
        const char* needed;  // null: accepted
    };
    const Case cases[] = {
        {0, 15, nullptr},
        {0, 16, "32"},
        {hacktools_test_Level150, 255, nullptr},
        {hacktools_test_Level120, 100, "150"},
        {hacktools_test_Level120, 60, nullptr},
        {hacktools_test_Level120, 61, "122"},
    };
    // Each case places its target under a new id, since the earlier ones stay in the world at the
    // same spot; the id passed to CanUse tells them apart.
    std::uint32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << " against " << int{c.difficulty});
        user.messages.clear();
        // Empties the hand first, so that a case with item 0 does not inherit the item of the case
        // before.
        user.handSlot = -1;
        user.hand = nullptr;
        if (c.item) InHand(c.item);
        auto* target = Place<HackableObject>(++id, kvVector3{0, 0, 250}, c.difficulty);
        const auto tool = Make<HACKTOOL>();
        const bool accepted = tool->CanUse(1.0f, {0, 0, 0}, {0, 0, 0}, id);
        // Holds for refused cases too: the target is asked, and learns who is hacking, before the
        // level is judged.
        EXPECT_EQ(target->hacker, &user) << "the hacker is the owner actor";
        EXPECT_EQ(accepted, c.needed == nullptr);
        if (accepted) {
            ASSERT_EQ(user.Of(toolmsg::HackState).size(), 1u);
            const testsupport::KeptMessage& started = *user.Of(toolmsg::HackState)[0];
            // The start's block is 12 bytes: state 1 at offset 0, the target's id at 4 and the
            // difficulty as a single byte at 8.
            EXPECT_EQ(started.data.size(), 12u);
            EXPECT_EQ(started.At<std::int32_t>(0), 1);
            EXPECT_EQ(started.At<std::int32_t>(4), static_cast<std::int32_t>(id));
            EXPECT_EQ(started.At<BYTE>(8), c.difficulty);
            EXPECT_EQ(tool->GetTarget(), static_cast<std::int32_t>(id));
            EXPECT_TRUE(user.Of(toolmsg::ShowText).empty());
        } else {
            ASSERT_EQ(user.Of(toolmsg::ShowText).size(), 1u);
            const testsupport::KeptMessage& text = *user.Of(toolmsg::ShowText)[0];
            EXPECT_EQ(text.At<std::int32_t>(0), HACKTOOL::LevelText);
            ASSERT_EQ(text.texts.size(), 2u);
            // The text names the level that was needed, after the ceiling, and not the level the
            // player has.
            EXPECT_EQ(text.texts[0], c.needed);
            EXPECT_EQ(text.texts[1], "");
            EXPECT_TRUE(user.Of(toolmsg::HackState).empty());
        }
    }
}

TEST_F(AimedTools, AHackIsDroppedSilentlyForNoTargetAFarOneOrOneThatCannotBeHacked) {
    auto* near = Place<HackableObject>(20u, kvVector3{0, 0, 300}, 1);
    auto* far = Place<HackableObject>(21u, kvVector3{0, 0, 301}, 1);
    auto* plain = Place<HackableObject>(22u, kvVector3{0, 0, 10}, 1);
    // Without a difficulty this target is one that cannot be hacked, though it is well within
    // reach.
    plain->difficulty.reset();
    const auto tool = Make<HACKTOOL>();
    EXPECT_FALSE(tool->CanUse(1.0f, {0, 0, 0}, {0, 0, 0}, SINGLEOBJECTWEAPON::NoTarget));
    EXPECT_FALSE(tool->CanUse(1.0f, {0, 0, 0}, {0, 0, 0}, 23));
    EXPECT_FALSE(tool->CanUse(1.0f, {0, 0, 0}, {0, 0, 0}, 21));
    // The distance is checked before the target is asked anything, so a far target gets no message
    // at all.
    EXPECT_EQ(far->Count(toolmsg::Hackable), 0u) << "not asked";
    EXPECT_FALSE(tool->CanUse(1.0f, {0, 0, 0}, {0, 0, 0}, 22));
    // Must stand before the last call: an accepted hack sends its state message to the same
    // recorder.
    EXPECT_TRUE(user.messages.empty()) << "no text, no state";
    EXPECT_TRUE(tool->CanUse(1.0f, {0, 0, 0}, {0, 0, 0}, 20)) << "300 is within reach";
    EXPECT_EQ(near->Count(toolmsg::Hackable), 1u);
}

TEST_F(AimedTools, TheMirroredClientOnlyPacesItsAttemptsThreeSecondsApart) {
    Client();
    // With the empty hand's level of 30, difficulty 255 would be refused on the serving side. That
    // the pulls pass here shows that the mirrored side leaves the level alone.
    auto* target = Place<HackableObject>(20u, kvVector3{0, 0, 10}, 255);
    const auto tool = Make<HACKTOOL>();
    EXPECT_TRUE(tool->CanUse(5.0f, {0, 0, 0}, {0, 0, 0}, 20));
    EXPECT_FALSE(tool->CanUse(7.9f, {0, 0, 0}, {0, 0, 0}, 20));
    EXPECT_FLOAT_EQ(tool->GetLastAttemptTime(), 5.0f) << "a dropped pull is no attempt";
    // 8.0 - 5.0 is exactly three seconds and is accepted. The repair tool differs: there a pull
    // exactly three seconds later is still refused.
    EXPECT_TRUE(tool->CanUse(8.0f, {0, 0, 0}, {0, 0, 0}, 20));
    EXPECT_EQ(target->Count(toolmsg::Hackable), 0u) << "the checks are the other side's";
}

// The answer, not the pull, opens the game. The tool asks the owner for its skill factor on
// receiving it, computes the attack from that skill and the answer's difficulty, and hands the
// host one 20-byte block of five four-byte values.
TEST_F(AimedTools, TheAnswerStartsTheHackingGameWithItsFiveValues) {
    Client();
    Place<HackableObject>(20u, kvVector3{0, 0, 10}, 200);
    const auto tool = Make<HACKTOOL>();
    ASSERT_TRUE(tool->CanUse(5.0f, {0, 0, 0}, {0, 0, 0}, 20));
    // The factor of 0.5 comes out as a skill of 127, so the lead over difficulty 200 is 73.
    owner.skillFactor = 0.5f;
    Tell(*tool, HACKTOOL::KindAnswer, WriteHackAnswer({3.5f, 20, 200}));
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].id, HACKGAMESTART::Code);
    // Asserted before the copy below, which would otherwise read past a shorter block.
    ASSERT_EQ(host.calls[0].block.size(), 20u);
    HACKGAMESTART start;
    std::memcpy(&start, host.calls[0].block.data(), sizeof start);
    EXPECT_FLOAT_EQ(start.attack, 128.0f) << "200 - 128 + 73^4, capped";
    EXPECT_FLOAT_EQ(start.value, 3.5f);
    EXPECT_FLOAT_EQ(start.attackAgain, 128.0f);
    EXPECT_FLOAT_EQ(start.skill, -1.0f) << "127 - 128";
    EXPECT_EQ(start.targetId, 1022) << "the shot target: the mirrored side's check kept none";
    ASSERT_EQ(owner.Of(toolmsg::CharSystem).size(), 1u);
    const testsupport::KeptMessage& factor = *owner.Of(toolmsg::CharSystem)[0];
    EXPECT_EQ(factor.data.size(), 24u);
    EXPECT_EQ(factor.At<std::uint16_t>(0), 138);
    EXPECT_EQ(factor.At<std::uint16_t>(2), 25) << "the hack's action";
}

// The same tool and host recorder serve all the steps, so each refusal is seen as a call list that
// is still empty. The good answer at the end shows that the refusals came from the answers and not
// from the setup. No pull comes first: an answer is taken without one.
TEST_F(AimedTools, TheAnswerIsTakenOnlyWholeOnThePlayersSideForATargetThatExists) {
    auto* target = Place<HackableObject>(20u, kvVector3{0, 0, 10}, 50);
    const auto tool = Make<HACKTOOL>();
    owner.skillFactor = 1.0f;
    Tell(*tool, HACKTOOL::KindAnswer, WriteHackAnswer({1.0f, 20, 50}));
    EXPECT_TRUE(host.calls.empty()) << "the server gives answers, it does not take them";
    Client();
    std::vector<std::byte> shortAnswer = WriteHackAnswer({1.0f, 20, 50});
    shortAnswer.pop_back();
    Tell(*tool, HACKTOOL::KindAnswer, shortAnswer);
    Tell(*tool, HACKTOOL::KindAnswer, WriteHackAnswer({1.0f, 99, 50}));
    EXPECT_TRUE(host.calls.empty());
    // Difficulty 0 is a valid block with a meaning of its own: the target is told that the hack
    // ended, and no game starts.
    Tell(*tool, HACKTOOL::KindAnswer, WriteHackAnswer({1.0f, 20, 0}));
    EXPECT_TRUE(host.calls.empty()) << "difficulty 0 ends the hack";
    EXPECT_EQ(target->Count(toolmsg::HackEnded), 1u);
    Tell(*tool, HACKTOOL::KindAnswer, WriteHackAnswer({1.0f, 20, 50}));
    EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(AimedTools, AnEndReachesItsTargetAndARelayedEndGoesOnAsKindFive) {
    auto* target = Place<HackableObject>(20u, kvVector3{0, 0, 10}, 50);
    const auto tool = Make<HACKTOOL>();
    Tell(*tool, HACKTOOL::KindEnded, Id(20));
    EXPECT_EQ(target->Count(toolmsg::HackEnded), 1u);
    // Neither a payload of the wrong length nor an id that nobody has reaches the target, so its
    // count stays at 1.
    Tell(*tool, HACKTOOL::KindEnded, std::vector<std::byte>(3));
    Tell(*tool, HACKTOOL::KindEnded, Id(99));
    EXPECT_EQ(target->Count(toolmsg::HackEnded), 1u);
    // A relayed end is sent on under the other kind with its payload unchanged; one of five bytes
    // is dropped.
    Tell(*tool, HACKTOOL::KindRelayEnd, Id(20));
    ASSERT_EQ(user.tools.size(), 1u);
    EXPECT_EQ(user.tools[0].kind, HACKTOOL::KindEnded);
    EXPECT_EQ(user.tools[0].payload, Id(20));
    Tell(*tool, HACKTOOL::KindRelayEnd, std::vector<std::byte>(5));
    EXPECT_EQ(user.tools.size(), 1u);
}

TEST_F(AimedTools, ARunningHackStopsWhenTheAimMovesOnOrTheTargetLeavesItsReach) {
    for (bool leaves : {false, true}) {
        SCOPED_TRACE(leaves ? "leaves" : "aim");
        Offline();
        // The first pass leaves its stop message here, and the count of 1 below is per pass.
        user.tools.clear();
        auto* target = Place<HackableObject>(leaves ? 31u : 30u, kvVector3{0, 0, 100}, 10);
        const std::uint32_t id = target->GetId();
        const auto tool = Make<HACKTOOL>();
        Ready(*tool);
        // The owner's aim must name the target before the updates, because a running hack compares
        // the two. Setting it again here also undoes the 999 of the first pass.
        owner.aimTarget = static_cast<std::int32_t>(id);
        ASSERT_TRUE(tool->Shoot(1.0f, {0, 0, 0}, {0, 0, 0}, id, 0, 1.0f, 0.0f, 1, 7));
        tool->Update(1.1f, 0.1f, {0, 0, 0}, {0, 0, 0});
        ASSERT_TRUE(tool->IsRunning());
        // The first update after the pull already uses up its own 0.1 of the eight seconds.
        EXPECT_NEAR(tool->GetRemainingTime(), 7.9f, 1e-4f) << "eight seconds a pull";
        tool->Update(1.2f, 0.1f, {0, 0, 0}, {0, 0, 0});
        ASSERT_TRUE(tool->IsRunning());
        // Only one condition changes per pass: the target moves from 100 to 301, one past the
        // reach, with the aim still on it, or the aim goes to another id while the target stays.
        if (leaves) target->MoveTo({0, 0, 301});
        else owner.aimTarget = 999;
        tool->Update(1.3f, 0.1f, {0, 0, 0}, {0, 0, 0});
        EXPECT_FALSE(tool->IsRunning());
        EXPECT_EQ(tool->GetRemainingTime(), 0.0f);
        ASSERT_EQ(user.tools.size(), 1u);
        EXPECT_EQ(user.tools[0].kind, HACKTOOL::KindStop);
        EXPECT_TRUE(user.tools[0].payload.empty());
    }
}

// No hack is running here, so a stop is handled whatever the tool's state. The serving side passes
// it on and shows nothing; the mirrored side shows it and passes nothing on, which keeps a stop
// from going back and forth.
TEST_F(AimedTools, AStopFromTheOtherSideEndsTheHackAndIsPassedOnOrShown) {
    const auto tool = Make<HACKTOOL>();
    Tell(*tool, HACKTOOL::KindStop, {});
    ASSERT_EQ(user.tools.size(), 1u) << "the server passes it on";
    EXPECT_EQ(user.tools[0].kind, HACKTOOL::KindStop);
    EXPECT_TRUE(owner.Of(toolmsg::HackState).empty());
    Client();
    Tell(*tool, HACKTOOL::KindStop, {});
    EXPECT_EQ(user.tools.size(), 1u);
    ASSERT_EQ(owner.Of(toolmsg::HackState).size(), 1u);
    const testsupport::KeptMessage& stopped = *owner.Of(toolmsg::HackState)[0];
    // The same 12-byte block as the start's, now with state 3 and with the id and difficulty zero.
    EXPECT_EQ(stopped.data, hacktools_test_Bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// ---- implant and repair

TEST_F(AimedTools, TheImplantToolNeedsTwoSecondsAControlledHumanAndLessThan200) {
    // Both bits 0x40 and 0x04 are needed: 41 and 42 each lack one. Further bits do no harm, as 44
    // with 0x4044 shows. 43 stands at exactly 200 and is out, 44 at 199.5 is in.
    Place<ToolTarget>(40u, kvVector3{0, 0, 150}, std::uint16_t{0x44});
    Place<ToolTarget>(41u, kvVector3{0, 0, 150}, std::uint16_t{0x04});
    Place<ToolTarget>(42u, kvVector3{0, 0, 150}, std::uint16_t{0x40});
    Place<ToolTarget>(43u, kvVector3{0, 0, 200}, std::uint16_t{0x44});
    Place<ToolTarget>(44u, kvVector3{0, 0, 199.5f}, std::uint16_t{0x4044});
    struct Case {
        float time;
        std::uint32_t target;
        bool accepted;
    };
    const Case cases[] = {{2.1f, 40, true},  {2.0f, 40, false}, {2.1f, 41, false}, {2.1f, 42, false},
                          {2.1f, 43, false}, {2.1f, 44, true},  {2.1f, 1022, false}, {2.1f, 45, false}};
    const auto tool = Make<IMPLANTTOOL>();
    // Starts the two-second pause at 0, so 2.0 is still too early and 2.1 is not. An accepted
    // check does not restart it: target 44 passes at the same 2.1 as target 40.
    tool->Activate(0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " " << c.target);
        EXPECT_EQ(tool->CanUse(c.time, {0, 0, 0}, {0, 0, 0}, c.target), c.accepted);
    }
}

TEST_F(AimedTools, TheServersImplantUseHandsTheCharacterSystemTheImplantAction) {
    auto* patient = Place<ToolTarget>(40u, kvVector3{0, 0, 150}, std::uint16_t{0x44});
    Place<ToolTarget>(41u, kvVector3{0, 0, 150}, std::uint16_t{0x04});
    const auto tool = Make<IMPLANTTOOL>();
    // Use checks the target again for itself and does not rely on CanUse: 41 lacks a needed bit
    // and 45 does not exist.
    tool->Use(3.0f, 0.1f, kvTransform{}, 41);
    tool->Use(3.0f, 0.1f, kvTransform{}, 45);
    EXPECT_TRUE(owner.actions.empty());
    EXPECT_FLOAT_EQ(tool->GetLastTriggerTime(), 0.0f) << "no target, no time";
    tool->Use(4.0f, 0.1f, kvTransform{}, 40);
    ASSERT_EQ(owner.actions.size(), 1u);
    EXPECT_EQ(owner.actions[0], WriteToolAction({TOOLACTION::Implant, patient}));
    EXPECT_FLOAT_EQ(tool->GetLastTriggerTime(), 4.0f);
    Client();
    tool->Use(5.0f, 0.1f, kvTransform{}, 40);
    EXPECT_EQ(owner.actions.size(), 1u) << "the client only keeps the time";
    EXPECT_FLOAT_EQ(tool->GetLastTriggerTime(), 5.0f);
}

// The cost is twice the level, held between 1 and 100: level 30 costs 60, level 0 still costs 1,
// and level 200 would cost 400 but costs 100. CanUse itself writes the cost into the tool's stats,
// so it has to run before anything reads ammoUse.
TEST_F(AimedTools, ARepairCostsTwiceTheVehiclesLevelInAmmunitionWithinOneTo100) {
    struct Case {
        BYTE level;
        std::int32_t ammoUse;
    };
    const Case cases[] = {{50, 100}, {0, 1}, {30, 60}, {200, 100}};
    // High enough for the level 200 vehicle; with less skill than the level, the check would
    // refuse before the cost could be seen.
    owner.subSkill = 255;
    std::uint32_t id = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.level});
        Place<VehicleDouble>(++id, kvVector3{0, 0, 399}, c.level);
        const auto tool = Make<REPAIRTOOL>();
        ASSERT_TRUE(tool->CanUse(3.5f, {0, 0, 0}, {0, 0, 0}, id));
        EXPECT_EQ(tool->GetStats().ammoUse, c.ammoUse);
    }
    EXPECT_TRUE(owner.actions.empty());
}

TEST_F(AimedTools, ARepairBelowTheVehiclesLevelIsRefusedThroughTheCharacterSystem) {
    Place<VehicleDouble>(60u, kvVector3{0, 0, 100}, BYTE{40});
    Place<VehicleDouble>(61u, kvVector3{0, 0, 400}, BYTE{10});
    Place<ToolTarget>(62u, kvVector3{0, 0, 100});
    const auto tool = Make<REPAIRTOOL>();
    owner.subSkill = 39;
    EXPECT_FALSE(tool->CanUse(3.5f, {0, 0, 0}, {0, 0, 0}, 62)) << "no vehicle";
    EXPECT_TRUE(owner.actions.empty());
    EXPECT_FALSE(tool->CanUse(3.5f, {0, 0, 0}, {0, 0, 0}, 60));
    ASSERT_EQ(owner.actions.size(), 1u);
    // The refusal is a repair action with a null target. It keeps the full 24 bytes, so it can be
    // read as any other repair.
    EXPECT_EQ(owner.actions[0], WriteToolAction({TOOLACTION::Repair, nullptr}));
    EXPECT_EQ(owner.actions[0].size(), 24u);
    // A refusal counts as a use for the pause: 6.5 - 3.5 is exactly three seconds and still too
    // soon, 6.6 is late enough.
    EXPECT_FLOAT_EQ(tool->GetLastTriggerTime(), 3.5f);
    EXPECT_FALSE(tool->CanUse(6.5f, {0, 0, 0}, {0, 0, 0}, 60)) << "three seconds apart";
    EXPECT_EQ(owner.actions.size(), 1u);
    // A skill equal to the vehicle's level is enough; 39 against 40 was not.
    owner.subSkill = 40;
    EXPECT_TRUE(tool->CanUse(6.6f, {0, 0, 0}, {0, 0, 0}, 60));
    EXPECT_FALSE(tool->CanUse(6.6f, {0, 0, 0}, {0, 0, 0}, 61)) << "400 is out of reach";
    ASSERT_EQ(owner.Of(toolmsg::CharSystem).size(), 4u);
    const testsupport::KeptMessage& skill = *owner.Of(toolmsg::CharSystem)[0];
    EXPECT_EQ(skill.data.size(), 20u);
    EXPECT_EQ(skill.At<std::uint16_t>(0), 13);
    EXPECT_EQ(skill.At<std::int32_t>(4), 15) << "the repair sub-skill";
}

// In each case the amount is half the skill: 60 gives 30, 200 gives 100. The wear falls as the
// skill's lead over the level grows: 1.0 with no lead, 0.8 with a lead of 30, and 0.05 with a lead
// of 200, so even a great lead leaves some wear.
TEST_F(AimedTools, TheServersRepairAsksForTheAmountBySkillAndTheWearByTheSkillsLead) {
    struct Case {
        std::int32_t skill;
        BYTE level;
        float amount, wear;
    };
    const Case cases[] = {{60, 30, 30.0f, 0.8f}, {200, 0, 100.0f, 0.05f}, {30, 30, 15.0f, 1.0f}};
    std::uint32_t id = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skill);
        owner.actions.clear();
        auto* vehicle = Place<VehicleDouble>(++id, kvVector3{0, 0, 100}, c.level);
        owner.subSkill = c.skill;
        const auto tool = Make<REPAIRTOOL>();
        tool->Use(4.0f, 0.1f, kvTransform{}, id);
        ASSERT_EQ(owner.actions.size(), 1u);
        TOOLACTION action;
        ASSERT_TRUE(ReadToolAction(owner.actions[0], &action));
        EXPECT_EQ(action.kind, TOOLACTION::Repair);
        EXPECT_EQ(action.target, vehicle);
        EXPECT_NEAR(action.amount, c.amount, 1e-4f);
        EXPECT_NEAR(action.wear, c.wear, 1e-5f);
        // Rebuilding the block from the values just read proves that it holds nothing else, while
        // the amounts themselves may differ by rounding.
        EXPECT_EQ(owner.actions[0], WriteToolAction({TOOLACTION::Repair, vehicle, action.amount, action.wear}));
    }
    // Too little skill, or no condition answer: nothing, but the time is kept.
    auto* vehicle = Place<VehicleDouble>(80u, kvVector3{0, 0, 100}, BYTE{90});
    owner.actions.clear();
    // One below the vehicle's 90. Use stays silent here, whereas CanUse answers too little skill
    // with the null-target action.
    owner.subSkill = 89;
    const auto tool = Make<REPAIRTOOL>();
    tool->Use(4.0f, 0.1f, kvTransform{}, 80);
    owner.subSkill = 100;
    vehicle->answersCondition = false;
    tool->Use(5.0f, 0.1f, kvTransform{}, 80);
    EXPECT_TRUE(owner.actions.empty());
    // Differs from the implant tool, whose failed Use leaves the time as it was.
    EXPECT_FLOAT_EQ(tool->GetLastTriggerTime(), 5.0f);
}

}  // namespace hacktools_test
